/*
 * Builds a tree as a set of blocks in cells relative to its root. The constructor draws a trunk
 * height, generate adjusts the sizes for the tree kind, then lays the crown from the top down and
 * finally the trunk. Shape and colours come from the synchronised generator, so the order and
 * number of draws must stay as they are for peers to grow the same tree.
 */
#include "game/blocks/TreeStructure.h"

#include <cstdlib>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kSnowClimate = 12;
constexpr int32_t kLeaves = 21;
constexpr int32_t kSnowyLeaves = 22;

}  // namespace

// The cast drops the fraction, so the trunk height is 2 or 3. The crown limits are computed from
// it, which works because trunkHeight is declared before them in the class.
TreeStructure::TreeStructure(Terrain* terrain, int32_t treeKind)
    : BlockStructure(terrain, 0, 0, 0),
      treeKind(treeKind),
      trunkHeight(static_cast<int32_t>(syncedRandomFloat(2.0f, 3.5f))),
      crownTop(trunkHeight + 2),
      crownBottom(trunkHeight)
{
    className = "TreeStructure";
    kind = kStructureTree;
    sharesHitPoints = false;
}

Block* TreeStructure::hasMemberAt(int32_t x, int32_t y, int32_t z) const
{
    // A plain search through the members, which hold root-relative cells; it returns the block
    // itself, or null for an empty cell.
    for (Block* block : blocks)
        if (block->cellX == x && block->cellY == y && block->cellZ == z)
            return block;
    return nullptr;
}

void TreeStructure::generate()
{
    // Drawn for each tree kind, even where the colours go unused, so the draws that follow do not
    // depend on the kind.
    int32_t r1 = syncedRandomInt(187, 255);
    int32_t r2 = syncedRandomInt(0, 51);
    int32_t scheme = syncedRandomInt(0, 3);

    switch (treeKind) {
    case 1:
        // Kind 1 is kind 0 with a thicker trunk and, in buildTrunk, other block types.
        trunkWidth = 14.0f;
        [[fallthrough]];
    case 0:
        crownRadius = 2;
        // With a trunk height of 2 the crown then covers layers 2 to 5.
        crownTop += 1;
        break;
    case 2:
        // Replaces the constructor's height with 1, 2 or 3, so the crown top must be worked out
        // again.
        trunkHeight = static_cast<int32_t>(syncedRandomFloat(1.5f, 3.5f));
        crownTop = trunkHeight + 1;
        break;
    case 3:
        // Both bounds are 1, so the height is 1 and the crown covers layers 1 to 3.
        trunkHeight = static_cast<int32_t>(syncedRandomFloat(1.0f, 1.0f));
        crownTop = trunkHeight + 2;
        crownBottom = trunkHeight;
        scheme = 2;
        crownRadius = 2;
        break;
    default:
        break;
    }

    int32_t climate = -1;
    if (terrain && terrain->generator)
        climate = terrain->generator->climateCode;

    if (treeKind == 2)
        buildSmallTop(climate == kSnowClimate ? kSnowyLeaves : kLeaves);
    else if (crownBottom <= crownTop)
        buildSquareCrown(climate, r1, r2, scheme);
    buildTrunk();
}

void TreeStructure::buildSmallTop(int32_t leafType)
{
    // One leaf above the trunk and four around its top block, since crownTop is trunkHeight + 1
    // for this kind.
    const int32_t cells[5][3] = {
        {0, crownTop, 0}, {1, crownTop - 1, 0}, {-1, crownTop - 1, 0}, {0, crownTop - 1, 1}, {0, crownTop - 1, -1},
    };
    for (const auto& cell : cells) {
        // Drawn before the block is made, so a failed creation does not shift later draws.
        int32_t g = syncedRandomInt(214, 238);
        Block* leaf = createBlock(terrain, leafType, 0, 255);
        if (!leaf)
            continue;
        leaf->setPaintColor(g, g, g, 255);
        addBlockAt(leaf, cell[0], cell[1], cell[2]);
    }
}

void TreeStructure::buildSquareCrown(int32_t climate, int32_t r1, int32_t r2, int32_t scheme)
{
    const int32_t radius = crownRadius;
    for (int32_t y = crownTop; y >= crownBottom; --y) {
        // The top and bottom layers leave out their rim, which rounds the crown. With radius 2
        // they are 3 by 3, while a middle layer is 5 by 5 without its corners and loses each
        // remaining rim cell with a chance of 0.2.
        const bool outerLayer = y == crownTop || y == crownBottom;
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            for (int32_t dz = -radius; dz <= radius; ++dz) {
                // These cells belong to the trunk, which is added afterwards.
                if (dx == 0 && dz == 0 && y <= trunkHeight)
                    continue;
                const bool edgeX = std::abs(dx) == radius;
                const bool edgeZ = std::abs(dz) == radius;
                if (outerLayer) {
                    if (edgeX || edgeZ)
                        continue;
                } else if (edgeX && edgeZ) {
                    continue;
                } else if ((edgeX || edgeZ) && syncedRandomChance(0.2f)) {
                    continue;
                }

                // Both are drawn even in the snow climate, which does not use them.
                float t = syncedRandomFloat(0.8f, 1.0f);
                float u = syncedRandomFloat(0.8f, 1.0f);
                Block* leaf = nullptr;
                if (climate == kSnowClimate) {
                    int32_t type = kSnowyLeaves;
                    // A leaf directly under another leaf carries no snow. The check relies on
                    // layers being built from the top down, so the cell above is already settled.
                    if (y != crownTop && hasMemberAt(dx, y + 1, dz))
                        type = kLeaves;
                    leaf = createBlock(terrain, type, 0, 255);
                    int32_t g = syncedRandomInt(214, 238);
                    if (!leaf)
                        continue;
                    if (type == kSnowyLeaves)
                        leaf->setPaintColor(g, g, g, 255);
                    else
                        leaf->setPaintColor(255, static_cast<int32_t>(0.9 * g), static_cast<int32_t>(0.9 * g), 255);
                } else {
                    leaf = createBlock(terrain, kLeaves, 0, 255);
                    if (!leaf)
                        continue;
                    // With r1 200, r2 50 and both factors 0.8, a is 160 and b is 40, so scheme 2
                    // paints 142, 160, 142. As b is at most 51, the added offsets stay below 255.
                    const int32_t a = static_cast<int32_t>(static_cast<float>(r1) * t);
                    const int32_t b = static_cast<int32_t>(static_cast<float>(r2) * u);
                    switch (scheme) {
                    case 0:
                        leaf->setPaintColor(a, a, b, 255);
                        break;
                    case 1:
                        leaf->setPaintColor(a, b + 136, b + 136, 255);
                        break;
                    case 2:
                        leaf->setPaintColor(b + 102, a, b + 102, 255);
                        break;
                    default:
                        leaf->setPaintColor(r1, r1, r1, 255);
                        break;
                    }
                }
                addBlockAt(leaf, dx, y, dz);
            }
        }
    }
}

void TreeStructure::buildTrunk()
{
    for (int32_t n = trunkHeight; n >= 0; --n) {
        // The lowest block has its own type: 20 under 19 for kind 0, 18 under 17 for the others. A
        // height of 3 gives four blocks, in cells 3 to 0.
        int32_t type = treeKind == 0 ? (n == 0 ? 20 : 19) : (n == 0 ? 18 : 17);
        Block* trunk = createBlock(terrain, type, 0, 255);
        if (!trunk)
            continue;
        addBlockAt(trunk, 0, n, 0);
    }
}
