/*
 * Finds where a ray first meets a list of indexed triangles. Both public entry points forward to
 * one template that differs only in the position type: it converts the corners to float, asks
 * rayHitsTriangle about each triangle in range and keeps the smallest distance. That distance is a
 * multiple of direction, so it is a true length only for a normalised direction. No state is kept
 * between calls.
 */
#include "velmar/io/models/RayTriangles.h"

#include <cmath>

namespace {

template <class T>
float nearestHit(int32_t first, int32_t end, const uint16_t* indices, const T* positions, Vec3& hit,
                 int32_t& triangle, const Vec3& start, const Vec3& direction)
{
    // -1 can stand for "no hit" because rayHitsTriangle accepts only distances above 1e-4.
    float best = -1.0f;
    if (first < 0)
        first = 0;
    // A trailing partial triangle is left out: with first 0 and end 8, only indices 0 to 5 are
    // read.
    for (int32_t i = first; i + 3 <= end; i += 3) {
        const T* a = positions + size_t(indices[i]) * 3;
        const T* b = positions + size_t(indices[i + 1]) * 3;
        const T* c = positions + size_t(indices[i + 2]) * 3;
        float corner[3] = {float(a[0]), float(a[1]), float(a[2])};
        float edge1[3] = {float(b[0]) - corner[0], float(b[1]) - corner[1], float(b[2]) - corner[2]};
        float edge2[3] = {float(c[0]) - corner[0], float(c[1]) - corner[1], float(c[2]) - corner[2]};
        float t = 0.0f;
        if (!rayHitsTriangle(corner, edge1, edge2, start, direction, t))
            continue;
        if (best < 0.0f || t < best) {
            best = t;
            // Counted from the start of the index array, not from first: a hit at i = 12 gives 4
            // even when first is 12.
            triangle = i / 3;
            hit = Vec3{start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z};
        }
    }
    return best;
}

}  // namespace

bool rayHitsTriangle(const float corner[3], const float edge1[3], const float edge2[3], const Vec3& start,
                     const Vec3& direction, float& t)
{
    float px = direction.y * edge2[2] - direction.z * edge2[1];
    float py = direction.z * edge2[0] - direction.x * edge2[2];
    float pz = direction.x * edge2[1] - direction.y * edge2[0];
    float det = edge1[0] * px + edge1[1] * py + edge1[2] * pz;
    // Taking the magnitude lets a triangle be hit from either side. The negated comparisons here
    // and below also reject NaN.
    if (!(std::fabs(det) > 1e-4f))
        return false;
    float inverse = 1.0f / det;
    float sx = start.x - corner[0];
    float sy = start.y - corner[1];
    float sz = start.z - corner[2];
    float u = (sx * px + sy * py + sz * pz) * inverse;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    float qx = sy * edge1[2] - sz * edge1[1];
    float qy = sz * edge1[0] - sx * edge1[2];
    float qz = sx * edge1[1] - sy * edge1[0];
    float v = (direction.x * qx + direction.y * qy + direction.z * qz) * inverse;
    if (!(v >= 0.0f && u + v <= 1.0f))
        return false;
    // Corner at the origin, edges (1,0,0) and (0,1,0), start (0.25,0.25,1), direction (0,0,-1):
    // det is 1, u and v are 0.25, the distance is 1.
    float distance = (edge2[0] * qx + edge2[1] * qy + edge2[2] * qz) * inverse;
    if (!(distance > 1e-4f))
        return false;
    t = distance;
    return true;
}

float intersectRayTriangles(int32_t first, int32_t end, const uint16_t* indices, const float* positions, Vec3& hit,
                            int32_t& triangle, const Vec3& start, const Vec3& direction)
{
    return nearestHit(first, end, indices, positions, hit, triangle, start, direction);
}

float intersectRayTrianglesShort(int32_t first, int32_t end, const uint16_t* indices, const int16_t* positions,
                                 Vec3& hit, int32_t& triangle, const Vec3& start, const Vec3& direction)
{
    return nearestHit(first, end, indices, positions, hit, triangle, start, direction);
}
