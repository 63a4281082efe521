/*
 * Rotates vectors by angles in degrees in two ways. rotateVec3Y computes the exact sine and cosine
 * and remembers the last angle, while the fast functions read a quarter-wave cosine table.
 * CosineTableInit has to run before the fast ones; until then the table is all zeros and would
 * collapse the rotated components to zero.
 */
#include "velmar/engine/math/Rotation.h"

#include <cmath>
#include <numbers>

// Zero-initialised before any dynamic initialisation, so the counter and the
// table are valid whichever translation unit initialises first.
float cosineTable[cosineTableSteps + 1];

namespace {

int cosineTableRequests = 0;

// The three values belong together and start as a valid set for 0 degrees. They are shared without
// a lock, so rotateVec3Y should not run on two threads at once.
float lastAngle = 0.0f;
float lastSine = 0.0f;
float lastCosine = 1.0f;

struct SinCos {
    float sine;
    float cosine;
};

SinCos tableSinCos(float degrees)
{
    const float turns = degrees * 0.0027777778f;
    float frac = turns - std::trunc(turns);
    // Brings negative angles into the same turn: -90 gives -0.25, then 0.75 and index 24576, which
    // yields sine -1 and cosine 0.
    if (turns < 0.0f)
        frac += 1.0f;
    // Infinite or NaN angles have no fraction; keep them off the table's end.
    const int i = (frac >= 0.0f && frac <= 1.0f) ? static_cast<int>(frac * 32768.0f) : 0;

    // One quarter serves the whole circle by mirroring and sign changes; sine is the cosine read
    // backwards. The index is truncated, so angles resolve to 360 / 32768, about 0.011 degrees.
    const float* t = cosineTable;
    if (i < 8192)
        return {t[8192 - i], t[i]};
    if (i < 16384)
        return {t[i - 8192], -t[16384 - i]};
    if (i < 24576)
        return {-t[24576 - i], -t[i - 16384]};
    int j = i - 24576;
    // A tiny negative angle can round frac up to 1, giving index 32768 and j = 8192; this keeps it
    // in the last step.
    if (j >= 8192)
        j = 8191;
    return {-t[j], t[8192 - j]};
}

} // namespace

CosineTableInit::CosineTableInit()
{
    if (cosineTableRequests++ != 0)
        return;
    // The 8192 here and in tableSinCos has to match cosineTableSteps.
    const float step = 1.0f / 8192.0f;
    const float quarter = static_cast<float>(std::numbers::pi / 2.0);
    for (int k = 0; k < cosineTableSteps; ++k) {
        const float angle = static_cast<float>(k) * step * quarter;
        cosineTable[k] = static_cast<float>(std::cos(static_cast<double>(angle)));
    }
    // Set by hand because the computed cosine of a rounded quarter turn is not exactly 0; right
    // angles then rotate exactly.
    cosineTable[cosineTableSteps] = 0.0f;
}

void rotateVec3Y(Vec3& v, float degrees)
{
    // Repeated calls with one angle, as when turning many points alike, skip the trigonometry.
    if (degrees != lastAngle) {
        const float radians = degrees * 0.01745329f;
        lastAngle = degrees;
        lastSine = static_cast<float>(std::sin(static_cast<double>(radians)));
        lastCosine = static_cast<float>(std::cos(static_cast<double>(radians)));
    }
    const float x = v.x, z = v.z;
    v.x = x * lastCosine + z * lastSine;
    v.z = -x * lastSine + z * lastCosine;
}

void fastRotateVec3X(Vec3& v, float degrees)
{
    const SinCos sc = tableSinCos(degrees);
    const float y = v.y, z = v.z;
    v.y = y * sc.cosine - z * sc.sine;
    v.z = y * sc.sine + z * sc.cosine;
}

void fastRotateVec3Y(Vec3& v, float degrees)
{
    const SinCos sc = tableSinCos(degrees);
    const float x = v.x, z = v.z;
    // At 90 degrees (1, 0, 0) goes to (0, 0, -1), the same direction of turn as rotateVec3Y.
    v.x = x * sc.cosine + z * sc.sine;
    v.z = -x * sc.sine + z * sc.cosine;
}

void fastRotateVec2(float& x, float& y, float degrees)
{
    const SinCos sc = tableSinCos(degrees);
    // Both inputs are saved because x is overwritten before y is computed.
    const float px = x, py = y;
    x = px * sc.cosine - py * sc.sine;
    y = px * sc.sine + py * sc.cosine;
}
