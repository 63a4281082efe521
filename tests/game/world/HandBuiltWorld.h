#pragma once

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/Terrain.h"

// Worlds laid out cell by cell for the query, ray and path tests: blocks go
// straight into the grid, without the placement rules, and surface links are
// made by hand where a test walks.
namespace handbuilt {

constexpr int kGround = 9;   // natural ground
constexpr int kWater = 5;    // liquid, transparent, shoot-through, passable
constexpr int kBuilding = 24;

inline Block* put(Terrain& terrain, int typeId, int x, int y, int z, int team = 0)
{
    Block* block = createBlock(&terrain, typeId, team, -1);
    if (!block)
        return nullptr;
    block->moveToCell(x, y, z);
    terrain.setCellBlock(block, x, y, z);
    return block;
}

// Every column of the rectangle filled with ground from y = 0 to top.
inline void fillGround(Terrain& terrain, int x0, int z0, int x1, int z1, int top)
{
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z)
            for (int y = 0; y <= top; ++y)
                put(terrain, kGround, x, y, z);
}

inline BlockFace* topFace(Terrain& terrain, int x, int y, int z)
{
    Block* block = terrain.getBlockAt(x, y, z);
    return block ? block->getFace(FaceTop) : nullptr;
}

// Links the top faces of neighbouring columns at height y across the
// rectangle, both ways, the way the surface of flat ground is linked.
inline void linkFlatSurface(Terrain& terrain, int x0, int z0, int x1, int z1, int y)
{
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            BlockFace* face = topFace(terrain, x, y, z);
            if (!face)
                continue;
            if (x < x1)
                if (BlockFace* east = topFace(terrain, x + 1, y, z))
                    face->link(east, true);
            if (z < z1)
                if (BlockFace* south = topFace(terrain, x, y, z + 1))
                    face->link(south, true);
        }
}

// Blocks the top face of every block with a solid block on it, as the face
// visibility pass does.
inline void coverTops(Terrain& terrain)
{
    for (int x = 0; x < terrain.getSizeX(); ++x)
        for (int y = 0; y + 1 < terrain.getSizeY(); ++y)
            for (int z = 0; z < terrain.getSizeZ(); ++z) {
                Block* block = terrain.getBlockAt(x, y, z);
                Block* above = terrain.getBlockAt(x, y + 1, z);
                if (block && above && !above->passable && !above->liquid)
                    block->getFace(FaceTop)->blocked = true;
            }
}

} // namespace handbuilt
