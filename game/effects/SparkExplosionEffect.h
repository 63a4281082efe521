#pragma once

#include "game/effects/Effect.h"

// A shower of sparks with a spiral of puffs, optional smoke clouds and flat
// rings: the hit of guns, turrets and non-player attacks, in many colours.
class SparkExplosionEffect : public Effect {
public:
    explicit SparkExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;

    bool armed = false;
    bool damped = true;
    bool showSparks = true;
    bool showPuffs = true;
    bool showSmoke = false;
    bool showRings = true;
    float sparkScale = 1.0f;
    int32_t sparkCount = 30;
    int32_t ringCount = 1;
};
