#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// Small untextured squares of solid colour: a burst of fragments flying out
// of a point, or a swarm rushing into it. A standalone effect makes one burst
// at its first start and removes itself when the last pixel has died; the
// world keeps one shared instance (removeWhenFinished off) that callers add
// bursts to. Its rates apply once per update (motion mode 0), not per
// thirtieth of a second.
class PixelExplosionEffect : public Effect {
public:
    explicit PixelExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;

    virtual void burstAt(int count, int r, int g, int b, float x, float y, float z, float speed, float spread,
                         float size);
    virtual void implodeAt(int count, int r, int g, int b, float x, float y, float z, float speed, float spread,
                           float size);

    int32_t pixelCount = 30;  // pixels of the start burst
    bool alwaysDamp = true;   // off: damped only during their first 0.1 s
    bool armed = false;       // the start burst is out and the effect not finished

private:
    Particle* addPixel(float size);
    // A pixel of a call at centre + offset, with its velocity and colour.
    static void placePixel(Particle* pixel, const Vec3& centre, const Vec3& offset, const Vec3& velocity, int r,
                           int g, int b);
};
