#pragma once

#include <cstdint>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Vec3.h"

// The general explosion: glowing fire that shrinks and leaves rising smoke,
// with a flash, a large glow (a ring on the ground), debris, sparks and a
// flat shock ring. Colour 1 is the fire, colour 2 the smoke and debris,
// colour 3 the sparks. It finishes by itself once its fire has burnt out and
// nothing is visible any more.
class ExplosionEffect : public Effect {
public:
    // Particle types.
    static constexpr int16_t kGlowPuff = 0;
    static constexpr int16_t kFlash = 1;
    static constexpr int16_t kBigGlow = 2;
    static constexpr int16_t kFire = 3;
    static constexpr int16_t kSmoke = 4;
    static constexpr int16_t kGroundShadow = 5;
    static constexpr int16_t kDebris = 6;
    static constexpr int16_t kSpark = 7;
    static constexpr int16_t kShockRing = 8;

    static constexpr int32_t kFireCount = 10;
    static constexpr int32_t kDebrisCount = 10;
    static constexpr int32_t kSparkCount = 20;

    // kind 0 standard, 1 trail explosion (nearly invisible fire that only
    // leaves smoke behind).
    ExplosionEffect(int32_t kind, float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The start burst.
    void playSound() override;
    void setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness) override;
    void setColor2(int32_t r, int32_t g, int32_t b, float minimumBrightness) override;
    virtual void emitSmoke(Particle* fire);
    virtual void endFirePhase();

    int32_t kind;
    bool onGround = true;
    bool showShadow = true;
    bool showSparks = true;
    Vec3 fireVelocityScale{1.0f, 1.0f, 1.0f};
    bool firePhase = false;
    float clock = 0.0f;
    int32_t fireCount = 0;
    bool nothingVisible = false;
    float colorStep[3] = {0.0f, 0.0f, 0.0f};

private:
    void recomputeColorStep();
    void shapeFire(Particle* p);
    // Any particle that stays in the effect's space at the ground's height.
    float groundY() const;
};
