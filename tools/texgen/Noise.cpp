/*
 * Builds repeatable noise in layers: latticeValue hashes an integer point, valueNoise blends the
 * four points round a position, and fractalNoise sums octaves of that, each at half the weight of
 * the last.
 */
#include "tools/texgen/Noise.h"

#include <cmath>

float latticeValue(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

float valueNoise(float u, float v, int32_t period, uint32_t seed)
{
    const float fu = std::floor(u), fv = std::floor(v);
    const int32_t x = static_cast<int32_t>(fu), y = static_cast<int32_t>(fv);
    // The remainder keeps the sign in C++, so period is added back: with period 4, -1 becomes 3.
    auto wrap = [period](int32_t i) { return period > 0 ? ((i % period) + period) % period : i; };
    const float tu = u - fu, tv = v - fv;
    const float su = tu * tu * (3.0f - 2.0f * tu), sv = tv * tv * (3.0f - 2.0f * tv);
    const float a = latticeValue(wrap(x), wrap(y), seed), b = latticeValue(wrap(x + 1), wrap(y), seed);
    const float c = latticeValue(wrap(x), wrap(y + 1), seed), d = latticeValue(wrap(x + 1), wrap(y + 1), seed);
    return (a + (b - a) * su) + ((c + (d - c) * su) - (a + (b - a) * su)) * sv;
}

float fractalNoise(float u, float v, int32_t period, int32_t octaves, uint32_t seed)
{
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int32_t o = 0; o < octaves; ++o) {
        sum += weight * valueNoise(u * period, v * period, period, seed + static_cast<uint32_t>(o) * 101u);
        total += weight;
        weight *= 0.5f;
        // The period doubles along with the frequency, so each octave still repeats when u or v
        // grows by 1.
        period *= 2;
    }
    return sum / total;
}
