/*
 * Checks how a 2D occluder limits what is drawn: an upright one becomes a scissor box, a turned
 * one is drawn into the stencil. The fixture makes one Fill the occluder and puts its slot into a
 * render state; tests call applyClipMask with the mask or applyRenderState with that state, then
 * look at scissor, stencil function, GL call counts or pixels. view->stencilMask remembers which
 * mask the stencil holds, which spares a redraw until the stencil is cleared. Tests validate moved
 * or turned nodes themselves, since no frame runs to do it.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"

namespace {

// Masks in a 2D layer over the 64 x 64 view, which shows 480 x 480 units:
// 7.5 units a pixel.
class ClipMask : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        frameCounter = 1;
        layer = new Layer2D();
        mask = new Fill(0xFFFFFF, 240.0f, 240.0f, 1.0f);  // the view's lower-left quarter
        layer->addChild(mask);
        mask->setOccluder(true, true, false, false);
        ASSERT_TRUE(mask->isOccluderNode());
        DisplayObject::validateInvalidatedObjects();
        // No frame is drawn in these tests, so the camera's matrices are brought up to date by
        // hand before the graphics object takes the camera.
        layer->getCamera()->updateMatrices();
        graphics->setCamera(layer->getCamera());
        view->bind(true);
        // applyRenderState is handed no mask and finds it through this tag, which is the slot plus
        // one: slot 0 gives tag 1.
        state.occluderTag = static_cast<uint8_t>(mask->getOccluderSlot() + 1);
        state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
    }
    void TearDown() override
    {
        // The camera belongs to the layer, so the graphics object lets go of it before the layer
        // is deleted. Released objects are flushed before the base fixture takes the graphics
        // down.
        graphics->setCamera(nullptr);
        delete layer;
        flushReleasedObjects();
        GraphicsFixture::TearDown();
    }
    Graphics20* front() { return static_cast<Graphics20*>(graphics); }

    Layer2D* layer = nullptr;
    Fill* mask = nullptr;
    RenderState state;
};

TEST_F(ClipMask, AnUprightSpriteMaskIsAScissorBox)
{
    // False tells the caller that the scissor alone does the clipping; a mask that goes into the
    // stencil returns true.
    EXPECT_FALSE(graphics->applyClipMask(mask)) << "no stencil needed";
    const GL2ESGraphicsDriver::Rect box = graphicsDriver->getScissor();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.width, 32);
    EXPECT_EQ(box.height, 32);
    EXPECT_EQ(view->stencilMask, nullptr);
}

TEST_F(ClipMask, AClipInsideAScissorMaskIsTheirIntersectionAndNoOverlapSkipsTheDraw)
{
    struct Case {
        int16_t x, y;
        uint16_t w, h;
        bool drawn;
        int bx, by, bw, bh;
    };
    // Each row gives the state's own clip, whether the draw happens and the expected box. The
    // first clip spans pixels 16 to 48 and the mask 0 to 32, which leaves 16 to 32, a 16 x 16 box.
    // A clip that starts at 32 shares no pixel with the mask, whose last column is 31.
    const Case cases[] = {
        {16, 16, 32, 32, true, 16, 16, 16, 16},
        {8, 0, 8, 64, true, 8, 0, 8, 32},
        {0, 0, 0, 0, true, 0, 0, 32, 32},  // no clip of its own: the mask's box
        {40, 40, 10, 10, false, 0, 0, 0, 0},
        {32, 0, 10, 10, false, 0, 0, 0, 0},  // touching is not overlapping
    };
    for (const Case& c : cases) {
        state.clipX = c.x;
        state.clipY = c.y;
        state.clipWidth = c.w;
        state.clipHeight = c.h;
        EXPECT_EQ(graphics->applyRenderState(&state, nullptr), c.drawn) << c.x << "," << c.y;
        if (!c.drawn)
            continue;
        const GL2ESGraphicsDriver::Rect box = graphicsDriver->getScissor();
        EXPECT_EQ(box.x, c.bx);
        EXPECT_EQ(box.y, c.by);
        EXPECT_EQ(box.width, c.bw);
        EXPECT_EQ(box.height, c.bh);
    }
}

TEST_F(ClipMask, ATurnedMaskGoesIntoTheStencilOnceForConsecutiveDraws)
{
    mask->setRotationZ(30.0f);
    DisplayObject::validateInvalidatedObjects();
    CountingScope<&GLFunctions::drawElements, &GLFunctions::drawArrays, &GLFunctions::clear> counting;
    EXPECT_TRUE(graphics->applyClipMask(mask));
    EXPECT_EQ(view->stencilMask, mask);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 1) << "the stencil is cleared before the mask is drawn";
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>(), 1);
    EXPECT_TRUE(graphicsDriver->isColorWriteEnabled()) << "colour writes come back on";

    counting.reset();
    ASSERT_TRUE(graphics->applyRenderState(&state, nullptr));
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>(), 0) << "already held";
    EXPECT_TRUE(graphicsDriver->isStencilTestEnabled());
    EXPECT_EQ(graphicsDriver->getStencilFuncs(false)[0], static_cast<int32_t>(GL_NOTEQUAL));

    // A clear of the stencil forgets the mask.
    view->clear(true, false, true);
    EXPECT_EQ(view->stencilMask, nullptr);
    graphicsDriver->disableStencilTest();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClipMask, TheStencilLetsDrawsThroughOnlyWhereTheMaskIs)
{
    // Turned about its lower-left corner: a diamond from (60, 240) to the right.
    mask->setRotationZ(45.0f);
    // The square's diagonal is 240 * 1.414 = 339 units, so the diamond runs from x = 60 to 399 at
    // y = 240. Its middle, near (230, 240), is pixel (30, 32); pixel (60, 60) is at 450 units both
    // ways and lies outside.
    mask->setPosition(60.0f, 240.0f, 0.0f);
    DisplayObject::validateInvalidatedObjects();
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    ASSERT_TRUE(graphics->applyClipMask(mask));
    // A full-screen quad through the stencil as an occluded draw would see it.
    graphicsDriver->enableStencilTest();
    // The quad must leave the stencil as it is; NOTEQUAL to 0 then passes just where the mask was
    // drawn.
    graphicsDriver->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_FRONT_AND_BACK);
    graphicsDriver->setStencilFunc(GL_NOTEQUAL, 0, 255, GL_FRONT_AND_BACK);
    graphicsDriver->disableDepthTest();
    ShaderFeatureKey key;
    key.setBit(51, true);
    key.setBit(7, true);
    graphics->setGlobalColorPacked(0xFF0000FFu);
    graphics->drawScreenQuad(getShaderVariant(0, key), false, 0.0f);
    graphicsDriver->disableStencilTest();
    EXPECT_EQ(pixelAt(30, 32), (std::vector<uint8_t>{255, 0, 0, 255})) << "inside the diamond";
    EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 0, 0, 255})) << "outside it";
    EXPECT_EQ(pixelAt(60, 60), (std::vector<uint8_t>{0, 0, 0, 255}));
}

// A full-screen red quad through the stencil as applyRenderState left it
// for an occluded draw.
void drawRedThroughTheStencil()
{
    // Without a depth test the stencil alone decides which pixels turn red. The stencil test is
    // off again at the end, so a caller has to apply its state anew before the next quad.
    graphicsDriver->disableDepthTest();
    ShaderFeatureKey key;
    key.setBit(51, true);
    key.setBit(7, true);
    graphics->setGlobalColorPacked(0xFF0000FFu);
    graphics->drawScreenQuad(getShaderVariant(0, key), false, 0.0f);
    graphicsDriver->disableStencilTest();
}

const std::vector<uint8_t> kRed{255, 0, 0, 255};
const std::vector<uint8_t> kBlack{0, 0, 0, 255};

TEST_F(ClipMask, AnOccluderSetToDrawOutsideLetsDrawsThroughOnlyOutsideItsShape)
{
    // The third argument makes the occluder draw outside its shape. The diamond is the one from
    // the test above, so the same three pixels are checked with the colours swapped.
    mask->setOccluder(true, true, true, false);
    ASSERT_TRUE(mask->drawsOutsideMask());
    mask->setRotationZ(45.0f);
    mask->setPosition(60.0f, 240.0f, 0.0f);
    DisplayObject::validateInvalidatedObjects();
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    ASSERT_TRUE(graphics->applyRenderState(&state, nullptr));
    EXPECT_EQ(graphicsDriver->getStencilFuncs(false)[0], static_cast<int32_t>(GL_EQUAL));
    EXPECT_EQ(graphicsDriver->getStencilFuncs(true)[0], static_cast<int32_t>(GL_EQUAL));
    drawRedThroughTheStencil();
    EXPECT_EQ(pixelAt(30, 32), kBlack) << "inside the diamond";
    EXPECT_EQ(pixelAt(2, 2), kRed) << "outside it";
    EXPECT_EQ(pixelAt(60, 60), kRed);
}

// The mask turned clockwise by 30 degrees about the origin (its square's
// middle near pixel (22, 6)), with a child beside that square: local
// (0, 300) to (60, 360), around pixel (25, 36).
class SubtreeMask : public ClipMask {
protected:
    void SetUp() override
    {
        ClipMask::SetUp();
        mask->setRotationZ(30.0f);
        child = new Fill(0xFFFFFF, 60.0f, 60.0f, 1.0f);
        child->setPosition(0.0f, 300.0f, 0.0f);
        mask->addChild(child);
        // The grandchild lies inside the child's square and changes no pixel of the mask; it shows
        // in the count of draws.
        grandchild = new Fill(0xFFFFFF, 30.0f, 30.0f, 1.0f);
        child->addChild(grandchild);
        DisplayObject::validateInvalidatedObjects();
    }
    int drawsIntoTheStencil()
    {
        CountingScope<&GLFunctions::drawElements, &GLFunctions::drawArrays> counting;
        EXPECT_TRUE(graphics->applyClipMask(mask));
        view->clear(false, false, true);  // the next call draws the mask again
        return callsOf<&GLFunctions::drawElements>() + callsOf<&GLFunctions::drawArrays>();
    }

    Fill* child = nullptr;
    Fill* grandchild = nullptr;
};

TEST_F(SubtreeMask, AMaskThatIncludesItsSubtreeTakesInItsDrawableDescendants)
{
    mask->setOccluder(true, true, false, true);
    ASSERT_TRUE(mask->maskIncludesSubtree());
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    ASSERT_TRUE(graphics->applyRenderState(&state, nullptr));
    drawRedThroughTheStencil();
    EXPECT_EQ(pixelAt(22, 6), kRed) << "the mask itself";
    EXPECT_EQ(pixelAt(25, 36), kRed) << "its child";
    EXPECT_EQ(pixelAt(60, 60), kBlack);

    // Without the setting the mask is its own shape alone.
    mask->setOccluder(true, true, false, false);
    // bind(true) clears the view, so the red of the first quad cannot pass for the second one's
    // result.
    view->bind(true);
    ASSERT_TRUE(graphics->applyRenderState(&state, nullptr));
    drawRedThroughTheStencil();
    EXPECT_EQ(pixelAt(22, 6), kRed);
    EXPECT_EQ(pixelAt(25, 36), kBlack);
}

TEST_F(SubtreeMask, WhatTheDrawWalkDidNotShowStaysOutOfTheMask)
{
    mask->setOccluder(true, true, false, true);
    EXPECT_EQ(drawsIntoTheStencil(), 3) << "the mask, its child and the grandchild";

    child->setVisible(false);
    // One draw is the mask alone: the grandchild is itself still visible but is not reached
    // through its hidden parent.
    EXPECT_EQ(drawsIntoTheStencil(), 1) << "a hidden child goes with its subtree";
    child->setVisible(true);

    // Culled as a group for good: the walk never reaches its children.
    child->setCulling(2, true);
    ASSERT_TRUE(child->hidesChildren());
    EXPECT_EQ(drawsIntoTheStencil(), 1);
    // Culled alone: its children are still walked and drawn.
    child->setCulling(2, false);
    EXPECT_FALSE(child->hidesChildren());
    EXPECT_EQ(drawsIntoTheStencil(), 3);
    child->setCulling(0, true);

    // Culled as a group by this frame's test (far outside the view).
    child->setPosition(5000.0f, 0.0f, 0.0f);
    DisplayObject::validateInvalidatedObjects();
    // The view shows 480 units and the child was moved to 5000, so the culling test rejects it and
    // the call returns 0. That decision is kept for this frame, and the mask follows it.
    EXPECT_EQ(child->cullAndRender(), 0);
    ASSERT_TRUE(child->hidesChildren());
    EXPECT_EQ(drawsIntoTheStencil(), 1);
    // The decision of an older frame does not count.
    ++frameCounter;
    // A group decision counts for the frame it was made in. The child has not moved, yet the new
    // frame number is enough to bring it and the grandchild back into the mask.
    EXPECT_FALSE(child->hidesChildren());
    EXPECT_EQ(drawsIntoTheStencil(), 3);
}

}  // namespace
