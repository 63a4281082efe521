/*
 * Runs render pass operations on a headless context and checks both the pixels they leave and the
 * draws they issue. Bloom takes the scene drawn into getTarget(), process() makes the bright pass
 * and the blur steps in two ping-pong buffers, and the final blend goes to the view in finish() or
 * to the next operation's target in process(). Further tests cover the attachments of the
 * render-to-texture operation, the whole frame loop with queues on the main pass, and the uniforms
 * of the shader variant behind each bloom step.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/velmar/engine/graphics/RenderPassOpTestSupport.h"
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
    // Black here before the blur proves that the light found at this pixel afterwards comes from
    // the bloom.
    EXPECT_EQ(pixelAt(42, 32), (std::vector<uint8_t>{0, 0, 0, 255})) << "nothing outside the square before the blur";

    bloom->process();
    // The buffers follow the downscale of 0.5 that a new operation starts with: 64 x 0.5 = 32
    // pixels a side.
    EXPECT_EQ(bloom->getPingPongFrameBuffer(0)->getWidth(), kSize / 2);
    EXPECT_EQ(bloom->getPingPongFrameBuffer(1)->getHeight(), kSize / 2);
    // Blue makes leftovers of the old target visible: if the blend added to it instead of
    // replacing it, the glow would have more blue than red.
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
    // These lie two and ten pixels beyond the edge. A kernel of 10 texels at half size spans about
    // 20 scene pixels, so both are within its reach.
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
    // Stages are given as bit numbers of the shader key. Every pass has two steps, an even number,
    // so the last one writes buffer 0 again whatever the number of passes.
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
        // Nothing is drawn into the scene: this test looks at the recorded keys, textures and
        // targets, not at pixels.
        scene->bind(true);
        draws.clear();
        startRecording();
        bloom->process();
        bloom->finish(view);
        stopRecording();

        const uint32_t sceneTexture = scene->getColorTexture(0).textureId;
        FrameBuffer* buffers[2] = {bloom->getPingPongFrameBuffer(0), bloom->getPingPongFrameBuffer(1)};
        // The two extra draws are the bright pass and the final blend: 4 draws for one blur pass,
        // 6 for two.
        ASSERT_EQ(draws.size(), c.blurStages.size() + 2);
        EXPECT_EQ(draws[0].key.kind(), 4);
        EXPECT_TRUE(draws[0].key.bit(8));
        EXPECT_EQ(draws[0].target, buffers[0]);
        EXPECT_EQ(draws[0].diffuse, sceneTexture);
        for (size_t i = 0; i < c.blurStages.size(); ++i) {
            const DrawRecord& step = draws[i + 1];
            SCOPED_TRACE(i);
            EXPECT_EQ(step.key.kind(), 4);
            // 10 is the starting radius 20 times the downscale 0.5.
            EXPECT_EQ(step.key.word0 & 0xFF, 10u) << "the kernel size in the low byte";
            EXPECT_TRUE(step.key.bit(c.blurStages[i]));
            EXPECT_FALSE(step.key.bit(c.blurStages[i] == 9 ? 10 : 9));
            // Step 0 reads buffer 0 and writes 1, step 1 reads 1 and writes 0. Reading and writing
            // the same buffer in one step would be a feedback loop, which GL leaves undefined.
            EXPECT_EQ(step.target, buffers[(i + 1) % 2]);
            EXPECT_EQ(step.diffuse, buffers[i % 2]->getColorTexture(0).textureId) << "reads what the step before wrote";
        }
        const DrawRecord& blend = draws.back();
        EXPECT_TRUE(blend.key.bit(11));
        EXPECT_EQ(blend.target, view);
        EXPECT_EQ(blend.diffuse, buffers[c.lastBuffer]->getColorTexture(0).textureId);
        // The blend needs two inputs, the blurred light as diffuse and the untouched scene as the
        // second texture.
        EXPECT_EQ(blend.mix2, sceneTexture);
        EXPECT_EQ(bloom->getLastBlurred(), buffers[c.lastBuffer]);
        // Twelve floats lie in three vectors of four: index 5 is component y of vector 1. Kernel
        // 10 gives six weights, so indices 0 to 5 are filled and 6 to 11 must be zero, or values
        // from a larger kernel would still count.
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
    // Added before bloom is enabled, yet it ends up behind it, because enableBloom() links at the
    // front.
    pass.addOp(texture);
    RenderPassOpBloom* bloom = pass.enableBloom();
    ASSERT_EQ(bloom->next, texture);
    bloom->getTarget()->bind(true);
    draws.clear();
    startRecording();
    // No finish() here: with an operation following, process() has to do the final blend itself.
    bloom->process();
    stopRecording();
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(draws.back().key.bit(11));
    EXPECT_EQ(draws.back().target, texture->getFrameBuffer());
}

TEST_F(PassOps, RenderToTextureMakesTheConfiguredAttachmentsOnFirstUseAndAfterAResize)
{
    // Each row is one configuration and what it should produce. Colour attachment 0 is either a
    // texture or a renderbuffer, so one flag settles both checks.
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
        // The constructor gets only the size and the texture name, 0 meaning that the operation
        // makes its own. Count, formats and depth mode take effect in getTarget(), so they are set
        // before it is first called.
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
        // Depth mode 1 uses renderbuffers and mode 0 has no depth at all, so neither leaves a
        // depth texture.
        EXPECT_EQ(fb->getDepthTexture().textureId, 0u);
        // Completeness is a property GL reports for the bound framebuffer, hence the bind first.
        graphics->bindFramebuffer(fb);
        EXPECT_TRUE(fb->isComplete());

        // For the renderbuffer row this is 0 before and after, so the comparison says something
        // only for the texture rows.
        const uint32_t first = fb->getColorTexture(0).textureId;
        op.resize(16, 8);
        EXPECT_EQ(fb->getColorTexture(0).textureId, first) << "the same size keeps the attachments";
        // 32 x 4 has as many pixels as 16 x 8, so this also shows that the sides are compared, not
        // the area. The old attachments go at once, and new ones are made by the next getTarget().
        op.resize(32, 4);
        EXPECT_FALSE(fb->hasColorAttachment0());
        op.getTarget();
        EXPECT_EQ(fb->getWidth(), 32);
        EXPECT_EQ(fb->getHeight(), 4);
        EXPECT_TRUE(fb->hasColorAttachment0());
        // The GL objects go, but the FrameBuffer object stays with the operation and can still be
        // asked.
        op.releaseTarget();
        EXPECT_EQ(fb->getName(), 0u);
        EXPECT_FALSE(fb->hasColorAttachment0());
    }
}

TEST_F(PassOps, RenderToTextureWithADepthTextureComparesWhenAsked)
{
    RenderPassOpTexture op(32, 32, 0);
    // With no colour attachment the framebuffer consists of depth and stencil alone.
    op.colorAttachmentCount = 0;
    op.depthMode = RenderPassOpTexture::kDepthTexture;
    op.compare = true;
    FrameBuffer* fb = op.getTarget();
    EXPECT_FALSE(fb->hasColorAttachment0());
    const uint32_t depth = fb->getDepthTexture().textureId;
    ASSERT_NE(depth, 0u);
    EXPECT_TRUE(fb->hasStencil());
    // The new depth texture is left bound on unit 0, and the query below relies on that:
    // glGetTexParameteriv reads whatever is bound to the active unit.
    EXPECT_EQ(graphicsDriver->getBoundTexture2D(0), depth);
    // The compare mode is a texture parameter of ES 3, so an ES 2 context is not asked for it.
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
    // The framebuffer argument is ignored: the drawing lands in whatever the frame loop has bound,
    // which is how it passes through bloom or multisampling unawares.
    void render(FrameBuffer*) override { draw(); }

    std::function<void()> draw;
    RenderData item;
};

TEST_F(PassOps, TheFrameLoopDrawsTheMainPassThroughBloomOrMultisampling)
{
    // This is the graphics object's own pass, not a local one, so each half below takes its
    // operation and queue off again.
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
    // Disabling only queues the operation for deletion; the flush destroys it before the
    // multisampling half begins.
    graphics->flushDeletions();
    // The queue is a local of this test and must not stay linked in a pass that outlives it.
    main->removeQueue(&square);

    // Contexts that cannot resolve skip this half; the bloom half runs on every context.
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
        // Lists the uniforms a variant must have and those it must not, so that a step neither
        // sets a missing uniform nor leaves a needed one unset.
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
        // The kind supplies the base bits of the key; the row adds its stage bit and, for a blur,
        // the kernel size in the low byte. Kernel 1 needs just the first weight vector, while
        // kernel 10 is expected to use all three although its six weights fill only part of them.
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
