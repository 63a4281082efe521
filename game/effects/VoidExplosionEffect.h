#pragma once

#include <string>

#include "game/effects/Effect.h"

class Sphere;

// A black sphere that springs open, holds while dark particles are pulled
// into it, and collapses. Its sphere and glow tweens pause with its group.
class VoidExplosionEffect : public Effect {
public:
    explicit VoidExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;
    // Also gives the sphere the colour as passed, without the random brightness.
    void setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness) override;
    // While armed, 120 x the sphere's current scale; otherwise 0.
    virtual float getSphereRadius() const;

    bool armed = false;
    bool showGlow = true;
    bool emitParticles = true;
    float growDuration = 1.0f;
    float shrinkDuration = 0.4f;
    float holdTime = 3.0f;
    int32_t frameCount = 0;
    bool tweensRunning = true;
    Sphere* sphere = nullptr;  // child of the effect

private:
    // The name of the glow particle's tweens, which pause with the sphere's.
    std::string glowTweenName() const;
};
