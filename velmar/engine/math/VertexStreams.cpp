/*
 * Blends, widens, offsets and transforms packed vertex data in bulk, and finds which triangles
 * share an edge. Each function is a separate pass from the caller's input arrays to the caller's
 * output arrays, with no shared state and no allocation. RenderData's streaming path uses the two
 * widening passes to turn tightly packed triples into padded records.
 */
#include "velmar/engine/math/VertexStreams.h"

#include <cmath>

// Plain loops over independent elements: the compiler vectorises them, and the
// integer forms keep every lane equal to the scalar rule.

void lerpByteArray(const int8_t* first, const int8_t* second, int8_t* out, int count, float t)
{
    // t = 0.5 gives f = 64, so going from 10 to 20 adds 640 >> 7 = 5. The shift rounds down rather
    // than towards zero: a difference of 3 adds 1, but one of -3 adds -2. t is not clamped.
    const int32_t f = static_cast<int32_t>(t * 128.0f);
    for (int i = 0; i < count; ++i) {
        const int32_t a = first[i];
        const int32_t step = ((second[i] - a) * f) >> 7;
        out[i] = static_cast<int8_t>(a + step);
    }
}

void lerpShortArray(const int16_t* first, const int16_t* second, int16_t* out, int count, float t)
{
    // At t = 1 a difference of 1000 adds 4095000 >> 12 = 999. For t within 0 to 1 the product of
    // any 16-bit difference fits in 32 bits.
    const int32_t f = static_cast<int32_t>(t * 4095.0f);
    for (int i = 0; i < count; ++i) {
        const int32_t a = first[i];
        const int32_t step = ((second[i] - a) * f) >> 12;
        out[i] = static_cast<int16_t>(a + step);
    }
}

void lerpFloatArray(const float* first, const float* second, float* out, int count, float t)
{
    for (int i = 0; i < count; ++i)
        out[i] = first[i] + (second[i] - first[i]) * t;
}

void expandBytes3To4(const int8_t* in, int8_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // Output runs ahead of input, so the arrays must not overlap: record 0 writes out[3]
        // before triple 1 is read from in[3].
        out[4 * i] = in[3 * i];
        out[4 * i + 1] = in[3 * i + 1];
        out[4 * i + 2] = in[3 * i + 2];
        out[4 * i + 3] = 0;
    }
}

void expandShorts3To4(const int16_t* in, int16_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        out[4 * i] = in[3 * i];
        out[4 * i + 1] = in[3 * i + 1];
        out[4 * i + 2] = in[3 * i + 2];
        out[4 * i + 3] = 0;
    }
}

void offsetShortArray(const int16_t* in, int16_t* out, int offset, int count)
{
    // Only the low 16 bits survive, so unsigned indices work too: 40000 is held as -25536, and
    // adding 10 gives -25526, which reads back as 40010.
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(static_cast<uint32_t>(in[i]) + static_cast<uint32_t>(offset));
}

void offsetAndFlipTriangles(const int16_t* in, int16_t* out, int offset, int count)
{
    const uint32_t off = static_cast<uint32_t>(offset);
    // One or two indices left over after the last whole triangle are not written.
    const int triangles = count / 3;
    for (int i = 0; i < triangles; ++i) {
        // All three are read before any is written, so in and out may be the same array. With
        // offset 10, (1, 2, 3) becomes (13, 12, 11).
        const int16_t a = in[3 * i], b = in[3 * i + 1], c = in[3 * i + 2];
        out[3 * i] = static_cast<int16_t>(static_cast<uint32_t>(c) + off);
        out[3 * i + 1] = static_cast<int16_t>(static_cast<uint32_t>(b) + off);
        out[3 * i + 2] = static_cast<int16_t>(static_cast<uint32_t>(a) + off);
    }
}

void transformByteNormals(const int8_t* in, int8_t* out, const Matrix4& matrix, int count)
{
    const float* m = matrix.m;
    for (int i = 0; i < count; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        const float v[4] = {
            x * m[0] + y * m[4] + z * m[8],
            x * m[1] + y * m[5] + z * m[9],
            x * m[2] + y * m[6] + z * m[10],
            x * m[3] + y * m[7] + z * m[11],
        };
        const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
        // A zero (or non-finite) normal has no direction to keep.
        const bool usable = lengthSquared > 0.0f && std::isfinite(lengthSquared);
        // Under the identity (3, 4, 0) has length 5, so s = 25 and the record is (75, 100, 0, 0).
        const float s = usable ? 125.0f * (1.0f / std::sqrt(lengthSquared)) : 0.0f;
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = static_cast<int8_t>(static_cast<int32_t>(v[k] * s));
    }
}

void transformShortPositions(const int16_t* in, float* out, const Matrix4& matrix, int count)
{
    const float* m = matrix.m;
    for (int i = 0; i < count; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        // The matrix is column-major with its translation in m[12] to m[14]. The w row is ignored,
        // so no perspective reaches the result.
        out[3 * i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[3 * i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[3 * i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
}

void transformShortPositions4(const int16_t* in, float* out, const Matrix4& matrix, int count)
{
    const float* m = matrix.m;
    for (int i = 0; i < count; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        out[4 * i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[4 * i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[4 * i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        // w is stored without dividing by it; a bottom row of 0, 0, 0, 1 makes it 1.
        out[4 * i + 3] = m[3] * x + m[7] * y + m[11] * z + m[15];
    }
}

void transformFloatPositions(const float* in, float* out, const Matrix4& matrix, int count)
{
    const float* m = matrix.m;
    for (int i = 0; i < count; ++i) {
        // Reading the triple into locals first lets in and out be the same array.
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        out[3 * i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[3 * i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[3 * i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
}

void dotByteTriples(const int8_t* in, uint64_t weights, int16_t* out, int count)
{
    // Each field goes through int16_t to regain its sign: fields 2, 0xFFFF and 1 are weights 2, -1
    // and 1, so (3, 4, 5) gives 6 - 4 + 5 = 7.
    const int32_t w0 = static_cast<int16_t>(weights & 0xFFFFu);
    const int32_t w1 = static_cast<int16_t>((weights >> 16) & 0xFFFFu);
    const int32_t w2 = static_cast<int16_t>((weights >> 32) & 0xFFFFu);
    for (int i = 0; i < count; ++i) {
        const int32_t sum = w0 * in[3 * i] + w1 * in[3 * i + 1] + w2 * in[3 * i + 2];
        out[i] = static_cast<int16_t>(sum);
    }
}

void buildTriangleAdjacency(int32_t* neighbours, int triangleCount, const uint16_t* indices)
{
    for (int i = 0; i < triangleCount; ++i) {
        int32_t* own = neighbours + 3 * i;
        const uint16_t* tri = indices + 3 * i;
        const uint16_t ownEdges[3][2] = {{tri[0], tri[1]}, {tri[1], tri[2]}, {tri[2], tri[0]}};
        // Only later triangles are scanned, because a match is written to both sides at once. The
        // cost grows with the square of the triangle count.
        for (int j = i + 1; j < triangleCount; ++j) {
            if (own[0] != -1 && own[1] != -1 && own[2] != -1)
                break;
            const uint16_t* other = indices + 3 * j;
            const uint16_t otherEdges[3][2] = {{other[0], other[1]}, {other[1], other[2]}, {other[2], other[0]}};
            for (int e = 0; e < 3; ++e) {
                if (own[e] != -1)
                    continue;
                const uint16_t p = ownEdges[e][0], q = ownEdges[e][1];
                for (int k = 0; k < 3; ++k) {
                    const uint16_t g = otherEdges[k][0], h = otherEdges[k][1];
                    // For (0, 1, 2) and (2, 1, 3), edge 1 of the first meets edge 0 of the second,
                    // setting neighbours[1] = 1 and neighbours[3] = 0.
                    if ((g == p && h == q) || (g == q && h == p)) {
                        own[e] = j;
                        neighbours[3 * j + k] = i;
                        break;
                    }
                }
            }
        }
    }
}
