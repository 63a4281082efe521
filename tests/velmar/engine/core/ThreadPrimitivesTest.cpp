/*
 * Checks a signal and two re-entrant locks with a second thread. That thread blocks on the
 * primitive and sets an atomic flag once it gets through, while the test sleeps, sees that the
 * flag is still clear, then lets the thread go and joins it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "velmar/engine/core/OwnerLock.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/core/ThreadSignal.h"

namespace {

using namespace std::chrono_literals;

TEST(ThreadSignalTest, SignalBeforeWaitIsNotLost)
{
    ThreadSignal signal;
    signal.signal();
    signal.wait();
    signal.wait();  // the flag stays set until reset
    // Without the reset the waiter below would pass at once.
    signal.reset();

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        signal.wait();
        woke = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(woke.load());
    signal.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(OwnerLockTest, OwnerReentersOthersWait)
{
    OwnerLock lock;
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_EQ(lock.getDepth(), 2);

    bool otherGot = true;
    // Joining at once means that otherGot is written before it is read.
    std::thread([&] { otherGot = lock.tryAcquire(); }).join();
    EXPECT_FALSE(otherGot);

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.acquire();
        acquired = true;
        lock.release();
    });
    lock.release();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(acquired.load());  // still held at depth 1
    lock.release();
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(lock.getDepth(), 0);
}

TEST(ThreadLockTest, RecursiveAndExclusive)
{
    ThreadLock lock;
    EXPECT_EQ(lock.lock(), 0);
    EXPECT_EQ(lock.lock(), 0);
    EXPECT_EQ(lock.getLockCount(), 2);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.lock();
        entered = true;
        lock.unlock();
    });
    // The sleep also gives the other thread time to reach its lock call, which the blocking count
    // depends on.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(lock.getBlockingLockCount(), 1);
    // Two locks need two unlocks, so this one must not let the other thread in.
    lock.unlock();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(entered.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.getLockCount(), 0);
    EXPECT_EQ(lock.getBlockingLockCount(), 0);
}

} // namespace
