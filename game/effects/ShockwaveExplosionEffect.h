#pragma once

#include "game/effects/Effect.h"

class Tube;

// A low open cylinder that widens from the centre like a shock wave,
// throwing dust along its rim over a flat ring, with sparks and puffs; it
// ends once the ring has faded and the particles are gone.
class ShockwaveExplosionEffect : public Effect {
public:
    static constexpr const char* kTubeFrame = "shockwave_explosion_effect_tube";

    explicit ShockwaveExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;
    // Also gives the ring the colour as passed, without the random brightness.
    void setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness) override;
    // 200 x the ring's current scale.
    virtual float getRingRadius() const;

    bool armed = false;
    bool showSparks = true;
    bool emitRimDust = true;
    bool showPuffs = true;
    float expandDuration = 1.2f;
    int32_t expandEasing = 5;
    float lastCircumference = 0.0f;
    Tube* ring = nullptr;  // child of the effect

private:
    void emitRimDustSinceLast();

    float ringSpin = 0.0f;  // degrees per thirtieth of a second
};
