// The whole shell on SDL's off-screen video driver: launch, a click on the
// window reaching the application on the update thread, and the quit.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ShellGLTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/GestureListener.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/NativeKeyboard.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/ios/ViewController.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/SDLTextInput.h"
#include "velmar/platform/linux/SDLWindowContext.h"
#include "velmar/services/INotificationServices.h"

namespace {

constexpr std::chrono::seconds kLimit{20};

std::mutex logLock;
std::vector<std::string> applicationLog;

void note(const std::string& line)
{
    std::lock_guard<std::mutex> guard(logLock);
    applicationLog.push_back(line);
}

size_t noted()
{
    std::lock_guard<std::mutex> guard(logLock);
    return applicationLog.size();
}

class RecordingApplication : public VelmarApplication {
public:
    int32_t handleInputEvent(InputEvent* event) override
    {
        note("type " + std::to_string(event->type) + " phase " + std::to_string(event->phase) + " taps " + std::to_string(event->tapCount) + " at " +
             std::to_string(static_cast<int>(event->x)) + "," + std::to_string(static_cast<int>(event->y)));
        return VelmarApplication::handleInputEvent(event);
    }
    void onQuit() override { note("quit"); }
};

void pushMouseButton(Uint32 type, Uint32 windowId, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = windowId;
    event.button.which = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST(ProgramShellGLTest, AClickOnTheWindowReachesTheApplicationAndQuitEndsItCleanly)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);  // no sound card on test machines
    applicationLog.clear();
    PlatformApplication platform;
    std::string error;
    ASSERT_TRUE(platform.init(&error)) << error;

    EngineHooks hooks;
    hooks.createApplication = [] { return new RecordingApplication(); };
    hooks.configureEngine = [] { setFrameRate(60); };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = "/tmp";
    environment.documentsDirectory = "/tmp";
    // The launch and splash waits only slow the test down.
    environment.sleepMicroseconds = [](uint64_t microseconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(microseconds, 2000)));
    };
    PlatformOptions options;
    options.width = 320;
    options.height = 240;
    AppController controller(options, hooks, environment);
    platform.launch(controller);
    ASSERT_EQ(controller.getLaunchError(), "");
    auto* window = dynamic_cast<SDLWindowContext*>(controller.getWindow());
    ASSERT_NE(window, nullptr) << "the off-screen driver should give a window";
    EAGLViewEngine* view = controller.getViewController()->getGlView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pumpUntil(platform, [&] { return view->glEngine() != nullptr; }, kLimit));
    // Text fields type through SDL's text input; the view made the default
    // recognisers: three for each of 2 to 5 fingers, a pinch and a swipe.
    EXPECT_NE(dynamic_cast<SDLTextInput*>(currentNativeKeyboard), nullptr);
    EXPECT_EQ(gestureListeners.size(), 14u);

    const Uint32 windowId = SDL_GetWindowID(window->window());
    // The shell installs the pointer back end, so the click arrives as pointer
    // records, not as a finger made from the mouse.
    pushMouseButton(SDL_MOUSEBUTTONDOWN, windowId, 160, 120);
    pushMouseButton(SDL_MOUSEBUTTONUP, windowId, 160, 120);
    EXPECT_TRUE(pumpUntil(platform, [] { return noted() >= 2; }, kLimit));

    platform.requestQuit();
    EXPECT_FALSE(pumpUntil(platform, [] { return false; }, kLimit));
    EXPECT_TRUE(engineFinished.load());
    EXPECT_EQ(controller.getViewController(), nullptr);
    EXPECT_EQ(dynamic_cast<SDLTextInput*>(currentNativeKeyboard), nullptr) << "gone with the view";

    // The window's middle, in the 480 x 360 units of a 320 x 240 surface, y up.
    std::lock_guard<std::mutex> guard(logLock);
    EXPECT_EQ(applicationLog, (std::vector<std::string>{"type 26 phase 0 taps 1 at 240,180",
                                                         "type 26 phase 1 taps 1 at 240,180", "quit"}));
}

TEST(ProgramShellGLTest, WithoutAUsableGLContextTheLaunchFailsAndSaysWhy)
{
    PlatformApplication platform;
    std::string error;
    ASSERT_TRUE(platform.init(&error)) << error;
    EngineHooks hooks;
    bool created = false;
    hooks.createApplication = [&created] {
        created = true;
        return new VelmarApplication();
    };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.sleepMicroseconds = [](uint64_t) {};
    PlatformOptions options;
    options.headless = true;
    options.maxApiVersion = 10;  // nothing at or below ES 1 is offered
    AppController controller(options, hooks, environment);
    // The desktop has no push service: the launch reports the failure, never a token.
    class Registration : public Object {
    public:
        std::vector<int32_t> events;
        void onEvent(Event* event = nullptr) { events.push_back(event->type); }
    } registration;
    currentNotificationServices->addAnyEventListener(FunctorWrapper(&registration, &Registration::onEvent));
    platform.launch(controller);
    currentNotificationServices->removeListenersOfObject(&registration);
    EXPECT_EQ(registration.events, std::vector<int32_t>{INotificationServices::kRegistrationFailedEvent});
    EXPECT_EQ(currentNotificationServices->getDeviceToken(), "");
    EXPECT_NE(controller.getLaunchError().find("headless"), std::string::npos) << controller.getLaunchError();
    EXPECT_EQ(controller.getWindow(), nullptr);
    EXPECT_FALSE(pumpUntil(platform, [] { return false; }, kLimit));  // the loop ends by itself
    EXPECT_FALSE(created);
}

}  // namespace
