/*
 * Throws out sparks, puffs, delayed smoke and rings, each kind switched by its own flag.
 * playSound() is the trigger: it arms the effect and emits the enabled kinds, with addParticle()
 * giving the start values and playSound() then reshaping the puffs by their index.
 * updateParticle() takes each kind through its life by age and marks spent particles dead. Flags,
 * counts, colours and sparkScale are read while emitting, so they must be set before playSound();
 * damped is read on each particle update.
 */
#include "game/effects/SparkExplosionEffect.h"

#include "game/effects/BurstParticles.h"
#include "velmar/engine/math/Random.h"

using namespace burst;

namespace {

enum Type : int16_t { kSpark = 0, kPuff = 1, kSmoke = 2, kRing = 3 };

// Free value 1 of a smoke cloud: when it appears; never again once it has.
constexpr int kAppearTime = 1;
constexpr float kNever = 999999.0f;

}  // namespace

SparkExplosionEffect::SparkExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "SparkExplosionEffect";
    setUnlit(true);
    useExplosionSheet(this);
    setColor1(255, 204, 51, 1.0f);
}

void SparkExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    if (showSparks)
        addParticlesOfType(sparkCount, kSpark);
    if (showPuffs) {
        for (int i = 0; i < 12; ++i) {
            Particle* p = addParticle(kPuff);
            // The size factor falls from 1.0 for the first puff to 0.56 for the last, i = 11.
            const float shrink = 0.6f + 0.04f * static_cast<float>(10 - i);
            p->width *= shrink;
            p->height *= shrink;
            // The amount is 0 at i = 2 and 0.48 at i = 6, so the later, smaller puffs lean further
            // toward color2.
            tintToward(p, color2, static_cast<float>(i - 2) * 0.12f);
            if (i < 5)
                p->billboardMode = 0;
        }
    }
    if (showSmoke)
        addParticlesOfType(4, kSmoke);
    if (showRings)
        addParticlesOfType(ringCount, kRing);
}

Particle* SparkExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kSpark:
        initSpark(p, 30.0f * s * randomFloat(0.5f, 1.0f), color1, 0.95f);
        setRandomPosition(p, 20.0f * s);
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] = randomFloat(0.0f, 18.0f) * randomSign() * s;
        // Scale and scale rates are multiplied alike, so enlarged sparks change size in the same
        // proportion per frame as plain ones.
        setParticleScale(p, sparkScale);
        multiplyScaleRatesXY(p, sparkScale);
        break;
    case kPuff:
        initPuff(p, 5, 75.0f * s * randomFloat(1.0f, 1.25f), color1);
        p->billboardMode = 2;
        setRandomPosition(p, 10.0f * s);
        break;
    case kSmoke: {
        p->frame = 1;
        setSize(p, 75.0f * s * randomFloat(0.75f, 1.25f));
        p->billboardMode = 2;
        p->pivotX = -p->width * randomFloat(-0.2f, 0.2f);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setRandomPosition(p, 20.0f * s);
        p->alpha = 0.0f;
        setFreeValue(p, kAppearTime, randomFloat(0.65f, 0.85f));
        // A dark grey of about 45 to 51 on all three channels; color1 plays no part in the smoke.
        const uint8_t grey = static_cast<uint8_t>(randomFloat(0.9f, 1.0f) * 51.0f);
        p->red = p->green = p->blue = grey;
        break;
    }
    case kRing:
        p->frame = 13;
        setSize(p, 80.0f * s * randomFloat(0.8f, 1.2f));
        p->billboardMode = 0;
        setRandomRotation(p);
        setParticleScale(p, 0.4f);
        p->alpha = 0.6f;
        setScaleRates(p, 0.3f);
        setParticleColor(p, color1);
        break;
    default:
        break;
    }
    return p;
}

void SparkExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    switch (p->type) {
    case kSpark:
        // Sparks are braked up to age 0.1 in either case; after that an undamped spark gets factor
        // 1, which takes no speed away.
        updateSpark(p, damped || p->age < 0.1f ? perFrame(0.8f) : 1.0f);
        break;
    case kPuff:
        updatePuff(p);
        break;
    case kSmoke:
        if (p->alpha == 0.0f && p->age >= freeValue(p, kAppearTime)) {
            const float s = sizeFactor;
            p->velocity[kVelocityX] = randomFloat(-0.2f, 0.2f) * s;
            p->velocity[kVelocityX + 1] = randomFloat(0.2f, 0.5f) * s;
            p->velocity[kVelocityX + 2] = randomFloat(-0.2f, 0.2f) * s;
            const float grow = randomFloat(0.01f, 0.03f);
            p->velocity[kScaleRateX] = p->velocity[kScaleRateX + 1] = grow;
            p->velocity[kSpin] = randomFloat(-0.2f, 0.2f);
            p->velocity[kFade] = 0.05f;
            // Keeps smoke whose alpha has fallen back to exactly 0 from appearing a second time.
            setFreeValue(p, kAppearTime, kNever);
        } else if (p->age >= 1.65f) {
            p->velocity[kFade] = -0.05f;
        }
        if (p->alpha > 0.0f) {
            multiplyScaleRates(p, perFrame(0.95f));
            multiplyRotationRates(p, perFrame(0.95f));
        }
        break;
    case kRing:
        // Starting from alpha 0.6, a ring is gone about 18 frames after this point at a frame
        // scale of 1.
        if (p->age >= 0.16f)
            p->velocity[kFade] = -0.035f;
        if (damped)
            multiplyScaleRatesXY(p, perFrame(0.9f));
        break;
    default:
        break;
    }
    // Smoke waiting at alpha 0 has not been given a negative fade rate yet, so it outlives this
    // test.
    if ((p->alpha <= 0.0f && p->velocity[kFade] < 0.0f) || p->scaleX <= 0.0f)
        p->dead = 1;
}

void SparkExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    finishWhenSpent(this, armed);
}
