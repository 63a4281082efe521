/*
 * Sends scripted SDL input through the whole engine and checks which button widgets receive press,
 * release and click events. Each pass polls SDL, lets the device back ends queue records, runs the
 * functors waiting for the update thread and then has the application route the records to the
 * widgets. Mouse clicks are aimed by position, while pad buttons and the keys standing in for them
 * go to the focused button or to a button bound to them. The tests therefore watch listener logs
 * and the focus manager instead of the records.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/SDLInputDevices.h"

namespace {

// Logs the type of each event it is attached to, in order, so that a test can compare whole
// sequences and not just the fact of a click.
class Clicks : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// The real path: SDL's queue on the off-screen video driver, the event
// pump, the device back ends, the application's input queue and routing,
// and buttons on the 2D layer.
class InputToWidgetsTest : public ::testing::Test {
protected:
    // Both hints are set before SDL is initialised, because the video driver is chosen at that
    // moment. The closing pass handles start-up events before a test adds its widgets.
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("widgets", 0, 0, 480, 320, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        setFrameRate(60);
        application = new VelmarApplication();
        application->setLoadingPause(false);
        screen = new Layer2D();
        application->setLayer2D(screen);
        // Window points are engine units here, with y turned up.
        devices = std::make_unique<SDLInputDevices>([](Vec2 p) { return Vec2{p.x, 320.0f - p.y}; });
        std::string error;
        ASSERT_TRUE(devices->start(&error)) << error;
        ASSERT_TRUE(platform.init(&error)) << error;
        platform.setInputDeviceReceiver(devices.get());
        pumpAndRoute();
    }
    // Unhooks and destroys the devices first, then drains the functors while the application still
    // exists. The released objects are flushed after the application is gone and before SDL's
    // video part shuts down.
    void TearDown() override
    {
        platform.setInputDeviceReceiver(nullptr);
        devices.reset();
        drainFunctorQueue(kUpdateThreadQueue);
        delete application;
        flushReleasedObjects();
        inputEventCount = 0;
        // SetUp may have stopped before the window was made, and TearDown runs even then.
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // One main-thread pass, then the update thread's input step.
    void pumpAndRoute()
    {
        // The order carries an input all the way in one pass: pad state becomes SDL events, these
        // become records, and processInput hands the records to widgets. Functors run before the
        // routing, so a pad that has just connected is announced before its input is used.
        SDL_JoystickUpdate();
        platform.pumpOnce(0);
        drainFunctorQueue(kUpdateThreadQueue);
        application->processInput();
        DisplayObject::validateInvalidatedObjects();
    }
    // Adds a 100 by 40 button to the 2D layer in engine units and validates it at once, so it is
    // ready before the next input pass. Tests keep the returned pointer but do not delete it.
    Button* addButton(float x, float y)
    {
        auto* button = new Button();
        button->setSize(100.0f, 40.0f);
        button->setPosition(x, y, 0.0f);
        screen->addChild(button);
        DisplayObject::validateInvalidatedObjects();
        return button;
    }
    // Queues a left-button event addressed to the fixture's window, in window points with y down.
    // Nothing is routed until the next pass.
    void pushMouse(Uint32 type, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // A key pressed and let go, each in its own input pass.
    void tapKey(SDL_Keycode symbol, Uint16 modifiers = KMOD_NONE)
    {
        // One struct serves for both halves, since SDL copies it on each push. The modifiers are
        // on the release too, as if Shift were held throughout.
        SDL_Event event{};
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = modifiers;
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        pumpAndRoute();
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        pumpAndRoute();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    FakeGraphics fake;
    SDL_Window* window = nullptr;
    VelmarApplication* application = nullptr;
    Layer2D* screen = nullptr;
    std::unique_ptr<SDLInputDevices> devices;
    PlatformApplication platform;
};

// Press and release arrive in the same pass and must still give the full sequence, in order, on
// the button under the pointer and nothing on the other.
TEST_F(InputToWidgetsTest, APushedMouseClickReachesTheButtonUnderIt)
{
    Button* target = addButton(100.0f, 100.0f);
    Button* elsewhere = addButton(300.0f, 200.0f);
    Clicks clicks;
    target->addAnyEventListener(FunctorWrapper(&clicks, &Clicks::onEvent));
    Clicks missed;
    elsewhere->addAnyEventListener(FunctorWrapper(&missed, &Clicks::onEvent));
    // (150, 200) in window points is (150, 120) on the screen: inside the first button.
    pushMouse(SDL_MOUSEBUTTONDOWN, 150, 200);
    pushMouse(SDL_MOUSEBUTTONUP, 150, 200);
    pumpAndRoute();
    EXPECT_EQ(clicks.types, (std::vector<int32_t>{kButtonPress, kButtonRelease, kButtonClick}));
    EXPECT_TRUE(missed.types.empty());
}

// Moves the focus with a virtual pad and then clicks with A, to show that pad input follows the
// focus and not the pointer.
TEST_F(InputToWidgetsTest, TheDPadMovesTheFocusAndButtonAClicksTheFocusedButton)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "scripted pad";
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    ASSERT_NE(joystick, nullptr);
    // The new pad is noticed during a pass, so this has to run before isConnected can be true.
    pumpAndRoute();
    ASSERT_TRUE(currentGamePad->isConnected(0));

    Button* left = addButton(20.0f, 100.0f);
    Button* right = addButton(200.0f, 100.0f);
    Clicks leftEvents, rightEvents;
    left->addAnyEventListener(FunctorWrapper(&leftEvents, &Clicks::onEvent));
    right->addAnyEventListener(FunctorWrapper(&rightEvents, &Clicks::onEvent));
    FocusManager grid;
    // The two numbers are column and row: right sits at (1, 0), one step to the right of left at
    // (0, 0).
    grid.addComponent(left, 0, 0);
    grid.addComponent(right, 1, 0);
    grid.activate(true, false);
    EXPECT_TRUE(left->isFocused());

    // Press and release get a pass each, so the routing sees the direction held and then let go,
    // as with a real pad.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    pumpAndRoute();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    pumpAndRoute();
    EXPECT_EQ(grid.getFocused(), right);
    EXPECT_FALSE(left->isFocused());
    EXPECT_TRUE(right->isFocused());

    // Empties the log so that the comparison below covers the A button alone.
    rightEvents.types.clear();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    pumpAndRoute();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    pumpAndRoute();
    // A focused button clicked with A logs no kButtonPress, unlike one clicked with the mouse; a
    // focus event follows the click instead.
    EXPECT_EQ(rightEvents.types, (std::vector<int32_t>{kButtonRelease, kButtonClick, FocusEventCode}));
    for (int32_t type : leftEvents.types)
        EXPECT_NE(type, kButtonClick);

    // The focus manager is a local object holding pointers to the buttons, so it lets go of them
    // before the test ends.
    grid.deactivate();
    grid.clear();
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(deviceIndex);
    // One more pass lets the engine handle the pad's removal while the fixture is still whole.
    pumpAndRoute();
}

TEST_F(InputToWidgetsTest, WithoutAControllerTheKeysMoveTheFocusAndEnterAndEscapeAreAAndB)
{
    // A field would hold SDL's text input; none does here.
    SDL_StopTextInput();
    ASSERT_FALSE(currentGamePad->isConnected(0));
    Button* topLeft = addButton(20.0f, 200.0f);
    Button* topRight = addButton(200.0f, 200.0f);
    Button* bottomLeft = addButton(20.0f, 100.0f);
    Button* bottomRight = addButton(200.0f, 100.0f);
    Button* back = addButton(350.0f, 20.0f);
    // This button stays out of the focus grid and answers to B alone, which lets the Escape check
    // below tell a binding from the focus.
    back->setGamepadButton(kPadB, false, false, false);
    Clicks clicked, backEvents;
    for (Button* button : {topLeft, topRight, bottomLeft, bottomRight})
        button->addAnyEventListener(FunctorWrapper(&clicked, &Clicks::onEvent));
    back->addAnyEventListener(FunctorWrapper(&backEvents, &Clicks::onEvent));
    FocusManager grid;
    grid.addComponent(topLeft, 0, 0);
    grid.addComponent(topRight, 1, 0);
    grid.addComponent(bottomLeft, 0, 1);
    grid.addComponent(bottomRight, 1, 1);
    grid.activate(true, false);
    ASSERT_EQ(grid.getFocused(), topLeft);

    // Each move starts from where the last one ended, so the order of the rows matters. Tab acts
    // as Down and not as a step to the next component: from topRight it goes to bottomRight, and
    // Shift+Tab goes up from bottomLeft to topLeft.
    const struct {
        SDL_Keycode symbol;
        Uint16 modifiers;
        Button* focused;
    } moves[] = {
        {SDLK_RIGHT, 0, topRight},  {SDLK_DOWN, 0, bottomRight},       {SDLK_LEFT, 0, bottomLeft},
        {SDLK_UP, 0, topLeft},      {SDLK_TAB, 0, bottomLeft},         {SDLK_TAB, KMOD_RSHIFT, topLeft},
        {SDLK_RIGHT, 0, topRight},  {SDLK_TAB, KMOD_NONE, bottomRight},
    };
    for (const auto& move : moves) {
        tapKey(move.symbol, move.modifiers);
        EXPECT_EQ(grid.getFocused(), move.focused) << SDL_GetKeyName(move.symbol) << " " << move.modifiers;
    }
    // The shared log of all four grid buttons is still empty after eight moves, so moving the
    // focus neither clicks nor presses them.
    EXPECT_TRUE(clicked.types.empty());

    // Enter is the select button: the focused button is clicked, the others not.
    Clicks bottomRightEvents;
    bottomRight->addAnyEventListener(FunctorWrapper(&bottomRightEvents, &Clicks::onEvent));
    tapKey(SDLK_RETURN);
    EXPECT_EQ(bottomRightEvents.types, (std::vector<int32_t>{kButtonRelease, kButtonClick, FocusEventCode}));
    // The shared log equals that of bottomRight, which rules out events on the other three
    // buttons.
    EXPECT_EQ(clicked.types, bottomRightEvents.types);

    // Escape is B, which the focus leaves to the button bound to it.
    tapKey(SDLK_ESCAPE);
    // A button reached through its binding goes through press, release and click, while the
    // focused button above had no press but a focus event at the end.
    EXPECT_EQ(backEvents.types, (std::vector<int32_t>{kButtonPress, kButtonRelease, kButtonClick}));
    EXPECT_EQ(grid.getFocused(), bottomRight);

    grid.deactivate();
    grid.clear();
}

// With the keys standing in for a controller, a press reaches either the
// focus or the key bindings, as a controller's button would; never both.
TEST_F(InputToWidgetsTest, AKeyThatStandsInForAButtonTakenByTheFocusSkipsTheKeyBindings)
{
    // Active text input would keep the keys from standing in for a pad, and the switch is global
    // to SDL.
    SDL_StopTextInput();
    // Says whether the bound button listens to the key alone or to the matching pad button as
    // well. The second kind could be triggered twice by one key press.
    enum Binding { kKeyOnly, kKeyAndPad };
    // The expected clicks add up to 1 in each case: one key press clicks exactly one button, once.
    // Enter belongs to the focus when there is one, and Escape goes to the binding even then.
    const struct {
        const char* label;
        SDL_Keycode symbol;
        Binding binding;
        bool focusActive;
        int focusedClicks;
        int boundClicks;
    } cases[] = {
        {"Enter with a focus goes to the focused button", SDLK_RETURN, kKeyAndPad, true, 1, 0},
        {"Enter with a focus skips a key-only binding", SDLK_RETURN, kKeyOnly, true, 1, 0},
        {"Enter without a focus reaches a button bound to Enter and A once", SDLK_RETURN, kKeyAndPad, false, 0, 1},
        {"Enter without a focus reaches a key-only binding", SDLK_RETURN, kKeyOnly, false, 0, 1},
        {"Escape, which the focus leaves alone, reaches a key-only binding", SDLK_ESCAPE, kKeyOnly, true, 0, 1},
        {"Escape reaches a button bound to Escape and B once", SDLK_ESCAPE, kKeyAndPad, true, 0, 1},
    };
    // Each case builds its own buttons and focus manager and removes them at the end, so no key
    // binding is left to answer in the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Button* focusedButton = addButton(20.0f, 200.0f);
        Button* bound = addButton(300.0f, 20.0f);
        const bool enter = c.symbol == SDLK_RETURN;
        bound->setKey(enter ? kKeyEnter : kKeyEscape, false, false, false);
        if (c.binding == kKeyAndPad)
            bound->setGamepadButton(enter ? kPadA : kPadB, false, false, false);
        Clicks focusedEvents, boundEvents;
        focusedButton->addAnyEventListener(FunctorWrapper(&focusedEvents, &Clicks::onEvent));
        bound->addAnyEventListener(FunctorWrapper(&boundEvents, &Clicks::onEvent));
        FocusManager grid;
        grid.addComponent(focusedButton, 0, 0);
        if (c.focusActive)
            grid.activate(true, false);

        tapKey(c.symbol);

        // Counts clicks only, because the two ways of reaching a button log different events
        // around the click.
        auto clicks = [](const Clicks& events) {
            return std::count(events.types.begin(), events.types.end(), kButtonClick);
        };
        EXPECT_EQ(clicks(focusedEvents), c.focusedClicks);
        EXPECT_EQ(clicks(boundEvents), c.boundClicks);
        grid.deactivate();
        grid.clear();
        // The buttons are removed and flushed before the logs their listeners point to go out of
        // scope at the end of the iteration.
        screen->removeChildAndRelease(focusedButton);
        screen->removeChildAndRelease(bound);
        flushReleasedObjects();
    }
}

}  // namespace
