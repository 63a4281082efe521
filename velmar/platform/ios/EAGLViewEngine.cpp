/*
 * Runs a two-thread frame loop and feeds it from the main thread. A frame passes from update to
 * render through render-go, waits there for a display refresh, and its drawing lets the next
 * update begin. Refreshes, life-cycle calls and touches arrive on the main thread; they reach the
 * application as signals, queued functors or input records filled under its input lock. The atomic
 * engine pointer tells every side whether an application exists. The view is initialised before
 * the engine starts, and stopping a started engine blocks until the render thread has ended the
 * update thread, joined the background work and deleted the application.
 */
#include "velmar/platform/ios/EAGLViewEngine.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/GestureListener.h"
#include "velmar/engine/input/Gestures.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/io/Files.h"
#include "velmar/platform/linux/DisplayLink.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/services/ICloud.h"

EAGLViewEngine* glView = nullptr;

namespace {

// Scales whole microseconds to seconds: 200000 gives 0.2, the unit of the tap delay.
double secondsBetween(const Time& earlier, const Time& later)
{
    return static_cast<double>(Timer::elapsedMicroseconds(earlier, later)) * 1e-6;
}

// Makes a directory ready for a file name to be appended directly. A path that already ends in a
// slash comes back unchanged, so no double slash appears; an empty one becomes a lone slash.
std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

EAGLViewEngine::EAGLViewEngine(EngineHooks engineHooks, ShellEnvironment shellEnvironment)
    : EAGLView(std::move(shellEnvironment)), hooks(std::move(engineHooks))
{
    // The parameter has been moved from by now, so the clock is read through the base's own
    // environment.
    frameReference.startTime = environment.now();
}

EAGLViewEngine::~EAGLViewEngine()
{
    if (threadsStarted)
        stopEngine();
    // Background work captures this view and its environment, so it has to end before the members
    // go, even when the engine threads never ran.
    joinBackgroundThreads();
    if (ownsGestures) {
        for (GestureListener* gesture : gestureListeners)
            delete gesture;
        gestureListeners.clear();
    }
    // A view initialised later may have taken over the global pointer; only this view's own entry
    // is cleared.
    if (glView == this)
        glView = nullptr;
}

bool EAGLViewEngine::initWithFrame(const Frame& viewFrame, GLContext* glContext, PixelFormat pixelFormat,
                                   uint32_t depth, bool preserveBackbuffer)
{
    // The base goes first: if it fails, the global view pointer, the fingers and the gesture list
    // are left as they were.
    if (!EAGLView::initWithFrame(viewFrame, glContext, pixelFormat, depth, preserveBackbuffer))
        return false;
    displayLink = nullptr;
    rendering = false;
    tapCountDelay = 0.2f;
    for (Finger& finger : fingers)
        finger = Finger();
    // The view that made the recognisers lets them go; another view made
    // meanwhile shares them.
    if (gestureListeners.empty()) {
        installDefaultGestures();
        ownsGestures = true;
    }
    glView = this;
    return true;
}

// ---- start and stop ------------------------------------------------------------

void EAGLViewEngine::prepareEngineStart()
{
    // finishRenderThread leaves the stop and finished flags set. Clearing them before the threads
    // exist lets an engine start again after a stop; otherwise the new update loop would end at
    // once.
    engine.store(nullptr);
    engineQuitting.store(false);
    engineFinished.store(false);
    updateStop.store(false);
    Timer splash;
    splash.startTime = environment.now();

    setResourceRoot(withTrailingSlash(environment.resourceDirectory));
    documentsDirectory = withTrailingSlash(environment.documentsDirectory);

    dispatchGlobalEvent(6);
    dispatchGlobalEvent(7);
    dispatchGlobalEvent(0);
    if (hooks.configureEngine)
        hooks.configureEngine();
    // With no base rate set, 30 is used. The cast cuts off any fraction.
    setFrameRate(baseFrameRate != 0.0f ? static_cast<int32_t>(baseFrameRate) : 30);

    // Startup work counts towards the splash time. If it took 400 ms, the sleep is 1500000 - 400 *
    // 1000 = 1100000 microseconds; from 1500 ms on there is none, so the difference never turns
    // negative.
    const int64_t elapsedMilliseconds =
        static_cast<int64_t>(Timer::elapsedMicroseconds(splash.startTime, environment.now()) / 1000u);
    // The splash screen stays at least 1.5 seconds.
    if (elapsedMilliseconds <= 1499)
        environment.sleepMicroseconds(static_cast<uint64_t>(kSplashMicroseconds - elapsedMilliseconds * 1000));
}

void EAGLViewEngine::startEngine(PlatformApplication* platform)
{
    if (threadsStarted)
        return;
    prepareEngineStart();
    // The context follows the graphics lock, so no thread keeps it current
    // outside the lock.
    threadsStarted = true;
    // threadsStarted is already true here because finishRenderThread reads it on the render thread
    // to decide whether an update thread must be waited for. The update thread starts first but
    // sleeps until the first frame has been handled.
    updateThread = std::thread([this] { bgThreadUpdate(); });
    renderThread = std::thread([this] { bgThreadRender(); });
    // Without a display link the caller has to call onVsync itself, or the render thread stays at
    // its refresh wait.
    if (platform != nullptr)
        displayLink = platform->addDisplayLink([this] { onVsync(); });
}

void EAGLViewEngine::stopEngine()
{
    // The flag is set before the signals below, so a render thread woken by them sees it and
    // leaves its loop instead of drawing.
    engineQuitting.store(true);
    if (displayLink != nullptr)
        displayLink->invalidate();
    displayLink = nullptr;
    if (threadsStarted) {
        // The render thread may wait for a frame or a refresh that no longer comes.
        renderGo.signal();
        vsyncSignal.signal();
        // Blocks the calling thread, looking once a millisecond. The render thread sets the flag
        // as its last act, after deleting the application, so the joins that follow are short.
        while (!engineFinished.load())
            environment.sleepMicroseconds(1000);
        if (renderThread.joinable())
            renderThread.join();
        if (updateThread.joinable())
            updateThread.join();
        threadsStarted = false;
    }
    releaseCloudDocuments();
}

// ---- update thread ---------------------------------------------------------------

void EAGLViewEngine::bgThreadUpdate()
{
    // The first update-go comes from the render thread after the first frame, so the application
    // has been created and updated once before this loop touches it.
    updateGo.wait();
    updateGo.reset();
    while (!updateStop.load()) {
        runUpdateStep();
        updateGo.wait();
        // The stop flag is tested after the reset. finishRenderThread sets the flag before it
        // signals, so even if its signal merges with a frame's and both are cleared here, the loop
        // still sees the stop.
        updateGo.reset();
    }
    // The life-cycle hooks queued before the stop, the quit hook last, still
    // run here: the render thread deletes the application only afterwards.
    drainFunctorQueue(kUpdateThreadQueue);
    updateFinished.signal();
}

void EAGLViewEngine::restartFrameReference()
{
    // The main thread restarts the reference on activation while the update thread may be
    // advancing it, hence the lock.
    std::lock_guard<std::mutex> guard(frameReferenceLock);
    frameReference.startTime = environment.now();
}

void EAGLViewEngine::runUpdateStep()
{
    VelmarApplication* application = engine.load();
    if (application == nullptr)
        return;
    // The reference advances in whole microseconds; any fraction of the period is cut off.
    const int32_t period = static_cast<int32_t>(frameMicroseconds);
    {
        std::lock_guard<std::mutex> guard(frameReferenceLock);
        // Moves the reference to the moment this step was due. What the clock shows beyond it
        // after the update is the lag.
        frameReference.addMicroseconds(period);
    }
    {
        // The move map is emptied under the input lock too, so that a move
        // never lands in a record the queue has already handed back.
        ThreadLock& inputLock = application->getInputLock();
        inputLock.lock();
        application->processInput();
        // Lock order is input lock, then touch lock, as in moveTouch. Reversing it in one place
        // could deadlock the main and update threads.
        touchLock.lock();
        stepMoves.clear();
        touchLock.unlock();
        inputLock.unlock();
    }
    drainFunctorQueue(kUpdateThreadQueue);
    application->runUpdate();

    int32_t lag = 0;
    {
        std::lock_guard<std::mutex> guard(frameReferenceLock);
        lag = Timer::shortElapsedMicroseconds(frameReference.startTime, environment.now());
        // A lag of exactly 250000 already counts as a stall. Zeroing it also skips the catch-up
        // loop below.
        if (lag >= kMaxCatchUpLagMicroseconds) {
            // A stall: the backlog is dropped, not caught up.
            frameReference.startTime = environment.now();
            lag = 0;
        }
    }
    float remaining = static_cast<float>(lag);
    // Catches up while more than half a period is missing. With a period of 33333 and a lag of
    // 100000, what remains goes 66667, 33334, 1: three extra steps. A lag of 16000 gives none.
    while (static_cast<double>(remaining) > static_cast<double>(frameMicroseconds) * 0.5) {
        {
            // The step just done will not be shown: its frame is prepared and finished without
            // being drawn. The render thread may still be presenting the previous frame, so the
            // graphics lock is needed.
            GraphicsLockGuard graphics;
            application->prepareFrame();
            application->finishFrame();
        }
        {
            std::lock_guard<std::mutex> guard(frameReferenceLock);
            frameReference.addMicroseconds(period);
        }
        drainFunctorQueue(kUpdateThreadQueue);
        remaining -= frameMicroseconds;
        application->runUpdate();
    }
    // Only the newest update is handed over for drawing. Nothing may touch the prepared frame
    // after render-go until the render thread sets update-go.
    application->prepareFrame();
    application->prepareDraw();
    renderGo.signal();
}

// ---- render thread -----------------------------------------------------------------

void EAGLViewEngine::bgThreadRender()
{
    createApplication();
    while (!engineQuitting.load())
        runRenderStep();
    finishRenderThread();
}

void EAGLViewEngine::createApplication()
{
    // Without an application the engine pointer stays null, and the render thread idles in
    // runRenderStep until the engine is stopped.
    VelmarApplication* application = hooks.createApplication ? hooks.createApplication() : nullptr;
    engine.store(application);
    gameApplication.store(application);
    if (application == nullptr) {
        logError(__FILE__, __func__, __LINE__, "the program gave no application object");
        return;
    }
    application->setState(-100);
    // The status bar follows the interface rotation on a phone; a desktop has none.
    restartFrameReference();
    // This first update runs on the render thread, which is free of conflict because the update
    // thread is still waiting. The reference was restarted just before, so the time spent creating
    // the application does not count as lag.
    application->runUpdate();
    application->prepareFrame();
    application->prepareDraw();
    // The first frame is drawn before the update thread runs.
    renderGo.signal();
}

void EAGLViewEngine::runRenderStep()
{
    VelmarApplication* application = engine.load();
    // Polls instead of waiting on a signal, so a pending render-go is kept for when the
    // application is active again and a quit is noticed within about a millisecond.
    if (application == nullptr || !environment.isApplicationActive()) {
        environment.sleepMicroseconds(1000);
        return;
    }
    renderGo.wait();
    renderGo.reset();
    // Waited for after render-go: a refresh that came while the frame was being prepared is still
    // set, and the frame is then drawn without waiting for another.
    vsyncSignal.wait();
    vsyncSignal.reset();
    // stopEngine sets both signals just to wake this thread, so there may be no prepared frame
    // behind them.
    if (engineQuitting.load())
        return;
    if (frameDropped.load()) {
        // The last refresh came while presenting: finish this frame unseen.
        {
            GraphicsLockGuard graphics;
            application->finishFrame();
        }
        // A dropped frame must release the update thread too, or both threads would wait for each
        // other.
        updateGo.signal();
    } else {
        // Taken before the graphics lock; code that needs both has to keep this order.
        resizeLock.lock();
        rendering = true;
        {
            GraphicsLockGuard graphics;
            application->renderFrame();
            application->finishFrame();
            if (hooks.frameDrawn)
                hooks.frameDrawn();
        }
        rendering = false;
        // The next update step runs while this frame is presented.
        updateGo.signal();
        rendering = true;
        {
            GraphicsLockGuard graphics;
            // onVsync copies this flag into frameDropped: a refresh that arrives during the
            // present marks the next frame as late.
            presenting = true;
            // Asked again because the application may have become inactive while the frame was
            // drawn.
            if (environment.isApplicationActive())
                swapBuffers();
            presenting = false;
        }
        rendering = false;
        resizeLock.unlock();
    }
    if (hooks.frameFinished)
        hooks.frameFinished();
}

void EAGLViewEngine::finishRenderThread()
{
    // Set before the signal, so the update thread cannot wake, miss the stop and wait again.
    updateStop.store(true);
    updateGo.signal();
    VelmarApplication* application = engine.load();
    // When the loop pieces are called without the threads, nobody would set the signal and the
    // wait would not end.
    if (threadsStarted)
        updateFinished.wait();
    updateFinished.reset();
    // Work on other threads may still call into the application.
    joinBackgroundThreads();
    // The pointers are cleared before the deletion, so code that checks them finds no application
    // rather than a dying one. Deleting null is harmless when none was created.
    engine.store(nullptr);
    gameApplication.store(nullptr);
    delete application;
    // Comes last: stopEngine takes it to mean that the application is gone.
    engineFinished.store(true);
}

// ---- display refresh and the main thread's tick ----------------------------------------

void EAGLViewEngine::onVsync()
{
    tickToggle = !tickToggle;
    const bool oldVsyncToggle = vsyncToggle;
    vsyncToggle = !vsyncToggle;
    // Overwritten at each refresh, including those that release no frame, so the render thread
    // sees the state at the latest one.
    frameDropped = presenting.load();
    // Below 45 frames per second only every second refresh releases a frame.
    if (!oldVsyncToggle || framesPerSecond >= 45.0f) {
        // The toggle starts true, so at 30 frames per second refreshes 2, 4 and 6 release a frame,
        // while the tick below runs on 1, 3 and 5. From 45 up each refresh releases one.
        ++vsyncReleases;
        vsyncSignal.signal();
    }
    if (tickToggle)
        osThreadUpdate();
}

void EAGLViewEngine::osThreadUpdate()
{
    if (engine.load() == nullptr || engineQuitting.load() || engineFinished.load())
        return;
    dispatchGlobalEvent(8);
    while (hasQueuedFunctors(kBackgroundQueue)) {
        // std::function needs a copyable callable; sharing the item meets that whatever its own
        // copy rules, and the thread then moves it out.
        auto item = std::make_shared<QueuedFunctor>(popQueuedFunctor(kBackgroundQueue));
        const bool withData = item->data != nullptr;
        startBackgroundThread([this, item, withData] {
            if (withData)
                runFunctorWithDataInBackground(std::move(*item));
            else
                runFunctorInBackground(std::move(*item));
        });
    }
    drainFunctorQueue(kMainThreadQueue);
}

void EAGLViewEngine::runFunctorInBackground(QueuedFunctor item)
{
    // Events 9 and 10 bracket the item and are dispatched on the thread that runs it.
    dispatchGlobalEvent(9);
    item.run();
    dispatchGlobalEvent(10);
}

void EAGLViewEngine::runFunctorWithDataInBackground(QueuedFunctor item)
{
    dispatchGlobalEvent(9);
    // Runs the Data call and deletes the payload.
    item.run();
    dispatchGlobalEvent(10);
}

void EAGLViewEngine::startBackgroundThread(std::function<void()> work)
{
    try {
        // The thread gets a copy of the work, so the handler below still has it to run when no
        // thread can be created.
        std::thread thread(work);
        std::lock_guard<std::mutex> guard(backgroundLock);
        backgroundThreads.push_back(std::move(thread));
    } catch (const std::system_error& error) {
        // No thread to be had: run it here rather than lose it.
        logError(__FILE__, __func__, __LINE__, "cannot start a background thread (%s); running it here",
                 error.what());
        work();
    }
}

void EAGLViewEngine::joinBackgroundThreads()
{
    // Joins outside the lock because running work may itself start another thread, which needs the
    // lock. Such late threads land in the emptied list, so the loop repeats until a pass finds
    // nothing.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(backgroundLock);
            threads.swap(backgroundThreads);
        }
        if (threads.empty())
            return;
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
}

// ---- life cycle ----------------------------------------------------------------------

void EAGLViewEngine::queueApplicationHook(void (VelmarApplication::*hook)())
{
    // Without an application the hook is dropped, not kept for a later one.
    VelmarApplication* application = engine.load();
    if (application != nullptr)
        queueFunctor(kUpdateThreadQueue, FunctorWrapper(application, hook));
}

// Only queues the hook. Called before stopEngine, it is still run by the update thread's last
// drain.
void EAGLViewEngine::onQuit()
{
    queueApplicationHook(&VelmarApplication::onQuit);
}

void EAGLViewEngine::onInterrupt()
{
    VelmarApplication* application = engine.load();
    if (application == nullptr)
        return;
    // Holds the main thread until the render thread is outside a draw or present.
    while (rendering.load())
        environment.sleepMicroseconds(25);
    queueApplicationHook(&VelmarApplication::onInterrupt);
    // The queued hook and this asynchronous one run on different threads, with no fixed order
    // between them.
    startBackgroundThread([application] { application->onInterruptAsync(); });
}

void EAGLViewEngine::onActivate()
{
    // The time spent inactive is not caught up.
    restartFrameReference();
}

void EAGLViewEngine::onMinimize()
{
    VelmarApplication* application = engine.load();
    if (application == nullptr)
        return;
    queueApplicationHook(&VelmarApplication::onMinimize);
    ShellEnvironment* shell = &environment;
    // The raw pointers stay valid because finishRenderThread joins this thread before deleting the
    // application, and the view joins it before its environment goes. A stop therefore waits until
    // the background task ends.
    startBackgroundThread([application, shell] {
        application->onMinimizeAsync();
        while (application->isBackgroundTaskRunning()) {
            std::printf("async task running in background - time remaining: %f\n",
                        shell->backgroundTimeRemaining());
            shell->sleepMicroseconds(static_cast<uint64_t>(frameSeconds * 1e6f));
        }
        std::printf("async task done running in background\n");
    });
}

void EAGLViewEngine::onMaximize()
{
    queueApplicationHook(&VelmarApplication::onMaximize);
}

void EAGLViewEngine::onPushNotification()
{
    queueApplicationHook(&VelmarApplication::onPushNotification);
}

// ---- touches ---------------------------------------------------------------------------

Vec2 EAGLViewEngine::convertCGPoint(Vec2 point) const
{
    const float scale = contentScale;
    const float vx = static_cast<float>(screenMetrics.viewportX);
    const float vy = static_cast<float>(screenMetrics.viewportY);
    const float vw = static_cast<float>(screenMetrics.viewportWidth);
    const float vh = static_cast<float>(screenMetrics.viewportHeight);
    const float w = screenMetrics.screenWidth;
    const float h = screenMetrics.screenHeight;
    // Without a viewport the division below has no meaning, so the touch maps to the origin.
    if (vw <= 0.0f || vh <= 0.0f)
        return Vec2{0.0f, 0.0f};
    // Points become pixels, then a share of the viewport, then screen units. With scale 2, a 640
    // by 960 viewport at 0,0 and a 320 by 480 screen, point (100, 50) gives x 100 and y 50;
    // unrotated the result is (100, 430), at 90 it is (50, 100), at -90 (430, 220).
    const float x = (point.x * scale - vx) / vw * w;
    const float y = (point.y * scale - vy) / vh * h;
    const float r = interfaceRotation;
    if (std::fabs(r - 90.0f) <= 0.01f)
        return Vec2{y, x};
    if (std::fabs(r + 90.0f) <= 0.01f)
        return Vec2{h - y, w - x};
    if (std::fabs(r) <= 0.01f)
        return Vec2{x, h - y};
    return Vec2{x, y};
}

// Compares squared distances, so no root is needed: offsets of 30 and 40 give 2500. The starting
// limit of 999999 leaves out fingers about 1000 units away or more. When none matches, touchId is
// left untouched.
Finger* EAGLViewEngine::getFinger(Vec2 position, int32_t* touchId)
{
    int32_t best = -1;
    float bestDistance = 999999.0f;
    for (int32_t i = 0; i < kFingerCount; ++i) {
        if (!fingers[i].active)
            continue;
        const float dx = fingers[i].position.x - position.x;
        const float dy = fingers[i].position.y - position.y;
        const float distance = dx * dx + dy * dy;
        // Strictly nearer only: ties go to the lower slot.
        if (best < 0 ? distance <= bestDistance : distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return nullptr;
    if (touchId != nullptr)
        *touchId = best;
    return &fingers[best];
}

void EAGLViewEngine::handleTouches(const PlatformTouch* touches, int count,
                                   void (EAGLViewEngine::*handler)(const PlatformTouch&))
{
    // The handlers use the engine pointer without checking it again. This holds because stopEngine
    // runs on the same main thread and cannot begin in the middle of a batch.
    if (engine.load() == nullptr || touches == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        (this->*handler)(touches[i]);
}

void EAGLViewEngine::touchesBegan(const PlatformTouch* touches, int count)
{
    handleTouches(touches, count, &EAGLViewEngine::pressTouch);
}

void EAGLViewEngine::touchesMoved(const PlatformTouch* touches, int count)
{
    handleTouches(touches, count, &EAGLViewEngine::moveTouch);
}

void EAGLViewEngine::touchesEnded(const PlatformTouch* touches, int count)
{
    handleTouches(touches, count, &EAGLViewEngine::releaseTouch);
}

// A cancelled touch frees its slot and queues a release just like a lifted one.
void EAGLViewEngine::touchesCancelled(const PlatformTouch* touches, int count)
{
    touchesEnded(touches, count);
}

void EAGLViewEngine::pressTouch(const PlatformTouch& touch)
{
    VelmarApplication* application = engine.load();
    const Vec2 p = convertCGPoint(Vec2{touch.x, touch.y});
    // Takes the lowest free slot; when all eight are in use, the last one, slot 7, is taken over.
    int32_t slot = kFingerCount - 1;
    for (int32_t i = 0; i < kFingerCount; ++i) {
        if (!fingers[i].active) {
            slot = i;
            break;
        }
    }
    Finger& finger = fingers[slot];
    const Time now = environment.now();
    // A count above 1 means a quick tap came before in this slot. It lasts only if this press
    // follows the previous press within the tap delay and lies within 30 units on each axis. The
    // old time and position are needed here, so they are overwritten afterwards.
    if (finger.tapCount > 1 &&
        (secondsBetween(finger.lastPressTime, now) > static_cast<double>(tapCountDelay) ||
         std::fabs(p.x - finger.position.x) > 30.0f || std::fabs(p.y - finger.position.y) > 30.0f))
        finger.tapCount = 1;
    finger.active = true;
    finger.moved = false;
    finger.moveSeen = false;
    finger.lastPressTime = now;
    finger.position = p;
    finger.pressPosition = p;

    ThreadLock& inputLock = application->getInputLock();
    inputLock.lock();
    // Filled under the input lock because the update thread processes the queue under it. With no
    // slot to be had the press goes unrecorded, but the finger is still tracked.
    if (InputEvent* record = getInputEventSlot()) {
        record->reset();
        record->time = now;
        record->code = slot;
        record->phase = InputEvent::kPress;
        record->tapCount = finger.tapCount;
        record->x = p.x;
        record->y = p.y;
    }
    inputLock.unlock();
}

void EAGLViewEngine::moveTouch(const PlatformTouch& touch)
{
    VelmarApplication* application = engine.load();
    const Vec2 p = convertCGPoint(Vec2{touch.x, touch.y});
    const Vec2 q = convertCGPoint(Vec2{touch.previousX, touch.previousY});
    // Compared after conversion: a touch that did not move in screen units is ignored.
    if (p.x == q.x && p.y == q.y)
        return;
    int32_t slot = -1;
    // The finger is found by where the touch was before, which is why each handled move must store
    // its new position.
    Finger* finger = getFinger(q, &slot);
    if (finger == nullptr)
        return;
    // The first move after a press only updates the position; it produces no record, and its
    // distance is in no delta.
    if (!finger->moveSeen) {
        finger->position = p;
        finger->moveSeen = true;
        return;
    }
    // Tests the position before this move, so the mark comes one move late: pressed at 100 and
    // first moved to 103, the finger counts as moved at the next event. A moved finger cannot make
    // a tap.
    if (std::fabs(finger->position.x - finger->pressPosition.x) > 2.0f ||
        std::fabs(finger->position.y - finger->pressPosition.y) > 2.0f)
        finger->moved = true;

    const Time now = environment.now();
    ThreadLock& inputLock = application->getInputLock();
    inputLock.lock();
    touchLock.lock();
    InputEvent* record = nullptr;
    bool merged = false;
    // Each finger has at most one move record per update step; runUpdateStep empties the map once
    // the input is processed.
    auto entry = stepMoves.find(slot);
    if (entry != stepMoves.end()) {
        record = entry->second;
        record->time = now;
        merged = true;
    } else if ((record = getInputEventSlot()) != nullptr) {
        record->reset();
        record->time = now;
        stepMoves[slot] = record;
    }
    if (record != nullptr) {
        record->code = slot;
        record->phase = InputEvent::kMove;
        record->x = p.x;
        record->y = p.y;
        if (merged) {
            // Deltas add up while the position is replaced: moves from 10 to 14 and on to 17 leave
            // x at 17 and deltaX at 7.
            record->deltaX += p.x - q.x;
            record->deltaY += p.y - q.y;
        } else {
            record->deltaX = p.x - q.x;
            record->deltaY = p.y - q.y;
        }
    }
    touchLock.unlock();
    inputLock.unlock();
    // Tracking goes on when the queue is full.
    finger->position = p;
}

void EAGLViewEngine::releaseTouch(const PlatformTouch& touch)
{
    VelmarApplication* application = engine.load();
    const Vec2 q = convertCGPoint(Vec2{touch.previousX, touch.previousY});
    int32_t slot = -1;
    Finger* finger = getFinger(q, &slot);
    if (finger == nullptr)
        return;
    // Frees the slot but keeps its count, press time and position, which the next press in this
    // slot compares against.
    finger->active = false;
    const Time now = environment.now();
    // Measured from press to release. A quick, still touch raises the count from 1 to 2, a second
    // one to 3; a slow or moved one puts it back to 1.
    if (!finger->moved && secondsBetween(finger->lastPressTime, now) < static_cast<double>(tapCountDelay))
        finger->tapCount += 1;
    else
        finger->tapCount = 1;

    ThreadLock& inputLock = application->getInputLock();
    inputLock.lock();
    if (InputEvent* record = getInputEventSlot()) {
        record->reset();
        record->time = now;
        record->code = slot;
        // The count is already one ahead here: a single tap reports 1, a double tap 2, and a plain
        // release 0.
        record->phase = finger->tapCount > 1 ? InputEvent::kTapRelease : InputEvent::kRelease;
        record->x = q.x;
        record->y = q.y;
        record->tapCount = finger->tapCount - 1;
    }
    inputLock.unlock();
}
