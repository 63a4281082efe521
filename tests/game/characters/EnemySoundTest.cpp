/*
 * Tests which sounds an enemy's death starts, using an offline engine and generated tone files.
 * The roar of type 5628 is checked right after onKilled, while the hurt cries come with a delay,
 * so the test runs scheduled calls and sound frames together before looking for them. The global
 * deathEffectsSuppressed flag mutes the roar, and the free random generator is seeded so that the
 * count of cries repeats from run to run.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "game/characters/Enemy.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Death cries through the offline sound engine.
class EnemySoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        gameState = GameStateRecord{};
        // One tone serves all five names, since the tests ask only which name is playing and not
        // what it sounds like.
        const Bytes wav = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                    le16Samples(sineSamples(LoopbackSoundEngine::kRate, 1, 440.0,
                                                            LoopbackSoundEngine::kRate, 0.5)));
        resources.write("zizedir_giant_death.wav", wav);
        for (int n = 1; n <= 4; ++n)
            resources.write(hurt(n), wav);
        startEngine();
        terrain = new Terrain(8, 8, 8);
        deathEffectsSuppressed = false;
    }

    void TearDown() override
    {
        delete terrain;
        flushReleasedObjects();
        // Drops cries still waiting for their delay, so that none fires during a later test.
        ScheduledCallManager::getDefault().cancelAll();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
        deathEffectsSuppressed = false;
        SoundFixture::TearDown();
    }

    static std::string hurt(int n) { return "zizedir_hurt" + std::to_string(n) + ".wav"; }

    static bool anyHurtPlaying()
    {
        for (int n = 1; n <= 4; ++n)
            if (isSoundPlaying(hurt(n)))
                return true;
        return false;
    }

    // The frame clock long enough for a delay of up to 0.1 s to pass.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            ScheduledCallManager::getDefault().run();
            frame();
        }
    }

    Terrain* terrain = nullptr;
};

TEST_F(EnemySoundTest, TheGiantAlwaysRoarsAndOthersCryInAboutSixDeathsOfTen)
{
    freeRandomGenerator.seed(3);
    for (int i = 0; i < 20; ++i) {
        Enemy* giant = createEnemy(terrain, 5628);
        giant->onKilled();
        EXPECT_TRUE(isSoundPlaying("zizedir_giant_death.wav")) << i;
        frames(6);
        EXPECT_FALSE(anyHurtPlaying()) << "a giant does not cry";
        // Stopped by hand, or the next round's check could be met by this giant's roar.
        stopSound("zizedir_giant_death.wav");
        giant->release(1);
    }

    int cries = 0;
    const int deaths = 100;
    for (int i = 0; i < deaths; ++i) {
        Enemy* warrior = createEnemy(terrain, 5610);
        warrior->onKilled();
        frames(6);
        EXPECT_FALSE(isSoundPlaying("zizedir_giant_death.wav"));
        cries += anyHurtPlaying() ? 1 : 0;
        // Clears whichever cry was chosen, so that each death is counted on its own.
        for (int n = 1; n <= 4; ++n)
            stopSound(hurt(n));
        warrior->release(1);
    }
    // Passes for 41 to 79 cries in 100 deaths, a wide margin around the expected sixty.
    EXPECT_GT(cries, 40);
    EXPECT_LT(cries, 80);

    // An explosion's suppression silences the giant too.
    deathEffectsSuppressed = true;
    Enemy* giant = createEnemy(terrain, 5628);
    giant->onKilled();
    EXPECT_FALSE(isSoundPlaying("zizedir_giant_death.wav"));
    giant->release(1);
}

} // namespace
