/*
 * Makes a whole burst in one go and then lets it burn out. The base's start calls playSound once,
 * and that creates the particles; addParticle gives them their look by type and updateParticle
 * ages them by the same type, so a new type needs a case in both. The show flags and onGround are
 * read while the burst is made, so they must be set before start. armed tells the end check in
 * update that the burst has been made.
 */
#include "game/effects/EnergyExplosionEffect.h"

#include <algorithm>

#include "game/effects/BurstParticles.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

using namespace burst;

namespace {

enum Type : int16_t { kSpark = 0, kPuff = 1, kFlare = 2, kShadow = 3, kRing = 5, kGlow = 6 };

// The first flares and puffs stand up like the blades of a fan around the centre.
void layOutAsBlade(Particle* p, int i)
{
    // Steps of 60 degrees with up to 10 of scatter: six puffs go round the full circle at 0, 60
    // and so on to 300, while four flares cover 0 to 180. This runs after addParticle, because it
    // replaces the random position, rotation and spin given there.
    p->billboardMode = 0;
    p->y = 0.0f;
    p->rotationX = randomFloat(80.0f, 90.0f);
    p->rotationY = 60.0f * static_cast<float>(i) + randomFloat(-10.0f, 10.0f);
    p->rotationZ = 0.0f;
    p->velocity[kRotationRateX + 1] = randomFloat(-3.0f, 3.0f);
    p->velocity[kSpin] = 0.0f;
}

}  // namespace

EnergyExplosionEffect::EnergyExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "EnergyExplosionEffect";
    setUnlit(true);
    useExplosionSheet(this);
    setColor1(109, 255, 240, 1.0f);
    setColor2(255, 255, 255, 1.0f);
}

void EnergyExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    addParticle(kGlow);
    if (onGround)
        addParticlesOfType(2, kShadow);
    // More sparks make up for the missing flares.
    if (showSparks)
        addParticlesOfType(showFlares ? 25 : 40, kSpark);
    if (showFlares) {
        for (int i = 0; i < 12; ++i) {
            Particle* p = addParticle(kFlare);
            if (i < 4)
                layOutAsBlade(p, i);
        }
    }
    if (showPuffs) {
        for (int i = 0; i < 28; ++i) {
            Particle* p = addParticle(kPuff);
            // Later puffs are smaller: the factor falls from 1.0 at i = 0 to 0.46 at i = 27.
            const float shrink = 0.6f + 0.02f * static_cast<float>(20 - i);
            p->width *= shrink;
            p->height *= shrink;
            if (i < 6)
                layOutAsBlade(p, i);
            // The last five puffs, 23 to 27, get another frame and lose the pivot offset from
            // addParticle, so they turn about their own centre.
            if (i >= 23) {
                p->frame = 4;
                p->pivotX = p->pivotY = p->pivotZ = 0.0f;
                p->billboardMode = 2;
            }
            // The amount grows with the index: -0.1 at i = 0, zero at i = 2 and 1.25 at i = 27.
            // tintToward is thus also given values outside 0 to 1.
            tintToward(p, color2, static_cast<float>(i - 2) * 0.05f);
        }
    }
    if (showRings)
        addParticlesOfType(3, kRing);
}

Particle* EnergyExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kSpark:
        initSpark(p, 30.0f * s * randomFloat(0.5f, 1.0f), color1, 0.95f);
        p->x = randomFloat(-25.0f, 25.0f) * s;
        p->y = randomFloat(5.0f, 15.0f) * s;
        p->z = randomFloat(-25.0f, 25.0f) * s;
        // The sign is drawn apart from the speed, so a spark moves at 5 or more, times the size
        // factor, on each axis and none hangs still at the centre.
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] = randomFloat(5.0f, 25.0f) * randomSign() * s;
        break;
    case kPuff:
        initPuff(p, 7, 75.0f * s * randomFloat(1.0f, 1.25f), color1);
        p->billboardMode = randomChance(0.5f) ? 0 : 2;
        // Taken from the height, so the size must be set first.
        p->pivotY = -0.35f * p->height;
        setRandomPosition(p, 10.0f * s);
        break;
    case kFlare:
        p->frame = randomInt(9, 10);
        setSize(p, 130.0f * s * randomFloat(0.2f, 1.5f));
        p->pivotY = -0.4f * p->height;
        setRandomRotation(p);
        setRandomPosition(p, 20.0f * s);
        p->velocity[kSpin] = randomFloat(-2.0f, 2.0f);
        setParticleScale(p, 0.1f);
        p->alpha = randomFloat(0.6f, 1.0f);
        setScaleRates(p, randomFloat(0.2f, 0.3f));
        setParticleColor(p, color1, 0.95f);
        break;
    case kShadow:
        initGroundShadow(p, s, y);
        break;
    case kRing:
        p->frame = 13;
        setSize(p, 80.0f * s * randomFloat(0.6f, 1.5f));
        p->billboardMode = 0;
        setRandomRotation(p);
        setParticleScale(p, 0.4f);
        p->alpha = randomFloat(0.4f, 1.0f);
        setScaleRates(p, 0.5f);
        setParticleColor(p, color1);
        break;
    case kGlow: {
        p->frame = 15;
        setSize(p, randomFloat(500.0f, 520.0f) * s);
        p->billboardMode = onGround ? 0 : 2;
        p->y = s;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpin] = randomFloat(1.0f, 2.0f) * randomSign();
        setScaleRates(p, 0.001f);
        p->alpha = onGround ? 0.7f : 0.2f;
        // One lift for all channels, capped at 254: a lift of 20 turns 109, 255, 240 into 129,
        // 254, 254.
        const float lift = static_cast<float>(randomInt(0, 34));
        const EffectColor lifted{std::min(color1.red + lift, 254.0f), std::min(color1.green + lift, 254.0f),
                                 std::min(color1.blue + lift, 254.0f)};
        setParticleColor(p, lifted);
        break;
    }
    default:
        break;
    }
    return p;
}

void EnergyExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    switch (p->type) {
    case kSpark:
        updateSpark(p, perFrame(0.85f));
        break;
    case kPuff:
    case kFlare:
        updatePuff(p);
        break;
    case kShadow:
        updateGroundShadow(p);
        break;
    case kRing:
        if (p->age >= 0.165f)
            p->velocity[kFade] = -0.035f;
        // The growth slows by 0.8 per thirtieth of a second: at 60 frames a second the factor is
        // about 0.894, and two frames make 0.8 again.
        multiplyScaleRatesXY(p, perFrame(0.8f));
        break;
    case kGlow:
        if (p->age > 0.4f)
            p->velocity[kFade] = onGround ? -0.04f : -0.02f;
        break;
    default:
        break;
    }
    if (p->alpha <= 0.0f || p->scaleX <= 0.0f)
        p->dead = 1;
}

void EnergyExplosionEffect::update(Event* event)
{
    // The base makes the same test, but its return would not keep the end check below from running
    // on a paused or finished effect.
    if (!isActive())
        return;
    Effect::update(event);
    finishWhenSpent(this, armed);
}
