#include "game/world/Terrain.h"

void Terrain::flowLiquidAt(int32_t, int32_t, int32_t) {}

void Terrain::drainLiquidAround(int32_t, int32_t, int32_t, int32_t) {}
