#pragma once

#include "game/effects/Effect.h"

// A burst of snow: puffs, slowly appearing white clouds, and snowflakes
// that keep coming for three seconds.
class SnowExplosionEffect : public Effect {
public:
    explicit SnowExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;

    bool armed = false;
    bool onGround = false;
    bool showPuffs = true;
    bool denseClouds = true;
    int32_t flakeFrames = 0;
};
