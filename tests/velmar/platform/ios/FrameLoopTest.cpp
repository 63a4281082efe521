/*
 * Drives the view's update, render, refresh and main-thread steps by hand on a fake clock, and
 * checks how many times and in what order the application is called. An update step catches up on
 * lag and raises the render signal; a render step finishes the frame and raises the update signal;
 * refreshes set the pace. Signals, functor queues and global listeners outlast a single call, so
 * tests reset, drain or remove what they raised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/Data.h"
#include "velmar/io/Files.h"

namespace {

// Global because logEvent is a plain function with no object to write to. SetUp empties it for
// each test.
std::vector<std::string> globalLog;

void logEvent(Event* event)
{
    globalLog.push_back("event " + std::to_string(event->type));
}

// The fixture owns the application through a raw pointer. A test that swaps it must store the new
// one in the same field, or TearDown deletes the wrong object.
class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        engineQuitting = false;
        engineFinished = false;
        globalLog.clear();
        application = new CountingApplication();
        view = std::make_unique<TestView>(EngineHooks{}, system.environment());
        view->setGlEngine(application);
    }
    void TearDown() override
    {
        // The order matters: background threads end first, then queued functors run while the
        // application they point to still exists. The view, which holds that pointer too, goes
        // before the application is deleted.
        view->joinBackground();
        drainFunctorQueue(kUpdateThreadQueue);
        view.reset();
        delete application;
        flushReleasedObjects();
        setFrameRate(60);
    }

    // The frame reference at now, then now moved by one period and the lag.
    void lagBy(int64_t lagMicroseconds)
    {
        view->restartFrameReference();
        system.advance(static_cast<int64_t>(frameMicroseconds) + lagMicroseconds);
    }

    FakeSystem system;
    CountingApplication* application = nullptr;
    std::unique_ptr<TestView> view;
};

TEST_F(FrameLoopTest, CatchUpStepsFollowTheLagAtSixtyFramesPerSecond)
{
    const double period = 1000000.0 / 60.0;
    struct Case {
        const char* name;
        int64_t lag;
        int catchUps;
    };
    const Case cases[] = {
        {"no lag", 0, 0},
        {"0.4 periods", static_cast<int64_t>(0.4 * period), 0},
        {"0.6 periods", static_cast<int64_t>(0.6 * period), 1},
        {"1.4 periods", static_cast<int64_t>(1.4 * period), 1},
        {"1.6 periods", static_cast<int64_t>(1.6 * period), 2},
        {"249,999 us", 249999, 15},
        {"250,000 us", 250000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application is shared by all the rows, so its counters start again for each.
        application->updates = application->prepares = application->finishes = application->draws = 0;
        lagBy(c.lag);
        view->runUpdateStep();
        EXPECT_EQ(application->updates, 1 + c.catchUps);
        // A catch-up step is prepared and finished but never drawn.
        EXPECT_EQ(application->finishes, c.catchUps);
        EXPECT_EQ(application->prepares, 1 + c.catchUps);
        EXPECT_EQ(application->draws, 1);
        EXPECT_EQ(application->renders, 0);
        EXPECT_TRUE(isSignalled(view->renderGoSignal()));
        // Lowered so that the next row's check cannot pass on this row's signal.
        view->renderGoSignal().reset();
    }
}

TEST_F(FrameLoopTest, ADroppedBacklogRestartsTheReferenceSoNoBurstFollows)
{
    // 400,000 us is past the quarter-second limit, so just one update runs. One ordinary period
    // later, exactly one more must follow.
    lagBy(400000);
    view->runUpdateStep();
    EXPECT_EQ(application->updates, 1);
    system.advance(static_cast<int64_t>(frameMicroseconds));
    view->runUpdateStep();
    EXPECT_EQ(application->updates, 2);
}

TEST_F(FrameLoopTest, AtThirtyFramesPerSecondThePeriodIsLonger)
{
    setFrameRate(30);
    // 0.6 periods rounds up to one catch-up, which with the ordinary step makes two updates.
    lagBy(20000);  // 0.6 of a 33,333 us period
    view->runUpdateStep();
    EXPECT_EQ(application->updates, 2);
}

TEST_F(FrameLoopTest, TheUpdateQueueIsDrainedBeforeEveryStepIncludingCatchUps)
{
    // Each update queues another item, so the log shows whether the queue is drained before each
    // step or only once per call.
    class QueueingApplication : public CountingApplication {
    public:
        void runUpdate() override
        {
            CountingApplication::runUpdate();
            // The item queued by the last update is still waiting when the test ends; TearDown
            // drains it before deleting the application.
            queueFunctor(kUpdateThreadQueue, FunctorWrapper(this, &QueueingApplication::drained));
        }
        void drained() { log.push_back("queued item"); }
    };
    delete application;
    auto* queueing = new QueueingApplication();
    application = queueing;
    view->setGlEngine(application);
    // Gives the first drain something to run, since no update has queued anything yet.
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(queueing, &QueueingApplication::drained));

    // A lag of 1.6 periods means two catch-ups and one drawn step, hence three pairs of item and
    // update. The last pair has no finish, because the drawn frame is finished by the render step.
    lagBy(static_cast<int64_t>(1.6 * 1000000.0 / 60.0));
    view->runUpdateStep();
    EXPECT_EQ(application->log, (std::vector<std::string>{"queued item", "update", "finish", "queued item", "update",
                                                          "finish", "queued item", "update"}));
}

TEST_F(FrameLoopTest, AfterBeingInactiveTheTimeAwayIsNotCaughtUp)
{
    system.active = false;
    // Both signals are raised beforehand because no other thread runs here to raise them during
    // the step. While inactive, the step only sleeps for 1,000 us.
    view->renderGoSignal().signal();
    view->vsyncGoSignal().signal();
    view->runRenderStep();
    EXPECT_EQ(application->renders, 0);
    EXPECT_EQ(application->finishes, 0);
    EXPECT_EQ(system.sleeps, (std::vector<uint64_t>{1000}));
    view->renderGoSignal().reset();
    view->vsyncGoSignal().reset();

    view->restartFrameReference();
    // Five seconds pass before onActivate and one period after it, and a single ordinary update is
    // expected.
    system.advance(5000000);
    view->onActivate();
    system.active = true;
    system.advance(static_cast<int64_t>(frameMicroseconds));
    view->runUpdateStep();
    EXPECT_EQ(application->updates, 1);
}

TEST_F(FrameLoopTest, ARenderStepDrawsFinishesAndReleasesTheUpdateBeforePresenting)
{
    view->renderGoSignal().signal();
    view->vsyncGoSignal().signal();
    view->runRenderStep();
    // The update step leaves its drawn frame unfinished, so the finish belongs here, after the
    // render.
    EXPECT_EQ(application->log, (std::vector<std::string>{"render", "finish"}));
    EXPECT_TRUE(isSignalled(view->updateGoSignal()));
}

TEST_F(FrameLoopTest, ARefreshDuringThePresentationDropsTheNextFrame)
{
    // Stands for a presentation still in progress when the refresh arrives. The next render step
    // then skips the drawing but still finishes the frame and releases the update, so the loop
    // keeps going.
    view->setPresenting(true);
    view->onVsync();
    view->setPresenting(false);
    view->renderGoSignal().signal();
    view->runRenderStep();
    EXPECT_EQ(application->renders, 0);
    EXPECT_EQ(application->finishes, 1);
    EXPECT_TRUE(isSignalled(view->updateGoSignal()));

    // The next refresh finds no presentation running.
    view->updateGoSignal().reset();
    view->onVsync();
    view->renderGoSignal().signal();
    view->runRenderStep();
    EXPECT_EQ(application->renders, 1);
}

// Both lists hold running totals, not per-refresh values: at 30 frames per second a release comes
// with every second refresh, while the tick keeps the same rhythm at both rates.
TEST_F(FrameLoopTest, RefreshesReleaseFramesAndTicksAtTheirCadence)
{
    addGlobalEventListener(8, FunctorWrapper(&logEvent));
    struct Case {
        int32_t fps;
        std::vector<int64_t> releasesAfterEach;
    };
    const Case cases[] = {
        {60, {1, 2, 3, 4, 5, 6}},
        {30, {0, 1, 1, 2, 2, 3}},  // the toggle starts true: refreshes 2, 4, 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        setFrameRate(c.fps);
        // A new view for each row, so its toggles begin in their initial state whatever the
        // previous row did.
        TestView fresh(EngineHooks{}, system.environment());
        fresh.setGlEngine(application);
        globalLog.clear();
        std::vector<int64_t> releases;
        std::vector<size_t> ticks;
        for (int refresh = 1; refresh <= 6; ++refresh) {
            fresh.onVsync();
            releases.push_back(fresh.getVsyncReleaseCount());
            ticks.push_back(globalLog.size());
        }
        EXPECT_EQ(releases, c.releasesAfterEach);
        // The main thread's tick runs on refreshes 1, 3 and 5.
        EXPECT_EQ(ticks, (std::vector<size_t>{1, 1, 2, 2, 3, 3}));
    }
    // Listeners are registered for the whole process; one left behind would write into the log of
    // later tests.
    removeGlobalEventListener(8, FunctorWrapper(&logEvent));
}

// Of the three calls, only the last has both an application and an engine that is not quitting, so
// one event is logged.
TEST_F(FrameLoopTest, NoTickWithoutAnApplicationOrOnceTheEngineQuits)
{
    addGlobalEventListener(8, FunctorWrapper(&logEvent));
    view->setGlEngine(nullptr);
    view->osThreadUpdate();
    view->setGlEngine(application);
    engineQuitting = true;
    view->osThreadUpdate();
    engineQuitting = false;
    view->osThreadUpdate();
    removeGlobalEventListener(8, FunctorWrapper(&logEvent));
    EXPECT_EQ(globalLog, (std::vector<std::string>{"event 8"}));
}

// Notes the thread each item runs on. Two background items can arrive at once, so the lists are
// filled under the lock.
class ThreadRecorder : public Object {
public:
    std::mutex lock;
    std::vector<std::thread::id> threads;
    std::vector<std::string> payloads;
    void plain()
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
    }
    void withData(Data* data)
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
        payloads.push_back(data->text);
    }
};

TEST_F(FrameLoopTest, EachBackgroundItemRunsOnceOnAThreadOfItsOwnAndMainItemsRunHere)
{
    ThreadRecorder recorder;
    auto* payload = new Data();
    payload->setValue("payload");
    queueFunctor(kBackgroundQueue, FunctorWrapper(&recorder, &ThreadRecorder::plain));
    queueFunctor(kBackgroundQueue, FunctorWrapper(&recorder, &ThreadRecorder::withData), payload);
    queueFunctor(kMainThreadQueue, FunctorWrapper(&recorder, &ThreadRecorder::plain));
    addGlobalEventListener(9, FunctorWrapper(&logEvent));
    view->osThreadUpdate();
    // The join must come before the checks: they read the lists without the lock, and the recorder
    // lives on this test's stack.
    view->joinBackground();
    removeGlobalEventListener(9, FunctorWrapper(&logEvent));

    ASSERT_EQ(recorder.threads.size(), 3u);
    const std::set<std::thread::id> distinct(recorder.threads.begin(), recorder.threads.end());
    EXPECT_EQ(distinct.size(), 3u);
    // The order in which threads record themselves is not fixed, so the checks count entries
    // instead of comparing positions. The one entry for this thread is the main-queue item.
    EXPECT_EQ(std::count(recorder.threads.begin(), recorder.threads.end(), std::this_thread::get_id()), 1);
    EXPECT_EQ(recorder.payloads, (std::vector<std::string>{"payload"}));
    // One event for each of the two background items; the main-queue item adds none.
    EXPECT_EQ(std::count(globalLog.begin(), globalLog.end(), "event 9"), 2);
    EXPECT_FALSE(hasQueuedFunctors(kBackgroundQueue));
}

TEST_F(FrameLoopTest, LifeCycleHooksAreQueuedForTheUpdateThread)
{
    class HookApplication : public CountingApplication {
    public:
        std::thread::id asyncThread;
        void onInterrupt() override { log.push_back("interrupt"); }
        void onInterruptAsync() override { asyncThread = std::this_thread::get_id(); }
        void onMaximize() override
        {
            log.push_back("maximize");
            // The override must still call the base version, or it would cut it out of the
            // minimise and maximise pair checked at the end.
            CountingApplication::onMaximize();
        }
        void onQuit() override { log.push_back("quit"); }
        void onPushNotification() override { log.push_back("push"); }
    };
    delete application;
    auto* hooked = new HookApplication();
    application = hooked;
    view->setGlEngine(application);

    view->onInterrupt();
    view->onMinimize();
    view->onMaximize();
    view->onPushNotification();
    view->onQuit();
    // Waits until the asynchronous interrupt hook has run, so asyncThread can be read. A default
    // id would mean that it never did.
    view->joinBackground();
    EXPECT_TRUE(application->log.empty());  // nothing runs before the update thread drains
    EXPECT_NE(hooked->asyncThread, std::thread::id());
    EXPECT_NE(hooked->asyncThread, std::this_thread::get_id());

    drainFunctorQueue(kUpdateThreadQueue);
    // The hooks run in the order they were called. Minimising leaves no entry because that hook is
    // not overridden here.
    EXPECT_EQ(application->log, (std::vector<std::string>{"interrupt", "maximize", "push", "quit"}));
    EXPECT_FALSE(application->isInBackground());  // minimised, then maximised

    // With no application there is nothing to notify, so quitting must leave the queue empty.
    view->setGlEngine(nullptr);
    view->onQuit();
    EXPECT_FALSE(hasQueuedFunctors(kUpdateThreadQueue));
}

// The sleep makes up what configuration left of 1,500,000 us: 400,000 leaves 1,100,000 and
// 1,499,000 leaves 1,000. At or beyond the limit there is no sleep at all.
TEST_F(FrameLoopTest, TheSplashScreenStaysAtLeastOneAndAHalfSeconds)
{
    setenv("ALSOFT_DRIVERS", "null", 1);  // event 6 starts the sound engine; no sound card here
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // creates.
    char directory[] = "/tmp/cv-splash-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    struct Case {
        int64_t configurationMicroseconds;
        std::vector<uint64_t> sleeps;
    };
    const Case cases[] = {
        {400000, {1100000}},
        {1499000, {1000}},
        {1500000, {}},
        {2000000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configurationMicroseconds);
        std::vector<std::string> order;
        EngineHooks hooks;
        // Moves the fake clock instead of waiting, so configuration takes exactly the row's time.
        hooks.configureEngine = [&] {
            order.push_back("configure");
            system.advance(c.configurationMicroseconds);
        };
        addGlobalEventListener(6, FunctorWrapper(&logEvent));
        addGlobalEventListener(7, FunctorWrapper(&logEvent));
        addGlobalEventListener(0, FunctorWrapper(&logEvent));
        globalLog.clear();
        // The fake system is shared by the rows and collects sleeps, so earlier ones must be
        // cleared.
        system.sleeps.clear();
        TestView starting(hooks, system.environment(directory));
        starting.prepareEngineStart();
        removeGlobalEventListener(6, FunctorWrapper(&logEvent));
        removeGlobalEventListener(7, FunctorWrapper(&logEvent));
        removeGlobalEventListener(0, FunctorWrapper(&logEvent));
        EXPECT_EQ(globalLog, (std::vector<std::string>{"event 6", "event 7", "event 0"}));
        EXPECT_EQ(order, (std::vector<std::string>{"configure"}));
        EXPECT_EQ(system.sleeps, c.sleeps);
        // Preparing the start runs the configuration and the events but does not set an
        // application on the view.
        EXPECT_EQ(starting.glEngine(), nullptr);
    }
    // The directory was passed in without a trailing slash; both globals must end with one.
    EXPECT_EQ(resourceRoot, std::string(directory) + "/");
    EXPECT_EQ(documentsDirectory, std::string(directory) + "/");
    std::system((std::string("rm -rf ") + directory).c_str());
}

}  // namespace
