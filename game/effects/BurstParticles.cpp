/*
 * Provides the building blocks that burst effects share for shaping and ageing particles. An init
 * function gives a new particle its look and rates, and the matching update function, called on
 * later frames, bends those rates. Nothing is stored here: the state lives in the particle or
 * effect passed in, and frameScale adapts the steps to the frame rate. finishWhenSpent closes the
 * effect at the end.
 */
#include "game/effects/BurstParticles.h"

#include <algorithm>
#include <cmath>

#include "game/effects/Effect.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace burst {

namespace {

uint8_t toByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

void useExplosionSheet(Effect* effect)
{
    effect->setTexture(explosionParticlesTexture, 128.0f, 128.0f);
    effect->setFrameLayout(16, 4, 4);
    effect->setBillboardMode(2);
    effect->motionMode = 2;
}

void setSize(Particle* p, float size)
{
    p->width = size;
    p->height = size;
}

void setParticleScale(Particle* p, float scale)
{
    p->scaleX = p->scaleY = p->scaleZ = scale;
}

void setScaleRates(Particle* p, float rate)
{
    for (int i = 0; i < 3; ++i)
        p->velocity[kScaleRateX + i] = rate;
}

void setRandomRotation(Particle* p)
{
    p->rotationX = randomFloat(0.0f, 360.0f);
    p->rotationY = randomFloat(0.0f, 360.0f);
    p->rotationZ = randomFloat(0.0f, 360.0f);
}

void setRandomRotationRates(Particle* p, float limit)
{
    for (int i = 0; i < 3; ++i)
        p->velocity[kRotationRateX + i] = randomFloat(-limit, limit);
}

void setRandomPosition(Particle* p, float range)
{
    p->x = randomFloat(-range, range);
    p->y = randomFloat(-range, range);
    p->z = randomFloat(-range, range);
}

// A minimum of 1 or more draws no random number and leaves the colour at full strength.
void setParticleColor(Particle* p, const EffectColor& color, float minFactor)
{
    const float f = minFactor < 1.0f ? randomFloat(minFactor, 1.0f) : 1.0f;
    p->red = toByte(color.red * f);
    p->green = toByte(color.green * f);
    p->blue = toByte(color.blue * f);
}

// With f 0.5, a red of 100 moves toward 200 by half the gap, to 150.
void tintToward(Particle* p, const EffectColor& target, float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    p->red = toByte(p->red + f * (target.red - p->red));
    p->green = toByte(p->green + f * (target.green - p->green));
    p->blue = toByte(p->blue + f * (target.blue - p->blue));
}

void multiplyVelocity(Particle* p, float factor)
{
    for (int i = 0; i < 3; ++i)
        p->velocity[kVelocityX + i] *= factor;
}

void multiplyScaleRates(Particle* p, float factor)
{
    for (int i = 0; i < 3; ++i)
        p->velocity[kScaleRateX + i] *= factor;
}

void multiplyScaleRatesXY(Particle* p, float factor)
{
    p->velocity[kScaleRateX] *= factor;
    p->velocity[kScaleRateX + 1] *= factor;
}

void multiplyRotationRates(Particle* p, float factor)
{
    for (int i = 0; i < 3; ++i)
        p->velocity[kRotationRateX + i] *= factor;
}

void initSpark(Particle* p, float size, const EffectColor& color, float minBrightness)
{
    p->frame = 4;
    setSize(p, size);
    p->rotationZ = randomFloat(0.0f, 360.0f);
    p->velocity[kFade] = -0.03f;
    const float shrink = -randomFloat(0.012f, 0.018f);
    p->velocity[kScaleRateX] = shrink;
    p->velocity[kScaleRateX + 1] = shrink;
    setParticleColor(p, color, minBrightness);
}

// At a frameScale of 1, a shrink of -0.015 becomes -0.035 after ten updates. The decay is used as
// given, so the caller must already have fitted it to the frame rate.
void updateSpark(Particle* p, float velocityDecay)
{
    p->velocity[kScaleRateX] -= 0.002f * frameScale;
    p->velocity[kScaleRateX + 1] -= 0.002f * frameScale;
    multiplyVelocity(p, velocityDecay);
}

void initPuff(Particle* p, int frame, float size, const EffectColor& color)
{
    p->frame = frame;
    setSize(p, size);
    setRandomRotation(p);
    setRandomRotationRates(p, 5.0f);
    setParticleScale(p, 0.1f);
    setScaleRates(p, randomFloat(0.2f, 0.3f));
    setParticleColor(p, color);
}

// The growth is damped harder than the spin, so a puff still turns after it has nearly stopped
// swelling.
void updatePuff(Particle* p)
{
    multiplyScaleRates(p, perFrame(0.85f));
    multiplyRotationRates(p, perFrame(0.95f));
    if (p->age >= 0.35f)
        p->velocity[kFade] = -0.03f;
}

void initGroundShadow(Particle* p, float s, float effectY)
{
    p->frame = 4;
    setSize(p, 200.0f * s);
    p->billboardMode = 0;
    p->rotationX = 90.0f;
    // Positions are relative to the effect, so its height is taken off: at effectY 50 and s 1 the
    // shadow sits at -48.
    p->y = 2.0f * s - effectY;
    setParticleScale(p, 0.4f);
    p->red = p->green = p->blue = 0;
}

void updateGroundShadow(Particle* p)
{
    if (p->age < 1.0f)
        return;
    p->velocity[kFade] = -0.035f;
    // Half the gap closes per update at a frameScale of 1: 0.4, 0.7, 0.85.
    p->scaleX += frameScale * (1.0f - p->scaleX) * 0.5f;
    p->scaleY += frameScale * (1.0f - p->scaleY) * 0.5f;
}

// Start and end are both 0, so the turn comes from change alone. frameScale is read once, when the
// tween is made.
Animation* spinEndlessly(Object3D* node, float degreesPerThirtieth)
{
    Animation* tween = tweenRotationY(node, 0, &node->rotationY, false, -1.0f, 0.0f, 0.0f);
    tween->startValue = tween->endValue = 0.0f;
    tween->change = degreesPerThirtieth * frameScale;
    return tween;
}

// A null mesh is ignored. Clamping before the cast makes 300 end as 255 instead of wrapping to 44.
void colorMesh(DisplayObject* mesh, int32_t red, int32_t green, int32_t blue)
{
    if (mesh != nullptr)
        mesh->setColorRGB(static_cast<uint8_t>(std::clamp(red, 0, 255)), static_cast<uint8_t>(std::clamp(green, 0, 255)),
                          static_cast<uint8_t>(std::clamp(blue, 0, 255)), -1.0f);
}

// An effect that has not burst yet has no particles either, so armed tells the two apart. Clearing
// it first keeps a later call from finishing twice.
void finishWhenSpent(Effect* effect, bool& armed, bool meshFaded)
{
    if (armed && meshFaded && effect->getParticleCount() == 0) {
        armed = false;
        effect->finish();
    }
}

// Alpha 0 may also mean a fade-in that has yet to start, which is why a tween on it counts as
// still alive.
bool tweenedOut(Object* owner, Particle* p)
{
    return p->alpha <= 0.0f && findTweenOn(owner, &p->alpha) == nullptr;
}

}  // namespace burst
