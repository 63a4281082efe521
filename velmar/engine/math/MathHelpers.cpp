/*
 * Collects small stateless helpers for distances, packed colours, signs, clamping and number
 * conversion, plus one shared id counter. The squared distance is the base the other distance
 * functions build on; it avoids the square root when distances are only compared.
 */
#include "velmar/engine/math/MathHelpers.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<int> uniqueIdCounter{0};
}

float distance3DSquared(float x1, float y1, float z1, float x2, float y2, float z2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    return dx * dx + dy * dy + dz * dz;
}

float pointDistanceSquared(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return distance3DSquared(x1, y1, z1, x2, y2, z2);
}

float distance3D(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return std::sqrt(distance3DSquared(x1, y1, z1, x2, y2, z2));
}

float pointDistance(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return distance3D(x1, y1, z1, x2, y2, z2);
}

void colorToRGB(int color, int& red, int& green, int& blue)
{
    // Masking after the shift drops bits above the colour: 0xFF8000 gives 255, 128 and 0, whatever
    // the top byte holds.
    red = (color >> 16) & 255;
    green = (color >> 8) & 255;
    blue = color & 255;
}

int rgbToColor(int red, int green, int blue)
{
    // Unmasked on purpose; shifted as unsigned so out-of-range parts wrap.
    const unsigned packed = (static_cast<unsigned>(red) << 16) | (static_cast<unsigned>(green) << 8)
                            | static_cast<unsigned>(blue);
    return static_cast<int>(packed);
}

int nextUniqueId()
{
    // Atomic increments wrap; the unsigned add keeps the returned value wrapping too.
    const int previous = uniqueIdCounter.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the value before the increment, hence the extra 1. Relaxed order is enough
    // for distinct ids but does not publish other data between threads.
    return static_cast<int>(static_cast<unsigned>(previous) + 1u);
}

int signOf(float x)
{
    if (x == 0.0f)
        return 1;
    const float unit = x / std::fabs(x);
    // NaN (and infinity, whose quotient is NaN) has no sign to give.
    if (std::isnan(unit))
        return 0;
    return static_cast<int>(std::trunc(unit));
}

int clampIndex(int* value, int min, int max, bool inclusive)
{
    int v = *value;
    if (v > max)
        v = max;
    // Applied after the max clamp, so min wins when the range is inverted.
    if (v < min)
        v = min;
    // With range 0 to 5, exclusive, a value of 9 becomes 5 above and 4 here. The max > min
    // condition keeps an empty range from yielding a value below min.
    if (max > min && !inclusive && v >= max)
        v = max - 1;
    *value = v;
    return v;
}

int32_t truncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // The limits are tested before the cast, since both are exact in a double.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
