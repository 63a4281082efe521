#pragma once

#include "velmar/engine/math/Vec3.h"

// Ray against corner + u*edge1 + v*edge2 with u, v in [0, 1]. On a hit ahead of
// the start (t > 1e-5) writes t and returns true; otherwise writes -1.
bool rayParallelogramIntersection(float& t, float cx, float cy, float cz, float e1x, float e1y, float e1z,
                                  float e2x, float e2y, float e2z, float sx, float sy, float sz, float dx,
                                  float dy, float dz);

// Ray against an axis-aligned box's faces. Without a hit point wanted, any hit
// answers true at once and t is not written; with one, the nearest hit closer
// than 1e9 wins. t and hit may each be null. Nothing is written on a miss.
bool rayBoxIntersection(float* t, Vec3* hit, float x0, float y0, float z0, float x1, float y1, float z1,
                        float sx, float sy, float sz, float dx, float dy, float dz);

// Whether the whole line through the start along the direction meets the
// sphere, behind the start as well as ahead.
bool rayHitsSphere(float sx, float sy, float sz, float dx, float dy, float dz, float cx, float cy, float cz,
                   float radius);
