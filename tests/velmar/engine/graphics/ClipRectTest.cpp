/*
 * Checks that a clip box cut down to no height or no width keeps its content off the target. One
 * test goes the whole way, from a fill's clip rectangle through the layer's queues and the passes
 * to pixels read back. The other hands a render state straight to the graphics object and looks at
 * its answer.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"

namespace {

// A red fill over the whole 64 x 64 view (480 x 480 units) in a 2D layer,
// drawn through the front's passes onto blue.
class ClipRect : public GraphicsFixture {
protected:
    void SetUp() override
    {
        // The layer hooks its queues into the passes, so the fixture has to build those first.
        GraphicsFixture::SetUp();
        layer = new Layer2D();
        fill = new Fill(0xFF0000, 480.0f, 480.0f, 1.0f);
        layer->addChild(fill);
        layer->attachQueuesToPasses();
    }
    void TearDown() override
    {
        // The queues leave the passes while the layer still exists, and released objects are
        // flushed before the fixture takes the graphics object down.
        layer->detachQueuesFromPasses();
        delete layer;
        flushReleasedObjects();
        GraphicsFixture::TearDown();
    }
    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        graphics->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        graphics->renderPasses();
        // Emptied after drawing, so the next frame starts without this one's entries.
        layer->clearRenderQueues();
        graphics->bindReadFramebuffer(view);
    }
    bool redAt(int x, int y) { return pixelAt(x, y) == std::vector<uint8_t>{255, 0, 0, 255}; }

    Layer2D* layer = nullptr;
    Fill* fill = nullptr;
};

TEST_F(ClipRect, ANodeClippedToNoHeightOrWidthDrawsNothing)
{
    struct Case {
        float x, y, width, height;
        bool lowDrawn;
        bool highDrawn;
    };
    const Case cases[] = {
        {0, 0, 480, 240, true, false},  // the lower part only
        {0, 0, 480, 0, false, false},
        {0, 0, 0, 480, false, false},
        {0, 0, 480, 0.5f, false, false},  // under half a pixel high
        {0, 480, 480, 100, false, false},  // starts on the top edge: cut to nothing
    };
    // A pixel covers 480 / 64 = 7.5 units, so a height of 240 fills rows 0 to 31: row 2 is red and
    // row 61 stays blue.
    for (const Case& c : cases) {
        fill->setClipRect(c.x, c.y, c.width, c.height);
        drawFrame();
        EXPECT_EQ(redAt(32, 2), c.lowDrawn) << c.width << " x " << c.height << " at " << c.y;
        EXPECT_EQ(redAt(32, 61), c.highDrawn) << c.width << " x " << c.height << " at " << c.y;
    }
    fill->setClipping(false);
    drawFrame();
    EXPECT_TRUE(redAt(32, 61)) << "clipping off again";
}

TEST_F(ClipRect, AStateWhoseClipBoxHasNoHeightIsNotDrawn)
{
    RenderState state;
    state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
    view->bind(true);
    struct Case {
        uint16_t width, height;
        bool drawn;
    };
    // Zero in both sizes means no clip box, so that state is drawn; a zero in one of them alone is
    // an empty box and is refused.
    for (const Case& c : {Case{0, 0, true}, Case{16, 16, true}, Case{16, 0, false}, Case{0, 16, false}}) {
        state.clipWidth = c.width;
        state.clipHeight = c.height;
        EXPECT_EQ(graphics->applyRenderState(&state, nullptr), c.drawn) << c.width << " x " << c.height;
    }
}

}  // namespace
