/*
 * Runs ScheduledCallManager pass by pass and checks when calls fire, in what order, and when their
 * events are freed. A test schedules a FunctorWrapper on a Client, calls run once per simulated
 * frame and reads the Client's log, while TrackedEvent reports its own deletion through a flag.
 * Delays are given in seconds and become whole passes at the manager's rate, so many are written
 * as fractions such as 3/30. Two tests also use the shared default manager, which global event 11
 * runs and global event 2 empties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/ScheduledCallManager.h"

namespace {

// Notes its own deletion, to see that events are freed and when.
class TrackedEvent : public Event {
public:
    // The flag must outlive the event, because the destructor writes through the pointer.
    TrackedEvent(int32_t type, bool* deleted) : Event(type), deleted(deleted) {}
    ~TrackedEvent() override { *deleted = true; }

private:
    bool* deleted;
};

// Target of the scheduled calls. Each callback logs itself, and scheduleMore and cancelEverything
// also call back into the manager, to test changes made while a pass is running.
class Client : public Object {
public:
    std::vector<std::string> log;
    // Must be set before scheduleMore or cancelEverything can fire, as both use it without a
    // check.
    ScheduledCallManager* manager = nullptr;
    float nextDelay = 0.0f;

    void fire() { log.push_back("fire"); }
    void other() { log.push_back("other"); }
    void onEvent(Event* e) { log.push_back("event " + std::to_string(e->type)); }
    void scheduleMore()
    {
        log.push_back("more");
        manager->schedule(FunctorWrapper(this, &Client::fire), nullptr, nextDelay);
    }
    void cancelEverything()
    {
        log.push_back("cancel all");
        manager->cancelAll();
    }
};

class ScheduledCallTest : public ::testing::Test {
protected:
    // The frame rate is shared by the whole process. Without this, a test that set 60 would shift
    // the pass counts of the tests after it.
    void TearDown() override { setFrameRate(30); }

    // The pass (1-based) in which a call made now with this delay fires.
    static int firingPass(float seconds)
    {
        ScheduledCallManager manager;
        Client client;
        manager.schedule(FunctorWrapper(&client, &Client::fire), nullptr, seconds);
        // The limit ends the loop for a call that never fires, and the -1 returned then matches no
        // expected pass.
        for (int pass = 1; pass <= 1000; ++pass) {
            manager.run();
            if (!client.log.empty())
                return pass;
        }
        return -1;
    }
};

TEST_F(ScheduledCallTest, DelayBecomesWholeFramesAtTheFrameRate)
{
    struct Case {
        int fps;
        float seconds;
        int pass;
    };
    // The pass is seconds times frame rate, rounded and at least 1: 0.04 s at 60 gives 2.4 and so
    // pass 2. Zero, negative and NaN delays fire in the first pass.
    const Case cases[] = {
        {30, 0.5f, 15},
        {60, 0.5f, 30},
        {30, 2.0f, 60},
        {30, 0.0f, 1},
        {30, -3.0f, 1},
        {30, NAN, 1},
        {30, 1.0f / 60.0f, 1},  // half a frame rounds away from zero
        {30, 0.05f, 2},         // 1.5 frames
        {60, 0.04f, 2},         // 2.4 frames
        {60, 0.1f, 6},
    };
    for (const Case& c : cases) {
        setFrameRate(c.fps);
        EXPECT_EQ(firingPass(c.seconds), c.pass) << c.seconds << " s at " << c.fps << " fps";
    }
}

TEST_F(ScheduledCallTest, DueCallsFireInSchedulingOrder)
{
    ScheduledCallManager manager;
    Client client;
    manager.schedule(FunctorWrapper(&client, &Client::fire), nullptr, 3.0f / 30.0f);
    manager.run();
    // One pass has gone by, so two frames from here is the third pass, the one in which fire is
    // due as well. In the same pass the call scheduled first goes first.
    manager.schedule(FunctorWrapper(&client, &Client::other), nullptr, 2.0f / 30.0f);
    manager.run();
    EXPECT_TRUE(client.log.empty());
    manager.run();
    EXPECT_EQ(client.log, (std::vector<std::string>{"fire", "other"}));
    EXPECT_EQ(manager.getCount(), 0u);
}

TEST_F(ScheduledCallTest, CallsScheduledDuringAPassCountDownInIt)
{
    ScheduledCallManager manager;
    Client client;
    client.manager = &manager;
    client.nextDelay = 0.0f;
    // A delay of zero counts as one frame, and the running pass also counts down calls added by
    // its callbacks, so fire follows more within a single run.
    manager.schedule(FunctorWrapper(&client, &Client::scheduleMore), nullptr, 0.0f);
    manager.run();
    EXPECT_EQ(client.log, (std::vector<std::string>{"more", "fire"}));

    // n frames scheduled from a callback fire n - 1 passes later.
    client.log.clear();
    client.nextDelay = 3.0f / 30.0f;
    manager.schedule(FunctorWrapper(&client, &Client::scheduleMore), nullptr, 0.0f);
    // The running pass takes the new call from 3 frames to 2, the next one to 1, and the third
    // fires it.
    manager.run();
    manager.run();
    EXPECT_EQ(client.log, std::vector<std::string>{"more"});
    manager.run();
    EXPECT_EQ(client.log, (std::vector<std::string>{"more", "fire"}));
}

TEST_F(ScheduledCallTest, CancelPauseResumeAndQueries)
{
    ScheduledCallManager manager;
    Client client;
    FunctorWrapper fire(&client, &Client::fire);
    manager.schedule(fire, nullptr, 1.0f);
    // As a filter, -1 accepts a call whether or not it carries an event.
    EXPECT_TRUE(manager.isScheduled(fire, -1));
    EXPECT_FALSE(manager.isScheduled(fire, 7));  // carries no event of type 7
    manager.cancelCall(fire, -1);
    EXPECT_FALSE(manager.isScheduled(fire, -1));  // at once, before the next pass drops it
    EXPECT_EQ(manager.getCount(), 1u);
    manager.run();
    EXPECT_EQ(manager.getCount(), 0u);

    bool deleted = false;
    manager.schedule(FunctorWrapper(&client, &Client::onEvent), new TrackedEvent(4, &deleted), 2.0f);
    EXPECT_FLOAT_EQ(manager.getTimeLeft(&client, 4), 2.0f);
    EXPECT_EQ(manager.getTimeLeft(&client, 5), 0.0f);
    EXPECT_EQ(manager.getTimeLeft(&client, -1), 0.0f);  // -1 is no wildcard here
    manager.pauseCallsOf(&client, 5);                    // filter matches nothing
    manager.run();
    EXPECT_FLOAT_EQ(manager.getTimeLeft(&client, 4), 59.0f / 30.0f);
    manager.pauseCallsOf(&client, 4);
    for (int i = 0; i < 10; ++i)
        manager.run();
    EXPECT_FLOAT_EQ(manager.getTimeLeft(&client, 4), 59.0f / 30.0f);  // paused calls still count here
    manager.resumeCall(FunctorWrapper(&client, &Client::onEvent), -1);
    // 59 frames are left after the pause. These 58 passes bring the call down to one frame without
    // firing it, and the single pass after them does.
    for (int i = 0; i < 58; ++i)
        manager.run();
    EXPECT_TRUE(client.log.empty());
    manager.run();
    EXPECT_EQ(client.log, std::vector<std::string>{"event 4"});
    EXPECT_TRUE(deleted);
}

TEST_F(ScheduledCallTest, PausedTenPassesFiresTenPassesLater)
{
    ScheduledCallManager manager;
    Client client;
    FunctorWrapper fire(&client, &Client::fire);
    // Five frames: one pass before the pause uses the first, the ten paused passes use none, and
    // four more use the rest, so the call fires in pass 1 + 10 + 4 = 15.
    manager.schedule(fire, nullptr, 5.0f / 30.0f);
    manager.run();
    manager.pauseCall(fire, -1);
    for (int i = 0; i < 10; ++i)
        manager.run();
    manager.resumeCallsOf(&client, -1);
    int passes = 1 + 10;
    // The limit only keeps the loop from running forever if the call is never resumed.
    while (client.log.empty() && passes < 100) {
        manager.run();
        ++passes;
    }
    EXPECT_EQ(passes, 15);
}

TEST_F(ScheduledCallTest, DeletingTheObjectCancelsItsCallsInEveryManager)
{
    ScheduledCallManager& frameClock = ScheduledCallManager::getDefault();
    float turnsPerSecond = 10.0f;
    // This manager counts by the rate it is pointed at and not by the frame rate.
    ScheduledCallManager turnClock(&turnsPerSecond);
    Client survivor;

    auto* doomed = new Client();
    bool deleted = false;
    scheduleCall(FunctorWrapper(doomed, &Client::onEvent), new TrackedEvent(1, &deleted), 0.0f);
    turnClock.schedule(FunctorWrapper(doomed, &Client::fire), nullptr, 0.0f);
    turnClock.schedule(FunctorWrapper(&survivor, &Client::fire), nullptr, 0.5f);
    delete doomed;
    EXPECT_FALSE(deleted);  // dropped, with its event, at the next pass
    // Each manager drops the dead client's calls in its own pass, so both have to run.
    frameClock.run();
    turnClock.run();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(turnClock.getCount(), 1u);

    // One pass has already run above, so these three make four and the call must still be waiting.
    for (int i = 0; i < 3; ++i)  // 0.5 s on a 10 per second clock: the fifth pass
        turnClock.run();
    EXPECT_TRUE(survivor.log.empty());
    turnClock.run();
    EXPECT_EQ(survivor.log, std::vector<std::string>{"fire"});
}

TEST_F(ScheduledCallTest, CancellingDuringAPass)
{
    ScheduledCallManager manager;
    Client client;
    client.manager = &manager;
    bool deleted = false;
    // Scheduled first, so it runs before onEvent, which is due in the same pass and must no longer
    // fire.
    manager.schedule(FunctorWrapper(&client, &Client::cancelEverything), nullptr, 0.0f);
    manager.schedule(FunctorWrapper(&client, &Client::onEvent), new TrackedEvent(2, &deleted), 0.0f);
    manager.run();
    EXPECT_EQ(client.log, std::vector<std::string>{"cancel all"});
    // After this pass at the latest, the cancelled call and its event must be gone.
    manager.run();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(manager.getCount(), 0u);
}

TEST_F(ScheduledCallTest, GlobalEventsDriveTheDefaultInstance)
{
    Client client;
    scheduleCall(FunctorWrapper(&client, &Client::fire), nullptr, 2.0f / 30.0f);
    EXPECT_TRUE(isCallScheduled(FunctorWrapper(&client, &Client::fire), -1));
    // Each event 11 runs one pass of the default manager, so the second one uses up the two
    // frames.
    dispatchGlobalEvent(11);
    EXPECT_TRUE(client.log.empty());
    dispatchGlobalEvent(11);
    EXPECT_EQ(client.log, std::vector<std::string>{"fire"});

    bool deleted = false;
    scheduleCall(FunctorWrapper(&client, &Client::onEvent), new TrackedEvent(3, &deleted), 0.0f);
    dispatchGlobalEvent(2);  // shut-down drops everything at once
    EXPECT_TRUE(deleted);
    EXPECT_EQ(ScheduledCallManager::getDefault().getCount(), 0u);
    // One more pass shows that the dropped call stays silent; the log still holds only the earlier
    // fire.
    dispatchGlobalEvent(11);
    EXPECT_EQ(client.log.size(), 1u);
}

} // namespace
