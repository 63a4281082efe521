#pragma once

#include "velmar/engine/math/Vec3.h"

// Quarter-wave cosine table for the fast rotations: entry k is cos(k * (pi/2) / 8192),
// entry 8192 is exactly 0.
constexpr int cosineTableSteps = 8192;
extern float cosineTable[cosineTableSteps + 1];

// Fills the table during static initialisation, before any rotation in a
// translation unit that includes this header can run; only the first does the work.
struct CosineTableInit {
    CosineTableInit();
};
static CosineTableInit cosineTableInit;

// Exact rotation about Y; the sine and cosine of the last angle are cached.
void rotateVec3Y(Vec3& v, float degrees);

// Table rotations (no trigonometric calls), right-handed, angles in degrees.
void fastRotateVec3X(Vec3& v, float degrees);
void fastRotateVec3Y(Vec3& v, float degrees);
void fastRotateVec2(float& x, float& y, float degrees);
