/*
 * Draws an aura of soft puffs with optional long beams. The beams are added once, in playSound,
 * while update keeps adding puffs until the effect fades out. Puffs time their own end, but beams
 * stay until fadingOut is set, and updateParticle then makes them fade and shrink. The effect
 * finishes only after its last particle has gone.
 */
#include "game/effects/LightAuraEffect.h"

#include <algorithm>
#include <cmath>

#include "game/effects/AuraEffect.h"
#include "game/effects/ParticleRates.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace pr = particle_rate;

LightAuraEffect::LightAuraEffect(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "LightAuraEffect";
    useAuraSheet(*this);
    // The box that addParticle scales puffs and positions by. A size factor of 2 gives 100: puffs
    // 50 to 60 wide, x and z within 10 of the centre, y from 40 to 60.
    width = height = depth = 50.0f * sizeFactorValue;
    setColor1(255, 255, 255, 1.0f);
}

void LightAuraEffect::playSound()
{
    // These ten beams are not replenished, since update adds only puffs.
    if (showBeams)
        addParticlesOfType(10, kBeam);
}

void LightAuraEffect::followAttached(Event* event)
{
    if (counterRotate)
        counterRotateToParent(*this);
    Effect::followAttached(event);
}

Particle* LightAuraEffect::addParticle(int16_t type)
{
    Particle* p = ParticleSystem::addParticle(type);
    if (type != kPuff && type != kBeam)
        return p;
    const float W = width, H = height, D = depth;
    if (type == kPuff) {
        p->frame = 7;
        p->width = p->height = W * randomFloat(0.5f, 0.6f);
        if (randomChance(0.5f))
            p->billboardMode = 0;
    } else {
        p->frame = 8;
        p->height = sizeFactor * randomFloat(300.0f, 500.0f) * beamScale;
        p->width = 0.2f * p->height;
    }
    // Derived from the height, so it must follow the sizing above: a puff 30 high gets -10.5.
    p->pivotY = (type == kPuff ? -0.35f : -0.45f) * p->height;
    p->rotationX = randomFloat(0.0f, 360.0f);
    p->rotationY = randomFloat(0.0f, 360.0f);
    p->rotationZ = randomFloat(0.0f, 360.0f);
    p->x = randomFloat(-0.1f, 0.1f) * W;
    p->y = randomFloat(0.4f, 0.6f) * H;
    p->z = randomFloat(-0.1f, 0.1f) * D;
    // Puffs start in colour 2 because updateParticle moves them toward colour 1; beams have colour
    // 1 from the start.
    const EffectColor& color = type == kPuff ? color2 : color1;
    p->red = static_cast<uint8_t>(std::clamp(color.red, 0.0f, 255.0f));
    p->green = static_cast<uint8_t>(std::clamp(color.green, 0.0f, 255.0f));
    p->blue = static_cast<uint8_t>(std::clamp(color.blue, 0.0f, 255.0f));
    if (type == kPuff) {
        p->velocity[pr::kRotationX] = randomFloat(-1.0f, 1.0f);
        p->velocity[pr::kRotationY] = randomFloat(-1.0f, 1.0f);
        p->velocity[pr::kSpin] = randomFloat(-1.0f, 1.0f);
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = randomFloat(0.2f, 0.3f);
        p->alpha = 1.0f;
        setFreeValue(p, 1, randomFloat(1.0f, 1.2f));  // fade-out time
    } else {
        p->velocity[pr::kRotationX] = randomFloat(-0.1f, 0.1f);
        p->velocity[pr::kRotationY] = randomFloat(-0.1f, 0.1f);
        p->velocity[pr::kSpin] = randomFloat(-0.5f, 0.5f);
        p->alpha = randomFloat(0.75f, 1.0f);
    }
    return p;
}

void LightAuraEffect::updateParticle(Particle* p, int32_t index)
{
    ParticleSystem::updateParticle(p, index);
    if (p->type == kPuff) {
        // The growth rate shrinks by 0.85 per thirtieth of a second, so puffs swell quickly and
        // then settle: a rate of 0.25 is about 0.05 after ten thirtieths.
        const float decay = perFrame(0.85f);
        p->velocity[pr::kScaleX] *= decay;
        p->velocity[pr::kScaleY] *= decay;
        // Each channel steps 5 % of the way from colour 2 to colour 1 while a
        // whole step is left.
        auto tint = [](uint8_t& c, float from, float to) {
            // Taken from the full distance between the colours, so the step stays constant: from
            // 100 to 200 it is 5, and the channel stops at 200.
            const float step = 0.05f * (to - from);
            const float value = static_cast<float>(c);
            if (step != 0.0f && std::abs(to - value) >= std::abs(step))
                c = static_cast<uint8_t>(std::clamp(value + step, 0.0f, 255.0f));
        };
        tint(p->red, color2.red, color1.red);
        tint(p->green, color2.green, color1.green);
        tint(p->blue, color2.blue, color1.blue);
        if (p->age >= freeValue(p, 1))
            p->velocity[pr::kFade] = -0.05f;
    } else if (p->type == kBeam && fadingOut && p->velocity[pr::kFade] >= 0.0f) {
        // The test for a rate not yet negative lets this run once per beam.
        p->velocity[pr::kFade] = -0.1f;
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = -0.1f;
    }
    // Requires a negative fade rate as well, so a particle that is merely transparent is not
    // removed.
    if (p->alpha <= 0.0f && p->velocity[pr::kFade] < 0.0f)
        p->dead = 1;
}

void LightAuraEffect::update(Event* event)
{
    if (!isActive())
        return;
    ++frameCounter;
    if (!fadingOut) {
        // One puff every tenth of a second; at least one frame apart at any rate.
        const int32_t every = std::max(1, static_cast<int32_t>(std::floor(framesPerSecond * 0.1f)));
        // The lower bound of 1 also prevents a modulo by zero below 10 frames per second; at 60
        // the interval is 6 frames.
        if (showPuffs && frameCounter % every == 0)
            addParticle(kPuff);
    } else if (getParticleCount() == 0) {
        finish();
        return;
    }
    Effect::update(event);
}
