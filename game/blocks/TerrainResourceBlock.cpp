/*
 * Holds a deposit's minerals and makes it look like the ground around it. The amount is drawn when
 * the block is made for a world or read from a record, and each change passes through
 * setMineralAmount, which also resizes the crystal. The crystal is chosen only once the block is
 * in a terrain whose generator names the rare mineral.
 */
#include "game/blocks/TerrainResourceBlock.h"

#include <algorithm>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockSetup.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/math/Random.h"

TerrainResourceBlock::TerrainResourceBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindNatural;
    setHitPoints(*this, 100.0f);
    setFaceMaterials(*this, 16, 16, 16);
    // Without a world nothing is drawn, so a temporary block does not advance the synchronised
    // generator.
    if (world)
        mineralAmount = syncedRandomInt(200, 400);
}

bool TerrainResourceBlock::hasFaceAddOns()
{
    return true;
}

void TerrainResourceBlock::copyGroundFrom(const Block* block)
{
    if (!block || block->getKind() != BlockKindNatural)
        return;
    groundType = block->getTypeId();
    for (int32_t i = 0; i < kFaceCount; ++i)
        faces[i]->material = block->faces[i]->material;
}

int32_t TerrainResourceBlock::getMineralAmount() const
{
    return mineralAmount;
}

int32_t TerrainResourceBlock::takeMinerals(int32_t n)
{
    // Asking for 50 with 30 left returns 30 and leaves 0; a negative request takes nothing.
    const int32_t taken = std::clamp(n, 0, mineralAmount);
    setMineralAmount(mineralAmount - taken);
    return taken;
}

void TerrainResourceBlock::setMineralAmount(int32_t n)
{
    mineralAmount = n;
    // The size grows evenly up to 300 minerals and then stays: 150 gives 0.275, and both 300 and
    // 400 give 0.55. Without a crystal the scale is left alone.
    if (!crystalModel.empty())
        crystalScale = n >= 301 ? 0.55f : static_cast<float>(n) / 300.0f * 0.55f;
}

const char* TerrainResourceBlock::crystalModelFor(const std::string& rareMineral)
{
    if (rareMineral == "rare_green")
        return "rare4.vqb2";
    if (rareMineral == "rare_blue")
        return "rare1.vqb2";
    if (rareMineral == "rare_white")
        return "rare3.vqb2";
    return "";
}

void TerrainResourceBlock::onAddedToTerrain()
{
    Block::onAddedToTerrain();
    // An empty deposit gets no crystal, and one that already has its crystal keeps it and its
    // turn.
    if (mineralAmount >= 1 && crystalModel.empty() && terrain && terrain->generator) {
        crystalModel = crystalModelFor(terrain->generator->rareMineral);
        if (!crystalModel.empty())
            crystalRotation = syncedRandomFloat(0.0f, 360.0f);
    }
    // Sets the same amount again because the crystal may only just have been chosen, and the scale
    // is not worked out without one.
    setMineralAmount(mineralAmount);
}

// The base class is deliberately not called here.
void TerrainResourceBlock::onRemovedFromTerrain() {}

void TerrainResourceBlock::setGroundType(int32_t type)
{
    TerrainMap* generator = terrain ? terrain->generator : nullptr;
    const int32_t generated = generator ? generator->getBlockType(cellX, cellY, cellZ) : 0;
    if (type < 1 || type == 80)
        type = generated;
    if (type == groundType)
        return;
    // A temporary block without a terrain, made only to read its type and face materials.
    Block* ground = createBlock(nullptr, type, 0, 255);
    if (!ground || ground->getKind() != BlockKindNatural) {
        if (ground)
            ground->markForDeletion(false);
        ground = createBlock(nullptr, generated, 0, 255);
    }
    // If no block can be made even for the generated type, the old ground look stays.
    if (!ground)
        return;
    copyGroundFrom(ground);
    ground->markForDeletion(true);
}

namespace {
constexpr size_t kAmountOffset = savedgame::kRecordClassValuesOffset;
constexpr size_t kGroundTypeOffset = savedgame::kRecordClassValuesOffset + 2;
} // namespace

void TerrainResourceBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    setMineralAmount(std::max(readRecordInt16(record, kAmountOffset), 0));
    // setGroundType falls back to the generated type for 0, 80 and non-natural types.
    setGroundType(readRecordInt16(record, kGroundTypeOffset));
}

void TerrainResourceBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    writeRecordInt16(record, kAmountOffset, mineralAmount);
    writeRecordInt16(record, kGroundTypeOffset, groundType);
}
