/*
 * Feeds a GameMoveStick synthetic touches and faked key states, then checks the axes it works out
 * and the values it publishes. The stick reports through the properties moveFinger, moved, moveX
 * and moveY on the dispatcher the Window classes share, so many checks read that dispatcher
 * instead of the stick. Touches go straight to the stick through send(), while key input takes
 * effect only as frames() runs. The dispatcher, the key table and keyboardAvailable are shared
 * state that outlives a test, so the fixture cleans up after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/windows/GameMoveStick.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/Window.h"

namespace {

// Relies on the letter keys having consecutive codes: D lies three after A, so this is kKeyA + 3.
constexpr int32_t kKeyD = kKeyA + ('D' - 'A');

EventDispatcher& shared()
{
    return Window::sharedClassDispatcher();
}

// Property listeners are handed the new value and event listeners the event, hence two methods
// that feed one count.
class Counter : public Object {
public:
    void countValue(int32_t) { ++calls; }
    void countEvent(Event*) { ++calls; }
    int calls = 0;
};

// A floating stick over a 200 x 200 area at the screen's corner, as the HUD
// lays it out: the base shows up where the finger lands.
class GameMoveStickTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        stick = new GameMoveStick();
        screen->addChild(stick);
        // The area has to be in place before the pending validation runs, so that the first touch
        // of a test already meets the 200 x 200 layout.
        stick->setTouchArea(200.0f, 200.0f);
        DisplayObject::validateInvalidatedObjects();
    }
    void TearDown() override
    {
        // A D key left held would go on driving the stick of a later test.
        std::fill(keyStateTable, keyStateTable + kKeyCodeCount, KeyState{});
        keyboardAvailable = false;
        // The counter is a member of the fixture and dies with it. Properties and events have
        // separate removal calls, so both are needed to leave no pointer to it behind.
        shared().removeAllPropertyListenersOf(&counter);
        shared().removeListenersOfObject(&counter);
        UITest::TearDown();
    }
    int32_t finger() const { return shared().getIntProperty("moveFinger"); }

    GameMoveStick* stick = nullptr;
    Counter counter;
};

TEST_F(GameMoveStickTest, ItTakesTheGamesLookAndResetsThePublishedValues)
{
    // Stale values come first, so that the reset can be credited to the constructor two lines
    // below.
    shared().setIntProperty("moveFinger", 5);
    shared().setIntProperty("moved", 1);
    auto* other = new GameMoveStick();
    EXPECT_EQ(finger(), -1);
    EXPECT_EQ(shared().getIntProperty("moved"), 0);
    EXPECT_FLOAT_EQ(shared().getFloatProperty("moveX"), 0.0f);
    EXPECT_FLOAT_EQ(shared().getFloatProperty("moveY"), 0.0f);
    EXPECT_EQ(other->getClassName(), "GameMoveStick");
    EXPECT_EQ(other->getBackground()->color, 0x444444);
    EXPECT_FLOAT_EQ(other->getBackground()->width, 100.0f);
    EXPECT_EQ(other->getKnob()->color, 0x888888);
    EXPECT_FLOAT_EQ(other->getKnob()->width, 30.0f);
    EXPECT_TRUE(other->dimWhenIdle);
    // This stick was never added to the screen, so the test has to delete it itself.
    delete other;
}

TEST_F(GameMoveStickTest, DragsGiveAxesByTheKnobsTravel)
{
    // Base radius 50, knob 30: the knob's centre travels 35, or the whole
    // radius when it may reach the rim. No dead zone: any offset counts.
    struct Case {
        bool rim;
        float dx, dy;
        float axisX, axisY;
    };
    // With a radius of 50 and a knob radius of 15 the travel is 50 - 15 = 35, so 17.5 gives 0.5;
    // reaching the rim, 25 / 50 gives 0.5 and 35 / 50 gives 0.7. Past the travel the length is
    // capped and the direction kept: (-30, 40) is 50 long and becomes (-0.6, 0.8).
    const Case cases[] = {
        {false, 0.0f, 0.0f, 0.0f, 0.0f},     {false, 1.75f, 0.0f, 0.05f, 0.0f},
        {false, 17.5f, 0.0f, 0.5f, 0.0f},    {false, 35.0f, 0.0f, 1.0f, 0.0f},
        {false, 90.0f, 0.0f, 1.0f, 0.0f},    {false, -30.0f, 40.0f, -0.6f, 0.8f},
        {true, 25.0f, 0.0f, 0.5f, 0.0f},     {true, 35.0f, 0.0f, 0.7f, 0.0f},
        {true, 0.0f, -50.0f, 0.0f, -1.0f},   {true, 0.0f, -80.0f, 0.0f, -1.0f},
        {true, 30.0f, -40.0f, 0.6f, -0.8f},
    };
    for (const Case& c : cases) {
        stick->knobReachesRim = c.rim;
        // The base is centred where the press lands, so dx and dy are offsets from its centre.
        send(stick, record(InputEvent::kPress, 100.0f, 100.0f, 0));
        ASSERT_TRUE(stick->active);
        send(stick, record(InputEvent::kMove, 100.0f + c.dx, 100.0f + c.dy, 0));
        EXPECT_NEAR(stick->getAxisX(), c.axisX, 1e-4f) << c.rim << " " << c.dx << "," << c.dy;
        EXPECT_NEAR(stick->getAxisY(), c.axisY, 1e-4f) << c.rim << " " << c.dx << "," << c.dy;
        send(stick, record(InputEvent::kRelease, 100.0f + c.dx, 100.0f + c.dy, 0));
        EXPECT_FLOAT_EQ(stick->getAxisX(), 0.0f);
        EXPECT_FLOAT_EQ(stick->getAxisY(), 0.0f);
    }
}

TEST_F(GameMoveStickTest, TheHoldingFingerIsPublishedUntilReleaseOrCancel)
{
    send(stick, record(InputEvent::kPress, 300.0f, 100.0f, 2));
    EXPECT_EQ(finger(), -1) << "a touch outside the area does not grab";
    send(stick, record(InputEvent::kPress, 50.0f, 60.0f, 3));
    EXPECT_EQ(finger(), 3);
    send(stick, record(InputEvent::kPress, 70.0f, 60.0f, 4));
    EXPECT_EQ(finger(), 3) << "a second finger does not take it over";
    // Finger 4 is still down at this point, yet the stick becomes free and does not pass to it.
    send(stick, record(InputEvent::kRelease, 70.0f, 60.0f, 3));
    EXPECT_EQ(finger(), -1);

    send(stick, record(InputEvent::kPress, 50.0f, 60.0f, 1));
    ASSERT_EQ(finger(), 1);
    stick->cancelPress();
    EXPECT_EQ(finger(), -1);
    EXPECT_FALSE(stick->active);
}

TEST_F(GameMoveStickTest, OnlyKeysDrivingTheStickPublishAMoveEveryFrame)
{
    shared().addPropertyListener("moved", FunctorWrapper(&counter, &Counter::countValue));
    send(stick, record(InputEvent::kPress, 100.0f, 100.0f, 0));
    send(stick, record(InputEvent::kMove, 130.0f, 100.0f, 0));
    frames(3);
    EXPECT_EQ(shared().getIntProperty("moved"), 0) << "touch never sets it";
    EXPECT_EQ(counter.calls, 0);
    // The touch has to end first, so that what follows comes from the keys alone.
    send(stick, record(InputEvent::kRelease, 130.0f, 100.0f, 0));

    keyboardAvailable = true;
    stick->wasdKeys = true;
    keyStateTable[kKeyD].held = 1;
    EXPECT_TRUE(stick->isKeyDriven());
    frames(3);
    EXPECT_EQ(shared().getIntProperty("moved"), 1);
    EXPECT_FLOAT_EQ(shared().getFloatProperty("moveX"), 1.0f);
    EXPECT_FLOAT_EQ(shared().getFloatProperty("moveY"), 0.0f);
    // The value stays 1 through all three frames, so a listener told only of changes would have
    // counted once.
    EXPECT_EQ(counter.calls, 3) << "forced: heard every frame";

    keyStateTable[kKeyD].held = 0;
    EXPECT_FALSE(stick->isKeyDriven());
    frames(2);
    EXPECT_EQ(shared().getIntProperty("moved"), 0);
    // The first frame turns 1 into 0 and is heard as call 4; the second writes 0 again and stays
    // silent.
    EXPECT_EQ(counter.calls, 4) << "not forced: heard once when it changes";
    EXPECT_FLOAT_EQ(shared().getFloatProperty("moveX"), 1.0f) << "the last direction stays";
}

TEST_F(GameMoveStickTest, ADoubleTapIsAnnouncedOnTheSharedDispatcher)
{
    shared().addEventListener(GameMoveStick::kDoubleTapEvent, FunctorWrapper(&counter, &Counter::countEvent));
    InputEvent once = record(InputEvent::kTapRelease, 100.0f, 100.0f, 0, 1);
    stick->showClicked(&once);
    EXPECT_EQ(counter.calls, 0);
    // Differs from the first record only in the last argument, the tap count, which alone decides
    // whether the event is sent.
    InputEvent twice = record(InputEvent::kTapRelease, 100.0f, 100.0f, 0, 2);
    stick->showClicked(&twice);
    EXPECT_EQ(counter.calls, 1);
}

TEST_F(GameMoveStickTest, ADestroyedStickNoLongerHearsFrames)
{
    delete stick;  // its parent forgets it
    // Cleared so that the fixture keeps no pointer to the deleted stick.
    stick = nullptr;
    keyboardAvailable = true;
    keyStateTable[kKeyD].held = 1;
    shared().setIntProperty("moved", 0);
    frames(2);  // a dangling listener would crash under the sanitiser
    EXPECT_EQ(shared().getIntProperty("moved"), 0);
}

}  // namespace
