/*
 * Drives a button with hand-made input records and frames, then compares the events it dispatched,
 * in order, with the expected list. The fixture places one button on the screen and attaches a log
 * after the first layout; tests send records straight to the button, where a result of 0 means
 * consumed and 1 means offered further. Touch, keys, gamepad, wheel, hover and focus end in the
 * same press, release and click events. Badge, icon and overlay tests check looks and positions
 * instead. Keyboard, pad and badge template are globals that tear-down resets.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/Device.h"

namespace {

// Notes each event and whether the button counted as pressed then.
class PressLog : public Object {
public:
    // Listening for any event type lets the tests prove that nothing extra was dispatched, not
    // just that the expected events came.
    explicit PressLog(Button* button) : button(button)
    {
        button->addAnyEventListener(FunctorWrapper(this, &PressLog::onEvent));
    }
    void onEvent(Event* event)
    {
        types.push_back(event->type);
        pressedAt.push_back(button->isPressed());
    }
    // Swapping hands over the types and leaves the log empty for the next step. The pressed states
    // are dropped too, so a test that needs them must read the fields before calling this.
    std::vector<int32_t> take()
    {
        std::vector<int32_t> out;
        out.swap(types);
        pressedAt.clear();
        return out;
    }
    Button* button;
    std::vector<int32_t> types;
    std::vector<bool> pressedAt;
};

using Events = std::vector<int32_t>;

// A controller that is always there.
class ConnectedPad : public IGamePad {
public:
    ConnectedPad() { supported = true; }
    bool isConnected(int32_t controller) override { return controller == 0; }
};

class ButtonTest : public UITest {
protected:
    // The button covers x 100 to 200 and y 100 to 140, so the point 150, 120 used throughout is
    // its centre. Layout is validated before the log is attached, which keeps set-up events out of
    // the first comparison.
    void SetUp() override
    {
        UITest::SetUp();
        button = new Button();
        button->setSize(100.0f, 40.0f);
        button->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(button);
        DisplayObject::validateInvalidatedObjects();
        log = std::make_unique<PressLog>(button);
    }
    void TearDown() override
    {
        log.reset();
        keyboardAvailable = false;
        // Tests point this global at pads on their own stack, so it goes back to the shared
        // instance.
        currentGamePad = IGamePad::getInstance();
        // The badge test stores the address of a local here; left set, it would dangle for the
        // next button that wants a badge.
        Button::keyIconTemplate = nullptr;
        UITest::TearDown();
    }
    // Returns the result of the release alone; the answer to the press is dropped. A tap count of
    // 2 stands for the second tap of a double tap.
    int32_t tap(float x, float y, int32_t tapCount = 1)
    {
        send(button, record(InputEvent::kPress, x, y, 0, tapCount));
        return send(button, record(InputEvent::kTapRelease, x, y, 0, tapCount));
    }

    Button* button = nullptr;
    std::unique_ptr<PressLog> log;
};

TEST_F(ButtonTest, ATapPressesReleasesAndClicksAndASecondTapAlsoDoubleClicks)
{
    EXPECT_EQ(send(button, record(InputEvent::kPress, 150, 120)), 0);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->getTouchId(), 0);
    EXPECT_EQ(log->take(), Events{kButtonPress});
    EXPECT_EQ(send(button, record(InputEvent::kTapRelease, 150, 120, 0, 1)), 0);
    EXPECT_EQ(log->types, (Events{kButtonRelease, kButtonClick}));
    // The pressed state is cleared before the release event goes out, so listeners of both the
    // release and the click already see the button as up.
    EXPECT_EQ(log->pressedAt, (std::vector<bool>{false, false}));
    log->take();
    tap(150, 120, 2);
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease, kButtonClick, kButtonDoubleClick}));
    // A press outside is offered further and changes nothing.
    EXPECT_EQ(send(button, record(InputEvent::kPress, 10, 10)), 1);
    EXPECT_TRUE(log->take().empty());
    // Pass-through lets a handled press reach what lies below.
    button->passThroughPress = true;
    // The same point returned 0 above. The flag changes just the answer: the press event is still
    // dispatched.
    EXPECT_EQ(send(button, record(InputEvent::kPress, 150, 120)), 1);
    EXPECT_EQ(log->take(), Events{kButtonPress});
}

TEST_F(ButtonTest, APlainReleaseClicksOnlyNearWhereThePressBegan)
{
    struct Case {
        float releaseX;
        // The press begins at x 150, so the first release is 9.9 away and clicks, while the second
        // is exactly 10 away and does not. Both points lie inside the button, so distance decides
        // here, not the hit test.
        Events events;
    } cases[] = {{159.9f, {kButtonPress, kButtonRelease, kButtonClick}}, {160.0f, {kButtonPress, kButtonRelease}}};
    for (const Case& c : cases) {
        send(button, record(InputEvent::kPress, 150, 120));
        send(button, record(InputEvent::kRelease, c.releaseX, 120));
        EXPECT_EQ(log->take(), c.events) << c.releaseX;
    }
}

TEST_F(ButtonTest, SlidingOnPressesIndirectlyAndLeavingRollsOut)
{
    // No press came first: touch 3 slides in from elsewhere, and the button adopts its id.
    EXPECT_EQ(send(button, record(InputEvent::kMove, 150, 120, 3)), 0);
    EXPECT_TRUE(button->isPressedIndirectly());
    EXPECT_EQ(button->getTouchId(), 3);
    EXPECT_EQ(log->take(), (Events{kButtonRollOver, kButtonPress}));
    // The roll-over press begins at 0, 0: a release there is far from it.
    send(button, record(InputEvent::kRelease, 150, 120, 3));
    EXPECT_EQ(log->take(), Events{kButtonRelease});

    send(button, record(InputEvent::kPress, 150, 120, 1));
    // Moving out ends the press at once, so the later release back inside finds nothing to finish
    // and is offered further.
    EXPECT_EQ(send(button, record(InputEvent::kMove, 300, 120, 1)), 1);
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRollOut, kButtonRelease}));
    EXPECT_EQ(send(button, record(InputEvent::kRelease, 150, 120, 1)), 1);
    EXPECT_TRUE(log->take().empty());

    // A tap release outside (the press look may shrink it away) only rolls out.
    send(button, record(InputEvent::kPress, 150, 120));
    // Unlike the move out above, this path dispatches no release event, just the roll-out.
    EXPECT_EQ(send(button, record(InputEvent::kTapRelease, 10, 10, 0, 1)), 1);
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRollOut}));

    // With this flag the move to 400, 300 leaves the press running. The release there is
    // dispatched, but it is too far from 150, 120 to click.
    button->keepPressedOutside = true;
    send(button, record(InputEvent::kPress, 150, 120));
    send(button, record(InputEvent::kMove, 400, 300));
    EXPECT_TRUE(button->isPressed());
    send(button, record(InputEvent::kRelease, 400, 300));
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease}));
}

TEST_F(ButtonTest, AutoRepeatHalvesItsGapsAndAHeldStillPressIsALongPress)
{
    // A power of two makes the frame time exact in binary, so the summed time meets each threshold
    // on a predictable frame with no rounding drift.
    setFrameRate(32);  // frames of exactly 1/32 s
    // With false the gap halves after each step: 0.125 s is 4 frames, then 2 frames lead to frame
    // 6 and 1 frame to frame 7. Shorter gaps still give one step per frame, hence 8 and 9.
    button->setAutoRepeat(0.125f, false);
    send(button, record(InputEvent::kPress, 150, 120));
    log->take();
    std::vector<int> repeatFrames;
    for (int frame = 1; frame <= 9; ++frame) {
        // One frame at a time, emptying the log after each, ties a repeat to the frame that caused
        // it.
        frames(1);
        for (int32_t type : log->take()) {
            if (type == kButtonRepeat)
                repeatFrames.push_back(frame);
            if (type == kButtonLongPress) {
                EXPECT_TRUE(repeatFrames.empty()) << "the long press comes just before the first step";
            }
        }
    }
    // 0.125 s, then 1/16, 1/32 and at most one step per frame.
    EXPECT_EQ(repeatFrames, (std::vector<int>{4, 6, 7, 8, 9}));
    EXPECT_EQ(button->getRepeatCount(), 5);
    send(button, record(InputEvent::kTapRelease, 150, 120, 0, 1));
    // After repeats have fired, even a tap release on the button gives no click, so a held press
    // does not act once more at the end.
    EXPECT_EQ(log->take(), Events{kButtonRelease});

    // With true the gap stays at 0.125 s, so steps come every 4 frames: 4, 8 and 12.
    button->setAutoRepeat(0.125f, true);
    send(button, record(InputEvent::kPress, 150, 120));
    repeatFrames.clear();
    for (int frame = 1; frame <= 12; ++frame) {
        frames(1);
        for (int32_t type : log->take())
            if (type == kButtonRepeat)
                repeatFrames.push_back(frame);
    }
    EXPECT_EQ(repeatFrames, (std::vector<int>{4, 8, 12}));
    // Held time restarts with the new press: 12 frames of 1/32 s are 0.375 s, without the 9 frames
    // of the earlier one.
    EXPECT_FLOAT_EQ(button->getHeldTime(), 12.0f / 32.0f);
}

TEST_F(ButtonTest, AVisibleTooltipTakesTheClickExceptOnTheDesktopClass)
{
    // The device class is a global that the cases overwrite, so it is saved here and restored
    // after the loop.
    const int32_t savedClass = deviceClass;
    struct Case {
        int32_t deviceClass;
        // Class 0 loses the click while the tooltip shows; class 2 keeps it. Press and release are
        // the same in both.
        Events events;
    } cases[] = {{0, {kButtonPress, kButtonRelease}}, {2, {kButtonPress, kButtonRelease, kButtonClick}}};
    for (const Case& c : cases) {
        deviceClass = c.deviceClass;
        auto* withTip = new Button();
        withTip->setSize(50.0f, 50.0f);
        screen->addChild(withTip);
        DisplayObject::validateInvalidatedObjects();
        // Without a delay, the three frames after the press are enough for the tooltip to show.
        withTip->tooltipShowDelay = 0.0f;
        withTip->setTooltip("Explains", "");
        PressLog tipLog(withTip);
        send(withTip, record(InputEvent::kPress, 20, 20));
        frames(3);
        ASSERT_TRUE(withTip->isTooltipVisible());
        send(withTip, record(InputEvent::kTapRelease, 20, 20, 0, 1));
        EXPECT_EQ(tipLog.take(), c.events) << c.deviceClass;
        // Two empty texts remove the tooltip object itself rather than hiding it, so the getter
        // returns null.
        withTip->setTooltip("", "");
        EXPECT_EQ(withTip->getTooltip(), nullptr);
        EXPECT_FALSE(withTip->isTooltipVisible());
        screen->removeChildAndRelease(withTip);
        // Flushed inside the loop, while the local log that listens to this button is still in
        // scope.
        flushReleasedObjects();
    }
    deviceClass = savedClass;
}

TEST_F(ButtonTest, BoundKeysPressAndReleaseWithoutAHitTest)
{
    button->setKey(kKeyEnter, false, false, false);
    EXPECT_EQ(button->getKey(), -1) << "no keyboard, no binding";
    keyboardAvailable = true;
    // The first call was dropped for want of a keyboard and is not remembered, so the binding has
    // to be made again once one is available.
    button->setKey(kKeyEnter, false, false, false);
    button->addKey(kKeySpace);
    EXPECT_EQ(send(button, record(InputEvent::kKeyUp, 0, 0, kKeyEnter)), 1) << "not pressed: offered further";
    // Key records carry the position 0, 0, which is outside the button, and are still consumed.
    EXPECT_EQ(send(button, record(InputEvent::kKeyDown, 0, 0, kKeyEnter)), 0);
    EXPECT_EQ(send(button, record(InputEvent::kKeyDown, 0, 0, kKeySpace)), 0) << "consumed even when pressed";
    EXPECT_EQ(send(button, record(InputEvent::kKeyDown, 0, 0, kKeyA)), 1);
    EXPECT_EQ(send(button, record(InputEvent::kKeyUp, 0, 0, kKeySpace)), 0);
    // Each of the two key-downs dispatches a press, but the single Space key-up ends them both:
    // one release and one click.
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonPress, kButtonRelease, kButtonClick}));

    // Binding only: touches pass untouched while the key is usable.
    button->setKey(kKeyEscape, true, false, true);
    EXPECT_TRUE(button->isBindingOnly());
    EXPECT_EQ(tap(150, 120), 1);
    EXPECT_TRUE(log->take().empty());
    keyboardAvailable = false;
    tap(150, 120);
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease, kButtonClick}));
}

TEST_F(ButtonTest, SettingTheBoundKeyAgainChangesNothing)
{
    keyboardAvailable = true;
    // The third argument hides the button, which takes its visible count to 0.
    button->setKey(kKeyTab, false, true, false);
    EXPECT_EQ(button->getVisibleCount(), 0);
    // The key is already bound, so the call returns without effect. The other flags are ignored
    // with it: the count is not lowered a second time and binding-only stays false.
    button->setKey(kKeyTab, true, true, true);
    EXPECT_EQ(button->getVisibleCount(), 0);
    EXPECT_FALSE(button->isBindingOnly());
}

TEST_F(ButtonTest, GamepadButtonsWorkOnlyWithControllerSupport)
{
    // No supported controller is present yet, so the binding is refused and the getter still gives
    // -1.
    button->setGamepadButton(kPadA, false, false, false);
    EXPECT_EQ(button->getGamepadButton(), -1);
    ConnectedPad pad;
    currentGamePad = &pad;
    button->setGamepadButton(kPadA, false, false, false);
    // An added button presses and releases just like the main one, and can be taken away without
    // touching the main binding.
    button->addGamepadButton(kPadX);
    EXPECT_EQ(send(button, record(InputEvent::kButtonDown, 0, 0, kPadX)), 0);
    EXPECT_EQ(send(button, record(InputEvent::kButtonUp, 0, 0, kPadX)), 0);
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease, kButtonClick}));
    EXPECT_TRUE(button->removeGamepadButton(kPadX));
    // The second removal finds nothing bound and reports false.
    EXPECT_FALSE(button->removeGamepadButton(kPadX));
    EXPECT_EQ(send(button, record(InputEvent::kButtonDown, 0, 0, kPadX)), 1);
    // Hidden while a controller is there: the device events move the count by one each.
    auto* hidden = new Button();
    screen->addChild(hidden);
    hidden->setGamepadButton(kPadB, false, true, false);
    EXPECT_EQ(hidden->getVisibleCount(), 0);
    pad.deviceEvents.dispatchEvent(IGamePad::kDisconnectedEvent);
    EXPECT_EQ(hidden->getVisibleCount(), -1);
    // This button listens to the local pad's device events, so it is released and flushed before
    // the pad goes out of scope.
    screen->removeChildAndRelease(hidden);
    flushReleasedObjects();
}

TEST_F(ButtonTest, ADisabledButtonPassesEverythingOn)
{
    button->disable();
    EXPECT_EQ(tap(150, 120), 1);
    EXPECT_TRUE(log->take().empty());
    // Touch is switched off before the button is enabled again, so the second tap tests the touch
    // flag by itself.
    button->setTouchEnabled(false);
    button->enable();
    EXPECT_EQ(tap(150, 120), 1);
    EXPECT_TRUE(log->take().empty());
}

TEST_F(ButtonTest, FocusPressesAndTheSelectActionClicks)
{
    // Focus acts as a touch of its own: it rolls over and presses under a reserved touch id, with
    // no input record involved.
    button->setFocused(true);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->getTouchId(), Button::kFocusTouchId);
    EXPECT_EQ(log->take(), (Events{DisplayObject::kFocusedEvent, kButtonRollOver, kButtonPress}));
    // Release and click are dispatched while the focus press stays in force, so the select action
    // can be used again without leaving the button.
    EXPECT_EQ(button->activateFocused(), 0);
    EXPECT_EQ(log->take(), (Events{kButtonRelease, kButtonClick, FocusEventCode}));
    EXPECT_TRUE(button->isPressed()) << "the select action does not end the focus press";
    button->setFocused(false);
    // Losing focus ends the press as rolling out does, so there is a release but no click.
    EXPECT_EQ(log->take(), (Events{DisplayObject::kUnfocusedEvent, kButtonRollOut, kButtonRelease}));
    button->alpha = 0.0f;
    // Unfocused and fully transparent, the button leaves the select action to others.
    EXPECT_EQ(button->activateFocused(), 1);
}

TEST_F(ButtonTest, WheelStepsClickAndAHoverWithoutAButtonOnlyRollsOver)
{
    EXPECT_EQ(send(button, record(InputEvent::kWheel, 150, 120)), 1);
    button->wheelUpClicks = true;
    // The position is outside the button: with the flag set, an upward step counts anywhere.
    InputEvent wheel = record(InputEvent::kWheel, 0, 0);
    // A negative step is downward, and this flag covers upward steps alone, so the record is
    // offered further.
    wheel.deltaY = -1.0f;
    EXPECT_EQ(send(button, wheel), 1);
    wheel.deltaY = 1.0f;
    EXPECT_EQ(send(button, wheel), 0);
    // One wheel step has no release of its own, so the button makes the whole press, release and
    // click from it.
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease, kButtonClick}));

    // With the primary mouse button up, hovering must not count as sliding on with a press.
    currentMouse->primaryDown = false;
    send(button, record(InputEvent::kHover, 150, 120, 0, 0, InputEvent::kMouseType));
    EXPECT_EQ(log->take(), Events{kButtonRollOver});
    send(button, record(InputEvent::kHover, 10, 10, 0, 0, InputEvent::kMouseType));
    // Leaving dispatches a release although the hover never pressed, so listeners may get one
    // without a matching press.
    EXPECT_EQ(log->take(), (Events{kButtonRollOut, kButtonRelease}));
    // Anywhere on screen with the right mouse button.
    button->rightClickAnywhere = true;
    // Id 1 with the mouse type is the right button. The point 5, 5 is outside, yet press and click
    // both go through.
    send(button, record(InputEvent::kPress, 5, 5, 1, 1, InputEvent::kMouseType));
    send(button, record(InputEvent::kTapRelease, 5, 5, 1, 1, InputEvent::kMouseType));
    EXPECT_EQ(log->take(), (Events{kButtonPress, kButtonRelease, kButtonClick}));
}

// The look is computed by a static function from plain values, so no screen, button or fixture is
// needed.
TEST(ButtonBadgeTest, TheCapIconAndLabelFollowTheBinding)
{
    // The first five fields are the inputs, the rest the expected look. A key counts only with a
    // keyboard and a pad button only with a controller; when neither is usable, the badge is not
    // shown but a cap name is still returned.
    struct Case {
        int32_t key;
        bool keyboard;
        int32_t pad;
        bool connected;
        bool dark;
        bool shown;
        const char* cap;
        const char* label;
        const char* icon;
        // One arrow icon serves four keys by rotation: 0 for up, 90 for right, 180 for down and
        // -90 for left.
        float angle;
    } cases[] = {
        {kKeyA, true, -1, false, true, true, "key_dark", "A", "", 0.0f},
        {kKeyEnter, true, -1, false, true, true, "key_med_dark", "", "key_icon_enter", 0.0f},
        {kKeyLeft, true, -1, false, false, true, "key_light", "", "key_icon_arrow", -90.0f},
        {kKeyRight, true, -1, false, true, true, "key_dark", "", "key_icon_arrow", 90.0f},
        {kKeyUp, true, -1, false, true, true, "key_dark", "", "key_icon_arrow", 0.0f},
        {kKeyDown, true, -1, false, true, true, "key_dark", "", "key_icon_arrow", 180.0f},
        {kKeySpace, true, -1, false, true, true, "key_long_dark", "SPACE", "", 0.0f},
        {kKeyShift, true, -1, false, false, true, "key_long_light", "SHIFT", "", 0.0f},
        {kKeyEscape, true, -1, false, true, true, "key_med_dark", "ESC", "", 0.0f},
        {kKeyTab, true, -1, false, true, true, "key_med_dark", "TAB", "", 0.0f},
        {kPadLeftStick, false, kPadLeftStick, true, true, true, "button_dark_stick", "", "", 0.0f},
        {-1, false, kPadA, true, true, true, "button_dark", "A", "", 0.0f},
        {-1, false, kPadR2, true, false, true, "button_light", "R2", "", 0.0f},
        {-1, false, kPadDPad, true, true, true, "button_dark_dpad", "", "", 0.0f},
        {-1, false, kPadPause, true, true, true, "button_dark_pause", "", "", 0.0f},
        {-1, false, kPadRight, true, false, true, "button_light_right", "", "", 0.0f},
        // The gamepad wins while a controller is there; else the key.
        {kKeyA, true, kPadB, true, true, true, "button_dark", "B", "", 0.0f},
        {kKeyA, true, kPadB, false, true, true, "key_dark", "A", "", 0.0f},
        {kKeyA, false, kPadB, false, true, false, "key_dark", "", "", 0.0f},
        {-1, true, -1, true, true, false, "key_dark", "", "", 0.0f},
    };
    for (const Case& c : cases) {
        // Names the failing row by its bindings, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(testing::Message() << "key " << c.key << " pad " << c.pad);
        const Button::BadgeLook look = Button::badgeLookFor(c.key, c.keyboard, c.pad, c.connected, c.dark);
        EXPECT_EQ(look.shown, c.shown);
        EXPECT_EQ(look.cap, c.cap);
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.icon, c.icon);
        EXPECT_EQ(look.angle, c.angle);
    }
}

TEST_F(ButtonTest, ABadgeNeedsTheTemplateAndHidesWhenItsBindingGoes)
{
    keyboardAvailable = true;
    button->setKey(kKeyEnter, true, false, false);
    EXPECT_EQ(button->getKeyBadge(), nullptr) << "no template, no badge";
    // Unbinds first, so the badge below is made from a button without a key.
    button->setKey(-1, true, false, false);

    LabelBox look;
    look.name = "keys dark";
    // Points at a local, so this is valid only until the test ends; tear-down clears it.
    Button::keyIconTemplate = &look;
    button->setKey(kKeyA, true, false, false);
    LabelBox* badge = button->getKeyBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getTextField()->getText(), "A");
    EXPECT_EQ(badge->alpha, 1.0f);
    // The default place: the badge's centre on the bottom-right corner.
    EXPECT_FLOAT_EQ(badge->x, 100.0f);
    EXPECT_FLOAT_EQ(badge->y, 0.0f);
    button->setKey(kKeyEnter, true, false, false);
    EXPECT_EQ(button->getKeyBadge(), badge) << "one badge, restyled";
    // Enter is drawn with an icon, so the letter of the previous key has to be cleared from the
    // reused badge.
    EXPECT_EQ(badge->getTextField()->getText(), "");
    button->setKey(-1, true, false, false);
    // Losing the binding makes the badge transparent rather than deleting it, so the pointer stays
    // valid and the next key brings it back.
    EXPECT_EQ(badge->alpha, 0.0f);
    button->setKey(kKeyA + 1, true, false, false);
    EXPECT_EQ(badge->alpha, 1.0f);

    ConnectedPad pad;
    currentGamePad = &pad;
    button->setGamepadButton(kPadX, true, false, false);
    // The key is still bound, but with a controller connected the pad button takes over the badge.
    EXPECT_EQ(badge->getTextField()->getText(), "X");
}

TEST_F(ButtonTest, DecorationsKeepTheirPlaces)
{
    Sprite* badge = button->setSecondIcon("");
    // Sizes are set by hand and the layout run again, so the expected places follow from these
    // numbers alone.
    badge->width = 10.0f;
    badge->height = 10.0f;
    button->updateLayout();
    // Centred on the bottom-right corner.
    EXPECT_FLOAT_EQ(badge->x, 95.0f);
    EXPECT_FLOAT_EQ(badge->y, -5.0f);
    button->addChild(new Sprite());
    // A child added later does not cover the badge, which is kept last in the child order.
    EXPECT_EQ(button->getChildIndex(badge), button->getNumChildren() - 1);
    button->removeSecondIcon();
    EXPECT_FALSE(button->hasSecondIcon());

    Sprite* icon = button->setIcon("");
    icon->width = 20.0f;
    icon->height = 10.0f;
    button->updateLayout();
    // Centred in the button: (100 - 20) / 2 = 40 across and (40 - 10) / 2 = 15 up.
    EXPECT_FLOAT_EQ(icon->x, 40.0f);
    EXPECT_FLOAT_EQ(icon->y, 15.0f);

    auto* mark = new Sprite();
    mark->width = 10.0f;
    mark->height = 6.0f;
    button->setOverlay(mark, 6, 0, true, 0.0f, 5.0f, 0.0f);
    frames(10);
    EXPECT_TRUE(button->isOverlayVisible());
    // Centred across, (100 - 10) / 2 = 45, and set 5 above the top edge, 40 + 5 = 45.
    EXPECT_FLOAT_EQ(mark->x, 45.0f);
    EXPECT_FLOAT_EQ(mark->y, 45.0f);
    button->hideOverlay(0.1f);
    // The hide is timed, so frames must run before the overlay counts as gone.
    frames(10);
    EXPECT_FALSE(button->isOverlayVisible());
    button->showOverlay(0.1f, 0.0f);
    frames(10);
    EXPECT_TRUE(button->isOverlayVisible());
}

}  // namespace
