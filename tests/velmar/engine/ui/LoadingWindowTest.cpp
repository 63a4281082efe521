/*
 * Tests a loading screen that fades in, starts its work on two threads, cycles hints and closes
 * when the load is done. The end of the opening fade calls beginLoading on the update thread and
 * queues loadInBackground; a finish reported from the background is queued again and takes effect
 * only when the update thread drains its queue. The tests run those queues by hand, so they choose
 * what happens between two steps, such as destroying the window. Hints, their index, the current
 * pad and the device class are shared by all tests and are reset around each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/ui/LoadingWindow.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/Device.h"

namespace {

class PadThere : public IGamePad {
public:
    PadThere() { supported = true; }
    // Only controller 0 answers as connected; the constructor's flag marks pads as supported at
    // all.
    bool isConnected(int32_t controller) override { return controller == 0; }
};

// Atomic because the waiting test thread reads it while the background item is being run
// elsewhere.
std::atomic<int> backgroundItemsDone{0};
void onBackgroundItemDone(Event*)
{
    ++backgroundItemsDone;
}

// Loads on the background thread, then reports from there.
class TestLoading : public LoadingWindow {
public:
    void beginLoading() override
    {
        ++begun;
        beganOn = std::this_thread::get_id();
    }
    void loadInBackground() override
    {
        loadedOn = std::this_thread::get_id();
        // Called from the background thread on purpose, to show that the window passes the report
        // on instead of closing from here.
        loadingFinished();
        // Set last, so once it reads true the thread id is stored and the finish has been
        // reported.
        loaded = true;
    }
    int begun = 0;
    std::atomic<bool> loaded{false};
    std::thread::id beganOn;
    std::thread::id loadedOn;
};

// Counts, across instances, the loads that ran and the finishes that took
// effect on the test's (update) thread, so a dead window's can be seen.
std::atomic<int> loadsRun{0};
std::atomic<int> finishesOnUpdateThread{0};
std::thread::id updateThread;

class CountingLoading : public LoadingWindow {
public:
    void loadInBackground() override
    {
        ++loadsRun;
        loadingFinished();
    }
    void loadingFinished() override
    {
        // A report from the background enters here first and isn't counted. The base class queues
        // it, and when the update thread runs it, it comes through this override again and counts.
        // A finish that took effect therefore adds exactly one.
        if (std::this_thread::get_id() == updateThread)
            ++finishesOnUpdateThread;
        LoadingWindow::loadingFinished();
    }
};

class LoadingWindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        LoadingWindow::hints.clear();
        // -1 stands for no hint shown yet; the first hint is then picked at random.
        LoadingWindow::hintIndex = -1;
    }
    void TearDown() override
    {
        // Nothing of this test may run in a later one.
        while (hasQueuedFunctors(kBackgroundQueue))
            popQueuedFunctor(kBackgroundQueue);
        while (hasQueuedFunctors(kUpdateThreadQueue))
            popQueuedFunctor(kUpdateThreadQueue);
        LoadingWindow::hints.clear();
        LoadingWindow::hintIndex = -1;
        // A test may have left this pointing at a pad on its own stack, which is gone by now.
        currentGamePad = IGamePad::getInstance();
        deviceClass = 0;
        UITest::TearDown();
    }
    // Starts the one queued background item and waits until it has ended.
    void runBackgroundItem()
    {
        backgroundItemsDone = 0;
        // The listener goes in before the item starts, so a quick item can't end unnoticed.
        addGlobalEventListener(10, FunctorWrapper(&onBackgroundItemDone));
        drainFunctorQueueInBackground(kBackgroundQueue);
        // Waits in steps of 10 ms, at most 500 x 10 ms = 5 s, so an item that never ends fails the
        // test instead of hanging it.
        for (int i = 0; i < 500 && backgroundItemsDone == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Removed before the assertion, which returns from this helper when it fails and would
        // otherwise leave the listener behind.
        removeGlobalEventListener(10, FunctorWrapper(&onBackgroundItemDone));
        ASSERT_EQ(backgroundItemsDone, 1);
    }
    template <class W = LoadingWindow>
    W* open()
    {
        auto* window = new W();
        screen->addWindow(window);
        window->show(true, -1);
        // 30 frames make up the half second; one more lets the end of the fade take effect. On
        // return the background load is queued but has not run.
        frames(31);  // the 0.5 s fade
        return window;
    }
};

TEST_F(LoadingWindowTest, ItCoversTheScreenWithAStatusLineAThinBarAndAnEmptyHint)
{
    auto* window = new LoadingWindow();
    // Added as a plain child and never shown, so what follows holds before any fade or load.
    screen->addChild(window);
    EXPECT_FLOAT_EQ(window->width, screenMetrics.screenWidth);
    EXPECT_FLOAT_EQ(window->height, screenMetrics.screenHeight);
    EXPECT_EQ(window->getStatusText()->getText(), "Loading...");
    EXPECT_EQ(window->getStatusText()->hAlignCode, TextField::kAlignRight);
    EXPECT_FLOAT_EQ(window->getStatusText()->x, 20.0f);
    EXPECT_FLOAT_EQ(window->getStatusText()->y, 24.0f);
    EXPECT_EQ(window->getHintText()->getText(), " ");
    ProgressBar* bar = window->getProgressBar();
    // The bar keeps 20 free on both sides, hence 40 less than the screen. It covers y 10 to 12,
    // and the status line sits above it at 24.
    EXPECT_FLOAT_EQ(bar->width, screenMetrics.screenWidth - 40.0f);
    EXPECT_FLOAT_EQ(bar->height, 2.0f);
    EXPECT_FLOAT_EQ(bar->getMax(), 100.0f);
    EXPECT_EQ(bar->getColor(), 0xFFFFFF);
    EXPECT_FLOAT_EQ(bar->x, 20.0f);
    EXPECT_FLOAT_EQ(bar->y, 10.0f);
    bar->setValue(false, 40.0f);
    window->resetProgress();
    EXPECT_FLOAT_EQ(bar->getValue(), 0.0f);
}

TEST_F(LoadingWindowTest, TheOpenFadeStartsTheLoadOnBothThreadsAndWithoutHintsNothingCycles)
{
    auto* window = open<TestLoading>();
    EXPECT_FLOAT_EQ(window->alpha, 1.0f);
    EXPECT_FALSE(window->isOpening());
    EXPECT_EQ(window->begun, 1);
    EXPECT_EQ(window->beganOn, std::this_thread::get_id());
    EXPECT_EQ(window->getHintText()->getText(), " ");
    EXPECT_TRUE(hasQueuedFunctors(kBackgroundQueue));

    runBackgroundItem();
    ASSERT_TRUE(window->loaded);
    // Can be read without a lock because the helper has already waited for the item to end.
    EXPECT_NE(window->loadedOn, std::this_thread::get_id());
    // Reported from the background, it takes effect on the update thread only.
    EXPECT_FALSE(window->loadingDone);
    EXPECT_TRUE(window->isOpen());
    // Only here does the queued report reach the window; until then it stays open with loadingDone
    // false.
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_TRUE(window->loadingDone);
    EXPECT_FALSE(window->isOpen()) << "closes when nobody has to tap";
    frames(31);
    EXPECT_FLOAT_EQ(window->alpha, 0.0f);
}

TEST_F(LoadingWindowTest, WorkThatComesDueAfterTheWindowIsGoneFindsNothing)
{
    // Has to be set before the first load reports, since the counting compares against it.
    updateThread = std::this_thread::get_id();
    loadsRun = 0;
    finishesOnUpdateThread = 0;

    // Gone before its background load starts: the load is skipped.
    auto* early = open<CountingLoading>();
    ASSERT_TRUE(hasQueuedFunctors(kBackgroundQueue));
    screen->removeAndReleaseWindow(early);
    // Really destroys the window, so the queued load has no target left when it is started next.
    // The item itself still ends normally, which the helper asserts.
    flushReleasedObjects();
    runBackgroundItem();
    EXPECT_EQ(loadsRun, 0);
    EXPECT_FALSE(hasQueuedFunctors(kUpdateThreadQueue));

    // Gone after reporting from the background, before the update thread
    // takes the report: nothing runs on the dead window.
    auto* late = open<CountingLoading>();
    runBackgroundItem();
    EXPECT_EQ(loadsRun, 1);
    ASSERT_TRUE(hasQueuedFunctors(kUpdateThreadQueue));
    screen->removeAndReleaseWindow(late);
    flushReleasedObjects();
    drainFunctorQueue(kUpdateThreadQueue);
    // The report was queued while the window lived and drained after its end, so it must be
    // dropped, not run.
    EXPECT_EQ(finishesOnUpdateThread, 0);

    // A live window still takes its report on the update thread.
    auto* live = open<CountingLoading>();
    runBackgroundItem();
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(finishesOnUpdateThread, 1);
    EXPECT_TRUE(live->loadingDone);
}

TEST_F(LoadingWindowTest, TheFirstHintIsRandomAndTheNextOnesFollowInOrder)
{
    LoadingWindow::hints = {"Build walls", "Dig moats", "Light torches"};
    auto* first = new LoadingWindow();
    // Must be set before show(), as the first cycle starts with the opening.
    first->hintDisplayTime = 0.1f;
    first->hintFadeTime = 0.1f;
    screen->addWindow(first);
    first->show(true, -1);
    frames(31);
    const int32_t start = LoadingWindow::hintIndex;
    ASSERT_GE(start, 0);
    ASSERT_LE(start, 2);
    EXPECT_EQ(first->getHintText()->getText(), LoadingWindow::hints[static_cast<size_t>(start)]);
    // Fade in 0.1 s, shown 0.1 s, fade out 0.1 s: the next one after 18 frames.
    auto framesUntilNext = [&]() {
        const int32_t before = LoadingWindow::hintIndex;
        int n = 0;
        // The limit of 100 ends the loop if the hints stop changing; the count then fails the
        // checks below.
        while (LoadingWindow::hintIndex == before && n < 100) {
            frames(1);
            ++n;
        }
        return n;
    };
    const int firstWait = framesUntilNext();
    // The first wait starts after open frames that may have eaten into the cycle, so it may be one
    // frame off. The second one is measured from change to change and has to be exact.
    EXPECT_GE(firstWait, 17);
    EXPECT_LE(firstWait, 19);
    EXPECT_EQ(LoadingWindow::hintIndex, (start + 1) % 3);
    EXPECT_LT(first->getHintText()->alpha, 0.5f) << "each hint fades in";
    EXPECT_EQ(framesUntilNext(), 18);
    EXPECT_EQ(LoadingWindow::hintIndex, (start + 2) % 3);

    // The index is class-wide: a later window goes on from it, wrapping at the end.
    LoadingWindow::hintIndex = 2;
    first->showNextHint();
    EXPECT_EQ(LoadingWindow::hintIndex, 0);
    EXPECT_EQ(first->getHintText()->getText(), "Build walls");

    // A closed window's cycle ends.
    first->hide(true);
    frames(31);
    const int32_t atClose = LoadingWindow::hintIndex;
    // More than three cycles of 18 frames, so a cycle still running would have moved the index.
    frames(60);
    EXPECT_EQ(LoadingWindow::hintIndex, atClose);
}

TEST_F(LoadingWindowTest, AHintDisplayTimeOfZeroKeepsTheFirstHint)
{
    LoadingWindow::hints = {"One", "Two"};
    auto* window = new LoadingWindow();
    window->hintDisplayTime = 0.0f;
    screen->addWindow(window);
    window->show(true, -1);
    frames(31);
    const int32_t shown = LoadingWindow::hintIndex;
    // About ten seconds: the hint neither changes nor fades out.
    frames(600);
    EXPECT_EQ(LoadingWindow::hintIndex, shown);
    EXPECT_FLOAT_EQ(window->getHintText()->alpha, 1.0f);
}

TEST_F(LoadingWindowTest, WaitingForInputShowsThePromptOfTheDeviceAndAnyTapOrButtonCloses)
{
    PadThere pad;
    struct Case {
        bool padConnected;
        int32_t device;
        const char* prompt;
        int32_t closingPhase;
    };
    // A connected pad decides the prompt; without one the device class does. The closing input
    // deliberately differs from the prompt in the first two cases: a tap closes the pad's prompt
    // and a button closes the click prompt.
    const Case cases[] = {
        {true, 0, "Press any button to continue...", InputEvent::kTapRelease},
        {false, 2, "Click to continue...", InputEvent::kButtonDown},
        {false, 1, "Tap to continue...", InputEvent::kTapRelease},
    };
    for (const Case& c : cases) {
        currentGamePad = c.padConnected ? static_cast<IGamePad*>(&pad) : IGamePad::getInstance();
        deviceClass = c.device;
        auto* window = open<LoadingWindow>();
        // Must be set before loadingFinished, which would otherwise close the window at once.
        window->waitForInput = true;
        // Before the load is done input is not taken as the go-ahead.
        send(window, record(InputEvent::kButtonDown, 0.0f, 0.0f, kPadA));
        send(window, record(InputEvent::kTapRelease, 100.0f, 100.0f));
        EXPECT_TRUE(window->isOpen()) << c.prompt;
        // Called on the update thread, so it takes effect immediately and no queue needs draining.
        window->loadingFinished();
        EXPECT_TRUE(window->isOpen()) << c.prompt;
        EXPECT_EQ(window->getStatusText()->getText(), c.prompt);
        frames(31);
        EXPECT_FLOAT_EQ(window->getProgressBar()->alpha, 0.0f) << c.prompt;
        // A move is not a go-ahead: the window stays open.
        EXPECT_EQ(send(window, record(InputEvent::kMove, 100.0f, 100.0f)), 0) << "still the window's own handling";
        EXPECT_TRUE(window->isOpen());
        EXPECT_EQ(send(window, record(c.closingPhase, 100.0f, 100.0f, kPadA)), 0);
        EXPECT_FALSE(window->isOpen()) << c.prompt;
        frames(31);
        // Opening queued a background load this test never runs, so it is taken off before the
        // next case opens its window.
        while (hasQueuedFunctors(kBackgroundQueue))
            popQueuedFunctor(kBackgroundQueue);
    }
}

}  // namespace
