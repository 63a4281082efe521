#include "game/world/Terrain.h"

void Terrain::damageBlocksInRadius(int32_t, int32_t, GameWeapon*, const Vec3&, float, float, float) {}

AreaEffect* Terrain::addAreaEffect(int32_t, int32_t, int32_t, float, float, float)
{
    return nullptr;
}

AreaEffectValue Terrain::getAreaEffectAt(int32_t, int32_t, int32_t)
{
    return {gravity, 0.0f};
}

AreaEffectValue Terrain::getAreaEffectAtWorld(float, float, float)
{
    return {gravity, 0.0f};
}

DirtExplosionEffect* Terrain::createDustEffectAt(const Vec3&, bool, bool, float)
{
    return nullptr;
}

void Terrain::emitDustBurstAt(const Vec3&, float) {}

void Terrain::emitDustParticleAt(const Vec3&, float) {}

Animation* Terrain::pingLocation(int32_t, int32_t, int32_t, int32_t)
{
    return nullptr;
}

Animation* Terrain::pingWorldLocation(const Vec3&)
{
    return nullptr;
}

void Terrain::highlightBlock(Block*, int32_t, int32_t, bool, bool, float) {}

void Terrain::highlightStructure(BlockStructure*, int32_t, int32_t, bool, float) {}

void Terrain::highlightCell(int32_t, int32_t, bool, float, float, float, float, float, float, float) {}

void Terrain::clearHighlight() {}

void Terrain::resetHighlight() {}
