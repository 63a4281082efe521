/*
 * Sets up natural blocks from their type number alone: the constructor picks hit points,
 * materials, paint and flags, and the class adds no behaviour of its own. Liquids and type 8
 * return early with their own settings, while the rest share a randomly varied grey paint.
 */
#include "game/blocks/TerrainBlock.h"

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "velmar/engine/math/Random.h"

namespace {

// Material numbers per face group. Rows are found by type minus 9, so their order must follow the
// type numbers: type 14 reads row 5.
struct TerrainLook {
    uint8_t top, bottom, sides;
};

// Materials of types 9-16.
constexpr TerrainLook kGround[] = {
    {1, 3, 2},  // 9 grass
    {8, 3, 9},  // 10 snow
    {3, 3, 3},  // 11 dirt
    {4, 4, 4},  // 12 sand
    {5, 5, 5},  // 13 dark sand
    {6, 6, 6},  // 14 rock
    {7, 7, 7},  // 15 granite
    {8, 7, 10}, // 16 snowy granite
};

} // namespace

TerrainBlock::TerrainBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindNatural;
    setHitPoints(*this, 300.0f);
    // Liquids return before waterPlacement is set, so they keep its default.
    if (typeId >= 5 && typeId <= 7) {
        invulnerable = true;
        transparent = true;
        liquid = true;
        shootThrough = true;
        passable = true;
        meshKind = 1;
        faceAlpha = 255;
        setFaceMaterials(*this, 0, 0, 0);
        for (BlockFace* face : faces) {
            face->tileSpan = 5;
            face->climbCostPercent = 50;
            face->moveCostPercent = 221;
        }
        setUpperAttachLevels(*this, 1);
        static constexpr uint8_t shades[3][3] = {{119, 119, 136}, {68, 68, 85}, {187, 187, 204}};
        // Type 6 takes row 1, which is 68, 68, 85.
        const uint8_t* shade = shades[typeId - 5];
        setPaint(*this, shade[0], shade[1], shade[2]);
        return;
    }
    waterPlacement = 1;
    if (typeId == 8) {
        height = 42;
        setFaceMaterials(*this, 8, 8, 8);
        setUpperAttachLevels(*this, 1);
        // Looks only: the free generator.
        const int32_t r = randomInt(0, 8);
        // One draw lowers the three channels together, so the tint stays the same and only the
        // brightness varies: 8 gives 180, 210, 228.
        setPaint(*this, 188 - r, 218 - r, 236 - r);
        return;
    }
    if (typeId == 2) {
        invulnerable = true;
        setFaceMaterials(*this, 38, 38, 38);
    } else if (typeId >= 9 && typeId <= 16) {
        const TerrainLook& look = kGround[typeId - 9];
        setFaceMaterials(*this, look.top, look.bottom, look.sides);
        invulnerable = typeId == 15 || typeId == 16;
    }
    // One value for all three channels changes brightness without tinting the material.
    const int32_t grey = randomInt(214, 238);
    setPaint(*this, grey, grey, grey);
}
