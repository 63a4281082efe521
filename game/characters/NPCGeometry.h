#pragma once

#include <cmath>

#include "velmar/engine/math/Vec3.h"

// Small geometry shared by the movement and attack code of TerrainNPC.
namespace npcgeometry {

constexpr float kDegrees = 57.29577951308232f;

inline float distance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline Vec3 cellCentre(const Vec3& cell)
{
    return {cell.x * 50.0f + 25.0f, cell.y * 50.0f + 25.0f, cell.z * 50.0f + 25.0f};
}

// Moved by whole turns until it lies within 180 degrees of the reference.
inline float wrapNear(float angle, float reference)
{
    while (angle - reference > 180.0f)
        angle -= 360.0f;
    while (angle - reference < -180.0f)
        angle += 360.0f;
    return angle;
}

} // namespace npcgeometry
