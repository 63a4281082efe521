/*
 * Drives real windows through show and hide with the WindowAnimation hooks installed, and checks
 * where they come to rest and which bars they carry. Each test builds a window on the shared
 * screen, shows it, reads the bars while they exist, then steps frames until the transition is
 * over. Hooks, pause window and class dispatcher are static state, so the fixture restores or
 * clears them around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/app/WindowAnimation.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/Device.h"

namespace {

class WindowAnimationTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        // Saved before install(), so that tearDown can put back the hooks that were there before.
        savedOpen = Window::openTransitionHook;
        savedClose = Window::closeTransitionHook;
        WindowAnimation::install();
    }
    void TearDown() override
    {
        // The registration is static and would otherwise still point at this test's window in the
        // next test.
        WindowAnimation::setPauseWindow(nullptr);
        Window::openTransitionHook = savedOpen;
        Window::closeTransitionHook = savedClose;
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
    }
    Window* window(float w, float h)
    {
        auto* made = new Window();
        made->setPartSize(kPartBackground, w, h);
        made->setSize(w, h);
        screen->addWindow(made);
        return made;
    }
    // Collects the bars in child order, so found[0] is the one furthest back.
    static std::vector<DisplayObject*> bars(Window* w)
    {
        std::vector<DisplayObject*> found;
        for (int32_t i = 0; i < w->getNumChildren(); ++i)
            if (w->getChildAt(i)->name == WindowAnimation::kBarName)
                found.push_back(w->getChildAt(i));
        return found;
    }

    Window::TransitionHook savedOpen = nullptr;
    Window::TransitionHook savedClose = nullptr;
};

TEST_F(WindowAnimationTest, OpeningEndsCentredAndFinishedWithTwoClampedBars)
{
    // Taken before the window is made, so a synchronised draw anywhere in the opening would show
    // up in the last check.
    const int32_t drawsBefore = srands;
    Window* w = window(256.0f, 192.0f);
    w->show(true, -1);
    EXPECT_TRUE(w->isOpening());
    std::vector<DisplayObject*> found = bars(w);
    ASSERT_EQ(found.size(), 2u);
    // Behind everything else, each carrying its two clamps.
    EXPECT_EQ(w->getChildIndex(found[0]), 0);
    EXPECT_EQ(found[0]->getNumChildren(), 2);
    // Twice the longer screen side plus 100: a 1024 x 768 screen would give 2148.
    const float length = 2.0f * std::max(screenMetrics.screenWidth, screenMetrics.screenHeight) + 100.0f;
    EXPECT_EQ(found[0]->width, length);
    frames(60);
    EXPECT_FALSE(w->isOpening());
    EXPECT_FLOAT_EQ(w->x, (screenMetrics.screenWidth - 256.0f) / 2.0f);
    EXPECT_FLOAT_EQ(w->y, (screenMetrics.screenHeight - 192.0f) / 2.0f);
    EXPECT_EQ(w->alpha, 1.0f);
    EXPECT_TRUE(w->isCentredByTransition());
    // Only the free generator was drawn from.
    EXPECT_EQ(srands, drawsBefore);
}

TEST_F(WindowAnimationTest, PauseWindowAlwaysRisesOnHorizontalBarsAndLeavesDownwards)
{
    Window* pause = window(256.0f, 256.0f);
    WindowAnimation::setPauseWindow(pause);
    // Repeated on the same window, so that both a varying direction and leftover bars would be
    // caught.
    for (int round = 0; round < 8; ++round) {
        pause->show(true, -1);
        std::vector<DisplayObject*> found = bars(pause);
        ASSERT_EQ(found.size(), 2u) << round;  // reopening never piles bars up
        for (DisplayObject* bar : found)
            EXPECT_EQ(bar->rotationZ, 0.0f);
        // The second bar went in front of the first, both behind the window's parts.
        EXPECT_EQ(found[0]->y, 0.75f * 256.0f);
        EXPECT_EQ(found[1]->y, 0.25f * 256.0f);
        EXPECT_EQ(found[0]->x, 128.0f);
        frames(60);
        pause->hide(true);
        frames(60);
        EXPECT_FLOAT_EQ(pause->y, -40.0f - 256.0f);
        EXPECT_EQ(pause->alpha, 0.0f);
        EXPECT_TRUE(bars(pause).empty());
    }
}

TEST_F(WindowAnimationTest, LowWindowGetsOneCentredBar)
{
    Window* low = window(256.0f, 140.0f);
    low->show(true, -1);
    std::vector<DisplayObject*> found = bars(low);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->x, 128.0f);
    EXPECT_EQ(found[0]->y, 70.0f);
    // Shown again with no frames in between, so the first bar is still there and must not be
    // doubled.
    low->show(true, -1);
    EXPECT_EQ(bars(low).size(), 1u);
}

TEST_F(WindowAnimationTest, VerticalBarsLeaveToTheRightHorizontalOnesDownwards)
{
    bool sawVertical = false, sawHorizontal = false;
    Window* w = window(192.0f, 192.0f);
    // The direction varies between openings, so it reopens until both have been seen, giving up
    // after 40 rounds.
    for (int round = 0; round < 40 && !(sawVertical && sawHorizontal); ++round) {
        w->show(true, -1);
        // Read before any frames run; a rotation of exactly -90 marks vertical bars.
        const bool vertical = bars(w).front()->rotationZ == -90.0f;
        frames(60);
        // The resting height, which a sideways exit must leave unchanged.
        const float y = w->y;
        w->hide(true);
        frames(60);
        if (vertical) {
            sawVertical = true;
            EXPECT_FLOAT_EQ(w->x, screenMetrics.screenWidth + 20.0f);
            EXPECT_FLOAT_EQ(w->y, y);
        } else {
            sawHorizontal = true;
            EXPECT_FLOAT_EQ(w->y, -40.0f - 192.0f);
        }
        EXPECT_FALSE(w->isClosing());
    }
    EXPECT_TRUE(sawVertical);
    EXPECT_TRUE(sawHorizontal);
}

TEST_F(WindowAnimationTest, DesktopScaledWindowIsCentredByItsScaledSize)
{
    // These globals outlive the test. The checks are EXPECTs, which carry on after a failure, so
    // the restore at the end is still reached.
    const int32_t savedClass = deviceClass;
    const float savedScale = screenScale;
    deviceClass = 2;
    screenScale = 1.0f;
    Window* w = window(192.0f, 128.0f);
    w->scaleOnDesktop = true;
    w->desktopScale = 1.6f;
    w->show(true, -1);
    frames(60);
    EXPECT_FLOAT_EQ(w->scaleX, 1.6f);
    // The scaled size is 307.2 x 204.8, and that is what gets centred, not 192 x 128.
    EXPECT_FLOAT_EQ(w->x, (screenMetrics.screenWidth - 1.6f * 192.0f) / 2.0f);
    EXPECT_FLOAT_EQ(w->y, (screenMetrics.screenHeight - 1.6f * 128.0f) / 2.0f);
    deviceClass = savedClass;
    screenScale = savedScale;
}

TEST_F(WindowAnimationTest, WindowWithoutBarsLeavesDownwards)
{
    Window* w = window(128.0f, 128.0f);
    // Shown without a transition, so no bars exist to give the exit a direction.
    w->show(false, -1);
    frames(2);
    ASSERT_TRUE(bars(w).empty());
    const float x = w->x;
    w->hide(true);
    frames(60);
    EXPECT_FLOAT_EQ(w->x, x);
    // 40 below zero plus the window's own height: -168.
    EXPECT_FLOAT_EQ(w->y, -40.0f - 128.0f);
}

}  // namespace
