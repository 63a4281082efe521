/*
 * Runs the application's main loop over SDL. Each pass of pumpOnce waits for an event or the next
 * refresh, drains the event queue, acts on a requested quit and then, if a refresh is due, updates
 * input and fires the display links. Events go to the life-cycle mapper, the touch tracker or the
 * input receiver, all on the thread that runs the loop. launch must come before life-cycle events
 * can have an effect; a quit that arrives earlier is kept until then.
 */
#include "velmar/platform/linux/PlatformApplication.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>

#include "velmar/platform/linux/InputDeviceReceiver.h"
#include "velmar/platform/linux/PlatformAppDelegate.h"
#include "velmar/platform/linux/TouchReceiver.h"

namespace {

std::atomic<PlatformApplication*> sharedApplication{nullptr};

// Until told the display's rate, the refresh is a 60 Hz timer.
constexpr int defaultRefreshRate = 60;

// The steady clock doesn't jump when the system time is set, so refresh intervals stay even.
uint64_t steadyMicroseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

PlatformApplication::PlatformApplication(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steadyMicroseconds)), refresh_(defaultRefreshRate)
{
    // The latest instance constructed becomes the shared one.
    sharedApplication.store(this);
}

PlatformApplication::~PlatformApplication()
{
    PlatformApplication* self = this;
    // Clears the shared pointer only if it still names this instance, so destroying an older one
    // leaves a newer one registered. The local copy is needed because a failed exchange overwrites
    // its first argument.
    sharedApplication.compare_exchange_strong(self, nullptr);
    if (eventsStarted_)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void PlatformApplication::shutDownForExit()
{
    SDL_Quit();
}

PlatformApplication* PlatformApplication::shared()
{
    return sharedApplication.load();
}

bool PlatformApplication::init(std::string* error)
{
    // A repeated call must not start the subsystem again: SDL counts the starts, and the
    // destructor gives back just one.
    if (eventsStarted_)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error != nullptr)
            *error = std::string("the event queue cannot start: ") + SDL_GetError();
        return false;
    }
    eventsStarted_ = true;
    return true;
}

int PlatformApplication::run(PlatformAppDelegate& delegate)
{
    std::string error;
    if (!init(&error)) {
        std::fprintf(stderr, "platform: %s\n", error.c_str());
        return 1;
    }
    launch(delegate);
    while (pumpOnce(100)) {
    }
    return 0;
}

void PlatformApplication::launch(PlatformAppDelegate& delegate)
{
    // A second launch is ignored, and the first delegate stays in use.
    if (lifeCycle_)
        return;
    // The mapper is stored before its launch runs, so state() and isActive() already reach it from
    // inside the launch callbacks.
    lifeCycle_ = std::make_unique<LifeCycleMapper>(delegate);
    lifeCycle_->launch(*this);
}

bool PlatformApplication::pumpOnce(int maxWaitMilliseconds)
{
    if (lifeCycle_ && lifeCycle_->hasTerminated())
        return false;

    // Zero or a negative limit means a pass that only polls.
    uint64_t waitMicroseconds = maxWaitMilliseconds > 0 ? static_cast<uint64_t>(maxWaitMilliseconds) * 1000u : 0;
    const uint64_t untilRefresh = refresh_.microsecondsUntilDue(now());
    if (untilRefresh < waitMicroseconds)
        waitMicroseconds = untilRefresh;
    // A pending quit must not sit out the wait.
    if (quitRequested_.load())
        waitMicroseconds = 0;

    if (eventsStarted_) {
        // With a limit of 100 ms and a refresh due in 5200 microseconds, the wait is (5200 + 999)
        // / 1000 = 6 ms. Without the event queue there is no wait at all, and the pass goes
        // straight on to the quit and refresh checks.
        SDL_Event event;
        // Rounded up, so that the wait never ends just before the refresh.
        const int waitMilliseconds = static_cast<int>((waitMicroseconds + 999u) / 1000u);
        const bool got = waitMilliseconds > 0 ? SDL_WaitEventTimeout(&event, waitMilliseconds) == 1
                                              : SDL_PollEvent(&event) == 1;
        if (got) {
            handleEvent(event);
            // Everything already queued is handled before the refresh, so the display links work
            // from the newest input.
            while (SDL_PollEvent(&event) == 1)
                handleEvent(event);
        }
    }
    // The order of the test matters: the flag is cleared only once a mapper exists, so a quit
    // requested before launch survives until the first pass after it.
    if (lifeCycle_ && quitRequested_.exchange(false))
        lifeCycle_->quit();
    if (lifeCycle_ && lifeCycle_->hasTerminated())
        return false;

    if (refresh_.poll(now())) {
        // Input comes first, so that the callbacks of this refresh see its result.
        if (inputReceiver_ != nullptr)
            inputReceiver_->refresh();
        fireDisplayLinks();
    }
    return !(lifeCycle_ && lifeCycle_->hasTerminated());
}

void PlatformApplication::requestQuit()
{
    // The flag is set before the event is pushed, so a loop woken by the event finds it. If the
    // push fails, the flag still takes effect once the current wait runs out.
    quitRequested_.store(true);
    // Wakes a loop that waits for events.
    if (eventsStarted_) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
}

bool PlatformApplication::isActive() const
{
    return lifeCycle_ && lifeCycle_->isActive();
}

LifeCycleMapper::State PlatformApplication::state() const
{
    return lifeCycle_ ? lifeCycle_->state() : LifeCycleMapper::State::notLaunched;
}

DisplayLink* PlatformApplication::addDisplayLink(std::function<void()> callback)
{
    // Each link has its own allocation, so the returned pointer stays good when the vector grows.
    // The application owns the link; the caller must not delete it.
    displayLinks_.push_back(std::make_unique<DisplayLink>(std::move(callback)));
    // The timer runs only while there are links to drive: the first one starts it, and
    // fireDisplayLinks stops it.
    if (!refresh_.isRunning())
        refresh_.start(now());
    return displayLinks_.back().get();
}

void PlatformApplication::setRefreshRate(int refreshesPerSecond)
{
    refresh_.setRate(refreshesPerSecond, now());
}

void PlatformApplication::fireDisplayLinks()
{
    bool anyValid = false;
    // By index: a callback may add a display link.
    for (size_t i = 0; i < displayLinks_.size(); ++i) {
        if (!displayLinks_[i]->isValid())
            continue;
        // Noted before the callback runs, so a link that invalidates itself while firing keeps the
        // timer going for one more refresh, which then finds no valid link and stops it.
        anyValid = true;
        displayLinks_[i]->fire();
    }
    if (!anyValid)
        refresh_.stop();
}

void PlatformApplication::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        if (lifeCycle_)
            lifeCycle_->quit();
        else
            quitRequested_.store(true);
        break;
    case SDL_WINDOWEVENT:
        if (!lifeCycle_)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Touches and input are released before the mapper hears of the loss, so the receivers
            // are done before the delegate's callbacks run. Minimising keeps the same order, and
            // if the focus went first, no touch is cancelled twice.
            cancelTouches();
            if (inputReceiver_ != nullptr)
                inputReceiver_->focusLost();
            lifeCycle_->focusLost();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            lifeCycle_->focusGained();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            cancelTouches();
            if (inputReceiver_ != nullptr)
                inputReceiver_->focusLost();
            lifeCycle_->minimised();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            lifeCycle_->restored();
            break;
        default:
            break;
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        handleFinger(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        if (inputReceiver_ != nullptr)
            inputReceiver_->handleDeviceEvent(event);
        break;
    default:
        break;
    }
}

void PlatformApplication::handleFinger(const SDL_Event& event)
{
    const SDL_TouchFingerEvent& finger = event.tfinger;
    // With a pointer back end the mouse's own events carry it.
    if (finger.touchId == SDL_MOUSE_TOUCHID && inputReceiver_ != nullptr)
        return;
    // Trackpads report positions on the pad, not in the window.
    if (finger.touchId != SDL_MOUSE_TOUCHID && SDL_GetTouchDeviceType(finger.touchId) != SDL_TOUCH_DEVICE_DIRECT)
        return;
    // The window may already be gone when its queued finger event is handled; such an event is
    // dropped.
    SDL_Window* window = SDL_GetWindowFromID(finger.windowID);
    if (window == nullptr)
        return;
    // SDL gives finger positions as fractions of the window, from 0 to 1, so the tracker needs the
    // window's size along with them.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const TouchTracker::Phase phase = event.type == SDL_FINGERDOWN ? TouchTracker::Phase::began
                                      : event.type == SDL_FINGERUP ? TouchTracker::Phase::ended
                                                                   : TouchTracker::Phase::moved;
    PlatformTouch touch;
    // The tracker is fed even when no receiver is set, so it still knows of a finger already down
    // if a receiver is set later. A false answer means there is nothing to report.
    if (!touches_.handle(phase, finger.touchId, finger.fingerId, finger.x, finger.y, static_cast<float>(width),
                         static_cast<float>(height), touch))
        return;
    if (touchReceiver_ == nullptr)
        return;
    switch (phase) {
    case TouchTracker::Phase::began:
        touchReceiver_->touchesBegan(&touch, 1);
        break;
    case TouchTracker::Phase::moved:
        touchReceiver_->touchesMoved(&touch, 1);
        break;
    case TouchTracker::Phase::ended:
        touchReceiver_->touchesEnded(&touch, 1);
        break;
    }
}

void PlatformApplication::cancelTouches()
{
    std::vector<PlatformTouch> cancelled;
    // All cancelled touches reach the receiver in a single call, unlike the other phases, which
    // report one touch at a time.
    touches_.cancelAll(cancelled);
    if (touchReceiver_ != nullptr && !cancelled.empty())
        touchReceiver_->touchesCancelled(cancelled.data(), static_cast<int>(cancelled.size()));
}
