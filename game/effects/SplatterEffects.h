#pragma once

#include <cstdint>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Vec3.h"

// Drops of liquid: single drips, splashes that burst in all directions and
// sprays along a direction. Each drop falls under its own gravity and, unless
// turned off, bursts into a ground splat and four small drops at height 0.
// It starts at construction and never finishes: one instance serves many calls,
// and every entry point sets the state (colour, place, speed, size) it emits with.
class SplatterEffects : public Effect {
public:
    static constexpr int16_t kDrip = 8000;
    static constexpr int16_t kSplashDrop = 8001;
    static constexpr int16_t kSprayDrop = 8002;
    static constexpr int16_t kGroundSplat = 8003;
    static constexpr int16_t kSplatPuff = 8004;
    static constexpr int16_t kSecondaryDrop = 8005;

    SplatterEffects();

    void updateParticle(Particle* particle, int32_t index) override;
    void setFrameLayout(int32_t animationFrames, int32_t sheetFrames, int32_t sheetFramesPerRow) override;

    virtual void dripAt(float x, float y, float z, float size, float r, float g, float b);
    virtual void splashAt(int32_t count, float x, float y, float z, float size, float r, float g, float b);
    // A zero direction (or speed) has no heading: the drops then leave at
    // random upward angles, as those of a splash do.
    virtual void sprayAt(int32_t count, float x, float y, float z, float directionX, float directionY,
                         float directionZ, float speed, float size, float r, float g, float b);
    virtual Particle* emitSplatter(int32_t type, const Particle* parent);
    virtual void setSplatterState(float r, float g, float b, float x, float y, float z, float vx, float vy,
                                  float vz, float size);

    EffectColor splatColor;
    Vec3 splatPosition{0.0f, 0.0f, 0.0f};
    Vec3 splatVelocity{0.0f, 0.0f, 0.0f};
    float splatSize = 1.0f;
    bool splatOnLanding = true;
    float splatFadeDelay = 0.66f;
    float splatGrowth = 1.0f;
    float dropScale = 1.0f;
    float gravity = -0.4f;

protected:
    static bool isDrop(int32_t type) { return (type >= kDrip && type <= kSprayDrop) || type == kSecondaryDrop; }
    bool hasSeveralFrames() const { return sheetCells > 1; }

private:
    int32_t sheetCells = 1;  // frames of the particle sheet
};
