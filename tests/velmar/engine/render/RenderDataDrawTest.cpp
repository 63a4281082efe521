/*
 * Draws full-screen triangles through RenderData and checks both the path taken and the centre
 * pixel. The fixture puts recording functions into the gl table that note the last draw and pass
 * it on, while CountingScope counts chosen GL calls. A test usually calls fill to build positions,
 * colours and an array draw, may replace the index source or move arrays into GL buffers, then
 * draws. Further tests cover state application, cube map names, and the deletion of GL objects
 * from another thread.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

// The constant is 64 bits wide, because the feature key uses bit 51.
constexpr uint64_t bit(int n)
{
    return 1ull << n;
}

// The last draw call's arguments.
struct LastDraw {
    static inline GLenum mode = 0;
    static inline GLsizei count = 0;
    static inline bool arrays = false;
    // The real entry points, saved by SetUp. The hooks call them, so the pixels are still drawn.
    static inline decltype(gl.drawArrays) realArrays = nullptr;
    static inline decltype(gl.drawElements) realElements = nullptr;
    // A static function with GL_APIENTRY, since it has to match the type and calling convention of
    // the pointer in the gl table.
    static void GL_APIENTRY drawArrays(GLenum m, GLint first, GLsizei n)
    {
        mode = m;
        count = n;
        arrays = true;
        realArrays(m, first, n);
    }
    static void GL_APIENTRY drawElements(GLenum m, GLsizei n, GLenum type, const void* indices)
    {
        mode = m;
        count = n;
        arrays = false;
        realElements(m, n, type, indices);
    }
};

// Coloured full-screen geometry drawn through render data: vertex colours
// and clip-space positions, 16 bytes a vertex.
class RenderDataDraw : public GraphicsFixture {
protected:
    // The base runs first, because the gl functions, the view and the drivers used below come from
    // it. The hooks are installed only after the real pointers have been saved.
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        LastDraw::realArrays = gl.drawArrays;
        LastDraw::realElements = gl.drawElements;
        gl.drawArrays = &LastDraw::drawArrays;
        gl.drawElements = &LastDraw::drawElements;
        // The tests need a program that reads vertex colours; the assertion stops the test if this
        // variant does not.
        program = getShaderVariant(0, ShaderFeatureKey(bit(8) | bit(51), 0));
        ASSERT_TRUE(program->usesAttribute(Shader::kAttributeColor));
        data = new RenderData();
        // Two entries, so that consecutive streamed draws can be told apart by their ring index.
        data->resizeBufferRing(2);
        data->setGeometry(&geometry);
        geometry.addAttributeArray(&positions);
        geometry.addAttributeArray(&colours);
        view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        view->bind(true);
        graphicsDriver->disableDepthTest();
        graphics->useProgram(program);
    }
    void TearDown() override
    {
        // Goes before the base tear-down, while the graphics objects still exist. The pointer may
        // be null here, after the test that hands the object to another thread.
        delete data;
        // If a hook stayed in the table, the next SetUp would save it as the real function and it
        // would call itself without end.
        gl.drawArrays = LastDraw::realArrays;
        gl.drawElements = LastDraw::realElements;
        GraphicsFixture::TearDown();
    }
    // Whole-screen triangles, repeated to make the vertex count.
    void fill(uint32_t vertices, uint8_t r, uint8_t g, uint8_t b)
    {
        // One oversized triangle covers the whole clip square from -1 to 1, so the centre pixel is
        // hit. Vertex counts should be multiples of three for full triangles.
        static const float corners[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
        positions.setFormat(GL_FLOAT, 3, false);
        colours.setFormat(GL_UNSIGNED_BYTE, 4, true);
        positions.setVertexCount(vertices);
        colours.setVertexCount(vertices);
        // The pointers are fetched only after the format and the count are set, since together
        // these decide how many bytes the arrays need.
        auto* p = reinterpret_cast<float*>(positions.getData());
        uint8_t* c = colours.getData();
        for (uint32_t v = 0; v < vertices; ++v) {
            for (int k = 0; k < 3; ++k)
                p[v * 3 + k] = corners[v % 3][k];
            c[v * 4] = r;
            c[v * 4 + 1] = g;
            c[v * 4 + 2] = b;
            c[v * 4 + 3] = 255;
        }
        data->vertexCount = static_cast<int32_t>(vertices);
        data->createIndexBuffer()->setArrayDraw(GL_TRIANGLES, vertices);
    }

    Shader* program = nullptr;
    // Owned by the fixture and deleted in TearDown, before the geometry member that it borrows is
    // destroyed.
    RenderData* data = nullptr;
    Geometry geometry;
    VertexAttributeArray positions{0, GL_FLOAT, 3, 0, false};
    VertexAttributeArray colours{4, GL_UNSIGNED_BYTE, 4, 0, true};
};

TEST_F(RenderDataDraw, SmallClientGeometryIsDrawnStraightFromMemory)
{
    fill(30, 0, 255, 0);  // 30 x 16 = 480 bytes
    CountingScope<&GLFunctions::bufferData, &GLFunctions::vertexAttribPointer> counting;
    graphics->drawVertexArray(data);
    // 480 bytes are drawn directly and the 528 of the next test are streamed, so the limit lies
    // between the two.
    EXPECT_TRUE(data->drawsClientArraysDirectly());
    EXPECT_EQ(callsOf<&GLFunctions::bufferData>(), 0) << "no buffer upload";
    EXPECT_TRUE(LastDraw::arrays);
    EXPECT_EQ(LastDraw::mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(LastDraw::count, 30);
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 255, 0, 255}));

    graphics->drawVertexArray(data);
    // The count spans both draws: one call each for positions and colours in the first, none in
    // the second.
    EXPECT_EQ(callsOf<&GLFunctions::vertexAttribPointer>(), 2) << "unchanged pointers are not set again";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderDataDraw, LargerClientGeometryStreamsThroughTheRing)
{
    fill(33, 255, 0, 255);  // 528 bytes
    CountingScope<&GLFunctions::bufferData> counting;
    graphics->drawVertexArray(data);
    EXPECT_FALSE(data->drawsClientArraysDirectly());
    EXPECT_TRUE(data->hasStreamedArrays());
    EXPECT_EQ(data->getStreamedBytes(), 528);
    EXPECT_EQ(callsOf<&GLFunctions::bufferData>(), 1) << "the storage is orphaned once per draw";
    // Remembered before the second draw, because that draw moves on to the other of the two ring
    // entries.
    const int firstEntry = data->getRingIndex();
    graphics->drawVertexArray(data);
    EXPECT_NE(data->getRingIndex(), firstEntry) << "the next draw streams into the next buffer";
    EXPECT_EQ(callsOf<&GLFunctions::bufferData>(), 2);
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderDataDraw, StreamedGeometryDrawsWithClientIndices)
{
    fill(33, 0, 128, 255);
    // Allocated with malloc, since setTriangles takes ownership. The new index buffer replaces the
    // array draw that fill set up: 11 triangles use the 33 indices.
    auto* raw = static_cast<uint16_t*>(std::malloc(33 * sizeof(uint16_t)));
    for (uint16_t i = 0; i < 33; ++i)
        raw[i] = i;
    data->createIndexBuffer()->setTriangles(true, raw, 0, 0, 11, GL_UNSIGNED_SHORT);
    graphics->drawVertexArray(data);
    EXPECT_TRUE(data->hasStreamedArrays());
    // False means that the draw went through drawElements, although the vertices themselves were
    // streamed.
    EXPECT_FALSE(LastDraw::arrays);
    EXPECT_EQ(LastDraw::count, 33);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 128, 255, 255}));
}

TEST_F(RenderDataDraw, ArraysInGLBuffersAreBoundFromThemAndLinesFollowTheFlag)
{
    fill(3, 255, 255, 0);
    for (VertexAttributeArray* array : {&positions, &colours}) {
        const uint32_t buffer = graphics->genBuffer();
        graphicsDriver->bindArrayBuffer(buffer);
        // glBufferData copies the bytes, which is why the client data can be freed below and the
        // draw has to read from the buffer.
        glBufferData(GL_ARRAY_BUFFER, array->frameBytes(), array->getData(), GL_STATIC_DRAW);
        array->setBuffer(buffer, 0);
        array->freeData();
    }
    graphics->drawVertexArray(data);
    EXPECT_TRUE(data->hasBufferArrays());
    EXPECT_FALSE(data->hasStreamedArrays());
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 255, 0, 255}));

    // Only the primitive mode changes; the geometry and its buffers are reused.
    data->renderState.setDrawAsLines(true);
    graphics->drawVertexArray(data);
    EXPECT_EQ(LastDraw::mode, static_cast<GLenum>(GL_LINES));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The arrays are fixture members and outlive TearDown, so their GL buffers are deleted here,
    // while the context still exists.
    positions.deleteBuffer();
    colours.deleteBuffer();
}

TEST_F(RenderDataDraw, IndexBuffersUploadOnceAndDrawFromTheirBuffer)
{
    fill(3, 0, 255, 255);
    IndexBuffer* indices = data->createIndexBuffer();
    auto* raw = static_cast<uint16_t*>(std::malloc(3 * sizeof(uint16_t)));
    raw[0] = 0;
    raw[1] = 1;
    raw[2] = 2;
    indices->setTriangles(true, raw, 0, 0, 1, GL_UNSIGNED_SHORT);
    CountingScope<&GLFunctions::genBuffers> counting;
    // Moves the indices into a GL buffer and frees the malloc block that was handed over; raw must
    // not be used after this.
    indices->upload(false);
    EXPECT_EQ(indices->indices, nullptr) << "the client copy is freed";
    EXPECT_NE(indices->glBuffer, 0u);
    indices->upload(false);
    EXPECT_EQ(callsOf<&GLFunctions::genBuffers>(), 1) << "a second upload does nothing";

    graphics->drawVertexArray(data);
    EXPECT_FALSE(LastDraw::arrays);
    // The client pointer is null by now, so the three indices can only come from the GL buffer.
    EXPECT_EQ(LastDraw::count, 3);
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 255, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderDataDraw, AColourThatTheGeometryLacksReadsOpaqueWhite)
{
    // A coloured draw first, through the same vertex array.
    fill(3, 255, 0, 0);
    graphics->drawVertexArray(data);
    ASSERT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Then one without colours in the same program: the uniform colour alone,
    // not black.
    RenderData plain;
    Geometry bare;
    bare.addAttributeArray(&positions);
    plain.setGeometry(&bare);
    plain.vertexCount = 3;
    plain.createIndexBuffer()->setArrayDraw(GL_TRIANGLES, 3);
    // Red is the top byte and alpha the lowest: 0x00FFFFFF means no red with full green, blue and
    // alpha, hence the pixel 0, 255, 255, 255.
    graphics->setGlobalColorPacked(0x00FFFFFFu);
    graphics->drawVertexArray(&plain);
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 255, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The global colour belongs to the shared graphics object, so it goes back to opaque white.
    graphics->setGlobalColorPacked(0xFFFFFFFFu);
}

TEST_F(RenderDataDraw, ApplyingTheStateSetsBlendDepthCullAndTheFramebufferMarks)
{
    fill(3, 255, 255, 255);
    DisplayObject node;
    // A negative scale on one axis reverses the winding on screen, so back-face culling has to
    // drop front faces instead.
    node.world.m[0] = -1.0f;  // mirrored in x
    node.world.m[5] = node.world.m[10] = node.world.m[15] = 1.0f;
    data->node = &node;
    RenderState& state = data->renderState;
    state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
    state.setVertexColorsEnabled(true);
    state.setSkipTransform(true);
    state.setDrawFlag(RenderState::kDrawCullBack, true);
    state.setDrawFlag(RenderState::kDrawTranslucent | RenderState::kDrawAdditive, true);

    // Turns flags, shader type and node into driver state; the checks that follow read the driver
    // back and not the flags.
    ASSERT_TRUE(graphics->applyRenderState(&state, data));
    EXPECT_EQ(graphics->getCurrentProgram(), state.getProgram());
    EXPECT_TRUE(graphicsDriver->isCullingEnabled());
    EXPECT_FALSE(graphicsDriver->isCullingBackFaces()) << "a mirrored node culls its front faces";
    EXPECT_TRUE(graphicsDriver->isBlendingEnabled());
    EXPECT_EQ(graphicsDriver->getBlendMode(), 1);
    EXPECT_FALSE(graphicsDriver->isDepthWriteEnabled()) << "translucent draws write no depth";

    // Additive is cleared first, so that reverse subtract is the only blend choice left; the mode
    // goes from 1 to 2.
    state.setDrawFlag(RenderState::kDrawAdditive, false);
    state.setDrawFlag(RenderState::kDrawReverseSubtract, true);
    graphics->applyRenderState(&state, data);
    EXPECT_EQ(graphicsDriver->getBlendMode(), 2);

    // Opaque, depth tested with LEQUAL; a stencil-only draw leaves the colour mark.
    state.drawFlags = RenderState::kDrawDepthLessEqual;
    graphics->applyRenderState(&state, data);
    EXPECT_FALSE(graphicsDriver->isBlendingEnabled());
    EXPECT_FALSE(graphicsDriver->isCullingEnabled());
    EXPECT_TRUE(graphicsDriver->isDepthTestEnabled());
    EXPECT_EQ(graphicsDriver->getDepthFunc(), GL_LEQUAL);
    // Clearing sets the marks that say an attachment still holds its clear value. A draw removes
    // the mark of each attachment it can write.
    view->clear(true, true, true);
    ASSERT_TRUE(view->colorCleared);
    graphicsDriver->disableColorWrite();
    graphicsDriver->disableDepthWrite();
    graphicsDriver->enableStencilTest();
    // Only the stencil can be written here, so its mark goes while those of colour and depth stay.
    graphics->drawVertexArray(data);
    EXPECT_TRUE(view->colorCleared);
    EXPECT_TRUE(view->depthCleared);
    EXPECT_FALSE(view->stencilCleared);
    graphicsDriver->enableColorWrite();
    graphicsDriver->disableStencilTest();
    graphics->drawVertexArray(data);
    EXPECT_FALSE(view->colorCleared);
    // The node is a local and dies before TearDown deletes the render data, so the pointer to it
    // is dropped.
    data->node = nullptr;
}

TEST_F(RenderDataDraw, ACubeMapInTheReflectionSlotResolvesWithTheTopBit)
{
    // Only the name 77 and the cube flag matter; nothing is drawn, so no such texture has to
    // exist.
    TextureIds cube{0, 77, false, true};
    RenderState& state = data->renderState;
    state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
    state.setTexture(6, &cube);
    state.setReflectionMapEnabled(true);
    // Returns true when it has resolved the program and textures anew, and false when the cached
    // result still holds.
    ASSERT_TRUE(state.getShaderProgram());
    Shader* program = state.getProgram();
    ASSERT_TRUE(program->usesUniform(37)) << "textureReflectionMap";
    const int unit = program->getUnitOfTextureSlot(6);
    ASSERT_GE(unit, 0);
    // The names are indexed by texture unit and not by slot, so the slot is mapped first; the
    // assertion above keeps a negative unit from being used as an index.
    EXPECT_EQ(state.textureNames[unit], 77u | RenderState::kCubeMapNameBit);
    EXPECT_FALSE(state.getShaderProgram()) << "cached until something changes";
}

TEST_F(RenderDataDraw, BuffersOfRenderDataDestroyedOnAnotherThreadGoOnTheGLThread)
{
    fill(33, 1, 2, 3);
    graphics->drawVertexArray(data);  // makes the ring entry's buffer
    RenderData* doomed = data;
    // Ownership passes to the thread; with null here, the delete in TearDown does nothing.
    data = nullptr;
    // That thread has no current GL context, so the destructor can only queue its GL names.
    // Joining ensures that the queue is complete before it is flushed.
    std::thread([doomed] { delete doomed; }).join();
    CountingScope<&GLFunctions::deleteBuffers, &GLFunctions::deleteVertexArrays> counting;
    graphics->flushDeletions();
    // One buffer although the ring has two entries, since a single draw filled only one of them.
    EXPECT_EQ(callsOf<&GLFunctions::deleteBuffers>(), 1);
    EXPECT_EQ(callsOf<&GLFunctions::deleteVertexArrays>(), 1);
}

}  // namespace
