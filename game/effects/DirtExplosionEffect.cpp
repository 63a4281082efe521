/*
 * Throws up a burst of dirt from several kinds of particle and ends itself when they are gone.
 * Callers set the show flags, groundBurst and the colours after construction and before playSound,
 * which creates the whole burst at once. There addParticle gives each particle the random look of
 * its type, and playSound then reshapes a few of them into skirts, columns and flat clouds. From
 * then on updateParticle adjusts the rates by type and age and marks spent particles dead, and
 * update calls finish once the count reaches 0.
 */
#include "game/effects/DirtExplosionEffect.h"

#include <cmath>

#include "game/effects/ExplosionParticles.h"
#include "velmar/engine/math/Random.h"

using namespace explosion;

namespace {

constexpr int32_t kCloudFrame = 1;
constexpr int32_t kDebrisFrame = 2;
constexpr int32_t kPuffFrame = 6;
constexpr int32_t kRingFrame = 13;

constexpr int32_t kPuffCount = 18;
constexpr int32_t kGroundBurstPuffCount = 24;
// Taken out of the puff count, not added to it: of 18 puffs, 4 become skirts and 14 stay as
// addParticle made them.
constexpr int32_t kSkirtCount = 4;
constexpr int32_t kDebrisCount = 25;
constexpr int32_t kColumnDebrisCount = 10;
constexpr int32_t kCloudCount = 10;
// Likewise part of the cloud count: 4 of the 10 clouds lie flat.
constexpr int32_t kFlatCloudCount = 4;

// Free value 1 of a cloud: its age when it shows; this once it has shown.
constexpr int kAppearTime = 1;
// Later than any age a cloud reaches, so the branch in updateParticle that makes it appear cannot
// run again when its alpha falls back to 0.
constexpr float kShown = 999999.0f;

bool sameColor(const EffectColor& a, const EffectColor& b)
{
    return std::fabs(a.red - b.red) <= 0.0001f && std::fabs(a.green - b.green) <= 0.0001f &&
           std::fabs(a.blue - b.blue) <= 0.0001f;
}


}  // namespace

DirtExplosionEffect::DirtExplosionEffect(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "DirtExplosionEffect";
    setBlendMode(0);
    setBillboardMode(2);
    useExplosionSheet(*this);
    // Inside a constructor this call reaches this class's own version, so colour 2 is filled in as
    // well.
    setColor1(73, 51, 38, 1.0f);
}

void DirtExplosionEffect::setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    Effect::setColor1(r, g, b, minimumBrightness);
    // Overwrites any colour 2 set earlier, so a separate cloud colour has to be given after this
    // call.
    color2 = color1;
}

void DirtExplosionEffect::setColor1Hex(int32_t rgb, float minimumBrightness)
{
    Effect::setColor1Hex(rgb, minimumBrightness);
}

void DirtExplosionEffect::setColor1Floats(float r, float g, float b, float minimumBrightness)
{
    Effect::setColor1Floats(r, g, b, minimumBrightness);
}

void DirtExplosionEffect::playSound()
{
    Effect::playSound();
    // Before the burst the particle count is 0 too; this flag keeps update from finishing an
    // effect that has not started.
    armed = true;
    const float s = sizeFactor;
    if (showDebris)
        addParticlesOfType(kDebrisCount, kDebris);
    const int32_t puffs = groundBurst ? kGroundBurstPuffCount : kPuffCount;
    for (int32_t i = 0; i < puffs; ++i) {
        Particle* p = addParticle(kPuff);
        if (i >= kSkirtCount)
            continue;
        // Four low skirts round the foot of the burst.
        p->width = p->height = 40.0f * s;
        // Worked out again because addParticle based the pivot on the old height; at size 1 it is
        // now -14.
        p->pivotY = -0.35f * 40.0f * s;
        p->billboardMode = 0;
        // Nearly flat. The tilt also keeps the skirts out of the flattening in updateParticle,
        // which wants less than 50.
        p->rotationX = 88.0f;
        // One skirt to each quarter, at 0, 90, 180 and 270 degrees, give or take 20.
        p->rotationY = 90.0f * static_cast<float>(i) + randomFloat(-20.0f, 20.0f);
        p->rotationZ = 0.0f;
    }
    if (showColumns) {
        if (showDebris) {
            for (int32_t i = 0; i < kColumnDebrisCount; ++i) {
                Particle* p = addParticle(kDebris);
                // Sends these pieces higher than the rest: without groundBurst, at size 1, the
                // upward speed of 2 to 15 becomes 3 to 37.5.
                p->velocity[kVelocityY] *= randomFloat(1.5f, 2.5f);
            }
        }
        for (int32_t i = 0; i < 4; ++i) {
            Particle* p = addParticle(kPuff);
            p->width = s * randomFloat(50.0f, 70.0f);
            // Taller than wide: a width of 60 gives a height of 90 to 150. The pivot below depends
            // on it and must follow.
            p->height = p->width * randomFloat(1.5f, 2.5f);
            p->pivotY = -0.4f * p->height;
            p->billboardMode = 0;
            p->rotationX = 0.0f;
            p->rotationY = 90.0f * static_cast<float>(i) + randomFloat(-20.0f, 20.0f);
            p->rotationZ = 0.0f;
        }
    }
    if (showClouds) {
        for (int32_t i = 0; i < kCloudCount; ++i) {
            Particle* p = addParticle(kCloud);
            if (i >= kFlatCloudCount)
                continue;
            p->billboardMode = 0;
            p->rotationX = 90.0f;
            p->rotationY = randomFloat(-10.0f, 10.0f);
            // Replaces the place addParticle chose with a flatter box, 10 units up or down instead
            // of 40.
            placeInBox(p, -30.0f, 30.0f, -10.0f, 10.0f, -30.0f, 30.0f, s);
        }
    }
    if (showRing)
        addParticle(kRing);
}

// Sets up the particle by type from sizeFactor, groundBurst and the colours, so these must be
// final before the burst. Other types come back as the base class made them.
Particle* DirtExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kPuff: {
        p->frame = kPuffFrame;
        p->width = p->height = 75.0f * s * randomFloat(1.0f, 1.25f);
        if (groundBurst) {
            p->billboardMode = 0;
            p->width *= 0.75f;
            // The tilt decides the height below: at 35 degrees the factor is 0.65, at 70 it is
            // 0.3.
            p->rotationX = randomFloat(0.0f, 70.0f);
            p->rotationY = randomFloat(0.0f, 360.0f);
            // The flatter the tilt, the lower the puff.
            p->height *= 1.0f - 0.7f * p->rotationX / 70.0f;
        } else {
            p->billboardMode = randomChance(0.5f) ? 0 : 2;
            p->rotationX = randomFloat(0.0f, 360.0f);
            p->rotationY = randomFloat(0.0f, 360.0f);
            p->rotationZ = randomFloat(0.0f, 360.0f);
        }
        // Comes after the height is final, since a ground burst may have reduced it.
        p->pivotY = -0.35f * p->height;
        placeInBox(p, -10.0f, 10.0f, -10.0f, 10.0f, -10.0f, 10.0f, s);
        // Starts at a tenth of its size and swells quickly; the damping in updateParticle soon
        // slows the growth.
        p->scaleX = p->scaleY = 0.1f;
        p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = randomFloat(0.2f, 0.3f);
        setParticleColor(p, color1, randomFloat(0.6f, 1.0f));
        break;
    }
    case kCloud:
        p->frame = kCloudFrame;
        p->width = p->height = 100.0f * s * randomFloat(0.75f, 1.25f);
        p->billboardMode = 2;
        p->pivotY = -p->width * randomFloat(-0.2f, 0.2f);
        p->rotationX = randomFloat(0.0f, 360.0f);
        p->rotationY = randomFloat(0.0f, 360.0f);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        placeInBox(p, -40.0f, 40.0f, -40.0f, 40.0f, -40.0f, 40.0f, s);
        p->alpha = 0.0f;
        // The cloud is created with the rest but stays invisible until this age, about half a
        // second into the burst.
        setFreeValue(p, kAppearTime, randomFloat(0.45f, 0.55f));
        // A cloud of the dirt's own colour is darker; one set apart keeps its brightness.
        setParticleColor(p, color2,
                         sameColor(color1, color2) ? randomFloat(0.6f, 0.9f) : randomFloat(0.9f, 1.0f));
        break;
    case kDebris: {
        p->frame = kDebrisFrame;
        p->width = p->height = randomFloat(6.0f, 8.0f) * s;
        placeInBox(p, -25.0f, 25.0f, -25.0f, 25.0f, -25.0f, 25.0f, s);
        if (groundBurst) {
            p->x *= 1.2f;
            p->z *= 1.2f;
            const float d = std::sqrt(p->x * p->x + p->z * p->z);
            p->velocity[kVelocityX] = randomFloat(0.0f, 2.0f) * randomSign() * s;
            // Pieces near the middle fly highest: at size 1 the factor is 1.5 at the centre and
            // about 0.65 in a corner, where d is 42.4.
            p->velocity[kVelocityY] = (1.5f - d / 50.0f) * randomFloat(6.0f, 16.0f) * s;
            p->velocity[kVelocityZ] = randomFloat(0.0f, 2.0f) * randomSign() * s;
        } else {
            p->velocity[kVelocityX] = randomFloat(0.0f, 10.0f) * randomSign() * s;
            p->velocity[kVelocityY] = randomFloat(2.0f, 15.0f) * s;
            p->velocity[kVelocityZ] = randomFloat(0.0f, 10.0f) * randomSign() * s;
        }
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->scaleX = p->scaleY = randomFloat(0.9f, 1.0f);
        p->alpha = 0.0f;
        // Debris starts invisible and fades in; being positive, this rate also keeps it from the
        // death test while alpha is 0.
        p->velocity[kFade] = randomFloat(0.2f, 0.3f);
        p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = -randomFloat(0.012f, 0.014f);
        setParticleColor(p, color1, randomFloat(0.7f, 0.9f));
        break;
    }
    case kRing:
        p->frame = kRingFrame;
        p->width = p->height = 80.0f * s;
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        // Opens from 32 units across at size 1, two fifths of its full 80, and spreads outwards.
        p->scaleX = p->scaleY = 0.4f;
        p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = 0.3f;
        p->alpha = 0.4f;
        setParticleColor(p, color1);
        break;
    default:
        break;
    }
    return p;
}

void DirtExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    // The base step runs first, so the rates changed below take effect from the next update.
    Effect::updateParticle(p, index);
    const float* damp = frameDamping();
    const float k = frameScale;
    const float s = sizeFactor;
    switch (p->type) {
    case kPuff:
        scaleRates(p, kScaleRateX, kScaleRateZ, damp[kDamp085]);
        scaleRates(p, kSpinX, kSpinZ, damp[kDamp095]);
        if (p->age >= 0.35f) {
            p->velocity[kFade] = -0.03f;
            if (groundBurst && p->rotationX < 50.0f) {
                // Height shrinks four times as fast as width, so the puff sinks flat while it
                // fades. Columns, with a tilt of 0, are included.
                p->velocity[kScaleRateX] -= 0.005f * k;
                p->velocity[kScaleRateY] -= 0.02f * k;
            }
        }
        break;
    case kCloud:
        // Runs once, at the appear time. Drift, growth and spin start only here, so a waiting
        // cloud does not move on them unseen.
        if (p->alpha <= 0.0f && p->age >= freeValue(p, kAppearTime)) {
            p->velocity[kVelocityX] = randomFloat(-0.2f, 0.2f) * s;
            p->velocity[kVelocityY] = randomFloat(0.2f, 0.5f) * s;
            p->velocity[kVelocityZ] = randomFloat(-0.2f, 0.2f) * s;
            p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = randomFloat(0.01f, 0.03f);
            p->velocity[kSpinZ] = randomFloat(-0.2f, 0.2f);
            p->velocity[kFade] = 0.05f;
            setFreeValue(p, kAppearTime, kShown);
        } else if (p->age >= 1.65f) {
            p->velocity[kFade] = -0.05f;
        }
        // Damping waits for the cloud to be visible, so the rates just set are not worn down
        // before it shows.
        if (p->alpha > 0.0f) {
            scaleRates(p, kScaleRateX, kScaleRateZ, damp[kDamp095]);
            scaleRates(p, kSpinX, kSpinZ, damp[kDamp095]);
        }
        break;
    case kDebris:
        p->velocity[kScaleRateX] -= 0.001f * k;
        p->velocity[kScaleRateY] -= 0.001f * k;
        // The pull downwards grows with the size, as the launch speeds do, so large bursts keep
        // the same shape of flight.
        p->velocity[kVelocityY] -= 0.4f * s * k;
        scaleRates(p, kVelocityX, kVelocityZ, damp[kDamp095]);
        // Begins the fade while the piece still has some size, before its scale runs out.
        if (p->scaleX < 0.3f)
            p->velocity[kFade] = -0.15f;
        break;
    case kRing:
        if (p->age >= 0.165f)
            p->velocity[kFade] = -0.025f;
        scaleRates(p, kScaleRateX, kScaleRateY, damp[kDamp090]);
        break;
    default:
        break;
    }
    // Alpha 0 alone is not enough, because waiting clouds and new debris have it too. A scale at
    // or below 0 ends the particle at once, as a negative one would mirror it.
    if ((p->alpha <= 0.0f && p->velocity[kFade] < 0.0f) || p->scaleX <= 0.0f || p->scaleY <= 0.0f)
        p->dead = 1;
}

void DirtExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    if (armed && getParticleCount() == 0 && !finished) {
        // Cleared first so that the ending runs once, and finish comes last so that nothing here
        // touches the effect afterwards.
        armed = false;
        finish();
    }
}
