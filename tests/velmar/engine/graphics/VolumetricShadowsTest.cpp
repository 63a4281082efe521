/*
 * Checks the stencil shadow volumes geometrically and then the render target that owns them.
 * Casters are queued by pointer, writeCasters turns the queue into vertices and triangles in the
 * ring, and the first fixture points that ring at its own vectors so the output can be compared
 * index by index. The ring's counters and the queue outlive a write, so tests that write more than
 * once rewind the counters, and clear the queue when the casters change. The later tests cover
 * scale, mask creation and how the graphics front drives its own target.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/graphics/VolumetricShadowsRenderTarget.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/core/Object.h"

namespace {

using Triangles = std::vector<std::vector<int>>;

// One caster: 16-bit positions, its triangles with their face normals and
// neighbours, placed by a node of its own.
struct Caster {
    // The record holds raw pointers into this object's own members, so a Caster must stay where it
    // was built; the helpers below return it as a temporary, which C++17 constructs directly in
    // the caller's variable. The neighbours get one slot per triangle edge, three per triangle,
    // and start at -1 before the adjacency pass runs.
    Caster(const std::vector<int16_t>& xyz, const std::vector<uint16_t>& triangles, const std::vector<int8_t>& faceNormals)
        : positions(VertexAttributeArray::kNoSlot, GL_SHORT, 3, static_cast<uint32_t>(xyz.size() / 3), false),
          indices(triangles), normals(faceNormals), neighbours(triangles.size(), -1), owner(new DisplayObject())
    {
        // Storage has to exist before the copy, which writes the coordinates as tightly packed
        // triples of 16-bit values.
        positions.allocate();
        std::copy(xyz.begin(), xyz.end(), reinterpret_cast<int16_t*>(positions.getData()));
        const int count = static_cast<int>(triangles.size() / 3);
        buildTriangleAdjacency(neighbours.data(), count, indices.data());
        record.positions = &positions;
        record.owner = owner.get();
        record.triangleCount = count;
        record.indices = indices.data();
        record.faceNormals = normals.data();
        record.neighbours = neighbours.data();
    }

    VertexAttributeArray positions;
    std::vector<uint16_t> indices;
    std::vector<int8_t> normals;
    std::vector<int32_t> neighbours;
    std::unique_ptr<DisplayObject> owner;
    ShadowVolumeRecord record;
};

// A triangle in the plane y = 0 whose face looks down (-y).
Caster downTriangle()
{
    // The winding agrees with the normal: (100,0,0) x (0,0,100) points along -y. Normals are
    // signed bytes, with 127 standing for length 1.
    return Caster({0, 0, 0, 100, 0, 0, 0, 0, 100}, {0, 1, 2}, {0, -127, 0});
}

// The same triangle with its last two corners swapped, which reverses the winding and so turns the
// face up.
Caster upTriangle()
{
    return Caster({0, 0, 0, 0, 0, 100, 100, 0, 0}, {0, 1, 2}, {0, 127, 0});
}

// A closed box of 8 shared corners at +-100, 12 triangles wound outwards.
// Corner i has x = bit 0, y = bit 1, z = bit 2.
Caster box()
{
    std::vector<int16_t> xyz;
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis)
            xyz.push_back((i >> axis) & 1 ? 100 : -100);
    // The quads are listed in the same order as the normals below: +x, -x, +y, -y, +z, -z. For
    // example 1, 3, 7 and 5 all have bit 0 set and so lie at x = 100. Changing one table means
    // changing the other.
    const int quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    const int8_t faceNormals[6][3] = {{127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, -127, 0}, {0, 0, 127}, {0, 0, -127}};
    std::vector<uint16_t> triangles;
    std::vector<int8_t> normals;
    for (int f = 0; f < 6; ++f) {
        const int* q = quads[f];
        // Splits the quad along the diagonal from its first to its third corner, so 1, 3, 7, 5
        // gives 1, 3, 7 and 1, 7, 5. Both halves keep the outward winding.
        for (int v : {q[0], q[1], q[2], q[0], q[2], q[3]})
            triangles.push_back(static_cast<uint16_t>(v));
        // Normals are per triangle, not per quad, so the face's normal goes in twice.
        for (int t = 0; t < 2; ++t)
            normals.insert(normals.end(), faceNormals[f], faceNormals[f] + 3);
    }
    return Caster(xyz, triangles, normals);
}

// A point light is given by its position, with w 1.
const Vec4 kPointAbove{0.0f, 1000.0f, 0.0f, 1.0f};
// A directional light's first group: the direction towards the light, w 0.
const Vec4 kSunAbove{0.0f, 1.0f, 0.0f, 0.0f};

// Counts events for a listener that holds a pointer to it, so the listener has to be removed
// before this object goes out of scope.
struct MaskEvents {
    void hear(Event*) { ++count; }
    int count = 0;
};

// Gives each test a fresh target whose ring writes into the fixture's vectors instead of GL
// buffers.
class VolumetricShadows : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        target = std::make_unique<VolumetricShadowsRenderTarget>();
        // Four floats per vertex and three indices per triangle. The fill values differ from what
        // the tests expect, so a slot that was not written shows up in a comparison.
        vertices.assign(static_cast<size_t>(ShadowVolumeBufferRing::kVertexCapacity) * 4, -7.0f);
        indices.assign(static_cast<size_t>(ShadowVolumeBufferRing::kTriangleCapacity) * 3, 0xEEEE);
        ShadowVolumeBufferRing& ring = target->getRing();
        // The volumes go to client memory, where they can be read.
        ring.vertices = vertices.data();
        ring.indices = indices.data();
        ring.triangleCapacity = ShadowVolumeBufferRing::kTriangleCapacity;
        ring.vertexCapacity = ShadowVolumeBufferRing::kVertexCapacity;
        ring.trianglesWritten = ring.verticesWritten = 0;
    }
    void TearDown() override
    {
        // The ring's pointers refer to the fixture's vectors, so they are taken out before the
        // target is destroyed, and the target goes before the base fixture is torn down.
        target->getRing().vertices = nullptr;
        target->getRing().indices = nullptr;
        target.reset();
        GraphicsFixture::TearDown();
    }

    // Reads from the start of the index buffer up to the ring's counter, so after a rewind it
    // shows only the latest write.
    Triangles written() const
    {
        Triangles out;
        for (int t = 0; t < target->getRing().trianglesWritten; ++t)
            out.push_back({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]});
        return out;
    }
    int triangles() const { return target->getRing().trianglesWritten; }
    int ringVertices() const { return target->getRing().verticesWritten; }
    std::vector<float> vertex(int i) const { return {vertices.begin() + 4 * i, vertices.begin() + 4 * i + 4}; }

    std::unique_ptr<VolumetricShadowsRenderTarget> target;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

TEST_F(VolumetricShadows, ATriangleAwayFromAPointLightIsClosedByCapsAndThreeSides)
{
    Caster caster = downTriangle();
    target->pushCaster(&caster.record);
    target->writeCasters(1, kPointAbove);
    EXPECT_EQ(ringVertices(), 6) << "each corner at w 1 and again at w 0";
    // Corners 0, 1, 2 are ring vertices 0, 2, 4.
    const Triangles expected = {{0, 4, 2}, {1, 3, 5}, {0, 2, 1}, {2, 3, 1}, {2, 4, 3}, {4, 5, 3}, {4, 0, 5}, {0, 1, 5}};
    // The first triangle is the near cap on the w 1 vertices, with the corner order reversed; the
    // second is the far cap on the w 0 vertices. Then come two triangles for each of the three
    // edges: 1 + 1 + 6 = 8.
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(vertex(2), (std::vector<float>{100, 0, 0, 1}));
    // The w 0 copy keeps the corner's own coordinates; the light's position is not subtracted
    // here.
    EXPECT_EQ(vertex(3), (std::vector<float>{100, 0, 0, 0}));

    // Writing does not empty the queue, so rewinding the counters is enough to write the same
    // caster again.
    target->getRing().trianglesWritten = target->getRing().verticesWritten = 0;
    caster.record.outsideView = 1;
    target->writeCasters(1, kPointAbove);
    EXPECT_EQ(triangles(), 7) << "no near cap outside the view";
    EXPECT_EQ(written().front(), (std::vector<int>{1, 3, 5}));
}

TEST_F(VolumetricShadows, ATriangleFacingASunMeetsThePointAtInfinity)
{
    Caster caster = upTriangle();
    target->pushCaster(&caster.record);
    target->writeCasters(0, kSunAbove);
    // One shared point at infinity comes first, then the three corners, so corner i is ring vertex
    // i + 1. A point light needs two vertices per corner instead.
    EXPECT_EQ(ringVertices(), 4);
    // Without a camera the view-projection is the identity: infinity lies along -D.
    EXPECT_EQ(vertex(0), (std::vector<float>{0, -1, 0, 0}));
    EXPECT_EQ(vertex(2), (std::vector<float>{0, 0, 100, 1}));
    const Triangles expected = {{1, 2, 3}, {0, 2, 1}, {0, 3, 2}, {0, 1, 3}};
    // The lit triangle is the cap, and each of its three edges is joined to vertex 0, giving 4
    // triangles in all.
    EXPECT_EQ(written(), expected);
}

TEST_F(VolumetricShadows, ATriangleTurnedFromTheLightCastsNothing)
{
    struct Case {
        int32_t type;
        Vec4 light;
        bool down;
    };
    // The two light types use opposite faces: a point light's volume starts from faces turned away
    // from it, a sun's from faces turned towards it. So the up triangle gives nothing for the
    // point light and the down triangle nothing for the sun.
    for (const Case& c : {Case{1, kPointAbove, false}, Case{0, kSunAbove, true}}) {
        Caster caster = c.down ? downTriangle() : upTriangle();
        // The queue still holds the record of the previous round's caster, which no longer exists,
        // so it is cleared before the new one is pushed.
        target->clearQueues();
        target->pushCaster(&caster.record);
        target->getRing().trianglesWritten = target->getRing().verticesWritten = 0;
        target->writeCasters(c.type, c.light);
        EXPECT_EQ(triangles(), 0) << "light type " << c.type;
    }
}

TEST_F(VolumetricShadows, AMirroredCasterIsWrittenInReverseOrder)
{
    Caster point = downTriangle();
    // A negative x scale mirrors the caster and flips its winding. Reversing each triple, such as
    // 0, 4, 2 into 2, 4, 0, turns the faces the right way round again.
    point.owner->world.m[0] = -1.0f;
    target->pushCaster(&point.record);
    target->writeCasters(1, kPointAbove);
    const Triangles expected = {{2, 4, 0}, {5, 3, 1}, {1, 2, 0}, {1, 3, 2}, {3, 4, 2}, {3, 5, 4}, {5, 0, 4}, {5, 1, 0}};
    EXPECT_EQ(written(), expected);
    // The ring holds positions after the owner's transform: x 100 comes out as -100.
    EXPECT_EQ(vertex(2), (std::vector<float>{-100, 0, 0, 1}));

    target->clearQueues();
    target->getRing().trianglesWritten = target->getRing().verticesWritten = 0;
    Caster sun = upTriangle();
    // Mirrors along z this time, which flips the winding in the same way as a negative x scale.
    sun.owner->world.m[10] = -1.0f;
    sun.normals = {0, 127, 0};
    target->pushCaster(&sun.record);
    target->writeCasters(0, kSunAbove);
    const Triangles mirroredSun = {{3, 2, 1}, {1, 2, 0}, {2, 3, 0}, {3, 1, 0}};
    EXPECT_EQ(written(), mirroredSun);
}

TEST_F(VolumetricShadows, ABoxIsClosedAlongTheRimBetweenLitAndUnlitFaces)
{
    // Point light above: the bottom and the four sides look away from it
    // (10 triangles over all 8 corners); the top's rim is the silhouette.
    // Sun above: the top and the sides (facing value 0) count as lit; the
    // bottom's rim is the silhouette.
    struct Case {
        int32_t type;
        Vec4 light;
        bool outside;
        int ringVertices;
        int triangles;
    };
    // An edge between two triangles on the same side of the light adds no side, so neither the
    // face diagonals nor the vertical edges count and only the 4 rim edges do. For the point light
    // that gives 10 near, 10 far and 4 x 2 side triangles, 28 in all; for the sun 10 cap triangles
    // and 4 sides, 14 in all.
    const Case cases[] = {
        {1, kPointAbove, false, 16, 10 + 10 + 4 * 2},
        {1, kPointAbove, true, 16, 10 + 4 * 2},
        {0, kSunAbove, false, 1 + 8, 10 + 4},
        {0, kSunAbove, true, 1 + 8, 4},
    };
    for (const Case& c : cases) {
        Caster caster = box();
        // Outside the view the cap on the caster itself is dropped: 28 becomes 18 for the point
        // light and 14 becomes 4 for the sun. The vertices stay the same.
        caster.record.outsideView = c.outside ? 1 : 0;
        target->clearQueues();
        target->pushCaster(&caster.record);
        target->getRing().trianglesWritten = target->getRing().verticesWritten = 0;
        target->writeCasters(c.type, c.light);
        EXPECT_EQ(ringVertices(), c.ringVertices) << "type " << c.type << " outside " << c.outside;
        EXPECT_EQ(triangles(), c.triangles) << "type " << c.type << " outside " << c.outside;
    }
}

TEST_F(VolumetricShadows, ACasterThatDoesNotFitIsLeftOutAndTheNextIsTried)
{
    // The list runs from the last push: `big` is tried first.
    struct Case {
        int32_t type;
        Vec4 light;
        int bigTriangles;
        int bigVertices;
        bool bigFits;
    };
    // The limits are worst cases taken from the caster's size: 2 x 30000 = 60000 vertices and 4 x
    // 24999 = 99996 triangles still fit. In the sun rows the big caster is refused at 25000
    // triangles even though it would write none.
    const Case cases[] = {
        {1, kPointAbove, 1, 40000, false},  // 2 x 40000 vertices >= 65535
        {1, kPointAbove, 1, 30000, true},
        {0, kSunAbove, 25000, 3, false},  // 4 x 25000 triangles >= 100000
        {0, kSunAbove, 24999, 3, true},
    };
    for (const Case& c : cases) {
        // Facing away from both lights' tests, so the big caster writes no triangle.
        std::vector<int16_t> xyz(static_cast<size_t>(c.bigVertices) * 3, 0);
        // All indices are 0, so the triangles have no area; only the stored normals decide whether
        // they face the light.
        std::vector<uint16_t> tris(static_cast<size_t>(c.bigTriangles) * 3, 0);
        const int8_t away = c.type == 0 ? -127 : 127;
        std::vector<int8_t> normals;
        for (int t = 0; t < c.bigTriangles; ++t)
            normals.insert(normals.end(), {0, away, 0});
        Caster big(xyz, tris, normals);
        Caster small = c.type == 0 ? upTriangle() : downTriangle();
        target->clearQueues();
        target->getRing().trianglesWritten = target->getRing().verticesWritten = 0;
        target->pushCaster(&small.record);
        target->pushCaster(&big.record);
        target->writeCasters(c.type, c.light);
        // What a caster with no triangles still adds to the ring: under a sun its point at
        // infinity and all its corners, under a point light nothing.
        const int bigRingVertices = c.type == 0 ? c.bigVertices + 1 : 0;
        const int smallRingVertices = c.type == 0 ? 4 : 6;
        EXPECT_EQ(ringVertices(), (c.bigFits ? bigRingVertices : 0) + smallRingVertices) << c.bigTriangles;
        EXPECT_EQ(triangles(), c.type == 0 ? 4 : 8) << c.bigTriangles;
        if (c.type == 0) {
            // The small caster's corners follow its own point at infinity.
            const int base = (c.bigFits ? bigRingVertices : 0) + 1;
            // The big caster writes no triangle, so the first one belongs to the small caster.
            // With 24999 big triangles the ring already holds 3 + 1 = 4 vertices, the small
            // caster's infinity is vertex 4 and its corners start at 5; with the big one left out
            // they start at 1.
            EXPECT_EQ(written().front(), (std::vector<int>{base, base + 1, base + 2})) << c.bigTriangles;
        }
    }
}

TEST_F(VolumetricShadows, FloatPositionsKeepTheirShape)
{
    // A triangle of half a unit: truncated as it stands it would be a point.
    VertexAttributeArray positions(VertexAttributeArray::kNoSlot, GL_FLOAT, 3, 3, false);
    positions.allocate();
    const float xyz[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    std::copy(xyz, xyz + 9, reinterpret_cast<float*>(positions.getData()));
    Caster caster = downTriangle();
    // Replaces only the positions; indices, normals and neighbours are still those of the 16-bit
    // triangle, so the same 8 triangles are expected.
    caster.record.positions = &positions;
    target->pushCaster(&caster.record);
    target->writeCasters(1, kPointAbove);
    ASSERT_EQ(ringVertices(), 6);
    EXPECT_FLOAT_EQ(vertex(2)[0], 0.5f);
    EXPECT_FLOAT_EQ(vertex(4)[2], 0.5f);
    EXPECT_EQ(triangles(), 8);
}

TEST_F(VolumetricShadows, TheScaleIsClampedAndSmallChangesKeepTheMask)
{
    // The widths checked below are the scale times this basis.
    ASSERT_EQ(screenMetrics.targetBasisWidth, kSize);
    target->setScale(1.5f);
    EXPECT_EQ(target->getScale(), 1.0f);
    EXPECT_EQ(target->getWidth(), kSize);

    MaskEvents events;
    // Kept in a variable so the same wrapper can be handed to removeEventListener at the end.
    const FunctorWrapper listener(&events, &MaskEvents::hear);
    graphics->addEventListener(IGraphics::kShadowTexturesChangedEvent, listener);
    int& maskEvents = events.count;
    ShaderLight light;
    light.lightType = 1;
    target->setScale(0.5f);
    EXPECT_EQ(target->getWidth(), 32);
    EXPECT_EQ(target->getHeight(), 32);
    // Takes the test's memory out of the ring, because renderForLight does a real render.
    target->getRing().vertices = nullptr;
    target->getRing().indices = nullptr;
    target->renderForLight(light);
    const uint32_t mask = target->getMaskTexture()->textureId;
    EXPECT_EQ(maskEvents, 1);
    target->setScale(0.5004f);
    target->renderForLight(light);
    EXPECT_NE(mask, 0u);
    EXPECT_EQ(target->getMaskTexture()->textureId, mask) << "a change under 0.001 is ignored";
    EXPECT_EQ(maskEvents, 1);
    // The ignored scale is not stored either, so small steps are measured from 0.5 and cannot
    // creep past the threshold unnoticed.
    EXPECT_EQ(target->getScale(), 0.5f);
    graphics->removeEventListener(IGraphics::kShadowTexturesChangedEvent, listener);
    view->bind(false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VolumetricShadows, UnderTheSmallestScaleNothingIsDrawnOrMade)
{
    ShaderLight light;
    light.lightType = 1;
    target->setScale(0.19f);
    target->renderForLight(light);
    // A name of 0 means that no GL object was created, not merely that nothing was drawn into one.
    EXPECT_EQ(target->getName(), 0u);
    EXPECT_EQ(target->getMaskTexture()->textureId, 0u);
}

}  // namespace

namespace {

// The target the graphics front made for itself.
using FrontShadowTarget = GraphicsFixture;

TEST_F(FrontShadowTarget, TheFrontMakesItAndResizesItBeforeThePassesInShadowModeOne)
{
    VolumetricShadowsRenderTarget* target = graphics->getShadowRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(getVolumetricShadowInput(), target) << "casters and receivers go to it";
    EXPECT_EQ(target->getScale(), -1.0f) << "the options came before the surface had a size";
    graphics->setShadowMode(1);
    if (graphics->shadowMode != 1)
        GTEST_SKIP() << "no stencil bits or depth textures";

    // The rows run in order on one target and each starts from the scale the last one left. The
    // first sets 1.0, the next two must leave it there, and only the fourth moves it to 0.5.
    struct Case {
        int mode;
        float frontScale;
        float storedFrontScale;
        float targetScale;
    };
    const Case cases[] = {
        {1, 1.5f, 1.0f, 1.0f},   // clamped and stored back
        {1, 0.19f, 0.19f, 1.0f},  // too small: the target is left alone
        {0, 0.5f, 0.5f, 1.0f},   // not in shadow mode 1
        {1, 0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        // Written straight to the fields, so that renderPasses is what passes the scale on to the
        // target.
        graphics->shadowMode = c.mode;
        graphics->shadowTargetScale = c.frontScale;
        graphics->renderPasses();
        EXPECT_EQ(graphics->shadowTargetScale, c.storedFrontScale) << c.frontScale;
        EXPECT_EQ(target->getScale(), c.targetScale) << c.frontScale;
    }
    EXPECT_EQ(target->getWidth(), kSize / 2);
    EXPECT_EQ(target->getName(), 0u) << "no shadow light: nothing drawn, nothing made";

    graphics->setOptionValue("shadowmap_resolution", "3");
    graphics->applyOptions();
    EXPECT_FLOAT_EQ(target->getScale(), 0.6f) << "the Ultra quality's scale";
    // With a basis of 64, as the half-scale width of 32 implies, 0.6 gives 38.4, cut to 38 whole
    // pixels.
    EXPECT_EQ(target->getWidth(), 38);
}

TEST_F(FrontShadowTarget, ItFollowsTheThreeDLayersCameraAndIsEmptiedAfterTheFrame)
{
    VolumetricShadowsRenderTarget* target = graphics->getShadowRenderTarget();
    ASSERT_NE(target, nullptr);
    auto* layer = new Layer3D();
    graphics->setCurrentLayer3D(layer);
    EXPECT_EQ(target->getCamera(), layer->getCamera());
    EXPECT_EQ(target->getReceiverQueue()->camera, layer->getCamera());

    Caster first = downTriangle();
    Caster second = downTriangle();
    RenderData receiver;
    target->pushCaster(&first.record);
    target->pushCaster(&second.record);
    target->addReceiver(&receiver);
    EXPECT_EQ(target->getCasters(), &second.record) << "pushed on the front";
    // The casters form a linked list through their own records, so a queued record must stay alive
    // until the queue is cleared.
    EXPECT_EQ(second.record.next, &first.record);
    graphics->clearShadowQueues();
    EXPECT_EQ(target->getCasters(), nullptr);
    EXPECT_TRUE(target->getReceiverQueue()->isEmpty());

    // Detaches the layer before it is deleted, so that the target does not keep a pointer to the
    // layer's camera.
    graphics->setCurrentLayer3D(nullptr);
    EXPECT_EQ(target->getCamera(), nullptr);
    delete layer;
    flushReleasedObjects();
}

}  // namespace
