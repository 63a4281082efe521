#pragma once

#include "game/effects/Effect.h"

class Sphere;

// A plasma sphere that springs up around the impact point and fades, with
// sparks, puffs and a flash ring that follows the sphere; it ends once the
// sphere has faded and the particles are gone.
class EnergySphereExplosionEffect : public Effect {
public:
    explicit EnergySphereExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;
    // Also gives the sphere the colour as passed, without the random brightness.
    void setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness) override;

    bool armed = false;
    bool showShadow = false;
    bool showSparks = true;
    bool showPuffs = true;
    bool showFlashRing = true;
    bool springIn = true;
    float puffSizeRatio = 0.4f;
    Sphere* sphere = nullptr;  // child of the effect

private:
    // The timeline the sphere and the flash ring share.
    template <class Scale, class Fade>
    void springOpen(const Scale& scale, const Fade& fade, float fullAlpha, float fadeDelay);
};
