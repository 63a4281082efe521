/*
 * Builds and tests six-faced convex solids held as plain arrays of eight corners and six normals.
 * One numbering ties the functions together: corner order decides which edges are crossed for a
 * face, and face order decides which corner is the reference point in the separation test. Change
 * one and the others must follow.
 */
#include "velmar/engine/math/Hexahedron.h"

namespace {

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

void setHexahedronCorners(Vec3* c, float x0, float y0, float z0, float x1, float y1, float z1)
{
    c[0] = {x0, y0, z0};
    c[1] = {x0, y1, z0};
    c[2] = {x1, y0, z0};
    c[3] = {x1, y1, z0};
    c[4] = {x0, y0, z1};
    c[5] = {x0, y1, z1};
    c[6] = {x1, y0, z1};
    c[7] = {x1, y1, z1};
}

void setHexahedronUnitNormals(Vec3* n)
{
    n[0] = {0.0f, 0.0f, -1.0f};
    n[1] = {-1.0f, 0.0f, 0.0f};
    n[2] = {0.0f, -1.0f, 0.0f};
    n[3] = {1.0f, 0.0f, 0.0f};
    n[4] = {0.0f, 0.0f, 1.0f};
    n[5] = {0.0f, 1.0f, 0.0f};
}

void computeHexahedronNormals(const Vec3* c, Vec3* n)
{
    // The order of the edges makes the result point outward, and its length is the face's area: a
    // 2 x 3 x 4 box gives (0, 3, 0) x (2, 0, 0) = (0, 0, -6).
    n[0] = cross(sub(c[1], c[0]), sub(c[2], c[0]));
    n[1] = cross(sub(c[4], c[0]), sub(c[1], c[0]));
    n[2] = cross(sub(c[2], c[0]), sub(c[4], c[0]));
    n[3] = cross(sub(c[6], c[7]), sub(c[3], c[7]));
    n[4] = cross(sub(c[5], c[7]), sub(c[6], c[7]));
    n[5] = cross(sub(c[3], c[7]), sub(c[5], c[7]));
}

bool hexahedronSeparatesPoints(const Vec3* corners, const Vec3* normals, const Vec3* points, int count)
{
    for (int face = 0; face < 6; ++face) {
        const Vec3& ref = face < 3 ? corners[0] : corners[7];
        const Vec3& n = normals[face];
        bool allOutside = true;
        for (int i = 0; i < count && allOutside; ++i) {
            const Vec3& p = points[i];
            const float side = n.x * (p.x - ref.x) + n.y * (p.y - ref.y) + n.z * (p.z - ref.z);
            // Only the sign of side matters, so normals need no unit length. With a count of 0
            // nothing clears allOutside and the first face answers true.
            allOutside = side >= 0.0f;
        }
        if (allOutside)
            return true;
    }
    return false;
}
