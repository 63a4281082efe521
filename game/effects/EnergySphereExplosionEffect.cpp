/*
 * Swells a sphere and fades it out while sparks, puffs and a flash ring play around it. The
 * constructor adds the sphere with zero alpha; playSound, called once by the base's start, makes
 * the particles and sets the tweens going. springOpen lays one timeline over both sphere and ring,
 * through callables that know which values to tween. After that the tweens drive the sphere and
 * the ring, updateParticle drives the other particles, and update watches for the end of both.
 */
#include "game/effects/EnergySphereExplosionEffect.h"

#include <algorithm>

#include "game/effects/BurstParticles.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/math/Random.h"

using namespace burst;

namespace {

enum Type : int16_t { kSpark = 0, kPuff = 1, kShadow = 2, kFlashRing = 3 };

// The puffs and the flash ring take their size from this radius too, so they keep their proportion
// to the sphere when it changes.
constexpr float kSphereRadius = 120.0f;
constexpr float kSphereAlpha = 0.3f;
constexpr float kFlashRingAlpha = 0.5f;

}  // namespace

EnergySphereExplosionEffect::EnergySphereExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "EnergySphereExplosionEffect";
    setUnlit(true);
    useExplosionSheet(this);
    // Must exist before setColor1 is called below, since the override here also colours this mesh.
    sphere = new Sphere(12, 12, kSphereRadius);
    sphere->setTexture("plasmaSphereBW.pvr");
    sphere->setUnlit(true);
    sphere->alpha = 0.0f;
    addChild(sphere);
    spinEndlessly(sphere, randomFloat(-1.0f, 1.0f));
    setColor1(109, 255, 240, 1.0f);
    setColor2(255, 255, 255, 1.0f);
}

void EnergySphereExplosionEffect::setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness)
{
    Effect::setColor1(red, green, blue, minimumBrightness);
    colorMesh(sphere, red, green, blue);
}

void EnergySphereExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    const float s = sizeFactor;
    if (showShadow)
        addParticlesOfType(2, kShadow);
    if (showSparks)
        addParticlesOfType(30, kSpark);
    if (showPuffs) {
        for (int i = 0; i < 10; ++i) {
            Particle* p = addParticle(kPuff);
            // Falls from 1.0 at i = 0 to 0.64 at i = 9, while the amount of color2 passed on rises
            // from -0.2 to 0.7.
            const float shrink = 0.6f + 0.04f * static_cast<float>(10 - i);
            p->width *= shrink;
            p->height *= shrink;
            tintToward(p, color2, static_cast<float>(i - 2) * 0.1f);
            // The first four puffs start exactly at the centre, in place of the random position
            // from addParticle.
            if (i < 4) {
                p->billboardMode = 0;
                p->x = p->y = p->z = 0.0f;
            }
        }
    }

    // Matches the growth in springOpen. With springIn the fade starts at 0.8 together with the
    // swell, and both end at 1.1; without it the fade runs from 0.5 to 0.8 and ends as the growth
    // does.
    const float fadeDelay = springIn ? 0.8f : 0.5f;
    auto sphereScale = [&](int easing, float duration, float end, float delay) {
        tweenScaleX(sphere, easing, &sphere->scaleX, false, duration, end, delay);
        tweenScaleY(sphere, easing, &sphere->scaleY, false, duration, end, delay);
        tweenScaleZ(sphere, easing, &sphere->scaleZ, false, duration, end, delay);
    };
    auto sphereAlpha = [&](float duration, float end, float delay) {
        tweenAlpha(sphere, 0, &sphere->alpha, false, duration, end, delay);
    };
    sphere->setScale(0.1f * s, 0.1f * s, 0.1f * s);
    // Without springIn no tween raises the alpha, so the sphere has to begin at its full value for
    // the fade to have something to lower.
    sphere->setColor(sphere->color, springIn ? 0.0f : kSphereAlpha);
    springOpen(sphereScale, sphereAlpha, kSphereAlpha, fadeDelay);
    if (showFlashRing) {
        Particle* ring = addParticle(kFlashRing);
        ring->scaleX = ring->scaleY = 0.1f * s;
        ring->alpha = springIn ? 0.0f : kFlashRingAlpha;
        auto ringScale = [&](int easing, float duration, float end, float delay) {
            // The tweens write straight into the particle, so the ring must stay alive while they
            // run. That is why updateParticle asks tweenedOut about it instead of looking at its
            // alpha, which is 0 at the start with springIn.
            tweenFloat(this, easing, &ring->scaleX, false, duration, end, delay);
            tweenFloat(this, easing, &ring->scaleY, false, duration, end, delay);
        };
        auto ringAlpha = [&](float duration, float end, float delay) {
            tweenFloat(this, 0, &ring->alpha, false, duration, end, delay);
        };
        springOpen(ringScale, ringAlpha, kFlashRingAlpha, fadeDelay);
    }
}

template <class Scale, class Fade>
void EnergySphereExplosionEffect::springOpen(const Scale& scale, const Fade& fade, float fullAlpha, float fadeDelay)
{
    // With an overshoot, then a swell as it fades; or a steady growth that
    // fades sooner.
    const float s = sizeFactor;
    // For a size factor of 1, springIn scales to 1.0 by 0.8 and then to 1.2 by 1.1, reaching full
    // alpha at 0.4. The other branch goes to 1.2 in one tween.
    if (springIn) {
        scale(20, 0.8f, s, 0.0f);
        scale(19, 0.3f, 1.2f * s, 0.8f);
        fade(0.4f, fullAlpha, 0.0f);
    } else {
        scale(2, 0.8f, 1.2f * s, 0.0f);
    }
    fade(0.3f, 0.0f, fadeDelay);
}

Particle* EnergySphereExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kSpark:
        initSpark(p, 50.0f * s * randomFloat(0.5f, 1.0f), color1, 0.95f);
        setRandomPosition(p, 25.0f * s);
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] = randomFloat(5.0f, 20.0f) * randomSign() * s;
        break;
    case kPuff: {
        // At the default ratio of 0.4 this is 2 x 120 x 0.4 = 96 units, times the size factor and
        // a scatter of a tenth either way.
        initPuff(p, 5, 2.0f * kSphereRadius * puffSizeRatio * s * randomFloat(0.9f, 1.1f), color1);
        p->billboardMode = 2;
        setRandomPosition(p, 0.2f * p->width * s);
        break;
    }
    case kShadow:
        initGroundShadow(p, s, y);
        break;
    case kFlashRing:
        p->frame = 13;
        // About 261.6 units, without the size factor: playSound and the tweens put that into the
        // ring's scale, and having it here as well would count it twice.
        setSize(p, kSphereRadius * 2.18f);
        p->billboardMode = 2;
        setParticleScale(p, 0.1f);
        setParticleColor(p, color1);
        break;
    default:
        break;
    }
    return p;
}

void EnergySphereExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    // The flash ring has no case, as its scale and alpha belong to the tweens.
    switch (p->type) {
    case kSpark:
        updateSpark(p, perFrame(0.85f));
        break;
    case kPuff:
        updatePuff(p);
        break;
    case kShadow:
        updateGroundShadow(p);
        break;
    default:
        break;
    }
    // The flash ring starts clear and is faded in by its tween.
    if (p->type == kFlashRing ? tweenedOut(this, p) : p->alpha <= 0.0f)
        p->dead = 1;
}

void EnergySphereExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    // The particles may be gone before the sphere has faded, so its alpha is a second condition.
    // The small threshold spares the test from needing an exact zero.
    finishWhenSpent(this, armed, sphere->alpha <= 0.01f);
}
