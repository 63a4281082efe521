#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmar/platform/linux/DisplayLink.h"
#include "velmar/platform/linux/LifeCycleMapper.h"
#include "velmar/platform/linux/RefreshTimer.h"
#include "velmar/platform/linux/TouchTracker.h"

class InputDeviceReceiver;
class PlatformAppDelegate;
class TouchReceiver;
union SDL_Event;

// The application main loop on the main thread: SDL's events become the
// delegate's life-cycle callbacks and the touch receiver's touches, and a
// timer at the display's refresh rate drives the display links.
class PlatformApplication {
public:
    // Monotonic microseconds; injectable so that the refresh cadence can be
    // tested without sleeping.
    using Clock = std::function<uint64_t()>;

    explicit PlatformApplication(Clock clock = {});
    ~PlatformApplication();
    PlatformApplication(const PlatformApplication&) = delete;
    PlatformApplication& operator=(const PlatformApplication&) = delete;

    // The one live instance, or none.
    static PlatformApplication* shared();

    // Once, as the process ends and after every SDL user is gone: the last
    // subsystem shut down is not the end of SDL, whose session-bus link and
    // hints stay until SDL_Quit.
    static void shutDownForExit();

    // Starts SDL's event queue (which also turns SIGINT and SIGTERM into a
    // quit). `run` calls it when it was not called.
    bool init(std::string* error);
    // Launches, then runs the loop until the application has terminated.
    // Answers 0, or 1 when the event queue cannot be started.
    int run(PlatformAppDelegate& delegate);

    // The pieces of `run`: the launch callbacks, then one pass of the loop
    // that waits at most `maxWaitMilliseconds` for an event or the next
    // refresh. A pass answers false once the application has terminated.
    void launch(PlatformAppDelegate& delegate);
    bool pumpOnce(int maxWaitMilliseconds);

    // Any thread: the loop terminates the application at its next pass.
    void requestQuit();
    // Any thread.
    bool isActive() const;
    LifeCycleMapper::State state() const;

    DisplayLink* addDisplayLink(std::function<void()> callback);
    void setRefreshRate(int refreshesPerSecond);
    int refreshRate() const { return refresh_.rate(); }

    void setTouchReceiver(TouchReceiver* receiver) { touchReceiver_ = receiver; }
    // Keys, the mouse and game controllers. While one is set, the mouse no
    // longer doubles as a finger.
    void setInputDeviceReceiver(InputDeviceReceiver* receiver) { inputReceiver_ = receiver; }

    uint64_t now() const { return clock_(); }

private:
    void handleEvent(const SDL_Event& event);
    void handleFinger(const SDL_Event& event);
    void cancelTouches();
    void fireDisplayLinks();

    Clock clock_;
    bool eventsStarted_ = false;
    std::unique_ptr<LifeCycleMapper> lifeCycle_;
    std::atomic<bool> quitRequested_{false};
    RefreshTimer refresh_;
    std::vector<std::unique_ptr<DisplayLink>> displayLinks_;
    TouchTracker touches_;
    TouchReceiver* touchReceiver_ = nullptr;
    InputDeviceReceiver* inputReceiver_ = nullptr;
};
