// Water moves one cell step at a time: every block a step creates queues its
// own next step, and the turn update runs a bounded number of them per turn,
// so a flood spreads over many turns and never recurses.

#include <cstdint>

#include "game/blocks/Block.h"
#include "game/world/Terrain.h"

namespace {

constexpr int32_t kIce = 8;
constexpr int32_t kIceWater = 5;
constexpr uint8_t kFullLevel = 50;

struct Offset {
    int32_t dx, dz;
};

// Each side direction, then its two diagonals (tried only when the side qualified).
constexpr Offset kSpread[4][3] = {
    {{1, 0}, {1, 1}, {1, -1}},
    {{-1, 0}, {-1, -1}, {-1, 1}},
    {{0, 1}, {-1, 1}, {1, 1}},
    {{0, -1}, {1, -1}, {-1, -1}},
};

}  // namespace

bool Terrain::touchesWorld(int32_t x, int32_t y, int32_t z) const
{
    return x >= -1 && x <= sizeX && y >= -1 && y <= sizeY && z >= -1 && z <= sizeZ;
}

void Terrain::flowLiquidAt(int32_t x, int32_t y, int32_t z)
{
    // Nothing can flow in a cell outside the world (and its neighbours'
    // coordinates could overflow).
    if (!isInside(x, y, z))
        return;
    Block* block = getBlockAt(x, y, z);
    if (block) {
        if (!block->liquid)
            return;
        const uint8_t level = block->height;
        const int32_t type = block->getTypeId();
        if (isInside(x, y - 1, z)) {
            Block* below = getBlockAt(x, y - 1, z);
            if (!below) {
                createBlockAt(type, x, y - 1, z, 0, 255);
                return;
            }
            if (below->liquid) {
                below->setHeight(kFullLevel);
                return;
            }
        }
        if (level == 0)
            return;
        auto qualifies = [&](int32_t cx, int32_t cz) {
            const Block* occupant = getBlockAt(cx, y, cz);
            return !occupant || (occupant->getTypeId() == type && occupant->height < level);
        };
        auto fill = [&](int32_t cx, int32_t cz) {
            if (Block* made = replaceBlockAt(type, cx, y, cz))
                made->setHeight(level);
        };
        for (const auto& direction : kSpread) {
            if (!qualifies(x + direction[0].dx, z + direction[0].dz))
                continue;
            fill(x + direction[0].dx, z + direction[0].dz);
            for (int i = 1; i < 3; ++i)
                if (qualifies(x + direction[i].dx, z + direction[i].dz))
                    fill(x + direction[i].dx, z + direction[i].dz);
        }
        return;
    }

    // An empty cell fills only on a floor, from water or ice beside it.
    const Block* floor = getBlockAt(x, y - 1, z);
    if (!floor || floor->liquid)
        return;
    const Block* source = nullptr;
    for (const Offset side : {Offset{1, 0}, Offset{-1, 0}, Offset{0, 1}, Offset{0, -1}}) {
        const Block* candidate = getBlockAt(x + side.dx, y, z + side.dz);
        if (candidate && (candidate->liquid || candidate->getTypeId() == kIce)) {
            source = candidate;
            break;
        }
    }
    if (!source || source->height == 0)
        return;
    const uint8_t level = source->height;
    if (Block* made = createBlockAt(source->liquid ? source->getTypeId() : kIceWater, x, y, z, 0, 255))
        made->setHeight(level);
}

void Terrain::drainLiquidAround(int32_t x, int32_t y, int32_t z, int32_t type)
{
    static constexpr int32_t kNeighbours[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                  {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    if (!touchesWorld(x, y, z))
        return;
    for (const auto& offset : kNeighbours) {
        const int32_t nx = x + offset[0];
        const int32_t ny = y + offset[1];
        const int32_t nz = z + offset[2];
        Block* block = getBlockAt(nx, ny, nz);
        if (!block || !block->liquid || (type >= 0 && block->getTypeId() != type))
            continue;
        removeBlock(block);
        liquidDrainQueue.push_back(LiquidDrain{static_cast<float>(nx), static_cast<float>(ny),
                                               static_cast<float>(nz), static_cast<float>(type)});
    }
}
