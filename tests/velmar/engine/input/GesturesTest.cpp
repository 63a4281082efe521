/*
 * Feeds touch records with made-up times to the multi-finger, pinch and swipe recognisers and
 * checks what they report. A recogniser gathers records in handleInput and may decide there or,
 * like the pinch, in update; it then holds recognized, a name and an eventPhase until it is reset.
 * Pinch and swipe progress is read through getPinchState and getSwipeTrack, apart from the
 * recogniser objects. The fixture swaps the engine's default set into the global listener list for
 * the length of a test, and the last test runs the whole path from the input queue to a layer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/input/BasicGesture.h"
#include "velmar/engine/input/Gestures.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/PinchGesture.h"
#include "velmar/engine/input/SwipeGesture.h"

namespace {

// A record at t seconds after a fixed start, with a microsecond part that is never 0.
InputEvent touch(int32_t phase, int32_t finger, float x, float y, double t)
{
    InputEvent event;
    event.phase = phase;
    event.code = finger;
    event.x = x;
    event.y = y;
    // The time is put together in whole microseconds, rounded by the 0.5, and then split, so a
    // carry into the seconds comes out right. For t = 0.15 the sum is 5000150123, which gives 5000
    // seconds and 150123 microseconds.
    const uint64_t micros = 5000000123ull + static_cast<uint64_t>(t * 1e6 + 0.5);
    event.time.seconds = micros / 1000000u;
    event.time.microseconds = micros % 1000000u;
    return event;
}

// The records are this call's own copies and are gone when it returns, but a test may still spread
// one gesture over several calls.
void feed(GestureListener& gesture, std::vector<InputEvent> events)
{
    for (InputEvent& event : events)
        gesture.handleInput(&event);
}

// The engine's recognisers, removed again after each test.
class DefaultGesturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting the present listeners aside leaves an empty list to install into, so positions
        // in the list are those of the default set.
        saved.swap(gestureListeners);
        installDefaultGestures();
    }
    void TearDown() override
    {
        // The installed recognisers are deleted before the swap, while the list still holds them
        // and not the saved ones.
        for (GestureListener* gesture : gestureListeners)
            delete gesture;
        gestureListeners.swap(saved);
    }
    // Every event to every recogniser, then their update; the names of
    // those that recognised, each reset as the application does.
    std::vector<std::string> run(std::vector<InputEvent> events)
    {
        // Handling, updating and collecting are separate passes, because a recogniser that decides
        // in update has no result before it. The names come out in the order of installation, not
        // in the order of recognition.
        for (InputEvent& event : events)
            for (GestureListener* gesture : gestureListeners)
                gesture->handleInput(&event);
        std::vector<std::string> names;
        for (GestureListener* gesture : gestureListeners)
            gesture->update();
        for (GestureListener* gesture : gestureListeners) {
            if (!gesture->recognized)
                continue;
            names.push_back(gesture->name + ":" + std::to_string(gesture->eventPhase));
            // Name and phase are read before the reset. Recognisers that did not fire are not
            // reset here, so they take what they still hold into the next run of the same test.
            gesture->reset();
        }
        return names;
    }

    std::vector<GestureListener*> saved;
};

TEST_F(DefaultGesturesTest, TheEngineInstallsItsRecognisersInOrder)
{
    std::vector<std::pair<std::string, int32_t>> installed;
    for (GestureListener* gesture : gestureListeners)
        installed.emplace_back(gesture->name, gesture->eventPhase);
    // The order of installation is press, release, tap, while the phases count press, tap,
    // release: 11, 13, 12 for two fingers. Five fingers share 19 to 21 with four, so just the name
    // tells them apart. The pinch starts at -1 because its phase depends on the direction and is
    // set on recognition.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"2 finger press", 11}, {"2 finger release", 13}, {"2 finger tap", 12},
        {"3 finger press", 15}, {"3 finger release", 17}, {"3 finger tap", 16},
        {"4 finger press", 19}, {"4 finger release", 21}, {"4 finger tap", 20},
        {"5 finger press", 19}, {"5 finger release", 21}, {"5 finger tap", 20},
        {"pinch", -1},          {"swipe", 24},
    };
    EXPECT_EQ(installed, expected);
    // The cast relies on the order just checked: index 2 is the two-finger tap.
    auto* twoFingerTap = static_cast<BasicGesture*>(gestureListeners[2]);
    ASSERT_EQ(twoFingerTap->steps.size(), 2u);
    EXPECT_EQ(twoFingerTap->steps[1]->fingerIndex, 1);
    EXPECT_EQ(twoFingerTap->steps[1]->phase, InputEvent::kTapRelease);
    // The interval is kept in microseconds, so this is 0.1 s.
    EXPECT_EQ(twoFingerTap->steps[1]->maxInterval, 100000);
}

TEST_F(DefaultGesturesTest, MultiFingerPressesTapsAndReleases)
{
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::string> recognised;
    };
    // The cases run one after another on the same recognisers. A series of five presses also
    // completes the shorter ones on its way, which is why four names are expected from it, and
    // each of them once.
    const std::vector<Case> cases = {
        {"two quick presses",
         {touch(0, 0, 10, 10, 0.0), touch(0, 1, 90, 10, 0.05)},
         {"2 finger press:11"}},
        {"five presses fire the four- and the five-finger recognisers",
         {touch(0, 0, 0, 0, 0.0), touch(0, 1, 0, 0, 0.02), touch(0, 2, 0, 0, 0.04), touch(0, 3, 0, 0, 0.06),
          touch(0, 4, 0, 0, 0.08)},
         {"2 finger press:11", "3 finger press:15", "4 finger press:19", "5 finger press:19"}},
        {"the second finger 0.15 s late", {touch(0, 0, 0, 0, 0.0), touch(0, 1, 0, 0, 0.15)}, {}},
        {"taps in either finger order", {touch(1, 1, 0, 0, 0.0), touch(1, 0, 0, 0, 0.03)}, {"2 finger tap:12"}},
        {"plain releases", {touch(3, 0, 0, 0, 0.0), touch(3, 1, 0, 0, 0.1)}, {"2 finger release:13"}},
        {"a tap and a plain release are neither", {touch(1, 0, 0, 0, 0.0), touch(3, 1, 0, 0, 0.01)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.events), c.recognised) << c.what;
}

TEST(BasicGestureTest, AStepThatComesTooLateStartsTheSeriesAgain)
{
    BasicGesture press(2, InputEvent::kPress, 0.1f, "2 finger press", 11);
    // The gap of 0.15 s is longer than the 0.1 s this recogniser allows between two steps.
    feed(press, {touch(0, 0, 0, 0, 0.0), touch(0, 1, 0, 0, 0.15)});
    EXPECT_FALSE(press.recognized);
    EXPECT_EQ(press.recorded[0], nullptr) << "the late press reset the recogniser";
    EXPECT_EQ(press.recorded[1], nullptr);
    // A fresh series after the reset is timed from nothing.
    feed(press, {touch(0, 0, 0, 0, 1.0), touch(0, 1, 0, 0, 1.1)});
    // These presses are exactly 0.1 s apart, so a gap equal to the limit is still in time.
    EXPECT_TRUE(press.recognized);

    BasicGesture disabled(2, InputEvent::kPress, 0.1f, "2 finger press", 11);
    // The gap of 0.01 s would do, so the flag is what keeps the recogniser from firing.
    disabled.enabled = false;
    feed(disabled, {touch(0, 0, 0, 0, 0.0), touch(0, 1, 0, 0, 0.01)});
    EXPECT_FALSE(disabled.recognized);
}

TEST(PinchGestureTest, FingersMovingApartOrTogetherAlongTheirLine)
{
    // One above the other, so that the moves are vertical and take the 0.0001 nudge.
    PinchGesture pinch;
    feed(pinch, {touch(0, 0, 100, 100, 0.0), touch(0, 1, 100, 200, 0.01)});
    // pinching means that a pair of fingers is down; pinchActive follows with the first recognised
    // pinch.
    ASSERT_TRUE(getPinchState().pinching);
    EXPECT_FLOAT_EQ(getPinchState().startDistance, 100.0f);

    // 8 units apart: inside the dead zone, nothing yet.
    feed(pinch, {touch(2, 0, 100, 96, 0.02), touch(2, 1, 100, 204, 0.02)});
    pinch.update();
    EXPECT_FALSE(pinch.recognized);
    // 24 units apart in all: a pinch out.
    feed(pinch, {touch(2, 0, 100, 88, 0.03), touch(2, 1, 100, 212, 0.03)});
    pinch.update();
    EXPECT_TRUE(pinch.recognized);
    EXPECT_EQ(pinch.eventPhase, 23);
    EXPECT_EQ(pinch.name, "pinch out");
    EXPECT_TRUE(getPinchState().pinchActive);
    // The fingers are at y 88 and 212, so they are 124 apart with their centre at 150. The change
    // of 24 is measured from the starting distance of 100, not from the 108 of the step that fired
    // nothing.
    EXPECT_FLOAT_EQ(getPinchState().lastDistance, 124.0f);
    EXPECT_FLOAT_EQ(getPinchState().lastDistanceChange, 24.0f);
    EXPECT_FLOAT_EQ(getPinchState().centreX, 100.0f);
    EXPECT_FLOAT_EQ(getPinchState().centreY, 150.0f);
    pinch.reset();

    // Past the first pinch a small step inwards is a pinch in at once.
    feed(pinch, {touch(2, 0, 100, 90, 0.04), touch(2, 1, 100, 210, 0.04)});
    // The distance is now 210 - 90 = 120, just 4 less than the 124 before. That is smaller than
    // the change of 8 ignored at the start, so the dead zone no longer applies once a pinch is
    // active.
    pinch.update();
    EXPECT_TRUE(pinch.recognized);
    EXPECT_EQ(pinch.eventPhase, 22);
    EXPECT_EQ(pinch.name, "pinch in");
    pinch.reset();

    // Lifting a finger ends the pinch.
    feed(pinch, {touch(1, 1, 100, 210, 0.05)});
    EXPECT_FALSE(getPinchState().pinching);
    EXPECT_FALSE(getPinchState().pinchActive);
}

TEST(PinchGestureTest, NoPinchWithOneFingerStillOrMovingTogetherOrASecondFingerTooLate)
{
    {
        PinchGesture pinch;
        feed(pinch, {touch(0, 0, 100, 100, 0.0), touch(0, 1, 200, 100, 0.01)});
        // The distance grows from 100 to 130, more than the 24 that made a pinch above, so it is
        // the resting finger that prevents one.
        feed(pinch, {touch(2, 1, 230, 100, 0.02)});
        pinch.update();
        EXPECT_FALSE(pinch.recognized) << "finger 0 did not move";
    }
    {
        // Both fingers to the lower right: the same way (both angles negative).
        PinchGesture pinch;
        feed(pinch, {touch(0, 0, 100, 100, 0.0), touch(0, 1, 200, 100, 0.01)});
        // The distance grows from 100 to about 126, which would be enough; the common direction is
        // what rules the pinch out.
        feed(pinch, {touch(2, 0, 105, 95, 0.02), touch(2, 1, 230, 80, 0.02)});
        pinch.update();
        EXPECT_FALSE(pinch.recognized);
        EXPECT_FALSE(getPinchState().pinchActive);
    }
    {
        PinchGesture pinch;
        feed(pinch, {touch(0, 0, 100, 100, 0.0)});
        // By their own times the two presses are just 0.01 s apart, so the delay is made by moving
        // the start of the stopwatch back.
        pinch.stopwatch.startTime.seconds -= 1;  // the first press was a second ago
        feed(pinch, {touch(0, 1, 200, 100, 0.01)});
        EXPECT_FALSE(getPinchState().pinching);
    }
}

TEST(SwipeGestureTest, OneSwipePerFingerCarryingItsSlot)
{
    SwipeGesture swipe;
    feed(swipe, {touch(0, 3, 0, 0, 0.0), touch(2, 3, 12, 0, 0.03)});
    EXPECT_FALSE(swipe.recognized);
    EXPECT_FLOAT_EQ(getSwipeTrack(3).distance, 12.0f);
    // The finger is now about 25 units from where it was pressed, which is far enough, while the
    // 12 before were not.
    feed(swipe, {touch(2, 3, 25, 1, 0.06)});
    EXPECT_TRUE(swipe.recognized);
    // The finger's slot travels in eventCode, so a receiver can tell which finger swiped.
    EXPECT_EQ(swipe.eventCode, 3);
    EXPECT_EQ(swipe.eventPhase, 24);
    // The reset lets the recogniser report again but does not free finger 3 for another swipe;
    // that takes a lift and a new press.
    swipe.reset();

    // Going on the same way without lifting the finger: no second swipe.
    feed(swipe, {touch(2, 3, 50, 1, 0.08), touch(2, 3, 80, 1, 0.09)});
    EXPECT_FALSE(swipe.recognized);
    // Lifted and swiped again.
    feed(swipe, {touch(1, 3, 80, 1, 0.1), touch(0, 3, 0, 0, 0.2), touch(2, 3, 0, 30, 0.25)});
    // This swipe runs along y, so the direction need not be horizontal.
    EXPECT_TRUE(swipe.recognized);
}

TEST(SwipeGestureTest, TooSlowTurningAndPointerRecordsDoNotSwipe)
{
    {
        SwipeGesture swipe;
        // 0.15 s after its start the finger starts over from where it is.
        feed(swipe, {touch(0, 0, 0, 0, 0.0), touch(2, 0, 5, 0, 0.05), touch(2, 0, 25, 0, 0.15),
                     touch(2, 0, 40, 0, 0.2)});
        // From the new start at x = 25 the last move covers 15 units, which is too short, although
        // the 40 units from the press would have been long enough.
        EXPECT_FALSE(swipe.recognized);
    }
    {
        SwipeGesture swipe;
        // The first step goes 10 to the right, the second 15 to the left and 10 along y, which
        // turns against the first.
        feed(swipe, {touch(0, 0, 0, 0, 0.0), touch(2, 0, 10, 0, 0.02), touch(2, 0, -5, 10, 0.04)});
        EXPECT_EQ(getSwipeTrack(0).distance, 0.0f) << "turning away clears the finger";
        EXPECT_EQ(swipe.recorded[0], nullptr);
        feed(swipe, {touch(2, 0, -5, 40, 0.05)});
        EXPECT_FALSE(swipe.recognized) << "the next move is a new start";
    }
    {
        SwipeGesture swipe;
        InputEvent press = touch(0, 0, 0, 0, 0.0);
        InputEvent move = touch(2, 0, 40, 0, 0.02);
        // 40 units in 0.02 s would make a swipe for a finger; the record type alone is different
        // here.
        press.type = move.type = InputEvent::kMouseType;
        feed(swipe, {press, move});
        EXPECT_FALSE(swipe.recognized);
    }
}

// The application routes each recognised gesture as a fresh record after the queue.
class RecordingTopLayer : public TopLayer {
public:
    int32_t handleTouch(InputEvent* event) override
    {
        // Plain touch records pass through the layer too and are left out, so that the list holds
        // gestures alone.
        if (event->phase >= InputEvent::kFirstGesturePhase)
            seen.emplace_back(event->phase, event->code);
        return 1;
    }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

TEST_F(DefaultGesturesTest, RecognisedGesturesReachTheLayersAsRecords)
{
    auto* application = new VelmarApplication();
    auto* top = new RecordingTopLayer();
    application->setTopLayer(top);
    // Read once and shared by the three records, so their distances in time do not depend on how
    // fast the test runs.
    const Time now = getTime();
    auto queue = [&](int32_t phase, int32_t finger, float x, float y, int32_t microsecondsLater) {
        InputEvent* slot = getInputEventSlot();
        ASSERT_NE(slot, nullptr);
        // The reset also stamps the present time, so it has to come before the fields and the
        // chosen time are written.
        slot->reset();
        slot->phase = phase;
        slot->code = finger;
        slot->x = x;
        slot->y = y;
        slot->time = now;
        slot->time.microseconds += static_cast<uint64_t>(microsecondsLater);
        // The offsets stay far below a second, so one carry is enough to bring the microseconds
        // back under 1000000.
        if (slot->time.microseconds >= 1000000u) {
            slot->time.microseconds -= 1000000u;
            slot->time.seconds += 1;
        }
    };
    queue(0, 2, 0, 0, 1);
    queue(2, 2, 10, 0, 20000);
    queue(2, 2, 30, 0, 40000);
    application->processInput();
    // The 30 units of finger 2 within 0.04 s make one swipe, which arrives with phase 24 and the
    // finger's slot as its code.
    EXPECT_EQ(top->seen, (std::vector<std::pair<int32_t, int32_t>>{{24, 2}}));
    application->setTopLayer(nullptr);
    delete application;
    flushReleasedObjects();
}

}  // namespace
