#pragma once

#include <cstdint>

#include "game/effects/SplatterEffects.h"

// The splatter used for blood: each hit shows a stain at the wound and, at
// most about twice a second, a splash of drops. The world layer keeps one for
// the whole game.
class BloodEffects : public SplatterEffects {
public:
    static constexpr int16_t kStain = 7000;

    BloodEffects();

    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;

    // A drop scale above 0 replaces dropScale for this call; a rotation of 0
    // or more turns the stain.
    virtual void emitBlood(int32_t count, float x, float y, float z, float size, float r, float g, float b,
                           float dropScaleOverride, float rotation);
    virtual Particle* emitBloodParticle(int32_t type);

    int32_t frameCounter = 0;  // updates since the last splash of drops
};
