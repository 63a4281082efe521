/*
 * Checks ray hits, triangles, oriented boxes and bounding volumes against small shapes whose
 * answers can be worked out by hand. Mostly each test walks a table of cases and compares floats
 * exactly, so the inputs are chosen to give results without rounding doubt. Outputs are often
 * preset to odd values to show whether a miss writes to them. The box tests fix the corner and
 * normal order first, then use those normals to decide separation, where touching counts as apart.
 */
#include "velmar/engine/math/BoundingVolume.h"
#include "velmar/engine/math/CollisionTriangle.h"
#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/math/OrientedBox.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// Compares with ==, so -0 passes for 0, which matters for cross products, and a NaN fails. The
// label tells apart several calls in one test.
void expectVec(const Vec3& v, float x, float y, float z, const char* what = "")
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

Matrix4 identity4()
{
    // Counts on a default Matrix4 being all zero. Storage is by columns, so the translation sits
    // in elements 12 to 14.
    Matrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

} // namespace

TEST(RayParallelogram, HitsAnywhereInTheParallelogramAhead)
{
    // Unit square at z = 0 seen from z = 5 looking down.
    struct Case {
        // Start and direction of the ray; t is the distance in multiples of the direction. From z
        // = 2 with direction -2 the plane is reached at t = 1. A miss overwrites t with -1, which
        // the preset 42 makes visible.
        float sx, sy, sz, dx, dy, dz;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {0.9f, 0.9f, 5, 0, 0, -1, true, 5},     // outside the first triangle, inside the quad
        {0.5f, 0.5f, 2, 0, 0, -2, true, 1},     // t is in direction lengths
        {0.5f, 0.5f, 0, 0, 0, -1, false, -1},   // start on the plane
        {0.5f, 0.5f, 5, 0, 0, 1, false, -1},    // pointing away
        {1.5f, 0.5f, 5, 0, 0, -1, false, -1},   // u > 1
        {0.5f, -0.1f, 5, 0, 0, -1, false, -1},  // v < 0
        {0.5f, 0.5f, 5, 1, 0, 0, false, -1},    // parallel to the plane
    };
    for (const Case& c : cases) {
        float t = 42.0f;
        EXPECT_EQ(rayParallelogramIntersection(t, 0, 0, 0, 1, 0, 0, 0, 1, 0, c.sx, c.sy, c.sz, c.dx, c.dy, c.dz),
                  c.hit)
            << c.sx << "," << c.sy << "," << c.sz;
        EXPECT_EQ(t, c.t);
    }
}

TEST(RayBox, NearestFaceWinsWhenAHitPointIsWanted)
{
    struct Case {
        // The nearest face ahead must win whatever order the faces are tried in. In the last case
        // the ray starts at y = 5 and falls 0.5 per unit of t, so it meets the top face y = 2 at t
        // = 3 / 0.5 = 6.
        float sx, sy, sz, dx, dy, dz;
        float t, hx, hy, hz;
    };
    // Box (0,0,0)-(2,2,2).
    const Case cases[] = {
        {1, 1, -5, 0, 0, 1, 5, 1, 1, 0},   // near face is the first one tried
        {1, 1, 10, 0, 0, -1, 8, 1, 1, 2},  // near face is tried after the far one
        {1, 1, 1, 1, 0, 0, 1, 2, 1, 1},    // from inside: the exit face
        {-3, 1.5f, 1, 1, 0, 0, 3, 0, 1.5f, 1},
        {1, 5, 1, 0, -0.5f, 0, 6, 1, 2, 1},
    };
    for (const Case& c : cases) {
        float t = 0.0f;
        Vec3 hit;
        ASSERT_TRUE(rayBoxIntersection(&t, &hit, 0, 0, 0, 2, 2, 2, c.sx, c.sy, c.sz, c.dx, c.dy, c.dz));
        EXPECT_EQ(t, c.t);
        expectVec(hit, c.hx, c.hy, c.hz);

        // t may be null while a hit point is wanted; the search must still find the nearest face.
        Vec3 only;
        ASSERT_TRUE(rayBoxIntersection(nullptr, &only, 0, 0, 0, 2, 2, 2, c.sx, c.sy, c.sz, c.dx, c.dy, c.dz));
        expectVec(only, c.hx, c.hy, c.hz);
    }
}

TEST(RayBox, AnyHitWithoutHitPointLeavesTUnwritten)
{
    // A null hit pointer asks only whether the box is hit, so the caller may not read t even after
    // a true result.
    float t = 123.0f;
    EXPECT_TRUE(rayBoxIntersection(&t, nullptr, 0, 0, 0, 2, 2, 2, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ(t, 123.0f);
}

TEST(RayBox, MissesAndFarHits)
{
    float t = 123.0f;
    Vec3 hit{9, 9, 9};
    // The first ray passes beside the box and the second starts beyond it and moves away. Neither
    // may touch t or hit.
    EXPECT_FALSE(rayBoxIntersection(&t, &hit, 0, 0, 0, 2, 2, 2, 5, 5, -5, 0, 0, 1));
    EXPECT_FALSE(rayBoxIntersection(&t, &hit, 0, 0, 0, 2, 2, 2, 1, 1, 5, 0, 0, 1));
    EXPECT_EQ(t, 123.0f);
    expectVec(hit, 9, 9, 9);

    // Faces 2e9 away are ignored when a hit point is wanted, but count as any-hit.
    EXPECT_FALSE(rayBoxIntersection(&t, &hit, 0, 0, 0, 2, 2, 2, 1, 1, -2e9f, 0, 0, 1));
    EXPECT_EQ(t, 123.0f);
    EXPECT_TRUE(rayBoxIntersection(nullptr, nullptr, 0, 0, 0, 2, 2, 2, 1, 1, -2e9f, 0, 0, 1));
}

TEST(RayHitsSphere, WholeLineCountsIncludingTangents)
{
    // The test is the distance from the centre to the infinite line, not to the ray, so a sphere
    // behind the start counts. A distance equal to the radius is a hit: 1 against 1 passes, 3
    // against 1 does not.
    struct Case {
        float cx, cy, cz, r;
        bool hit;
    };
    // Ray from the origin along +x.
    const Case cases[] = {
        {5, 0, 0, 1, true},    // ahead
        {-5, 0, 0, 1, true},   // directly behind the start
        {5, 1, 0, 1, true},    // tangent
        {5, 3, 0, 1, false},   // beside
        {0, 0, 0, 0.5f, true}, // start inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(rayHitsSphere(0, 0, 0, 1, 0, 0, c.cx, c.cy, c.cz, c.r), c.hit) << c.cx << "," << c.cy;
}

TEST(CollisionTriangleTest, HitsInsideTheTriangleAheadOfTheStart)
{
    CollisionTriangle tri;
    tri.set(0, 0, 0, 1, 0, 0, 0, 1, 0);
    expectVec(tri.edge1, 1, 0, 0, "edge1");
    expectVec(tri.edge2, 0, 1, 0, "edge2");

    Vec3 hit;
    EXPECT_TRUE(tri.intersectRay(hit, 0.25f, 0.25f, 5, 0, 0, -1));
    expectVec(hit, 0.25f, 0.25f, 0);
    // A direction shorter than the distance still hits beyond its end.
    EXPECT_TRUE(tri.intersectRay(hit, 0.5f, 0.25f, 4, 0, 0, -0.5f));
    expectVec(hit, 0.5f, 0.25f, 0);

    // Here u + v is 1.8, above the limit of 1 for a triangle, though each alone is below 1.
    EXPECT_FALSE(tri.intersectRay(hit, 0.9f, 0.9f, 5, 0, 0, -1));   // in the square, not the triangle
    EXPECT_FALSE(tri.intersectRay(hit, 0.25f, 0.25f, -5, 0, 0, -1)); // behind
    EXPECT_FALSE(tri.intersectRay(hit, 0.25f, 0.25f, 0, 0, 0, -1));  // on the plane
    EXPECT_FALSE(tri.intersectRay(hit, 0.25f, 0.25f, 5, 1, 0, 0));   // parallel

    tri.clear();
    expectVec(tri.a, 0, 0, 0, "a");
    expectVec(tri.b, 0, 0, 0, "b");
    expectVec(tri.c, 0, 0, 0, "c");
}

TEST(OrientedBoxTest, CornerAndFaceOrder)
{
    OrientedBox box(1, 2, 3, 2, 4, 7);
    // The index works as three bits: 1 picks the larger y, 2 the larger x and 4 the larger z.
    // Corner 6 is therefore (2, 2, 7), with only y at its minimum.
    const float corners[8][3] = {{1, 2, 3}, {1, 4, 3}, {2, 2, 3}, {2, 4, 3},
                                 {1, 2, 7}, {1, 4, 7}, {2, 2, 7}, {2, 4, 7}};
    for (int i = 0; i < 8; ++i)
        expectVec(box.corners[i], corners[i][0], corners[i][1], corners[i][2], "corner");
    const float unit[6][3] = {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 6; ++i)
        expectVec(box.normals[i], unit[i][0], unit[i][1], unit[i][2], "unit normal");

    // Extents 1, 2, 4: each cross product's length shows which edges it used.
    box.computeNormals();
    // The products are not normalised, so a length is the area of the face: 1 * 2 = 2 for z, 2 * 4
    // = 8 for x and 1 * 4 = 4 for y. Face order stays -z, -x, -y, +x, +z, +y.
    const float crossed[6][3] = {{0, 0, -2}, {-8, 0, 0}, {0, -4, 0}, {8, 0, 0}, {0, 0, 2}, {0, 4, 0}};
    for (int i = 0; i < 6; ++i)
        expectVec(box.normals[i], crossed[i][0], crossed[i][1], crossed[i][2], "computed normal");
}

TEST(OrientedBoxTest, TransformUsesTheInverseTransposeForNormals)
{
    // Shear x += y, then move by (5, 0, 0).
    Matrix4 m = identity4();
    m.m[4] = 1.0f;
    m.m[12] = 5.0f;
    OrientedBox box(0, 0, 0, 1, 1, 1);
    box.transform(m);
    // Corner 1 is (0, 1, 0); the shear makes x = 0 + 1 and the move adds 5, giving 6. The +x
    // normal becomes (1, -1, 0), square to the slanted face but no longer of unit length.
    expectVec(box.corners[1], 6, 1, 0, "corner 1");
    expectVec(box.corners[7], 7, 1, 1, "corner 7");
    expectVec(box.normals[3], 1, -1, 0, "+x face"); // a plain transform would keep (1, 0, 0)
    expectVec(box.normals[5], 0, 1, 0, "+y face");

    const Vec3 inside[1] = {{6.0f, 0.5f, 0.5f}};   // (0.5, 0.5, 0.5) moved
    // At y = 0.5 the slanted -x face lies at x = 5.5, so 5.2 is outside although the box's lowest
    // x is 5.
    const Vec3 outside[1] = {{5.2f, 0.5f, 0.5f}};  // left of the sheared -x face
    EXPECT_FALSE(orientedBoxSeparatesPoints(box, inside, 1));
    EXPECT_TRUE(orientedBoxSeparatesPoints(box, outside, 1));
}

TEST(OrientedBoxTest, IntersectionOfBoxes)
{
    const OrientedBox a(0, 0, 0, 1, 1, 1);
    struct Case {
        float x0, y0, z0, x1, y1, z1;
        bool intersects;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f, true}, // overlapping
        {0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, true}, // inside
        {-1, -1, -1, 2, 2, 2, true},                  // around
        {1, 0, 0, 2, 1, 1, false},                    // sharing a face
        {0, 1, 0, 1, 2, 1, false},                    // sharing a face above
        {3, 3, 3, 4, 4, 4, false},                    // apart
    };
    for (const Case& c : cases) {
        const OrientedBox b(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1);
        EXPECT_EQ(orientedBoxesIntersect(a, b), c.intersects) << c.x0 << "," << c.y0 << "," << c.z0;
        // Each box's faces are tried against the other's corners, so swapping the arguments must
        // not change the answer.
        EXPECT_EQ(orientedBoxesIntersect(b, a), c.intersects);
    }
    // A point set lying on a face counts as separated by it.
    const Vec3 onFace[2] = {{1, 0.2f, 0.2f}, {1, 0.8f, 0.9f}};
    EXPECT_TRUE(orientedBoxSeparatesPoints(a, onFace, 2));
    // One point outside is not enough: a face separates only when the whole set lies on or beyond
    // it.
    const Vec3 spanning[2] = {{1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    EXPECT_FALSE(orientedBoxSeparatesPoints(a, spanning, 2));
}

TEST(BoundingVolumeTest, FlatAxesGrowToATenth)
{
    BoundingVolume v;
    v.init(1, 2, 3, 1, 2, 3);
    expectVec(v.extents, 0.1f, 0.1f, 0.1f, "extents");
    EXPECT_EQ(v.volume, std::bit_cast<float>(0x3A83126Fu)); // 0.1f * 0.1f * 0.1f
    expectVec(v.min, 1, 2, 3, "min");
    expectVec(v.max, 1, 2, 3, "max");
    expectVec(v.corners[0], 1, 2, 3, "corner 0");
    expectVec(v.corners[7], 1 + 0.1f, 2 + 0.1f, 3 + 0.1f, "corner 7");

    BoundingVolume thin;
    // The y size of 0.05 is below the minimum, so its extent becomes 0.1. The upper corners are
    // pushed 0.1 past max, to 0.05 + 0.1 = 0.15, while the lower ones stay at 0 and min and max
    // keep the values passed in.
    thin.init(0, 0, 0, 2, 0.05f, 3);
    expectVec(thin.extents, 2, 0.1f, 3, "thin extents");
    EXPECT_EQ(thin.volume, std::bit_cast<float>(0x3F19999Au)); // 2 * 0.1f * 3
    expectVec(thin.max, 2, 0.05f, 3, "thin max");
    expectVec(thin.corners[7], 2, std::bit_cast<float>(0x3E19999Au), 3, "thin corner 7");
    expectVec(thin.corners[6], 2, 0, 3, "thin corner 6");
}

TEST(BoundingVolumeTest, BoxVisibilityBeforeAndAfterATransform)
{
    BoundingVolume v;
    v.init(0, 0, 0, 10, 10, 10);
    v.computeNormals();
    struct Case {
        float x0, y0, z0, x1, y1, z1;
        bool visible;
    };
    const Case cases[] = {
        {2, 2, 2, 3, 3, 3, true},
        {9, 9, 9, 11, 11, 11, true},
        {-5, -5, -5, 15, 15, 15, true},
        {10, 0, 0, 12, 10, 10, false},
        {20, 2, 2, 21, 3, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxIntersectsVolume(v, OrientedBox(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1)), c.visible)
            << c.x0 << "," << c.y0 << "," << c.z0;

    Matrix4 move = identity4();
    move.m[12] = 20.0f;
    v.transform(move);
    EXPECT_TRUE(boxIntersectsVolume(v, OrientedBox(25, 5, 5, 26, 6, 6)));
    EXPECT_FALSE(boxIntersectsVolume(v, OrientedBox(2, 2, 2, 3, 3, 3)));
    // A transform moves the corners and normals only. min, max and volume still describe the box
    // given to init(), so they cannot serve as bounds after a move.
    expectVec(v.min, 0, 0, 0, "min kept");
    expectVec(v.max, 10, 10, 10, "max kept");
    EXPECT_EQ(v.volume, 1000.0f);
}
