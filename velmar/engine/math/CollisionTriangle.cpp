/*
 * Stores a triangle and intersects rays with it by solving start + t * d = a + u * edge1 + v *
 * edge2 through determinants. set has to precede intersectRay, which reads a and the two edges but
 * not b or c, so writing those fields directly does not move the tested triangle.
 */
#include "velmar/engine/math/CollisionTriangle.h"

void CollisionTriangle::clear()
{
    a = Vec3{};
    b = Vec3{};
    c = Vec3{};
}

void CollisionTriangle::set(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy,
                            float cz)
{
    a = {ax, ay, az};
    b = {bx, by, bz};
    c = {cx, cy, cz};
    edge1 = {bx - ax, by - ay, bz - az};
    edge2 = {cx - ax, cy - ay, cz - az};
}

bool CollisionTriangle::intersectRay(Vec3& hit, float sx, float sy, float sz, float dx, float dy,
                                     float dz) const
{
    const float px = dy * edge2.z - dz * edge2.y;
    const float py = dz * edge2.x - dx * edge2.z;
    const float pz = dx * edge2.y - dy * edge2.x;
    const float det = edge1.x * px + edge1.y * py + edge1.z * pz;
    const double detD = det;
    // Near zero the ray runs parallel to the plane or the triangle has no area, and the divisions
    // below would blow up. Both signs pass, so either side can be hit.
    if (detD > -1e-5 && detD < 1e-5)
        return false;

    const float tx = sx - a.x, ty = sy - a.y, tz = sz - a.z;
    const float u = (tx * px + ty * py + tz * pz) / det;
    if (u < 0.0f || u > 1.0f)
        return false;

    const float qx = ty * edge1.z - tz * edge1.y;
    const float qy = tz * edge1.x - tx * edge1.z;
    const float qz = tx * edge1.y - ty * edge1.x;
    const float v = (dx * qx + dy * qy + dz * qz) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;

    const float t = (edge2.x * qx + edge2.y * qy + edge2.z * qz) / det;
    // The negated comparison also refuses a NaN t.
    if (!(static_cast<double>(t) > 1e-5))
        return false;
    hit = {sx + t * dx, sy + t * dy, sz + t * dz};
    return true;
}
