/*
 * Tests the application loop that turns SDL events into life-cycle callbacks, touches and display
 * refreshes. The tests push events into SDL's queue and call pumpOnce(0), which handles them and
 * returns false once the application has ended. A Recorder acts as both delegate and touch
 * receiver, so its single log shows the order across the two. An injected clock makes the refresh
 * times exact, and one test runs the real loop and stops it from another thread.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "velmar/platform/linux/PlatformAppDelegate.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/TouchReceiver.h"

namespace {

// Life-cycle callbacks and touches in one log, so their order shows.
class Recorder : public PlatformAppDelegate, public TouchReceiver {
public:
    std::vector<std::string> log;
    // Runs inside the launch callback, before the application becomes active.
    std::function<void(PlatformApplication&)> onLaunch;

    void applicationDidFinishLaunching(PlatformApplication& application) override
    {
        log.push_back("launch");
        if (onLaunch)
            onLaunch(application);
    }
    void applicationWillResignActive() override { log.push_back("resign"); }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    void applicationDidBecomeActive() override { log.push_back("active"); }
    void applicationWillTerminate() override { log.push_back("terminate"); }

    void touchesBegan(const PlatformTouch* t, int n) override { add("began", t, n); }
    void touchesMoved(const PlatformTouch* t, int n) override { add("moved", t, n); }
    void touchesEnded(const PlatformTouch* t, int n) override { add("ended", t, n); }
    void touchesCancelled(const PlatformTouch* t, int n) override { add("cancelled", t, n); }

private:
    void add(const char* phase, const PlatformTouch* touches, int count)
    {
        for (int i = 0; i < count; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "%s %g,%g from %g,%g", phase, touches[i].x, touches[i].y,
                          touches[i].previousX, touches[i].previousY);
            log.push_back(text);
        }
    }
};

// SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
// value on failure.
void pushWindowEvent(Uint8 what, Uint32 windowId = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = windowId;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// The coordinates are fractions of the window from 0 to 1, as SDL reports fingers. The finger id
// is always 0, so successive calls describe one finger.
void pushFinger(Uint32 type, SDL_TouchID device, float x, float y, Uint32 windowId)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = device;
    event.tfinger.fingerId = 0;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.windowID = windowId;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Hands out the entries and leaves the log empty, so the next check sees only what came later.
std::vector<std::string> take(std::vector<std::string>& log)
{
    std::vector<std::string> out;
    out.swap(log);
    return out;
}

}  // namespace

TEST(PlatformApplication, DisplayLinksFireOncePerRefreshOfTheInjectedClock)
{
    uint64_t now = 0;
    // The clock is in microseconds. The lambda reads now by reference, so the test moves time by
    // assigning to it.
    PlatformApplication application([&] { return now; });
    ASSERT_TRUE(application.init(nullptr));
    Recorder recorder;
    application.launch(recorder);

    int fires = 0;
    DisplayLink* link = application.addDisplayLink([&] { ++fires; });
    int onceFires = 0;
    // Declared ahead of its link so that the callback can reach it by reference. The link is
    // invalidated while it is firing, which the application must allow.
    DisplayLink* once = nullptr;
    once = application.addDisplayLink([&] {
        ++onceFires;
        once->invalidate();
    });

    // 60 Hz from 0: refreshes at 16666, 33333, 50000, ...
    struct Step {
        uint64_t at;
        // Asking twice at 16666 fires only once. The jump from 33333 to 200000 passes ten
        // refreshes but gives a single fire, with no catching up. The next one is due at 216666,
        // on the original 60 Hz grid.
        int fires;
    } steps[] = {{0, 0}, {16665, 0}, {16666, 1}, {16666, 1}, {33333, 2}, {200000, 3}, {200001, 3}, {216666, 4}};
    for (const Step& step : steps) {
        now = step.at;
        EXPECT_TRUE(application.pumpOnce(0));
        EXPECT_EQ(fires, step.fires) << "at " << step.at;
    }
    EXPECT_EQ(onceFires, 1);

    link->invalidate();
    // Several refreshes later the invalidated link must stay silent.
    now = 300000;
    application.pumpOnce(0);
    EXPECT_EQ(fires, 4);
}

TEST(PlatformApplication, WindowEventsDriveTheLifeCycle)
{
    PlatformApplication application;
    ASSERT_TRUE(application.init(nullptr));
    Recorder recorder;
    EXPECT_FALSE(application.isActive());
    application.launch(recorder);
    EXPECT_EQ(take(recorder.log), (std::vector<std::string>{"launch", "active"}));
    EXPECT_TRUE(application.isActive());

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(application.pumpOnce(0));
    EXPECT_EQ(take(recorder.log), (std::vector<std::string>{"resign"}));
    EXPECT_FALSE(application.isActive());

    // Three events in one pass. The focus was already lost, so minimizing adds only "background"
    // with no second "resign", and "active" waits for the focus to return.
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(application.pumpOnce(0));
    EXPECT_EQ(take(recorder.log), (std::vector<std::string>{"background", "foreground", "active"}));
    EXPECT_TRUE(application.isActive());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // Quitting while active passes through resign and background before terminate, and the pump
    // returns false.
    EXPECT_FALSE(application.pumpOnce(0));
    EXPECT_EQ(take(recorder.log), (std::vector<std::string>{"resign", "background", "terminate"}));
    EXPECT_EQ(application.state(), LifeCycleMapper::State::terminated);
    // Stays false once terminated, so a loop that asks again still ends.
    EXPECT_FALSE(application.pumpOnce(0));
}

TEST(PlatformApplication, QuitRequestedFromAnotherThreadEndsTheRunLoop)
{
    PlatformApplication application;
    EXPECT_EQ(PlatformApplication::shared(), &application);
    Recorder recorder;
    std::thread quitter;
    // The thread starts during launch, so its request may arrive before or after the loop begins
    // to wait; both must work.
    recorder.onLaunch = [&](PlatformApplication& app) { quitter = std::thread([&app] { app.requestQuit(); }); };
    // The loop waits up to 100 ms a pass with no display link; the request
    // must wake it rather than be missed.
    EXPECT_EQ(application.run(recorder), 0);
    // A std::thread that is still joinable when destroyed ends the process, so it is joined before
    // any later check.
    quitter.join();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"launch", "active", "resign", "background", "terminate"}));
}

TEST(PlatformApplication, FingersBecomeTouchesInPointsAndFocusLossCancelsThem)
{
    // SDL reads this when the video subsystem starts, so it has to be set before that. The
    // offscreen driver needs no display.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    PlatformApplication application;
    ASSERT_TRUE(application.init(nullptr));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The size matters for the expected points: 0.5 of 320 and 0.25 of 240 give 160,60.
    SDL_Window* window = SDL_CreateWindow("touch", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const Uint32 id = SDL_GetWindowID(window);

    Recorder recorder;
    application.setTouchReceiver(&recorder);
    application.launch(recorder);
    application.pumpOnce(0);
    // Drops the launch entries, so the next check begins with the touches.
    take(recorder.log);

    pushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0.5f, 0.25f, id);
    pushFinger(SDL_FINGERMOTION, SDL_MOUSE_TOUCHID, 0.75f, 0.5f, id);
    // A device SDL does not know as a touch screen (a trackpad reports pad
    // positions), and a window that does not exist: both dropped.
    pushFinger(SDL_FINGERDOWN, 12345, 0.1f, 0.1f, id);
    pushFinger(SDL_FINGERMOTION, SDL_MOUSE_TOUCHID, 0.1f, 0.1f, id + 100);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id);
    // Its release arrives after the cancel and is dropped.
    pushFinger(SDL_FINGERUP, SDL_MOUSE_TOUCHID, 0.75f, 0.5f, id);
    application.pumpOnce(0);
    // Losing focus cancels the touch before "resign" is reported. The cancel repeats the last
    // position, 240,120, as its previous one.
    EXPECT_EQ(take(recorder.log), (std::vector<std::string>{"began 160,60 from 160,60", "moved 240,120 from 160,60",
                                                            "cancelled 240,120 from 240,120", "resign"}));

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, id);
    pushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0.0f, 1.0f, id);
    // The release carries a new position without a motion event before it, so the touch ends at
    // 320,240 with 0,240 as its previous point.
    pushFinger(SDL_FINGERUP, SDL_MOUSE_TOUCHID, 1.0f, 1.0f, id);
    application.pumpOnce(0);
    EXPECT_EQ(take(recorder.log),
              (std::vector<std::string>{"active", "began 0,240 from 0,240", "ended 320,240 from 0,240"}));

    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
