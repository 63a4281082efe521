/*
 * Checks the small numeric helpers: distances, colour packing, sign, index clamping and the shared
 * id counter. The first four are plain functions of their arguments, tried at their edge values.
 * The id test depends on process-wide state.
 */
#include "velmar/engine/math/MathHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

TEST(Distances, BothNamesGiveTheSameResults)
{
    // The differences are 3, 4 and 12, so the squares add up to 9 + 16 + 144 = 169, whose root is
    // 13.
    EXPECT_EQ(distance3D(1, 2, 3, 4, 6, 15), 13.0f);
    EXPECT_EQ(pointDistance(1, 2, 3, 4, 6, 15), 13.0f);
    EXPECT_EQ(distance3DSquared(1, 2, 3, 4, 6, 15), 169.0f);
    EXPECT_EQ(pointDistanceSquared(4, 6, 15, 1, 2, 3), 169.0f);
}

TEST(ColorPacking, SplitsMasksAndPacksWithoutMasking)
{
    int r = 0, g = 0, b = 0;
    colorToRGB(0x12ABEF, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0xAB);
    EXPECT_EQ(b, 0xEF);
    colorToRGB(static_cast<int>(0xFF123456u), r, g, b); // bits above red are dropped
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);

    EXPECT_EQ(rgbToColor(0x12, 0xAB, 0xEF), 0x12ABEF);
    // Values above 255 spill upwards: 256 shifted by 16 lands above red, and 0x1FF in green sets
    // the lowest bit of red. Callers must keep components in 0 to 255.
    EXPECT_EQ(rgbToColor(256, 0, 0), 0x1000000);
    EXPECT_EQ(rgbToColor(0, 0x1FF, 1), 0x1FF01);
}

TEST(SignOf, ZeroCountsAsPositive)
{
    const struct {
        float x;
        int sign;
    } cases[] = {
        {0.0f, 1},   {-0.0f, 1}, {2.5f, 1}, {-0.001f, -1}, {std::numeric_limits<float>::denorm_min(), 1},
        {-1e30f, -1}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signOf(c.x), c.sign) << c.x;
}

TEST(ClampIndex, ClampsWritesAndExcludesMaxUnlessInclusive)
{
    // Without inclusive the top index is max - 1. When that falls below min, as with 3..3 or the
    // reversed 10..0, min wins, so an empty range still yields min.
    const struct {
        int value, min, max;
        bool inclusive;
        int expected;
    } cases[] = {
        {10, 0, 10, false, 9}, {10, 0, 10, true, 10}, {12, 0, 10, true, 10}, {7, 0, 10, false, 7},
        {-4, 0, 10, false, 0}, {5, 3, 3, false, 3},   {5, 10, 0, false, 10},
    };
    for (const auto& c : cases) {
        int v = c.value;
        EXPECT_EQ(clampIndex(&v, c.min, c.max, c.inclusive), c.expected)
            << c.value << " in " << c.min << ".." << c.max;
        EXPECT_EQ(v, c.expected);
    }
}

TEST(NextUniqueId, StartsAtOneAndNeverRepeatsAcrossThreads)
{
    // Holds only if nothing else in this process has drawn an id before this test runs.
    EXPECT_EQ(nextUniqueId(), 1);
    EXPECT_EQ(nextUniqueId(), 2);

    constexpr int threads = 4, perThread = 2000;
    std::vector<std::vector<int>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread appends to its own list, and the outer vector is sized beforehand, so the
        // lists need no lock.
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(nextUniqueId());
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::vector<int> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(threads * perThread));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<int>(i) + 3);
}
