/*
 * Feeds platform touches into the engine view and checks the input records that come out. Each
 * touch passes through the view, which converts points to virtual units, assigns a finger slot and
 * writes to the global event queue. The tests then read that queue, along with the view's finger
 * records. Time comes from a fake clock moved by hand, so tap windows are exact and nothing really
 * waits. The queue, the rotation and the screen metrics are global, so the fixture resets them
 * around every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/InputEvent.h"

namespace {

// The previous position matters as much as the current one: a release is matched to a finger by
// it.
PlatformTouch touchAt(float x, float y, float previousX, float previousY)
{
    PlatformTouch touch;
    touch.x = x;
    touch.y = y;
    touch.previousX = previousX;
    touch.previousY = previousY;
    return touch;
}

// A touch that has not moved, as presses and releases use it.
PlatformTouch touchAt(float x, float y)
{
    return touchAt(x, y, x, y);
}

// Leaves out time and deltas, which tests check separately. Comparing floats exactly works here
// because the coordinates are small whole numbers, such as 320 - 50 = 270.
struct Record {
    int32_t code;
    int32_t phase;
    int32_t tapCount;
    float x, y;
    bool operator==(const Record& other) const
    {
        return code == other.code && phase == other.phase && tapCount == other.tapCount && x == other.x &&
               y == other.y;
    }
};

// Lets a failed comparison print the records in readable form.
std::ostream& operator<<(std::ostream& out, const Record& r)
{
    return out << "{finger " << r.code << ", phase " << r.phase << ", taps " << r.tapCount << ", " << r.x << ","
               << r.y << "}";
}

std::vector<Record> queuedRecords()
{
    std::vector<Record> out;
    // Only the first inputEventCount entries belong to the current queue.
    for (int32_t i = 0; i < inputEventCount; ++i)
        out.push_back({inputEvents[i].code, inputEvents[i].phase, inputEvents[i].tapCount, inputEvents[i].x,
                       inputEvents[i].y});
    return out;
}

class TouchInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        interfaceRotation = 0.0f;
        inputEventCount = 0;
        application = new VelmarApplication();
        view = std::make_unique<TestView>(EngineHooks{}, system.environment());
        view->setGlEngine(application);
        // One point is one unit: x stays, y turns upwards from the bottom (320).
        savedMetrics = screenMetrics;
        // Overwrites the global metrics, so the old ones must have been saved by now.
        view->setMetrics(0, 480, 320, 480.0f, 320.0f, 1.0f);
    }
    void TearDown() override
    {
        // The view goes first because it was given the application pointer in SetUp.
        view.reset();
        delete application;
        flushReleasedObjects();
        inputEventCount = 0;
        interfaceRotation = 0.0f;
        screenMetrics = savedMetrics;
    }

    void press(float x, float y)
    {
        const PlatformTouch t = touchAt(x, y);
        view->touchesBegan(&t, 1);
    }
    void move(float x, float y, float fromX, float fromY)
    {
        const PlatformTouch t = touchAt(x, y, fromX, fromY);
        view->touchesMoved(&t, 1);
    }
    // Takes the finger's last known position, since that is what the view searches by; there is no
    // separate end point.
    void release(float fromX, float fromY)
    {
        const PlatformTouch t = touchAt(fromX, fromY, fromX, fromY);
        view->touchesEnded(&t, 1);
    }
    // Only moves the fake clock, which counts in microseconds: wait(10) adds 10000.
    void wait(int64_t milliseconds) { system.advance(milliseconds * 1000); }

    FakeSystem system;
    VelmarApplication* application = nullptr;
    std::unique_ptr<TestView> view;
    ScreenMetrics savedMetrics;
};

TEST_F(TouchInputTest, PointsBecomeVirtualUnitsWithYUpByTheInterfaceRotation)
{
    // A 960 x 640 pixel viewport of 480 x 320 points showing 480 x 320 units.
    view->setMetrics(0, 960, 640, 480.0f, 320.0f, 2.0f);
    struct Case {
        float rotation;
        Vec2 point;
        Vec2 expected;
    };
    // Upright, y is flipped: 320 - 80 = 240. At 90 the axes swap, giving 80,120. At -90 they swap
    // and both are flipped: 320 - 80 = 240 and 480 - 120 = 360. An angle that is none of these,
    // such as 45, leaves the point as it came, without the flip.
    const Case cases[] = {
        {0.0f, {0, 0}, {0, 320}},        // top left
        {0.0f, {480, 320}, {480, 0}},    // bottom right
        {0.0f, {120, 80}, {120, 240}},
        {90.0f, {120, 80}, {80, 120}},
        {-90.0f, {120, 80}, {240, 360}},
        {0.005f, {120, 80}, {120, 240}},  // within 0.01 of upright
        {45.0f, {120, 80}, {120, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " at " << c.point.x << "," << c.point.y);
        interfaceRotation = c.rotation;
        const Vec2 out = view->convertCGPoint(c.point);
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
    }

    interfaceRotation = 0.0f;
    view->setMetrics(100, 760, 640, 480.0f, 320.0f, 2.0f);  // a viewport that starts 100 pixels in
    EXPECT_FLOAT_EQ(view->convertCGPoint(Vec2{50, 0}).x, 0.0f);
    EXPECT_FLOAT_EQ(view->convertCGPoint(Vec2{430, 0}).x, 480.0f);
}

TEST_F(TouchInputTest, TwoQuickTapsAtOneSpotMakeATapSeries)
{
    press(50, 50);
    wait(10);
    release(50, 50);
    wait(140);
    press(50, 50);  // 0.15 s after the first press
    wait(10);
    release(50, 50);
    // The second press already carries tap count 2, so the series is decided when the finger goes
    // down, not when it lifts. Both taps use finger 0 because the first release freed the slot.
    EXPECT_EQ(queuedRecords(), (std::vector<Record>{{0, 0, 1, 50, 270},
                                                    {0, 1, 1, 50, 270},
                                                    {0, 0, 2, 50, 270},
                                                    {0, 1, 2, 50, 270}}));
}

TEST_F(TouchInputTest, ASeriesEndsAfterTheTapWindowOrThirtyUnitsAway)
{
    struct Case {
        const char* name;
        int64_t pause;
        float secondX;
        int32_t secondTapCount;
    };
    // The pause follows a 10 ms tap, so 240 puts the second press 250 ms after the first. The last
    // two rows mark the distance limit: from x 50, exactly 30 units still continues the series and
    // 31 does not.
    const Case cases[] = {
        {"0.25 s later", 240, 50, 1},
        {"31 units away", 140, 81, 1},
        {"30 units away", 140, 80, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view per row, so that no tap series carries over from the row before.
        TestView fresh(EngineHooks{}, system.environment());
        fresh.setGlEngine(application);
        // The rest of the metrics is global and still set from SetUp; only the scale belongs to
        // the view.
        fresh.setPointScale(1.0f);
        inputEventCount = 0;
        PlatformTouch first = touchAt(50, 50);
        fresh.touchesBegan(&first, 1);
        wait(10);
        fresh.touchesEnded(&first, 1);
        wait(c.pause);
        PlatformTouch second = touchAt(c.secondX, 50);
        fresh.touchesBegan(&second, 1);
        wait(10);
        fresh.touchesEnded(&second, 1);
        const std::vector<Record> records = queuedRecords();
        // Guards the indexing of records 2 and 3 below.
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[2].tapCount, c.secondTapCount);
        EXPECT_EQ(records[3].phase, InputEvent::kTapRelease);
        EXPECT_EQ(records[3].tapCount, c.secondTapCount);
    }
}

TEST_F(TouchInputTest, AHeldFingerReleasesWithoutATap)
{
    press(50, 50);
    wait(300);
    release(50, 50);
    // The press is announced with tap count 1 because its length is not yet known. The late
    // release takes that back with phase 3 and count 0.
    EXPECT_EQ(queuedRecords(), (std::vector<Record>{{0, 0, 1, 50, 270}, {0, 3, 0, 50, 270}}));
}

TEST_F(TouchInputTest, MovesOfOneFingerInOneStepShareARecord)
{
    press(10, 10);
    move(12, 10, 10, 10);  // the first move only stores the position
    EXPECT_EQ(inputEventCount, 1);
    move(14, 10, 12, 10);
    // Separates the two moves in time, so the check below can tell that the merged record carries
    // the time of the later one.
    wait(5);
    move(17, 12, 14, 10);
    ASSERT_EQ(inputEventCount, 2);
    const InputEvent& merged = inputEvents[1];
    EXPECT_EQ(merged.phase, InputEvent::kMove);
    EXPECT_EQ(merged.code, 0);
    EXPECT_EQ(merged.x, 17.0f);
    EXPECT_EQ(merged.y, 308.0f);
    // The deltas add up over the merged moves: 2 from 12 to 14 and 3 from 14 to 17. The position
    // is simply the latest, with y at 320 - 12 = 308.
    EXPECT_EQ(merged.deltaX, 5.0f);
    EXPECT_EQ(merged.deltaY, -2.0f);
    EXPECT_EQ(merged.time.seconds * 1000000 + merged.time.microseconds,
              static_cast<uint64_t>(system.nowMicroseconds));
    EXPECT_EQ(view->stepMoveCount(), 1u);

    // After the step's input is processed a move starts a record of its own.
    view->runUpdateStep();
    EXPECT_EQ(inputEventCount, 0);
    // The list of moves must be emptied along with the queue, or the next move would be merged
    // into a record that is no longer there.
    EXPECT_EQ(view->stepMoveCount(), 0u);
    move(20, 12, 17, 12);
    // This finger's first move is long past, so a single move now makes a record at once.
    ASSERT_EQ(inputEventCount, 1);
    EXPECT_EQ(inputEvents[0].deltaX, 3.0f);
    EXPECT_EQ(inputEvents[0].phase, InputEvent::kMove);
}

TEST_F(TouchInputTest, OnlyAFingerThatMovedMoreThanTwoUnitsLosesItsTap)
{
    struct Case {
        float drift;
        int32_t phase;
    };
    // The limit itself still counts as a tap: 2 units keeps it, 3 loses it.
    const Case cases[] = {{3.0f, InputEvent::kRelease}, {2.0f, InputEvent::kTapRelease}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drift);
        TestView fresh(EngineHooks{}, system.environment());
        fresh.setGlEngine(application);
        fresh.setPointScale(1.0f);
        inputEventCount = 0;
        PlatformTouch down = touchAt(100, 100);
        fresh.touchesBegan(&down, 1);
        PlatformTouch drift = touchAt(100 + c.drift, 100, 100, 100);
        fresh.touchesMoved(&drift, 1);
        // The drift is judged when the next move arrives.
        PlatformTouch nudge = touchAt(100 + c.drift, 101, 100 + c.drift, 100);
        // With a drift of 2 the nudged spot is about 2.24 units from the press in a straight line.
        // The tap survives because the position stored before the nudge is the one judged.
        fresh.touchesMoved(&nudge, 1);
        // Short enough for a tap, so only the drift can turn the release into a plain one.
        wait(50);
        PlatformTouch up = touchAt(100 + c.drift, 101, 100 + c.drift, 101);
        fresh.touchesEnded(&up, 1);
        const std::vector<Record> records = queuedRecords();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().phase, c.phase);
        EXPECT_EQ(records.back().tapCount, c.phase == InputEvent::kRelease ? 0 : 1);
    }
}

TEST_F(TouchInputTest, AReleaseEndsTheActiveFingerNearestItsPreviousPosition)
{
    press(100, 100);
    press(200, 100);
    // 190 is 10 units from finger 1 and 90 from finger 0, so finger 1 ends. Its record carries the
    // release position, not the 200 of the press.
    release(190, 100);
    const std::vector<Record> records = queuedRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].code, 1);
    EXPECT_EQ(records[2].x, 190.0f);
    EXPECT_TRUE(view->getFingerRecord(0).active);
    EXPECT_FALSE(view->getFingerRecord(1).active);

    // Any active finger is nearer than none; with none left a release is ignored.
    release(190, 100);
    ASSERT_EQ(inputEventCount, 4);
    // Finger 0 is 90 units away and is still chosen, so there is no distance limit.
    EXPECT_EQ(inputEvents[3].code, 0);
    release(100, 100);
    EXPECT_EQ(inputEventCount, 4);
}

TEST_F(TouchInputTest, ANinthTouchTakesOverTheLastFingerSlot)
{
    for (int i = 0; i < 9; ++i)
        press(10.0f + 40.0f * i, 50);
    const std::vector<Record> records = queuedRecords();
    ASSERT_EQ(records.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(records[i].code, i);
    // The slots run from 0 to 7. The ninth press still gets a record but reuses code 7, and its
    // position 10 + 40 * 8 = 330 replaces the eighth finger's 290.
    EXPECT_EQ(records[8].code, 7);
    EXPECT_EQ(view->getFingerRecord(7).position.x, 330.0f);
}

TEST_F(TouchInputTest, AFullQueueDropsTheRecordsButTheFingerIsStillTracked)
{
    // Claims slots until none is left, which fills the queue without any touches.
    while (getInputEventSlot() != nullptr) {
    }
    ASSERT_EQ(inputEventCount, 128);
    press(10, 10);
    EXPECT_TRUE(view->getFingerRecord(0).active);
    move(12, 10, 10, 10);
    // The first move only stores a position, so a second is needed to reach the code that asks for
    // a record.
    move(15, 10, 12, 10);
    EXPECT_EQ(view->getFingerRecord(0).position.x, 15.0f);
    release(15, 10);
    // The finger must be freed even though its release could not be queued, or the slot would stay
    // taken.
    EXPECT_FALSE(view->getFingerRecord(0).active);
    EXPECT_EQ(inputEventCount, 128);
}

TEST_F(TouchInputTest, NothingHappensWithoutAnApplication)
{
    // Detaches the application from SetUp; TearDown still deletes it through the fixture's own
    // pointer.
    view->setGlEngine(nullptr);
    press(10, 10);
    EXPECT_FALSE(view->getFingerRecord(0).active);
    EXPECT_EQ(inputEventCount, 0);
}

}  // namespace
