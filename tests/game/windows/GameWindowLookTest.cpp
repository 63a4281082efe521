/*
 * Checks how a plain Window is turned into a game window and how control hints are laid out, by
 * comparing sizes, positions and textures with worked numbers. The setup call rounds the size,
 * sets a tiled background, adds a frame around it and, on request, a close button. A hint is an
 * object with a pulsing arrow as its first child and an optional caption as its second. The UI
 * frames are registered before each test, because the sizes and texture names are read from the
 * parts built with them.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/windows/GameWindowLook.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"

namespace {

class GameWindowLookTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
    }
    void TearDown() override
    {
        // The window belongs to the test and is deleted while the UI set up by the base class
        // still exists.
        delete window;
        UITest::TearDown();
    }
    // Finds the frame by name among the children, so it gives null until a frame has been added.
    // The cast relies on that name being used for a sprite.
    Sprite* frame() const { return static_cast<Sprite*>(window->getChildByName("window_frame")); }

    Window* window = new Window();
};

// Each side goes to the nearest multiple by itself: 100 / 64 is about 1.56 and gives 128, while 95
// / 64 is about 1.48 and gives 64. Below 32 a side becomes 0.
TEST_F(GameWindowLookTest, SidesRoundToTheNearestMultipleOf64)
{
    struct Case {
        float w, h, expectW, expectH;
    };
    const Case cases[] = {
        {384.0f, 256.0f, 384.0f, 256.0f},
        {100.0f, 95.0f, 128.0f, 64.0f},
        {31.0f, 200.0f, 0.0f, 192.0f},
        {32.0f, 96.0f, 64.0f, 128.0f},  // halves go up
    };
    // The same window is set up again for each case, so an earlier size must not influence the
    // next one.
    for (const Case& c : cases) {
        setupGameWindow(window, false, c.w, c.h);
        EXPECT_EQ(window->width, c.expectW) << c.w;
        EXPECT_EQ(window->height, c.expectH) << c.h;
        EXPECT_EQ(window->getBackground()->width, c.expectW);
        EXPECT_EQ(window->getBackground()->height, c.expectH);
    }
    EXPECT_EQ(window->getBackground()->getTextureName(), "ui_window_bg_grid_tiled.png");
    EXPECT_TRUE(window->getBackground()->isTiling());
}

TEST_F(GameWindowLookTest, FrameSurroundsTheWindowAndIsReusedAfterAResize)
{
    setupGameWindow(window, false, 256.0f, 192.0f);
    Sprite* first = frame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTextureName(), "ui_window_frame");
    EXPECT_TRUE(first->isSliceMode());
    // Without a close button the frame stands out 2 on each side: 256 + 4 = 260, placed at -2.
    EXPECT_EQ(first->width, 260.0f);
    EXPECT_EQ(first->height, 196.0f);
    EXPECT_EQ(first->x, -2.0f);
    EXPECT_EQ(first->y, -2.0f);

    // A later call with the close flag resizes the same frame and keeps its texture.
    window->setPartSize(kPartBackground, 384.0f, 128.0f);
    window->setSize(384.0f, 128.0f);
    addWindowFrame(window, true);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(first->getTextureName(), "ui_window_frame");
    // With the close flag the margin is 12 on each side: 384 + 24 = 408 and 128 + 24 = 152, placed
    // at -12.
    EXPECT_EQ(first->width, 408.0f);
    EXPECT_EQ(first->height, 152.0f);
    EXPECT_EQ(first->x, -12.0f);
    EXPECT_EQ(first->y, -12.0f);
    // Counted by name, since the lookup returns one match and would not reveal a second frame.
    int frames = 0;
    for (int32_t i = 0; i < window->getNumChildren(); ++i)
        frames += window->getChildAt(i)->name == "window_frame" ? 1 : 0;
    EXPECT_EQ(frames, 1);
}

TEST_F(GameWindowLookTest, CloseButtonIsAnInvisibleTouchAreaOnTopAtTheCorner)
{
    setupGameWindow(window, true, 320.0f, 256.0f);
    EXPECT_EQ(frame()->getTextureName(), "ui_window_frame_close");
    EXPECT_EQ(frame()->width, 344.0f);
    Button* close = window->getCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->clickSound, "button_click.wav");
    EXPECT_EQ(close->width, 40.0f);
    EXPECT_EQ(close->height, 40.0f);
    auto* area = static_cast<DisplayObject*>(close->getPart(kPartBackground));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->alpha, 0.0f);
    EXPECT_EQ(area->getColor(), 0xFF0000);
    // The centre of the button lies on the window's corner: 320 - 40 / 2 = 300 and 256 - 40 / 2 =
    // 236.
    EXPECT_EQ(close->x, 300.0f);
    EXPECT_EQ(close->y, 236.0f);
    // The last child lies on top of the others, so the frame cannot cover the touch area.
    EXPECT_EQ(window->getChildIndex(close), window->getNumChildren() - 1);
}

TEST_F(GameWindowLookTest, HintsPlaceTheirArrowAndCaptionByType)
{
    // An empty caption creates no text field, leaving the arrow as the only child.
    DisplayObject* bare = createControlHint(1, "");
    EXPECT_EQ(bare->getNumChildren(), 1);
    bare->release(1);

    struct Case {
        int32_t type;
        const char* arrow;
        float rotation;
    };
    const Case cases[] = {
        {0, "ui_controls_callout_arrow", 0.0f},     {1, "ui_controls_callout_arrow", 180.0f},
        {2, "ui_controls_callout_arrow", -90.0f},   {3, "ui_controls_callout_arrow", 90.0f},
        {4, "ui_controls_directional_arrows", 0.0f}, {7, "ui_controls_callout_arrow", 0.0f},
    };
    for (const Case& c : cases) {
        DisplayObject* hint = createControlHint(c.type, "Jump");
        ASSERT_EQ(hint->getNumChildren(), 2) << c.type;
        DisplayObject* arrow = hint->getChildAt(0);
        auto* caption = static_cast<TextField*>(hint->getChildAt(1));
        EXPECT_EQ(arrow->getTextureName(), c.arrow) << c.type;
        EXPECT_EQ(arrow->rotationZ, c.rotation) << c.type;
        // The arrow fades to 0.2 and back, endlessly.
        Animation* pulse = findTweenOn(arrow, &arrow->alpha);
        ASSERT_NE(pulse, nullptr) << c.type;
        EXPECT_EQ(pulse->endValue, 0.2f);
        EXPECT_TRUE(pulse->repeat);
        EXPECT_EQ(pulse->repeatCount, 0);
        EXPECT_EQ(caption->getText(), "Jump");
        EXPECT_TRUE(caption->hasShadow());
        const float tw = caption->getTextWidth();
        const float th = caption->getTextHeight();
        // The caption is centred 32 below the arrow by default. Above it, the text height is
        // subtracted too, so its lower edge ends at -32; on the left a caption 50 wide starts at
        // -28 - 50 = -78.
        float ex = -tw / 2.0f, ey = 32.0f;
        if (c.type == 1)
            ey = -32.0f - th;
        else if (c.type == 2)
            ex = -28.0f - tw, ey = -1.0f;
        else if (c.type == 3)
            ex = 30.0f, ey = -1.0f;
        else if (c.type == 4)
            ex = -tw / 2.0f + 1.0f, ey = 40.0f;
        EXPECT_FLOAT_EQ(caption->x, ex) << c.type;
        EXPECT_FLOAT_EQ(caption->y, ey) << c.type;
        // The endless tween writes to the arrow's alpha, so it has to stop before the hint and its
        // arrow are released.
        stopAnimationsOf(arrow, true);
        hint->release(1);
    }
}

}  // namespace
