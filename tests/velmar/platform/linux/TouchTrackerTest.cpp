/*
 * Checks the tracker that turns finger events with positions from 0 to 1 into touches in points. A
 * press creates a touch with a new id, moves and the release keep that id and carry the position
 * before, and the release or cancelAll forgets the finger. Fingers are known by device and finger
 * number together, and events that fit no held finger are turned down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmar/platform/linux/TouchTracker.h"

namespace {

using Phase = TouchTracker::Phase;

// The view size in points, which scales the positions: 0.25 across is 160 and 0.5 down is 200.
constexpr float W = 640.0f;
constexpr float H = 400.0f;

void expectTouch(const PlatformTouch& t, float x, float y, float px, float py)
{
    EXPECT_FLOAT_EQ(t.x, x);
    EXPECT_FLOAT_EQ(t.y, y);
    EXPECT_FLOAT_EQ(t.previousX, px);
    EXPECT_FLOAT_EQ(t.previousY, py);
}

}  // namespace

TEST(TouchTracker, PressMoveReleaseInPointsWithPreviousPositions)
{
    TouchTracker tracker;
    PlatformTouch t;
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 7, 0.25f, 0.5f, W, H, t));
    // A press has no earlier position, so its previous position equals its own.
    expectTouch(t, 160.0f, 200.0f, 160.0f, 200.0f);
    const int64_t id = t.id;

    ASSERT_TRUE(tracker.handle(Phase::moved, 1, 7, 0.5f, 0.75f, W, H, t));
    expectTouch(t, 320.0f, 300.0f, 160.0f, 200.0f);
    EXPECT_EQ(t.id, id);
    ASSERT_TRUE(tracker.handle(Phase::moved, 1, 7, 0.5f, 1.0f, W, H, t));
    // The x of 320 did not change in this move, yet the previous x goes on from 160 to 320: each
    // event replaces the stored position.
    expectTouch(t, 320.0f, 400.0f, 320.0f, 300.0f);

    // The release's previous position is the last move's.
    ASSERT_TRUE(tracker.handle(Phase::ended, 1, 7, 0.75f, 1.0f, W, H, t));
    expectTouch(t, 480.0f, 400.0f, 320.0f, 400.0f);
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(tracker.activeCount(), 0);

    // Gone: a late move or release of that finger makes no touch.
    EXPECT_FALSE(tracker.handle(Phase::moved, 1, 7, 0.1f, 0.1f, W, H, t));
    EXPECT_FALSE(tracker.handle(Phase::ended, 1, 7, 0.1f, 0.1f, W, H, t));
}

TEST(TouchTracker, FingersAreToldApartByDeviceAndFinger)
{
    TouchTracker tracker;
    PlatformTouch a;
    PlatformTouch b;
    PlatformTouch c;
    // Finger 0 is used on devices 1 and 2, and device 1 also has finger 1, so neither number alone
    // could tell the three apart.
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 0, 0.0f, 0.0f, W, H, a));
    ASSERT_TRUE(tracker.handle(Phase::began, 2, 0, 1.0f, 1.0f, W, H, b));
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 1, 0.5f, 0.5f, W, H, c));
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.id, c.id);
    EXPECT_NE(b.id, c.id);
    PlatformTouch t;
    // Must release b alone and leave finger 0 of device 1 held.
    ASSERT_TRUE(tracker.handle(Phase::ended, 2, 0, 1.0f, 1.0f, W, H, t));
    EXPECT_EQ(t.id, b.id);
    EXPECT_EQ(tracker.activeCount(), 2);
}

TEST(TouchTracker, UnknownFingersAndBadPositionsAreDropped)
{
    TouchTracker tracker;
    PlatformTouch t;
    EXPECT_FALSE(tracker.handle(Phase::moved, 1, 3, 0.5f, 0.5f, W, H, t));
    EXPECT_FALSE(tracker.handle(Phase::ended, 1, 3, 0.5f, 0.5f, W, H, t));
    // A press with a position that is not finite leaves nothing behind, as the count of 0 below
    // shows.
    EXPECT_FALSE(tracker.handle(Phase::began, 1, 3, NAN, 0.5f, W, H, t));
    EXPECT_FALSE(tracker.handle(Phase::began, 1, 3, 0.5f, INFINITY, W, H, t));
    EXPECT_EQ(tracker.activeCount(), 0);
}

TEST(TouchTracker, PressOfAHeldFingerStartsANewTouch)
{
    TouchTracker tracker;
    PlatformTouch first;
    PlatformTouch second;
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 0, 0.1f, 0.1f, W, H, first));
    // The earlier touch is replaced, not added to, so the count stays 1. The new touch starts at
    // 320, 200 and does not take 64, 40 of the first press as its previous position.
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 0, 0.5f, 0.5f, W, H, second));
    EXPECT_NE(first.id, second.id);
    expectTouch(second, 320.0f, 200.0f, 320.0f, 200.0f);
    EXPECT_EQ(tracker.activeCount(), 1);
}

TEST(TouchTracker, CancelAllEndsEveryHeldFingerAtItsLastPosition)
{
    TouchTracker tracker;
    PlatformTouch a;
    PlatformTouch b;
    PlatformTouch t;
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 0, 0.0f, 0.0f, W, H, a));
    ASSERT_TRUE(tracker.handle(Phase::began, 1, 1, 0.5f, 0.5f, W, H, b));
    ASSERT_TRUE(tracker.handle(Phase::moved, 1, 1, 0.25f, 0.5f, W, H, t));
    std::vector<PlatformTouch> cancelled;
    // The touches come out in the order of their presses. Previous and current are both the last
    // position, so b gives 160 twice although its last move came from 320.
    tracker.cancelAll(cancelled);
    ASSERT_EQ(cancelled.size(), 2u);
    EXPECT_EQ(cancelled[0].id, a.id);
    expectTouch(cancelled[0], 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(cancelled[1].id, b.id);
    expectTouch(cancelled[1], 160.0f, 200.0f, 160.0f, 200.0f);
    EXPECT_EQ(tracker.activeCount(), 0);
    // A release that arrives after the cancel finds no finger, so the touch does not end twice.
    EXPECT_FALSE(tracker.handle(Phase::ended, 1, 1, 0.25f, 0.5f, W, H, t));
}
