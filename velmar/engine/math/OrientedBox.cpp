/*
 * Keeps a box as corners and face normals so that it can be transformed freely and tested for
 * overlap. The constructor fills both arrays, transform updates both together, and the tests look
 * for a face plane with the other solid wholly on its outer side.
 */
#include "velmar/engine/math/OrientedBox.h"

#include "velmar/engine/math/Hexahedron.h"
#include "velmar/engine/math/MatrixMath.h"

OrientedBox::OrientedBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    // The fixed normals point outward only if x0 <= x1, y0 <= y1 and z0 <= z1.
    setHexahedronCorners(corners, x0, y0, z0, x1, y1, z1);
    setHexahedronUnitNormals(normals);
}

void OrientedBox::computeNormals()
{
    computeHexahedronNormals(corners, normals);
}

void OrientedBox::transform(const Matrix4& m)
{
    matrixTransformPoints(corners, corners, m, 8);
    // A singular matrix leaves this as the identity, so the normals are kept.
    Matrix4 inverseTranspose;
    inverseTranspose.m[0] = inverseTranspose.m[5] = inverseTranspose.m[10] = inverseTranspose.m[15] = 1.0f;
    matrixTransposedAffineInverse(inverseTranspose, m);
    // A plain transform would tilt normals off their faces under uneven scaling; doubling x has to
    // halve a normal's x.
    matrixTransformDirections(normals, normals, inverseTranspose, 6);
}

bool orientedBoxSeparatesPoints(const OrientedBox& box, const Vec3* points, int count)
{
    return hexahedronSeparatesPoints(box.corners, box.normals, points, count);
}

bool orientedBoxSeparatesBox(const OrientedBox& a, const OrientedBox& b)
{
    // Tries the faces of a only, so swapping the arguments can change the answer.
    return orientedBoxSeparatesPoints(a, b.corners, 8);
}

bool orientedBoxesIntersect(const OrientedBox& a, const OrientedBox& b)
{
    return !orientedBoxSeparatesBox(a, b) && !orientedBoxSeparatesBox(b, a);
}
