/*
 * Shows blood as a stain on each hit and, less often, a splash of drops. emitBlood places the
 * stain, then starts a splash only if the counter that update advances has run long enough.
 * updateParticle shrinks the stain's growth and fades it, leaving the drops to the base class.
 */
#include "game/effects/BloodEffects.h"

#include <cmath>
#include <limits>

#include "game/effects/ParticleRates.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace pr = particle_rate;

BloodEffects::BloodEffects()
{
    className = "BloodEffects";
    frameCounter = 0;
    setBlendMode(0);
    dropScale = 1.0f;
    gravity = -0.9f;
    setUnlit(true);
    motionMode = 2;
    setTexture("bloodParticles.pvr", 170.0f, 170.0f);
    setFrameLayout(9, 3, 3);
}

void BloodEffects::emitBlood(int32_t count, float x, float y, float z, float size, float r, float g, float b,
                             float dropScaleOverride, float rotation)
{
    // The stain and splash take their size from the member, so an override is lent to it and
    // undone at the end.
    const float savedDropScale = dropScale;
    if (dropScaleOverride > 0.0f)
        dropScale = dropScaleOverride;
    splatColor = EffectColor{r, g, b};
    splatPosition = Vec3{x, y, z};
    Particle* stain = emitBloodParticle(kStain);
    if (rotation >= 0.0f)
        stain->rotationZ = rotation;
    // At 30 frames per second the counter must exceed 15, so the 16th update allows a splash.
    if (static_cast<float>(frameCounter) > framesPerSecond * 0.5f) {
        splashAt(count, x, y, z, size, r, g, b);
        frameCounter = 0;
    }
    dropScale = savedDropScale;
}

Particle* BloodEffects::emitBloodParticle(int32_t type)
{
    Particle* p = emitSplatter(type, nullptr);
    if (type == kStain) {
        p->width = p->height = dropScale * 28.0f;
        p->frame = randomInt(2, 5);
        p->pivotX = -0.16f * p->width;
        p->pivotY = -0.16f * p->height;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->scaleX = p->scaleY = 0.25f;
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = 0.2f;
    }
    return p;
}

void BloodEffects::updateParticle(Particle* p, int32_t index)
{
    SplatterEffects::updateParticle(p, index);
    if (p->type != kStain || p->dead != 0)
        return;
    const float k = frameScale;
    // The rate itself keeps falling, so the fade gathers speed.
    if (p->age > 0.165f)
        p->velocity[pr::kFade] -= 0.02f * k;
    const float decay = perFrame(0.8f);
    p->velocity[pr::kScaleX] *= decay;
    p->velocity[pr::kScaleY] *= decay;
    if (p->velocity[pr::kFade] < 0.0f && p->alpha <= 0.0f)
        p->dead = 1;
}

void BloodEffects::update(Event* event)
{
    Effect::update(event);
    // Stopping at the maximum avoids signed overflow during long spells without blood.
    if (frameCounter < std::numeric_limits<int32_t>::max())
        ++frameCounter;
}
