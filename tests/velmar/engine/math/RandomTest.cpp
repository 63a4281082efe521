/*
 * Checks the synced random stream against fixed golden values and the free stream against outputs
 * that the tests choose themselves. Golden tests reseed with seedSyncedRandom, which also stores
 * the seed and zeroes srands, then compare draws, the count and the raw generator words.
 * Free-stream tests overwrite the generator state through forceNextOutput, so the expected result
 * can be worked out by hand. Both generators, srands and the frame rate are globals shared between
 * tests, so a test sets what it depends on before it draws.
 */
#include "velmar/engine/math/Random.h"

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Time.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace {

struct Words {
    uint32_t x0, x1, x2, x3, carry;
};

// Copies the words out, so a snapshot stays as it was while the generator goes on stepping.
Words wordsOf(const RandomGenerator& g)
{
    return {g.x0, g.x1, g.x2, g.x3, g.carry};
}

bool operator==(const Words& a, const Words& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.x2 == b.x2 && a.x3 == b.x3 && a.carry == b.carry;
}

// GoogleTest prints failed comparisons through this. The stream returns to decimal at the end, so
// later numbers in the same message are not shown in hex.
std::ostream& operator<<(std::ostream& os, const Words& w)
{
    return os << std::hex << w.x0 << ' ' << w.x1 << ' ' << w.x2 << ' ' << w.x3 << ' ' << w.carry << std::dec;
}

// The state at static initialisation, before any test draws or reseeds.
const Words startupSynced = wordsOf(syncedRandomGenerator);
const Words startupFree = wordsOf(freeRandomGenerator);
const int startupSeed = getSyncedRandomSeed();
const int32_t startupSrands = srands;
// Captured together with the generators and not inside the test, which may run many seconds after
// start-up.
const int64_t startupSeconds = getTimeSeconds();

// With every lag zero, the next step outputs exactly the carry.
void forceNextOutput(RandomGenerator& g, uint32_t output)
{
    // A step leaves its output in x0, which gives the tests two probes: x0 equal to the forced
    // value means that a step was taken, and a carry still holding it means that none was.
    g.x0 = g.x1 = g.x2 = g.x3 = 0;
    g.carry = output;
}

const Words seeded123456789{0x5014FB9A, 0x68D9C101, 0x1057C6A6, 0xE7FAFFA7, 0x4DE8B927};

} // namespace

TEST(RandomStartup, SyncedFromTheDefaultSeedAndFreeFromTheClock)
{
    EXPECT_EQ(startupSeed, 123456789);
    EXPECT_EQ(startupSrands, 0);
    EXPECT_EQ(startupSynced, seeded123456789);

    // Seeded with the calendar second at start-up: the same as now, or one before.
    bool matched = false;
    for (int64_t s = startupSeconds; s >= startupSeconds - 1 && !matched; --s) {
        RandomGenerator g;
        // Keeps the low 32 bits, so a second count above INT32_MAX turns into a negative seed.
        g.seed(static_cast<int32_t>(static_cast<uint32_t>(s)));
        matched = wordsOf(g) == startupFree;
    }
    EXPECT_TRUE(matched) << startupFree;
}

TEST(RandomGeneratorSeed, WordsAfterWarmUp)
{
    const struct {
        int32_t seed;
        Words words;
    } cases[] = {
        {123456789, seeded123456789},
        {0, {0x95D3474B, 0x035CF1F7, 0xFD43995F, 0x5DFC55FB, 0x334A9229}},
        {42, {0xE4EA97D0, 0x7DF28C73, 0xAA08AA1E, 0x0F228F89, 0x50841392}},
        {-1, {0xFB4F793D, 0x96F2F953, 0x7DABD68E, 0xBCD79BD9, 0x2D0A7A3F}},
        {INT_MIN, {0xF273C90F, 0x0C3C3EE2, 0x0992B949, 0xBC3547E1, 0x150ADB99}},
    };
    for (const auto& c : cases) {
        seedSyncedRandom(c.seed);
        EXPECT_EQ(wordsOf(syncedRandomGenerator), c.words) << "seed " << c.seed;
        EXPECT_EQ(getSyncedRandomSeed(), c.seed);
        EXPECT_EQ(srands, 0);
    }
}

TEST(RandomGeneratorSeed, RandomIsTheOutputTimesTwoToTheMinus32)
{
    RandomGenerator g;
    g.seed(42);
    // Exact comparison works because a 32-bit word divided by 2^32 fits a double without rounding;
    // the word behind this value is 0xDC443BA9.
    EXPECT_EQ(g.random(), 0x1.b888775200000p-1);
    EXPECT_EQ(g.random(), 0x1.11c8f67600000p-1);
    EXPECT_EQ(g.random(), 0x1.720cd2a200000p-1);

    forceNextOutput(g, 0xFFFFFFFFu);
    // The largest output stays below 1 as a double. Rounded to float it becomes 1, which the float
    // range test relies on.
    EXPECT_EQ(g.random(), 1.0 - 0x1p-32);
}

TEST(SyncedRandom, GoldenSequenceAndCountFromTheDefaultSeed)
{
    seedSyncedRandom(123456789);
    const int expected[] = {63069, 75232, 69133, 12630, 66530};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(syncedRandomInt(0, 100000), expected[i]) << i;
        EXPECT_EQ(srands, i + 1);
    }
}

TEST(SyncedRandom, GoldenMixedSequenceFromSeedZero)
{
    // The draws share one stream, so a call that took a step more or less would shift the results
    // after it; the mix pins the stepping as well as the arithmetic.
    seedSyncedRandom(0);
    EXPECT_EQ(syncedRandomInt(0, 9), 3);
    // About 0.1686, which is -1 + 2 x 0.5843. The bits are compared so that even a last-place
    // rounding change shows.
    EXPECT_EQ(syncedRandomFloat(-1.0f, 1.0f), std::bit_cast<float>(0x3E2CA03Fu));
    EXPECT_EQ(syncedRandomSign(), -1.0f);
    EXPECT_FALSE(syncedRandomChance(0.5f));
    EXPECT_EQ(srands, 4);
    EXPECT_FALSE(syncedRandomChance(0.0f));
    EXPECT_EQ(srands, 4);
    EXPECT_EQ(syncedRandomInt(5, 5), 5);
    EXPECT_EQ(syncedRandomInt(-5, 5), -4);
    EXPECT_EQ(syncedRandomFloat(2.5f, 7.25f), std::bit_cast<float>(0x405FEF96u));
    EXPECT_EQ(syncedRandomInt(INT_MIN, INT_MAX), INT_MIN);
    // One value short of the full range: the span is 4294967295, too large for an int but not
    // wrapped to 0, and the draw lands 3011255702 above INT_MIN.
    EXPECT_EQ(syncedRandomInt(INT_MIN, INT_MAX - 1), 863772054);
    EXPECT_EQ(srands, 9);
    EXPECT_EQ(wordsOf(syncedRandomGenerator), (Words{0xB37C1D97, 0x6493C518, 0x35D73AB8, 0x1D1CF1F9, 0x641D5F2B}));
}

TEST(SyncedRandom, EmptyRangesCountWithoutStepping)
{
    seedSyncedRandom(77);
    const Words before = wordsOf(syncedRandomGenerator);
    EXPECT_EQ(syncedRandomInt(5, 5), 5);
    // An inverted range is treated like an empty one and yields its first argument.
    EXPECT_EQ(syncedRandomInt(7, 3), 7);
    EXPECT_EQ(srands, 2);
    EXPECT_EQ(wordsOf(syncedRandomGenerator), before);
}

TEST(SyncedRandom, ChanceNotAboveZeroNeitherCountsNorSteps)
{
    seedSyncedRandom(77);
    const Words before = wordsOf(syncedRandomGenerator);
    // None of these is greater than zero: -0.0 equals 0, and an ordered comparison with NaN is
    // false.
    for (float p : {0.0f, -1.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(syncedRandomChance(p)) << p;
    EXPECT_EQ(srands, 0);
    EXPECT_EQ(wordsOf(syncedRandomGenerator), before);

    EXPECT_TRUE(syncedRandomChance(1.0f));
    EXPECT_EQ(srands, 1);
    EXPECT_FALSE(wordsOf(syncedRandomGenerator) == before);
}

TEST(SyncedRandom, ReseedingRestartsTheSequence)
{
    seedSyncedRandom(2024);
    const int a = syncedRandomInt(0, 1000000);
    const float b = syncedRandomFloat(0.0f, 1.0f);
    // The result is dropped; the draw only moves the stream further on, which the reseed must
    // undo.
    syncedRandomSign();
    seedSyncedRandom(2024);
    EXPECT_EQ(srands, 0);
    EXPECT_EQ(syncedRandomInt(0, 1000000), a);
    EXPECT_EQ(syncedRandomFloat(0.0f, 1.0f), b);
}

TEST(SyncedRandom, WorldSeedDrawThenRestoreTheKeptSeed)
{
    // The world set-up order: draw a world seed, reseed with it for the terrain
    // draw, then restart the game's kept seed.
    seedSyncedRandom(1234);
    const int world = syncedRandomInt(0, 100000);
    EXPECT_EQ(world, 41905);
    // Must be read before the next seeding, which replaces the stored seed with the world seed.
    const int kept = getSyncedRandomSeed();
    seedSyncedRandom(world);
    EXPECT_EQ(syncedRandomInt(0, 9), 6);
    seedSyncedRandom(kept);
    EXPECT_EQ(getSyncedRandomSeed(), 1234);
    EXPECT_EQ(syncedRandomInt(0, 100000), 41905);
    EXPECT_EQ(srands, 1);
}

TEST(FreeRandom, NeverCountsAndUsesTheFreeGenerator)
{
    seedSyncedRandom(5);
    const Words synced = wordsOf(syncedRandomGenerator);
    // The results do not matter here, only that neither srands nor the synced state moves.
    randomInt(0, 10);
    randomFloat(0.0f, 1.0f);
    randomSign();
    randomChance(0.5f);
    randomChancePerFrame(1.0f, 1.0f);
    EXPECT_EQ(srands, 0);
    EXPECT_EQ(wordsOf(syncedRandomGenerator), synced);
}

TEST(FreeRandom, IntRangeScalesTheOutput)
{
    // An output of 0x80000000 is a draw of 0.5: -10 to 10 holds 21 values, 10.5 truncates to 10,
    // and -10 + 10 gives 0. The output 0xFFFFFFFF over 0 to 9 gives just under 10, hence 9.
    const struct {
        uint32_t output;
        int min, max, expected;
    } cases[] = {
        {0xFFFFFFFFu, 0, 9, 9}, {0x80000000u, -10, 10, 0}, {0u, -10, 10, -10},
        {0x12345678u, INT_MIN, INT_MAX, INT_MIN}, // the interval wraps to 0
    };
    for (const auto& c : cases) {
        forceNextOutput(freeRandomGenerator, c.output);
        EXPECT_EQ(randomInt(c.min, c.max), c.expected) << std::hex << c.output;
        EXPECT_EQ(freeRandomGenerator.x0, c.output); // one step taken
    }
    forceNextOutput(freeRandomGenerator, 5u);
    EXPECT_EQ(randomInt(3, 3), 3);
    EXPECT_EQ(freeRandomGenerator.carry, 5u); // no step
}

TEST(FreeRandom, FloatRangeRoundsOnceToFloat)
{
    // Unlike the int version, an empty float range still consumes a step, so swapping one call for
    // the other changes the rest of the stream.
    forceNextOutput(freeRandomGenerator, 0x80000000u);
    EXPECT_EQ(randomFloat(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(freeRandomGenerator.x0, 0x80000000u); // stepped all the same

    forceNextOutput(freeRandomGenerator, 0xFFFFFFFFu);
    EXPECT_EQ(randomFloat(0.0f, 1.0f), 1.0f); // 1 - 2^-32 rounds to max
    forceNextOutput(freeRandomGenerator, 0x80000000u);
    EXPECT_EQ(randomFloat(1.0f, 0.0f), 0.5f); // inverted range
    forceNextOutput(freeRandomGenerator, 0x40000000u);
    // The draw is 0.25, so the result is -3 + 0.25 x 8.
    EXPECT_EQ(randomFloat(-3.0f, 5.0f), -1.0f);
}

TEST(FreeRandom, SignRoundsTheDrawToFloatFirst)
{
    // Floats from 0.5 up to 1 lie 2^-24 apart, which is 0x100 in units of the output. So
    // 0x80000080 is a tie, while 0x80000081 rounds up to 0x80000100, the first value above 0.5.
    const struct {
        uint32_t output;
        float sign;
    } cases[] = {
        {0u, -1.0f},
        {0x80000000u, -1.0f}, // exactly 0.5
        {0x80000080u, -1.0f}, // half a float step above 0.5 rounds to even: 0.5
        {0x80000081u, 1.0f},
        {0xFFFFFFFFu, 1.0f},
    };
    for (const auto& c : cases) {
        forceNextOutput(freeRandomGenerator, c.output);
        EXPECT_EQ(randomSign(), c.sign) << std::hex << c.output;
    }
}

TEST(FreeRandom, ChanceComparesWithLessOrEqual)
{
    // Equality counts as a hit: a draw of 0.5 passes p = 0.5, and a draw of 0 passes even a tiny
    // positive p.
    const struct {
        uint32_t output;
        float p;
        bool result;
    } cases[] = {
        {0x80000000u, 0.5f, true}, {0x80000081u, 0.5f, false}, {0xFFFFFFFFu, 1.0f, true}, {0u, 1e-30f, true},
    };
    for (const auto& c : cases) {
        forceNextOutput(freeRandomGenerator, c.output);
        EXPECT_EQ(randomChance(c.p), c.result) << std::hex << c.output << " " << c.p;
    }
    forceNextOutput(freeRandomGenerator, 7u);
    EXPECT_FALSE(randomChance(0.0f));
    EXPECT_FALSE(randomChance(std::nanf("")));
    EXPECT_EQ(freeRandomGenerator.carry, 7u); // no step
}

TEST(FreeRandom, ChancePerFrameDependsOnTheFrameRate)
{
    setFrameRate(30);
    forceNextOutput(freeRandomGenerator, 0x80000000u);
    EXPECT_TRUE(randomChancePerFrame(15.0f, 1.0f)); // p = 0.5
    setFrameRate(60);
    forceNextOutput(freeRandomGenerator, 0x80000000u);
    EXPECT_FALSE(randomChancePerFrame(15.0f, 1.0f)); // p = 0.25
    // A draw of exactly 0.25 meets the halved probability, so this one succeeds where 0.5 just
    // failed.
    forceNextOutput(freeRandomGenerator, 0x40000000u);
    EXPECT_TRUE(randomChancePerFrame(15.0f, 1.0f));

    forceNextOutput(freeRandomGenerator, 7u);
    EXPECT_FALSE(randomChancePerFrame(0.0f, 1.0f));
    EXPECT_EQ(freeRandomGenerator.carry, 7u);
    // The frame rate is global, so it is left at 30 and not at the 60 used above.
    setFrameRate(30);
}
