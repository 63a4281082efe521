/*
 * Drives a scrolling list with hand-made input records and checks its scroll values, row
 * positions, row opacity and reported events. The fixture builds a list of plain coloured rows,
 * lays it out and only then attaches a log, so a test sees just the events it causes itself.
 * Presses, moves and releases go straight to the list, and time passes only through frames(),
 * which makes flings and slides repeatable. Scroll values count from the first row, while y grows
 * upwards, so a vertical list's first row has the largest y.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/Window.h"

namespace {

// The rows a list reported with event 100, and its drag ends.
class RowLog : public Object {
public:
    void listenTo(EventDispatcher* dispatcher)
    {
        dispatcher->addAnyEventListener(FunctorWrapper(this, &RowLog::onEvent));
    }
    void onEvent(Event* event)
    {
        // The cast relies on row events being sent as DataEvent; the type is checked first because
        // this listener receives the list's other events too.
        if (event->type == List::kRowEvent)
            rows.push_back(static_cast<DataEvent*>(event)->intValues["index"]);
        if (event->type == ScrollPane::kDragEndedEvent)
            ++dragEnds;
    }
    std::vector<int32_t> rows;
    int dragEnds = 0;
};

// A 100 x 100 list at (100, 100) on the screen.
class ListTest : public UITest {
protected:
    void TearDown() override
    {
        // Some tests point this global at their screen. It is cleared before the base class takes
        // the fixture down, so the next test doesn't start with it.
        layer2D = nullptr;
        UITest::TearDown();
    }
    // Rows fill the list across its scrolling direction and are rowLength long along it. With
    // orientation 0 that is 100 wide and rowLength high, otherwise the other way round. One
    // updateLayout call after the loop places them all.
    List* make(int32_t orientation, int rows, float rowLength = 100.0f)
    {
        list = new List(orientation, 100.0f, 100.0f);
        list->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(list);
        for (int i = 0; i < rows; ++i) {
            auto* row = new Fill(0x202020 * (i + 1), orientation == 0 ? 100.0f : rowLength,
                                 orientation == 0 ? rowLength : 100.0f, 1.0f);
            row->name = "row" + std::to_string(i);
            list->addItem(row, false);
        }
        list->updateLayout();
        DisplayObject::validateInvalidatedObjects();
        log.listenTo(list);
        return list;
    }
    void move(float x, float y) { send(list, record(InputEvent::kMove, x, y)); }

    List* list = nullptr;
    RowLog log;
};

TEST_F(ListTest, RowsStackDownFromTheTopAndScrollVerticallyOnly)
{
    make(0, 3);
    EXPECT_EQ(list->count(), 3);
    // Three rows of 100 make the content 300 high, so row 0 lies at 300 - 100 = 200. The list
    // shows 100 of that, which leaves 200 to scroll.
    EXPECT_FLOAT_EQ(list->getItemPosition(0).y, 200.0f) << "the first row at the top";
    EXPECT_FLOAT_EQ(list->getItemPosition(2).y, 0.0f);
    EXPECT_FLOAT_EQ(list->getMaxScrollY(), 200.0f);
    EXPECT_FLOAT_EQ(list->getMaxScrollX(), 0.0f);
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    // The finger goes 30 left and 30 up; only the upward part may count.
    move(120.0f, 180.0f);
    EXPECT_FLOAT_EQ(list->getScrollY(), 30.0f);
    EXPECT_FLOAT_EQ(list->getScrollX(), 0.0f);
    send(list, record(InputEvent::kRelease, 120.0f, 180.0f));
    EXPECT_EQ(list->findItemByName("row1"), list->getItem(1));
    EXPECT_EQ(list->getItem(3), nullptr);
    EXPECT_EQ(list->getItem(-1), nullptr);
    EXPECT_EQ(list->indexOfItem(nullptr), -1);
}

TEST_F(ListTest, AFlingGoesOnByNineTenthsOfTheLastStepEachFrameAndRestsOnAWholePixel)
{
    struct Case {
        int32_t orientation;
        bool culling;
        float toX, toY;  // the finger's move from (150, 150)
    };
    const Case cases[] = {
        {0, false, 150.0f, 170.0f},
        {0, true, 150.0f, 170.0f},
        {1, false, 130.0f, 150.0f},
    };
    for (const Case& c : cases) {
        // Tells the cases apart in a failure message: 0, 1 and 10.
        SCOPED_TRACE(c.orientation * 10 + c.culling);
        // Ten rows leave 900 to scroll, so the fling dies out near 199 without reaching the end.
        make(c.orientation, 10);
        if (c.culling)
            list->enableCulling(1.0f);
        auto scroll = [&]() { return c.orientation == 0 ? list->getScrollY() : list->getScrollX(); };
        send(list, record(InputEvent::kPress, 150.0f, 150.0f));
        move(c.toX, c.toY);
        send(list, record(InputEvent::kRelease, c.toX, c.toY));
        EXPECT_FLOAT_EQ(scroll(), 20.0f);
        // 20 x 0.9, 20 x 0.81, 20 x 0.729 ...
        const float steps[] = {18.0f, 16.2f, 14.58f, 13.122f};
        float expected = 20.0f;
        for (float step : steps) {
            frames(1);
            expected += step;
            EXPECT_NEAR(scroll(), expected, 1e-3f);
        }
        // 20 x 0.9^k drops below 0.1 at k = 51; steps 1 to 50 add 180 x (1 - 0.9^50) = 179.07.
        frames(46);
        EXPECT_NEAR(scroll(), 199.07f, 1e-2f);
        frames(1);
        // The step of frame 51 is too small to go on: the fling stops and 199.07 is rounded to
        // 199.
        EXPECT_FLOAT_EQ(scroll(), 199.0f);
        EXPECT_FLOAT_EQ(list->momentumX, 0.0f);
        EXPECT_FLOAT_EQ(list->momentumY, 0.0f);
        const float shown = c.orientation == 0 ? list->getContentLayout()->y : -list->getContentLayout()->x;
        // The vertical content hangs from its top, so its y is the scroll minus the maximum of
        // 900; the horizontal content simply moves left by the scroll.
        EXPECT_FLOAT_EQ(shown, c.orientation == 0 ? 199.0f - 900.0f : 199.0f);
        // The next case builds its own list, so this one is taken off the screen and destroyed
        // before that.
        list->removeFromParent();
        list->release(1);
        flushReleasedObjects();
    }
}

TEST_F(ListTest, AShortStraightSwipeMovesOneRowAndMustGoOnTwentyPixelsForTheNext)
{
    make(0, 3);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    // 6 up is over the threshold of 5, and 1 sideways is still straight enough.
    move(151.0f, 156.0f);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1});
    EXPECT_FLOAT_EQ(list->getScrollY(), 100.0f) << "row 1 at the top";
    move(151.0f, 165.0f);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1}) << "less than 20 further: no step";
    // The distance of 20 runs from the press at 150, not from the step at 156: 165 is 15 away and
    // does nothing, 172 is 22 away and arms. The move to 178 is then 6 past the arming point, over
    // the threshold of 5 again.
    move(151.0f, 172.0f);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1}) << "20 further arms the next step";
    move(151.0f, 178.0f);
    EXPECT_EQ(log.rows, (std::vector<int32_t>{1, 2}));
    EXPECT_FLOAT_EQ(list->getScrollY(), 200.0f);
    send(list, record(InputEvent::kRelease, 151.0f, 178.0f));
    EXPECT_EQ(log.dragEnds, 1);
    EXPECT_FALSE(list->isDragging());
}

TEST_F(ListTest, ASwipeWithTooMuchSidewaysMovementDoesNotPage)
{
    make(0, 3);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    // 6 up would be enough to page, but 3 sideways is too slanted. The next point, 10 across and
    // 21 up from the press, is no straighter.
    move(153.0f, 156.0f);
    move(160.0f, 171.0f);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.0f) << "paging drags do not scroll";
}

TEST_F(ListTest, TurningBackStepsBackMeasuredFromWhereTheFingerTurned)
{
    make(0, 3);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    move(150.0f, 160.0f);
    // The first move back marks the turn, and distances count from this point, 158, rather than
    // from the peak at 160. So 154 is 4 back and too little, while 152 is 6 back and steps.
    // Measured from 160, the move to 154 would already have stepped.
    move(150.0f, 158.0f);
    EXPECT_TRUE(list->reversing);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1});
    move(150.0f, 154.0f);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1}) << "4 back from the turn is below the threshold";
    move(150.0f, 152.0f);
    EXPECT_EQ(log.rows, (std::vector<int32_t>{1, 0}));
    EXPECT_FLOAT_EQ(list->getScrollY(), 0.0f);
    EXPECT_FALSE(list->reversing);
    // Back at or behind the press point the turn is over.
    move(150.0f, 160.0f);
    move(150.0f, 150.0f);
    EXPECT_FALSE(list->reversing);
}

TEST_F(ListTest, AHorizontalListPagesWithLeftwardSwipes)
{
    make(1, 3);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(list->getItemPosition(1).x, 100.0f);
    EXPECT_FLOAT_EQ(list->getMaxScrollX(), 200.0f);
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    // 7 to the left is over the threshold of 5. Leftward is towards the end, so the content moves
    // to a negative x.
    move(143.0f, 150.0f);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1});
    EXPECT_FLOAT_EQ(list->getScrollX(), 100.0f);
    EXPECT_FLOAT_EQ(list->getContentLayout()->x, -100.0f);
}

TEST_F(ListTest, WheelStepsPageOnceTheirSumPassesTheThreshold)
{
    make(0, 3);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    // The global mouse is put at the same spot as the wheel record, inside the list, which spans
    // 100 to 200 both ways.
    currentMouse->x = 150.0f;
    currentMouse->y = 150.0f;
    InputEvent wheel = record(InputEvent::kWheel, 150.0f, 150.0f);
    wheel.deltaY = -2.0f;  // 4 towards the end
    EXPECT_EQ(send(list, wheel), 0);
    EXPECT_TRUE(log.rows.empty());
    // 4 + 4 = 8 passes the threshold of 5, yet gives a single step.
    send(list, wheel);
    EXPECT_EQ(log.rows, std::vector<int32_t>{1});
    // Worth 6 towards the start, enough by itself. The earlier 8 is no longer held against it, or
    // the sum would not get there.
    wheel.deltaY = 3.0f;
    send(list, wheel);
    EXPECT_EQ(log.rows, (std::vector<int32_t>{1, 0}));
    // The mouse is shared by the whole program, so it is put back for the tests that follow.
    currentMouse->x = currentMouse->y = 0.0f;
}

TEST_F(ListTest, CulledRowsFadeByTheShareOutsideTheList)
{
    make(0, 3);
    list->enableCulling(1.0f);
    EXPECT_FALSE(list->clipContent);
    // The list now shows 50 to 150 of the content: the lower half of row 0, the upper half of row
    // 1 and nothing of row 2.
    list->scrollTo(0.0f, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 0.5f);
    EXPECT_FLOAT_EQ(list->getItem(1)->alpha, 0.5f);
    EXPECT_FLOAT_EQ(list->getItem(2)->alpha, 0.0f);
    list->enableCulling(2.0f);
    // The stronger setting takes the half-visible row from 0.5 to 0.25, and does so without
    // waiting for a frame.
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 0.25f);
    // A drag re-evaluates on the next frame.
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    move(150.0f, 200.0f);
    frames(1);
    // The drag adds 50 to the scroll of 50, so exactly row 1 is in view.
    EXPECT_FLOAT_EQ(list->getItem(1)->alpha, 1.0f);
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 0.0f);
}

TEST_F(ListTest, ClippingTurnedBackOnBeforeTheListReachesTheScreenClipsOnceItIsThere)
{
    make(0, 3);
    list->enableCulling(1.0f);
    EXPECT_FALSE(list->clipContent);
    list->setContentClipping(true);
    EXPECT_TRUE(list->clipContent);
    // Without this the clip could not be worked out yet; the following frame supplies it, in
    // screen coordinates, matching the list's own place and size.
    layer2D = screen;
    frames(1);
    const AnchoredRect& clip = list->getContentLayout()->getRequestedClipRect();
    EXPECT_FLOAT_EQ(clip.x, 100.0f);
    EXPECT_FLOAT_EQ(clip.y, 100.0f);
    EXPECT_FLOAT_EQ(clip.width, 100.0f);
    EXPECT_FLOAT_EQ(clip.height, 100.0f);
    EXPECT_NE(list->getContentLayout()->getOwnClipRect()[2], 0);
    list->setContentClipping(false);
    EXPECT_FALSE(list->clipContent);
    EXPECT_EQ(list->getContentLayout()->getOwnClipRect()[2], 0);
}

TEST_F(ListTest, HiddenOffscreenRowsComeBackWhenScrolledInOrWhenTurnedOff)
{
    make(0, 3);
    list->setHideOffscreenItems(true);
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 1.0f);
    // Row 1 begins exactly at the list's lower edge. Touching the edge without overlapping counts
    // as outside.
    EXPECT_FLOAT_EQ(list->getItem(1)->alpha, 0.0f);
    list->scrollTo(0.0f, 150.0f, 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 0.0f);
    // At 150 the list shows halves of rows 1 and 2. Unlike culling, this mode does not fade: a row
    // partly in view is fully opaque.
    EXPECT_FLOAT_EQ(list->getItem(1)->alpha, 1.0f);
    EXPECT_FLOAT_EQ(list->getItem(2)->alpha, 1.0f);
    list->setHideOffscreenItems(false);
    EXPECT_FLOAT_EQ(list->getItem(0)->alpha, 1.0f);
}

TEST_F(ListTest, InsertingAppendsOutOfRangeAndRemovingReleasesOnlyOnRequest)
{
    make(0, 3);
    auto* extra = new Fill(0xFFFFFF, 100.0f, 100.0f, 1.0f);
    // Three rows exist, so index 10 is past the end and the row lands at 3.
    list->insertItem(extra, 10, true);
    EXPECT_EQ(list->indexOfItem(extra), 3);
    EXPECT_EQ(list->getContentLayout()->getChildIndex(extra), 3);
    auto* second = new Fill(0xFFFFFF, 100.0f, 100.0f, 1.0f);
    list->insertItem(second, 1, true);
    EXPECT_EQ(list->indexOfItem(second), 1);
    EXPECT_EQ(list->getContentLayout()->getChildIndex(second), 1);
    // Five rows are 500 high, and the second one starts two rows below the top: 500 - 200 = 300.
    EXPECT_FLOAT_EQ(second->y, 300.0f) << "laid out as the second row";

    EXPECT_TRUE(list->removeItem(second, false));
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_FALSE(second->isReleased());
    EXPECT_FALSE(list->removeItem(second, false));
    list->moveItem(extra, 0);
    EXPECT_EQ(list->getItem(0), extra);
    EXPECT_FLOAT_EQ(extra->y, 300.0f);
    // Removed without release, the row belongs to the test again, which has to delete it.
    delete second;

    // After the move the order is extra, row0, row1, row2, so this is row0, which the new set
    // leaves out.
    DisplayObject* old = list->getItem(1);
    auto* fresh = new Fill(0xFFFFFF, 100.0f, 100.0f, 1.0f);
    list->setItems({fresh, extra});
    EXPECT_TRUE(old->isReleased());
    EXPECT_FALSE(extra->isReleased()) << "a row handed in again stays";
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->getContentLayout()->getNumChildren(), 2);
    EXPECT_EQ(extra->getParent(), list->getContentLayout());
    list->removeAllItems();
    EXPECT_FALSE(list->hasItems());
    EXPECT_TRUE(fresh->isReleased());
}

// Counts the completions of a tween.
class Completions : public Object {
public:
    void onFinished(Event*) { ++count; }
    int count = 0;
};

TEST_F(ListTest, RemovingARowFinishesARunningScrollFirst)
{
    make(0, 3);
    list->scrollTo(0.0f, 200.0f, 0.5f);
    Layout* content = list->getContentLayout();
    // A slide is found by its target and the address of the field it changes; vertical scrolling
    // animates the content's y.
    Animation* slide = findTweenOn(content, &content->y);
    ASSERT_NE(slide, nullptr);
    Completions done;
    slide->addEventListener(Animation::kFinished, FunctorWrapper(&done, &Completions::onFinished));
    frames(2);
    // The slide was set up for three rows. With one gone the content is shorter and the maximum
    // drops from 200 to 100, so the slide must end before the rows are laid out again.
    list->removeItem(list->getItem(2), true);
    EXPECT_EQ(done.count, 1) << "its end reported, as if it had run out";
    EXPECT_TRUE(slide->isStopping());
    EXPECT_FLOAT_EQ(list->getMaxScrollY(), 100.0f);
    EXPECT_FLOAT_EQ(list->getVisibleScrollY(), list->getScrollY());
}

TEST_F(ListTest, AModalWindowOpeningOverADragEndsIt)
{
    make(0, 3);
    layer2D = screen;
    send(list, record(InputEvent::kPress, 150.0f, 150.0f));
    ASSERT_TRUE(list->isDragging());
    auto* window = new Window();
    window->setPartColor(kPartBackground, 0x202020, 100.0f, 100.0f);
    screen->addWindow(window);
    window->show(false, Window::kPlainType);
    // Opening a window is not enough to end a drag; the second type, shown below, is what takes
    // input away from the list.
    EXPECT_TRUE(list->isDragging()) << "a window without a backdrop lets it go on";
    window->hide(false);
    window->show(false, Window::kConfirmType);
    EXPECT_FALSE(list->isDragging());
    EXPECT_EQ(log.dragEnds, 1);
}

TEST_F(ListTest, FocusOnAButtonInsideARowScrollsThatRowToTheCentre)
{
    make(0, 4, 50.0f);
    list->enablePaging(5.0f, 20.0f, 0.0f);
    auto* inner = new Button();
    inner->setSize(20.0f, 20.0f);
    // The button is a child of the row and not a row itself, so the list has to find the row that
    // contains it.
    list->getItem(2)->addChild(inner);
    FocusManager& rows = list->getFocusManager();
    rows.addComponent(inner, 0, 9);
    rows.setFocus(inner);
    rows.dispatchEvent(FocusManager::kFocusMovedEvent);
    EXPECT_EQ(log.rows, std::vector<int32_t>{2});
    // Row 2 spans 100 to 150 from the top: centred, the scroll is 75.
    EXPECT_FLOAT_EQ(list->getScrollY(), 75.0f);
    // getScrollY is already the target, while getVisibleScrollY follows the slide and still stands
    // at the start.
    EXPECT_FLOAT_EQ(list->getVisibleScrollY(), 0.0f);
    frames(15);
    EXPECT_FLOAT_EQ(list->getVisibleScrollY(), 75.0f);
}

TEST_F(ListTest, ScrollingToARowHonoursTheAlignment)
{
    make(0, 4, 50.0f);
    list->margin = 5.0f;
    list->updateLayout();
    DisplayObject* row = list->getItem(2);
    // Row 2's top is 5 + 2 x 50 = 105 below the content's top: y0 = 105 + 50 - 50 ... in scroll units.
    const float top = list->getContentLayout()->height - row->y - row->height;
    EXPECT_FLOAT_EQ(top, 105.0f);
    struct Case {
        int32_t alignment;
        float scroll;
    };
    // The content is 4 x 50 + 2 x 5 = 210 high, so up to 110 can be reached. At the top the row
    // keeps the margin: 105 - 5 = 100. Centred: 105 + 25 - 50 = 80. At the bottom, margin
    // included: 105 + 50 + 5 - 100 = 60.
    const Case cases[] = {{-1, 100.0f}, {0, 100.0f}, {6, 80.0f}, {1, 60.0f}};
    for (const Case& c : cases) {
        // A leftover fling would carry the list away from the row, so each jump has to clear it.
        list->momentumY = 3.0f;
        list->scrollToItem(row, c.alignment, 0.0f);
        EXPECT_FLOAT_EQ(list->getScrollY(), c.scroll) << c.alignment;
        EXPECT_FLOAT_EQ(list->momentumY, 0.0f);
    }
}

TEST_F(ListTest, WithSnappingADragEndsOnTheNearestRow)
{
    make(0, 3);
    list->snapToItem = true;
    send(list, record(InputEvent::kPress, 150.0f, 110.0f));
    // The finger leaves the list, which ends at 200, and the drag still follows it for the full
    // 130.
    move(150.0f, 240.0f);
    EXPECT_FLOAT_EQ(list->getScrollY(), 130.0f);
    send(list, record(InputEvent::kRelease, 150.0f, 240.0f));
    frames(20);
    // 130 is 30 past row 1 and 70 short of row 2, so it slides back to 100.
    EXPECT_FLOAT_EQ(list->getVisibleScrollY(), 100.0f);
    EXPECT_FLOAT_EQ(list->getScrollY(), 100.0f);
}

}  // namespace
