#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec3.h"

// Möller-Trumbore ray against one triangle given by a corner and the two edges
// from it: |det| must exceed 1e-4, u in [0, 1], v >= 0, u + v <= 1 and t above
// 1e-4. Writes t on a hit.
bool rayHitsTriangle(const float corner[3], const float edge1[3], const float edge2[3], const Vec3& start,
                     const Vec3& direction, float& t);

// The nearest hit over the indices [first, end) (whole triangles) on positions
// of three floats each; -1 without a hit. hit and triangle are written only on a hit.
float intersectRayTriangles(int32_t first, int32_t end, const uint16_t* indices, const float* positions, Vec3& hit,
                            int32_t& triangle, const Vec3& start, const Vec3& direction);
// The same over positions of three 16-bit values each.
float intersectRayTrianglesShort(int32_t first, int32_t end, const uint16_t* indices, const int16_t* positions,
                                 Vec3& hit, int32_t& triangle, const Vec3& start, const Vec3& direction);
