#pragma once

#include "velmar/engine/math/Vec2.h"

// Four corners in order and the normals of the four edges between them.
struct ConvexQuad {
    Vec2 points[4];
    Vec2 normals[4];
};

void setConvexQuad(ConvexQuad& quad, const Vec2 corners[4]);
// The clip-space square with corners (-1, 1), (-1, -1), (1, -1), (1, 1).
void setViewSquare(ConvexQuad& quad);
// Separating axes over both quads' edge normals: 0 when an edge of one has
// every point of the other on its outer side, else 1.
int convexQuadsOverlap(const ConvexQuad& a, const ConvexQuad& b);
