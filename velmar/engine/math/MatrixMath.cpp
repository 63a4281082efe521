/*
 * Provides the matrix arithmetic for moving points, directions and normals. The inverses share
 * invertBlock, which inverts the upper-left 3x3 block and reports two degrees of singularity; each
 * caller picks the limit it obeys and what to do on failure. Functions that read entries again
 * after starting to write build a local result first, which is what allows an output to alias an
 * input.
 */
#include "velmar/engine/math/MatrixMath.h"

#include <cmath>
#include <cstdio>

namespace {

// Both flags are set from the same determinant. b is filled whenever the determinant is not
// exactly zero, so a block can be singularLoose and still carry an inverse for callers that check
// only singularStrict.
struct BlockInverse {
    bool singularLoose;  // relative determinant below 1e-7 (in float)
    bool singularStrict; // relative determinant below 1e-15 (in double)
    float b[9];          // the inverse, b[c * 3 + r]
};

// The determinant's terms are split by sign and summed in double so that the
// relative size of the determinant can be judged against the terms' magnitude.
BlockInverse invertBlock(const Matrix4& matrix)
{
    const float* m = matrix.m;
    const float terms[6] = {
        m[0] * m[5] * m[10],  m[4] * m[9] * m[2],  m[8] * m[1] * m[6],
        -m[0] * m[9] * m[6], -m[4] * m[1] * m[10], -m[8] * m[5] * m[2],
    };
    double positive = 0.0;
    double negative = 0.0;
    for (float term : terms) {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const double det = positive + negative;

    BlockInverse r{};
    // Leaves before the divisions below; with six zero terms the relative size would be 0 / 0.
    if (det == 0.0) {
        r.singularLoose = true;
        r.singularStrict = true;
        return r;
    }
    // Measures how far the terms cancel, independent of scale. Terms summing to 6 and -2 give 4 /
    // 8 = 0.5, and a uniform scale of 0.001 has a determinant near 1e-9 yet a relative size of 1,
    // so small matrices are not mistaken for singular ones.
    const double relative = det / (positive - negative);
    r.singularLoose = std::fabs(static_cast<float>(relative)) < 1e-7f;
    r.singularStrict = std::fabs(relative) < 1e-15;

    const float inv = 1.0f / static_cast<float>(det);
    float* b = r.b;
    // Each entry is a cofactor over the determinant, already transposed into its place in the
    // inverse.
    b[0] = (m[5] * m[10] - m[9] * m[6]) * inv;
    b[3] = (m[8] * m[6] - m[4] * m[10]) * inv;
    b[6] = (m[4] * m[9] - m[8] * m[5]) * inv;
    b[1] = (m[9] * m[2] - m[1] * m[10]) * inv;
    b[4] = (m[0] * m[10] - m[8] * m[2]) * inv;
    b[7] = (m[8] * m[1] - m[0] * m[9]) * inv;
    b[2] = (m[1] * m[6] - m[5] * m[2]) * inv;
    b[5] = (m[4] * m[2] - m[0] * m[6]) * inv;
    b[8] = (m[0] * m[5] - m[4] * m[1]) * inv;
    return r;
}

void reportSingular()
{
    std::fputs("Matrix has no inverse : singular matrix\n", stdout);
}

bool affineInverse(Matrix4& out, const Matrix4& m)
{
    const BlockInverse inv = invertBlock(m);
    if (inv.singularLoose)
        return false;
    const float* b = inv.b;
    const float tx = m.m[12], ty = m.m[13], tz = m.m[14];
    Matrix4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 4 + row] = b[c * 3 + row];
    // The inverse has to undo the translation after the block is inverted, so it is minus the
    // inverse block times t. Scale 2 with translation 10 gives scale 0.5 with translation -5: 14
    // came from 2, and 14 * 0.5 - 5 = 2.
    r.m[12] = -(b[0] * tx + b[3] * ty + b[6] * tz);
    r.m[13] = -(b[1] * tx + b[4] * ty + b[7] * tz);
    r.m[14] = -(b[2] * tx + b[5] * ty + b[8] * tz);
    // The bottom row is taken to be 0, 0, 0, 1; m's own is not read.
    r.m[15] = 1.0f;
    out = r;
    return true;
}

} // namespace

void matrixMultiply(Matrix4& out, const Matrix4& first, const Matrix4& second)
{
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Rows of second meet columns of first, which makes first act first on a column
            // vector.
            for (int k = 0; k < 4; ++k)
                sum += second.m[k * 4 + row] * first.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    out = r;
}

void matrixTransformVec4(Vec4& out, const Vec4& v, const Matrix4& matrix)
{
    const float* m = matrix.m;
    const Vec4 in = v;
    out.x = m[0] * in.x + m[4] * in.y + m[8] * in.z + m[12] * in.w;
    out.y = m[1] * in.x + m[5] * in.y + m[9] * in.z + m[13] * in.w;
    out.z = m[2] * in.x + m[6] * in.y + m[10] * in.z + m[14] * in.w;
    out.w = m[3] * in.x + m[7] * in.y + m[11] * in.z + m[15] * in.w;
}

void matrixTranspose(Matrix4& out, const Matrix4& m)
{
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[row * 4 + c] = m.m[c * 4 + row];
    out = r;
}

void matrix3Transpose(Matrix3& out, const Matrix3& m)
{
    Matrix3 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[row * 3 + c] = m.m[c * 3 + row];
    out = r;
}

Matrix3 matrix3Inverse(const Matrix4& m)
{
    const BlockInverse inv = invertBlock(m);
    Matrix3 r;
    if (inv.singularLoose) {
        // No failure is signalled here, so a caller cannot tell this fallback from a true identity
        // inverse.
        r.m[0] = r.m[4] = r.m[8] = 1.0f;
        return r;
    }
    for (int i = 0; i < 9; ++i)
        r.m[i] = inv.b[i];
    return r;
}

void matrixRotationInverse(Matrix4& out, const Matrix4& m)
{
    const BlockInverse inv = invertBlock(m);
    // The strict limit lets through blocks that matrix3Inverse and affineInverse refuse, such as
    // one with a relative determinant of 1e-10.
    if (inv.singularStrict) {
        reportSingular();
        return;
    }
    Matrix4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 4 + row] = inv.b[c * 3 + row];
    r.m[15] = 1.0f;
    out = r;
}

void matrixNormalMatrix(Matrix3& out, const Matrix4& m)
{
    const BlockInverse inv = invertBlock(m);
    if (inv.singularStrict) {
        reportSingular();
        return;
    }
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            out.m[c * 3 + row] = inv.b[row * 3 + c];
}

void matrixAffineInverse(Matrix4& out, const Matrix4& m)
{
    affineInverse(out, m);
}

void matrixTransposedAffineInverse(Matrix4& out, const Matrix4& m)
{
    Matrix4 r;
    // The transpose puts the inverse's translation in the bottom row, which
    // matrixTransformDirection does not read. On failure out is not touched, so callers can preset
    // a fallback.
    if (affineInverse(r, m))
        matrixTranspose(out, r);
}

void matrixPerspective(Matrix4& out, float a, float b, float n, float f)
{
    out = Matrix4{};
    out.m[0] = 1.0f / a;
    out.m[5] = 1.0f / b;
    // Maps z = -n to -1 and z = -f to 1 after division by w = -z. With n = 1 and f = 3 these
    // entries are -2 and -3: z = -3 gives 6 - 3 = 3 over w = 3, which is 1. n and f must differ,
    // and a and b must not be zero.
    out.m[10] = (n + f) / (n - f);
    out.m[11] = -1.0f;
    out.m[14] = 2.0f * n * f / (n - f);
}

void matrixTransformPoint(Vec3& out, const Vec3& p, const Matrix4& matrix)
{
    const float* m = matrix.m;
    // Copied first because out may be p. The point counts as having w = 1 and the bottom row is
    // ignored, so a perspective matrix needs matrixTransformVec4.
    const float x = p.x, y = p.y, z = p.z;
    out.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void matrixTransformPoints(Vec3* out, const Vec3* in, const Matrix4& m, int count)
{
    // In-place use works when out and in start at the same element; an out shifted forward into in
    // would overwrite points still to be read.
    for (int i = 0; i < count; ++i)
        matrixTransformPoint(out[i], in[i], m);
}

void matrixTransformDirection(Vec3& out, const Vec3& d, const Matrix4& matrix)
{
    const float* m = matrix.m;
    const float x = d.x, y = d.y, z = d.z;
    out.x = m[0] * x + m[4] * y + m[8] * z;
    out.y = m[1] * x + m[5] * y + m[9] * z;
    out.z = m[2] * x + m[6] * y + m[10] * z;
}

void matrixTransformDirections(Vec3* out, const Vec3* in, const Matrix4& m, int count)
{
    for (int i = 0; i < count; ++i)
        matrixTransformDirection(out[i], in[i], m);
}

void matrix3TransformVec3(Vec3& out, const Vec3& v, const Matrix3& matrix)
{
    const float* m = matrix.m;
    const float x = v.x, y = v.y, z = v.z;
    out.x = m[0] * x + m[3] * y + m[6] * z;
    out.y = m[1] * x + m[4] * y + m[7] * z;
    out.z = m[2] * x + m[5] * y + m[8] * z;
}
