#include "game/world/TerrainLight.h"

#include <algorithm>

TerrainLight::TerrainLight(Terrain* owner, uint8_t lightIntensity, float lightRadius)
    : terrain(owner), intensity(lightIntensity), radius(lightRadius)
{
    className = "TerrainLight";
    if (terrain)
        terrain->lights.push_back(this);
}

TerrainLight::~TerrainLight()
{
    // Released lights have left their terrain; this only keeps the list free of
    // a light deleted some other way.
    if (terrain)
        std::erase(terrain->lights, this);
}

void TerrainLight::removeFromTerrain()
{
    if (terrain)
        terrain->removeLight(this);
}

void TerrainLight::release(int flags)
{
    removeFromTerrain();
    Object::release(flags);
}

void releaseBlockLight(TerrainLight*& light)
{
    if (light && light->terrain) {
        light->terrain->removeLight(light);
        light->release(1);
    }
    light = nullptr;
}
