/*
 * Spreads a tube mesh and a flat ring particle together from a tenth of their size to sizeFactor,
 * with sparks and puffs at the centre. playSound starts a run: it resets the rim measurement, arms
 * the effect and starts the tweens. Later updates compare the rim with its last recorded length
 * and add dust for the growth, so the dust follows the easing of the ring and not the clock.
 * Tweens drive the alpha of the tube and the flat ring, while the other particles die when their
 * own alpha reaches zero.
 */
#include "game/effects/ShockwaveExplosionEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/effects/BurstParticles.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/images/TextureCache.h"

using namespace burst;

namespace {

enum Type : int16_t { kSpark = 0, kRimDust = 1, kPuff = 2, kFlatRing = 6 };

constexpr float kRingRadius = 200.0f;
constexpr float kRingY = 10.0f;
// Rim dust: one particle per this many units (x s) of circumference gained,
// at most kMaxDustPerFrame in one frame.
constexpr float kDustSpacing = 5.0f;
constexpr int kMaxDustPerFrame = 8;

}  // namespace

ShockwaveExplosionEffect::ShockwaveExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "ShockwaveExplosionEffect";
    setUnlit(true);
    useExplosionSheet(this);
    if (!hasTextureFrame(kTubeFrame))
        addTextureFrame(kTubeFrame, explosionParticlesTexture, 384.0f, 256.0f, 128.0f, 128.0f, 1.0f);
    ring = new Tube(40, false, kRingRadius, kRingRadius, 30.0f, 1.0f);
    ring->setTexture(kTubeFrame);
    ring->setUnlit(true);
    ring->setScale(0.0f, 1.0f, 0.0f);
    ring->setColor(ring->color, 0.0f);
    addChild(ring);
    // Comes after the ring is built, because setColor1 colours the ring mesh as well.
    setColor1(109, 255, 240, 1.0f);
}

void ShockwaveExplosionEffect::setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness)
{
    Effect::setColor1(red, green, blue, minimumBrightness);
    colorMesh(ring, red, green, blue);
}

float ShockwaveExplosionEffect::getRingRadius() const
{
    // X alone is enough, since X and Z are tweened alike. With sizeFactor 1 the radius runs from
    // 20 to 200.
    return kRingRadius * ring->scaleX;
}

void ShockwaveExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    lastCircumference = 0.0f;
    const float s = sizeFactor;
    if (showSparks)
        addParticlesOfType(20, kSpark);
    if (showPuffs) {
        for (int i = 0; i < 10; ++i) {
            Particle* p = addParticle(kPuff);
            if (i < 5)
                p->billboardMode = 0;
        }
    }

    // The fade-out waits at least for the 0.1 s fade-in: with no delay it
    // would stop the fade-in and the ring would never show.
    const float fadeDelay = std::max(expandDuration - 0.3f, 0.1f);
    // Position and tube height are set before the flat ring is added below, because addParticle
    // reads both: with s = 1 the flat ring lies at 10 + 15 = 25, half way up the tube.
    ring->setPosition(ring->x, kRingY, ring->z);
    ring->tubeHeight = 30.0f * s;
    ringSpin = randomFloat(0.1f, 0.2f) * randomSign();
    spinEndlessly(ring, ringSpin);
    ring->setScale(0.1f, 1.0f, 0.1f);
    tweenScaleX(ring, expandEasing, &ring->scaleX, false, expandDuration, s, 0.0f);
    tweenScaleZ(ring, expandEasing, &ring->scaleZ, false, expandDuration, s, 0.0f);
    ring->setColor(ring->color, 0.0f);
    tweenAlpha(ring, 0, &ring->alpha, false, 0.1f, 0.6f, 0.0f);
    // With the default 1.2 s expansion the delay is 0.9 s, so the fade ends just as the ring
    // reaches full size.
    tweenAlpha(ring, 0, &ring->alpha, false, 0.3f, 0.0f, fadeDelay);

    Particle* flat = addParticle(kFlatRing);
    flat->velocity[kSpin] = -ringSpin;
    flat->scaleX = flat->scaleY = 0.1f;
    tweenFloat(this, expandEasing, &flat->scaleX, false, expandDuration, s, 0.0f);
    tweenFloat(this, expandEasing, &flat->scaleY, false, expandDuration, s, 0.0f);
    flat->alpha = 0.01f;
    tweenFloat(this, 0, &flat->alpha, false, 0.1f, 1.0f, 0.0f);
    tweenFloat(this, 0, &flat->alpha, false, 0.3f, 0.0f, fadeDelay);
}

Particle* ShockwaveExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kSpark:
        initSpark(p, 50.0f * s * randomFloat(0.5f, 1.0f), color1, 0.8f);
        setRandomPosition(p, 25.0f * s);
        p->velocity[kVelocityX] = randomFloat(2.0f, 15.0f) * randomSign() * s;
        p->velocity[kVelocityX + 1] = randomFloat(1.0f, 2.0f) * randomSign() * s;
        p->velocity[kVelocityX + 2] = randomFloat(2.0f, 15.0f) * randomSign() * s;
        break;
    case kRimDust: {
        p->frame = 1;
        setSize(p, 60.0f * s * randomFloat(0.5f, 1.0f));
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        const float angle = randomFloat(0.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
        // Pulls the dust in by a quarter of its width so that it overlaps the rim: at radius 100 a
        // particle 40 wide is centred at 90.
        const float u = getRingRadius() - 0.25f * p->width;
        p->x = u * std::cos(angle);
        p->z = u * std::sin(angle);
        p->y = ring->y + ring->tubeHeight * randomFloat(0.4f, 0.6f);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpin] = randomFloat(-1.0f, 1.0f);
        p->alpha = randomFloat(0.6f, 1.0f);
        p->velocity[kFade] = -0.035f;
        setScaleRates(p, randomFloat(0.05f, 0.15f));
        setParticleColor(p, color1, 0.8f);
        break;
    }
    case kPuff:
        initPuff(p, 5, 35.0f * s * randomFloat(1.0f, 1.25f), color1);
        p->billboardMode = 2;
        setRandomPosition(p, 0.2f * p->width * s);
        break;
    case kFlatRing:
        p->frame = 12;
        // Not multiplied by s, because playSound tweens the particle's scale to s. At full scale
        // it is 420 across against the tube's 400, so it reaches just past the rim.
        setSize(p, 2.1f * kRingRadius);
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->y = ring->y + 0.5f * ring->tubeHeight;
        setParticleColor(p, color1);
        break;
    default:
        break;
    }
    return p;
}

void ShockwaveExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    switch (p->type) {
    case kSpark:
        updateSpark(p, perFrame(0.85f));
        break;
    case kRimDust:
        multiplyScaleRatesXY(p, perFrame(0.9f));
        break;
    case kPuff:
        updatePuff(p);
        break;
    default:
        break;
    }
    // The flat ring's alpha belongs to tweens that begin near zero, so its end is judged by
    // tweenedOut and not by the plain alpha test.
    if (p->type == kFlatRing ? tweenedOut(this, p) : p->alpha <= 0.0f)
        p->dead = 1;
}

void ShockwaveExplosionEffect::emitRimDustSinceLast()
{
    const float spacing = kDustSpacing * sizeFactor;
    const float circumference = 2.0f * std::numbers::pi_v<float> * getRingRadius();
    const float gained = circumference - lastCircumference;
    // Returning without recording lets small gains add up over several frames until they exceed
    // one spacing.
    if (!(gained > spacing))
        return;
    // The first measurement only records the rim; a spacing of 0 (size 0)
    // would divide by zero, so it takes the most one frame may add.
    if (lastCircumference > 0.0f) {
        // With s = 1 a gain of 12 units gives floor(2.4) = 2 particles, and a gain of 100 is cut
        // from 20 to 8. What is left over is dropped, since the whole circumference is recorded
        // below.
        const float count = spacing > 0.0f ? std::min(gained / spacing, static_cast<float>(kMaxDustPerFrame))
                                           : static_cast<float>(kMaxDustPerFrame);
        addParticlesOfType(static_cast<int32_t>(std::floor(count)), kRimDust);
    }
    lastCircumference = circumference;
}

void ShockwaveExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    if (emitRimDust)
        emitRimDustSinceLast();
    finishWhenSpent(this, armed, ring->alpha <= 0.01f);
}
