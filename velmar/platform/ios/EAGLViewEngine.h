#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/core/ThreadSignal.h"
#include "velmar/engine/core/Timer.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/platform/ios/EAGLView.h"
#include "velmar/platform/ios/EngineHooks.h"
#include "velmar/platform/ios/Finger.h"
#include "velmar/platform/linux/TouchReceiver.h"

class DisplayLink;
class InputEvent;
class PlatformApplication;
class VelmarApplication;
struct QueuedFunctor;

// The engine view. It starts and stops the engine, runs the update thread
// and the render thread, which take turns through three one-shot signals
// (update-go, render-go, vsync), drives them from the display refresh, runs
// the main thread's tick and the functor queues, maps the life cycle onto
// the application's hooks and turns touches into input records.
//
// The update thread runs a fixed step of one frame period and catches up
// with extra steps after lag; the render thread draws, releases the next
// update and then presents, so that update and presentation overlap.
class EAGLViewEngine : public EAGLView, public TouchReceiver {
public:
    static constexpr int32_t kFingerCount = 8;
    // Lag from which the backlog is forgotten instead of caught up.
    static constexpr int32_t kMaxCatchUpLagMicroseconds = 250000;
    static constexpr int32_t kSplashMicroseconds = 1500000;

    EAGLViewEngine(EngineHooks hooks, ShellEnvironment environment);
    ~EAGLViewEngine() override;

    // The view's initialiser, then eight free fingers and a 0.2 s tap window.
    bool initWithFrame(const Frame& frame, GLContext* glContext, PixelFormat pixelFormat, uint32_t depth,
                       bool preserveBackbuffer);

    // Main thread: the engine start, the threads and the display link (from
    // `platform`; none leaves the refresh to the caller).
    void startEngine(PlatformApplication* platform);
    // Main thread: ends the render loop and waits until the application is gone.
    void stopEngine();

    // The two engine threads.
    void bgThreadUpdate();
    void bgThreadRender();

    // Main thread, once per display refresh.
    void onVsync();
    // The main thread's tick: global event 8, then functor queues 0 and 1.
    void osThreadUpdate();
    void runFunctorInBackground(QueuedFunctor item);
    void runFunctorWithDataInBackground(QueuedFunctor item);

    // Life cycle, main thread: the application's hooks run on the update
    // thread before its next step.
    void onQuit();
    void onInterrupt();
    void onActivate();
    void onMinimize();
    void onMaximize();
    void onPushNotification();
    void update() {}

    void setTapCountDelay(float seconds) { tapCountDelay = seconds; }
    float getTapCountDelay() const { return tapCountDelay; }
    VelmarApplication* glEngine() const { return engine.load(); }
    void setGlEngine(VelmarApplication* application) { engine.store(application); }

    // Touches, main thread. Positions in view points, y down.
    void touchesBegan(const PlatformTouch* touches, int count) override;
    void touchesMoved(const PlatformTouch* touches, int count) override;
    void touchesEnded(const PlatformTouch* touches, int count) override;
    void touchesCancelled(const PlatformTouch* touches, int count) override;
    // The active finger nearest to the position, or none; its slot in `touchId`.
    Finger* getFinger(Vec2 position, int32_t* touchId);
    // View points to virtual screen units, y up.
    Vec2 convertCGPoint(Vec2 point) const;
    const Finger& getFingerRecord(int32_t slot) const { return fingers[slot]; }

    // ---- the pieces of the loops ----
    // Startup until the threads would start: paths, events 6, 7 and 0, the
    // engine configuration, the frame rate, the splash wait.
    void prepareEngineStart();
    // One pass of the update loop: input, the fixed step, the catch-up and
    // the frame preparation; ends by setting render-go.
    void runUpdateStep();
    // The render thread's start: the application, the main menu, the first frame.
    void createApplication();
    // One pass of the render loop.
    void runRenderStep();
    // The render thread's end: the update thread and background work end,
    // then the application is deleted.
    void finishRenderThread();
    void restartFrameReference();

    // How often the display refresh released a frame.
    int64_t getVsyncReleaseCount() const { return vsyncReleases.load(); }

protected:
    void startBackgroundThread(std::function<void()> work);
    void joinBackgroundThreads();
    void queueApplicationHook(void (VelmarApplication::*hook)());
    void pressTouch(const PlatformTouch& touch);
    void moveTouch(const PlatformTouch& touch);
    void releaseTouch(const PlatformTouch& touch);
    // Each touch of a batch through the handler; nothing before the engine exists.
    void handleTouches(const PlatformTouch* touches, int count, void (EAGLViewEngine::*handler)(const PlatformTouch&));

    EngineHooks hooks;
    Finger fingers[kFingerCount];
    float tapCountDelay = 0.2f;
    std::atomic<bool> rendering{false};
    std::atomic<VelmarApplication*> engine{nullptr};
    DisplayLink* displayLink = nullptr;

    ThreadSignal updateGo;
    ThreadSignal renderGo;
    ThreadSignal vsyncSignal;
    // Set by the update thread when it has ended.
    ThreadSignal updateFinished;
    std::atomic<bool> updateStop{false};
    std::atomic<bool> presenting{false};
    std::atomic<bool> frameDropped{false};
    bool vsyncToggle = true;
    bool tickToggle = false;
    std::atomic<int64_t> vsyncReleases{0};

    // When the current update step was due; the main thread restarts it.
    Timer frameReference;
    std::mutex frameReferenceLock;

    // The merged move of each finger in the current update step.
    ThreadLock touchLock;
    std::map<int32_t, InputEvent*> stepMoves;

    std::thread updateThread;
    std::thread renderThread;
    bool threadsStarted = false;
    bool ownsGestures = false;
    std::mutex backgroundLock;
    std::vector<std::thread> backgroundThreads;
};

// The one engine view, or none.
extern EAGLViewEngine* glView;
