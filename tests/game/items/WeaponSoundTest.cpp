/*
 * Fires a GameWeapon on the offline sound engine and checks which sounds start, carry on and stop.
 * SetUp() stores one tone under five names and gives the weapon a 0.2 s cool-down, which is 6
 * turns. Tests then call use(), move the clock with turns() and look at loopSound or ask
 * isSoundPlaying(). The turn clock is shared through TurnClock::get(), so it is reset before and
 * after each test.
 */
#include "tests/velmar/io/sound/SoundTestSupport.h"

#include "game/items/BehaviorRegistry.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// A weapon's looping attack sound through the offline sound engine.
class WeaponSoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        TurnClock::get().reset();
        Bytes wav = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                              le16Samples(sineSamples(LoopbackSoundEngine::kRate / 2, 1, 440.0,
                                                      LoopbackSoundEngine::kRate, 0.5)));
        for (const char* name : {"loop.wav", "end.wav", "shot1.wav", "shot2.wav", "shot3.wav"})
            resources.write(name, wav);
        startEngine();
        weapon = new GameWeapon();
        weapon->coolDownDuration = 0.2f;
        weapon->loopSoundName = "loop.wav";
        weapon->endSoundName = "end.wav";
    }

    void TearDown() override
    {
        // A failed ASSERT can leave a test while behaviours are paused, and the pause must not
        // last into the next test.
        resumeAllBehaviors();
        delete weapon;
        TurnClock::get().reset();
        flushReleasedObjects();
        SoundFixture::TearDown();
    }

    static void turns(int n)
    {
        for (int i = 0; i < n; ++i)
            TurnClock::get().advance();
    }

    GameWeapon* weapon = nullptr;
};

TEST_F(WeaponSoundTest, SteadyFirePlaysOneLoopThatEndsACoolDownAndATurnAfterTheLastShot)
{
    ASSERT_TRUE(weapon->use());
    Sound* loop = weapon->loopSound;
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->retained);
    EXPECT_TRUE(loop->looping);
    for (int shot = 0; shot < 3; ++shot) {
        turns(6);  // the cool-down of 0.2 s ends
        ASSERT_TRUE(weapon->use()) << shot;
        EXPECT_EQ(weapon->loopSound, loop) << shot;
    }
    // Six turns end the cool-down, and the loop waits one more turn for a further shot before it
    // gives way to the end sound.
    turns(6);
    EXPECT_EQ(weapon->loopSound, loop);
    EXPECT_FALSE(isSoundPlaying("end.wav"));
    turns(1);
    EXPECT_EQ(weapon->loopSound, nullptr);
    EXPECT_TRUE(isSoundPlaying("end.wav"));
}

TEST_F(WeaponSoundTest, CancellingStopsTheLoopAndPausingHoldsIt)
{
    ASSERT_TRUE(weapon->use());
    ASSERT_NE(weapon->loopSound, nullptr);
    pauseAllBehaviors();
    EXPECT_FALSE(weapon->loopSound->isPlaying());
    // Without the pause the loop would have ended after 7 turns.
    turns(20);
    ASSERT_NE(weapon->loopSound, nullptr);
    resumeAllBehaviors();
    EXPECT_TRUE(weapon->loopSound->isPlaying());
    weapon->cancelAttack();
    EXPECT_EQ(weapon->loopSound, nullptr);
}

TEST_F(WeaponSoundTest, SoundChoicesNeverDrawFromTheSynchronisedGenerator)
{
    weapon->loopSoundName.clear();
    weapon->attackSounds = {"shot1.wav", "shot2.wav", "shot3.wav"};
    seedSyncedRandom(5);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(weapon->use());
        weapon->cancelCoolDown();
    }
    // Ten choices among three sounds leave srands at 0, so none went through the seeded generator.
    EXPECT_EQ(srands, 0);
    EXPECT_TRUE(isSoundPlaying("shot1.wav") || isSoundPlaying("shot2.wav") || isSoundPlaying("shot3.wav"));
}

} // namespace
