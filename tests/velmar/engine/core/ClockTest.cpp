/*
 * Checks the engine's clock and timer arithmetic, the globals derived from the frame rate, the
 * resource option bits and the form of error lines. Timer tests work on fixed times or move
 * startTime, so they need no sleep. Frame rate and options live in globals: their tests set the
 * starting value first, and later checks build on the calls before them.
 */
#include <gtest/gtest.h>

#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/core/Timer.h"

namespace {

// Takes the fields as given, without carrying: at(5, 1000000) stays five seconds and a million
// microseconds, which the addMicroseconds table needs.
Time at(uint64_t s, uint64_t us)
{
    Time t;
    t.seconds = s;
    t.microseconds = us;
    return t;
}

TEST(TimerTest, ElapsedAcrossASecondBoundary)
{
    // One second further, 800,000 microseconds back: 1,000,000 + 100,000 - 900,000 = 200,000.
    EXPECT_EQ(Timer::elapsedMicroseconds(at(10, 900000), at(11, 100000)), 200000u);
    EXPECT_EQ(Timer::shortElapsedMicroseconds(at(10, 900000), at(11, 100000)), 200000);
}

TEST(TimerTest, ClockSteppedBackReadsZero)
{
    // The fields are unsigned, so a plain 400 - 500 would wrap to a huge number; a negative span
    // has to come out as 0.
    EXPECT_EQ(Timer::elapsedMicroseconds(at(10, 500), at(10, 400)), 0u);
    EXPECT_EQ(Timer::shortElapsedMicroseconds(at(10, 500), at(10, 400)), 0);
    EXPECT_EQ(Timer::elapsedMicroseconds(at(12, 0), at(11, 999999)), 0u);
    EXPECT_EQ(Timer::shortElapsedMicroseconds(at(12, 0), at(11, 999999)), 0);

    // The same through the live queries: a start in the future reads 0 from all three.
    Timer timer;
    timer.startTime.seconds += 100;
    EXPECT_EQ(timer.getElapsedSeconds(), 0.0f);
    EXPECT_EQ(timer.getElapsedMilliseconds(), 0);
    EXPECT_EQ(timer.getElapsedMicroseconds(), 0);
}

TEST(TimerTest, LiveQueriesMeasureFromTheStart)
{
    Timer timer;
    // Starting two seconds in the past stands in for a wait; the upper bound of 3 leaves a second
    // for a slow machine.
    timer.startTime.seconds -= 2;
    float seconds = timer.getElapsedSeconds();
    EXPECT_GE(seconds, 2.0f);
    EXPECT_LT(seconds, 3.0f);
    int32_t ms = timer.getElapsedMilliseconds();
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 3000);
    EXPECT_GE(timer.afterTime.seconds, timer.startTime.seconds + 2);
    timer.start();
    EXPECT_LT(timer.getElapsedMicroseconds(), 1000000);
}

TEST(TimerTest, ShortElapsedWrapsIn32Bits)
{
    // 5000 s is past 2^32 microseconds: 5,000,000,000 mod 2^32 = 705,032,704.
    EXPECT_EQ(Timer::shortElapsedMicroseconds(at(0, 0), at(5000, 0)), 705032704);
}

TEST(TimerTest, AddMicroseconds)
{
    struct Case {
        Time start;
        int32_t amount;
        Time expected;
    };
    // A carry happens only above 1,000,000: 980,000 + 33,333 = 1,013,333 becomes one second and
    // 13,333. Going down borrows a second: 1,000,200 - 500 = 999,700. A result before zero stops
    // at 0, 0.
    const Case cases[] = {
        {at(5, 980000), 33333, at(6, 13333)},
        {at(5, 966667), 33333, at(5, 1000000)},  // exactly a second: not carried
        {at(5, 0), 2500000, at(7, 500000)},
        {at(0, 200), -500, at(0, 0)},           // would fall below zero
        {at(3, 200), -500, at(2, 999700)},
        {at(3, 500), -500, at(3, 0)},
        {at(3, 100), -2000000, at(1, 100)},
        {at(1, 0), -2000000, at(0, 0)},
    };
    for (const Case& c : cases) {
        Timer timer;
        timer.startTime = c.start;
        timer.addMicroseconds(c.amount);
        EXPECT_EQ(timer.startTime.seconds, c.expected.seconds) << c.start.seconds << "," << c.start.microseconds << " + " << c.amount;
        EXPECT_EQ(timer.startTime.microseconds, c.expected.microseconds) << c.start.seconds << "," << c.start.microseconds << " + " << c.amount;
    }
}

TEST(ClockTest, ReadingsAgree)
{
    Time before = getTime();
    uint64_t us = 0;
    EXPECT_EQ(getTimeMicroseconds(us), 0);
    int64_t s = getTimeSeconds();
    Time after = getTime();
    EXPECT_GE(us, before.seconds * 1000000 + before.microseconds);
    EXPECT_LE(us, after.seconds * 1000000 + after.microseconds);
    EXPECT_GE(s, static_cast<int64_t>(before.seconds));
    EXPECT_LE(s, static_cast<int64_t>(after.seconds));
    EXPECT_LT(before.microseconds, 1000000u);

    uint32_t ms = getTimeMilliseconds();
    uint32_t expected = static_cast<uint32_t>(after.seconds * 1000 + after.microseconds / 1000);
    // Unsigned subtraction keeps this right when the counter wraps between the readings: with
    // expected at 4294967290 and ms at 4 it gives 10.
    EXPECT_LT(ms - expected, 1000u);  // modulo 2^32, at most a second later
}

class FrameRateTest : public ::testing::Test {
protected:
    void SetUp() override { baseFrameRate = 0.0f; }
    void TearDown() override
    {
        // Before the base is cleared, since setFrameRate() fills a base of 0 with its own rate and
        // would leave 30 there.
        setFrameRate(30);
        baseFrameRate = 0.0f;
    }
};

TEST_F(FrameRateTest, SixtyThenThirty)
{
    setFrameRate(60);
    EXPECT_EQ(framesPerSecond, 60.0f);
    EXPECT_EQ(frameSeconds, 1.0f / 60.0f);
    // The scale is 30 / rate, so 60 gives 0.5 and 20 gives 1.5. The frames per tick are rate / 30
    // cut to a whole number, but at least 1: 60 gives 2, 119 gives 3, 20 gives 1.
    EXPECT_EQ(frameScale, 0.5f);
    EXPECT_EQ(framesPerTick, 2);
    EXPECT_EQ(frameMicroseconds, (1.0f / 60.0f) * 1000000.0f);
    EXPECT_EQ(baseFrameRate, 60.0f);

    setFrameRate(30);
    EXPECT_EQ(framesPerSecond, 30.0f);
    EXPECT_EQ(frameScale, 1.0f);
    EXPECT_EQ(framesPerTick, 1);
    EXPECT_NEAR(frameMicroseconds, 33333.336f, 0.001f);
    // The first rate after a reset stays the base; later calls leave it alone.
    EXPECT_EQ(baseFrameRate, 60.0f);
}

TEST_F(FrameRateTest, LowRatesKeepOneFramePerTick)
{
    setFrameRate(20);
    EXPECT_EQ(framesPerTick, 1);
    EXPECT_EQ(frameScale, 1.5f);
    setFrameRate(119);
    EXPECT_EQ(framesPerTick, 3);
}

TEST_F(FrameRateTest, NonPositiveRateIsRefused)
{
    setFrameRate(60);
    testing::internal::CaptureStdout();
    setFrameRate(0);
    setFrameRate(-30);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(framesPerSecond, 60.0f);
    EXPECT_EQ(frameSeconds, 1.0f / 60.0f);
    EXPECT_NE(out.find("ERROR - FrameRate::setFrameRate::"), std::string::npos) << out;
}

TEST(EngineOptionTest, ModifierBits)
{
    constexpr int32_t x2 = 1 << 0, x4 = 1 << 2, lq = 1 << 3, lr = 1 << 4;
    struct Step {
        int32_t option;
        bool on;
        int32_t expected;
    };
    // Each row starts from the bits the row before left, so the rows can't be reordered. Option 3
    // on sets both x2 and x4, while off clears x4 alone.
    const Step steps[] = {
        {0, true, lr},
        {1, true, lr | lq},
        {0, false, lq},
        {3, true, lq | x2 | x4},
        {3, false, lq | x2},     // quadruple off keeps "@2x"
        {3, true, lq | x2 | x4},
        {2, false, lq},          // double off drops "@2x" and "@4x"
        {2, true, lq | x2},
        {4, true, lq | x2},      // unknown options do nothing
        {-1, false, lq | x2},
        {1, false, x2},
        {2, false, 0},
    };
    wantedResourceModifiers = 0;
    for (const Step& s : steps) {
        setEngineOption(s.option, s.on);
        EXPECT_EQ(wantedResourceModifiers, s.expected) << "option " << s.option << (s.on ? " on" : " off");
    }
}

TEST(ErrorLogTest, LinePrefixUsesTheFileBaseName)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // Only the last extension goes, so Name.tar.gz becomes Name.tar, and the dot in dir.d doesn't
    // count.
    const Case cases[] = {
        {"/dirA/dirB/Name.cpp", "ERROR - Name::run::7 - x\n"},
        {"Name", "ERROR - Name::run::7 - x\n"},
        {"dir.d/Name.tar.gz", "ERROR - Name.tar::run::7 - x\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        logError(c.path, "run", 7, "x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }

    testing::internal::CaptureStdout();
    logError("a/Shader.cpp", "compileFile", 1413, "%s compile log: (size: %d) [\n%s\n]\n", "f.vsh", 3, "bad");
    // The message brings its own newline and logError() adds another, hence two at the end.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR - Shader::compileFile::1413 - f.vsh compile log: (size: 3) [\nbad\n]\n\n");
}

} // namespace
