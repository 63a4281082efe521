/*
 * Draws small coloured quads through the render queues into a real GL target, then checks pixels,
 * the number of GL calls and the bytes written to the dynamic buffers. The fixture binds and
 * prepares the target; each test builds items, links them into a queue and calls render, which
 * decides what is merged, copied, split or drawn alone. Queues link to items without owning them,
 * so the fixture's item list must outlive each queue's use of it. The last test skips render and
 * calls batchGeometry with hand-made write cursors, to check the copied bytes themselves.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderCamera.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/services/Device.h"

namespace {

using Pixel = std::vector<uint8_t>;

// A flat quad of one colour, half a unit wide in clip space, placed by its
// node's world matrix and drawn through a vertex-colour program. Extra
// vertices beyond the quad's four are degenerate.
struct QuadItem {
    // The order of steps matters: the arrays get their size before they are filled and are
    // attached before the item takes the geometry, and the shader program is asked for last, once
    // the vertex colour switch is set.
    QuadItem(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint32_t vertices = 4, float z = 0.0f)
    {
        setIdentity(node.world);
        node.world.m[12] = x;
        node.world.m[13] = y;
        node.world.m[14] = z;
        positions.setVertexCount(vertices);
        colours.setVertexCount(vertices);
        auto* p = reinterpret_cast<float*>(positions.getData());
        static const float corners[4][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};
        // The corners repeat every four vertices, but the six indices below reach just vertices 0
        // to 3. A count of 500 therefore looks the same on screen and merely makes the item
        // heavier to batch.
        for (uint32_t v = 0; v < vertices; ++v) {
            p[v * 3] = corners[v % 4][0];
            p[v * 3 + 1] = corners[v % 4][1];
            p[v * 3 + 2] = 0.0f;
            uint8_t* c = colours.getData() + v * 4;
            c[0] = r;
            c[1] = g;
            c[2] = b;
            c[3] = 255;
        }
        geometry.addAttributeArray(&positions);
        geometry.addAttributeArray(&colours);
        data.setGeometry(&geometry);
        auto* raw = static_cast<uint16_t*>(std::malloc(6 * sizeof(uint16_t)));
        const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
        std::copy(quad, quad + 6, raw);
        data.createIndexBuffer()->setTriangles(true, raw, 0, 0, 2, GL_UNSIGNED_SHORT);
        data.vertexCount = static_cast<int32_t>(vertices);
        data.node = &node;
        data.renderState.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
        data.renderState.setVertexColorsEnabled(true);
        data.renderState.getShaderProgram();
    }

    // The item points at the node and geometry, and the geometry at the two arrays, so they live
    // side by side here. data is declared last and so destroyed first, while what it points at
    // still exists.
    DisplayObject node;
    Geometry geometry;
    VertexAttributeArray positions{0, GL_FLOAT, 3, 0, false};
    VertexAttributeArray colours{4, GL_UNSIGNED_BYTE, 4, 0, true};
    RenderData data;
};

class RenderQueueDraw : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        // Items carry a break stamp that is compared with the frame counter. Starting at 1 keeps a
        // stamp of 0 from reading as a break in the current frame.
        frameCounter = 1;
        view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        view->bind(true);
    }

    // The pixel at clip-space (x, y).
    Pixel at(float x, float y) { return pixelAt(static_cast<int>((x + 1.0f) * 0.5f * kSize), static_cast<int>((y + 1.0f) * 0.5f * kSize)); }

    // Held by pointer because queues keep the address of each item's data, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<QuadItem>> items;
    QuadItem* add(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint32_t vertices = 4, float z = 0.0f)
    {
        items.push_back(std::make_unique<QuadItem>(x, y, r, g, b, vertices, z));
        return items.back().get();
    }
};

const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kBlack{0, 0, 0, 255};

TEST_F(RenderQueueDraw, EqualStatesAreCopiedInWorldSpaceAndDrawnOnce)
{
    QuadItem* a = add(-0.75f, -0.75f, 255, 0, 0);
    QuadItem* b = add(0.25f, 0.25f, 0, 255, 0);
    RenderQueueUnorderedBatch queue("l3dOpaque");
    queue.addItem(&a->data);
    queue.addItem(&b->data);
    CountingScope<&GLFunctions::drawElements, &GLFunctions::drawArrays> counting;
    queue.render(view);
    // A batch may reach GL through either call, so the tests add the two counts instead of fixing
    // which one is used.
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>(), 1);
    // Two items of six 16-bit indices make 24 bytes; their four vertices each make the 8 below.
    EXPECT_EQ(queue.getIndexBytes(), 2 * 2 * 6);
    EXPECT_EQ(queue.getVertexBytes(), 8 * a->data.renderState.getProgram()->getBytesPerVertex());
    // Each sample is the middle of a quad: one placed at -0.75 and half a unit wide ends at -0.25,
    // so its centre is -0.5. The black sample lies where neither quad reaches.
    EXPECT_EQ(at(-0.5f, -0.5f), kRed);
    EXPECT_EQ(at(0.5f, 0.5f), kGreen);
    EXPECT_EQ(at(0.5f, -0.5f), kBlack);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Items coloured by their state, not by a colour stream: a lone item takes
// its colour from the global colour, a copied batch from the colours written
// into its vertices. A batch drawn after a lone item of another colour must
// not pick up that item's colour.
TEST_F(RenderQueueDraw, CopiedBatchesShowEachItemsOwnColourAfterALoneItem)
{
    struct Case {
        const char* name;
        int32_t loneColour;
    };
    const Case cases[] = {{"after a blue item", static_cast<int32_t>(0x0000FFFFu)},
                          {"after a grey item", static_cast<int32_t>(0x808080FFu)},
                          {"after an item without colour", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue of the previous round has gone out of scope by now, so no list still links to
        // the items destroyed here.
        items.clear();
        view->bind(true);
        QuadItem* lone = add(-0.25f, -0.25f, 255, 255, 255);
        QuadItem* red = add(-0.75f, -0.75f, 255, 255, 255);
        QuadItem* green = add(0.25f, 0.25f, 255, 255, 255);
        const std::pair<QuadItem*, int32_t> colours[] = {{lone, c.loneColour},
                                                         {red, static_cast<int32_t>(0xFF0000FFu)},
                                                         {green, static_cast<int32_t>(0x00FF00FFu)}};
        for (const auto& [item, colour] : colours) {
            // With the stream removed and vertex colours off, the state's colour is what is left
            // to show. That changes what the program needs, so it is asked for again after the
            // last of these changes.
            item->geometry.removeAttributeArray(&item->colours);
            item->data.renderState.setVertexColorsEnabled(false);
            item->data.renderState.setColor(colour);
            item->data.renderState.getShaderProgram();
        }
        // Another draw flag keeps the lone item out of the others' batch.
        lone->data.renderState.setDrawFlag(RenderState::kDrawNoDepthWrite, true);
        // The case depends on a program that reads a colour per vertex even though the geometry
        // brings none; otherwise there would be no copied colours to check.
        ASSERT_TRUE(red->data.renderState.getProgram()->usesAttribute(Shader::kAttributeColor));
        RenderQueueOrderedBatch queue("l3dOpaque");
        // The lone item has to go in first, since its colour is the one that could leak into the
        // batch drawn after it.
        for (QuadItem* item : {lone, red, green})
            queue.addItem(&item->data);
        CountingScope<&GLFunctions::drawElements, &GLFunctions::drawArrays> counting;
        queue.render(view);
        EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>(), 2)
            << "the lone item, then one copied batch";
        EXPECT_GT(queue.getIndexBytes(), 0);
        // Colours are packed with red in the top byte and alpha in the lowest. 0x808080FF gives
        // 128, 128, 128, and -1 has all bits set, so it reads as white.
        const auto lonePixel = static_cast<uint32_t>(c.loneColour);
        EXPECT_EQ(at(0.0f, 0.0f), (Pixel{static_cast<uint8_t>(lonePixel >> 24), static_cast<uint8_t>(lonePixel >> 16),
                                         static_cast<uint8_t>(lonePixel >> 8), 255}));
        EXPECT_EQ(at(-0.5f, -0.5f), kRed);
        EXPECT_EQ(at(0.5f, 0.5f), kGreen);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(RenderQueueDraw, ALoneItemDrawsFromItsOwnArraysUnlessItsScaleIsUneven)
{
    QuadItem* a = add(-0.25f, -0.25f, 0, 0, 255);
    RenderQueueOrderedBatch queue("l2d");
    queue.addItem(&a->data);
    queue.render(view);
    EXPECT_EQ(queue.getIndexBytes(), 0) << "nothing goes through the dynamic buffers";
    EXPECT_TRUE(queue.getIndexBufferRing().empty()) << "no ring is made for it";
    EXPECT_EQ(at(0.0f, 0.0f), kBlue);

    view->bind(true);
    a->data.nonUniformScale = true;
    // render leaves the list in place, so the same queue can be drawn again without adding the
    // item a second time.
    queue.render(view);
    // Six indices of two bytes each.
    EXPECT_EQ(queue.getIndexBytes(), 12) << "copied, so its normals can be transformed on the CPU";
    EXPECT_EQ(queue.getIndexBufferRing().size(), queue.getVertexBufferRing().size());
    EXPECT_EQ(static_cast<int>(queue.getIndexBufferRing().size()), RenderQueue::ringLengthFor(devicePerformanceValue));
    EXPECT_EQ(at(0.0f, 0.0f), kBlue);
    const int entry = queue.getRingIndex();
    queue.render(view);
    EXPECT_NE(queue.getRingIndex(), entry) << "each frame writes the next buffers";
}

TEST_F(RenderQueueDraw, BatchesPast65530VerticesSplitIntoSubBatches)
{
    // 140 items of 500 vertices: 131 fit the first sub-batch, 9 the second.
    RenderQueueUnorderedBatch queue("l3dOpaque");
    // Together with the last item this makes 140 x 500 = 70000 vertices, more than 16-bit indices
    // can address. 131 items take 65500, and one more would reach 66000, past the limit of 65530.
    // The red quads share one corner so that the green one can be told apart.
    for (int i = 0; i < 139; ++i)
        queue.addItem(&add(-1.0f, -1.0f, 255, 0, 0, 500)->data);
    QuadItem* last = add(0.25f, 0.25f, 0, 255, 0, 500);
    queue.addItem(&last->data);
    // A size or never-batch mark here would send the items to the side list, and the two draws
    // expected below would no longer show a split.
    ASSERT_EQ(last->data.renderState.flags, 0) << "each item is small enough to batch";
    CountingScope<&GLFunctions::drawElements> counting;
    queue.render(view);
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), 2);
    // The last item went first into its bucket's chain after the first one;
    // whichever sub-batch it is in, its indices point at its own vertices.
    EXPECT_EQ(at(0.5f, 0.5f), kGreen);
    EXPECT_EQ(at(-0.75f, -0.75f), kRed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderQueueDraw, SideListItemsDrawAloneAfterTheBuckets)
{
    QuadItem* odd = add(-0.25f, -0.25f, 0, 255, 0);
    QuadItem* plain = add(-0.25f, -0.25f, 255, 0, 0);
    // Both quads cover the same spot at the same depth. With the depth test off the later draw
    // wins, so the pixel tells the drawing order; odd is added first to show that this order is
    // not the order of submission.
    for (QuadItem* item : {odd, plain})
        item->data.renderState.setDrawFlag(RenderState::kDrawNoDepthTest, true);
    odd->data.renderState.flags = RenderState::kNeverBatch;
    RenderQueueUnorderedBatch queue("l3dOpaque");
    queue.addItem(&odd->data);
    queue.addItem(&plain->data);
    queue.render(view);
    EXPECT_EQ(at(0.0f, 0.0f), kGreen) << "the side-list item, drawn last, covers the bucket's";
}

TEST_F(RenderQueueDraw, AnEmptyQueueLeavesTheFrontAlone)
{
    ShaderCamera camera;
    RenderQueueUnorderedBatch other("other");
    // Recognisable values are put in place first, so that an empty render which reset them would
    // be noticed.
    graphics->setCamera(&camera);
    graphics->setCurrentRenderQueue(&other);
    RenderQueueSortedBatch queue("l3dAlpha");
    CountingScope<&GLFunctions::drawElements, &GLFunctions::drawArrays, &GLFunctions::bufferData> counting;
    queue.render(view);
    EXPECT_EQ(graphics->getCamera(), &camera);
    EXPECT_EQ(graphics->getCurrentRenderQueue(), &other);
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>() +
                  callsOf<&GLFunctions::bufferData>(),
              0);

    QuadItem* a = add(0.0f, 0.0f, 255, 0, 0);
    queue.addItem(&a->data);
    queue.render(view);
    EXPECT_EQ(graphics->getCamera(), nullptr) << "a queue that drew leaves no camera behind";
    EXPECT_EQ(graphics->getCurrentRenderQueue(), nullptr);
}

TEST_F(RenderQueueDraw, ABreakClearsDepthAndStencilUnlessStillClear)
{
    QuadItem* a = add(-0.75f, -0.75f, 255, 0, 0);
    QuadItem* b = add(0.25f, 0.25f, 255, 0, 0);
    RenderQueueOrderedBatch queue("l2d");
    queue.addItem(&a->data);
    // The break is recorded between the two items and taken up by the next one added. Without it
    // the equal states of a and b would be free to share a batch.
    queue.breakBatch();
    queue.addItem(&b->data);
    CountingScope<&GLFunctions::clear, &GLFunctions::drawArrays, &GLFunctions::drawElements> counting;
    queue.render(view);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 1) << "A wrote depth, so B's break clears it";
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>(), 2) << "two batches";

    queue.clear();
    view->bind(true);
    // b still carries the stamp of frame 1 from the first half. Moving to frame 2 means that the
    // break seen below is the one asked for now, not the old one.
    frameCounter = 2;
    queue.breakBatch();
    queue.addItem(&b->data);
    // Reset after the target is bound, so that clears made while preparing it do not count.
    counting.reset();
    queue.render(view);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 0) << "nothing drew since the last clear";
}

// Records how many groups each overlay pass covers.
class RecordingObscuredQueue : public RenderQueueObscuredObjects {
public:
    RecordingObscuredQueue() : RenderQueueObscuredObjects("l3dOpaqueObscured") {}
    void drawObscuredOverlays() override
    {
        // Read before the base class runs its pass, because the count starts over between passes,
        // as the 8 and then 1 of the nine-group test show.
        passes.push_back(getMarkedGroupCount());
        RenderQueueObscuredObjects::drawObscuredOverlays();
    }
    std::vector<int32_t> passes;
};

TEST_F(RenderQueueDraw, ObscuredPartsAreCoveredWithTheirGroupColour)
{
    // A near quad fills the depth buffer; the far full-screen object behind it
    // shows its group colour only where the near quad hides it.
    QuadItem* nearQuad = add(-0.25f, -0.25f, 0, 0, 255, 4, -0.5f);
    RenderQueueOrderedBatch opaque("l3dOpaque");
    opaque.addItem(&nearQuad->data);
    opaque.render(view);

    QuadItem* far = add(-1.0f, -1.0f, 255, 0, 0, 4, 0.5f);
    // The quad is half a unit wide, so a scale of 4 stretches it to 2 units. Starting at -1 it
    // then spans the whole of clip space.
    far->node.world.m[0] = 4.0f;
    far->node.world.m[5] = 4.0f;
    // The split makes the node a group of its own with green as its colour, while the quad's
    // vertices are red. A red pixel would therefore mean the object itself had been drawn.
    far->node.enableRenderDataSplit(static_cast<int32_t>(0x00FF00FFu), false);
    RecordingObscuredQueue queue;
    queue.addItem(&far->data);
    queue.render(view);
    EXPECT_EQ(at(0.0f, 0.0f), kGreen) << "hidden part: the group's colour";
    EXPECT_EQ(at(-0.75f, 0.75f), kBlack) << "nothing where the object is not hidden";
    EXPECT_EQ(queue.passes, (std::vector<int32_t>{1}));
    // The overlay pass works with colour writes and the stencil test; both must be back to normal
    // for whatever draws next.
    EXPECT_TRUE(graphicsDriver->isColorWriteEnabled());
    EXPECT_FALSE(graphicsDriver->isStencilTestEnabled());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderQueueDraw, EightStencilBitsServeEightGroupsAtATime)
{
    RecordingObscuredQueue queue;
    for (int g = 0; g < 9; ++g) {
        QuadItem* item = add(-0.25f, -0.25f, 255, 0, 0);
        // Each node is split on its own and so forms its own group. Nine groups are one more than
        // eight stencil bits can tell apart, which forces a second pass.
        item->node.enableRenderDataSplit(-1, false);
        queue.addItem(&item->data);
    }
    queue.render(view);
    EXPECT_EQ(queue.passes, (std::vector<int32_t>{8, 1})) << "after the eighth group, then after the last batch";
}

// A queue whose batch cursors a test sets, as the queue does while it fills.
class CursorQueue : public RenderQueueUnorderedBatch {
public:
    CursorQueue() : RenderQueueUnorderedBatch("cursors") {}
    void publish(BatchCursors* cursors) { batchCursors = cursors; }
};

TEST_F(RenderQueueDraw, BatchedGeometryIsWrittenInWorldSpaceWithDefaultsForMissingStreams)
{
    // A lit program reads normals; the geometry brings positions alone.
    Shader* program = getShaderVariant(0, ShaderFeatureKey(1ull | (1ull << 5), 0));  // one light, lighting on
    ASSERT_NE(program->getProgram(), 0u);
    ASSERT_TRUE(program->usesAttribute(Shader::kAttributeNormal));
    VertexAttributeArray positions(0, GL_FLOAT, 3, 3, false);
    positions.allocate();
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::copy(p, p + 9, reinterpret_cast<float*>(positions.getData()));
    VertexAttributeArray* streams[] = {&positions};
    const uint16_t triangle[3] = {0, 1, 2};
    DisplayObject node;
    setIdentity(node.world);
    node.world.m[12] = 10.0f;
    RenderData data;
    data.node = &node;

    // The filler value makes untouched bytes recognisable after the calls.
    std::vector<uint8_t> vertexBytes(4096, 0xAB);
    std::vector<uint8_t> indexBytes(64, 0xAB);
    BatchCursors cursors;
    uint8_t* write = vertexBytes.data();
    // Each attribute gets a block of its own with room for 8 vertices, one block after another.
    // The cursors move on as vertices are written, so starts remembers where each block began.
    uint8_t* starts[BatchCursors::kAttributeIds] = {};
    for (const Shader::AttributeSlot* slot : program->getAttributesByLocation()) {
        if (slot == nullptr)
            continue;
        starts[slot->attributeId] = cursors.vertices[slot->attributeId] = write;
        write += 8 * Shader::attributeBytesPerVertex(slot->attributeId);
    }
    cursors.indices = indexBytes.data();
    cursors.indexEnd = indexBytes.data() + indexBytes.size();
    // Five vertices count as already written, so the triangle's three fill the capacity of 8
    // exactly, and its indices must be shifted by 5.
    cursors.vertexBase = 5;
    cursors.vertexCapacity = 8;
    CursorQueue queue;
    queue.publish(&cursors);
    // The checks up to popShader are EXPECTs, which carry on after a failure, so the push is
    // undone in either case.
    graphics->pushShader(program);
    graphics->batchGeometry(triangle, 1, streams, 1, &queue, &data, true, 0.0f);

    uint16_t written[3];
    std::memcpy(written, indexBytes.data(), sizeof written);
    EXPECT_EQ(written[0], 5);
    // Source indices 0, 1, 2 become 5, 6, 7 with the base added; swapping the last two gives 5, 7,
    // 6.
    EXPECT_EQ(written[1], 7) << "mirrored: the winding turns";
    EXPECT_EQ(written[2], 6);
    EXPECT_EQ(cursors.indices, indexBytes.data() + 6);
    float moved[9];
    std::memcpy(moved, starts[Shader::kAttributePosition], sizeof moved);
    // Three floats per vertex: entries 0 and 3 are the x of the first two vertices, 0 and 1 moved
    // by 10, and entry 7 is the y of the third, which the node does not move.
    EXPECT_FLOAT_EQ(moved[0], 10.0f);
    EXPECT_FLOAT_EQ(moved[3], 11.0f);
    EXPECT_FLOAT_EQ(moved[7], 1.0f);
    // The packed up normal: (1/255, 1, 1/255) normalised, each (c x 255 - 1) / 2.
    for (int v = 0; v < 3; ++v) {
        const auto* n = reinterpret_cast<const int8_t*>(starts[Shader::kAttributeNormal] + v * 4);
        EXPECT_EQ(n[0], 0);
        // Normalising leaves the middle component just under 1, so (c x 255 - 1) / 2 comes to
        // about 126.998, and dropping the fraction gives 126. The outer two come out a hair below
        // 0 and are cut to 0.
        EXPECT_EQ(n[1], 126);
        EXPECT_EQ(n[2], 0);
        EXPECT_EQ(n[3], 0);
    }
    // Three normals of four bytes each.
    EXPECT_EQ(cursors.vertices[Shader::kAttributeNormal], starts[Shader::kAttributeNormal] + 12);

    // No room for three more vertices: nothing is written.
    cursors.vertexBase = 6;
    uint8_t* indicesBefore = cursors.indices;
    graphics->batchGeometry(triangle, 1, streams, 1, &queue, &data, false, 0.0f);
    EXPECT_EQ(cursors.indices, indicesBefore);
    // Byte 6 is the first one after the earlier triangle's indices, so the filler must still be
    // there.
    EXPECT_EQ(indexBytes[6], 0xAB);
    graphics->popShader();
    // The cursors are a local of this test, so the queue is left without a pointer to them.
    queue.publish(nullptr);
}

}  // namespace
