#pragma once

#include "velmar/engine/math/Vec3.h"

// A triangle with its two edges kept for repeated ray tests.
class CollisionTriangle {
public:
    void clear();
    void set(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz);
    // Hits at any distance ahead of the start; a segment's length is not a limit.
    bool intersectRay(Vec3& hit, float sx, float sy, float sz, float dx, float dy, float dz) const;

    Vec3 a;
    Vec3 b;
    Vec3 c;
    Vec3 edge1; // b - a
    Vec3 edge2; // c - a
};
