#include "game/blocks/PowerBlock.h"

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "game/world/TerrainModel.h"

namespace {

constexpr int32_t kWaterType = 5;
constexpr int32_t kGrassType = 9;
// The generator's climate on the snowy hills, rocky mountains and frozen
// tundra: nothing grows a power source there.
constexpr int32_t kColdClimate = 12;

float supplyOf(int32_t typeId)
{
    switch (typeId) {
    case 70:
        return 5.0f;
    case 71:
        return 3.0f;
    case 109:
        return 5.0f;
    default:
        return 1.0f;
    }
}

// The model drawn in place of the cube; the plain sources have none.
const char* modelOf(int32_t typeId)
{
    switch (typeId) {
    case 70:
        return "block_generator.vqb2";
    case 71:
        return "block_genbooster.vqb2";
    case 109:
        return "block_genbooster2.vqb2";
    default:
        return nullptr;
    }
}

} // namespace

PowerBlock::PowerBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    typeWord.kind = BlockKindPower;
    setHitPoints(*this, 40.0f);
    visible = false;
    lightPassesThrough = true;
    setUpperAttachLevels(*this, 1);
    if (typeId == 110)
        waterPlacement = 1;
    powerObject = new BlockPower(this, 0.0f, supplyOf(typeId));
    // A detached block keeps no model.
    if (const char* name = modelOf(typeId); name && world)
        setModel(new TerrainModel(world, name));
}

const BuildableObjectModification* PowerBlock::appliedModifications() const
{
    BuildableObject* object = getBuildableObject(getTypeId(), getOwner());
    if (!object || !object->hasInstalledModifications() || !object->areModificationsApplied())
        return nullptr;
    return object->modificationTotals;
}

void PowerBlock::applyObjectStats()
{
    ActiveBlock::applyObjectStats();
    const BuildableObjectModification* totals = appliedModifications();
    if (totals && totals->powerBonus != 0 && powerObject)
        powerObject->setSupply(powerObject->getSupply() + static_cast<float>(totals->powerBonus));
}

bool PowerBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    switch (getTypeId()) {
    case 110: {
        const Block* target = terrain ? terrain->getBlockAt(x, y, z) : nullptr;
        return target && target->getTypeId() == kWaterType;
    }
    case 111: {
        // Underground: under natural ground, more than a cell below the
        // generated surface of the column. Without a generator there is none.
        const Block* below = terrain ? terrain->getBlockAt(x, y - 1, z) : nullptr;
        if (!below || below->getKind() != BlockKindNatural || !terrain->generator)
            return false;
        return static_cast<float>(y) < terrain->generator->getHeight(x, z) - 1.0f;
    }
    case 113: {
        const Block* below = terrain ? terrain->getBlockAt(x, y - 1, z) : nullptr;
        if (!below || below->getTypeId() != kGrassType)
            return false;
        return !terrain->generator || terrain->generator->climateCode != kColdClimate;
    }
    default:
        return true;
    }
}
