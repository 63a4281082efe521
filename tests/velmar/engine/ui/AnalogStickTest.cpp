/*
 * Drives an on-screen stick with made-up touch, key and gamepad events and checks the knob's
 * place, the axis output, the fading and the events sent out. The fixture puts a fixed stick on
 * the screen and logs its events; a test then sends input with send() and lets time pass with
 * frames(), because output strength and fades depend on time. Key states, the keyboard flag and
 * the current gamepad are globals shared between tests, so TearDown resets them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/AnalogStick.h"
#include "velmar/profile/InputActions.h"

namespace {

class StickPad : public IGamePad {
public:
    // Reports itself as supported with controller 0 connected. It holds no axis values; the tests
    // pass those as the coordinates of the events.
    StickPad() { supported = true; }
    bool isConnected(int32_t controller) override { return controller == 0; }
};

// A fixed stick: a base 100 wide whose centre is at (150, 150) on the
// screen, and a knob 30 wide, so the knob's centre travels 35.
class AnalogStickTest : public UITest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the screen used below belongs to it.
        UITest::SetUp();
        stick = new AnalogStick();
        stick->setPartColor(kPartBackground, 0x404040, 100.0f, 100.0f);
        stick->setPartColor(AnalogStick::kPartKnob, 0xFFFFFF, 30.0f, 30.0f);
        stick->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(stick);
        // Layout and validation run before any input, so that the sizes and positions set above
        // have taken effect when the first press arrives.
        stick->updateLayout();
        DisplayObject::validateInvalidatedObjects();
        log.listenTo(stick);
    }
    void TearDown() override
    {
        // A key left held here would steer the stick of a later test.
        std::fill(keyStateTable, keyStateTable + kKeyCodeCount, KeyState{});
        keyboardAvailable = false;
        // A test may have pointed this global at a pad on its own stack, which no longer exists by
        // now.
        currentGamePad = IGamePad::getInstance();
        UITest::TearDown();
    }
    // Both x values are centres in the stick's own space, so the difference stays right when a
    // floating stick moves its base.
    float knobOffsetX() const { return stick->getKnob()->x - stick->getBackground()->x; }
    int count(int32_t type)
    {
        return static_cast<int>(std::count(log.types.begin(), log.types.end(), type));
    }

    AnalogStick* stick = nullptr;
    EventLog log;
};

TEST_F(AnalogStickTest, TheKnobTravelsTheRadiusLessHalfAKnobAndTheAxisFollowsIt)
{
    EXPECT_FLOAT_EQ(stick->radius, 50.0f);
    // 50 less half of the 30 wide knob leaves 35.
    EXPECT_FLOAT_EQ(stick->getTravel(), 35.0f);
    // A result of 0 means that the stick consumed the event; a disabled stick returns 1.
    EXPECT_EQ(send(stick, record(InputEvent::kPress, 150.0f, 150.0f)), 0);
    EXPECT_TRUE(stick->active);
    EXPECT_TRUE(stick->isPressed());
    EXPECT_GE(count(kButtonPress), 1);
    // Seven frames are about 0.117 s, enough to pass the 0.1 s ramp, so the axis values below are
    // at full strength.
    frames(7);

    struct Case {
        float dx, dy;
        float knobX;
        float axisX, axisY;
    };
    // The axis is the knob's offset divided by the travel: 17.5 / 35 gives 0.5. A finger 50 or 100
    // away is held at the travel, which gives 1 or -1.
    const Case cases[] = {
        {50.0f, 0.0f, 35.0f, 1.0f, 0.0f},
        {17.5f, 0.0f, 17.5f, 0.5f, 0.0f},
        {-17.5f, 0.0f, -17.5f, -0.5f, 0.0f},
        {0.0f, 17.5f, 0.0f, 0.0f, 0.5f},
        {0.0f, -100.0f, 0.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // Positions are absolute, so a row does not build on the one before it.
        send(stick, record(InputEvent::kMove, 150.0f + c.dx, 150.0f + c.dy));
        EXPECT_NEAR(knobOffsetX(), c.knobX, 1e-4f) << c.dx << "," << c.dy;
        EXPECT_NEAR(stick->getAxisX(), c.axisX, 1e-4f) << c.dx << "," << c.dy;
        EXPECT_NEAR(stick->getAxisY(), c.axisY, 1e-4f) << c.dx << "," << c.dy;
    }

    send(stick, record(InputEvent::kTapRelease, 150.0f, 50.0f));
    EXPECT_FALSE(stick->active);
    EXPECT_FLOAT_EQ(knobOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(stick->getAxisY(), 0.0f);
    EXPECT_GE(count(kButtonRelease), 1);
}

TEST_F(AnalogStickTest, WithTheKnobReachingTheRimItTravelsTheWholeRadius)
{
    stick->knobReachesRim = true;
    EXPECT_FLOAT_EQ(stick->getTravel(), 50.0f);
    send(stick, record(InputEvent::kPress, 150.0f, 150.0f));
    frames(7);
    // The finger is 70 from the centre, and the knob stops at 50.
    send(stick, record(InputEvent::kMove, 220.0f, 150.0f));
    EXPECT_NEAR(knobOffsetX(), 50.0f, 1e-4f);
    // The divisor is now the whole radius: 25 / 50 gives 0.5.
    send(stick, record(InputEvent::kMove, 175.0f, 150.0f));
    EXPECT_NEAR(stick->getAxisX(), 0.5f, 1e-4f);
}

TEST_F(AnalogStickTest, AFixedStickRampsItsOutputUpWithinATenthOfASecond)
{
    // The knob jumps to the finger at once, while the output starts at zero and grows. Only the
    // output is ramped.
    send(stick, record(InputEvent::kPress, 200.0f, 150.0f));
    EXPECT_NEAR(knobOffsetX(), 35.0f, 1e-4f);
    EXPECT_FLOAT_EQ(stick->getAxisX(), 0.0f) << "no output at the grab";
    frames(3);  // 0.05 s
    EXPECT_NEAR(stick->getAxisX(), 0.5f, 1e-4f);
    // Seven frames in total exceed the ramp, and the strength stays at 1 instead of growing
    // further.
    frames(4);
    EXPECT_FLOAT_EQ(stick->getAxisX(), 1.0f);
    EXPECT_FLOAT_EQ(stick->strength, 1.0f);
    // Not touch-enabled: no output at all.
    stick->setTouchEnabled(false);
    // The knob has not been released, so the zero comes from the touch setting and not from its
    // position.
    EXPECT_FLOAT_EQ(stick->getAxisX(), 0.0f);
    EXPECT_FLOAT_EQ(stick->getMagnitude(), 0.0f);
}

TEST_F(AnalogStickTest, WhileGrabbedItRepeatsEveryFrame)
{
    send(stick, record(InputEvent::kPress, 150.0f, 150.0f));
    // Clearing the log leaves only what the following frames add: one repeat for each.
    log.types.clear();
    frames(5);
    EXPECT_EQ(count(kButtonRepeat), 5);
    send(stick, record(InputEvent::kTapRelease, 150.0f, 150.0f));
    log.types.clear();
    frames(3);
    EXPECT_EQ(count(kButtonRepeat), 0);
}

TEST_F(AnalogStickTest, OnlyTheGrabbingFingerMovesAndReleasesIt)
{
    // The last argument is the finger's id. The stick remembers the one that grabbed it and
    // ignores the other until release.
    send(stick, record(InputEvent::kPress, 150.0f, 150.0f, 0));
    send(stick, record(InputEvent::kMove, 200.0f, 150.0f, 1));
    EXPECT_FLOAT_EQ(knobOffsetX(), 0.0f);
    send(stick, record(InputEvent::kRelease, 200.0f, 150.0f, 1));
    EXPECT_TRUE(stick->active);
    send(stick, record(InputEvent::kPress, 160.0f, 150.0f, 1));
    EXPECT_EQ(stick->stickTouchId, 0) << "a second press does not regrab";
    send(stick, record(InputEvent::kRelease, 150.0f, 150.0f, 0));
    EXPECT_FALSE(stick->active);
    // -1 stands for no finger, since 0 is a valid id.
    EXPECT_EQ(stick->stickTouchId, -1);
}

TEST_F(AnalogStickTest, AFloatingStickShowsUpUnderTheFingerAndFadesOutAfterRelease)
{
    // Setting an area also turns on hiding while idle and makes the area the stick's size.
    stick->setTouchArea(200.0f, 150.0f);
    EXPECT_TRUE(stick->hasTouchArea());
    EXPECT_TRUE(stick->hideWhenIdle);
    EXPECT_FLOAT_EQ(stick->width, 200.0f);
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 0.0f);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 0.0f);
    DisplayObject::validateInvalidatedObjects();

    send(stick, record(InputEvent::kPress, 250.0f, 180.0f));
    EXPECT_TRUE(stick->active);
    // The base is centred under the finger in the stick's own space: 250 - 100 is 150 and 180 -
    // 100 is 80. The knob starts in the middle, so a grab alone gives no direction.
    EXPECT_FLOAT_EQ(stick->getBackground()->x, 150.0f);
    EXPECT_FLOAT_EQ(stick->getBackground()->y, 80.0f);
    EXPECT_FLOAT_EQ(knobOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(stick->strength, 1.0f) << "full output from the grab";
    frames(30);  // 0.1 s delay, 0.4 s fade
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 1.0f);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 1.0f);

    send(stick, record(InputEvent::kTapRelease, 250.0f, 180.0f));
    // These counts walk through the 0.1 s delay and the 0.4 s fade: 6 frames end the delay, 18
    // fall within the fade, and 30 finish it.
    frames(6);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 1.0f) << "still in the delay";
    frames(12);
    EXPECT_GT(stick->getBackground()->alpha, 0.0f);
    EXPECT_LT(stick->getBackground()->alpha, 1.0f);
    frames(12);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 0.0f);
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 0.0f);

    // Back to a fixed stick of the base's size.
    stick->setTouchArea(0.0f, 0.0f);
    EXPECT_FALSE(stick->hasTouchArea());
    EXPECT_FLOAT_EQ(stick->width, 100.0f);
    // 50 is the centre of the 100 wide base, its place before the area was set.
    EXPECT_FLOAT_EQ(stick->getBackground()->x, 50.0f);
}

TEST_F(AnalogStickTest, DimmedWhenIdleTheKnobShowsFaintlyAndTheBaseIsHidden)
{
    stick->setDimWhenIdle(true);
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 0.7f);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 0.0f);
    send(stick, record(InputEvent::kPress, 150.0f, 150.0f));
    // After 24 frames, 0.4 s, the change is complete in both directions.
    frames(24);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 1.0f);
    send(stick, record(InputEvent::kTapRelease, 150.0f, 150.0f));
    frames(24);
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 0.7f);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 0.0f);
    // Switching dimming off shows both parts fully at once, with no frames in between.
    stick->setDimWhenIdle(false);
    EXPECT_FLOAT_EQ(stick->getKnob()->alpha, 1.0f);
    EXPECT_FLOAT_EQ(stick->getBackground()->alpha, 1.0f);
}

TEST_F(AnalogStickTest, HeldSteeringKeysOverrideTheKnob)
{
    keyboardAvailable = true;
    stick->wasdKeys = true;
    send(stick, record(InputEvent::kPress, 150.0f, 150.0f));
    frames(7);
    send(stick, record(InputEvent::kMove, 200.0f, 150.0f));
    // The knob is held fully right, yet the key gives -1: a key replaces the axis value instead of
    // being added to it.
    keyStateTable[kKeyA].held = 1;
    EXPECT_FLOAT_EQ(stick->getAxisX(), -1.0f);
    keyStateTable[kKeyA].held = 0;
    // Letter codes run on from kKeyA, so the distance between the characters gives the key.
    keyStateTable[kKeyA + ('W' - 'A')].held = 1;
    EXPECT_FLOAT_EQ(stick->getAxisY(), 1.0f);
    EXPECT_FLOAT_EQ(stick->getAxisX(), 1.0f) << "the other axis keeps the knob";
    keyStateTable[kKeyA + ('W' - 'A')].held = 0;
    EXPECT_FLOAT_EQ(stick->getAxisX(), 1.0f);
    EXPECT_FLOAT_EQ(stick->getAxisY(), 0.0f);

    send(stick, record(InputEvent::kTapRelease, 150.0f, 150.0f));
    EXPECT_FALSE(stick->isInUse());
    // A held steering key counts as use even though nothing has grabbed the stick.
    keyStateTable[kKeyA + ('D' - 'A')].held = 1;
    EXPECT_TRUE(stick->isInUse());
}

TEST_F(AnalogStickTest, AnActionsDirectionalKeysSteerAndNoSingleKeyIsBound)
{
    keyboardAvailable = true;
    InputAction& action = getInputAction("stickTestMove");
    // A single key is set as well, to show that the directional keys take its place and getKey()
    // stays at -1.
    action.key = kKeySpace;
    // The order is fixed: up, down, left, right.
    action.directionalKeys[0] = kKeyUp;
    action.directionalKeys[1] = kKeyDown;
    action.directionalKeys[2] = kKeyLeft;
    action.directionalKeys[3] = kKeyRight;
    action.hasDirectional = 1;
    stick->wasdKeys = true;
    stick->setInputAction("stickTestMove");
    EXPECT_FALSE(stick->wasdKeys);
    EXPECT_EQ(stick->getKey(), -1);
    keyStateTable[kKeyRight].held = 1;
    EXPECT_FLOAT_EQ(stick->getAxisX(), 1.0f);
    EXPECT_TRUE(stick->isInUse());
    keyStateTable[kKeyRight].held = 0;
    keyStateTable[kKeyDown].held = 1;
    EXPECT_FLOAT_EQ(stick->getAxisY(), -1.0f);
    // The action sits in a table shared with other tests, so it is removed at the end, after the
    // stick has let go of it.
    stick->setInputAction("");
    inputActions().erase("stickTestMove");
}

TEST_F(AnalogStickTest, ABoundKeyGrabsAndReleasesWithoutTheButtonMachine)
{
    keyboardAvailable = true;
    stick->setKey(kKeySpace, false, false, false);
    // The event is sent straight to the stick, so the matching key state has to be set by hand,
    // and again for the release.
    keyStateTable[kKeySpace].wentDown = 1;
    EXPECT_EQ(send(stick, record(InputEvent::kKeyDown, 0.0f, 0.0f, kKeySpace)), 0);
    EXPECT_TRUE(stick->active);
    // A key grab uses id 0, the same as the first finger.
    EXPECT_EQ(stick->stickTouchId, 0);
    EXPECT_EQ(count(kButtonPress), 1) << "consumed before the Button machine";
    keyStateTable[kKeySpace].wentDown = 0;
    keyStateTable[kKeySpace].wentUp = 1;
    EXPECT_EQ(send(stick, record(InputEvent::kKeyUp, 0.0f, 0.0f, kKeySpace)), 0);
    EXPECT_FALSE(stick->active);
    EXPECT_EQ(count(kButtonRelease), 1);
}

TEST_F(AnalogStickTest, AGamepadStickSteersTheKnobByItsAxes)
{
    StickPad pad;
    currentGamePad = &pad;
    stick->setGamepadButton(kPadLeftStick, false, false, false);
    // The coordinates carry the axis values here, not a place on the screen.
    InputEvent down = record(InputEvent::kButtonDown, 0.5f, 0.0f, kPadLeftStick);
    send(stick, down);
    EXPECT_TRUE(stick->active);
    EXPECT_EQ(stick->stickTouchId, kPadLeftStick);
    // 50 times 0.5 is 25. The full deflection below would give 50, but the travel stops it at 35.
    EXPECT_NEAR(knobOffsetX(), 25.0f, 1e-4f) << "radius times the axis length";
    send(stick, record(InputEvent::kStickMove, 1.0f, 0.0f, kPadLeftStick));
    EXPECT_NEAR(knobOffsetX(), 35.0f, 1e-4f) << "no further than the travel";
    // These zero axes would bring the knob back to the centre if the event were accepted.
    send(stick, record(InputEvent::kStickMove, 0.0f, 0.0f, kPadRightStick));
    EXPECT_NEAR(knobOffsetX(), 35.0f, 1e-4f) << "another stick is not bound";
    send(stick, record(InputEvent::kButtonUp, 0.0f, 0.0f, kPadLeftStick));
    EXPECT_FALSE(stick->active);
    EXPECT_FLOAT_EQ(knobOffsetX(), 0.0f);
    stick->setGamepadButton(-1, false, false, false);
}

TEST_F(AnalogStickTest, DisablingReleasesTheStickAndIgnoresInput)
{
    // The press is off centre so that the return of the knob can be seen.
    send(stick, record(InputEvent::kPress, 180.0f, 150.0f));
    stick->disable();
    EXPECT_FALSE(stick->active);
    EXPECT_FLOAT_EQ(knobOffsetX(), 0.0f);
    EXPECT_EQ(send(stick, record(InputEvent::kPress, 150.0f, 150.0f)), 1);
    EXPECT_FALSE(stick->active);
}

}  // namespace
