#pragma once

#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/math/Vec4.h"

// All matrices are column-major with column vectors. The output comes first;
// every function here may be given an output that is also one of its inputs.

// out = second * first: transforming by out is transforming by first, then second.
void matrixMultiply(Matrix4& out, const Matrix4& first, const Matrix4& second);
void matrixTransformVec4(Vec4& out, const Vec4& v, const Matrix4& m);
void matrixTranspose(Matrix4& out, const Matrix4& m);
void matrix3Transpose(Matrix3& out, const Matrix3& m);

// Inverse of m's upper-left 3x3 block; the identity when it is singular.
Matrix3 matrix3Inverse(const Matrix4& m);
// out's 3x3 block = inverse of m's, the rest of out as the identity.
// A singular block is reported on stdout and leaves out unchanged.
void matrixRotationInverse(Matrix4& out, const Matrix4& m);
// Transpose of the inverse of m's 3x3 block; singular: reported, out unchanged.
void matrixNormalMatrix(Matrix3& out, const Matrix4& m);
// Inverse of a rotation-scale-translation matrix; singular: out unchanged.
void matrixAffineInverse(Matrix4& out, const Matrix4& m);
// Transpose of matrixAffineInverse (the inverse-transpose used for normals).
void matrixTransposedAffineInverse(Matrix4& out, const Matrix4& m);

void matrixPerspective(Matrix4& out, float a, float b, float n, float f);

void matrixTransformPoint(Vec3& out, const Vec3& p, const Matrix4& m);
void matrixTransformPoints(Vec3* out, const Vec3* in, const Matrix4& m, int count);
// Rotation-scale only: the translation is not applied.
void matrixTransformDirection(Vec3& out, const Vec3& d, const Matrix4& m);
void matrixTransformDirections(Vec3* out, const Vec3* in, const Matrix4& m, int count);
void matrix3TransformVec3(Vec3& out, const Vec3& v, const Matrix3& m);
