/*
 * Pins the numbers that the easing functions return, looked up by index from 0 to 24. A curve
 * takes the frame count d, the time t, the start b and the change c, and should run from b to b +
 * c. The tests compare fixed values inside a tween, the values at both ends, and the special
 * behaviour of some in-out curves when d is odd.
 */
#include "velmar/engine/anim/EasingCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Curves that split at d / 2 in whole frames and so overshoot on odd counts.
bool splitsAtWholeFrameHalf(int index)
{
    // Indices 3 and 6 give the same values as 9 and 15 at d = 20, but they are not in this list,
    // so they must reach their end on odd counts too.
    return index == 9 || index == 12 || index == 15 || index == 21 || index == 24;
}

TEST(EasingCurves, OutOfRangeIndicesGiveLinear)
{
    const EasingFunction linear = getEasingFunction(0);
    // 25 is one past the last index. Both wrong indices must return the very same function as
    // index 0.
    EXPECT_EQ(getEasingFunction(25), linear);
    EXPECT_EQ(getEasingFunction(-1), linear);
    // A quarter of the way: 2 + 3 * 5 / 20 = 2.75.
    EXPECT_FLOAT_EQ(linear(20, 5.0f, 2.0f, 3.0f), 2.75f);
    EXPECT_FLOAT_EQ(linear(30, 30.0f, -1.0f, 4.0f), 3.0f);
    for (int index = 1; index <= 24; ++index)
        EXPECT_NE(getEasingFunction(index), linear) << index;
}

TEST(EasingCurves, ValuesInsideTheTween)
{
    // d = 20, b = 2, c = 3, at t = 5 and t = 13.
    const struct { int index; float atFive; float atThirteen; } cases[] = {
        {1, 2.187500f, 3.267500f},  {2, 3.312500f, 4.632500f},  {3, 2.375000f, 4.265000f},
        {4, 2.002930f, 2.348087f},  {5, 4.288086f, 4.984243f},  {6, 2.046875f, 4.747895f},
        {7, 2.187500f, 3.267500f},  {8, 3.312500f, 4.632500f},  {9, 2.375000f, 4.265000f},
        {10, 2.011719f, 2.535519f}, {11, 4.050781f, 4.954981f}, {12, 2.093750f, 4.639850f},
        {13, 2.002930f, 2.348087f}, {14, 4.288086f, 4.984243f}, {15, 2.046875f, 4.747895f},
        {16, 2.082031f, 2.220781f}, {17, 3.417969f, 4.497969f}, {18, 2.351562f, 4.520937f},
        {19, 1.807590f, 2.069012f}, {20, 4.452229f, 5.277840f}, {21, 1.700954f, 5.057678f},
        {22, 1.983427f, 2.132583f}, {23, 4.734835f, 4.983427f}, {24, 2.035908f, 5.093750f},
    };
    for (const auto& c : cases) {
        const EasingFunction curve = getEasingFunction(c.index);
        // Index 1, for example, squares the share of time: 2 + 3 * 0.25 * 0.25 = 2.1875.
        EXPECT_NEAR(curve(20, 5.0f, 2.0f, 3.0f), c.atFive, 2e-5f) << "index " << c.index;
        EXPECT_NEAR(curve(20, 13.0f, 2.0f, 3.0f), c.atThirteen, 2e-5f) << "index " << c.index;
    }
}

TEST(EasingCurves, EveryCurveRunsFromStartToEnd)
{
    const struct { float b; float c; } ranges[] = {{0.0f, 1.0f}, {2.0f, 3.0f}, {100.0f, -250.0f}, {-5.0f, 0.0f}};
    for (int d : {1, 2, 15, 20, 60}) {
        for (int index = 0; index <= 24; ++index) {
            const EasingFunction curve = getEasingFunction(index);
            for (const auto& r : ranges) {
                // The allowed error grows with the change: for c = -250 it is 0.0025, and it never
                // drops below 0.00001.
                const float tolerance = 1e-5f * std::max(1.0f, std::fabs(r.c));
                EXPECT_NEAR(curve(d, 0.0f, r.b, r.c), r.b, tolerance) << "index " << index << " d " << d;
                // d = 1 is odd but not skipped: half of it in whole frames is 0, and these curves
                // must still end at b + c.
                if (d % 2 == 1 && d > 1 && splitsAtWholeFrameHalf(index))
                    continue;
                EXPECT_NEAR(curve(d, static_cast<float>(d), r.b, r.c), r.b + r.c, tolerance)
                    << "index " << index << " d " << d;
            }
        }
    }
}

TEST(EasingCurves, OddFrameCountsOvershootWithWholeFrameHalf)
{
    // d = 15 gives h = 7, so the last frame reaches u = 15 / 7.
    EXPECT_NEAR(getEasingFunction(9)(15, 15.0f, 0.0f, 1.0f), 0.9897959f, 1e-6f);
    // Here u - 2 = 1 / 7, and 1 - (1 / 7)^4 / 2 = 0.9997918.
    EXPECT_NEAR(getEasingFunction(12)(15, 15.0f, 0.0f, 1.0f), 0.9997918f, 1e-6f);
    // The fifth power keeps its sign, so (1 / 7)^5 / 2 = 0.0000297 lands above the end instead of
    // below it.
    EXPECT_NEAR(getEasingFunction(15)(15, 15.0f, 0.0f, 1.0f), 1.0000297f, 1e-6f);
    EXPECT_NEAR(getEasingFunction(21)(15, 15.0f, 0.0f, 1.0f), 1.0317191f, 1e-6f);
    EXPECT_NEAR(getEasingFunction(24)(15, 15.0f, 0.0f, 1.0f), 1.0001758f, 1e-6f);
    // At t = 14 the time is exactly 2 * h, so the curve is at its end one frame early.
    EXPECT_EQ(getEasingFunction(24)(15, 14.0f, 0.0f, 1.0f), 1.0f);
    // Bounce in-out switches halves at t = h: t = 7 already bounces outwards.
    EXPECT_NEAR(getEasingFunction(18)(15, 7.0f, 0.0f, 1.0f), 0.5168056f, 1e-6f);
}

TEST(EasingCurves, BounceOutBranches)
{
    // One time in each of the four arcs. For t = 2 the value is 7.5625 * 0.2 * 0.2 = 0.3025.
    const struct { float t; float value; } cases[] = {
        {2.0f, 0.3025f}, {5.0f, 0.765625f}, {8.0f, 0.94f}, {9.5f, 0.98453125f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bounceOut(10, c.t, 1.0f, 2.0f), 1.0f + 2.0f * c.value, 1e-6f) << c.t;
    EXPECT_EQ(getEasingFunction(17), &bounceOut);
}

TEST(EasingCurves, ShapesOfQuartAndBack)
{
    // Quartic out is fast at first: 15/16 of the way at half time.
    EXPECT_FLOAT_EQ(getEasingFunction(11)(40, 20.0f, 1.0f, 2.0f), 1.0f + 0.9375f * 2.0f);

    float lowest = 0.0f;
    float highest = 0.0f;
    // A thousand small steps come close enough to the extreme points, where these curves leave the
    // range by a tenth of the change.
    for (int t = 0; t <= 1000; ++t) {
        lowest = std::min(lowest, getEasingFunction(19)(1000, static_cast<float>(t), 0.0f, 1.0f));
        highest = std::max(highest, getEasingFunction(20)(1000, static_cast<float>(t), 0.0f, 1.0f));
    }
    EXPECT_NEAR(lowest, -0.1f, 1e-4f);
    EXPECT_NEAR(highest, 1.1f, 1e-4f);
}

} // namespace
