/*
 * Checks how one global flash level drives the flash colour and the terrain's brightness. The
 * first two tests use the free functions on screenFlashLevel directly. The fixture lends a test
 * world to an Environment and steps its day clock, which lowers the level and sets the brightness.
 * The level outlives a test, so the plain tests set it back to zero and the world test runs its
 * flash out.
 */
#include "TeleporterFlareTestWorld.h"
#include "game/app/Environment.h"

namespace {

TEST(ScreenFlashTest, TheColourFollowsTheLevel)
{
    struct Case {
        float level;
        float a; // the red byte; green and blue are 0.8 of it
        bool flashing;
    };
    const Case cases[] = {
        {1.5f, 178.0f, true},    // int(1.5 x 0.5 x 238) = int(178.5)
        {1.0f, 119.0f, true},
        {0.01f, 1.0f, true},     // int(1.19)
        {0.001f, 0.0f, true},    // still on, though it adds nothing
        {0.0f, 0.0f, false},
        {-0.5f, 0.0f, false},
        {1.999f, 237.0f, true},
        {2.0f, 238.0f, true},
        {30.0f, 238.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        screenFlashLevel = k.level;
        EXPECT_EQ(isScreenFlashing(), k.flashing);
        const Vec3 c = getScreenFlashColor();
        EXPECT_FLOAT_EQ(c.x, k.a);
        EXPECT_FLOAT_EQ(c.y, 0.8f * k.a);
        EXPECT_FLOAT_EQ(c.z, 0.8f * k.a);
    }
    // Red is cut to a whole number before the 0.8 is applied: 0.8 x 178 = 142.4, where the uncut
    // 178.5 would give 142.8.
    screenFlashLevel = 1.5f;
    EXPECT_NEAR(getScreenFlashColor().y, 142.4f, 1e-4f);
    screenFlashLevel = 0.0f;
}

TEST(ScreenFlashTest, FlashesOnlyRaiseTheLevelAndFadingLowersIt)
{
    screenFlashLevel = 0.0f;
    flashScreen(30.0f);
    EXPECT_FLOAT_EQ(fadeScreenFlash(10.0f), 20.0f);
    flashScreen(5.0f);
    EXPECT_FLOAT_EQ(screenFlashLevel, 20.0f) << "flashes do not add up";
    flashScreen(30.0f);
    EXPECT_FLOAT_EQ(screenFlashLevel, 30.0f);
    // The level is not clamped at zero: 30 - 31 = -1, and a negative level counts as no flash.
    EXPECT_FLOAT_EQ(fadeScreenFlash(31.0f), -1.0f);
    EXPECT_FALSE(isScreenFlashing());
    screenFlashLevel = 0.0f;
}

class ScreenFlashWorldTest : public UtilityBlockTest {
protected:
    void SetUp() override
    {
        UtilityBlockTest::SetUp();
        env = std::make_unique<Environment>();
        env->terrain = world.get(); // the test keeps the terrain
        env->dayBrightness = 0.25f;
    }
    void TearDown() override
    {
        // world owns the terrain, so the environment lets go of it before it is destroyed.
        env->terrain = nullptr;
        env.reset();
        UtilityBlockTest::TearDown();
    }

    // One turn's step of the world layer; returns whether the flash still lasts.
    bool step()
    {
        env->advanceDayClock(1.0f / 30.0f);
        return isScreenFlashing();
    }

    std::unique_ptr<Environment> env;
};

TEST_F(ScreenFlashWorldTest, ASecondFlareTenSecondsLaterLightsTheWorldForThirtySecondsMore)
{
    step();
    EXPECT_FLOAT_EQ(terrain().brightness, 0.25f) << "the day and night brightness without a flash";
    EXPECT_EQ(terrain().getLightLevel(3, 6, 3), 4);

    flashScreen(30.0f);
    // 300 steps of 1/30 s take 10 off the level.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(step());
    EXPECT_NEAR(screenFlashLevel, 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(terrain().brightness, 0.9f);
    EXPECT_GE(terrain().getLightLevel(3, 6, 3), 14) << "every cell counts as lit";
    EXPECT_EQ(terrain().ambientColor[0], 255);
    EXPECT_EQ(terrain().ambientColor[1], 255) << "white already exceeds the flash colour";

    // Lifts the level from 20 to 30, not to 50.
    flashScreen(30.0f);
    int turns = 0;
    int fullTurns = 0;
    // The step that ends the flash is not counted, hence turns + 1 below.
    while (step() && turns < 2000) {
        ++turns;
        if (getScreenFlashColor().x == 238.0f)
            ++fullTurns;
        EXPECT_FLOAT_EQ(terrain().brightness, 0.9f);
    }
    // 900 turns of 1/30 s; the float steps may leave one turn either way.
    EXPECT_NEAR(turns + 1, 900, 1);
    // The colour stays full down to level 2, where int(2 x 0.5 x 238) = 238.
    EXPECT_NEAR(fullTurns, 28 * 30, 1) << "28 s at the full colour, then 2 s of fading";
    step();
    EXPECT_FLOAT_EQ(terrain().brightness, 0.25f) << "the day's brightness is back";
    EXPECT_EQ(terrain().getLightLevel(3, 6, 3), 4);
}

} // namespace
