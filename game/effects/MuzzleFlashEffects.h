#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// The player character's long-lived muzzle flashes: small star-shaped
// flashes at the muzzle of the held weapon that grow and darken within a
// fraction of a second. It starts at construction and never finishes.
class MuzzleFlashEffects : public Effect {
public:
    static constexpr int32_t kFlashKinds = 4;

    MuzzleFlashEffects();

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;

    // Turns the node to face the world point.
    virtual void aimAt(float x, float y, float z);
    // One flash of kind 0-3, returned; any other kind adds nothing (null).
    virtual Particle* emitFlash(int32_t kind, int32_t r, int32_t g, int32_t b, float x, float y, float z, float scale);
};
