/*
 * Starts and runs a snow burst of three particle types. playSound() is the trigger: it arms the
 * effect, resets the flake count and adds the first particles through addParticle(), which gives
 * each type its start values. After that update() adds further flakes for a limited number of
 * frames, while updateParticle() takes clouds and flakes from fade-in to fade-out by comparing
 * their age with free values stored at creation. The option flags are read as particles are made,
 * so they belong before playSound().
 */
#include "game/effects/SnowExplosionEffect.h"

#include "game/effects/BurstParticles.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

using namespace burst;

namespace {

enum Type : int16_t { kPuff = 0, kCloud = 1, kFlake = 2 };

// Free values of clouds and flakes: when a cloud appears (never again once
// it has) and when a cloud or a flake starts to fade out.
constexpr int kAppearTime = 1;
constexpr int kFadeOutTime = 2;
constexpr float kNever = 999999.0f;
constexpr float kFlakeSeconds = 3.0f;

}  // namespace

SnowExplosionEffect::SnowExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "SnowExplosionEffect";
    useExplosionSheet(this);
    setColor1(255, 255, 255, 1.0f);
}

void SnowExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    flakeFrames = 0;
    const float s = sizeFactor;
    if (showPuffs)
        addParticlesOfType(15, kPuff);
    // Dense bursts get 12 clouds, the first 5 of them flat; sparse ones get 6, the first 3 flat.
    // The others keep the random turn and place from addParticle().
    const int clouds = denseClouds ? 12 : 6;
    const int flat = denseClouds ? 5 : 3;
    for (int i = 0; i < clouds; ++i) {
        Particle* p = addParticle(kCloud);
        if (i >= flat)
            continue;
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        p->rotationY = randomFloat(-10.0f, 10.0f);
        // With both tilt rates at zero the quad stays level.
        p->velocity[kRotationRateX] = p->velocity[kRotationRateX + 1] = 0.0f;
        p->x = randomFloat(-30.0f, 30.0f) * s;
        p->y = randomFloat(-10.0f, 10.0f) * s;
        p->z = randomFloat(-30.0f, 30.0f) * s;
    }
    addParticlesOfType(50, kFlake);
}

Particle* SnowExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kPuff:
        initPuff(p, 6, 75.0f * s * randomFloat(1.0f, 1.25f), color1);
        p->billboardMode = randomChance(0.5f) ? 0 : 2;
        p->pivotY = -0.35f * p->height;
        // Snow puffs only grow.
        p->velocity[kRotationRateX] = p->velocity[kRotationRateX + 1] = p->velocity[kSpin] = 0.0f;
        setRandomPosition(p, 10.0f * s);
        break;
    case kCloud:
        p->frame = 1;
        setSize(p, 100.0f * s * randomFloat(0.75f, 1.25f));
        p->pivotX = -p->width * randomFloat(-0.2f, 0.2f);
        setRandomRotation(p);
        setRandomPosition(p, 40.0f * s);
        // Alpha 0 marks a cloud that still waits; updateParticle() shows it once its age reaches
        // the appear time.
        p->alpha = 0.0f;
        setFreeValue(p, kAppearTime, denseClouds ? randomFloat(0.0f, 0.65f) : randomFloat(0.0f, 0.2f));
        setFreeValue(p, kFadeOutTime, randomFloat(1.65f, 2.0f));
        setParticleColor(p, color1);
        break;
    case kFlake: {
        p->frame = 4;
        setSize(p, randomFloat(8.0f, 10.0f) * s);
        p->pivotX = randomFloat(-10.0f * s, 10.0f * s);
        p->x = randomFloat(-65.0f, 65.0f) * s;
        p->y = randomFloat(-45.0f, 85.0f) * s;
        p->z = randomFloat(-65.0f, 65.0f) * s;
        p->velocity[kVelocityX] = randomFloat(0.0f, 4.0f) * randomSign() * s;
        const float rise = randomFloat(0.0f, 4.0f);
        p->velocity[kVelocityX + 1] = (onGround ? rise : rise * randomSign()) * s;
        p->velocity[kVelocityX + 2] = randomFloat(0.0f, 4.0f) * randomSign() * s;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpin] = randomFloat(-5.0f, 5.0f);
        p->alpha = 0.0f;
        p->velocity[kFade] = randomFloat(0.2f, 0.3f);
        setScaleRates(p, -randomFloat(0.0f, 0.01f));
        setFreeValue(p, kFadeOutTime, randomFloat(0.5f, 1.65f));
        setParticleColor(p, color1, 0.75f);
        break;
    }
    default:
        break;
    }
    return p;
}

void SnowExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    const float s = sizeFactor;
    switch (p->type) {
    case kPuff:
        updatePuff(p);
        break;
    case kCloud:
        if (p->alpha == 0.0f && p->age >= freeValue(p, kAppearTime)) {
            for (int i = 0; i < 3; ++i)
                p->velocity[kVelocityX + i] = randomFloat(-0.2f, 0.2f) * s;
            const float grow = randomFloat(0.01f, 0.03f);
            p->velocity[kScaleRateX] = p->velocity[kScaleRateX + 1] = grow;
            p->velocity[kSpin] = randomFloat(-0.2f, 0.2f);
            p->velocity[kFade] = 0.05f;
            // Needed because alpha can be 0 again at the end of the fade-out: the test above would
            // then restart the cloud before it is marked dead below.
            setFreeValue(p, kAppearTime, kNever);
        } else if (p->velocity[kFade] >= 0.0f) {
            // Sparse clouds hold at about 0.2 alpha with a zero rate, which still passes the >= 0
            // test, so their fade-out can begin. Waiting clouds come here too, but the earliest
            // fade-out, 1.65, lies after the latest appearance, 0.65.
            if (!denseClouds && p->alpha >= 0.2f)
                p->velocity[kFade] = 0.0f;
            if (p->age >= freeValue(p, kFadeOutTime))
                p->velocity[kFade] = -0.02f;
        }
        if (p->alpha > 0.0f) {
            multiplyScaleRates(p, perFrame(0.95f));
            multiplyRotationRates(p, perFrame(0.95f));
        }
        break;
    case kFlake:
        // Pull and drag settle into a steady fall: with a frame scale of 1 and a factor of 0.8, v
        // = 0.8 (v - 0.3 s) gives -1.2 s.
        p->velocity[kVelocityX + 1] -= 0.3f * s * frameScale;
        multiplyVelocity(p, perFrame(0.8f));
        if (p->age >= freeValue(p, kFadeOutTime))
            p->velocity[kFade] = -0.075f;
        break;
    default:
        break;
    }
    // A waiting cloud also has alpha 0, so the negative fade rate is what tells a spent particle
    // from one not yet shown.
    if (p->dead != 0 || (p->alpha <= 0.0f && p->velocity[kFade] < 0.0f) || p->scaleX <= 0.0f)
        p->dead = 1;
}

void SnowExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    // Counted in frames: at 30 per second 90 flakes follow the first 50, at 60 per second 180.
    if (static_cast<float>(flakeFrames) < kFlakeSeconds * framesPerSecond)
        addParticle(kFlake);
    ++flakeFrames;
    finishWhenSpent(this, armed);
}
