#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// The dust burst the terrain raises where a block face is hit or broken:
// puffs, dust clouds, earth debris and a flat ring in one colour (colour 1,
// which the terrain derives from the face's material and light). It finishes
// once its last particle is gone.
class DirtExplosionEffect : public Effect {
public:
    // Particle types.
    static constexpr int16_t kPuff = 0;
    static constexpr int16_t kCloud = 1;
    static constexpr int16_t kDebris = 3;
    static constexpr int16_t kRing = 4;

    explicit DirtExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The start burst.
    void playSound() override;
    void setColor1Hex(int32_t rgb, float minimumBrightness) override;
    void setColor1Floats(float r, float g, float b, float minimumBrightness) override;
    // Colour 2 follows colour 1 unless it is set afterwards.
    void setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness) override;

    // The terrain's burst under a hit: more, narrower puffs that flatten,
    // and debris thrown higher near the centre.
    bool groundBurst = false;
    bool showRing = true;
    bool showClouds = true;
    bool showDebris = true;
    bool showColumns = false;
    bool armed = false;
};
