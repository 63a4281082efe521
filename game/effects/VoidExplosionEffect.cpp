/*
 * Grows a dark sphere, holds it and shrinks it to nothing while small particles are pulled towards
 * its centre. playSound queues the whole course at once as delayed tweens, and update then adds
 * inward particles until the hold time is over and checks whether the effect is spent. The tweens
 * are paused and resumed by update when the active state changes: the sphere's by their target,
 * the glow's by a name. armed stays false until playSound and keeps the sphere's radius at 0 until
 * then.
 */
#include "game/effects/VoidExplosionEffect.h"

#include <algorithm>
#include <cmath>

#include "game/effects/BurstParticles.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/math/Vec3.h"

using namespace burst;

namespace {

enum Type : int16_t { kInward = 0, kGlow = 1 };

constexpr float kSphereRadius = 120.0f;
// Free values 1-3 of an inward particle: its pull toward the centre per axis.
constexpr int kPull = 1;

}  // namespace

VoidExplosionEffect::VoidExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "VoidExplosionEffect";
    setUnlit(true);
    useExplosionSheet(this);
    setBlendMode(0);
    sphere = new Sphere(20, 20, kSphereRadius);
    sphere->setUnlit(true);
    // Clear until playSound fades it in, so an effect that has not started shows nothing.
    sphere->setColor(sphere->color, 0.0f);
    addChild(sphere);
    spinEndlessly(sphere, randomFloat(-5.0f, 5.0f));
    // This must follow the creation of the sphere, because the override also colours its mesh.
    setColor1(0, 0, 0, 1.0f);
}

void VoidExplosionEffect::setColor1(int32_t red, int32_t green, int32_t blue, float minimumBrightness)
{
    Effect::setColor1(red, green, blue, minimumBrightness);
    colorMesh(sphere, red, green, blue);
}

float VoidExplosionEffect::getSphereRadius() const
{
    // Follows the running tween, so at scale 0.5 it is 60. addParticle uses it to start inward
    // particles outside the current surface.
    return armed ? kSphereRadius * sphere->scaleX : 0.0f;
}

// The id in the name keeps one effect from pausing the glow of another.
std::string VoidExplosionEffect::glowTweenName() const
{
    return getIdString() + "glow";
}

void VoidExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    frameCount = 0;
    const float s = sizeFactor;
    const float fadeInTime = std::min(growDuration, 0.1f);
    // The fade ends together with the shrinking: a hold of 1 and a shrink of 0.5 give a delay of
    // 1.44, and 0.06 later it is 1.5. The hold is counted from the start, so it includes the
    // growth.
    const float fadeOutDelay = holdTime + shrinkDuration - 0.06f;

    sphere->setScale(0.1f * s, 0.1f * s, 0.1f * s);
    tweenScaleX(sphere, 20, &sphere->scaleX, false, growDuration, s, 0.0f);
    tweenScaleY(sphere, 20, &sphere->scaleY, false, growDuration, s, 0.0f);
    tweenScaleZ(sphere, 20, &sphere->scaleZ, false, growDuration, s, 0.0f);
    sphere->setColor(sphere->color, 0.0f);
    tweenAlpha(sphere, 0, &sphere->alpha, false, fadeInTime, 1.0f, 0.0f);
    tweenScaleX(sphere, 1, &sphere->scaleX, false, shrinkDuration, 0.0f, holdTime);
    tweenScaleY(sphere, 1, &sphere->scaleY, false, shrinkDuration, 0.0f, holdTime);
    tweenScaleZ(sphere, 1, &sphere->scaleZ, false, shrinkDuration, 0.0f, holdTime);
    tweenAlpha(sphere, 0, &sphere->alpha, false, 0.06f, 0.0f, fadeOutDelay);

    if (showGlow) {
        Particle* glow = addParticle(kGlow);
        glow->scaleX = glow->scaleY = 0.1f * s;
        glow->alpha = 0.0f;
        const std::string name = glowTweenName();
        auto named = [&](int easing, float* field, float duration, float end, float delay) {
            // These tweens target the effect but write into the particle's fields, so a pause
            // aimed at the sphere misses them and the name is needed. The glow must outlive them,
            // which is why updateParticle judges it by tweenedOut.
            tweenFloat(this, easing, field, false, duration, end, delay)->setName(name);
        };
        named(20, &glow->scaleX, growDuration, s, 0.0f);
        named(20, &glow->scaleY, growDuration, s, 0.0f);
        named(0, &glow->alpha, fadeInTime, 1.0f, 0.0f);
        named(1, &glow->scaleX, shrinkDuration, 0.0f, holdTime);
        named(1, &glow->scaleY, shrinkDuration, 0.0f, holdTime);
        named(0, &glow->alpha, 0.06f, 0.0f, fadeOutDelay);
    }
}

Particle* VoidExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kInward: {
        p->frame = 4;
        setSize(p, 25.0f * s * randomFloat(0.5f, 1.0f));
        // Starts 60 to 90 units, times the size factor, outside the surface, then turns to a
        // random direction. At full size with factor 1 that is 180 to 210 from the centre.
        Vec3 start{0.0f, 0.0f, getSphereRadius() + randomFloat(60.0f, 90.0f) * s};
        fastRotateVec3Y(start, randomFloat(0.0f, 360.0f));
        fastRotateVec3X(start, randomFloat(0.0f, 360.0f));
        p->x = start.x;
        p->y = start.y;
        p->z = start.z;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        // One strength for the three axes, so the pull points at the centre;
        // a particle that starts at the centre is not pulled.
        const float distance = std::sqrt(start.x * start.x + start.y * start.y + start.z * start.z);
        // Dividing by the distance makes the pull equally strong near and far. From (0, 0, 200)
        // with a draw of 0.4 and factor 1, strength is 0.002 and the pull 0.4 along z.
        const float strength = distance > 0.0f ? randomFloat(0.3f, 0.5f) * s / distance : 0.0f;
        setFreeValue(p, kPull, start.x * strength);
        setFreeValue(p, kPull + 1, start.y * strength);
        setFreeValue(p, kPull + 2, start.z * strength);
        // Just above 0, because updateParticle ends an inward particle whose alpha is 0 or less.
        p->alpha = 0.01f;
        p->velocity[kFade] = randomFloat(0.2f, 0.3f);
        const float scale = randomFloat(0.3f, 0.4f);
        p->scaleX = p->scaleY = scale;
        setScaleRates(p, randomFloat(0.1f, 0.2f));
        setParticleColor(p, color1, 0.9f);
        break;
    }
    case kGlow:
        p->frame = 14;
        setSize(p, kSphereRadius * 2.7f);
        p->billboardMode = 2;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpin] = randomFloat(-2.0f, 2.0f);
        setParticleScale(p, 0.1f);
        setParticleColor(p, color1);
        break;
    default:
        break;
    }
    return p;
}

void VoidExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    if (p->type == kInward) {
        // The stored pull points outwards from the centre, so subtracting it speeds the particle
        // inwards.
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] -= frameScale * freeValue(p, kPull + i);
        multiplyScaleRates(p, perFrame(0.8f));
        // Turns the fade round once full alpha is reached. The rate is negative from then on, so
        // this happens once per particle.
        if (p->velocity[kFade] > 0.0f && p->alpha >= 1.0f)
            p->velocity[kFade] = -0.04f;
    }
    // The glow starts clear and is faded in by its tween.
    if (p->type == kGlow ? tweenedOut(this, p) : p->alpha <= 0.0f)
        p->dead = 1;
}

void VoidExplosionEffect::update(Event* event)
{
    if (!isActive()) {
        // The flag limits pausing and resuming to the moment the state changes.
        if (tweensRunning) {
            pauseAnimationsOf(sphere);
            pauseAnimationsByName(glowTweenName());
            tweensRunning = false;
        }
        return;
    }
    if (!tweensRunning) {
        resumeAnimationsOf(sphere);
        resumeAnimationsByName(glowTweenName());
        tweensRunning = true;
    }
    Effect::update(event);
    // One particle per update until the hold ends, so a hold of 1 second at 60 frames gives 60.
    if (emitParticles && static_cast<float>(frameCount) < holdTime * framesPerSecond)
        addParticle(kInward);
    ++frameCount;
    // The sphere is also clear before playSound, so its alpha alone does not show that the effect
    // is over; armed is passed with it.
    finishWhenSpent(this, armed, sphere->alpha <= 0.01f);
}
