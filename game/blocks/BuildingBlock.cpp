#include "game/blocks/BuildingBlock.h"

#include "game/blocks/BlockSetup.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"

namespace {

struct BuildingLook {
    int32_t firstType;
    int32_t lastType;
    float hp;
    int32_t firstMaterial; // of the first type; later types count on by one
    int32_t sideMaterial;  // -1: as top and bottom
};

// Ranges of types sharing hit points whose materials count on with the type.
constexpr BuildingLook kLooks[] = {
    {24, 26, 100, 24, -1}, {27, 28, 100, 30, -1}, {29, 31, 100, 32, -1}, {32, 32, 100, 35, -1},
    {33, 35, 100, 36, -1}, {36, 36, 100, 38, 39}, {37, 38, 200, 40, -1}, {39, 39, 200, 43, 42},
    {40, 40, 200, 45, 44}, {41, 41, 200, 47, 46}, {42, 44, 200, 48, -1}, {45, 47, 200, 27, -1},
    {48, 49, 200, 51, -1}, {50, 51, 250, 53, -1}, {52, 52, 100, 60, -1}, {53, 53, 100, 61, -1},
    {54, 54, 100, 62, -1}, {55, 55, 200, 63, -1},
};

} // namespace

BuildingBlock::BuildingBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindBuilding;
    waterPlacement = 1;
    if (typeId == 1) {
        typeWord.kind = BlockKindBarracks;
        setHitPoints(*this, 100.0f);
        visible = false;
        setSideAttachLevels(*this, 3);
        return;
    }
    if (typeId == 83) { // glass
        setHitPoints(*this, 25.0f);
        visible = false;
        transparent = true;
        return;
    }
    if (typeId == 84) { // fence
        setHitPoints(*this, 75.0f);
        visible = false;
        transparent = true;
        shootThrough = true;
        return;
    }
    for (const BuildingLook& look : kLooks) {
        if (typeId < look.firstType || typeId > look.lastType)
            continue;
        setHitPoints(*this, look.hp);
        const auto material = static_cast<uint8_t>(look.firstMaterial + (typeId - look.firstType));
        const auto sides = look.sideMaterial < 0 ? material : static_cast<uint8_t>(look.sideMaterial);
        setFaceMaterials(*this, material, material, sides);
        break;
    }
    switch (typeId) {
    case 53: setPaint(*this, 112, 94, 71); break;
    case 54: setPaint(*this, 104, 98, 91); break;
    case 55: setPaint(*this, 130, 122, 117); break;
    default: break;
    }
}

void BuildingBlock::init()
{
    Block::init();
    if (getTeam() != gameState.localTeam)
        return;
    const int32_t type = getTypeId();
    if (type >= 52 && type <= 55) {
        getAction(ActionPaint, "");
        getAction(ActionRepaint, "");
    } else if (type == 1 && gameState.baseLevel < 3) {
        getAction(ActionUpgrade, "Upgrade");
    }
}

bool BuildingBlock::isSeeThrough() const
{
    return false;
}
