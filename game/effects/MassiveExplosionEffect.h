#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// The big explosion of bombs and the heaviest projectiles: a white flash over
// the screen, fireballs thrown outward that trail smoke, flash puffs, a flash
// ring, dust rolling outward on the ground and a smoke column of about six
// seconds. Colour 1 is the fire, colour 2 the flash, colour 3 the smoke. It
// finishes by itself once nothing is visible any more.
class MassiveExplosionEffect : public Effect {
public:
    // Particle types.
    static constexpr int16_t kFlashPuff = 0;
    static constexpr int16_t kFireball = 1;
    static constexpr int16_t kSmoke = 2;
    static constexpr int16_t kColumnPuff = 3;
    static constexpr int16_t kGroundDisc = 4;
    static constexpr int16_t kFlashRing = 7;
    static constexpr int16_t kGroundDust = 8;

    // The virtual screen the flash covers.
    static constexpr float kFlashWidth = 480.0f;
    static constexpr float kFlashHeight = 320.0f;

    // variant 1 takes the second dust and smoke frame.
    MassiveExplosionEffect(float sizeFactor, int32_t variant);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The detonation.
    void playSound() override;
    void setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness) override;
    void setColor3(int32_t r, int32_t g, int32_t b, float minimumBrightness) override;
    // The fireball goes on as a copy of itself and leaves itself as smoke.
    virtual void emitSmokeFrom(Particle* fireball);

    int32_t variant;
    int32_t fireballCount = 10;
    bool columnMode = false;
    bool showRing = true;
    bool screenFlash = true;
    float flashAlpha = 1.0f;
    bool showFireballs = true;
    bool showSmoke = true;
    bool firePhase = false;
    bool nothingVisible = false;
    float clock = 0.0f;
    float colorStep[3] = {0.0f, 0.0f, 0.0f};

private:
    void recomputeColorStep();
    void turnToSmoke(Particle* p);
    void showScreenFlash();
    // Alpha of the next column puff (free value 1), set by the update.
    float columnTargetAlpha = 1.0f;
};
