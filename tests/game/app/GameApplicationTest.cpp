/*
 * Checks how the command line is parsed, which engine settings follow from the device, and which
 * globals constructing the application changes. The command line tests go through parse, which
 * supplies the program name so that a case lists only its flags. The frame rate test writes the
 * device globals, lets configureEngine work from them and reads the frame rate back. The font test
 * compares process-wide defaults before and after the constructor runs, so it needs them still at
 * their starting values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/EngineConfiguration.h"
#include "game/app/ProgramOptions.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/services/Device.h"

namespace {

// The list is taken by value, so the name can go in front as argv[0] without touching the caller's
// copy. No null pointer follows the last word, so the parser has to stop at the count.
ProgramOptionsResult parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "cindervale");
    return parseProgramOptions(static_cast<int>(args.size()), args.data());
}

TEST(ProgramOptionsTest, TheDefaultsAndEveryFlag)
{
    ProgramOptionsResult none = parse({});
    ASSERT_TRUE(none.ok);
    EXPECT_FALSE(none.options.headless);
    EXPECT_EQ(none.options.frames, 0);
    EXPECT_EQ(none.options.width, 1280);
    EXPECT_EQ(none.options.height, 720);
    EXPECT_TRUE(none.options.dataDirectory.empty());
    EXPECT_TRUE(none.options.resourceDirectory.empty());
    EXPECT_TRUE(none.options.screenshotPath.empty());

    ProgramOptionsResult all = parse({"--headless", "--frames", "120", "--size", "640x480", "--data-dir", "/tmp/d",
                                      "--resources", "/tmp/r", "--screenshot", "out/last frame.png"});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_TRUE(all.options.headless);
    EXPECT_EQ(all.options.frames, 120);
    EXPECT_EQ(all.options.width, 640);
    EXPECT_EQ(all.options.height, 480);
    EXPECT_EQ(all.options.dataDirectory, "/tmp/d");
    EXPECT_EQ(all.options.resourceDirectory, "/tmp/r");
    EXPECT_EQ(all.options.screenshotPath, "out/last frame.png");

    // The outermost values still accepted. One step further is refused in the next test: width 0,
    // width 16385 and 2147483648 frames.
    ProgramOptionsResult limits = parse({"--size", "1x16384", "--frames", "2147483647"});
    ASSERT_TRUE(limits.ok) << limits.error;
    EXPECT_EQ(limits.options.width, 1);
    EXPECT_EQ(limits.options.height, 16384);
    EXPECT_EQ(limits.options.frames, 2147483647);
}

TEST(ProgramOptionsTest, UnknownFlagsAndBadValuesAreRefusedWithTheirName)
{
    struct Case {
        std::vector<const char*> args;
        // The error must contain this text: the flag itself, even where only its value is bad.
        const char* mentions;
    };
    // A leading space or plus sign is refused although the standard number conversions would take
    // it, and the 23-digit count does not fit even 64 bits. The last row shows that good flags in
    // front do not rescue an unknown one.
    const std::vector<Case> cases = {
        {{"--fullscreen"}, "--fullscreen"},
        {{"headless"}, "headless"},
        {{"--frames"}, "--frames"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "12a"}, "--frames"},
        {{"--frames", " 12"}, "--frames"},
        {{"--frames", "2147483648"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--size", "640"}, "--size"},
        {{"--size", "0x480"}, "--size"},
        {{"--size", "640x"}, "--size"},
        {{"--size", "x480"}, "--size"},
        {{"--size", "640x480x2"}, "--size"},
        {{"--size", "16385x10"}, "--size"},
        {{"--size", "+640x480"}, "--size"},
        {{"--data-dir"}, "--data-dir"},
        {{"--data-dir", ""}, "--data-dir"},
        {{"--resources", ""}, "--resources"},
        {{"--screenshot"}, "--screenshot"},
        {{"--screenshot", ""}, "--screenshot"},
        {{"--screenshot", "shots/"}, "--screenshot"},
        {{"--headless", "--frames", "10", "--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.front() << " (" << c.args.size() << " words)");
        ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
    }
    EXPECT_NE(programUsage("cindervale").find("--data-dir DIR"), std::string::npos);
    EXPECT_NE(programUsage("cindervale").find("--screenshot FILE"), std::string::npos);
}

TEST(EngineConfigurationTest, LowEndHandheldsRunAtThirtyEverythingElseAtSixty)
{
    struct Case {
        int32_t klass, tier;
        float fps;
    };
    // Class 0 drops to 30 at tiers 1 and 2 but not at 3, while class 2 keeps 60 even at tier 1.
    const Case cases[] = {
        {0, 1, 30.0f}, {0, 2, 30.0f}, {1, 2, 30.0f}, {0, 3, 60.0f}, {1, 7, 60.0f}, {2, 1, 60.0f}, {2, 7, 60.0f},
    };
    // The modifiers are saved too, though the test never writes them itself, so that a change made
    // by configureEngine does not reach later tests.
    const int32_t savedClass = deviceClass;
    const int32_t savedTier = devicePerformanceTier;
    const int32_t savedModifiers = wantedResourceModifiers;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.klass << " tier " << c.tier);
        deviceClass = c.klass;
        devicePerformanceTier = c.tier;
        EXPECT_EQ(isLowEndDevice(c.klass, c.tier), c.fps == 30.0f);
        configureEngine();
        EXPECT_EQ(framesPerSecond, c.fps);
        EXPECT_FLOAT_EQ(frameSeconds, 1.0f / c.fps);
    }
    deviceClass = savedClass;
    devicePerformanceTier = savedTier;
    wantedResourceModifiers = savedModifiers;
}

TEST(EngineConfigurationTest, WeakDevicesWantTheLowQualityAndLowResolutionVariants)
{
    constexpr int32_t lq = 1 << 3, lr = 1 << 4;
    struct Case {
        int32_t tier, value, bits;
    };
    // Tier 1 brings lq by itself, as with 4096. A value of 256 brings both bits even at tier 2,
    // while 257 at tier 7 brings neither.
    const Case cases[] = {
        {1, 4096, lq}, {2, 4096, 0}, {2, 256, lq | lr}, {7, 257, 0}, {7, 2048, 0}, {1, 256, lq | lr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lowQualityResourceModifiers(c.tier, c.value), c.bits) << c.tier << " " << c.value;
}

TEST(GameApplicationTest, TheGamesDataFileIsNotCompressed)
{
    EXPECT_FALSE(dataCompressionEnabled);
}

TEST(GameApplicationTest, TheGameSetsItsOwnFontAsEveryWidgetsDefault)
{
    // Holds only while no Application has been constructed in this process, because the
    // constructor replaces the font.
    EXPECT_EQ(defaultFont, "Arial.ttf");
    auto* application = new Application();
    EXPECT_EQ(application->getClassName(), "Application");
    EXPECT_EQ(defaultFont, "CharriotDeluxe.ttf");
    EXPECT_EQ(secondaryFont, "CharriotDeluxe.ttf");
    EXPECT_TRUE(soundSettings.keepSoundsLoaded);
    EXPECT_EQ(soundSettings.maxDistance, 1500.0f);
    EXPECT_EQ(velmarApplication, application);
    delete application;
    flushReleasedObjects();
}

}  // namespace
