#pragma once

#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"

// A box as a convex hexahedron, so that it stays exact under any affine transform.
class OrientedBox {
public:
    OrientedBox(float x0, float y0, float z0, float x1, float y1, float z1);

    void computeNormals();
    // Corners as points; normals by the inverse-transpose.
    void transform(const Matrix4& m);

    Vec3 corners[8];
    Vec3 normals[6]; // outward, not normalised
};

bool orientedBoxSeparatesPoints(const OrientedBox& box, const Vec3* points, int count);
bool orientedBoxSeparatesBox(const OrientedBox& a, const OrientedBox& b);
// Conservative: only the faces of the two boxes are tried as separating planes,
// and boxes that merely touch are separated.
bool orientedBoxesIntersect(const OrientedBox& a, const OrientedBox& b);
