#pragma once

#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"

// Small matrix builders the renderer uses for its uniforms.

inline void setIdentity(Matrix4& m)
{
    m = Matrix4{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

inline void setIdentity(Matrix3& m)
{
    m = Matrix3{};
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
}

inline Matrix4 identityMatrix4()
{
    Matrix4 m;
    setIdentity(m);
    return m;
}

inline Matrix3 diagonalMatrix3(float a, float b, float c)
{
    Matrix3 m;
    m.m[0] = a;
    m.m[4] = b;
    m.m[8] = c;
    return m;
}

// The upper 3x3 block of a 4x4 matrix.
inline Matrix3 upperMatrix3(const Matrix4& m)
{
    Matrix3 out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[c * 3 + r] = m.m[c * 4 + r];
    return out;
}

// Inverse transpose of the upper 3x3 of m (identity when singular).
Matrix3 normalMatrixOf(const Matrix4& m);

// Inverse of a general 4x4 matrix; false (out unchanged) when singular.
bool invertMatrix4(Matrix4& out, const Matrix4& m);

// Determinant of the upper 3x3 block.
float determinant3(const Matrix4& m);
