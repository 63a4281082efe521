#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// A continuous glow for projectiles: puffs rise around its box and tint from
// colour 2 to colour 1, with an optional burst of long light beams at its
// start. After it fades out the puffs live out their time, the beams fade and
// shrink, and it finishes with its last particle.
class LightAuraEffect : public Effect {
public:
    static constexpr int16_t kPuff = 1;
    static constexpr int16_t kBeam = 2;

    explicit LightAuraEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The beam burst; no sound.
    void playSound() override;
    void followAttached(Event* event = nullptr) override;

    int32_t frameCounter = 0;
    bool counterRotate = true;
    bool showPuffs = true;
    bool showBeams = true;
    float beamScale = 0.75f;
};
