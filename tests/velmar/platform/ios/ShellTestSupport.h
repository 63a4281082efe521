#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ThreadSignal.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/ios/ShellEnvironment.h"

// A clock the test moves by hand, a sleep that only records, and an
// application state the test switches.
struct FakeSystem {
    int64_t nowMicroseconds = 5000000000;  // far from 0, so that going back stays positive
    bool active = true;
    std::vector<uint64_t> sleeps;

    Time now() const
    {
        Time t;
        t.seconds = static_cast<uint64_t>(nowMicroseconds / 1000000);
        t.microseconds = static_cast<uint64_t>(nowMicroseconds % 1000000);
        return t;
    }
    void advance(int64_t microseconds) { nowMicroseconds += microseconds; }

    ShellEnvironment environment(const std::string& directory = "/tmp")
    {
        ShellEnvironment e;
        e.resourceDirectory = directory;
        e.documentsDirectory = directory;
        e.now = [this] { return now(); };
        e.sleepMicroseconds = [this](uint64_t microseconds) { sleeps.push_back(microseconds); };
        e.isApplicationActive = [this] { return active; };
        e.backgroundTimeRemaining = [] { return 1.0; };
        return e;
    }
};

// The engine view with its hand-over state in reach of the tests.
class TestView : public EAGLViewEngine {
public:
    using EAGLViewEngine::EAGLViewEngine;

    void setPresenting(bool on) { presenting = on; }
    // The viewport in pixels and the virtual screen it shows, as the
    // graphics object's screen metrics; the view's pixels per point.
    void setMetrics(int32_t viewportX, int32_t viewportWidth, int32_t viewportHeight, float screenWidth,
                    float screenHeight, float pointScale)
    {
        screenMetrics.viewportX = viewportX;
        screenMetrics.viewportY = 0;
        screenMetrics.viewportWidth = viewportWidth;
        screenMetrics.viewportHeight = viewportHeight;
        screenMetrics.screenWidth = screenWidth;
        screenMetrics.screenHeight = screenHeight;
        contentScale = pointScale;
    }
    void setPointScale(float pointScale) { contentScale = pointScale; }
    void joinBackground() { joinBackgroundThreads(); }
    ThreadSignal& updateGoSignal() { return updateGo; }
    ThreadSignal& renderGoSignal() { return renderGo; }
    ThreadSignal& vsyncGoSignal() { return vsyncSignal; }
    size_t stepMoveCount() const { return stepMoves.size(); }
};

// Whether the signal is (or becomes) set within a second; leaves it set.
inline bool isSignalled(ThreadSignal& signal)
{
    std::promise<void> woke;
    std::future<void> done = woke.get_future();
    std::thread waiter([&] {
        signal.wait();
        woke.set_value();
    });
    const bool set = done.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    if (!set)
        signal.signal();  // frees the waiter
    waiter.join();
    if (!set)
        signal.reset();
    return set;
}

// Counts the frame steps the shell drives and logs them in order.
class CountingApplication : public VelmarApplication {
public:
    int updates = 0;
    int prepares = 0;
    int draws = 0;
    int renders = 0;
    int finishes = 0;
    std::vector<std::string> log;

    void runUpdate() override
    {
        ++updates;
        log.push_back("update");
        VelmarApplication::runUpdate();
    }
    void prepareFrame() override
    {
        ++prepares;
        VelmarApplication::prepareFrame();
    }
    void prepareDraw() override
    {
        ++draws;
        VelmarApplication::prepareDraw();
    }
    void renderFrame() override
    {
        ++renders;
        log.push_back("render");
        VelmarApplication::renderFrame();
    }
    void finishFrame() override
    {
        ++finishes;
        log.push_back("finish");
        VelmarApplication::finishFrame();
    }
};
