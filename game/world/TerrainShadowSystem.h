#pragma once

#include <cstdint>

#include "velmar/engine/drawables/ParticleSystem.h"

// A blob shadow: a particle record whose user words hold whether its owner
// still wants it, the height it belongs at and the alpha its owner aims at.
using ShadowRecord = Particle;

// Soft square shadows under characters. A shadow fades out before it moves
// to a new height, and dies once faded when its owner no longer wants it.
class TerrainShadowSystem : public ParticleSystem {
public:
    TerrainShadowSystem();

    Particle* createParticle() override;
    void updateParticle(Particle* particle, int32_t index) override;

    // Fades the shadow out; with release it is removed once faded.
    virtual void hideShadow(ShadowRecord* record, bool release);
    // Fades it in while it is wanted; returns whether it is.
    virtual float showShadow(ShadowRecord* record);

    static float getWanted(const ShadowRecord* record);
    static void setWanted(ShadowRecord* record, float value);
    static float getTargetY(const ShadowRecord* record);
    static void setTargetY(ShadowRecord* record, float value);
    static float getTargetAlpha(const ShadowRecord* record);
    static void setTargetAlpha(ShadowRecord* record, float value);
};
