/*
 * Turns an axis-aligned box into eight corners and six face normals, and tests the result against
 * other boxes. init has to run first; transform then moves corners and normals in place, and the
 * tests read just those two arrays through the shared hexahedron routines.
 */
#include "velmar/engine/math/BoundingVolume.h"

#include "velmar/engine/math/Hexahedron.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/math/OrientedBox.h"

namespace {
constexpr float minimumExtent = 0.1f;
}

void BoundingVolume::init(float x0, float y0, float z0, float x1, float y1, float z1)
{
    min = {x0, y0, z0};
    max = {x1, y1, z1};
    extents = {x1 - x0, y1 - y0, z1 - z0};

    float cx1 = x1, cy1 = y1, cz1 = z1;
    // A flat axis would give zero cross products in computeNormals, and a zero normal counts every
    // point as outside. With x0 = x1 = 5 the corners run from 5 to 5.1 instead.
    if (extents.x < minimumExtent) {
        extents.x = minimumExtent;
        cx1 = x1 + minimumExtent;
    }
    if (extents.y < minimumExtent) {
        extents.y = minimumExtent;
        cy1 = y1 + minimumExtent;
    }
    if (extents.z < minimumExtent) {
        extents.z = minimumExtent;
        cz1 = z1 + minimumExtent;
    }
    setHexahedronCorners(corners, x0, y0, z0, cx1, cy1, cz1);
    setHexahedronUnitNormals(normals);
    volume = extents.x * extents.y * extents.z;
}

void BoundingVolume::computeNormals()
{
    computeHexahedronNormals(corners, normals);
}

void BoundingVolume::transform(const Matrix4& m)
{
    matrixTransformPoints(corners, corners, m, 8);
    Matrix4 inverseTranspose;
    // Starts as the identity because a singular m leaves this matrix unwritten; the normals then
    // stay as they were.
    inverseTranspose.m[0] = inverseTranspose.m[5] = inverseTranspose.m[10] = inverseTranspose.m[15] = 1.0f;
    matrixTransposedAffineInverse(inverseTranspose, m);
    matrixTransformDirections(normals, normals, inverseTranspose, 6);
}

bool volumeSeparatesPoints(const BoundingVolume& volume, const Vec3* points, int count)
{
    return hexahedronSeparatesPoints(volume.corners, volume.normals, points, count);
}

bool boxIntersectsVolume(const BoundingVolume& volume, const OrientedBox& box)
{
    return !volumeSeparatesPoints(volume, box.corners, 8)
           && !orientedBoxSeparatesPoints(box, volume.corners, 8);
}
