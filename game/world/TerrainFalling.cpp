#include "game/world/Terrain.h"

void Terrain::checkSupportAround(int32_t, int32_t, int32_t) {}

void Terrain::startBlockFalling(int32_t, int32_t, int32_t, float) {}

bool Terrain::landFallingBlock(Block*, int32_t, int32_t, int32_t)
{
    return false;
}
