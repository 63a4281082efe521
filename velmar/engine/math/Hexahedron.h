#pragma once

#include "velmar/engine/math/Vec3.h"

// Shared by OrientedBox and BoundingVolume. Corner i takes y from bit 0, x from
// bit 1 and z from bit 2 (0 = min, 1 = max). Faces 0-2 (-z, -x, -y) pass through
// corner 0, faces 3-5 (+x, +z, +y) through corner 7; normals point outward.

void setHexahedronCorners(Vec3* corners, float x0, float y0, float z0, float x1, float y1, float z1);
void setHexahedronUnitNormals(Vec3* normals);
void computeHexahedronNormals(const Vec3* corners, Vec3* normals);
// True when one face has every point outside or on its plane.
bool hexahedronSeparatesPoints(const Vec3* corners, const Vec3* normals, const Vec3* points, int count);
