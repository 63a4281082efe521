#pragma once

#include <cstdint>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Vec3.h"

struct ShotGeometry;

// The world's one shared system for every shot of characters and turrets:
// muzzle flame bursts, tracers, beams, travelling bolts, dashed lines and
// spark beams, drawn as quads along the shot. It starts at construction and
// never finishes; callers only emit.
class ShootingEffects : public Effect {
public:
    static constexpr int16_t kMuzzleBurst = 0;
    static constexpr int16_t kTracer = 2;
    static constexpr int16_t kBeam = 3;
    static constexpr int16_t kTravellingBolt = 4;
    static constexpr int16_t kFadingBeam = 5;
    static constexpr int16_t kDash = 6;
    static constexpr int16_t kSparkBeam = 7;
    static constexpr int16_t kSpark = 8;
    // A dashed line is cut to this many dashes at most.
    static constexpr int32_t kMaxDashes = 1000;

    explicit ShootingEffects(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;

    virtual void emitMuzzleBurst(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX,
                                 float toY, float toZ, float size);
    virtual void emitTracer(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                            float minimumLength, float maximumLength, float thickness);
    virtual void emitFadingBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX,
                                float toY, float toZ, float height, float alpha, float duration);
    virtual void emitBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX, float toY,
                          float toZ, float height, float alpha, float life);
    virtual void emitTravellingBolt(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX,
                                    float toY, float toZ, float length, float height, float alpha, float life);
    virtual void emitDashedLine(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX,
                                float toY, float toZ, float thickness, float alpha, float life);
    virtual void emitSparkBeam(int32_t r, int32_t g, int32_t b, int32_t r2, int32_t g2, int32_t b2, float fromX,
                               float fromY, float fromZ, float toX, float toY, float toZ, float length, float size);

    // Divides the fade and shrink rates of the muzzle bursts and scales their hold time.
    float lifeScale = 1.0f;

private:
    // Two particles of the type at `from`, turned to cross along the shot.
    void addCrossedPair(int16_t type, const Vec3& from, const ShotGeometry& shot, Particle** a, Particle** b);
    // lifeScale, kept above 0 so that it can divide.
    float safeLifeScale() const;
};
