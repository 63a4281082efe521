/*
 * Converts a character's world position to cell units and decides whether it is in water, from the
 * block at its position or the terrain's water level.
 */
#include "game/world/TerrainCharacter.h"

#include "game/blocks/Block.h"

TerrainCharacter::TerrainCharacter(Terrain* terrain) : terrain(terrain)
{
    className = "TerrainCharacter";
}

TerrainCharacter::~TerrainCharacter() = default;

float TerrainCharacter::getHeight() const
{
    return 47.5f * size * modelScale;
}

CellCoords TerrainCharacter::getCellPosition() const
{
    return CellCoords{x / Terrain::kBlockSize, y / Terrain::kBlockSize, z / Terrain::kBlockSize};
}

void TerrainCharacter::setOccupiedCell(float cellX, float cellY, float cellZ, int32_t)
{
    occupiedCell = CellCoords{cellX, cellY, cellZ};
}

void TerrainCharacter::updateWaterState()
{
    if (!terrain) {
        inWater = false;
        return;
    }
    Block* block = terrain->getBlockAtWorld(x, y, z);
    // The level counts blocks: level 3 puts the surface at y = 150, and y = 150 itself is dry.
    inWater = (block && block->liquid) ||
              (terrain->waterLevel > 0 && y < static_cast<float>(terrain->waterLevel) * Terrain::kBlockSize);
}
