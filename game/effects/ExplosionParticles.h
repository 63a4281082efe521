#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/drawables/Particle.h"

// Small particle helpers that the explosion families share. Rates are per
// thirtieth of a second (motion mode 2), so k = frameScale.
namespace explosion {

// Slots of Particle::velocity.
enum Rate : int {
    kWidthRate = 0,
    kHeightRate = 1,
    kFade = 2,
    kVelocityX = 3,
    kVelocityY = 4,
    kVelocityZ = 5,
    kSpinX = 6,
    kSpinY = 7,
    kSpinZ = 8,
    kScaleRateX = 9,
    kScaleRateY = 10,
    kScaleRateZ = 11,
};

// Per-thirtieth dampings of the explosions; frameDamping()[d] is the base
// raised to k, recomputed only when the frame rate changes: the particle
// updates ask for these few factors thousands of times a frame.
enum Damping : int {
    kDamp075,
    kDamp080,
    kDamp085,
    kDamp090,
    kDamp092,
    kDamp094,
    kDamp095,
    kDamp097,
    kDamp098,
    kGrow102,
    kDampingCount,
};

inline const float* frameDamping()
{
    static constexpr float bases[kDampingCount] = {0.75f, 0.8f, 0.85f, 0.9f, 0.92f,
                                                   0.94f, 0.95f, 0.97f, 0.98f, 1.02f};
    static float values[kDampingCount] = {};
    static float madeFor = -1.0f;
    if (madeFor != frameScale) {
        madeFor = frameScale;
        for (int i = 0; i < kDampingCount; ++i)
            values[i] = perFrame(bases[i]);
    }
    return values;
}

inline void setSquare(Particle* p, float size)
{
    p->width = size;
    p->height = size;
}

inline void setScaleXY(Particle* p, float scale)
{
    p->scaleX = scale;
    p->scaleY = scale;
}

inline void setScaleRatesXY(Particle* p, float rate)
{
    p->velocity[kScaleRateX] = rate;
    p->velocity[kScaleRateY] = rate;
}

// Multiplies the rates of slots first to last.
inline void scaleRates(Particle* p, int first, int last, float factor)
{
    for (int r = first; r <= last; ++r)
        p->velocity[r] *= factor;
}

inline uint8_t colorByte(float value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

inline void setParticleColor(Particle* p, float r, float g, float b)
{
    p->red = colorByte(r);
    p->green = colorByte(g);
    p->blue = colorByte(b);
}

inline void setParticleColor(Particle* p, const EffectColor& c, float factor = 1.0f)
{
    setParticleColor(p, c.red * factor, c.green * factor, c.blue * factor);
}

// The colour plus one whole offset on every channel, each capped at 254.
inline void setOffsetColor(Particle* p, const EffectColor& c, int offset)
{
    const auto channel = [offset](float v) { return std::min(v + static_cast<float>(offset), 254.0f); };
    setParticleColor(p, channel(c.red), channel(c.green), channel(c.blue));
}

// One channel moves by the amount while it is still at least that far from
// the target, so it approaches the target and stops short of it.
inline uint8_t stepChannel(uint8_t channel, float target, float amount)
{
    const float value = static_cast<float>(channel);
    if (std::fabs(target - value) < std::fabs(amount))
        return channel;
    return colorByte(value + amount);
}

// The particle's colour moves by step x scale per channel toward the target.
inline void stepColorToward(Particle* p, const EffectColor& target, const float step[3], float scale)
{
    p->red = stepChannel(p->red, target.red, step[0] * scale);
    p->green = stepChannel(p->green, target.green, step[1] * scale);
    p->blue = stepChannel(p->blue, target.blue, step[2] * scale);
}

// (to - from) x factor per channel.
inline void colorDifference(float out[3], const EffectColor& from, const EffectColor& to, float factor)
{
    out[0] = (to.red - from.red) * factor;
    out[1] = (to.green - from.green) * factor;
    out[2] = (to.blue - from.blue) * factor;
}

// The explosion sheet: 128 x 128 frames, 4 per row in 4 rows; rates per thirtieth.
inline void useExplosionSheet(Effect& effect)
{
    effect.setTexture(explosionParticlesTexture, 128.0f, 128.0f);
    effect.setFrameLayout(16, 4, 4);
    effect.motionMode = 2;
}

// Fire orange of a random shade: (204 + d, 102 + d, 0), d from 0 to 51.
inline void setDefaultFireColor(Effect& effect)
{
    const int d = randomInt(0, 51);
    effect.setColor1(204 + d, 102 + d, 0, 1.0f);
}

// Position in the box from low to high, times the size factor.
inline void placeInBox(Particle* p, float lowX, float highX, float lowY, float highY, float lowZ, float highZ,
                       float s)
{
    p->x = randomFloat(lowX, highX) * s;
    p->y = randomFloat(lowY, highY) * s;
    p->z = randomFloat(lowZ, highZ) * s;
}

// Thrown out at min to max per thirtieth on each axis, either way; upward
// only when upOnly is set.
inline void throwOut(Particle* p, float min, float max, bool upOnly, float s)
{
    p->velocity[kVelocityX] = randomFloat(min, max) * randomSign() * s;
    p->velocity[kVelocityY] = randomFloat(min, max) * (upOnly ? 1.0f : randomSign()) * s;
    p->velocity[kVelocityZ] = randomFloat(min, max) * randomSign() * s;
}

// A particle's own colour step (step x factor) in its free values 1 to 3.
inline void setOwnColorStep(Particle* p, const float step[3], float factor)
{
    for (int c = 0; c < 3; ++c)
        setFreeValue(p, c + 1, step[c] * factor);
}

// The particle's colour moves by its own step x scale toward the target.
inline void stepOwnColorToward(Particle* p, const EffectColor& target, float scale)
{
    const float step[3] = {freeValue(p, 1), freeValue(p, 2), freeValue(p, 3)};
    stepColorToward(p, target, step, scale);
}

}  // namespace explosion
