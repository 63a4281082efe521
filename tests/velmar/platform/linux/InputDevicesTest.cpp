/*
 * Drives the SDL input back ends with scripted events and checks the engine-side results: queued
 * input records, the key table, the current mouse and game pad pointers and the connection events.
 * An event travels from SDL's queue through a platform pump into the device object, which appends
 * records to a global array that the tests copy out and empty. Pad state takes one step more,
 * since SDL has to be polled before it queues events for it. Tests set the clock by hand, so
 * timing rules need no sleeping. The key table and the record count are globals, so the fixture
 * resets them around each test.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/SDLInputDevices.h"
#include "velmar/platform/linux/SDLKeyMap.h"
#include "velmar/platform/linux/TouchReceiver.h"

namespace {

// Window points onto a 480 x 320 screen with y up.
Vec2 flipToEngine(Vec2 point)
{
    // Turns y over and leaves x alone: a window y of 20 becomes 300, and applying it twice gives
    // the starting point back.
    return Vec2{point.x, 320.0f - point.y};
}

// Builds a fixed clock reading from a non-negative offset, counted from second 1000. The whole
// part goes to seconds and the rest to microseconds, so 1.05 gives 1001 s and 50000 us.
Time at(double seconds)
{
    Time t;
    t.seconds = 1000 + static_cast<uint64_t>(seconds);
    // Adding 0.5 rounds to the nearest microsecond. Without it a fraction that binary floating
    // point holds slightly low would be cut to one microsecond less.
    t.microseconds = static_cast<uint64_t>((seconds - static_cast<double>(static_cast<uint64_t>(seconds))) * 1e6 + 0.5);
    return t;
}

// Owns one application and one started device object per test, with the platform pump wired to
// that object. Tests push SDL events, call pump() and read the outcome with take().
class InputDevicesTest : public testing::Test {
protected:
    // The receiver is installed after both start() and init() have succeeded. A failing ASSERT
    // leaves SetUp at that point, so the later steps do not run on a half-started platform.
    void SetUp() override
    {
        // SDL can otherwise discard joystick input while the program has no focus, and this
        // fixture opens no window that could have it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        application = new VelmarApplication();
        inputEventCount = 0;
        // The clock lambda captures the fixture and reads now at each call, so assigning now in a
        // test changes the time the devices see from then on.
        devices = new SDLInputDevices(&flipToEngine, [this] { return now; });
        std::string error;
        ASSERT_TRUE(devices->start(&error)) << error;
        ASSERT_TRUE(platform.init(&error)) << error;
        platform.setInputDeviceReceiver(devices);
        // Handles whatever SDL queued during start-up, so that the reset below gives each test an
        // empty record queue.
        pump();
        inputEventCount = 0;
    }
    // Takes things down in dependency order: the platform forgets the devices before they are
    // deleted, because platform is a member and outlives this function. The update-thread queue is
    // drained while the application still exists.
    void TearDown() override
    {
        platform.setInputDeviceReceiver(nullptr);
        delete devices;
        drainFunctorQueue(kUpdateThreadQueue);
        delete application;
        inputEventCount = 0;
        // The key table is global, so a key that a test leaves held would still read as held in
        // the next one.
        for (KeyState& state : keyStateTable)
            state = KeyState{};
    }

    // SDL_JoystickUpdate polls the virtual pads and turns changed state into queued SDL events. It
    // has to come first, or a pad change would wait for the following pump.
    void pump()
    {
        SDL_JoystickUpdate();
        platform.pumpOnce(0);
    }

    // The queued records, and the queue emptied as an input pass would.
    std::vector<InputEvent> take()
    {
        // The records are copied before the count is reset, since later events are written into
        // the same array from its start. Callers can thus keep a result across further pumps.
        std::vector<InputEvent> out(inputEvents, inputEvents + inputEventCount);
        inputEventCount = 0;
        return out;
    }

    // SDL copies the event into its queue, so the by-value argument may go away at once. A result
    // other than 1 means the event was filtered or refused; the ASSERT then leaves this helper but
    // not the calling test.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    // Makes a key event without modifiers. A nonzero repeat marks it as the system's auto-repeat,
    // and the pressed state is derived from the type so the two agree.
    static SDL_Event key(Uint32 type, SDL_Keycode symbol, Uint8 repeat = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = symbol;
        event.key.repeat = repeat;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }

    // Positions are window points with y down. Passing SDL_TOUCH_MOUSEID as which makes the event
    // look like one SDL derived from a finger.
    static SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        event.button.which = which;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }

    // The relative fields xrel and yrel stay zero, so deltas that a test finds in a record must
    // come from the difference between positions.
    static SDL_Event motion(int x, int y, Uint32 which = 0)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.which = which;
        return event;
    }

    VelmarApplication* application = nullptr;
    SDLInputDevices* devices = nullptr;
    PlatformApplication platform;
    // Read by the devices through the lambda given in SetUp. It stands still until a test assigns
    // it.
    Time now = at(0.0);
};

// Checks the two mapping functions mainly at the ends of each run of codes. Letters go from 5 to 5
// + 25 = 30 and digits from 31 to 40. Keys and buttons without an engine code must give -1.
TEST(SDLKeyMapTest, KeysAndControllerButtonsMapOntoTheEngineCodes)
{
    // F12 and F13 are both listed because SDL's codes are not contiguous there, while the engine's
    // run on from 52 to 53. Keypad 0 is similar: SDL puts it after keypad 9, the engine before
    // keypad 1. Left and right Shift share code 1, which the key tests rely on.
    const struct {
        SDL_Keycode key;
        KeyCode code;
    } keys[] = {
        {SDLK_a, 5},          {SDLK_z, 30},         {SDLK_0, 31},         {SDLK_9, 40},
        {SDLK_F1, 41},        {SDLK_F12, 52},       {SDLK_F13, 53},       {SDLK_F19, 59},
        {SDLK_SPACE, 60},     {SDLK_BACKQUOTE, 61}, {SDLK_TAB, 62},       {SDLK_MINUS, 63},
        {SDLK_EQUALS, 64},    {SDLK_BACKSLASH, 67}, {SDLK_SLASH, 72},     {SDLK_RETURN, 73},
        {SDLK_BACKSPACE, 74}, {SDLK_ESCAPE, 75},    {SDLK_LEFT, 76},      {SDLK_DOWN, 79},
        {SDLK_PAGEDOWN, 84},  {SDLK_KP_0, 85},      {SDLK_KP_5, 90},      {SDLK_KP_9, 94},
        {SDLK_KP_PERIOD, 95}, {SDLK_KP_ENTER, 96},  {SDLK_KP_DIVIDE, 100}, {SDLK_KP_EQUALS, 101},
        {SDLK_LSHIFT, 1},     {SDLK_RSHIFT, 1},     {SDLK_RCTRL, 2},      {SDLK_LGUI, 3},
        {SDLK_CAPSLOCK, -1},  {SDLK_F20, -1},
    };
    for (const auto& k : keys)
        EXPECT_EQ(keyCodeFromSDL(k.key), k.code) << SDL_GetKeyName(k.key);

    // The engine's numbering has gaps against SDL's: the shoulders are 4 and 6, and 11 follows for
    // Start. A cast between the enums would therefore not do.
    const struct {
        SDL_GameControllerButton button;
        GamepadButton code;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
        {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 6},
        {SDL_CONTROLLER_BUTTON_START, 11},     {SDL_CONTROLLER_BUTTON_DPAD_UP, 12},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 13}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 14},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 15}, {SDL_CONTROLLER_BUTTON_BACK, -1},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, -1},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(gamepadButtonFromSDL(b.button), b.code) << b.button;
}

// start() points the global mouse and pad at the SDL back ends and stop() puts the engine's own
// instances back. The fixture still deletes the devices afterwards, so destruction has to work on
// an object that is already stopped.
TEST_F(InputDevicesTest, StartingInstallsTheBackEndsAndStoppingRestoresTheEngineOnes)
{
    EXPECT_EQ(currentMouse, &devices->getMouse());
    EXPECT_EQ(currentGamePad, &devices->getGamePad());
    EXPECT_TRUE(keyboardAvailable);
    EXPECT_TRUE(currentMouse->isAvailable());
    EXPECT_TRUE(currentMouse->isAttached());
    EXPECT_TRUE(currentGamePad->supported);
    devices->stop();
    EXPECT_EQ(currentMouse, Mouse::getInstance());
    EXPECT_EQ(currentGamePad, IGamePad::getInstance());
    EXPECT_FALSE(keyboardAvailable);
}

// Follows keys over three pumps. The key table shows the state after each pump, while the records
// pile up until the single take() near the end.
TEST_F(InputDevicesTest, KeysMakeOneDownAndOneUpPerCodeAndWriteTheKeyTable)
{
    push(key(SDL_KEYDOWN, SDLK_a));
    push(key(SDL_KEYDOWN, SDLK_a, 1));  // the system's auto-repeat
    push(key(SDL_KEYDOWN, SDLK_CAPSLOCK));
    pump();
    // The auto-repeat adds nothing to the table, and Caps Lock, which maps to -1, makes no record.
    EXPECT_EQ(keyStateTable[kKeyA].held, 1);
    EXPECT_EQ(keyStateTable[kKeyA].wentDown, 1);
    EXPECT_EQ(keyStateTable[kKeyA].wentUp, 0);
    push(key(SDL_KEYUP, SDLK_a));
    // Both Shift keys feed one code. The second press makes no new record, and letting go of the
    // left one leaves the code held because the right one is still down.
    push(key(SDL_KEYDOWN, SDLK_LSHIFT));
    push(key(SDL_KEYDOWN, SDLK_RSHIFT));
    push(key(SDL_KEYUP, SDLK_LSHIFT));
    pump();
    EXPECT_EQ(keyStateTable[kKeyA].held, 0);
    // The edge fields do not last: the wentDown of the first pump reads 0 after the second, where
    // wentUp is 1 instead.
    EXPECT_EQ(keyStateTable[kKeyA].wentDown, 0);
    EXPECT_EQ(keyStateTable[kKeyA].wentUp, 1);
    EXPECT_EQ(keyStateTable[kKeyShift].held, 1);
    push(key(SDL_KEYUP, SDLK_RSHIFT));
    push(key(SDL_KEYUP, SDLK_ESCAPE));  // never went down here
    pump();

    const std::vector<InputEvent> records = take();
    // Nine key events shrink to four records. The repeat, Caps Lock, the second Shift press, the
    // first Shift release and the stray Escape release leave no trace.
    const struct {
        InputEventPhase phase;
        int32_t code;
    } expected[] = {{6, kKeyA}, {7, kKeyA}, {6, kKeyShift}, {7, kKeyShift}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].type, 25) << i;
        EXPECT_EQ(records[i].phase, expected[i].phase) << i;
        EXPECT_EQ(records[i].code, expected[i].code) << i;
    }
    EXPECT_EQ(keyStateTable[kKeyShift].held, 0);
    EXPECT_EQ(keyStateTable[kKeyShift].wentUp, 1);
}

// Plays clicks at set times to check how a tap count grows, when it starts again and when a
// release stops being a tap.
TEST_F(InputDevicesTest, QuickClicksCountTapsLikeFingers)
{
    struct Step {
        double at;
        Uint32 type;
        Uint8 button;
        int x, y;
        InputEventPhase phase;
        int32_t code;
        int32_t tapCount;
    };
    // Positions in window points; records in engine units (y = 320 - y).
    const Step steps[] = {
        {0.00, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100, 0, 0, 1},
        {0.05, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100, 1, 0, 1},
        {0.10, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 110, 100, 0, 0, 2},
        {0.15, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 110, 100, 1, 0, 2},
        {0.30, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 110, 100, 0, 0, 3},
        {0.60, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 110, 100, 3, 0, 0},  // held past the delay
        {1.00, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 20, 0, 1, 1},
        {1.05, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 50, 20, 1, 1, 1},
        {1.10, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 90, 20, 0, 1, 1},  // more than 30 away
        {1.12, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 90, 20, 1, 1, 1},
    };
    // The left button counts 1, 2, 3: the second press comes 0.05 s after the last release and 10
    // units away, the third 0.15 s after. The third is held for 0.30 s, so its release has phase 3
    // and tap count 0. On the right button the jump from x 50 to 90 is 40 units, so the count
    // begins again at 1 although only 0.05 s have passed.
    for (const Step& step : steps) {
        // The clock must be set before the pump, because the devices take the time while they
        // handle the event.
        now = at(step.at);
        push(mouseButton(step.type, step.button, step.x, step.y));
        pump();
        const std::vector<InputEvent> records = take();
        // Each step has to give exactly one record. The check also guards records[0] below, and it
        // ends the test early because later tap counts build on earlier steps.
        ASSERT_EQ(records.size(), 1u) << step.at;
        const InputEvent& r = records[0];
        EXPECT_EQ(r.type, 26) << step.at;
        EXPECT_EQ(r.phase, step.phase) << step.at;
        EXPECT_EQ(r.code, step.code) << step.at;
        EXPECT_EQ(r.tapCount, step.tapCount) << step.at;
        EXPECT_EQ(r.x, static_cast<float>(step.x)) << step.at;
        EXPECT_EQ(r.y, 320.0f - static_cast<float>(step.y)) << step.at;
        // primaryDown follows the left button alone; the right-button steps must leave it false.
        EXPECT_EQ(currentMouse->primaryDown, step.type == SDL_MOUSEBUTTONDOWN && step.button == SDL_BUTTON_LEFT);
    }
}

// Checks how pointer moves are merged, and how a move while the button is down turns a tap into a
// drag.
TEST_F(InputDevicesTest, ADraggedClickIsAPlainReleaseAndMovesShareOneRecordUntilSomethingElseComes)
{
    push(motion(10, 10));
    push(motion(12, 13));
    push(motion(20, 20));
    pump();
    std::vector<InputEvent> records = take();
    // The three moves become one record at the last position with the deltas added up. In x that
    // is 10 + 2 + 8 = 20; in y the engine positions are 310, 307 and 300, so 310 - 3 - 7 = 300.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].phase, InputEvent::kHover);
    EXPECT_EQ(records[0].x, 20.0f);
    EXPECT_EQ(records[0].y, 300.0f);
    // From where the pointer starts, the engine's 0, 0.
    EXPECT_EQ(records[0].deltaX, 20.0f);
    EXPECT_EQ(records[0].deltaY, 300.0f);

    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 20, 20));
    push(motion(21, 20));  // the first movement after a press is within the slop
    push(motion(24, 20));
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 24, 20));
    push(motion(30, 20));
    pump();
    records = take();
    // The move to 21 makes no record, but its distance is not lost: the drag record at 24 has a
    // delta of 4 counted from the press at 20, not 3. The release then has tap count 0 because of
    // the drag. The last move cannot join the drag record, since the release lies between them.
    const struct {
        InputEventPhase phase;
        float x;
        float deltaX;
        int32_t tapCount;
    } expected[] = {{0, 20, 0, 1}, {2, 24, 4, 0}, {3, 24, 0, 0}, {4, 30, 6, 0}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].phase, expected[i].phase) << i;
        EXPECT_EQ(records[i].x, expected[i].x) << i;
        EXPECT_EQ(records[i].deltaX, expected[i].deltaX) << i;
        EXPECT_EQ(records[i].tapCount, expected[i].tapCount) << i;
    }

    // Once the queue has been handed out a move starts a record of its own.
    push(motion(31, 20));
    pump();
    EXPECT_EQ(take().size(), 1u);
}

// Wheel records take their position from the last pointer move, here window (40, 70), which is
// (40, 250) in engine units.
TEST_F(InputDevicesTest, TheWheelDeltaGoesIntoDeltaYAtThePointer)
{
    push(motion(40, 70));
    pump();
    take();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    push(wheel);
    // The same struct is pushed three times with changes; each push has its own copy. A flipped
    // wheel has its sign turned back, so 1 is recorded as -1. Unlike moves, the two wheel turns
    // are not merged.
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(wheel);
    wheel.wheel.y = 0;
    wheel.wheel.x = 3;  // sideways only: no record
    push(wheel);
    pump();
    const std::vector<InputEvent> records = take();
    ASSERT_EQ(records.size(), 2u);
    for (const InputEvent& r : records) {
        EXPECT_EQ(r.type, 26);
        EXPECT_EQ(r.phase, InputEvent::kWheel);
        EXPECT_EQ(r.x, 40.0f);
        EXPECT_EQ(r.y, 250.0f);
    }
    EXPECT_EQ(records[0].deltaY, 2.0f);
    EXPECT_EQ(records[1].deltaY, -1.0f);
}

// Adds up the touches of all four callbacks in one number, so a count of 0 shows that no touch of
// any phase arrived.
class FingerLog : public TouchReceiver {
public:
    int count = 0;
    void touchesBegan(const PlatformTouch*, int n) override { count += n; }
    void touchesMoved(const PlatformTouch*, int n) override { count += n; }
    void touchesEnded(const PlatformTouch*, int n) override { count += n; }
    void touchesCancelled(const PlatformTouch*, int n) override { count += n; }
};

// SDL can make a finger event from a mouse and a mouse event from a finger, marking each with a
// special id. Both kinds must be ignored here, or one physical press would be handled twice.
TEST_F(InputDevicesTest, TheMouseIsNoLongerAFingerAndTouchMadeMouseEventsAreLeftToTheTouchPath)
{
    FingerLog fingers;
    platform.setTouchReceiver(&fingers);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = SDL_MOUSE_TOUCHID;
    push(finger);
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, SDL_TOUCH_MOUSEID));
    push(motion(6, 6, SDL_TOUCH_MOUSEID));
    pump();
    // The receiver is a local object, so it is unhooked before the test ends and the platform is
    // left without a pointer to it.
    platform.setTouchReceiver(nullptr);
    EXPECT_EQ(fingers.count, 0);
    EXPECT_TRUE(take().empty());
}

// Calls focusLost() directly and expects a release for each thing held, without any SDL release
// event.
TEST_F(InputDevicesTest, LosingTheFocusReleasesWhatIsHeld)
{
    push(key(SDL_KEYDOWN, SDLK_RETURN));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
    pump();
    take();
    devices->focusLost();
    const std::vector<InputEvent> records = take();
    // Two presses lead to three releases, because Enter counted as a key and as a pad button. The
    // key's release comes first here, whereas on an ordinary key event the pad records come before
    // the key.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].phase, InputEvent::kKeyUp);
    EXPECT_EQ(records[0].code, kKeyEnter);
    // Without a controller Enter also held the A button.
    EXPECT_EQ(records[1].phase, InputEvent::kButtonUp);
    EXPECT_EQ(records[1].code, kPadA);
    EXPECT_EQ(records[2].type, 26);
    EXPECT_EQ(records[2].phase, InputEvent::kRelease);
    EXPECT_FALSE(currentMouse->primaryDown);
    EXPECT_EQ(keyStateTable[kKeyEnter].held, 0);
    // The real releases that may follow change nothing.
    push(key(SDL_KEYUP, SDLK_RETURN));
    // The releases were already reported, so these late events must not produce a second set. A
    // release counts only if its press is still on record.
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 5));
    pump();
    EXPECT_TRUE(take().empty());
}

TEST_F(InputDevicesTest, WithoutAnApplicationNothingIsQueued)
{
    // The devices were never handed this pointer, so deleting the object is itself what tells the
    // engine that no application exists. Clearing the member keeps the fixture from holding a
    // dangling pointer.
    delete application;
    application = nullptr;
    push(key(SDL_KEYDOWN, SDLK_b));
    pump();
    EXPECT_EQ(inputEventCount, 0);
    // TearDown drains the update queue and deletes an application, so it is given a fresh one.
    application = new VelmarApplication();
}

TEST_F(InputDevicesTest, AFullQueueDropsTheRestWithoutHarm)
{
    // Raises the count alone, leaving one free slot. B takes the last index, kInputQueueSize - 1,
    // and C finds no room, so the count stays at the limit instead of running past the array.
    inputEventCount = VelmarApplication::kInputQueueSize - 1;
    push(key(SDL_KEYDOWN, SDLK_b));
    push(key(SDL_KEYDOWN, SDLK_c));
    pump();
    EXPECT_EQ(inputEventCount, VelmarApplication::kInputQueueSize);
    // Letters have consecutive codes, so kKeyA + 1 is B; this shows that the earlier press was
    // kept and the later one dropped.
    EXPECT_EQ(inputEvents[VelmarApplication::kInputQueueSize - 1].code, kKeyA + 1);
}

// A controller the test plays through SDL's virtual joysticks.
class VirtualPad {
public:
    // Attaches the device and opens it, since the virtual setters need an open handle. If either
    // step fails, joystick stays null and ok() reports it, so tests check ok() before using the
    // pad.
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        // SDL checks this field and refuses a description whose version it does not know.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as the controller enums have, each enum value can serve
        // directly as a virtual axis or button index.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "scripted pad";
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        if (deviceIndex >= 0)
            joystick = SDL_JoystickOpen(deviceIndex);
    }
    ~VirtualPad() { detach(); }
    // Unplugs the pad. It may be called twice: the null check makes the destructor do nothing
    // after an explicit detach.
    void detach()
    {
        if (joystick == nullptr)
            return;
        // The instance id is read while the handle is still open. It stays the same for as long as
        // the device is attached, whereas device indexes shift as others come and go, so the loop
        // looks up the current index by id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    // Sets the virtual state only. SDL makes an event of it at the next joystick update, so a pump
    // has to follow before records appear.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
    // Takes SDL's raw range, -32768 to 32767, where a positive stick y points down.
    void axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick, a, value); }
    bool ok() const { return joystick != nullptr; }

private:
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;
};

// Keeps the event types in order of arrival, so a test can tell both which announcements came and
// how many.
class DeviceListener : public Object {
public:
    std::vector<int32_t> events;
    void onEvent(Event* event) { events.push_back(event->type); }
};

// Has no type field, because expectRecords requires type 25 of each record.
struct Expected {
    InputEventPhase phase;
    int32_t code;
    float x;
    float y;
};

// Compares a whole batch in order. The size check comes first because the loop indexes records by
// the expected count; when it fails it leaves this helper, not the test. The tolerance covers
// stick values such as 16384 / 32767, about 0.50002.
void expectRecords(const std::vector<InputEvent>& records, std::initializer_list<Expected> expected)
{
    ASSERT_EQ(records.size(), expected.size());
    size_t i = 0;
    for (const Expected& e : expected) {
        EXPECT_EQ(records[i].type, 25) << i;
        EXPECT_EQ(records[i].phase, e.phase) << i;
        EXPECT_EQ(records[i].code, e.code) << i;
        EXPECT_NEAR(records[i].x, e.x, 1e-4) << i;
        EXPECT_NEAR(records[i].y, e.y, 1e-4) << i;
        ++i;
    }
}

// Takes one virtual pad from arrival to removal. Later parts depend on earlier ones, as inputs
// left held on purpose are expected to be released at the end.
TEST_F(InputDevicesTest, AControllerComesButtonsAndDirectionsBecomeRecordsAndItGoes)
{
    DeviceListener listener;
    currentGamePad->deviceEvents.addEventListener(IGamePad::kConnectedEvent, FunctorWrapper(&listener, &DeviceListener::onEvent));
    currentGamePad->deviceEvents.addEventListener(IGamePad::kDisconnectedEvent,
                                                  FunctorWrapper(&listener, &DeviceListener::onEvent));
    EXPECT_FALSE(currentGamePad->isConnected(0));
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pump();
    EXPECT_TRUE(currentGamePad->isConnected(0));
    EXPECT_FALSE(currentGamePad->isConnected(1));
    // Widgets hear of it on the update thread.
    EXPECT_TRUE(listener.events.empty());
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(listener.events, std::vector<int32_t>{IGamePad::kConnectedEvent});
    take();

    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    EXPECT_TRUE(currentGamePad->isButtonDown(0, kPadA));
    // Index -1 asks whether the button is down on any pad, 0 asks the first one.
    EXPECT_TRUE(currentGamePad->isButtonDown(-1, kPadA));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pump();
    EXPECT_FALSE(currentGamePad->isButtonDown(0, kPadA));
    expectRecords(take(), {{8, kPadA, 0, 0}, {9, kPadA, 0, 0}});

    // The D-pad: the directional record, then the single button; a stick
    // record per refresh while held, one waiting at most per input pass.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pump();
    devices->refresh();
    devices->refresh();
    // Two refreshes leave a single phase 10 record, because the first was still waiting in the
    // queue when the second ran.
    expectRecords(take(), {{8, kPadDPad, 0, 1}, {8, kPadUp, 0, 0}, {10, kPadDPad, 0, 1}});
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    pump();
    // With Up still held, Right changes the direction to (1, 1), which is reported as a new phase
    // 8 directional record.
    expectRecords(take(), {{8, kPadDPad, 1, 1}, {8, kPadRight, 0, 0}});
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pump();
    // The order turns round on release: the single button comes before the directional record.
    // Letting go of Up leaves (1, 0), which is still a held direction and so has phase 8; letting
    // go of Right brings (0, 0) and phase 9.
    expectRecords(take(), {{9, kPadUp, 0, 0}, {8, kPadDPad, 1, 0}, {9, kPadRight, 0, 0}, {9, kPadDPad, 0, 0}});
    devices->refresh();
    EXPECT_TRUE(take().empty());

    // The left stick, y up; noise below the threshold makes nothing.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);
    // 3000 / 32767 is about 0.09, too little to count as a push of the stick.
    pump();
    EXPECT_TRUE(take().empty());
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -16384);
    pump();
    devices->refresh();
    std::vector<InputEvent> records = take();
    // The x axis presses the stick at (1, 0). The y change then finds it already pressed and shows
    // up in the phase 10 record instead, with its sign turned: -16384 becomes about +0.5.
    expectRecords(records, {{8, kPadLeftStick, 1, 0}, {10, kPadLeftStick, 1, 16384.0f / 32767.0f}});
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    // Centring both axes gives one release, not one per axis. The trigger is an axis in SDL but is
    // reported as a plain button press with x and y at 0.
    expectRecords(take(), {{9, kPadLeftStick, 0, 0}, {8, kPadR2, 0, 0}});
    EXPECT_TRUE(currentGamePad->isButtonDown(0, kPadR2));

    // Leaving: what it held is let go, then it is announced.
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pump();
    take();
    listener.events.clear();
    pad.detach();
    pump();
    EXPECT_FALSE(currentGamePad->isConnected(0));
    EXPECT_FALSE(currentGamePad->isButtonDown(-1, kPadB));
    records = take();
    // Two releases, for B and for the right trigger, which has been held since the stick part
    // above.
    ASSERT_EQ(records.size(), 2u);
    for (const InputEvent& r : records)
        EXPECT_EQ(r.phase, InputEvent::kButtonUp);
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(listener.events, std::vector<int32_t>{IGamePad::kDisconnectedEvent});
    // The listener is a local object, while the pad back end lives until TearDown, so it has to be
    // removed before it goes out of scope.
    currentGamePad->deviceEvents.removeListenersOfObject(&listener);
}

// Like key(), but with modifiers in place of the repeat flag. Shift+Tab can be played this way
// without pressing a Shift key, which would add records of its own.
SDL_Event keyWith(Uint32 type, SDL_Keycode symbol, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = modifiers;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// Plays the keyboard with no pad attached and checks the exact batch of records after each step.
// The steps form one sequence, since keys held in one step shape the records of the next.
TEST_F(InputDevicesTest, WithoutAControllerTheNavigationKeysAlsoMakeTheDPadAndButtonRecords)
{
    ASSERT_FALSE(currentGamePad->isConnected(0));
    constexpr Uint32 kDown = SDL_KEYDOWN;
    constexpr Uint32 kUp = SDL_KEYUP;
    // No real SDL event has type 0, so it can mark the steps that call refresh() instead of
    // pushing an event.
    constexpr Uint32 kRefresh = 0;
    const struct {
        Uint32 type;
        SDL_Keycode symbol;
        Uint16 modifiers;
        Uint8 repeat;
        std::vector<Expected> records;
    } steps[] = {
        // A direction: the D-pad record (y up), the single button, then the key.
        {kDown, SDLK_UP, 0, 0, {{8, kPadDPad, 0, 1}, {8, kPadUp, 0, 0}, {6, kKeyUp, 0, 0}}},
        {kDown, SDLK_UP, 0, 1, {}},  // the system's auto-repeat
        {kRefresh, 0, 0, 0, {{10, kPadDPad, 0, 1}}},
        {kDown, SDLK_RIGHT, 0, 0, {{8, kPadDPad, 1, 1}, {8, kPadRight, 0, 0}, {6, kKeyRight, 0, 0}}},
        {kUp, SDLK_UP, 0, 0, {{9, kPadUp, 0, 0}, {8, kPadDPad, 1, 0}, {7, kKeyUp, 0, 0}}},
        {kUp, SDLK_RIGHT, 0, 0, {{9, kPadRight, 0, 0}, {9, kPadDPad, 0, 0}, {7, kKeyRight, 0, 0}}},
        {kRefresh, 0, 0, 0, {}},
        {kDown, SDLK_LEFT, 0, 0, {{8, kPadDPad, -1, 0}, {8, kPadLeft, 0, 0}, {6, kKeyLeft, 0, 0}}},
        {kUp, SDLK_LEFT, 0, 0, {{9, kPadLeft, 0, 0}, {9, kPadDPad, 0, 0}, {7, kKeyLeft, 0, 0}}},
        // Tab is down, Shift+Tab up; Down and Tab together hold one direction.
        {kDown, SDLK_TAB, 0, 0, {{8, kPadDPad, 0, -1}, {8, kPadDown, 0, 0}, {6, kKeyTab, 0, 0}}},
        {kDown, SDLK_DOWN, 0, 0, {{6, kKeyDown, 0, 0}}},
        {kUp, SDLK_TAB, 0, 0, {{7, kKeyTab, 0, 0}}},
        {kRefresh, 0, 0, 0, {{10, kPadDPad, 0, -1}}},
        {kUp, SDLK_DOWN, 0, 0, {{9, kPadDown, 0, 0}, {9, kPadDPad, 0, 0}, {7, kKeyDown, 0, 0}}},
        {kDown, SDLK_TAB, KMOD_LSHIFT, 0, {{8, kPadDPad, 0, 1}, {8, kPadUp, 0, 0}, {6, kKeyTab, 0, 0}}},
        {kUp, SDLK_TAB, 0, 0, {{9, kPadUp, 0, 0}, {9, kPadDPad, 0, 0}, {7, kKeyTab, 0, 0}}},
        // Opposite directions cancel, as on a D-pad.
        {kDown, SDLK_LEFT, 0, 0, {{8, kPadDPad, -1, 0}, {8, kPadLeft, 0, 0}, {6, kKeyLeft, 0, 0}}},
        {kDown, SDLK_RIGHT, 0, 0, {{9, kPadDPad, 0, 0}, {8, kPadRight, 0, 0}, {6, kKeyRight, 0, 0}}},
        {kRefresh, 0, 0, 0, {}},
        {kUp, SDLK_LEFT, 0, 0, {{9, kPadLeft, 0, 0}, {8, kPadDPad, 1, 0}, {7, kKeyLeft, 0, 0}}},
        {kUp, SDLK_RIGHT, 0, 0, {{9, kPadRight, 0, 0}, {9, kPadDPad, 0, 0}, {7, kKeyRight, 0, 0}}},
        // Enter on either key is A, Escape is B.
        {kDown, SDLK_RETURN, 0, 0, {{8, kPadA, 0, 0}, {6, kKeyEnter, 0, 0}}},
        {kUp, SDLK_RETURN, 0, 0, {{9, kPadA, 0, 0}, {7, kKeyEnter, 0, 0}}},
        {kDown, SDLK_KP_ENTER, 0, 0, {{8, kPadA, 0, 0}, {6, kKeyNumpadEnter, 0, 0}}},
        {kUp, SDLK_KP_ENTER, 0, 0, {{9, kPadA, 0, 0}, {7, kKeyNumpadEnter, 0, 0}}},
        {kDown, SDLK_ESCAPE, 0, 0, {{8, kPadB, 0, 0}, {6, kKeyEscape, 0, 0}}},
        {kUp, SDLK_ESCAPE, 0, 0, {{9, kPadB, 0, 0}, {7, kKeyEscape, 0, 0}}},
        // Other keys stay keys.
        {kDown, SDLK_SPACE, 0, 0, {{6, kKeySpace, 0, 0}}},
        {kUp, SDLK_SPACE, 0, 0, {{7, kKeySpace, 0, 0}}},
    };
    int index = 0;
    // A direction may have several keys: with Tab and Down both held, the pad release waits for
    // the last of them. Tab keeps the direction it was pressed with, so a release without Shift
    // still lets go of Up. Left and Right add up to -1 + 1 = 0, which ends the direction with
    // phase 9 while Right itself is still pressed with phase 8; letting go of Left then brings
    // back (1, 0).
    for (const auto& step : steps) {
        if (step.type == kRefresh) {
            devices->refresh();
        } else {
            SDL_Event event = keyWith(step.type, step.symbol, step.modifiers);
            event.key.repeat = step.repeat;
            push(event);
            pump();
        }
        SCOPED_TRACE("step " + std::to_string(index++));
        const std::vector<InputEvent> records = take();
        // Guards the indexing below and ends the test at the first wrong batch, as the following
        // steps would start from a wrong state.
        ASSERT_EQ(records.size(), step.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].type, 25) << i;
            EXPECT_EQ(records[i].phase, step.records[i].phase) << i;
            EXPECT_EQ(records[i].code, step.records[i].code) << i;
            EXPECT_EQ(records[i].x, step.records[i].x) << i;
            EXPECT_EQ(records[i].y, step.records[i].y) << i;
        }
        // The key comes last and counts the records made in a controller's place.
        const bool endsOnAKey = !records.empty() && (records.back().phase == InputEvent::kKeyDown ||
                                                     records.back().phase == InputEvent::kKeyUp);
        if (endsOnAKey) {
            // Pressing Up makes three records, so the key's standIns is 2; Space makes one, so it
            // is 0. Refresh steps end on a stick record or on nothing and are passed over.
            EXPECT_EQ(records.back().standIns, int32_t(records.size() - 1));
        }
    }
}

// Checks the two conditions that stop keys from standing in for a pad, a connected controller and
// active text input, and that the standing in resumes once each has ended.
TEST_F(InputDevicesTest, AConnectedControllerOrATextFieldKeepsTheKeysToThemselves)
{
    // A direction held from the keyboard is let go when a controller comes.
    push(key(SDL_KEYDOWN, SDLK_DOWN));
    pump();
    take();
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pump();
    ASSERT_TRUE(currentGamePad->isConnected(0));
    // The directional record comes first here, the reverse of an ordinary key release.
    expectRecords(take(), {{9, kPadDPad, 0, 0}, {9, kPadDown, 0, 0}});  // in code order, as a pad lets go
    // The pad half of Down was released when the controller came, so the late key-up gives just
    // its key record. Enter likewise makes no A record while the pad is connected.
    push(key(SDL_KEYUP, SDLK_DOWN));
    push(key(SDL_KEYDOWN, SDLK_RETURN));
    push(key(SDL_KEYUP, SDLK_RETURN));
    pump();
    devices->refresh();
    expectRecords(take(), {{7, kKeyDown, 0, 0}, {6, kKeyEnter, 0, 0}, {7, kKeyEnter, 0, 0}});

    // Gone again, the keys stand in once more; not while a field takes text.
    pad.detach();
    pump();
    take();
    // Text input is a global switch in SDL. While it is on, Tab has to reach the field as a key
    // without also moving the focus.
    SDL_StartTextInput();
    push(key(SDL_KEYDOWN, SDLK_TAB));
    push(key(SDL_KEYUP, SDLK_TAB));
    pump();
    expectRecords(take(), {{6, kKeyTab, 0, 0}, {7, kKeyTab, 0, 0}});
    SDL_StopTextInput();
    push(key(SDL_KEYDOWN, SDLK_ESCAPE));
    pump();
    expectRecords(take(), {{8, kPadB, 0, 0}, {6, kKeyEscape, 0, 0}});
    // Lets go of Escape so that the test ends with no key held.
    push(key(SDL_KEYUP, SDLK_ESCAPE));
    pump();
    drainFunctorQueue(kUpdateThreadQueue);
}

}  // namespace
