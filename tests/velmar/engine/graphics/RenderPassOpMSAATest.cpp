/*
 * Exercises the multisample operation of a render pass on a real context: when it can be switched
 * on, where its samples end up and when it is deleted. The drawing tests keep one order:
 * getTarget() gives the multisampled framebuffer, the scene is drawn while that is bound, then
 * process() and, where nothing follows in the pass, finish() bring the result out. The destination
 * depends on the surroundings: the view for the pass that mainRenderPass points to, a texture for
 * another pass, the bloom input when bloom comes next.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "tests/velmar/engine/graphics/RenderPassOpTestSupport.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOpBloom.h"
#include "velmar/engine/graphics/RenderPassOpMSAA.h"
#include "velmar/engine/graphics/RenderTarget.h"

namespace {

TEST_F(PassOps, MultisampleSwitchesOnlyWithoutDeferredLightingAndGoesAtTheNextFlush)
{
    // Every ES 3 context resolves with its framebuffer blit.
    ASSERT_TRUE(RenderPassOpMSAA::canResolve());
    RenderPass pass(true, true);
    // While this switch is 1, enableMSAA() links nothing. It goes back to 0 below, or the later
    // calls would get no operation either.
    deferredLightingSwitch = 1;
    pass.enableMSAA();
    EXPECT_EQ(pass.getMSAAOp(), nullptr);
    EXPECT_EQ(pass.getOpCount(), 0);
    deferredLightingSwitch = 0;

    // Bloom is enabled first on purpose: multisampling must still land in front of it, since bloom
    // reads a scene that is already resolved.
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
    // Unlinking takes effect at once, but the object stays alive in the deletion queue until
    // flushDeletions(), so the pointer can still be compared here.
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
    ASSERT_TRUE(RenderPassOpMSAA::canResolve());
    // The plain render of the slanted edge first.
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    drawTriangles(kSlantedTriangle, 1.0f, 1.0f, 1.0f);
    const std::vector<uint8_t> plain = redChannel();
    // This edge-free picture is also the reference for the single-sampled branch at the end.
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
    // GL_SAMPLES describes the bound draw framebuffer, so it is asked while the multisampled one
    // is bound.
    glGetIntegerv(GL_SAMPLES, &samples);
    drawTriangles(kSlantedTriangle, 1.0f, 1.0f, 1.0f);

    // Red appears nowhere in the scene, so a pixel the resolve missed would read 255 where the
    // black background belongs.
    view->setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    msaa->process();
    EXPECT_FALSE(msaa->getResolveFrameBuffer()->hasColorAttachment0()) << "no texture in between on the main pass";
    msaa->finish(view);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(graphics->getDrawFramebuffer(), view);
    EXPECT_TRUE(view->depthCleared) << "the view is left with fresh depth and stencil";

    const std::vector<uint8_t> resolved = redChannel();
    // The index is row times width plus column: 2 x 64 + 60 is pixel (60, 2), outside the
    // triangle.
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
    ASSERT_TRUE(RenderPassOpMSAA::canResolve());
    RenderPass pass(true, true);
    pass.enableMSAA();
    RenderPassOpMSAA* msaa = pass.getMSAAOp();
    ASSERT_NE(msaa, nullptr);
    FrameBuffer* multisampled = msaa->getTarget();
    // Alpha 0 around the square lets the blend keep the view's blue there; an opaque clear would
    // paint pixel (4, 4) black.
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
    // Recording covers finish() alone, so the one draw found is the blend into the view.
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
    ASSERT_TRUE(RenderPassOpMSAA::canResolve());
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
    // OpenGL ES 3 refuses a resolving blit between different colour formats with
    // GL_INVALID_OPERATION, so a direct blit into the bloom input would be caught here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    FrameBuffer* scene = bloom->getInputFrameBuffer();
    EXPECT_EQ(graphics->getDrawFramebuffer(), scene);
    EXPECT_TRUE(scene->depthCleared) << "the bloom input gets fresh depth and stencil for what follows";
    // pixelAt() reads the bound read framebuffer, which has to be the bloom input rather than the
    // view.
    graphics->bindReadFramebuffer(scene);
    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(8, 8), (std::vector<uint8_t>{0, 0, 0, 255}));
}

}  // namespace
