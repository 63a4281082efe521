/*
 * Checks the matrix functions on column-major matrices, where column c and row r sit at element c
 * * 4 + r. Outputs are prefilled with a value that is in no expected result, so an element left
 * unwritten, or one written after a failure, shows up. Many calls pass the same object as input
 * and output, because the functions must allow that. The last tests pin what each inverse does
 * with a block that has no usable inverse.
 */
#include "velmar/engine/math/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Matrix4 identity4()
{
    Matrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Matrix4 filled(float value)
{
    Matrix4 m;
    for (float& e : m.m)
        e = value;
    return m;
}

// Row-major 3x3 values placed into the upper-left block of a Matrix4.
Matrix4 block(std::initializer_list<float> rows)
{
    Matrix4 m = identity4();
    int i = 0;
    for (float v : rows) {
        // The second value read, i = 1, is row 0 and column 1, and so goes to element 4.
        m.m[(i % 3) * 4 + i / 3] = v;
        ++i;
    }
    return m;
}

void expectMatrix(const Matrix4& actual, const float (&expected)[16])
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m[i], expected[i]) << "element " << i;
}

// Column-major 1..16, and a second matrix of small mixed-sign integers.
const Matrix4 kFirst{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const Matrix4 kSecond{{-2, 0, 2, -1, 1, -2, 0, 2, -1, 1, -2, 0, 2, -1, 1, -2}};
// The first element is row 0 of kSecond times column 0 of kFirst: -2 * 1 + 1 * 2 - 1 * 3 + 2 * 4 =
// 5.
const float kSecondTimesFirst[16] = {5, -5, 0, -5, 5, -13, 4, -9, 5, -21, 8, -13, 5, -29, 12, -17};

} // namespace

TEST(MatrixMultiply, OutIsSecondTimesFirstAndMayAliasAnInput)
{
    Matrix4 out = filled(99.0f);
    matrixMultiply(out, kFirst, kSecond);
    expectMatrix(out, kSecondTimesFirst);

    // The result overwrites an operand here, so a product written element by element without a
    // copy would read values already replaced.
    Matrix4 a = kFirst;
    matrixMultiply(a, a, kSecond);
    expectMatrix(a, kSecondTimesFirst);
    Matrix4 b = kSecond;
    matrixMultiply(b, kFirst, b);
    expectMatrix(b, kSecondTimesFirst);
}

TEST(MatrixMultiply, TransformsByFirstThenSecond)
{
    Matrix4 translate = identity4();
    translate.m[12] = 1.0f;
    translate.m[13] = 2.0f;
    translate.m[14] = 3.0f;
    Matrix4 scale = identity4();
    scale.m[0] = scale.m[5] = scale.m[10] = 2.0f;

    Matrix4 m;
    // The point moves to (2, 3, 4) and is then doubled. The other order would give (3, 4, 5).
    matrixMultiply(m, translate, scale);
    Vec3 p{1.0f, 1.0f, 1.0f};
    matrixTransformPoint(p, p, m);
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(p.z, 8.0f);
}

TEST(MatrixTransforms, VectorsPointsAndDirections)
{
    Vec4 v{1.0f, 2.0f, 3.0f, 4.0f};
    matrixTransformVec4(v, v, kFirst);
    EXPECT_EQ(v.x, 90.0f);
    EXPECT_EQ(v.y, 100.0f);
    EXPECT_EQ(v.z, 110.0f);
    EXPECT_EQ(v.w, 120.0f);

    // The point gets the translation (column 3), the direction does not.
    Vec3 points[2] = {{1.0f, -2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}};
    // The first x is 1 - 10 + 27 + 13 = 31. The bottom row of kFirst is not (0, 0, 0, 1), so the
    // expected values also show that no division by w takes place.
    matrixTransformPoints(points, points, kFirst, 2);
    EXPECT_EQ(points[0].x, 31.0f);
    EXPECT_EQ(points[0].y, 34.0f);
    EXPECT_EQ(points[0].z, 37.0f);
    EXPECT_EQ(points[1].x, 13.0f);
    EXPECT_EQ(points[1].y, 14.0f);
    EXPECT_EQ(points[1].z, 15.0f);

    Vec3 dirs[1] = {{1.0f, -2.0f, 3.0f}};
    matrixTransformDirections(dirs, dirs, kFirst, 1);
    EXPECT_EQ(dirs[0].x, 18.0f);
    EXPECT_EQ(dirs[0].y, 20.0f);
    EXPECT_EQ(dirs[0].z, 22.0f);

    Vec3 untouched{7.0f, 7.0f, 7.0f};
    // A count of zero or less must process nothing, not wrap round to a huge number.
    matrixTransformPoints(&untouched, &untouched, kFirst, 0);
    matrixTransformDirections(&untouched, &untouched, kFirst, -1);
    EXPECT_EQ(untouched.x, 7.0f);

    const Matrix3 m3{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Vec3 w{1.0f, 1.0f, 1.0f};
    matrix3TransformVec3(w, w, m3);
    EXPECT_EQ(w.x, 12.0f);
    EXPECT_EQ(w.y, 15.0f);
    EXPECT_EQ(w.z, 18.0f);
}

TEST(MatrixTranspose, SwapsRowsAndColumnsInPlace)
{
    Matrix4 t = kFirst;
    matrixTranspose(t, t);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    expectMatrix(t, expected);

    Matrix3 m3{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    matrix3Transpose(m3, m3);
    const float expected3[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m3.m[i], expected3[i]) << i;
}

TEST(MatrixPerspective, SetsOnlyTheProjectionTerms)
{
    Matrix4 p = filled(99.0f);
    matrixPerspective(p, 2.0f, 4.0f, 1.0f, 3.0f);
    // The 1 and 3 are the near and far distances: the depth terms are -(3 + 1) / (3 - 1) = -2 and
    // -2 * 3 * 1 / (3 - 1) = -3. The other twelve elements, zeros included, must be written or the
    // 99 would remain.
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -2.0f, -1.0f, 0, 0, -3.0f, 0};
    expectMatrix(p, expected);
}

TEST(MatrixInverse, GeneralBlock)
{
    // Rows (2 0 1), (1 3 0), (0 1 4): determinant 25.
    const Matrix4 m = block({2, 0, 1, 1, 3, 0, 0, 1, 4});
    const float inverseRows[3][3] = {{12, 1, -3}, {-4, 8, 1}, {1, -2, 6}};
    const Matrix3 inv = matrix3Inverse(m);
    Matrix3 normal;
    matrixNormalMatrix(normal, m);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float expected = inverseRows[r][c] / 25.0f;
            // inv is read by columns and normal by rows against the same table, so the normal
            // matrix must be the transposed inverse. Dividing by 25 is not exact in floats, hence
            // the tolerance.
            EXPECT_NEAR(inv.m[c * 3 + r], expected, 1e-6f) << r << "," << c;
            EXPECT_NEAR(normal.m[r * 3 + c], expected, 1e-6f) << r << "," << c;
        }
    }
}

TEST(MatrixInverse, AffineInverseOfRotationScaleTranslation)
{
    // 90 degrees about z, scale 2, translation (1, 2, 3).
    Matrix4 m = identity4();
    m.m[0] = 0.0f;
    m.m[1] = 2.0f;
    m.m[4] = -2.0f;
    m.m[5] = 0.0f;
    m.m[10] = 2.0f;
    m.m[12] = 1.0f;
    m.m[13] = 2.0f;
    m.m[14] = 3.0f;

    Matrix4 inv = filled(99.0f);
    matrixAffineInverse(inv, m);
    // The block is turned back and halved, and the translation becomes minus that block times (1,
    // 2, 3), which is (-1, 0.5, -1.5). The transposed form holds it in elements 3, 7 and 11; the
    // rotation inverse drops it but still undoes the scale.
    const float expected[16] = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, -1.0f, 0.5f, -1.5f, 1.0f};
    expectMatrix(inv, expected);

    Matrix4 transposed = filled(99.0f);
    matrixTransposedAffineInverse(transposed, m);
    const float expectedT[16] = {0, 0.5f, 0, -1.0f, -0.5f, 0, 0, 0.5f, 0, 0, 0.5f, -1.5f, 0, 0, 0, 1.0f};
    expectMatrix(transposed, expectedT);

    Matrix4 rotation = filled(99.0f);
    matrixRotationInverse(rotation, m);
    const float expectedR[16] = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.0f};
    expectMatrix(rotation, expectedR);

    // Comes last because it replaces m, which the calls above still read.
    matrixAffineInverse(m, m);
    expectMatrix(m, expected);
}

TEST(MatrixInverse, SingularBlockFallBacks)
{
    Matrix4 zeroColumn = identity4();
    zeroColumn.m[5] = 0.0f; // second column of the block is zero
    // This one returns its result, so it falls back to the identity; the functions with an output
    // parameter leave that parameter as it was.
    const Matrix3 inv = matrix3Inverse(zeroColumn);
    const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(inv.m[i], identity3[i]) << i;

    Matrix4 out4 = filled(7.0f);
    matrixAffineInverse(out4, zeroColumn);
    matrixTransposedAffineInverse(out4, zeroColumn);
    for (float e : out4.m)
        EXPECT_EQ(e, 7.0f);

    Matrix3 normal;
    for (float& e : normal.m)
        e = 7.0f;
    // Of the functions tried here, the normal matrix and the rotation inverse also print a
    // message. Capturing around each call shows that both do so.
    testing::internal::CaptureStdout();
    matrixNormalMatrix(normal, zeroColumn);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix has no inverse : singular matrix\n");
    for (float e : normal.m)
        EXPECT_EQ(e, 7.0f);

    testing::internal::CaptureStdout();
    matrixRotationInverse(out4, zeroColumn);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix has no inverse : singular matrix\n");
    for (float e : out4.m)
        EXPECT_EQ(e, 7.0f);
}

TEST(MatrixInverse, NearlySingularBlockPassesOnlyTheStrictTest)
{
    // Rows (1 1 0), (1 1+e 0), (0 0 1) with e = 2^-23: the determinant e is
    // tiny next to its terms (ratio ~6e-8), below 1e-7 but far above 1e-15.
    const float e = std::ldexp(1.0f, -23);
    const Matrix4 m = block({1, 1, 0, 1, 1 + e, 0, 0, 0, 1});

    // The determinant is judged against its terms, which sum to about 2; alone, e is about 1.2e-7
    // and would pass a limit of 1e-7. This function and the affine inverse treat the block as
    // singular, so the identity comes back and the 7 stays.
    const Matrix3 loose = matrix3Inverse(m);
    EXPECT_EQ(loose.m[0], 1.0f);
    EXPECT_EQ(loose.m[3], 0.0f);
    Matrix4 affine = filled(7.0f);
    matrixAffineInverse(affine, m);
    EXPECT_EQ(affine.m[0], 7.0f);

    Matrix4 rotation = filled(7.0f);
    testing::internal::CaptureStdout();
    matrixRotationInverse(rotation, m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The true inverse is the swapped block divided by e, that is times 2^23 = 8388608: (1 + e)
    // gives 8388609 and each 1 gives 8388608. These are below 2^24, so floats hold them exactly.
    const float expected[16] = {8388609.0f, -8388608.0f, 0, 0, -8388608.0f, 8388608.0f, 0, 0,
                                0,          0,           1, 0, 0,           0,          0, 1};
    expectMatrix(rotation, expected);
}
