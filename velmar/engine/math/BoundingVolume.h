#pragma once

#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"

class OrientedBox;

// A hexahedron built from a box, with the box and its (never flat) extents kept.
class BoundingVolume {
public:
    BoundingVolume() = default;

    // Axes thinner than 0.1 are widened to 0.1 beyond max; the stored max stays as given.
    void init(float x0, float y0, float z0, float x1, float y1, float z1);
    void computeNormals();
    // Moves corners and normals only; min, max, extents and volume stay.
    void transform(const Matrix4& m);

    float volume = 0.0f;
    Vec3 min;
    Vec3 max;
    Vec3 corners[8];
    Vec3 normals[6]; // outward, not normalised
    Vec3 extents;
};

bool volumeSeparatesPoints(const BoundingVolume& volume, const Vec3* points, int count);
// Conservative visibility test: true unless a face of either one separates them.
bool boxIntersectsVolume(const BoundingVolume& volume, const OrientedBox& box);
