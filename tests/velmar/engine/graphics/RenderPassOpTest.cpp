#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderPassOpBloom.h"
#include "velmar/engine/graphics/RenderPassOpMSAA.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"

namespace {

constexpr int kUniformTextureMix2 = 38;

// What one draw call saw: the program's key, the draw framebuffer and the
// textures on the diffuse and second-mix units.
struct DrawRecord {
    ShaderFeatureKey key;
    FrameBuffer* target = nullptr;
    uint32_t diffuse = 0;
    uint32_t mix2 = 0;
};

std::vector<DrawRecord>* drawLog = nullptr;
decltype(gl.drawElements) realDrawElements = nullptr;

void GL_APIENTRY recordDraw(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (drawLog != nullptr) {
        DrawRecord record;
        const Shader* program = graphics->getCurrentProgram();
        if (program != nullptr) {
            record.key = program->getKey();
            if (program->usesUniform(Shader::kUniformTextureDiffuse))
                record.diffuse = graphicsDriver->getBoundTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse));
            if (program->usesUniform(kUniformTextureMix2))
                record.mix2 = graphicsDriver->getBoundTexture2D(program->getUnitOfUniform(kUniformTextureMix2));
        }
        record.target = graphics->getDrawFramebuffer();
        drawLog->push_back(record);
    }
    realDrawElements(mode, count, type, indices);
}

class PassOps : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        savedMain = mainRenderPass;
        white = makeSolidTexture(255, 255, 255, 255);
    }
    void TearDown() override
    {
        stopRecording();
        mainRenderPass = savedMain;
        deferredLightingSwitch = 0;
        GraphicsFixture::TearDown();
    }

    void startRecording()
    {
        drawLog = &draws;
        realDrawElements = gl.drawElements;
        gl.drawElements = &recordDraw;
    }
    void stopRecording()
    {
        if (drawLog == nullptr)
            return;
        gl.drawElements = realDrawElements;
        drawLog = nullptr;
    }

    // Opaque triangles in clip space, in one colour.
    void drawTriangles(const std::vector<float>& xy, float r, float g, float b)
    {
        Shader* program = getShaderVariant(0, ShaderFeatureKey((1ull << 51) | (1ull << 6), 0));
        ASSERT_NE(program, nullptr);
        const size_t vertices = xy.size() / 2;
        std::vector<float> positions;
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < vertices; ++i) {
            positions.insert(positions.end(), {xy[2 * i], xy[2 * i + 1], 0.0f});
            indices.push_back(static_cast<uint16_t>(i));
        }
        const std::vector<float> uv(vertices * 2, 0.5f);
        graphics->globalColor = Vec4{r, g, b, 1.0f};
        graphicsDriver->disableBlending();
        graphicsDriver->disableDepthTest();
        graphics->useProgram(program);
        graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), white);
        RenderData* data = graphics->getDirectDrawData();
        data->beginDirectDraw(program, 1);
        data->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, positions.data());
        data->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, 0, GL_FLOAT, 2, false, 8, uv.data());
        if (graphics->getDrawFramebuffer() != nullptr)
            graphics->getDrawFramebuffer()->resetScissor();
        graphics->drawElements(data, GL_TRIANGLES, static_cast<int>(indices.size()), GL_UNSIGNED_SHORT, 0,
                               indices.data(), static_cast<int>(vertices));
        data->endDirectDraw();
        graphics->globalColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    }

    // The red channel of every pixel of the bound read framebuffer.
    std::vector<uint8_t> redChannel()
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(kSize * kSize * 4));
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> red(static_cast<size_t>(kSize * kSize));
        for (size_t i = 0; i < red.size(); ++i)
            red[i] = rgba[i * 4];
        return red;
    }

    static int countPartial(const std::vector<uint8_t>& channel)
    {
        int partial = 0;
        for (uint8_t v : channel)
            partial += v > 8 && v < 247 ? 1 : 0;
        return partial;
    }

    RenderPass* savedMain = nullptr;
    uint32_t white = 0;
    std::vector<DrawRecord> draws;
};

// The square covers pixels 24..39 of the 64 x 64 view.
const std::vector<float> kSquare = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f};
// One slanted edge across the view.
const std::vector<float> kSlantedTriangle = {-0.9f, -0.9f, 0.9f, -0.5f, -0.6f, 0.9f};

TEST_F(PassOps, BloomMakesABrightSquareGlowBeyondItsEdgeAndLeavesTheDarkDark)
{
    RenderPass pass(true, true);
    RenderPassOpBloom* bloom = pass.enableBloom();
    FrameBuffer* scene = bloom->getTarget();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getWidth(), kSize);
    EXPECT_EQ(scene->getHeight(), kSize);
    scene->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    scene->bind(true);
    drawTriangles(kSquare, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixelAt(42, 32), (std::vector<uint8_t>{0, 0, 0, 255})) << "nothing outside the square before the blur";

    bloom->process();
    EXPECT_EQ(bloom->getPingPongFrameBuffer(0)->getWidth(), kSize / 2);
    EXPECT_EQ(bloom->getPingPongFrameBuffer(1)->getHeight(), kSize / 2);
    view->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    view->bind(true);
    bloom->finish(view);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FLOAT_EQ(graphics->bloomStrength, 4.0f);

    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Two and six pixels beyond the right edge, and beyond the top edge.
    for (const auto& at : std::vector<std::pair<int, int>>{{42, 32}, {46, 32}, {32, 42}}) {
        const std::vector<uint8_t> glow = pixelAt(at.first, at.second);
        EXPECT_GT(glow[0], 60) << at.first << "," << at.second;
        EXPECT_EQ(glow[0], glow[2]) << "the glow is white, and the target's blue was replaced";
    }
    EXPECT_GT(pixelAt(42, 32)[0], pixelAt(50, 32)[0]) << "the glow fades with distance";
    // Farther from the square than the kernel reaches, nothing is added.
    for (const auto& at : std::vector<std::pair<int, int>>{{2, 2}, {61, 61}, {2, 32}}) {
        const std::vector<uint8_t> dark = pixelAt(at.first, at.second);
        EXPECT_LE(dark[0], 2) << at.first << "," << at.second;
        EXPECT_LE(dark[2], 2) << at.first << "," << at.second;
    }
}

TEST_F(PassOps, BloomRunsTwoBlurStepsPerPassAndBlendsTheBufferWrittenLast)
{
    struct Case {
        int passes;
        std::vector<int> blurStages;  // 9 = X, 10 = Y
        int lastBuffer;
    };
    // Bright pass into buffer 0, then the steps alternate 1, 0, 1, 0 ...
    const Case cases[] = {{1, {9, 10}, 0}, {2, {9, 10, 9, 10}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        RenderPass pass(true, true);
        RenderPassOpBloom* bloom = pass.enableBloom();
        bloom->blurPasses = c.passes;
        FrameBuffer* scene = bloom->getTarget();
        scene->bind(true);
        draws.clear();
        startRecording();
        bloom->process();
        bloom->finish(view);
        stopRecording();

        const uint32_t sceneTexture = scene->getColorTexture(0).textureId;
        FrameBuffer* buffers[2] = {bloom->getPingPongFrameBuffer(0), bloom->getPingPongFrameBuffer(1)};
        ASSERT_EQ(draws.size(), c.blurStages.size() + 2);
        EXPECT_EQ(draws[0].key.kind(), 4);
        EXPECT_TRUE(draws[0].key.bit(8));
        EXPECT_EQ(draws[0].target, buffers[0]);
        EXPECT_EQ(draws[0].diffuse, sceneTexture);
        for (size_t i = 0; i < c.blurStages.size(); ++i) {
            const DrawRecord& step = draws[i + 1];
            SCOPED_TRACE(i);
            EXPECT_EQ(step.key.kind(), 4);
            EXPECT_EQ(step.key.word0 & 0xFF, 10u) << "the kernel size in the low byte";
            EXPECT_TRUE(step.key.bit(c.blurStages[i]));
            EXPECT_FALSE(step.key.bit(c.blurStages[i] == 9 ? 10 : 9));
            EXPECT_EQ(step.target, buffers[(i + 1) % 2]);
            EXPECT_EQ(step.diffuse, buffers[i % 2]->getColorTexture(0).textureId) << "reads what the step before wrote";
        }
        const DrawRecord& blend = draws.back();
        EXPECT_TRUE(blend.key.bit(11));
        EXPECT_EQ(blend.target, view);
        EXPECT_EQ(blend.diffuse, buffers[c.lastBuffer]->getColorTexture(0).textureId);
        EXPECT_EQ(blend.mix2, sceneTexture);
        EXPECT_EQ(bloom->getLastBlurred(), buffers[c.lastBuffer]);
        for (int i = 0; i < 12; ++i) {
            const float* w = &graphics->blurWeights[i / 4].x;
            const float* o = &graphics->blurOffsets[i / 4].x;
            const size_t n = bloom->getBlurWeights().size();
            EXPECT_FLOAT_EQ(w[i % 4], static_cast<size_t>(i) < n ? bloom->getBlurWeights()[i] : 0.0f);
            EXPECT_FLOAT_EQ(o[i % 4], static_cast<size_t>(i) < n ? bloom->getBlurOffsets()[i] : 0.0f);
        }
    }
}

TEST_F(PassOps, BloomWithAFollowingOperationBlendsIntoThatOperationsTarget)
{
    RenderPass pass(true, true);
    auto* texture = new RenderPassOpTexture(kSize, kSize, 0);
    pass.addOp(texture);
    RenderPassOpBloom* bloom = pass.enableBloom();
    ASSERT_EQ(bloom->next, texture);
    bloom->getTarget()->bind(true);
    draws.clear();
    startRecording();
    bloom->process();
    stopRecording();
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(draws.back().key.bit(11));
    EXPECT_EQ(draws.back().target, texture->getFrameBuffer());
}

TEST_F(PassOps, MultisampleSwitchesOnlyWithoutDeferredLightingAndGoesAtTheNextFlush)
{
    if (!RenderPassOpMSAA::canResolve()) {
        RenderPass pass(true, true);
        pass.enableMSAA();
        EXPECT_EQ(pass.getMSAAOp(), nullptr) << "a context without a framebuffer blit cannot resolve";
        GTEST_SKIP() << "this context has no framebuffer blit";
    }
    RenderPass pass(true, true);
    deferredLightingSwitch = 1;
    pass.enableMSAA();
    EXPECT_EQ(pass.getMSAAOp(), nullptr);
    EXPECT_EQ(pass.getOpCount(), 0);
    deferredLightingSwitch = 0;

    RenderPassOpBloom* bloom = pass.enableBloom();
    pass.enableMSAA();
    RenderPassOpMSAA* msaa = pass.getMSAAOp();
    ASSERT_NE(msaa, nullptr);
    pass.enableMSAA();
    EXPECT_EQ(pass.getMSAAOp(), msaa);
    EXPECT_EQ(pass.getOpCount(), 2);
    EXPECT_EQ(pass.getFirstOp(), msaa);
    EXPECT_EQ(msaa->next, bloom);

    pass.disableMSAA();
    EXPECT_EQ(pass.getMSAAOp(), nullptr);
    EXPECT_EQ(pass.getFirstOp(), bloom);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().head, msaa) << "queued, not deleted inside the frame";
    pass.disableBloom();
    EXPECT_EQ(pass.getOpCount(), 0);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().count, 2);
    graphics->flushDeletions();
    EXPECT_EQ(graphics->getRenderPassOpDeletions().count, 0);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().head, nullptr);
}

TEST_F(PassOps, MultisampleOnTheMainPassResolvesStraightIntoTheView)
{
    if (!RenderPassOpMSAA::canResolve())
        GTEST_SKIP() << "this context has no framebuffer blit";
    // The plain render of the slanted edge first.
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    drawTriangles(kSlantedTriangle, 1.0f, 1.0f, 1.0f);
    const std::vector<uint8_t> plain = redChannel();
    EXPECT_EQ(countPartial(plain), 0) << "without multisampling every pixel is in or out";

    RenderPass pass(true, true);
    mainRenderPass = &pass;
    pass.enableMSAA();
    RenderPassOpMSAA* msaa = pass.getMSAAOp();
    ASSERT_NE(msaa, nullptr);
    FrameBuffer* multisampled = msaa->getTarget();
    ASSERT_EQ(multisampled, msaa->getMultisampledFrameBuffer());
    EXPECT_EQ(multisampled->getWidth(), kSize);
    multisampled->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    multisampled->bind(true);
    EXPECT_TRUE(multisampled->isComplete());
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    drawTriangles(kSlantedTriangle, 1.0f, 1.0f, 1.0f);

    view->setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    msaa->process();
    EXPECT_FALSE(msaa->getResolveFrameBuffer()->hasColorAttachment0()) << "no texture in between on the main pass";
    msaa->finish(view);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(graphics->getDrawFramebuffer(), view);
    EXPECT_TRUE(view->depthCleared) << "the view is left with fresh depth and stencil";

    const std::vector<uint8_t> resolved = redChannel();
    EXPECT_EQ(resolved[static_cast<size_t>(2 * kSize + 60)], 0) << "the view's own red was overwritten";
    EXPECT_EQ(resolved[static_cast<size_t>(20 * kSize + 20)], 255);
    if (samples > 1) {
        EXPECT_GT(countPartial(resolved), 20) << "the slanted edges are smoothed";
    } else {
        // Mesa gave single-sampled storage: the resolve is a plain copy.
        EXPECT_EQ(resolved, plain);
    }
}

TEST_F(PassOps, MultisampleElsewhereResolvesIntoATextureBlendedOverTheTarget)
{
    if (!RenderPassOpMSAA::canResolve())
        GTEST_SKIP() << "this context has no framebuffer blit";
    RenderPass pass(true, true);
    pass.enableMSAA();
    RenderPassOpMSAA* msaa = pass.getMSAAOp();
    ASSERT_NE(msaa, nullptr);
    FrameBuffer* multisampled = msaa->getTarget();
    multisampled->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    multisampled->bind(true);
    drawTriangles(kSquare, 1.0f, 1.0f, 1.0f);
    msaa->process();
    FrameBuffer* resolved = msaa->getResolveFrameBuffer();
    ASSERT_TRUE(resolved->hasColorAttachment0());
    EXPECT_NE(resolved->getColorTexture(0).textureId, 0u);
    EXPECT_EQ(resolved->getWidth(), kSize);

    view->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    view->bind(true);
    draws.clear();
    startRecording();
    msaa->finish(view);
    stopRecording();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].key, ShaderFeatureKey((1ull << 51) | (1ull << 6), 0));
    EXPECT_EQ(draws[0].diffuse, resolved->getColorTexture(0).textureId);
    EXPECT_EQ(draws[0].target, view);
    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(4, 4), (std::vector<uint8_t>{0, 0, 255, 255})) << "the target shows where nothing was drawn";
}

TEST_F(PassOps, MultisampleBeforeBloomHandsTheResolvedSceneToTheBloomInput)
{
    if (!RenderPassOpMSAA::canResolve())
        GTEST_SKIP() << "this context has no framebuffer blit";
    RenderPass pass(true, true);
    mainRenderPass = &pass;
    RenderPassOpBloom* bloom = pass.enableBloom();
    pass.enableMSAA();
    RenderPassOpMSAA* msaa = pass.getMSAAOp();
    ASSERT_EQ(msaa->next, bloom);
    FrameBuffer* multisampled = msaa->getTarget();
    multisampled->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    multisampled->bind(true);
    drawTriangles(kSquare, 1.0f, 1.0f, 1.0f);
    // The bloom input is RGB8, the multisampled colour RGBA8.
    msaa->process();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    FrameBuffer* scene = bloom->getInputFrameBuffer();
    EXPECT_EQ(graphics->getDrawFramebuffer(), scene);
    EXPECT_TRUE(scene->depthCleared) << "the bloom input gets fresh depth and stencil for what follows";
    graphics->bindReadFramebuffer(scene);
    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(8, 8), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_F(PassOps, RenderToTextureMakesTheConfiguredAttachmentsOnFirstUseAndAfterAResize)
{
    struct Case {
        const char* what;
        int count;
        std::vector<int> formats;
        int depthMode;
        bool ownTexture;
        bool colourIsRenderbuffer;
    };
    const Case cases[] = {
        {"default: an RGBA8 texture and depth-stencil renderbuffers", 1, {5}, 1, false, false},
        {"format 9 is a renderbuffer", 1, {9}, 1, false, true},
        {"two textures without depth", 2, {5, 3}, 0, false, false},
        {"a given texture name", 1, {5}, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t given = c.ownTexture ? graphics->genTexture() : 0;
        RenderPassOpTexture op(16, 8, given);
        op.colorAttachmentCount = c.count;
        for (size_t i = 0; i < c.formats.size(); ++i)
            op.colorFormats[i] = c.formats[i];
        op.depthMode = c.depthMode;
        FrameBuffer* fb = op.getTarget();
        ASSERT_EQ(fb, op.getFrameBuffer());
        EXPECT_NE(fb->getName(), 0u);
        EXPECT_EQ(fb->getWidth(), 16);
        EXPECT_EQ(fb->getHeight(), 8);
        EXPECT_EQ(fb->getAttachmentCount(), c.count);
        EXPECT_EQ(fb->getColorRenderbuffer(0) != 0, c.colourIsRenderbuffer);
        EXPECT_EQ(fb->getColorTexture(0).textureId != 0, !c.colourIsRenderbuffer);
        if (c.ownTexture) {
            EXPECT_EQ(fb->getColorTexture(0).textureId, given);
        }
        if (c.count == 2) {
            EXPECT_NE(fb->getColorTexture(1).textureId, 0u);
        }
        EXPECT_EQ(fb->hasDepth(), c.depthMode != 0);
        EXPECT_EQ(fb->getDepthTexture().textureId, 0u);
        graphics->bindFramebuffer(fb);
        EXPECT_TRUE(fb->isComplete());

        const uint32_t first = fb->getColorTexture(0).textureId;
        op.resize(16, 8);
        EXPECT_EQ(fb->getColorTexture(0).textureId, first) << "the same size keeps the attachments";
        op.resize(32, 4);
        EXPECT_FALSE(fb->hasColorAttachment0());
        op.getTarget();
        EXPECT_EQ(fb->getWidth(), 32);
        EXPECT_EQ(fb->getHeight(), 4);
        EXPECT_TRUE(fb->hasColorAttachment0());
        op.releaseTarget();
        EXPECT_EQ(fb->getName(), 0u);
        EXPECT_FALSE(fb->hasColorAttachment0());
    }
}

TEST_F(PassOps, RenderToTextureWithADepthTextureComparesWhenAsked)
{
    RenderPassOpTexture op(32, 32, 0);
    op.colorAttachmentCount = 0;
    op.depthMode = RenderPassOpTexture::kDepthTexture;
    op.compare = true;
    FrameBuffer* fb = op.getTarget();
    EXPECT_FALSE(fb->hasColorAttachment0());
    const uint32_t depth = fb->getDepthTexture().textureId;
    ASSERT_NE(depth, 0u);
    EXPECT_TRUE(fb->hasStencil());
    EXPECT_EQ(graphicsDriver->getBoundTexture2D(0), depth);
    if (testContextVersion() >= 30) {
        GLint mode = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
        EXPECT_EQ(mode, GL_COMPARE_REF_TO_TEXTURE);
    }
    op.getTarget();
    EXPECT_EQ(fb->getDepthTexture().textureId, depth) << "made once";
}

// A queue whose drawing is a test's: one item makes it non-empty.
class DrawingQueue : public RenderQueueOrderedBatch {
public:
    explicit DrawingQueue(std::function<void()> drawing) : RenderQueueOrderedBatch("drawing"), draw(std::move(drawing))
    {
        addItem(&item);
    }
    void render(FrameBuffer*) override { draw(); }

    std::function<void()> draw;
    RenderData item;
};

TEST_F(PassOps, TheFrameLoopDrawsTheMainPassThroughBloomOrMultisampling)
{
    RenderPass* main = graphics->getMainPass();
    ASSERT_EQ(main, mainRenderPass);
    ASSERT_EQ(main->getOpCount(), 0);
    DrawingQueue square([this] { drawTriangles(kSquare, 1.0f, 1.0f, 1.0f); });
    DrawingQueue slanted([this] { drawTriangles(kSlantedTriangle, 1.0f, 1.0f, 1.0f); });
    graphics->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    main->addQueue(0, &square);
    main->enableBloom();
    frameCounter = 500;
    graphics->renderPasses();
    graphics->bindReadFramebuffer(view);
    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_GT(pixelAt(42, 32)[0], 60) << "the glow reaches the view";
    EXPECT_LE(pixelAt(2, 2)[0], 2);
    main->disableBloom();
    graphics->flushDeletions();
    main->removeQueue(&square);

    if (RenderPassOpMSAA::canResolve()) {
        main->addQueue(0, &slanted);
        main->enableMSAA();
        frameCounter = 501;
        graphics->renderPasses();
        graphics->bindReadFramebuffer(view);
        EXPECT_GT(countPartial(redChannel()), 20) << "the slanted edges reach the view smoothed";
        EXPECT_EQ(pixelAt(20, 20), (std::vector<uint8_t>{255, 255, 255, 255}));
        main->disableMSAA();
        graphics->flushDeletions();
        main->removeQueue(&slanted);
    }
    EXPECT_EQ(main->getOpCount(), 0);
}

TEST_F(PassOps, BlurStagesBuildWithTheUniformsTheirStepsSet)
{
    // Uniform ids: textureDiffuse 5, textureMix2 38, pixelDims 66,
    // blurWeights1-3 68-70, blurOffsets1-3 71-73, bloomStrength 74.
    struct Case {
        const char* what;
        uint64_t bits;
        std::vector<int> uses;
        std::vector<int> lacks;
    };
    const Case cases[] = {
        {"bright pass", 1ull << 8, {5}, {38, 68, 74}},
        {"blur X, kernel 1", 1 | (1ull << 9), {5, 66, 68, 71}, {69, 70, 74}},
        {"blur Y, kernel 10", 10 | (1ull << 10), {5, 66, 68, 69, 70, 71, 72, 73}, {74}},
        {"blur X, kernel 22", 22 | (1ull << 9), {5, 66, 68, 69, 70, 71, 72, 73}, {74}},
        {"final blend", 1ull << 11, {5, 38, 74}, {68}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shader* program = getShaderVariant(4, ShaderFeatureKey(ShaderFeatureKey::ofKind(4).word0 | c.bits, 0));
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->getProgramName(), 0u);
        for (int id : c.uses)
            EXPECT_TRUE(program->usesUniform(id)) << Shader::uniformName(id);
        for (int id : c.lacks)
            EXPECT_FALSE(program->usesUniform(id)) << Shader::uniformName(id);
    }
}

}  // namespace
