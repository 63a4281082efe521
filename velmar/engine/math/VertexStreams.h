#pragma once

#include <cstdint>

#include "velmar/engine/math/Matrix4.h"

// Bulk operations over packed vertex components. Counts below 1 do nothing.

// Fixed-point blends: the factor is trunc(t * 128) >> 7 for bytes and
// trunc(t * 4095) >> 12 for shorts (so t = 1 stops just short of second).
void lerpByteArray(const int8_t* first, const int8_t* second, int8_t* out, int count, float t);
void lerpShortArray(const int16_t* first, const int16_t* second, int16_t* out, int count, float t);
void lerpFloatArray(const float* first, const float* second, float* out, int count, float t);

// Widens count xyz triples to 4-component records; the fourth component is padding.
void expandBytes3To4(const int8_t* in, int8_t* out, int count);
void expandShorts3To4(const int16_t* in, int16_t* out, int count);

// out = in + offset (wrapping) over count values.
void offsetShortArray(const int16_t* in, int16_t* out, int offset, int count);
// Offsets count indices (whole triangles) and reverses each triangle's winding.
void offsetAndFlipTriangles(const int16_t* in, int16_t* out, int offset, int count);

// Rotates byte normals by m (no translation) into 4-byte records scaled to length 125.
void transformByteNormals(const int8_t* in, int8_t* out, const Matrix4& m, int count);
// Transforms short xyz positions as points into float xyz (or xyzw) records.
void transformShortPositions(const int16_t* in, float* out, const Matrix4& m, int count);
void transformShortPositions4(const int16_t* in, float* out, const Matrix4& m, int count);
void transformFloatPositions(const float* in, float* out, const Matrix4& m, int count);

// out = w0*x + w1*y + w2*z (wrapping to 16 bits), with w0, w1, w2 the signed
// 16-bit fields at bits 0, 16 and 32 of weights.
void dotByteTriples(const int8_t* in, uint64_t weights, int16_t* out, int count);

// For each triangle edge (0 = ab, 1 = bc, 2 = ca), the index of another
// triangle sharing it in either direction. neighbours holds three entries per
// triangle and must be filled with -1 by the caller; unmatched edges keep -1.
void buildTriangleAdjacency(int32_t* neighbours, int triangleCount, const uint16_t* indices);
