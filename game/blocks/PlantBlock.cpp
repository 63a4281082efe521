/*
 * Sets up a plant block entirely in its constructor, by type number. Types 17 to 23 are given hit
 * points and materials and return early; the rest first pass through makeSmallPlant and then get
 * their own material, height and colour from the switch. Much of that is random, so two blocks of
 * one type can look different.
 */
#include "game/blocks/PlantBlock.h"

#include "game/blocks/BlockSetup.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"

namespace {

// Looks only: every draw here is from the free generator.
uint8_t randomHeight(float low, float high)
{
    // The fraction is dropped, so 62.5 becomes 62. The bounds must stay below 256 to fit the byte.
    return static_cast<uint8_t>(truncateToInt32(randomFloat(low, high)));
}

void makeSmallPlant(Block& block)
{
    setUpperAttachLevels(block, 0);
    block.passable = true;
    // WeaponProjectile::hitBlocks ignores blocks with this flag, so shots fly on through small
    // plants.
    block.shootThrough = true;
    block.replaceable = true;
    block.faceShape = 1;
    block.meshKind = 2;
    setHitPoints(block, 20.0f);
}

void setAllMaterials(Block& block, int32_t material)
{
    const auto m = static_cast<uint8_t>(material);
    setFaceMaterials(block, m, m, m);
}

} // namespace

PlantBlock::PlantBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindPlant;
    if (typeId >= 17 && typeId <= 20) {
        setHitPoints(*this, 100.0f);
        width = 30;
        depth = 30;
        setAllMaterials(*this, 14);
        return;
    }
    if (typeId == 21 || typeId == 23) {
        setHitPoints(*this, 40.0f);
        setAllMaterials(*this, 15);
        return;
    }
    if (typeId == 22) {
        setHitPoints(*this, 40.0f);
        setFaceMaterials(*this, 8, 15, 11);
        return;
    }
    // Has to come before the switch, whose cases refine these settings. A type without a case
    // keeps just these.
    makeSmallPlant(*this);
    switch (typeId) {
    case 88:
        lightPassesThrough = true;
        setAllMaterials(*this, randomInt(5, 6));
        height = randomHeight(62.5f, 75.0f);
        break;
    case 89: {
        transparent = true;
        setAllMaterials(*this, randomInt(2, 4));
        height = randomHeight(25.0f, 62.5f);
        // One draw shifts all three channels together, so the shade varies in brightness while the
        // channels keep their distance: c = 20 gives 145, 166, 80.
        const int32_t c = randomInt(0, 34);
        setPaint(*this, 125 + c, 146 + c, 60 + c);
        break;
    }
    case 98: {
        transparent = true;
        setAllMaterials(*this, randomInt(0, 1));
        height = randomHeight(25.0f, 40.0f);
        const int32_t c = randomInt(0, 34);
        // Blue rises at half the rate of the other two: c = 20 gives 107, 134, 61.
        setPaint(*this, 87 + c, 114 + c, truncateToInt32(c * 0.5f + 51.0f));
        break;
    }
    case 99:
        lightPassesThrough = true;
        setAllMaterials(*this, randomInt(10, 11));
        height = randomHeight(50.0f, 75.0f);
        break;
    case 100:
        lightPassesThrough = true;
        setAllMaterials(*this, 8);
        height = randomHeight(50.0f, 75.0f);
        break;
    case 101:
        lightPassesThrough = true;
        setAllMaterials(*this, 12);
        height = randomHeight(50.0f, 62.5f);
        break;
    case 102:
        lightPassesThrough = true;
        setAllMaterials(*this, 9);
        break;
    case 103: {
        lightPassesThrough = true;
        setAllMaterials(*this, 14);
        const uint8_t h = randomHeight(25.0f, 62.5f);
        height = h;
        // A plant lower than 50 is narrowed to match, so a height of 40 gives a 40 by 40
        // footprint. Taller ones keep the width and depth they already had.
        if (h < 50) {
            width = h;
            depth = h;
        }
        const float f = randomFloat(0.65f, 0.8f);
        static constexpr uint8_t tints[6][3] = {{255, 238, 187}, {244, 179, 131}, {191, 255, 242},
                                                {230, 255, 191}, {255, 251, 155}, {255, 211, 249}};
        // The factor darkens the chosen tint evenly: the first one at 0.75 becomes 191, 178, 140.
        const uint8_t* tint = tints[randomInt(0, 5)];
        setPaint(*this, truncateToInt32(tint[0] * f), truncateToInt32(tint[1] * f), truncateToInt32(tint[2] * f));
        break;
    }
    default:
        break;
    }
}
