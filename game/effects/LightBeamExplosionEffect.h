#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// A burst of light: tall turning beams, glow puffs, sparks and a ground
// ring, optionally with a flash of the whole screen in colour 1. After
// `duration` everything fades and the effect finishes once empty.
class LightBeamExplosionEffect : public Effect {
public:
    static constexpr int16_t kSpark = 0;
    static constexpr int16_t kGlowPuff = 1;
    static constexpr int16_t kBeam = 2;
    static constexpr int16_t kGroundRing = 3;

    explicit LightBeamExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The start burst, and the sound as the base plays it.
    void playSound() override;
    // Puffs and ring fade at once, beams within 0.1 s.
    void fadeOut() override;

    // Also gives every beam a new fade time within 0.1 s after it.
    virtual void setDuration(float seconds);

    bool armed = false;
    float duration = 2.0f;
    bool showSparks = true;
    bool showBeams = true;
    bool screenFlash = false;
    float beamLength = 0.75f;
    float beamSpin = 1.0f;

private:
    void flashScreen();
};
