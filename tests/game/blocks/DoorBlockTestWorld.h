#pragma once

#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"

// The door tests' worlds: a grass floor laid as a generated world lays it,
// then counted as built, so that doors go up through the placement rules.
namespace doorworld {

inline void layFloorAndBuild(Terrain& terrain)
{
    for (int x = 0; x < terrain.getSizeX(); ++x)
        for (int z = 0; z < terrain.getSizeZ(); ++z)
            terrain.createBlockAt(9, x, 0, z, 0, 255);
    terrain.notBuilt = 0;
}

// A character of the team with its feet at the point, keeping the cell it
// stands in.
inline TerrainCharacter* characterAt(Terrain& terrain, int team, float x, float y, float z)
{
    auto* character = new TerrainCharacter(&terrain);
    character->team = team;
    character->Object3D::setPosition(x, y, z);
    character->updateCell();
    return character;
}

} // namespace doorworld
