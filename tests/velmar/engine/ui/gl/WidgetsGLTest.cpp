// A list scrolled under a finger, a slider and two progress bars, drawn
// headless at 480 x 320 and compared with their checked-in picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/engine/ui/Slider.h"

namespace {

using Pixel = std::vector<uint8_t>;

constexpr int32_t kBackdrop = 0x1E2430;
constexpr int32_t kPanel = 0x3A4250;
constexpr int32_t kRowColours[4] = {0xC8553D, 0xF2A541, 0x6B9AC4, 0x4E8A3A};
constexpr int32_t kTrack = 0x8A94A6;
constexpr int32_t kProgress = 0x4CAF50;
constexpr int32_t kSegments = 0xF2A541;

bool near(const Pixel& a, const Pixel& b, int tolerance = 2)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
            return false;
    return true;
}

std::string show(const Pixel& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class WidgetsGLTest : public ScreenLayerGLTest {
protected:
    void SetUp() override
    {
        ScreenLayerGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Panes clip only on the application's root layers.
        layer2D = layer;
        graphics->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }

    void TearDown() override
    {
        layer2D = nullptr;
        ScreenLayerGLTest::TearDown();
    }

    InputEvent touch(int32_t phase, float x, float y)
    {
        InputEvent event;
        event.phase = phase;
        event.x = x;
        event.y = y;
        return event;
    }
};

TEST_F(WidgetsGLTest, AScrolledListASliderAndProgressBarsMatchTheirGoldenImage)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);

    auto* slider = new Slider(0.0f, 1.0f, 0.0f);
    slider->setPosition(270.0f, 220.0f, 0.0f);
    layer->addChild(slider);
    slider->setPartColor(kPartBackground, kTrack, 170.0f, 10.0f);
    slider->setRange(0.0f, 1.0f);
    slider->setValue(false, 0.6f);

    auto* bar = new ProgressBar(kProgress, 200.0f, 12.0f, 0.0f, 100.0f, 0.0f);
    bar->showLabel = true;
    bar->labelSuffix = "%";
    bar->labelOffsetX = 4.0f;
    bar->setPosition(260.0f, 150.0f, 0.0f);
    layer->addChild(bar);
    bar->setValue(false, 65.0f);

    auto* segmented = new ProgressBar(kSegments, 200.0f, 12.0f, 0.0f, 10.0f, 7.0f);
    segmented->build("", 1, false, 1.0f, 2.0f, 0.0f, 0.0f);
    segmented->setPosition(260.0f, 120.0f, 0.0f);
    layer->addChild(segmented);

    // Last: plain-coloured draws batched after a translucent one (the scroll
    // bar) still take its colour and alpha, so nothing plain may follow it.
    fill(kPanel, 26.0f, 86.0f, 208.0f, 208.0f);
    // Eight rows 40 high, 4 apart: 348 of content in a list 200 high.
    auto* list = new List(0, 200.0f, 200.0f);
    list->spacing = 4.0f;
    list->setPosition(30.0f, 90.0f, 0.0f);
    layer->addChild(list);
    for (int i = 0; i < 8; ++i)
        list->addItem(new Fill(kRowColours[i % 4], 200.0f, 40.0f, 1.0f), false);
    list->updateLayout();

    // A finger drags the list 70 up and holds: the bar has faded in.
    DisplayObject::validateInvalidatedObjects();
    InputEvent press = touch(InputEvent::kPress, 130.0f, 190.0f);
    ASSERT_EQ(list->handleTouch(&press), 0);
    InputEvent move = touch(InputEvent::kMove, 130.0f, 260.0f);
    list->handleTouch(&move);
    frames(15);
    ASSERT_FLOAT_EQ(list->getScrollY(), 70.0f);
    ASSERT_FLOAT_EQ(list->getVerticalScrollBar()->alpha, 0.6f);
    drawFrame();

    Picture picture = readPicture(kWidth, kHeight);
    // The screen shows colour only; blending leaves partial alpha where the scroll bar lies.
    for (size_t i = 3; i < picture.rgba.size(); i += 4)
        picture.rgba[i] = 255;
    EXPECT_TRUE(matchesGoldenImage(picture, CV_UI_GOLDEN_DIR "widgets.png", "widgets_actual.png"));

    // What the rules fix. At scroll 70 the content's top lies 70 above the
    // list's: row 1 shows from 276 to 290 on screen, row 2 from 232 to 272,
    // row 5 from 100 to 140 and row 6 from 90 to 96, the rest is clipped.
    const struct {
        int x, y;
        int32_t colour;
        const char* what;
    } points[] = {
        {130, 286, kRowColours[1], "row 1, cut at the list's top"},
        {130, 300, kBackdrop, "row 1 above the list is clipped"},
        {130, 250, kRowColours[2], "row 2"},
        {130, 274, kPanel, "the gap between rows 1 and 2"},
        {130, 120, kRowColours[1], "row 5"},
        {130, 93, kRowColours[2], "row 6, cut at the list's bottom"},
        {130, 87, kPanel, "row 6 below the list is clipped"},
        {300, 225, kTrack, "the slider's track"},
        {372, 236, 0x0000FF, "the knob at 0.6 of 170, above the track"},
        {351, 236, kBackdrop, "beside the knob"},
        {320, 156, kProgress, "the fill's first 130 of 200"},
        {450, 156, kBackdrop, "beyond the fill"},
        // Ten segments of 18.2 at steps of 20.2; 0.7 lights seven.
        {262, 126, kSegments, "the first lit segment"},
        {260 + 121 + 9, 126, kSegments, "the seventh segment"},
    };
    for (const auto& p : points)
        EXPECT_TRUE(near(picture.at(p.x, p.y), rgb(p.colour)))
            << p.what << ": " << show(picture.at(p.x, p.y)) << " at " << p.x << "," << p.y;

    // Unlit segments are not drawn.
    EXPECT_TRUE(near(picture.at(260 + 162 + 9, 126), rgb(kBackdrop))) << show(picture.at(260 + 162 + 9, 126));
    // The scroll bar darkens the rows under it: 0.6 of black.
    const Pixel underBar = picture.at(224, 200);
    const Pixel row3 = rgb(kRowColours[3]);
    EXPECT_TRUE(near(underBar, Pixel{static_cast<uint8_t>(row3[0] * 0.4f + 0.5f),
                                     static_cast<uint8_t>(row3[1] * 0.4f + 0.5f),
                                     static_cast<uint8_t>(row3[2] * 0.4f + 0.5f), 255},
                     3))
        << show(underBar);

    InputEvent release = touch(InputEvent::kRelease, 130.0f, 260.0f);
    list->handleTouch(&release);
}

}  // namespace
