/*
 * Checks the bulk array routines for vertex and index data: blending, widening triples to four
 * elements, offsetting indices, transforming normals and positions, dotting with packed weights
 * and finding neighbouring triangles. Each test feeds small arrays through one routine and
 * compares exact integers or floats, covering truncation, wrapping and in-place use. Guard values
 * behind the outputs show writes past the end, and the last test runs the routines with counts of
 * 0 and -1.
 */
#include "velmar/engine/math/VertexStreams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Matrix4 identity4()
{
    // Sets the diagonal alone, so it relies on a new Matrix4 starting with zeros elsewhere.
    Matrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

uint64_t packWeights(int16_t w0, int16_t w1, int16_t w2, uint16_t unused)
{
    // Each weight passes through uint16_t first; otherwise a negative one would sign-extend and
    // overwrite the fields above it. For example, -3 becomes 0xFFFD in its own 16 bits.
    return static_cast<uint64_t>(static_cast<uint16_t>(w0)) | (static_cast<uint64_t>(static_cast<uint16_t>(w1)) << 16)
           | (static_cast<uint64_t>(static_cast<uint16_t>(w2)) << 32) | (static_cast<uint64_t>(unused) << 48);
}

} // namespace

TEST(LerpByteArray, FixedPointBlendTruncatesAndFloors)
{
    // The weight f is t x 128 truncated, and the result is first + ((second - first) x f >> 7).
    // From 100 to 50 at f = 64 that is 100 + (-3200 >> 7) = 75. The shift rounds towards minus
    // infinity, so small negative differences behave unlike positive ones.
    struct Case {
        float t;
        std::vector<int8_t> first, second, expected;
    };
    const Case cases[] = {
        // 10 -> -10 at f = 64; -1 at half floors to -1 while +1 floors to 0.
        {0.5f, {10, 0, 0, -128, 100}, {-10, -1, 1, 127, 50}, {0, -1, 0, -1, 75}},
        {0.0f, {10, -7, 127}, {-10, 90, -128}, {10, -7, 127}},
        {1.0f, {10, -7, 127}, {-10, 90, -128}, {-10, 90, -128}},
        {0.999f, {0}, {100}, {99}}, // f = trunc(127.872) = 127
        {2.0f, {-128}, {127}, {126}}, // -128 + 510, low 8 bits kept
    };
    for (const Case& c : cases) {
        std::vector<int8_t> out(c.first.size(), 55);
        lerpByteArray(c.first.data(), c.second.data(), out.data(), static_cast<int>(out.size()), c.t);
        EXPECT_EQ(out, c.expected) << "t = " << c.t;
    }
}

TEST(LerpShortArray, ScalesByOneShortOfFullWeight)
{
    // Here f is t x 4095 truncated, with a shift by 12, so t = 1 does not quite reach the second
    // array: 4096 x 4095 >> 12 is 4095. Equal inputs still come through unchanged, as 1000 does.
    struct Case {
        float t;
        std::vector<int16_t> first, second, expected;
    };
    const Case cases[] = {
        {1.0f, {0, 0, 1000}, {4096, -4096, 1000}, {4095, -4095, 1000}},
        {0.5f, {0, 100}, {-1, 200}, {-1, 149}}, // f = 2047
        {2.0f, {-32768}, {32767}, {32734}},     // -32768 + 131038, low 16 bits kept
    };
    for (const Case& c : cases) {
        std::vector<int16_t> out(c.first.size(), 55);
        lerpShortArray(c.first.data(), c.second.data(), out.data(), static_cast<int>(out.size()), c.t);
        EXPECT_EQ(out, c.expected) << "t = " << c.t;
    }
}

TEST(LerpFloatArray, Blends)
{
    const float first[3] = {1, -2, 5}, second[3] = {3, 2, 5};
    float out[3];
    lerpFloatArray(first, second, out, 3, 0.25f);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 5.0f);
}

TEST(ExpandTriples, WidensToFourWithoutWritingPastTheRecords)
{
    // Two records of four fill indices 0 to 7, which makes index 8 the guard. The fourth element
    // of each record is not compared.
    const int8_t bytes[6] = {1, -2, 3, 4, -5, 6};
    int8_t wide[9];
    std::fill(std::begin(wide), std::end(wide), int8_t{99});
    expandBytes3To4(bytes, wide, 2);
    const int8_t expectedBytes[] = {1, -2, 3, 4, -5, 6};
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(wide[4 * v + k], expectedBytes[3 * v + k]);
    EXPECT_EQ(wide[8], 99);

    const int16_t shorts[6] = {1000, -2000, 3000, 32767, -32768, 6};
    int16_t wideShorts[9];
    std::fill(std::begin(wideShorts), std::end(wideShorts), int16_t{99});
    expandShorts3To4(shorts, wideShorts, 2);
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(wideShorts[4 * v + k], shorts[3 * v + k]);
    EXPECT_EQ(wideShorts[8], 99);
}

TEST(IndexOffsets, OffsetWrapsAndFlipReversesWinding)
{
    const int16_t in[4] = {1, 2, 32767, -1};
    int16_t out[4];
    // The sums keep 16 bits: 32767 + 1 becomes -32768, and -1 + 1 becomes 0.
    offsetShortArray(in, out, 1, 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[3], 0);

    int16_t tris[8] = {0, 1, 2, 5, 6, 7, 40, 41};
    // The last argument counts indices and not triangles. Since input and output are the same
    // array, the first index of a triple must be read before the third one overwrites it.
    offsetAndFlipTriangles(tris, tris, 100, 8); // in place; the partial triple is left alone
    const int16_t expected[8] = {102, 101, 100, 107, 106, 105, 40, 41};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tris[i], expected[i]) << i;
}

TEST(TransformByteNormals, RotatesAndScalesToLength125)
{
    // Matrices are column-major: elements 0 to 3 are the image of the x axis, and 12 to 14 hold
    // the translation.
    Matrix4 rotateZ = identity4(); // x turns into y
    rotateZ.m[0] = 0.0f;
    rotateZ.m[1] = 1.0f;
    rotateZ.m[4] = -1.0f;
    rotateZ.m[5] = 0.0f;
    rotateZ.m[12] = 50.0f; // the translation never applies to normals

    // The normal (3, 4, 0) turns into (-4, 3, 0), has length 5, and is scaled by 25 to (-100, 75,
    // 0). The zero normal stays zero. Input records have three bytes, output records four.
    const int8_t in[12] = {127, 0, 0, 3, 4, 0, -3, -4, 0, 0, 0, 0};
    int8_t out[16];
    transformByteNormals(in, out, rotateZ, 4);
    const int8_t expected[16] = {0, 125, 0, 0, -100, 75, 0, 0, 100, -75, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    // The bottom row feeds the fourth lane and the length.
    Matrix4 withW = identity4();
    withW.m[3] = 1.0f;
    const int8_t x[3] = {100, 0, 0};
    int8_t w[4];
    transformByteNormals(x, w, withW, 1);
    // The image is (100, 0, 0, 100), so both lanes become 125 / sqrt(2), about 88.39, and are
    // truncated.
    EXPECT_EQ(w[0], 88);
    EXPECT_EQ(w[3], 88);
}

TEST(TransformPositions, ShortAndFloatPositionsAsPoints)
{
    const Matrix4 m{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const int16_t shorts[3] = {1, -2, 3};

    float out3[4] = {0, 0, 0, 99};
    transformShortPositions(shorts, out3, m, 1);
    // For the point (1, -2, 3) the sum is 1 x 1 - 2 x 5 + 3 x 9 + 13 = 31; the 13 is the
    // translation, since points have w = 1.
    EXPECT_EQ(out3[0], 31.0f);
    EXPECT_EQ(out3[1], 34.0f);
    EXPECT_EQ(out3[2], 37.0f);
    EXPECT_EQ(out3[3], 99.0f);

    float out4[4];
    transformShortPositions4(shorts, out4, m, 1);
    EXPECT_EQ(out4[0], 31.0f);
    EXPECT_EQ(out4[3], 40.0f);

    float floats[6] = {1, -2, 3, 0, 0, 0};
    // Works in place, so all three inputs of a point must be read before its first output is
    // written. The second point is the origin and yields the bare translation.
    transformFloatPositions(floats, floats, m, 2);
    const float expected[6] = {31, 34, 37, 13, 14, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(floats[i], expected[i]) << i;
}

TEST(DotByteTriples, SignedWeightsWrapToSixteenBits)
{
    const int8_t in[6] = {1, 2, 3, 127, 127, 127};
    int16_t out[2];
    // 1 x 2 + 2 x -3 + 3 x 1000 = 2996; the 0xFFFF in the top field has no effect.
    dotByteTriples(in, packWeights(2, -3, 1000, 0xFFFF), out, 1);
    EXPECT_EQ(out[0], 2996);
    dotByteTriples(in, packWeights(1000, 1000, 1000, 0), out, 2);
    EXPECT_EQ(out[0], 6000);
    EXPECT_EQ(out[1], -12216); // 381000 modulo 2^16
}

TEST(BuildTriangleAdjacency, SharedEdgesInEitherDirection)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        std::vector<int32_t> expected;
    };
    // The output has a slot for each edge, at 3 x triangle + edge, where the edges run from corner
    // 0 to 1, 1 to 2 and 2 to 0. In the first case the edge 1-2 is edge 1 of triangle 0 and edge 0
    // of triangle 1, so slots 1 and 3 name each other's triangle.
    const Case cases[] = {
        {"two triangles", {0, 1, 2, 2, 1, 3}, {-1, 1, -1, 0, -1, -1}},
        {"tetrahedron", {0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3}, {1, 2, 3, 3, 2, 0, 1, 3, 0, 0, 2, 1}},
        {"three on one edge keep the first pair", {0, 1, 2, 1, 0, 3, 0, 1, 4}, {1, -1, -1, 0, -1, -1, -1, -1, -1}},
        {"no shared edge", {0, 1, 2, 3, 4, 5}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // Filled with -1 beforehand, so a slot that the builder does not write also reads as no
        // neighbour.
        std::vector<int32_t> neighbours(c.expected.size(), -1);
        buildTriangleAdjacency(neighbours.data(), static_cast<int>(c.indices.size() / 3), c.indices.data());
        EXPECT_EQ(neighbours, c.expected) << c.name;
    }
}

TEST(VertexStreams, CountsBelowOneWriteNothing)
{
    const int8_t b[4] = {1, 2, 3, 4};
    const int16_t s[4] = {1, 2, 3, 4};
    const float f[4] = {1, 2, 3, 4};
    const uint16_t tri[6] = {0, 1, 2, 2, 1, 3};
    const Matrix4 m = identity4();
    for (int count : {0, -1}) {
        // Fresh arrays for each count. Several routines share one output, since a single write by
        // any of them breaks the 9s.
        int8_t ob[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int16_t os[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        float of[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int32_t on[6] = {9, 9, 9, 9, 9, 9};
        lerpByteArray(b, b, ob, count, 0.5f);
        expandBytes3To4(b, ob, count);
        transformByteNormals(b, ob, m, count);
        lerpShortArray(s, s, os, count, 0.5f);
        expandShorts3To4(s, os, count);
        offsetShortArray(s, os, 1, count);
        offsetAndFlipTriangles(s, os, 1, count);
        dotByteTriples(b, 1, os, count);
        lerpFloatArray(f, f, of, count, 0.5f);
        transformShortPositions(s, of, m, count);
        transformShortPositions4(s, of, m, count);
        transformFloatPositions(f, of, m, count);
        buildTriangleAdjacency(on, count, tri);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(ob[i], 9) << count;
            EXPECT_EQ(os[i], 9) << count;
            EXPECT_EQ(of[i], 9.0f) << count;
        }
        for (int v : on)
            EXPECT_EQ(v, 9) << count;
    }
}
