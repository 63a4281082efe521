#pragma once

#include <cstdint>

float distance3D(float x1, float y1, float z1, float x2, float y2, float z2);
float pointDistance(float x1, float y1, float z1, float x2, float y2, float z2);
float distance3DSquared(float x1, float y1, float z1, float x2, float y2, float z2);
float pointDistanceSquared(float x1, float y1, float z1, float x2, float y2, float z2);

// 0xRRGGBB <-> components.
void colorToRGB(int color, int& red, int& green, int& blue);
int rgbToColor(int red, int green, int blue);

// Process-wide counter, safe from any thread; the first value is 1.
int nextUniqueId();

// 1 for zero (either sign) and positive values, -1 for negative ones, 0 for NaN.
int signOf(float x);

// Clamps *value into [min, max], or [min, max) when not inclusive and max > min;
// writes and returns the result.
int clampIndex(int* value, int min, int max, bool inclusive);

// Float to int32 toward zero: NaN gives 0 and values beyond the range
// saturate instead of being undefined.
int32_t truncateToInt32(double value);
