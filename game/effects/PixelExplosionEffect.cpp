/*
 * Throws small square pixels that slow down, shrink and fade. They come either from playSound, as
 * one explosion around the effect's own origin, or from burstAt and implodeAt, which add pixels at
 * a given point to an effect that may be shared. Each pixel starts with addParticle's random
 * values, and the burst calls then replace its place, velocity and colour. Only the playSound path
 * arms the effect to finish once its pixels are gone.
 */
#include "game/effects/PixelExplosionEffect.h"

#include <cmath>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"

namespace {

constexpr int kVelocityX = 3;
constexpr int kFade = 2;
constexpr int kScaleRateX = 9;
constexpr int kScaleRateY = 10;
// Seconds during which a pixel is damped even with alwaysDamp off.
constexpr float kDampedStart = 0.1f;

// The negated test also turns NaN into 0. Both limits apply before the cast, which is undefined
// for values outside a byte.
uint8_t colorByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

void setTinted(Particle* p, float r, float g, float b)
{
    // One shared factor keeps the hue: 255, 204, 51 at 0.8 becomes 204, 163, 40.
    const float f = randomFloat(0.8f, 1.0f);
    p->red = colorByte(r * f);
    p->green = colorByte(g * f);
    p->blue = colorByte(b * f);
}

// A spread of 0 still scatters the pixels a little.
float usableSpread(float spread)
{
    // With exactly 0 each offset would have no length, and burstAt would leave every pixel
    // motionless.
    return spread == 0.0f ? randomFloat(0.01f, 0.02f) : spread;
}

}  // namespace

PixelExplosionEffect::PixelExplosionEffect(float sizeFactor) : Effect(sizeFactor, 1.0f)
{
    className = "PixelExplosionEffect";
    setBillboardMode(2);
    setColor1(255, 204, 51, 1.0f);
}

Particle* PixelExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    p->width = p->height = 3.0f;
    p->x = randomFloat(-20.0f, 20.0f) * s;
    p->y = randomFloat(-20.0f, 20.0f) * s;
    p->z = randomFloat(-20.0f, 20.0f) * s;
    for (int axis = 0; axis < 3; ++axis) {
        const float speed = randomFloat(0.0f, 12.0f);
        p->velocity[kVelocityX + axis] = speed * randomSign() * s;
    }
    p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = -0.015f;
    setFreeValue(p, 1, randomFloat(0.1f, 0.4f));  // seconds before it fades
    setFreeValue(p, 2, perFrame(0.82f));          // damping per update
    setTinted(p, color1.red, color1.green, color1.blue);
    return p;
}

void PixelExplosionEffect::playSound()
{
    Effect::playSound();
    // burstAt and implodeAt leave this flag alone, so running out of their pixels does not by
    // itself end the effect.
    armed = true;
    addParticlesOfType(pixelCount, 0);
}

// Keeps the shrink rate, fade delay and damping that addParticle set.
void PixelExplosionEffect::placePixel(Particle* pixel, const Vec3& centre, const Vec3& offset, const Vec3& velocity,
                                      int r, int g, int b)
{
    pixel->x = centre.x + offset.x;
    pixel->y = centre.y + offset.y;
    pixel->z = centre.z + offset.z;
    pixel->velocity[kVelocityX] = velocity.x;
    pixel->velocity[kVelocityX + 1] = velocity.y;
    pixel->velocity[kVelocityX + 2] = velocity.z;
    setTinted(pixel, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

Particle* PixelExplosionEffect::addPixel(float size)
{
    Particle* p = addParticle(0);
    p->width = p->height = size;
    return p;
}

void PixelExplosionEffect::burstAt(int count, int r, int g, int b, float x, float y, float z, float speed,
                                   float spread, float size)
{
    spread = usableSpread(spread);
    for (int i = 0; i < count; ++i) {
        Particle* p = addPixel(size);
        const Vec3 o{randomFloat(-spread, spread), randomFloat(-spread, spread), randomFloat(-spread, spread)};
        // Dividing by the length makes the speed independent of the offset. Offset (3, 0, 4) has
        // length 5; a draw of 10 at speed 0.5 gives f = 1, so the pixel moves outward at 5.
        const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        // A pixel right on the centre has no direction: it stays there.
        const float f = length > 0.0f ? randomFloat(0.0f, 20.0f) * speed / length : 0.0f;
        placePixel(p, Vec3{x, y, z}, o, Vec3{o.x * f, o.y * f, o.z * f}, r, g, b);
    }
}

void PixelExplosionEffect::implodeAt(int count, int r, int g, int b, float x, float y, float z, float speed,
                                     float spread, float size)
{
    spread = usableSpread(spread);
    for (int i = 0; i < count; ++i) {
        Particle* p = addPixel(size);
        const float q = randomFloat(0.75f * spread, spread);
        // Turning (q, 0, 0) keeps its length, so the pixels start in a shell between 75 and 100
        // percent of the spread. The negative factor below sends them inward.
        Vec3 o{q, 0.0f, 0.0f};
        fastRotateVec3Y(o, randomFloat(0.0f, 360.0f));
        fastRotateVec3X(o, randomFloat(0.0f, 360.0f));
        fastRotateVec2(o.x, o.y, randomFloat(0.0f, 360.0f));
        const float f = q != 0.0f ? -randomFloat(10.0f, 20.0f) * speed / q : 0.0f;
        placePixel(p, Vec3{x, y, z}, o, Vec3{o.x * f, o.y * f, o.z * f}, r, g, b);
    }
}

void PixelExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    // Without alwaysDamp a pixel brakes only at first, then keeps its remaining speed.
    if (alwaysDamp || p->age < kDampedStart) {
        const float damping = freeValue(p, 2);
        for (int axis = 0; axis < 3; ++axis)
            p->velocity[kVelocityX + axis] *= damping;
    }
    if (p->age > freeValue(p, 1))
        p->velocity[kFade] = -0.05f;
    // A pixel ends by fading out or by shrinking to nothing, whichever comes first.
    if ((p->alpha <= 0.0f && p->velocity[kFade] < 0.0f) || p->scaleX <= 0.0f)
        p->dead = 1;
}

void PixelExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    // Disarmed before finish, so one explosion finishes once.
    if (armed && getParticleCount() == 0 && removeWhenFinished) {
        armed = false;
        finish();
    }
}
