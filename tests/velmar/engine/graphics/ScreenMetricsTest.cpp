/*
 * Checks how a surface size in pixels becomes a viewport, a virtual screen in units and the scale
 * between them, and how clip rectangles and screenshot requests are worked out from those. Tests
 * set the rotation and orientation globals first and then call resize, because the metrics are
 * computed when the pending size is applied. The results land in the global screenMetrics, which
 * the later conversions depend on. TearDown puts the two globals back for the next test.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"

namespace {

// The listener is a plain function, so its count lives at file level, and the test using it sets
// it to 0 first.
int resizeEvents = 0;
void countResize(Event*)
{
    ++resizeEvents;
}

class Metrics : public GraphicsFixture {
protected:
    void TearDown() override
    {
        interfaceRotation = 0.0f;
        orientationFlags = 6;
        GraphicsFixture::TearDown();
    }
    void resize(int width, int height)
    {
        graphics->setPendingSize(width, height);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(graphics->hasPendingResize());
        graphics->applyPendingResize();
        ASSERT_FALSE(graphics->hasPendingResize());
    }
};

TEST_F(Metrics, SurfaceSizesGiveViewportVirtualScreenAndScale)
{
    struct Case {
        int width, height;
        float rotation;
        int orientation;
        float screenW, screenH, frameW, frameH, ppuX, ppuY, scale;
    };
    // The virtual screen keeps at least 480 by 320 units in landscape and grows along one axis.
    // 1136 x 640 is wider than 3:2, so the height is 320 and the width 320 * 1136 / 640 = 568.
    // 2048 x 1536 is narrower, so the width is 480 and the height 360. With a rotation of 90 or
    // -90 the frame stays upright at 320 x 568 while the screen is 568 x 320. Orientation 1 swaps
    // the minimum to 320 by 480.
    const Case cases[] = {
        {1136, 640, 0.0f, 6, 568.0f, 320.0f, 568.0f, 320.0f, 2.0f, 2.0f, 2.0f},
        {2048, 1536, 0.0f, 6, 480.0f, 360.0f, 480.0f, 360.0f, 2048.0f / 480.0f, 1536.0f / 360.0f, 2048.0f / 480.0f},
        {640, 1136, 90.0f, 6, 568.0f, 320.0f, 320.0f, 568.0f, 2.0f, 2.0f, 2.0f},
        {640, 1136, -90.0f, 6, 568.0f, 320.0f, 320.0f, 568.0f, 2.0f, 2.0f, 2.0f},
        {640, 1136, 0.0f, 1, 320.0f, 320.0f * 1136.0f / 640.0f, 320.0f, 320.0f * 1136.0f / 640.0f, 2.0f, 2.0f, 2.0f},
        {768, 1024, 0.0f, 1, 480.0f * 768.0f / 1024.0f, 480.0f, 360.0f, 480.0f, 768.0f / 360.0f, 1024.0f / 480.0f,
         768.0f / 360.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.rotation));
        interfaceRotation = c.rotation;
        orientationFlags = c.orientation;
        resize(c.width, c.height);
        const ScreenMetrics& m = screenMetrics;
        EXPECT_EQ(m.surfaceWidth, c.width);
        EXPECT_EQ(m.surfacePixelCount, c.width * c.height);
        EXPECT_EQ(m.targetBasisHeight, c.height);
        EXPECT_EQ(m.viewportX, 0);
        EXPECT_EQ(m.viewportWidth, c.width);
        EXPECT_EQ(m.viewportHeight, c.height);
        EXPECT_FLOAT_EQ(m.screenWidth, c.screenW);
        EXPECT_FLOAT_EQ(m.screenHeight, c.screenH);
        EXPECT_FLOAT_EQ(m.frameScreenWidth, c.frameW);
        EXPECT_FLOAT_EQ(m.frameScreenHeight, c.frameH);
        EXPECT_FLOAT_EQ(m.pixelsPerUnitX, c.ppuX);
        EXPECT_FLOAT_EQ(m.pixelsPerUnitY, c.ppuY);
        EXPECT_FLOAT_EQ(m.contentScale, c.scale);
        EXPECT_FLOAT_EQ(screenScale, c.scale) << "the fonts' screen scale is the same value";
        EXPECT_EQ(graphicsDriver->getViewport().width, c.width);
        EXPECT_EQ(graphicsDriver->getScissor().height, c.height);
    }
}

TEST_F(Metrics, AspectLimitsLetterboxAndTellTheLayers)
{
    resizeEvents = 0;
    const FunctorWrapper listener(&countResize);
    addGlobalEventListener(21, listener);

    resize(2436, 1125);
    graphics->setAspectLimits(1.0f, 2.0f);
    // Only the change of limits is reported, and it takes effect at once; the plain resize before
    // it sent no event.
    EXPECT_EQ(resizeEvents, 1);
    // 2436 / 1125 is about 2.17, above the limit of 2, so the width becomes 2 * 1125 = 2250 and
    // the remaining 186 pixels are split into 93 on each side.
    EXPECT_EQ(screenMetrics.viewportX, 93);
    EXPECT_EQ(screenMetrics.viewportY, 0);
    EXPECT_EQ(screenMetrics.viewportWidth, 2250);
    EXPECT_EQ(screenMetrics.viewportHeight, 1125);
    EXPECT_EQ(view->getViewportX(), 93) << "the view framebuffer keeps the letterboxed rectangle";
    EXPECT_EQ(graphicsDriver->getScissor().x, 93);

    resize(1024, 1024);
    // An aspect of exactly 1 lies on the lower limit and needs no bars.
    EXPECT_EQ(screenMetrics.viewportWidth, 1024);
    EXPECT_EQ(screenMetrics.viewportHeight, 1024);

    resize(1000, 2000);  // aspect 0.5 below 1: bars above and below
    EXPECT_EQ(screenMetrics.viewportWidth, 1000);
    EXPECT_EQ(screenMetrics.viewportHeight, 1000);
    EXPECT_EQ(screenMetrics.viewportY, 500);

    graphics->clearAspectLimits();
    EXPECT_EQ(resizeEvents, 2);
    EXPECT_EQ(screenMetrics.viewportHeight, 2000);
    EXPECT_FALSE(static_cast<Graphics20*>(graphics)->areAspectLimitsOn());
    // The listener would otherwise go on counting events of later tests.
    removeGlobalEventListener(21, listener);
}

struct Box {
    int x, y, width, height;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// Lets a failed comparison print the box in readable form.
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// Converts a rectangle in screen units and returns the pixel box. A width of 65535, the largest 16
// bit value, marks a rectangle with nothing visible, while a box of all zeros means no clipping.
Box scissor(float x, float y, float w, float h)
{
    const float rect[4] = {x, y, w, h};
    int16_t bx = 0;
    int16_t by = 0;
    uint16_t bw = 0;
    uint16_t bh = 0;
    graphics->toScissorRect(rect, bx, by, bw, bh);
    return Box{bx, by, bw, bh};
}

TEST_F(Metrics, ClipRectanglesBecomePixelBoxesInsideTheViewport)
{
    resize(1136, 640);  // 2 pixels per unit
    EXPECT_EQ(scissor(10, 20, 100, 50), (Box{20, 40, 200, 100}));
    EXPECT_EQ(scissor(10.25f, 0, 10, 10), (Box{21, 0, 20, 20})) << "20.5 rounds away from zero";
    // The part from -10 to 0 is cut off, which leaves 20 of the 30 units, or 40 pixels.
    EXPECT_EQ(scissor(-10, 0, 30, 20), (Box{0, 0, 40, 40})) << "only the visible part";
    EXPECT_EQ(scissor(-50, 0, 30, 20).width, 65535) << "wholly left of the screen";
    EXPECT_EQ(scissor(600, 0, 30, 20).width, 65535) << "right of the screen";
    EXPECT_EQ(scissor(0, -5, 10, 20), (Box{0, 0, 20, 30}));
    EXPECT_EQ(scissor(0, -30, 10, 20).width, 65535);
    // The right edge at 590 units would be pixel 1180 and is cut to 1136, leaving 16. The upper
    // edge at 680 is cut to 640, leaving 20.
    EXPECT_EQ(scissor(560, 310, 30, 30), (Box{1120, 620, 16, 20})) << "cut at the far edges";

    interfaceRotation = 90.0f;
    resize(640, 1136);
    // Width and height change places. x = 2 * 20 = 40 and y = 2 * (568 - 10 - 100) = 916.
    EXPECT_EQ(scissor(10, 20, 100, 50), (Box{40, 916, 100, 200}));
    interfaceRotation = -90.0f;
    resize(640, 1136);
    // x = 640/320 * (320 - 50 - 20) = 500; y = 1136/568 * 10 = 20.
    EXPECT_EQ(scissor(10, 20, 100, 50), (Box{500, 20, 100, 200}));
}

TEST_F(Metrics, AClipBoxCutToNoHeightOrWidthIsEmptyNotUnclipped)
{
    resize(1136, 640);  // 2 pixels per unit
    EXPECT_EQ(scissor(10, 320, 30, 20).width, 65535) << "starts on the top edge";
    EXPECT_EQ(scissor(568, 10, 30, 20).width, 65535) << "starts on the right edge";
    // 0.2 units are 0.4 pixels, which round to 0. Passed on as 0, the box could be taken for no
    // clipping, hence the marker.
    EXPECT_EQ(scissor(10, 20, 100, 0.2f).width, 65535) << "rounds to no height";
    EXPECT_EQ(scissor(10, 20, 0, 50).width, 65535);
    EXPECT_EQ(scissor(0, 0, 0, 0), (Box{0, 0, 0, 0})) << "no rectangle at all: no clipping";
}

TEST_F(Metrics, ScreenshotRequestsScaleTheCaptureToTheRegion)
{
    resize(1136, 640);  // a 568 x 320 screen
    // The 320 unit region has to fill 256 pixels, so the whole 568 x 320 screen is captured at 256
    // / 320: 454.4 x 256, cut to 454 x 256. The output width is then taken back from the cut
    // value, 320 * 454 / 568 = 255.8, and becomes 255 instead of the 256 asked for.
    graphics->requestScreenshot(256, 256, 0, 0, 320, 320);
    const ScreenshotRequest& request = graphics->getScreenshotRequest();
    EXPECT_EQ(request.requested, 1);
    EXPECT_EQ(request.captureWidth, 454);
    EXPECT_EQ(request.captureHeight, 256);
    EXPECT_EQ(request.outputWidth, 255);
    EXPECT_EQ(request.outputHeight, 256);

    // The output is 2:1 and the region 1:1, so the request is turned down and the earlier one does
    // not stay set.
    graphics->requestScreenshot(256, 128, 0, 0, 320, 320);
    EXPECT_EQ(request.requested, 0) << "the output aspect must match the region's";
}

}  // namespace
