/*
 * Checks the functor queues that carry work between threads: items run in order, payloads reach
 * their callbacks, and producers may add items while the owner drains. Worker records what ran and
 * on which thread, under a mutex because one test runs it in the background. That test waits for
 * the end event before it reads the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/ThreadSignal.h"
#include "velmar/io/Data.h"

namespace {

class Worker : public Object {
public:
    std::mutex lock;
    std::vector<std::string> log;
    std::thread::id lastThread;
    int requeue = 0;

    void note(const std::string& what)
    {
        std::lock_guard<std::mutex> guard(lock);
        log.push_back(what);
        lastThread = std::this_thread::get_id();
    }
    void plain() { note("plain"); }
    void withData(Data* data) { note("data " + data->text); }
    // Queues itself again while the queue is being drained. With requeue at 2 it runs three times,
    // as the check sees 2, 1 and then 0.
    void chain()
    {
        note("chain");
        if (requeue-- > 0)
            queueFunctor(kUpdateThreadQueue, FunctorWrapper(this, &Worker::chain));
    }
};

TEST(FunctorQueueTest, DrainRunsInOrderWithPayloadsAndItemsQueuedMeanwhile)
{
    Worker worker;
    worker.requeue = 2;
    auto* payload = new Data();
    payload->setValue("hello");
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&worker, &Worker::plain));
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&worker, &Worker::withData), payload);
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&worker, &Worker::chain));
    EXPECT_TRUE(hasQueuedFunctors(kUpdateThreadQueue));
    EXPECT_FALSE(hasQueuedFunctors(kMainThreadQueue));

    // The drain goes on until the queue is empty, so the two items queued by chain run within the
    // same call.
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(worker.log, (std::vector<std::string>{"plain", "data hello", "chain", "chain", "chain"}));
    EXPECT_FALSE(hasQueuedFunctors(kUpdateThreadQueue));
    EXPECT_EQ(worker.lastThread, std::this_thread::get_id());
}

TEST(FunctorQueueTest, PayloadOfAnItemThatTakesNoDataIsStillFreed)
{
    Worker worker;
    // The no-argument callback is not called with a payload; the payload still goes.
    queueFunctor(kMainThreadQueue, FunctorWrapper(&worker, &Worker::plain), new Data());
    drainFunctorQueue(kMainThreadQueue);
    EXPECT_TRUE(worker.log.empty());

    queueFunctor(kMainThreadQueue, FunctorWrapper(&worker, &Worker::plain), new Data());
    QueuedFunctor popped = popQueuedFunctor(kMainThreadQueue);
    EXPECT_NE(popped.data, nullptr);
    QueuedFunctor none = popQueuedFunctor(kMainThreadQueue);  // empty queue: an empty item
    EXPECT_EQ(none.data, nullptr);
    none.run();
}

TEST(FunctorQueueTest, OtherThreadsQueueWhileTheOwnerDrains)
{
    std::atomic<int> ran{0};
    struct Counter : public Object {
        std::atomic<int>* ran = nullptr;
        void count() { ++*ran; }
    } counter;
    counter.ran = &ran;

    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&counter] {
            for (int i = 0; i < 250; ++i)
                queueFunctor(kUpdateThreadQueue, FunctorWrapper(&counter, &Counter::count));
        });
    // Draining starts while the four producers are still adding their 250 items each. The loop
    // ends once 1000 have run, and the drain after the joins would reveal an item that runs twice.
    while (ran.load() < 1000) {
        drainFunctorQueue(kUpdateThreadQueue);
        std::this_thread::yield();
    }
    for (std::thread& t : producers)
        t.join();
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(ran.load(), 1000);
}

std::atomic<int> backgroundEvents{0};
ThreadSignal backgroundDone;
void onBackgroundStart(Event*)
{
    backgroundEvents += 1;
}
// The start event adds 1 and the end event 100, so a sum of 101 means exactly one of each. The
// signal comes after the addition, so the waiting test sees the full sum.
void onBackgroundEnd(Event*)
{
    backgroundEvents += 100;
    backgroundDone.signal();
}

TEST(FunctorQueueTest, QueueZeroRunsEachItemOnABackgroundThread)
{
    addGlobalEventListener(9, FunctorWrapper(&onBackgroundStart));
    addGlobalEventListener(10, FunctorWrapper(&onBackgroundEnd));
    Worker worker;
    auto* payload = new Data();
    payload->setValue("bg");
    queueFunctor(kBackgroundQueue, FunctorWrapper(&worker, &Worker::withData), payload);
    drainFunctorQueueInBackground(kBackgroundQueue);
    EXPECT_FALSE(hasQueuedFunctors(kBackgroundQueue));

    // The worker is a local of the test and must not go away while the background item still uses
    // it.
    backgroundDone.wait();
    backgroundDone.reset();
    EXPECT_EQ(backgroundEvents.load(), 101);
    std::lock_guard<std::mutex> guard(worker.lock);
    EXPECT_EQ(worker.log, std::vector<std::string>{"data bg"});
    EXPECT_NE(worker.lastThread, std::this_thread::get_id());
    removeGlobalEventListener(9, FunctorWrapper(&onBackgroundStart));
    removeGlobalEventListener(10, FunctorWrapper(&onBackgroundEnd));
}

} // namespace
