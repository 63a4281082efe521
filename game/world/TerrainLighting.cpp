// Block lights: spreading them over the open cells, and the cells' corners.
#include "game/world/Terrain.h"

void Terrain::setAmbientColor(int32_t, int32_t, int32_t, float) {}
void Terrain::setBrightness(float) {}
int32_t Terrain::getLightLevel(int32_t, int32_t, int32_t)
{
    return 0;
}
int32_t Terrain::getLightLevelWorld(float, float, float)
{
    return 0;
}
TerrainLight* Terrain::addLightAtWorld(int32_t, float, float, float, float)
{
    return nullptr;
}
TerrainLight* Terrain::addLightAt(int32_t, int32_t, int32_t, int32_t, float)
{
    return nullptr;
}
void Terrain::removeLight(TerrainLight*) {}
void Terrain::setLightCell(TerrainLight*, int32_t, int32_t, int32_t, bool) {}
void Terrain::setLightPosition(TerrainLight*, bool, float, float, float) {}
bool Terrain::isCellNonSolid(int32_t, int32_t, int32_t)
{
    return true;
}
void Terrain::markCellDirty(TerrainCell*) {}
void Terrain::markCellDirtyAt(int32_t, int32_t, int32_t) {}
void Terrain::updateCellLight(int32_t, int32_t, int32_t) {}
void Terrain::markLightsNear(int32_t, int32_t, int32_t) {}
void Terrain::updateLights() {}
