#include "game/world/TerrainShape.h"

TerrainShape::TerrainShape(int32_t meshKind, float sizeX, float sizeY, float sizeZ)
    : kind(meshKind), sizeInBlocks{sizeX, sizeY, sizeZ}
{
    className = "TerrainShape";
    width = sizeX * 50.0f;
    height = sizeY * 50.0f;
    depth = sizeZ * 50.0f;
}

TerrainShape::~TerrainShape() = default;
