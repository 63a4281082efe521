/*
 * Pins the table-driven rotations and the exact rotation about y to precise float results. The
 * fast functions look up sine and cosine in cosineTable, which covers a quarter turn in 8192
 * steps, so 32768 steps make a full turn. Most expectations are raw bits or exact values, so a
 * change in rounding or in the choice of table entry fails even when the result still looks right.
 */
#include "velmar/engine/math/Rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {
float bits(uint32_t b)
{
    return std::bit_cast<float>(b);
}
} // namespace

TEST(CosineTable, EntriesAreFloatAnglesWithDoubleCosines)
{
    // One step is 90 / 8192 degrees, about 0.011. Entry 1 is already 1.0 because its cosine is
    // closer to 1 than to the next float below; entry 4096 is 45 degrees.
    const struct {
        int index;
        uint32_t value;
    } cases[] = {
        {0, 0x3F800000}, {1, 0x3F800000}, {2730, 0x3F5DB808}, {4096, 0x3F3504F3}, {8191, 0x3948F444},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cosineTable[c.index], bits(c.value)) << c.index;
    // Compared as bits, since a float comparison would also accept -0.0.
    EXPECT_EQ(std::bit_cast<uint32_t>(cosineTable[8192]), 0u);
}

TEST(FastRotation, QuarterTurnsAreExact)
{
    // Each case turns (1, 0), so the result is the cosine and sine themselves, and a quarter turn
    // has to hit the 1 and 0 at the table's ends.
    struct Case {
        float degrees;
        float x, y;
    };
    const Case cases[] = {
        {0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {360, 1, 0}, {-90, 0, -1}, {-180, -1, 0},
    };
    for (const Case& c : cases) {
        float x = 1.0f, y = 0.0f;
        fastRotateVec2(x, y, c.degrees);
        EXPECT_EQ(x, c.x) << c.degrees;
        EXPECT_EQ(y, c.y) << c.degrees;
    }
}

TEST(FastRotation, EveryQuadrantReadsTheRightTableEntries)
{
    // (3, -2) rotated in 2D; expected bits worked out from the table rule.
    struct Case {
        float degrees;
        uint32_t x, y;
    };
    // At 135 degrees x is 3 x -0.7071 + 2 x 0.7071, about -0.7071, and y is about 3.5355. The 725
    // case is two full turns plus 5 degrees.
    const Case cases[] = {
        {30, 0x40664665, 0xBE6E1750},   {135, 0xBF3504F2, 0x40624630}, {200, 0xC06031E5, 0x3F5A8710},
        {300, 0xBE6E1750, 0xC0664665},  {-45, 0x3F3504F2, 0xC0624630}, {-200, 0xC0089F63, 0x4039F68C},
        {725, 0x404A6C46, 0xBFDD9114},
    };
    for (const Case& c : cases) {
        float x = 3.0f, y = -2.0f;
        fastRotateVec2(x, y, c.degrees);
        EXPECT_EQ(x, bits(c.x)) << c.degrees;
        EXPECT_EQ(y, bits(c.y)) << c.degrees;
    }
}

TEST(FastRotation, AxesFollowTheRightHandRule)
{
    Vec3 v{0.0f, 1.0f, 0.0f};
    fastRotateVec3X(v, 90.0f); // y turns into z
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 1.0f);

    Vec3 u{1.0f, 5.0f, 0.0f};
    fastRotateVec3Y(u, 90.0f); // x turns into -z, y untouched
    EXPECT_EQ(u.x, 0.0f);
    EXPECT_EQ(u.y, 5.0f);
    EXPECT_EQ(u.z, -1.0f);
}

TEST(FastRotation, FullTurnsAndTheNegativeFullTurn)
{
    for (float degrees : {0.0f, 360.0f, 720.0f}) {
        Vec3 v{1.0f, 2.0f, 3.0f};
        fastRotateVec3X(v, degrees);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 2.0f) << degrees;
        EXPECT_EQ(v.z, 3.0f) << degrees;
    }
    // -360 lands on index 32768, held at the last entry: one table step short of a full turn.
    Vec3 v{0.0f, 1.0f, 0.0f};
    fastRotateVec3X(v, -360.0f);
    // This entry is 1.0, so y alone would not reveal the missing step; the sine of about -0.00019
    // in z does.
    EXPECT_EQ(v.y, cosineTable[1]);
    EXPECT_EQ(v.z, -cosineTable[8191]);
    EXPECT_NE(v.z, 0.0f);
}

TEST(FastRotation, NonFiniteAnglesStayInsideTheTable)
{
    // Such angles leave the vector unchanged, as an angle of 0 does.
    for (float degrees : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
        float x = 1.0f, y = 2.0f;
        fastRotateVec2(x, y, degrees);
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 2.0f);
    }
}

TEST(ExactRotation, RotatesAboutYWithDoubleTrigonometry)
{
    struct Case {
        float degrees;
        uint32_t x, z;
    };
    // (2, 7, 1); the second 90 reuses the cached sine and cosine.
    const Case cases[] = {{90, 0x3F800003, 0xBFFFFFFE}, {33, 0x400E34EC, 0xBE804F9C}, {90, 0x3F800003, 0xBFFFFFFE}};
    for (const Case& c : cases) {
        Vec3 v{2.0f, 7.0f, 1.0f};
        rotateVec3Y(v, c.degrees);
        EXPECT_EQ(v.x, bits(c.x)) << c.degrees;
        EXPECT_EQ(v.y, 7.0f);
        EXPECT_EQ(v.z, bits(c.z)) << c.degrees;
    }
    Vec3 v{2.0f, 7.0f, 1.0f};
    // A zero angle must return the input exactly, without the small error seen at 90.
    rotateVec3Y(v, 0.0f);
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.z, 1.0f);
}
