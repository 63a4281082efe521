/*
 * Drives the deferred main pass from being switched on to the pixels it leaves in a 64 x 64 view.
 * Some tests look at the pass list, the G-buffer's size and its formats; the others build a small
 * lit scene with makeScene, draw it with drawFrame and read colours or published shader
 * parameters. Settings are changed between frames, because the G-buffer takes up a new size or
 * format when the pass is next prepared or drawn, not when the setting changes. The switch that
 * makes new passes deferred is a global, so it is cleared after each test.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/graphics/BlurWeights.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassDeferredLighting.h"
#include "velmar/engine/graphics/RenderPassOpDeferredLighting.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

// Deferred lighting on the ES 3 program's context; the ES 2 program checks
// that it is refused there.
class DeferredLighting : public GraphicsFixture {
protected:
    void TearDown() override
    {
        // Tests that look at the pass alone never call makeScene, so there may be no world. Where
        // there is one, its queues leave the passes before it is deleted.
        if (world != nullptr) {
            world->detachQueuesFromPasses();
            delete world;
            world = nullptr;
        }
        layer3D = nullptr;
        flushReleasedObjects();
        dispatchGlobalEvent(4);
        GraphicsFixture::TearDown();
        // Enabling the pass sets this global to 1, and passes built while it is on start deferred.
        // Left set, it would give the next test's fixture a deferred main pass.
        deferredLightingSwitch = 0;
    }

    // The deferred pass, then a 3-D root layer with a red box straight ahead
    // under a light from the camera.
    void makeScene()
    {
        // Enabled before the layer attaches its queues, since it replaces the main pass they
        // attach to. A failed ASSERT returns from makeScene alone: the calling test would go on
        // with a null world.
        pass = graphics->enableDeferredLighting();
        ASSERT_NE(pass, nullptr);
        world = new Layer3D();
        world->attachQueuesToPasses();
        layer3D = world;
        world->getCamera()->setScreenSize(480.0f, 480.0f);
        world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        auto* light = new Light(kLightDirectional);
        light->directionX = 0.0f;
        light->directionY = 0.0f;
        light->directionZ = 1.0f;
        world->addLight(light);
        auto* box = new Box("", 1, false, 6.0f, 6.0f, 6.0f);
        // Half the size is taken off x and y, so the box lies across the view axis and covers the
        // centre pixel.
        box->setPosition(-3.0f, -3.0f, -23.0f);
        box->setColor(0xFF0000);
        world->addChild(box);
    }

    // One whole frame: validate the objects, fill the queues, render the passes. The view is bound
    // again at the end so that pixelAt reads the finished picture and not a buffer the passes used
    // on the way.
    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        world->prepareDraw();
        graphics->renderPasses();
        view->bind(false);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        world->clearRenderQueues();
    }

    // Needs pass to be set, by makeScene or by the test itself.
    RenderPassOpDeferredLighting* op() const { return pass->getDeferredOp(); }

    // The component type of one colour attachment of the G-buffer.
    GLint componentType(int attachment)
    {
        // The query below names GL_FRAMEBUFFER, which in ES 3 means the draw framebuffer, so the
        // read binding alone would not do. The G-buffer stays bound afterwards: read the view's
        // pixels before calling this, or draw another frame first.
        graphics->bindReadFramebuffer(op()->getFrameBuffer());
        graphics->bindDrawFramebuffer(op()->getFrameBuffer());
        GLint type = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment),
                                              GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
        return type;
    }

    // Taken from the graphics object, which keeps it in its pass list; the fixture never deletes
    // it.
    RenderPassDeferredLighting* pass = nullptr;
    Layer3D* world = nullptr;
};

TEST_F(DeferredLighting, EnablingReplacesTheMainPassOnce)
{
    RenderPass* forward = graphics->getMainPass();
    ASSERT_NE(forward, nullptr);
    // The capability is turned off by hand to reach the refusal, which must leave the forward pass
    // in place, and turned on again for the rest of the test.
    graphics->supportsPackedDepthStencil = 0;
    EXPECT_EQ(graphics->enableDeferredLighting(), nullptr) << "no packed depth-stencil";
    EXPECT_EQ(graphics->getMainPass(), forward);
    graphics->supportsPackedDepthStencil = 1;

    // A second call hands back the same pass, so enabling twice neither rebuilds it nor adds
    // another to the list.
    RenderPassDeferredLighting* first = graphics->enableDeferredLighting();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(graphics->enableDeferredLighting(), first);
    EXPECT_EQ(graphics->getMainPass(), first);
    EXPECT_EQ(graphics->getDeferredLightingPass(), first);
    EXPECT_EQ(deferredLightingPass, first);
    EXPECT_EQ(deferredLightingSwitch, 1);
    // Shadow map, the one main pass, 2-D.
    ASSERT_EQ(renderPassList.count, 3);
    EXPECT_EQ(renderPassList.head, graphics->getShadowMapPass());
    EXPECT_EQ(renderPassList.head->next, first);
    EXPECT_EQ(first->next, graphics->getPass2D());
    EXPECT_EQ(renderPassList.tail, graphics->getPass2D());
    EXPECT_EQ(first->clearColorFlag, 1);
    EXPECT_EQ(first->clearDepthFlag, 1);
    // Its one operation, at the surface's size.
    ASSERT_EQ(first->getOpCount(), 1);
    EXPECT_EQ(first->getFirstOp(), first->getDeferredOp());
    EXPECT_EQ(first->getDeferredOp()->getWidth(), kSize);
    EXPECT_EQ(first->getDeferredOp()->getHeight(), kSize);
    EXPECT_TRUE(first->getDeferredOp()->drawsFinalImage());
}

TEST_F(DeferredLighting, PassesBuiltWithTheSwitchOnStartDeferred)
{
    // The fixture has already built forward passes. They are torn down and built again with the
    // switch on, because the choice is made while the graphics object is created; the shader
    // controllers follow it.
    destroyShaders();
    destroyGraphics();
    deferredLightingSwitch = 1;
    createGraphics();
    ASSERT_NE(graphics, nullptr);
    createShaderControllers();
    auto* main = dynamic_cast<RenderPassDeferredLighting*>(graphics->getMainPass());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(graphics->getDeferredLightingPass(), main);
    ASSERT_EQ(renderPassList.count, 3);
    EXPECT_EQ(renderPassList.head->next, main);
    EXPECT_EQ(main->next, graphics->getPass2D());
}

TEST_F(DeferredLighting, ResolutionOptionScalesTheGBufferAtTheNextPrepare)
{
    pass = graphics->enableDeferredLighting();
    ASSERT_NE(pass, nullptr);
    // Option value 0 stands for half resolution. Applying the options changes the pass's scale at
    // once, while the G-buffer keeps its 64 pixels until prepare makes it 64 * 0.5 = 32.
    graphics->setOptionValue("resolution", "0");
    graphics->applyOptions();
    EXPECT_FLOAT_EQ(graphics->getRenderFlags()->resolutionScale, 0.5f);
    EXPECT_FLOAT_EQ(pass->getResolutionScale(), 0.5f);
    EXPECT_EQ(op()->getWidth(), kSize) << "not before the next prepare";
    pass->prepare();
    EXPECT_EQ(op()->getWidth(), 32);
    EXPECT_EQ(op()->getHeight(), 32);

    // 0.505 is 0.005 away from the current 0.5, so the old scale stays. 0.75 is far enough away
    // and gives 64 * 0.75 = 48.
    pass->setResolutionScale(0.505f);
    EXPECT_FLOAT_EQ(pass->getResolutionScale(), 0.5f) << "a change under 0.01 is ignored";
    pass->setResolutionScale(0.75f);
    pass->prepare();
    EXPECT_EQ(op()->getWidth(), 48);
    EXPECT_EQ(op()->getHeight(), 48);
}

TEST_F(DeferredLighting, AmbientOcclusionWithFetchMakesTheFirstTargetIntegerAtTheNextFrame)
{
    makeScene();
    // Set by hand, so the test can run both the fetch and the plain layout on one context.
    op()->setFramebufferFetch(true);
    graphics->setOptionValue("ambient_occlusion", "0");
    graphics->applyOptions();
    ASSERT_EQ(graphics->getRenderFlags()->ambientOcclusion, 0);
    drawFrame();
    // The lights read the G-buffer in place and sum into target 3.
    const std::vector<uint8_t> centre = pixelAt(kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 100);
    EXPECT_LT(centre[1], 30);
    EXPECT_FALSE(op()->needsDepthTexture());
    ASSERT_EQ(op()->getFrameBuffer()->getAttachmentCount(), 4);
    EXPECT_EQ(componentType(0), GL_UNSIGNED_NORMALIZED);
    EXPECT_EQ(componentType(3), GL_UNSIGNED_NORMALIZED);

    // The need for a depth texture is answered from the options straight away, but the attachments
    // are rebuilt while the next frame is drawn. That is why the format is checked before and
    // after drawFrame.
    graphics->setOptionValue("ambient_occlusion", "1");
    graphics->applyOptions();
    EXPECT_TRUE(op()->needsDepthTexture());
    EXPECT_EQ(componentType(0), GL_UNSIGNED_NORMALIZED) << "kept until the next frame";
    drawFrame();
    EXPECT_EQ(componentType(0), GL_UNSIGNED_INT);
    EXPECT_EQ(componentType(1), GL_UNSIGNED_NORMALIZED);

    // Without framebuffer fetch: three targets, all normalised.
    op()->setFramebufferFetch(false);
    drawFrame();
    EXPECT_EQ(op()->getFrameBuffer()->getAttachmentCount(), 3);
    EXPECT_EQ(componentType(0), GL_UNSIGNED_NORMALIZED);
}

TEST_F(DeferredLighting, SmallerGBufferIsLitInTheScratchBufferAndScaledUp)
{
    makeScene();
    ASSERT_FALSE(op()->isFramebufferFetch());
    drawFrame();
    EXPECT_EQ(op()->getScratchBuffer(), nullptr) << "a G-buffer of the target's size lights the target";
    // Kept as the reference for the half-size frame below.
    const std::vector<uint8_t> full = pixelAt(kSize / 2, kSize / 2);
    EXPECT_GT(full[0], 100) << "the lit red face";
    EXPECT_LT(full[1], 30);

    // At half scale the G-buffer is 32 x 32 and no longer matches the 64 x 64 view, so the light
    // is summed in a buffer of the G-buffer's size and then stretched. The face's colour may shift
    // a little on the way, hence the tolerance of 8.
    pass->setResolutionScale(0.5f);
    drawFrame();
    const FrameBuffer* scratch = op()->getScratchBuffer();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->getWidth(), 32);
    EXPECT_EQ(scratch->getHeight(), 32);
    const std::vector<uint8_t> scaled = pixelAt(kSize / 2, kSize / 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(int(scaled[c]) - int(full[c])), 8) << c;
    // Outside the box the scaled-up picture is the scratch buffer's black.
    EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 0, 0, 255}));

    pass->setResolutionScale(1.0f);
    drawFrame();
    EXPECT_EQ(op()->getScratchBuffer(), nullptr) << "dropped once the sizes match again";
}

TEST_F(DeferredLighting, TopQueueDrawsOverTheLitScene)
{
    makeScene();
    ASSERT_FALSE(op()->isFramebufferFetch());
    auto* marker = new Box("", 1, false, 1.0f, 1.0f, 1.0f);
    marker->setPosition(-0.5f, -0.5f, -15.0f);
    marker->setColor(0x00FF00);
    // Unlit, so its green does not depend on the light, and in the top queue, so it is drawn once
    // the lit picture is there.
    marker->setUnlit(true);
    marker->setDrawOnTop(true);
    world->addChild(marker);
    drawFrame();
    const std::vector<uint8_t> centre = pixelAt(kSize / 2, kSize / 2);
    EXPECT_GT(centre[1], 200) << "the top queue's box";
    EXPECT_LT(centre[0], 30);
    // Twelve pixels to the right is past the small marker but still on the larger red box.
    const std::vector<uint8_t> beside = pixelAt(kSize / 2 + 12, kSize / 2);
    EXPECT_GT(beside[0], 100) << "the lit box around it";
}

TEST_F(DeferredLighting, FogCoversOnlyTheBackground)
{
    makeScene();
    drawFrame();
    // The corner pixel lies outside the box. Its colour without fog is kept to show that the fog
    // changes it.
    const std::vector<uint8_t> clear = pixelAt(2, 2);
    graphics->setFogLinear(0x336699, 500.0f, 1000.0f);
    drawFrame();
    EXPECT_NE(pixelAt(2, 2), clear);
    const std::vector<uint8_t> fog = pixelAt(2, 2);
    // The fog colour 0x336699 split into its bytes: 51, 102 and 153, give or take 1 for rounding.
    const int expected[3] = {0x33, 0x66, 0x99};
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(int(fog[c]) - expected[c]), 1) << c;
    // The box, far nearer than the fog's start, keeps its lit colour.
    const std::vector<uint8_t> centre = pixelAt(kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 100);
    EXPECT_LT(centre[2], 30);
    graphics->disableFog();
}

TEST_F(DeferredLighting, DepthOfFieldFocusAndDepthValuesFollowTheProjection)
{
    makeScene();
    // n = 10 and f = 4010 give P10 = -1.005, P14 = -20.05, P11 = -1, so
    // ndc(z) = 1.005 - 20.05 / z: ndc(500) = 0.9649, ndc(2000) = 0.994975.
    world->getCamera()->setNearDistance(10.0f);
    world->getCamera()->setFarDistance(4010.0f);
    op()->setFramebufferFetch(true);
    pass->postProcess = 1;
    drawFrame();
    // x is the depth where the focus range begins, ndc(500) = 0.9649. y is one over the range's
    // length: 0.994975 - 0.9649 = 0.030075, so about 33.25.
    EXPECT_NEAR(graphics->dofFocus.x, 0.9649f, 1e-5f);
    EXPECT_NEAR(graphics->dofFocus.y, 1.0f / 0.030075f, 1e-2f);
    // With d = f - n = 4000: (P14, 1 - P10), (-1 / (P10 d), P14 / (P10 d) - n / d), (d, n).
    EXPECT_NEAR(graphics->cameraDepthProjParams.x, -20.05f, 1e-4f);
    EXPECT_NEAR(graphics->cameraDepthProjParams.y, 2.005f, 1e-6f);
    // Together these turn clip-space z into 0..1 and back to a distance. At the far plane clip z
    // is 1.005 * 4010 - 20.05 = 4010; (4010 + 20.05) / 4020 - 0.0025 = 1, and 1 * 4000 + 10 gives
    // 4010 again.
    EXPECT_NEAR(graphics->depthNonPerspectiveClipSpaceToNormalizedLinearParams.x, 1.0f / 4020.0f, 1e-9f);
    EXPECT_NEAR(graphics->depthNonPerspectiveClipSpaceToNormalizedLinearParams.y, 20.05f / 4020.0f - 0.0025f, 1e-7f);
    EXPECT_FLOAT_EQ(graphics->depthNormalizedLinearToActualParams.x, 4000.0f);
    EXPECT_FLOAT_EQ(graphics->depthNormalizedLinearToActualParams.y, 10.0f);

    // The blur ping-pongs through G-buffer targets 1 and 2.
    const FrameBuffer* gbuffer = op()->getFrameBuffer();
    ASSERT_NE(op()->getBlurBuffer(0), nullptr);
    ASSERT_NE(op()->getBlurBuffer(1), nullptr);
    // The same texture names show that the blur buffers borrow the G-buffer's textures and
    // allocate none of their own.
    EXPECT_EQ(op()->getBlurBuffer(0)->getColorTexture(0).textureId, gbuffer->getColorTexture(1).textureId);
    EXPECT_EQ(op()->getBlurBuffer(1)->getColorTexture(0).textureId, gbuffer->getColorTexture(2).textureId);
    std::vector<float> weights;
    std::vector<float> offsets;
    buildBlurWeights(7, weights, offsets);
    EXPECT_FLOAT_EQ(graphics->blurWeights[0].x, weights[0]);

    // Mode 1 blurs by linear depth and publishes no focus range.
    graphics->dofFocus = Vec2{};
    pass->depthOfFieldMode = 1;
    drawFrame();
    EXPECT_EQ(graphics->dofFocus.x, 0.0f);
    EXPECT_EQ(graphics->dofFocus.y, 0.0f);
}

}  // namespace
