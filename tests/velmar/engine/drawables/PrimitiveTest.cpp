/*
 * Checks mesh drawables by editing them or building shapes, then reading back the stored indices,
 * packed normals, texture coordinates and bounds. The later tests follow a node further along its
 * path: culling, ray tests, submission to a render queue, material state and shadow data. Nodes
 * made with add() sit under the fixture's root layer, while those made with own() stand alone.
 * Shape parameters are plain fields, so a change to one reaches the vertices only when
 * beforeSubmit() runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Cylinder.h"
#include "velmar/engine/drawables/Primitive.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"

namespace {

using Indices = std::vector<uint16_t>;

class PrimitiveTest : public DrawablesTest {};

// The two ways of adding differ in order: addTriangle() swaps its last two indices, while
// addQuad() keeps the caller's order and splits along the diagonal from its first to its third
// corner.
TEST_F(PrimitiveTest, EditingKeepsTheStoredOrderAndIgnoresIndicesBeyondTheCount)
{
    auto* p = own(new Primitive());
    p->addTriangle(0, 1, 2);
    EXPECT_EQ(storedTriangles(*p), (Indices{0, 2, 1}));
    p->addQuad(0, 1, 2, 3);
    EXPECT_EQ(storedTriangles(*p), (Indices{0, 2, 1, 0, 1, 2, 0, 2, 3}));
    p->removeTriangle(3);   // beyond the count
    p->removeTriangle(-1);
    EXPECT_EQ(p->getTriangleCount(), 3);
    // Later triangles move down to close the gap, so the two halves of the quad become numbers 0
    // and 1.
    p->removeTriangle(0);
    EXPECT_EQ(storedTriangles(*p), (Indices{0, 1, 2, 0, 2, 3}));
    // With two triangles left, 1 < 1 fails and nothing goes. The next call passes, since 0 < 1,
    // and takes both halves at once. On the empty mesh 0 < -1 fails, so the count cannot drop
    // below zero.
    p->removeQuad(1);  // needs n < count - 1
    EXPECT_EQ(p->getTriangleCount(), 2);
    p->removeQuad(0);
    EXPECT_EQ(p->getTriangleCount(), 0);
    p->removeQuad(0);
    EXPECT_EQ(p->getTriangleCount(), 0);
}

// The flag needs both a triangle and a vertex, and whichever comes last turns it on. Removing the
// last triangle does not clear it, so the flag does not prove that there is something to draw.
TEST_F(PrimitiveTest, DrawableOnceItHasTrianglesAndVertices)
{
    auto* p = own(new Primitive());
    EXPECT_FALSE(p->flags & Object3D::kDrawable);
    p->addTriangle(0, 1, 2);
    EXPECT_FALSE(p->flags & Object3D::kDrawable) << "no vertices yet";
    p->addVertex(Vec3{0, 0, 0}, nullptr, nullptr, nullptr);
    EXPECT_TRUE(p->flags & Object3D::kDrawable);
    p->removeTriangle(0);
    EXPECT_TRUE(p->flags & Object3D::kDrawable) << "once on it stays on";
}

TEST_F(PrimitiveTest, VertexNormalsBecomeBytesWithAnArithmeticShift)
{
    auto* p = own(new Primitive());
    const Vec3 normals[] = {{1, 0, -1}, {0.5f, -0.5f, 0}};
    for (const Vec3& n : normals)
        p->addVertex(Vec3{}, &n, nullptr, nullptr);
    p->addVertex(Vec3{}, nullptr, nullptr, nullptr);
    // Each component is scaled by 255, truncated, lowered by 1 and shifted right. So 1 gives 254
    // >> 1 = 127, 0 gives -1 >> 1 = -1 because the shift rounds downwards, and -1 gives -256 >> 1
    // = -128.
    EXPECT_EQ(normalBytesAt(*p, 0), (std::vector<int>{127, -1, -128}));
    // (int)(127.5) - 1 = 126 >> 1 = 63; (int)(-127.5) - 1 = -128 >> 1 = -64.
    EXPECT_EQ(normalBytesAt(*p, 1), (std::vector<int>{63, -64, -1}));
    // A vertex added without a normal gets true zero bytes here, where a packed zero component
    // would read -1.
    EXPECT_EQ(normalBytesAt(*p, 2), (std::vector<int>{0, 0, 127})) << "the default normal";
    EXPECT_EQ(sourceUVAt(*p, 2).x, 0.0f);
    EXPECT_TRUE(p->needsUVMapping());
}

TEST_F(PrimitiveTest, FaceNormalsFollowTheStoredOrder)
{
    auto* p = own(new Primitive());
    p->addVertex(Vec3{0, 0, 0}, nullptr, nullptr, nullptr);
    p->addVertex(Vec3{1, 0, 0}, nullptr, nullptr, nullptr);
    p->addVertex(Vec3{0, 1, 0}, nullptr, nullptr, nullptr);
    p->addQuad(0, 1, 2, 2);  // (0, 1, 2) faces +z; (0, 2, 2) is degenerate
    // The quad already supplied triangles 0 and 1, so this one is number 2. Face normals take
    // three bytes each without padding, which is why its normal is read from n[6].
    p->addTriangle(0, 1, 2); // stored (0, 2, 1): faces -z
    p->buildFaceNormals();
    const int8_t* n = p->getFaceNormals();
    // (int)((1 * 255 - 1) * 0.5) = 127; (int)((-255 - 1) * 0.5) = -128; 0 gives (int)(-0.5) = 0.
    EXPECT_EQ((std::vector<int>{n[0], n[1], n[2]}), (std::vector<int>{0, 0, 127}));
    EXPECT_EQ((std::vector<int>{n[6], n[7], n[8]}), (std::vector<int>{0, 0, -128}));
    EXPECT_FALSE(p->areFaceNormalsStale());
    // Adding a triangle marks both the face normals and the neighbour data as stale. After an
    // edit, buildFaceNormals() has to run again before the normals match the mesh.
    p->addTriangle(0, 1, 2);
    EXPECT_TRUE(p->areFaceNormalsStale()) << "a new triangle needs its normal";
    EXPECT_TRUE(p->areNeighboursStale());
}

// All x values lie below zero, so a maximum that started from 0 would come out as 0 instead of -3.
TEST_F(PrimitiveTest, BoundsCoverThePositionsEvenWhenAllAreNegative)
{
    auto* p = own(new Primitive());
    p->addVertex(Vec3{-5, 1, 2}, nullptr, nullptr, nullptr);
    p->addVertex(Vec3{-3, -1, 4}, nullptr, nullptr, nullptr);
    p->computeBounds();
    p->setBoundingSphere();
    EXPECT_EQ(p->getBoundsMax().x, -3.0f);
    EXPECT_EQ(p->getBoundsMin().x, -5.0f);
    EXPECT_EQ(p->width, 2.0f);
    EXPECT_EQ(p->height, 2.0f);
    EXPECT_EQ(p->depth, 2.0f);
    EXPECT_FLOAT_EQ(p->getSphereCentre().x, -4.0f);
    // The radius is half the diagonal of the bounds. The box measures 2 on each axis, so its half
    // extents are (1, 1, 1) and their length is sqrt(3).
    EXPECT_FLOAT_EQ(p->getSphereRadius(), std::sqrt(3.0f));
    // A single point still has a radius.
    auto* dot = own(new Primitive());
    dot->addVertex(Vec3{1, 1, 1}, nullptr, nullptr, nullptr);
    dot->computeBounds();
    dot->setBoundingSphere();
    // The bounds of one point have no extent, so half their diagonal would be 0. The radius comes
    // out as sqrt(0.001), about 0.032, instead.
    EXPECT_FLOAT_EQ(dot->getSphereRadius(), std::sqrt(0.001f));
}

// ---- shapes --------------------------------------------------------------------------

TEST_F(PrimitiveTest, ClosedShapesAreWoundConsistentlyAndFaceOutward)
{
    Box box("", 0, false, 2.0f, 3.0f, 5.0f);
    Box insideBox("", 1, true, 2.0f, 3.0f, 5.0f);
    Cylinder cylinder(6, 1.0f, 2.0f, 3.0f);
    // The narrow end has radius 0.01, not 0, so its ring vertices stay apart and the cap there
    // keeps triangles with some area.
    Cylinder cone(5, 0.01f, 1.0f, 2.0f);
    Sphere sphere(8, 6, 2.0f);
    // The smallest case: two poles and a single ring of three segments between them.
    Sphere coarse(3, 2, 1.0f);
    struct Case {
        const char* name;
        const Primitive* shape;
        // A point inside the shape, against which a face is judged to look inward or outward.
        // Boxes start at the origin and cylinders stand on y = 0, so their centres are offset by
        // half their size, while a sphere is centred on the origin.
        Vec3 centre;
    };
    const Case cases[] = {{"box", &box, {1.0f, 1.5f, 2.5f}},
                          {"inside box", &insideBox, {1.0f, 1.5f, 2.5f}},
                          {"cylinder", &cylinder, {0.0f, 1.5f, 0.0f}},
                          {"cone", &cone, {0.0f, 1.0f, 0.0f}},
                          {"sphere", &sphere, {0.0f, 0.0f, 0.0f}},
                          {"coarse sphere", &coarse, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases) {
        // Both checks are needed. A closed mesh turned wholly inside out still has edges that
        // agree with each other, and only the test against the centre would notice it.
        const std::vector<std::string> faults = windingFaults(*c.shape);
        EXPECT_TRUE(faults.empty()) << c.name << ": " << faults.size() << " bad edges, first "
                                    << (faults.empty() ? "" : faults.front());
        EXPECT_EQ(inwardFaces(*c.shape, c.centre), 0) << c.name;
    }
}

TEST_F(PrimitiveTest, InsideBoxTurnsOnlyItsNormals)
{
    Box outside("", 1, false, 1.0f, 1.0f, 1.0f);
    Box inside("", 1, true, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(storedTriangles(outside), storedTriangles(inside));
    // Vertex 0 belongs to the z = 0 face, whose outward normal is (0, 0, -1). The inside box has
    // (0, 0, 1) there, so only the last byte changes, from -128 to 127, and the index order stays
    // as it was.
    EXPECT_EQ(normalBytesAt(outside, 0), (std::vector<int>{-1, -1, -128}));
    EXPECT_EQ(normalBytesAt(inside, 0), (std::vector<int>{-1, -1, 127}));
}

TEST_F(PrimitiveTest, BoxCrossLayoutPlacesEachFaceInItsCell)
{
    Box box("", 0, false, 2.0f, 3.0f, 5.0f);
    // Six faces with four vertices each. Corners are not shared between faces, because each face
    // needs its own normal and texture coordinates.
    ASSERT_EQ(box.getVertexCount(), 24);
    ASSERT_EQ(box.getTriangleCount(), 12);
    // Returns the smallest and largest u and v over one face's four vertices. The starting values
    // 2 and -1 lie outside the 0 to 1 range, so the first vertex replaces them all.
    auto span = [&](uint32_t first) {
        float u0 = 2, u1 = -1, v0 = 2, v1 = -1;
        for (uint32_t i = first; i < first + 4; ++i) {
            const Vec2 uv = sourceUVAt(box, i);
            u0 = std::min(u0, uv.x), u1 = std::max(u1, uv.x), v0 = std::min(v0, uv.y), v1 = std::max(v1, uv.y);
        }
        return std::vector<float>{u0, u1, v0, v1};
    };
    // u1 = 3/8, u2 = 5/8; with G = 16: a = 5/16, c = 11/16, b = 1/2.
    EXPECT_EQ(span(0), (std::vector<float>{0.375f, 0.625f, 0.0f, 0.3125f}));   // z = 0
    EXPECT_EQ(span(4), (std::vector<float>{0.375f, 0.625f, 0.5f, 0.6875f}));   // z = d
    // The x faces lie on their side in the layout: u runs along the height and v along the depth.
    // The u span is 3/8 for height 3 out of 3 + 2 + 3, and the v span is 5/16 for depth 5 out of
    // 16.
    EXPECT_EQ(span(16), (std::vector<float>{0.625f, 1.0f, 0.6875f, 1.0f}));    // x = w
    EXPECT_EQ(span(20), (std::vector<float>{0.0f, 0.375f, 0.6875f, 1.0f}));    // x = 0
    EXPECT_EQ(box.getBoundsMax().z, 5.0f);
    EXPECT_FLOAT_EQ(box.getSphereRadius(), 0.5f * std::sqrt(4.0f + 9.0f + 25.0f));
    EXPECT_TRUE(box.flags & Object3D::kDrawable);
    EXPECT_EQ(box.getMainRenderData()->getIndexBuffer()->indexCount, 36u);
}

// The box keeps one corner at the origin, so each vertex coordinate is either 0 or the full
// dimension. Resizing moves only the far ones.
TEST_F(PrimitiveTest, BoxDimensionChangesMoveTheFarVertices)
{
    Box* box = add(new Box("", 1, false, 2.0f, 2.0f, 2.0f));
    box->width = 0.0f;
    box->depth = 4.0f;
    // Applies the edited fields and writes corrected values back: a width of 0 becomes 0.01, so
    // the box never goes flat here.
    box->beforeSubmit();
    EXPECT_EQ(box->width, 0.01f);
    for (int i = 0; i < box->getVertexCount(); ++i) {
        const Vec3 v = vertexAt(*box, static_cast<uint32_t>(i));
        EXPECT_TRUE(v.x == 0.0f || v.x == 0.01f) << i;
        EXPECT_TRUE(v.y == 0.0f || v.y == 2.0f) << i;
        EXPECT_TRUE(v.z == 0.0f || v.z == 4.0f) << i;
    }
    // beforeSubmit() moves the vertices but only marks the bounds as dirty. Code that reads the
    // bounds straight after a resize would still get the old ones; isCulled() brings them up to
    // date.
    EXPECT_TRUE(box->areBoundsDirty());
    box->isCulled();  // refreshes the bounds
    EXPECT_EQ(box->getBoundsMax().x, 0.01f);
    EXPECT_EQ(box->getBoundsMax().z, 4.0f);
}

TEST_F(PrimitiveTest, TubeRingAndSeam)
{
    Tube tube(4, false, 1.0f, 2.0f, 3.0f, 1.0f);
    // Vertices come in pairs, top ring at even and bottom ring at odd indices. Four segments need
    // five pairs, because the first pair is repeated at the seam so that u can reach 1 there
    // instead of jumping back.
    ASSERT_EQ(tube.getVertexCount(), 10);
    EXPECT_EQ(tube.getTriangleCount(), 8);
    EXPECT_FLOAT_EQ(sourceUVAt(tube, 0).x, 0.005f);
    EXPECT_FLOAT_EQ(sourceUVAt(tube, 2).x, 0.25f);
    EXPECT_FLOAT_EQ(sourceUVAt(tube, 8).x, 1.0f);
    EXPECT_FLOAT_EQ(sourceUVAt(tube, 9).y, 0.0f);
    const Vec3 top1 = vertexAt(tube, 2), bottom1 = vertexAt(tube, 3), seam = vertexAt(tube, 9);
    EXPECT_NEAR(top1.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(top1.z, 1.0f);
    EXPECT_FLOAT_EQ(top1.y, 3.0f);
    EXPECT_FLOAT_EQ(bottom1.z, 2.0f);
    EXPECT_EQ(seam.x, 2.0f);
    // The normal points straight outward although the wall slopes from radius 1 to radius 2. A
    // normal that followed the slope would have a y byte well above -1.
    EXPECT_EQ(normalBytesAt(tube, 8), (std::vector<int>{127, -1, -1}));
    EXPECT_EQ(tube.getBoundsMin().x, -2.0f);
    EXPECT_EQ(tube.getBoundsMax().y, 3.0f);
    // The sphere is centred at half height and reaches the rim of the wider ring: sqrt(2 * 2 + 1.5
    // * 1.5) = 2.5. That is tighter than half the diagonal of the bounding box.
    EXPECT_FLOAT_EQ(tube.getSphereRadius(), std::sqrt(4.0f + 2.25f));

    Tube bare(2, true, 1.0f, 1.0f, 1.0f, 1.0f);
    // Fewer than three segments cannot enclose anything, so 2 is raised to 3 even when no mesh is
    // built.
    EXPECT_EQ(bare.segments, 3);
    EXPECT_EQ(bare.getVertexCount(), 0) << "skip-generation builds nothing";
    Cylinder cylinder(4, 1.0f, 1.0f, 1.0f);
    // The wall has 10 vertices and 8 triangles, as for the tube above. The two caps together add
    // another 10 and 8.
    EXPECT_EQ(cylinder.getVertexCount(), 20);
    EXPECT_EQ(cylinder.getTriangleCount(), 16);
}

// A new radius or height moves the existing vertices and keeps their count, while a new segment
// count builds another mesh.
TEST_F(PrimitiveTest, TubeParameterChangesRescaleOrRebuild)
{
    Cylinder cylinder(4, 1.0f, 2.0f, 3.0f);
    cylinder.topRadius = 0.5f;
    // A negative height is raised to 0.01 when it is applied, as the top ring's y shows below.
    cylinder.tubeHeight = -1.0f;
    cylinder.beforeSubmit();
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 0).x, 0.5f);           // top ring
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 0).y, 0.01f);
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 1).x, 2.0f);           // bottom ring untouched
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 12).x, 0.5f);          // top cap vertex, even too
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 12).y, 0.01f);
    EXPECT_EQ(cylinder.getVertexCount(), 20);
    // Six segments give 2 * 7 = 14 wall vertices plus 14 for the caps, and 12 + 12 triangles.
    // Triangles left over from the four-segment mesh would show up in these counts.
    cylinder.segments = 6;
    cylinder.beforeSubmit();
    EXPECT_EQ(cylinder.getVertexCount(), 28);
    EXPECT_EQ(cylinder.getTriangleCount(), 24);
    EXPECT_TRUE(windingFaults(cylinder).empty());
    EXPECT_FLOAT_EQ(vertexAt(cylinder, 0).x, 0.5f) << "the new mesh takes every parameter";
}

TEST_F(PrimitiveTest, SphereLayout)
{
    Sphere sphere(4, 3, 2.0f);
    // Each pole is a single vertex, first the bottom and last the top. Between them lie rings - 1
    // = 2 rings of segments + 1 = 5 vertices, so 1 + 2 * 5 + 1 = 12.
    ASSERT_EQ(sphere.getVertexCount(), 12);
    // The poles are joined by fans of 4 triangles each, and the band between the two rings takes 4
    // * 2 = 8.
    EXPECT_EQ(sphere.getTriangleCount(), 16);
    EXPECT_FLOAT_EQ(vertexAt(sphere, 0).y, -2.0f);
    EXPECT_FLOAT_EQ(vertexAt(sphere, 11).y, 2.0f);
    EXPECT_EQ(sourceUVAt(sphere, 11).x, 0.0f) << "a pole has only j = 0";
    EXPECT_EQ(sourceUVAt(sphere, 11).y, 1.0f);
    // Every ring vertex but the seam copy has a place of its own.
    std::set<PointKey> places;
    for (uint32_t i = 0; i < 12; ++i)
        places.insert(pointKey(vertexAt(sphere, i)));
    // The 12 vertices include one seam copy in each of the two rings, which leaves 10 distinct
    // places.
    EXPECT_EQ(places.size(), 10u);
    const Vec3 v = vertexAt(sphere, 2);  // ring 1, j = 1: a quarter turn
    EXPECT_NEAR(v.x, 2.0f * std::sin(3.1415927f / 3.0f), 1e-5f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    EXPECT_EQ(sphere.width, 4.0f);
    EXPECT_EQ(sphere.getSphereRadius(), 2.0f);
}

// Locking holds back a rescale without losing it. The new radius stays in its field, and the first
// beforeSubmit() after unlocking applies it without a second assignment.
TEST_F(PrimitiveTest, SphereRescalesUnlessLocked)
{
    Sphere sphere(4, 3, 2.0f);
    sphere.locked = true;
    sphere.radius = 4.0f;
    sphere.beforeSubmit();
    EXPECT_FLOAT_EQ(vertexAt(sphere, 11).y, 2.0f);
    sphere.locked = false;
    sphere.beforeSubmit();
    EXPECT_FLOAT_EQ(vertexAt(sphere, 11).y, 4.0f);
    // One ring would leave no vertices between the poles, so the count is raised to 2. That leaves
    // a single ring of 5 vertices and two fans of 4 triangles.
    sphere.rings = 1;
    sphere.beforeSubmit();
    EXPECT_EQ(sphere.rings, 2);
    EXPECT_EQ(sphere.getVertexCount(), 2 + 1 * 5);
    EXPECT_EQ(sphere.getTriangleCount(), 8);
}

TEST_F(PrimitiveTest, QuadTakesItsCornersInOrder)
{
    const float corners[12] = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    Quad quad(corners, uvs);
    // The corners run anticlockwise seen from +z and are split as addQuad() does it, which gives
    // the +z normal checked below.
    EXPECT_EQ(storedTriangles(quad), (Indices{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad.width, 2.0f);
    EXPECT_EQ(quad.height, 1.0f);
    EXPECT_EQ(normalBytesAt(quad, 3), (std::vector<int>{-1, -1, 127}));
    EXPECT_EQ(sourceUVAt(quad, 2).y, 1.0f);
}

// ---- texture coordinates, culling and ray tests -----------------------------------------

TEST_F(PrimitiveTest, TextureRegionMapsTheSourceCoordinates)
{
    fakeLoadedTexture("atlas.png", 256, 128);
    auto* p = add(new Primitive());
    const Vec2 uv{1.0f, 1.0f};
    p->addVertex(Vec3{}, nullptr, &uv, nullptr);
    p->setTexture("atlas.png");
    p->setTextureRegion(64, 32, 64, 32);
    EXPECT_TRUE(p->needsUVMapping());
    // The region's vertical position is turned over for v: the offset is 1 - 0.25 - 0.25 = 0.5,
    // and the scaled 0.25 brings it to 0.75. Mapping also clears the request that
    // setTextureRegion() leaves pending.
    p->applyTextureRegionToUVs();
    const float* drawn = reinterpret_cast<const float*>(p->getTexCoordArray()->getData());
    // u = 1 * 64/256 + 64/256; v = 1 * 32/128 + (1 - 32/128 - 32/128).
    EXPECT_FLOAT_EQ(drawn[0], 0.5f);
    EXPECT_FLOAT_EQ(drawn[1], 0.75f);
    EXPECT_FALSE(p->needsUVMapping());
    EXPECT_TRUE(p->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureTexture));
    p->removeTexture();
}

TEST_F(PrimitiveTest, CulledBySphereAgainstTheCamera)
{
    Sphere* ahead = add(new Sphere(6, 4, 1.0f));
    ahead->setPosition(0, 0, -50);
    Sphere* behind = add(new Sphere(6, 4, 1.0f));
    behind->setPosition(0, 0, 50);
    Sphere* far = add(new Sphere(6, 4, 1.0f));
    far->setPosition(0, 0, -500);
    // This sphere lies ahead of the camera like the first one, but its distance of 500 exceeds its
    // own limit of 100.
    far->setDrawDistance(100.0f);
    for (Sphere* s : {ahead, behind, far})
        settle(s);
    EXPECT_FALSE(ahead->isCulled());
    EXPECT_TRUE(behind->isCulled());
    EXPECT_TRUE(far->isCulled());
    auto* loose = own(new Sphere(6, 4, 1.0f));
    EXPECT_FALSE(loose->isCulled()) << "no layer, no camera: never culled";
}

TEST_F(PrimitiveTest, RayTestsHitTheBoxOrTheTriangles)
{
    Sphere* sphere = add(new Sphere(16, 12, 1.0f));
    sphere->setPosition(10, 0, 0);
    settle(sphere);
    // Straight at the centre from +z: both forms hit the front at z = 1.
    Vec3 hit;
    // The result is a distance, not a multiple of the direction: the direction has length 2, yet
    // the answer is 10 - 1 = 9. The fourth argument selects the triangles instead of the bounding
    // box, and the tolerance is wider because flat facets can lie slightly inside the true sphere.
    const float straight = sphere->intersectSegment(Vec3{10, 0, 10}, Vec3{0, 0, -2}, &hit, true, false);
    EXPECT_NEAR(straight, 9.0f, 0.02f);
    EXPECT_NEAR(hit.x, 10.0f, 1e-3f);
    EXPECT_NEAR(hit.z, 1.0f, 0.02f);
    EXPECT_NEAR(sphere->intersectSegment(Vec3{10, 0, 10}, Vec3{0, 0, -1}, &hit, false, false), 9.0f, 1e-4f);
    // Through a corner of the bounds: the box is hit, the sphere is missed.
    const Vec3 corner{10.95f, 0.95f, 10.0f};
    // The ray passes 0.95 off the centre in both x and y. That is within the box's half size of 1,
    // but sqrt(2) * 0.95 = 1.34 is outside the sphere's radius. A miss is reported as -1.
    EXPECT_GT(sphere->intersectSegment(corner, Vec3{0, 0, -1}, &hit, false, false), 0.0f);
    EXPECT_EQ(sphere->intersectSegment(corner, Vec3{0, 0, -1}, &hit, true, false), -1.0f);
    EXPECT_EQ(sphere->intersectSegment(corner, Vec3{0, 0, -1}, nullptr, false, false), 1.0f)
        << "without a hit point, a hit answers 1";
    // A child nearer the start wins.
    Sphere* child = own(new Sphere(8, 6, 0.5f));
    sphere->addChild(child);
    child->setPosition(0, 0, 4);
    settle(child);
    // The last argument brings in the children. The child's front lies at z = 4 + 0.5, so the ray
    // meets it after 5.5 units, before the parent at 9.
    EXPECT_NEAR(sphere->intersectSegment(Vec3{10, 0, 10}, Vec3{0, 0, -1}, &hit, false, true), 5.5f, 1e-4f);
    EXPECT_NEAR(hit.z, 4.5f, 1e-4f);
}

TEST_F(PrimitiveTest, IndicesPastTheVerticesAreNeverRead)
{
    auto* p = add(new Primitive());
    p->addVertex(Vec3{-1, -1, -5}, nullptr, nullptr, nullptr);
    p->addVertex(Vec3{1, -1, -5}, nullptr, nullptr, nullptr);
    p->addVertex(Vec3{0, 1, -5}, nullptr, nullptr, nullptr);
    // The mesh has three vertices, so index 900 names none of them. The triangle is still stored,
    // and each reader has to skip it: the ray test misses, the face normal stays zero and drawing
    // gets no indices.
    p->addTriangle(0, 1, 900);
    settle(p);
    Vec3 hit;
    EXPECT_EQ(p->intersectSegment(Vec3{0, 0, 0}, Vec3{0, 0, -1}, &hit, true, false), -1.0f);
    p->buildFaceNormals();
    EXPECT_EQ((std::vector<int>{p->getFaceNormals()[0], p->getFaceNormals()[1], p->getFaceNormals()[2]}),
              (std::vector<int>{0, 0, 0}));
    RenderData* data = p->getMainRenderData();
    p->submitRenderData(data);
    EXPECT_EQ(data->getIndexBuffer()->indexCount, 0u) << "nothing handed on for drawing";
    p->removeTriangle(0);
    // Stored as (0, 2, 1), this triangle faces -z, away from the start of the ray, and it still
    // counts as hit.
    p->addTriangle(0, 1, 2);
    EXPECT_GT(p->intersectSegment(Vec3{0, 0, 0}, Vec3{0, 0, -1}, &hit, true, false), 0.0f);
}

TEST_F(PrimitiveTest, SubmittedToTheQueueItsFlagsChoose)
{
    Box* box = add(new Box("", 1, false, 1, 1, 1));
    box->setPosition(0, 0, -10);
    Sphere* glass = add(new Sphere(8, 6, 1.0f));
    glass->setPosition(0, 0, -20);
    // An opacity below 1 sends the sphere to the translucent queue. Its sort depth is the distance
    // in front of the camera, so z = -20 gives a positive 20.
    glass->setColor(0xFFFFFF, 0.5f);
    settle(box);
    settle(glass);
    ++frameCounter;
    box->cullAndRender();
    glass->cullAndRender();
    RenderQueue* opaque = root->findRenderQueue("l3dOpaque");
    RenderQueue* translucent = root->findRenderQueue("l3dAlpha");
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(translucent, nullptr);
    EXPECT_FALSE(opaque->isEmpty());
    EXPECT_EQ(box->getMainRenderData()->getCachedQueue(), opaque);
    EXPECT_EQ(glass->getMainRenderData()->getCachedQueue(), translucent);
    EXPECT_FLOAT_EQ(glass->getMainRenderData()->sortDepth, 20.0f);
    EXPECT_EQ(box->getMainRenderData()->getIndexBuffer()->indexCount, 36u);
    EXPECT_FALSE(box->getMainRenderData()->renderState.hasDrawFlag(RenderState::kDrawNoDepthTest))
        << "primitives are depth-tested 3D nodes";
    root->clearRenderQueues();
}

// ---- materials and shadows -------------------------------------------------------------

TEST_F(PrimitiveTest, GlossAndSpecularSettings)
{
    auto* p = own(new Primitive());
    // A reference to the live state, so each setter's effect can be read straight after the call.
    RenderState& state = p->getMainRenderData()->renderState;
    EXPECT_EQ(state.effectPercentage, 0) << "no exponent, no gloss";
    p->setSpecularExponent(0.5f);
    EXPECT_EQ(state.effectPercentage, 50);
    EXPECT_FALSE(state.hasFeature(RenderState::kFeatureGlossMultiply));
    // The second value is added and the third multiplies, while the exponent of 0.5 set before
    // stays in force.
    p->setGlossParameters(0.0f, 0.2f, 1.5f);
    EXPECT_EQ(state.effectPercentage, 95);  // (0.5 x 1.5 + 0.2) x 100
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureGlossMultiply));
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureGlossAdd));
    p->enableSpecular();
    p->setSpecularIntensityValue(2.0f);
    EXPECT_EQ(state.specularIntensity10, 20);
    p->setSpecularMap("no_such_map.png");
    EXPECT_EQ(p->getSpecularMapName(), "");
    EXPECT_FALSE(state.hasFeature(RenderState::kFeatureSpecularMap));
    fakeLoadedTexture("shine.png", 32, 32, 11);
    p->setSpecularMap("shine.png");
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureSpecularMap));
    // A specular map takes over from the uniform intensity, which drops from 20 to 0. Clearing the
    // map turns specularity off and does not bring the earlier intensity back.
    EXPECT_EQ(state.specularIntensity10, 0);
    p->clearSpecularMap();
    EXPECT_FALSE(state.hasFeature(RenderState::kFeatureSpecularity));
    fakeLoadedTexture("sky.png", 32, 32, 12);
    p->setReflectionMap("sky.png");
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureReflectionMap));
    EXPECT_TRUE(state.isTextureSet(Primitive::kReflectionSlot));
    p->setReflectionMap("");
    EXPECT_FALSE(state.hasFeature(RenderState::kFeatureReflectionMap));
    EXPECT_FALSE(state.isTextureSet(Primitive::kReflectionSlot));
}

TEST_F(PrimitiveTest, ShadowRenderDataFollowTheModeAndTheRoles)
{
    Box* box = add(new Box("", 1, false, 1, 1, 1));
    struct Case {
        int32_t mode;
        uint8_t cascades;
        bool casts, receives;
        int32_t renderData;
        bool record;
    };
    // In mode 1 a receiver gets one render data and a caster gets a volume record. In mode 2 one
    // render data serves without cascades; with them a caster gets four and a mere receiver gets
    // none.
    const Case cases[] = {
        {0, 0, true, true, 0, false}, {1, 0, false, true, 1, false}, {1, 0, true, false, 0, true},
        {2, 0, true, true, 1, false}, {2, 1, true, false, 4, false}, {2, 1, false, true, 0, false},
    };
    // One box goes through all the rows in turn, so each row also checks that what the row before
    // it set up is gone. The third row, for example, must drop the render data of the second.
    for (const Case& c : cases) {
        fake.shadowMode = c.mode;
        fake.cascadedShadowMaps = c.cascades;
        box->setCastsShadows(c.casts, false);
        box->setReceivesShadows(c.receives, false);
        box->updateShadowReceiving();
        EXPECT_EQ(box->getShadowRenderDataCount(), c.renderData) << "mode " << c.mode;
        EXPECT_EQ(box->getShadowVolumeRecord() != nullptr, c.record) << "mode " << c.mode;
        // The receiving feature does not depend on extra render data: the last row has none and
        // still turns it on.
        EXPECT_EQ(box->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureShadowReceiving),
                  c.mode != 0 && c.receives)
            << "mode " << c.mode;
    }
    fake.shadowMode = 0;
    box->setCastsShadows(false, false);
    box->setReceivesShadows(false, false);
}

}  // namespace
