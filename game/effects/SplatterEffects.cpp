/*
 * Emits liquid drops into one particle system that the constructor starts and that serves call
 * after call. dripAt(), splashAt() and sprayAt() write the shared splat state, then call
 * emitSplatter(), which reads place, colour, velocity and size from it. updateParticle() lets the
 * drops fall and, when one lands, overwrites that same state and emits the splat, puff and
 * secondary drops. The state therefore describes only the latest emission, and a direct call of
 * emitSplatter() needs setSplatterState() before it.
 */
#include "game/effects/SplatterEffects.h"

#include <algorithm>
#include <cmath>

#include "game/effects/ParticleRates.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"

namespace pr = particle_rate;

namespace {

// A channel between 85 % and 100 % of its value.
uint8_t dropChannel(float c)
{
    // Values are on a 0 to 255 scale and clamped to it: 200 gives a draw from 170 to 200. Each
    // channel is drawn separately, so drops differ slightly in hue as well as brightness.
    const int32_t high = std::clamp(static_cast<int32_t>(c), 0, 255);
    const int32_t low = std::clamp(static_cast<int32_t>(0.85f * c), 0, 255);
    return static_cast<uint8_t>(randomInt(std::min(low, high), high));
}

}  // namespace

SplatterEffects::SplatterEffects() : Effect(0.5f, 1.0f)
{
    className = "SplatterEffects";
    setTexture("Flame.pvr");
    // updateParticle() here marks only landed drops dead; faded particles are left to the base
    // system through this flag.
    killFaded = true;
    removeWhenFinished = false;
    motionMode = 2;
    Effect::start(0.0f);
    setBillboardMode(2);
}

void SplatterEffects::setFrameLayout(int32_t animationFrames, int32_t sheetFrames, int32_t sheetFramesPerRow)
{
    Effect::setFrameLayout(animationFrames, sheetFrames, sheetFramesPerRow);
    // Counts below 1 are taken as 1. hasSeveralFrames() only compares the product with 1, to
    // decide whether splats may use frame 1.
    sheetCells = std::max(1, sheetFrames) * std::max(1, sheetFramesPerRow);
}

void SplatterEffects::setSplatterState(float r, float g, float b, float x, float y, float z, float vx, float vy,
                                       float vz, float size)
{
    splatColor = EffectColor{r, g, b};
    splatPosition = Vec3{x, y, z};
    splatVelocity = Vec3{vx, vy, vz};
    splatSize = size;
}

void SplatterEffects::dripAt(float x, float y, float z, float size, float r, float g, float b)
{
    setSplatterState(r, g, b, x, y, z, 0.0f, 0.0f, 0.0f, size);
    emitSplatter(kDrip, nullptr);
}

void SplatterEffects::splashAt(int32_t count, float x, float y, float z, float size, float r, float g, float b)
{
    setSplatterState(r, g, b, x, y, z, 0.0f, 0.0f, 0.0f, size);
    for (int32_t i = 0; i < count; ++i)
        emitSplatter(kSplashDrop, nullptr);
}

void SplatterEffects::sprayAt(int32_t count, float x, float y, float z, float directionX, float directionY,
                              float directionZ, float speed, float size, float r, float g, float b)
{
    const float length = std::sqrt(directionX * directionX + directionY * directionY + directionZ * directionZ);
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    // The direction need not have unit length: (0, 3, 4) at speed 10 has length 5, so f is 2 and
    // the velocity (0, 6, 8). A zero or non-finite length, or a non-finite speed, leaves the
    // velocity zero, which emitSplatter() treats as no heading.
    if (length > 0.0f && std::isfinite(length) && std::isfinite(speed)) {
        const float f = speed / length;
        velocity = Vec3{directionX * f, directionY * f, directionZ * f};
    }
    setSplatterState(r, g, b, x, y, z, velocity.x, velocity.y, velocity.z, size);
    for (int32_t i = 0; i < count; ++i)
        emitSplatter(kSprayDrop, nullptr);
}

Particle* SplatterEffects::emitSplatter(int32_t type, const Particle* parent)
{
    const float s = splatSize;
    Particle* p = ParticleSystem::addParticle(static_cast<int16_t>(type));
    // Kept on the particle because the shared size may belong to another call by the time this
    // drop lands; updateParticle() hands it on from here.
    setFreeValue(p, 1, s);
    p->x = splatPosition.x;
    p->y = splatPosition.y;
    p->z = splatPosition.z;
    p->red = dropChannel(splatColor.red);
    p->green = dropChannel(splatColor.green);
    p->blue = dropChannel(splatColor.blue);
    if (type == kGroundSplat)
        p->billboardMode = 0;
    // The drop speed f = S x dropScale / (v x frame rate) with v = R(0.01 S, 0.02 S):
    // S cancels, so the draw is taken unscaled and a zero size stays finite.
    const float v = randomFloat(0.01f, 0.02f);
    // Other types come back with place and colour but without the size, fade and speed set below.
    if (type < kDrip || type > kSecondaryDrop)
        return p;

    if (type == kGroundSplat || type == kSplatPuff) {
        // The parent's width already contains dropScale, so the factor is applied only when there
        // is no parent.
        const float size = parent != nullptr ? randomFloat(3.2f * parent->width, 3.6f * parent->width)
                                             : randomFloat(3.0f, 4.0f) * dropScale;
        p->width = p->height = size;
        p->scaleX = p->scaleY = p->scaleZ = 0.01f;
        p->frame = hasSeveralFrames() ? 1 : 0;
        p->rotationX = type == kGroundSplat ? 90.0f : 0.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->y = splatPosition.y + randomFloat(0.5f * dropScale, dropScale);
        // With splatGrowth 1 the rate starts at 0.35; updateParticle() takes off 0.07 per frame,
        // so growth ends after about five frames at a frame scale of 1.
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = splatGrowth * 0.35f;
        return p;
    }

    // A speed per frame: with dropScale 1 at 30 frames per second, f lies between about 1.67 and
    // 3.33.
    const float f = dropScale / (v * framesPerSecond);
    p->frame = 0;
    p->velocity[pr::kFade] = type == kSecondaryDrop ? -0.01f : -0.0025f;
    if (type == kDrip) {
        p->width = p->height = randomFloat(0.9f * s, 1.1f * s) * dropScale;
        p->velocity[pr::kY] = -randomFloat(0.6f * f, 1.1f * f);
        return p;
    }
    p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = p->velocity[pr::kScaleZ] = -0.01f;
    p->width = p->height = parent != nullptr ? randomFloat(0.9f * parent->width, 1.1f * parent->width)
                                             : randomFloat(1.5f, 2.5f) * dropScale;
    const bool still = splatVelocity.x == 0.0f && splatVelocity.y == 0.0f && splatVelocity.z == 0.0f;
    if (still) {
        // Splits the speed between up and sideways: f = 2 and a = 0.75 give 1.5 upward and b = 1,
        // so 0.6 to 1.1 along X and Z, each with a random sign.
        const float a = randomFloat(0.5f, 0.8f);
        p->velocity[pr::kY] = f * a;
        const float b = 2.0f * f * (1.0f - a);
        p->velocity[pr::kX] = randomFloat(0.6f * b, 1.1f * b) * randomSign();
        p->velocity[pr::kZ] = randomFloat(0.6f * b, 1.1f * b) * randomSign();
    } else {
        const float u = randomFloat(0.9f * f, 1.1f * f);
        Vec3 heading{u * splatVelocity.x, u * splatVelocity.y, u * splatVelocity.z};
        // The size doubles as the spread angle, so sprays of larger drops fan out wider.
        fastRotateVec3X(heading, randomFloat(-s, s));
        fastRotateVec3Y(heading, randomFloat(-s, s));
        heading.y += gravity * static_cast<float>(randomInt(0, 4));
        p->velocity[pr::kX] = heading.x;
        p->velocity[pr::kY] = heading.y;
        p->velocity[pr::kZ] = heading.z;
    }
    // Only splash drops may also start downward; secondary drops and sprays without a heading keep
    // their upward start.
    if (type == kSplashDrop)
        p->velocity[pr::kY] *= randomSign();
    return p;
}

void SplatterEffects::updateParticle(Particle* p, int32_t index)
{
    ParticleSystem::updateParticle(p, index);
    if (!isActive() || p->dead != 0)
        return;
    const float k = frameScale;
    const int32_t type = p->type;
    if (isDrop(type)) {
        p->velocity[pr::kFade] -= 0.002f * k;
        p->velocity[pr::kY] += k * gravity;
        if (splatOnLanding && p->y <= 0.0f) {
            // Secondary drops just vanish on landing; if they burst too, each would make four more
            // and the chain would not end.
            if (type != kSecondaryDrop) {
                p->y = 0.0f;
                // The zero velocity sends the secondary drops into the branch without a heading.
                // Their colour is drawn from the drop's own, already varied one, so they can be
                // darker still: 200 may become 170, then 144.
                setSplatterState(p->red, p->green, p->blue, p->x, p->y, p->z, 0.0f, 0.0f, 0.0f,
                                 freeValue(p, 1));
                // The drop is the parent of all six new particles and its width is read after each
                // is added, so adding a particle must not move existing ones.
                emitSplatter(kGroundSplat, p);
                emitSplatter(kSplatPuff, p);
                for (int i = 0; i < 4; ++i)
                    emitSplatter(kSecondaryDrop, p);
            }
            p->dead = 1;
        }
    } else if (type == kGroundSplat) {
        // Growth slows to a stop; it never turns into shrinking.
        if (p->velocity[pr::kScaleX] <= 0.0f) {
            p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = 0.0f;
        } else {
            p->velocity[pr::kScaleX] = std::max(0.0f, p->velocity[pr::kScaleX] - 0.07f * k);
            p->velocity[pr::kScaleY] = std::max(0.0f, p->velocity[pr::kScaleY] - 0.07f * k);
        }
        // The rate itself falls each frame, so the splat fades slowly at first and then ever
        // faster.
        if (p->age > splatFadeDelay)
            p->velocity[pr::kFade] -= 0.006f * k;
    } else if (type == kSplatPuff) {
        // Unlike the ground splat's, this rate may go below zero, so the puff swells and then
        // shrinks again.
        p->velocity[pr::kScaleX] -= 0.07f * k;
        p->velocity[pr::kScaleY] -= 0.07f * k;
        if (p->age > 0.2f)
            p->velocity[pr::kFade] -= 0.025f * k;
    }
    // Stops shrinking particles at a tiny size; a negative scale would turn the quad over.
    p->scaleX = std::max(p->scaleX, 0.01f);
    p->scaleY = std::max(p->scaleY, 0.01f);
}
