#include <gtest/gtest.h>

#include <vector>

#include "velmar/platform/linux/RefreshTimer.h"

namespace {

// Polls at each time and collects the times at which a refresh was reported.
std::vector<uint64_t> firesAt(RefreshTimer& timer, const std::vector<uint64_t>& times)
{
    std::vector<uint64_t> fired;
    for (uint64_t t : times) {
        if (timer.poll(t))
            fired.push_back(t);
    }
    return fired;
}

}  // namespace

TEST(RefreshTimer, SixtyHertzGridFromStart)
{
    // Refresh n is due at 1000 + n * 1e6 / 60 truncated: 17666, 34333, 51000.
    RefreshTimer timer(60);
    timer.start(1000);
    EXPECT_EQ(firesAt(timer, {1000, 17665, 17666, 17666, 34332, 34333, 50999, 51000, 51001}),
              (std::vector<uint64_t>{17666, 34333, 51000}));
}

TEST(RefreshTimer, ThirtyHertz)
{
    RefreshTimer timer(30);
    timer.start(0);
    EXPECT_EQ(firesAt(timer, {33332, 33333, 66665, 66666, 99999, 100000}),
              (std::vector<uint64_t>{33333, 66666, 100000}));
}

TEST(RefreshTimer, TruncatedGridTimeFiresOnlyOnce)
{
    // 1e6 / 60 truncates to 16666: a poll exactly then must not leave the
    // same refresh due again.
    RefreshTimer timer(60);
    timer.start(0);
    EXPECT_TRUE(timer.poll(16666));
    EXPECT_FALSE(timer.poll(16666));
    EXPECT_EQ(timer.nextDue(), 33333u);
}

TEST(RefreshTimer, MissedRefreshesAreDroppedAndTheGridKept)
{
    RefreshTimer timer(60);
    timer.start(1000);
    // 99,000 µs after the start is 5.94 periods: one report, and the next
    // refresh is the sixth, at 1000 + 100000.
    EXPECT_TRUE(timer.poll(100000));
    EXPECT_FALSE(timer.poll(100999));
    EXPECT_EQ(timer.microsecondsUntilDue(100500), 500u);
    EXPECT_TRUE(timer.poll(101000));
}

TEST(RefreshTimer, StoppedNeverFires)
{
    RefreshTimer timer(60);
    EXPECT_FALSE(timer.poll(1000000));
    EXPECT_EQ(timer.microsecondsUntilDue(0), UINT64_MAX);
    timer.start(0);
    EXPECT_EQ(timer.microsecondsUntilDue(0), 16666u);
    timer.stop();
    EXPECT_FALSE(timer.poll(50000));
}

TEST(RefreshTimer, RateChangeRestartsTheGrid)
{
    RefreshTimer timer(60);
    timer.start(0);
    timer.setRate(30, 10000);
    EXPECT_FALSE(timer.poll(16666));
    EXPECT_FALSE(timer.poll(43332));
    EXPECT_TRUE(timer.poll(43333));
    timer.setRate(0, 0);
    EXPECT_EQ(timer.rate(), 1);
}
