/*
 * Drives a ScrollPane the way a user would, sending press, move, release and wheel records and
 * stepping frames, then reads the scroll offset and where the content ended up. Drags, flings,
 * tweens, the wheel and the focus manager all change the same pair of offsets, so several tests
 * check which of them gives way. Screen y grows upwards: the content's y is pane height - content
 * height + scrollY, and its x is -scrollX. A scroll of 0 therefore shows the top-left corner.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/ScrollPane.h"

namespace {

// A 100 x 100 pane at (100, 100) on the screen.
class ScrollPaneTest : public UITest {
protected:
    // The base fixture has to run first, because the pane is added to its screen. The log then
    // records the events that the pane sends.
    void SetUp() override
    {
        UITest::SetUp();
        pane = new ScrollPane(100.0f, 100.0f);
        pane->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(pane);
        events.listenTo(pane);
    }
    // One test points the global layer2D at the fixture's screen. It is cleared before the base
    // class tears down, so that it cannot outlive that screen.
    void TearDown() override
    {
        layer2D = nullptr;
        UITest::TearDown();
    }
    // Validating right after setContent settles the layout, so a test can read positions without
    // running a frame. The pane keeps the fill and releases it when it is itself deleted.
    Fill* content(float w, float h)
    {
        auto* fill = new Fill(0x336699, w, h, 1.0f);
        pane->setContent(fill);
        DisplayObject::validateInvalidatedObjects();
        return fill;
    }
    // Presses and moves without releasing, so the finger is still down afterwards. A test that
    // wants a fling sends the release itself.
    void drag(float fromY, float toY, int32_t finger = 0)
    {
        send(pane, record(InputEvent::kPress, 150.0f, fromY, finger));
        send(pane, record(InputEvent::kMove, 150.0f, toY, finger));
    }

    ScrollPane* pane = nullptr;
    EventLog events;
};

TEST_F(ScrollPaneTest, AShortContentSitsAtTheTopAndDoesNotScroll)
{
    // The content is 50 high in a pane of 100, so its y is 100 - 50 = 50.
    Fill* fill = content(50.0f, 50.0f);
    EXPECT_FLOAT_EQ(pane->getMaxScrollX(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getMaxScrollY(), 0.0f);
    EXPECT_FLOAT_EQ(fill->y, 50.0f) << "its top edge on the pane's";
    EXPECT_FLOAT_EQ(fill->x, 0.0f);
    EXPECT_FALSE(pane->canScroll());
    drag(150.0f, 180.0f);
    send(pane, record(InputEvent::kRelease, 150.0f, 180.0f));
    // Stepping frames after the release would expose any momentum that the refused drag had left
    // behind.
    frames(5);
    EXPECT_FLOAT_EQ(fill->y, 50.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getVerticalScrollBar()->alpha, 0.0f);
    EXPECT_FLOAT_EQ(pane->getHorizontalScrollBar()->alpha, 0.0f);
}

TEST_F(ScrollPaneTest, ADragMovesTheContentUnderTheFingerAndReportsItsEnds)
{
    Fill* fill = content(300.0f, 300.0f);
    EXPECT_FLOAT_EQ(fill->y, -200.0f) << "scroll 0 shows the top";
    // send returns 0 when the pane takes the record and 1 when it leaves it for others, as the
    // press outside the pane shows further down.
    EXPECT_EQ(send(pane, record(InputEvent::kPress, 150.0f, 150.0f)), 0);
    EXPECT_TRUE(pane->isDragging());
    // The finger goes 20 left and 20 up, so both offsets grow by 20. The content moves the same
    // way as the finger: x from 0 to -20, y from -200 to -180.
    send(pane, record(InputEvent::kMove, 130.0f, 170.0f));
    EXPECT_FLOAT_EQ(pane->getScrollY(), 20.0f) << "a finger going up shows what lies below";
    EXPECT_FLOAT_EQ(pane->getScrollX(), 20.0f);
    EXPECT_FLOAT_EQ(fill->y, -180.0f);
    EXPECT_FLOAT_EQ(fill->x, -20.0f);
    // Another finger neither scrolls nor ends the drag.
    send(pane, record(InputEvent::kMove, 100.0f, 200.0f, 1));
    send(pane, record(InputEvent::kRelease, 150.0f, 150.0f, 1));
    EXPECT_TRUE(pane->isDragging());
    EXPECT_FLOAT_EQ(pane->getScrollY(), 20.0f);
    // Either kind of release ends a drag; this one is a kTapRelease, while other tests use
    // kRelease.
    send(pane, record(InputEvent::kTapRelease, 130.0f, 170.0f));
    EXPECT_FALSE(pane->isDragging());
    // Exactly one start and one end are expected, so the second finger must not have produced
    // events of its own.
    EXPECT_EQ(events.types, (std::vector<int32_t>{ScrollPane::kDragStartedEvent, ScrollPane::kDragEndedEvent}));
    // Outside the pane a press is left to others.
    EXPECT_EQ(send(pane, record(InputEvent::kPress, 50.0f, 50.0f)), 1);
    EXPECT_FALSE(pane->isDragging());
}

TEST_F(ScrollPaneTest, AFlingDecaysByATenthEachFrameAndComesToRestOnAWholePixel)
{
    // Content 1000 high leaves 900 to scroll, far more than this fling covers, so the bound cannot
    // interfere.
    content(100.0f, 1000.0f);
    drag(150.0f, 170.0f);
    send(pane, record(InputEvent::kRelease, 150.0f, 170.0f));
    // The momentum is the distance of the last move, 170 - 150 = 20 per frame.
    EXPECT_FLOAT_EQ(pane->momentumY, 20.0f);
    // Each frame first multiplies the momentum by 0.9 and then adds it: 20 x 0.9 = 18, then 16.2,
    // then 14.58.
    const float steps[] = {18.0f, 16.2f, 14.58f};
    float expected = 20.0f;
    for (float step : steps) {
        frames(1);
        expected += step;
        EXPECT_NEAR(pane->getScrollY(), expected, 1e-3f);
    }
    // 20 x 0.9^k falls below 0.1 at k = 51; the 50 steps before add up to 179.07.
    frames(47);
    // After 3 + 47 = 50 frames the pane is still moving and stands at about 20 + 179.07 = 199.07.
    // The next frame drops the momentum and rounds the offset to 199.
    EXPECT_GT(pane->momentumY, 0.0f);
    EXPECT_NE(pane->getScrollY(), std::round(pane->getScrollY()));
    frames(1);
    EXPECT_FLOAT_EQ(pane->momentumY, 0.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 199.0f);
}

TEST_F(ScrollPaneTest, AFlingStopsAtTheBoundWithoutBouncing)
{
    Fill* fill = content(100.0f, 300.0f);
    // The drag covers 80 of the 200 that can be scrolled. The fling then adds 72 and 64.8, which
    // would make 216.8, so it already meets the bound in its second frame.
    drag(110.0f, 190.0f);
    send(pane, record(InputEvent::kRelease, 150.0f, 190.0f));
    frames(10);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 200.0f);
    EXPECT_FLOAT_EQ(fill->y, 0.0f) << "the bottom edge on the pane's";
    frames(60);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 200.0f);
    EXPECT_FLOAT_EQ(pane->momentumY, 0.0f);
}

TEST_F(ScrollPaneTest, TheWheelScrollsAndAPaneWithoutVerticalRangeTakesItSideways)
{
    Mouse* mouse = currentMouse;
    // The pane finds out what the wheel is over from the global mouse and not from the record: the
    // last wheel record below still says (150, 150), yet it is ignored once mouse->x is 20.
    mouse->x = 150.0f;
    mouse->y = 150.0f;
    Fill* tall = content(300.0f, 300.0f);
    InputEvent wheel = record(InputEvent::kWheel, 150.0f, 150.0f);
    // A delta of -4 scrolls by 10, which is 2.5 for each unit with the sign reversed.
    wheel.deltaY = -4.0f;
    EXPECT_EQ(send(pane, wheel), 0);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 10.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.0f);

    auto* wide = new Fill(0x336699, 300.0f, 50.0f, 1.0f);
    pane->setContent(wide);
    // setContent detaches the old content without releasing it, so the test has to delete it, and
    // may do so only after the swap.
    delete tall;
    EXPECT_EQ(send(pane, wheel), 0);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 10.0f);
    EXPECT_FLOAT_EQ(wide->x, -10.0f);

    mouse->x = 20.0f;  // not over the pane
    send(pane, wheel);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 10.0f);
    mouse->x = mouse->y = 0.0f;
}

TEST_F(ScrollPaneTest, ALockedAxisNeverScrollsAndShowsNoBar)
{
    content(300.0f, 300.0f);
    // The layout is updated after the lock is set so that it takes the lock into account.
    pane->lockX = true;
    pane->updateLayout();
    drag(150.0f, 170.0f);
    // Going 100 to the left would scroll x by 100 if that axis were free.
    send(pane, record(InputEvent::kMove, 50.0f, 170.0f));
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 20.0f);
    frames(12);
    EXPECT_FLOAT_EQ(pane->getHorizontalScrollBar()->alpha, 0.0f);
    EXPECT_FLOAT_EQ(pane->getVerticalScrollBar()->alpha, 0.6f) << "faded in while dragging";
    send(pane, record(InputEvent::kRelease, 50.0f, 170.0f));
    // The bar fades out again after the release, and 24 frames are enough for it to vanish.
    frames(24);
    EXPECT_FLOAT_EQ(pane->getVerticalScrollBar()->alpha, 0.0f);
}

TEST_F(ScrollPaneTest, TheScrollBarsSpanTheVisibleShareAndFollowTheScroll)
{
    content(300.0f, 300.0f);
    Fill* bar = pane->getVerticalScrollBar();
    // The track is 100 less three margins of 4, which is 88. The bar takes the visible share of
    // it, 100 / 300, so it is about 29.33 long.
    EXPECT_NEAR(bar->height, 88.0f / 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(bar->x, 92.0f);
    EXPECT_NEAR(bar->y, 100.0f - 88.0f / 3.0f - 4.0f, 1e-4f) << "at the top";
    pane->scrollTo(0.0f, 200.0f, 0.0f);
    // The bars are placed during a frame, so one has to pass after scrollTo before their position
    // is read.
    frames(1);
    EXPECT_NEAR(bar->y, 8.0f, 1e-4f) << "twice the margin above the bottom";
    Fill* across = pane->getHorizontalScrollBar();
    EXPECT_FLOAT_EQ(across->y, 4.0f);
    pane->scrollTo(200.0f, 200.0f, 0.0f);
    frames(1);
    EXPECT_NEAR(across->x, 100.0f - 8.0f - across->width, 1e-4f);
}

TEST_F(ScrollPaneTest, AnimatedScrollsTweenAndClearTheMomentumOfTheirAxis)
{
    Fill* fill = content(300.0f, 300.0f);
    // Both axes get momentum so that the test can tell a scroll that clears its own axis from one
    // that clears both.
    pane->momentumX = 5.0f;
    pane->momentumY = 5.0f;
    pane->scrollToY(100.0f, 0.25f);
    EXPECT_FLOAT_EQ(pane->momentumY, 0.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 100.0f) << "the target at once";
    EXPECT_FLOAT_EQ(pane->getVisibleScrollY(), 0.0f) << "what is shown lags";
    EXPECT_FLOAT_EQ(pane->momentumX, 5.0f) << "the other axis keeps its momentum";
    // The remaining momentum is removed by hand, or the frames that follow would move x as well.
    pane->momentumX = 0.0f;
    frames(5);
    EXPECT_GT(pane->getVisibleScrollY(), 0.0f);
    EXPECT_LT(pane->getVisibleScrollY(), 100.0f);
    // A press takes over from the tween where it is.
    const float shown = pane->getVisibleScrollY();
    send(pane, record(InputEvent::kPress, 150.0f, 150.0f));
    EXPECT_FLOAT_EQ(pane->getScrollY(), shown);
    // Twenty frames are longer than the whole 0.25 s tween, so a tween that was still running
    // would have reached 100 by now.
    frames(20);
    EXPECT_FLOAT_EQ(pane->getVisibleScrollY(), shown);
    send(pane, record(InputEvent::kRelease, 150.0f, 150.0f));

    // The scroll jumps to 200 - 1.0 x 100 = 100 first and tweens from there to the end at 200. The
    // 30 frames below cover its 0.5 s. It also takes y back to 0.
    pane->scrollInToEndX(0.5f, 1.0f);
    EXPECT_FLOAT_EQ(fill->x, -100.0f) << "one pane width before the end";
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
    frames(30);
    EXPECT_FLOAT_EQ(fill->x, -200.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 200.0f);
    EXPECT_FLOAT_EQ(pane->getVisibleScrollY(), 0.0f);
}

TEST_F(ScrollPaneTest, ScrollingToAnObjectBringsItToTheTopLeftOrTheCentre)
{
    auto* holder = new Sprite();
    holder->width = 400.0f;
    holder->height = 400.0f;
    auto* item = new Fill(0xFFFFFF, 20.0f, 20.0f, 1.0f);
    item->setPosition(150.0f, 200.0f, 0.0f);
    holder->addChild(item);
    pane->setContent(holder);
    pane->scrollToObject(item, 0, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 150.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 200.0f);
    // Mode 6 centres the item: x is 150 - 50 + 10 = 110 and y is 200 - 50 - 10 + 5 = 145. The
    // holder then stands at (-110, 100 - 400 + 145 = -155).
    pane->scrollToObject(item, 6, 0.0f, 0.0f, 5.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 150.0f - 50.0f + 10.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 200.0f - 50.0f - 10.0f + 5.0f);
    // The item's centre (160, 210) now shows at the pane's centre, 5 higher for the offset.
    EXPECT_FLOAT_EQ(holder->x + 160.0f, 50.0f);
    EXPECT_FLOAT_EQ(holder->y + 210.0f, 50.0f + 5.0f);
}

TEST_F(ScrollPaneTest, TheFocusManagersScrollPositionMovesThePane)
{
    content(300.0f, 300.0f);
    // The manager works in the content's size, not the pane's, so its positions can be used as
    // scroll offsets directly.
    EXPECT_FLOAT_EQ(pane->getFocusManager().width, 300.0f);
    pane->getFocusManager().scrollTo(false, 40.0f, 60.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 40.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 60.0f);
    pane->setFocused(true);
    EXPECT_TRUE(pane->getFocusManager().isActive());
    pane->setFocused(false);
    EXPECT_FALSE(pane->getFocusManager().isActive());
}

TEST_F(ScrollPaneTest, TheContentIsClippedToThePaneOnARootLayerOnly)
{
    Fill* fill = content(300.0f, 300.0f);
    pane->clipPaddingX = 2.0f;
    pane->updateClipRect();
    // A width of 0 here means that no clipping has been asked for.
    EXPECT_FLOAT_EQ(fill->getRequestedClipRect().width, 0.0f) << "the screen is no root layer yet";
    layer2D = screen;
    // Scaling x by 2 separates what is scaled from what is not: the pane's 100 becomes 200, while
    // the padding stays 2 on each side. That gives x = 100 - 2 = 98 and width = 200 + 4 = 204.
    pane->setScale(2.0f, 1.0f, 1.0f);
    pane->updateClipRect();
    const AnchoredRect& clip = fill->getRequestedClipRect();
    EXPECT_FLOAT_EQ(clip.x, 98.0f);
    EXPECT_FLOAT_EQ(clip.y, 100.0f);
    EXPECT_FLOAT_EQ(clip.width, 204.0f);
    EXPECT_FLOAT_EQ(clip.height, 100.0f);
}

TEST_F(ScrollPaneTest, ANewContentLeavesTheOldOneAliveAndThePaneReleasesItsOwn)
{
    Fill* first = content(300.0f, 300.0f);
    // The pane is scrolled away from 0 first, so that the reset by the new content can be seen.
    pane->scrollTo(50.0f, 50.0f, 0.0f);
    auto* second = new Fill(0xFFFFFF, 200.0f, 200.0f, 1.0f);
    EXPECT_EQ(pane->setContent(second), second);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_FALSE(first->isReleased());
    EXPECT_EQ(second->getParent(), pane);
    EXPECT_EQ(pane->getChildIndex(second), 1);
    EXPECT_EQ(pane->getPart(kPartContent), second);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.0f) << "a new content starts at the top-left";
    // The replaced content belongs to the caller again, who must delete it.
    delete first;

    // The pane leaves the screen before it is deleted, so the screen keeps no pointer to it.
    screen->removeChild(pane);
    delete pane;
    pane = nullptr;
    // Deleting the pane releases its content but does not destroy it at once, so it can still be
    // inspected until flushReleasedObjects runs.
    EXPECT_TRUE(second->isReleased());
    EXPECT_EQ(second->getParent(), nullptr);
    flushReleasedObjects();
}

}  // namespace
