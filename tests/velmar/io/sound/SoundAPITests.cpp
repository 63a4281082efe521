/*
 * Exercises the functions that load, play, pause, fade and unload sounds by file name, using a
 * loopback engine whose output the tests render themselves. A test writes its files, starts the
 * engine, calls these functions and then moves time by hand with frame(), updateSoundTimers() or a
 * dispatched global event. Unloading, cooldowns and delayed plays take effect only at such steps.
 * Results are read from the returned Sound pointers, from the engine's soundData map keyed by file
 * name, and from shared globals such as soundSettings, soundCooldowns and pausedSounds. Only the
 * first test runs without starting the engine.
 */
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/SoundHooks.h"
#include "velmar/io/sound/AudioSession.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundSettings.h"

namespace {

constexpr int kRate = LoopbackSoundEngine::kRate;

// Uses the engine's own rate, so the length in seconds maps directly to rendered frames.
Bytes shortWav(double seconds)
{
    return simpleWav(1, kRate, 16, le16Samples(sineSamples(int(seconds * kRate), 1, 440.0, kRate, 0.5)));
}

// 40000 frames exceed one 32768-frame stream chunk by 7232, so the music needs a second chunk.
Bytes musicCaf()
{
    return simpleCaf(kRate, 2, sineSamples(40000, 2, 440.0, kRate, 0.5));
}

// Prepares one short effect, one longer effect for loops, one music stream and one file cut off
// after its first tag. Tests that need more files write them before startEngine().
class SoundAPITest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        resources.write("blip.wav", shortWav(0.05));
        resources.write("loop.wav", shortWav(0.5));
        resources.write("theme.caf", musicCaf());
        resources.write("broken.wav", Bytes{'R', 'I', 'F', 'F'});
    }
    // Looks in the engine's map, so it is true for a file that is loaded but not playing.
    bool loaded(const std::string& name) { return getSoundEngine()->soundData.count(name) != 0; }
};

// With no loader and no started engine, the calls must still return null or false and never crash,
// so callers need no check of their own. getSoundEngine() gives a usable object even then.
TEST_F(SoundAPITest, SilentDefaultsAnswerEveryCall)
{
    resources.index();
    setSoundLoader(nullptr);
    EXPECT_FALSE(loadSound("blip.wav"));
    EXPECT_EQ(playSound("blip.wav"), nullptr);
    EXPECT_EQ(playSoundAt("blip.wav", 1, 2, 3), nullptr);
    EXPECT_EQ(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    EXPECT_FALSE(isSoundPlaying("blip.wav"));
    EXPECT_FALSE(fadeOutSound("blip.wav", 1.0f));
    stopSound("blip.wav");
    pauseAllSounds();
    resumeAllSounds();
    setSoundListenerPosition(1, 2, 3);
    unloadAllSounds(true, true);
    updateSoundTimers(nullptr);
    EXPECT_TRUE(getSoundEngine()->soundData.empty());
}

// Tries the reasons for a play to be refused one at a time, restoring the setting before the next.
TEST_F(SoundAPITest, NamesAndSettingsThatPlayNothing)
{
    startEngine();
    EXPECT_EQ(playSound("theme.caf"), nullptr);                                           // music is no effect
    EXPECT_EQ(playMusic("blip.wav", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr); // no stream file
    EXPECT_EQ(playSound(""), nullptr);
    EXPECT_EQ(playSound("missing.wav"), nullptr);
    EXPECT_EQ(playSound("broken.wav"), nullptr);
    // A failed load must leave no entry behind, or later calls would take the file for loaded.
    EXPECT_FALSE(loaded("broken.wav"));
    soundSettings.soundEnabled = false;
    EXPECT_EQ(playSound("blip.wav"), nullptr);
    EXPECT_FALSE(loadSound("blip.wav"));
    soundSettings.soundEnabled = true;
    soundSettings.musicEnabled = false;
    EXPECT_EQ(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    soundSettings.musicEnabled = true;
    // Audio from another application blocks music in the same way as the music setting does.
    AudioSession::shared().setOtherAudioPlaying(true);
    EXPECT_EQ(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    AudioSession::shared().setOtherAudioPlaying(false);
    // The same call now succeeds, which shows that the refusals above came from the settings and
    // the session.
    EXPECT_NE(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
}

// Distance is measured from the listener, not from the origin, and a sound exactly at the maximum
// still plays.
TEST_F(SoundAPITest, PlaysBeyondTheMaximumDistanceAreCulledUnlessLooping)
{
    startEngine();
    // With the listener at x = 100, the point x = 1200 is 1100 away and culled, while (700, 800)
    // is the hypotenuse of 600 and 800, exactly 1000.
    setSoundListenerPosition(100, 0, 0);
    struct Case {
        float x, y, z;
        bool plays;
    } cases[] = {
        {100, 0, 999, true},
        {100, 0, -1000, true}, // exactly at the maximum distance
        {700, 800, 0, true},   // 600, 800: 1000 away
        {100, 1001, 0, false},
        {1200, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(playSoundAt("blip.wav", c.x, c.y, c.z) != nullptr, c.plays);
        // Stops, frees and unloads the file, with a frame after each request because both are
        // carried out later. The next case then starts from a file that isn't loaded.
        stopSound("blip.wav");
        frame();
        unloadSound("blip.wav");
        frame();
    }
    // Culled before loading: the file is never read.
    EXPECT_EQ(playSoundAt("blip.wav", 5000, 0, 0), nullptr);
    EXPECT_FALSE(loaded("blip.wav"));
    // Loops are exempt from culling, even 4900 units away.
    EXPECT_NE(playSoundLoopingAt("blip.wav", true, 5000, 0, 0), nullptr);
    // A larger maximum distance of its own lets it through.
    EXPECT_NE(playSoundWithDistances("blip.wav", false, 5000, 0, 0, -1.0f, 6000.0f), nullptr);
    // The setting is read at the time of the play: the point is 1400 from the listener, beyond the
    // former limit and within the new one.
    soundSettings.maxDistance = 1500.0f;
    EXPECT_NE(playSoundAt("blip.wav", 1500, 0, 0), nullptr);
}

// A key, not a file name, carries the cooldown. Plain and positioned plays share the same keys,
// and an empty key plays nothing.
TEST_F(SoundAPITest, CooldownKeysBlockRepeatsUntilTheyRunOut)
{
    startEngine();
    EXPECT_NE(playSoundWithCooldown("blip.wav", "hit", 0.2f), nullptr);
    EXPECT_EQ(playSoundWithCooldown("blip.wav", "hit", 0.2f), nullptr);
    EXPECT_EQ(playSoundAtWithCooldown("blip.wav", "hit", 0.2f, 0, 0, 0), nullptr);
    EXPECT_NE(playSoundAtWithCooldown("blip.wav", "other", 0.2f, 0, 0, 0), nullptr);
    EXPECT_EQ(playSoundWithCooldown("blip.wav", "", 0.2f), nullptr);
    EXPECT_EQ(playSoundWithCooldown("", "empty", 0.2f), nullptr);
    // An empty file name is refused before the key is entered, unlike the missing file below.
    EXPECT_EQ(soundCooldowns.count("empty"), 0u);
    // The key is entered even when the play itself gives none.
    EXPECT_EQ(playSoundWithCooldown("missing.wav", "miss", 0.2f), nullptr);
    EXPECT_EQ(soundCooldowns.count("miss"), 1u);

    // While suspended the keys do not count down.
    pauseAllSounds();
    // Twenty updates would be far more than the six frames needed, so a key that survives proves
    // that the countdown stood still.
    for (int i = 0; i < 20; ++i)
        updateSoundTimers(nullptr);
    resumeAllSounds();
    EXPECT_EQ(soundCooldowns.count("hit"), 1u);

    // 0.2 s is six frames at 30 per second.
    for (int i = 0; i < 5; ++i)
        updateSoundTimers(nullptr);
    // This refused play must not restart the countdown; if it did, "hit" would still be listed
    // after the two updates that follow.
    EXPECT_EQ(playSoundWithCooldown("blip.wav", "hit", 0.2f), nullptr);
    // Five updates and these two make seven, past the six frames of 0.2 s, so all the keys entered
    // above have run out.
    updateSoundTimers(nullptr);
    updateSoundTimers(nullptr);
    EXPECT_TRUE(soundCooldowns.empty());
    EXPECT_NE(playSoundWithCooldown("blip.wav", "hit", 0.2f), nullptr);
}

// Delays are counted in dispatches of global event 11, 30 to the second, and not in real time.
TEST_F(SoundAPITest, DelayedPlaysRunOnTheFrameClock)
{
    startEngine();
    // With no delay the sound starts at once, and -1 says that there is no pending call to refer
    // to; scheduled plays return rising positive ids.
    EXPECT_EQ(playSoundDelayed("loop.wav", 0.0f), -1);
    EXPECT_TRUE(isSoundPlaying("loop.wav"));
    stopSound("loop.wav");
    frame();

    int id = playSoundDelayedAt("loop.wav", 2.0f, 0, 0, -10);
    EXPECT_GT(id, 0);
    int second = playSoundDelayed("loop.wav", 2.0f);
    EXPECT_GT(second, id);
    // 2 s * 30 = 60 dispatches, so after 59 nothing may play and the next one starts both sounds.
    for (int i = 0; i < 59; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(isSoundPlaying("loop.wav"));
    dispatchGlobalEvent(11);
    EXPECT_TRUE(isSoundPlaying("loop.wav"));
    EXPECT_EQ(getSoundEngine()->soundData.at("loop.wav")->sounds.size(), 2u);
    // Calls due on the same frame run in the order they were scheduled, so the positioned sound is
    // the first instance.
    Sound* placed = getSoundEngine()->soundData.at("loop.wav")->sounds.front();
    EXPECT_EQ(placed->position[2], -10.0f);
    EXPECT_FALSE(placed->followsListener);
    stopSound("loop.wav");
    frame();

    // Paused calls wait; cancelled ones never play.
    playSoundDelayed("loop.wav", 0.1f);
    // The 0.1 s delay is three frames, so ten dispatches would have played the sound if pausing
    // had no effect.
    pauseDelayedSounds();
    for (int i = 0; i < 10; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(isSoundPlaying("loop.wav"));
    resumeDelayedSounds();
    // Cancelled after resuming, so the silence that follows is due to the cancel and not to the
    // pause.
    cancelDelayedSounds();
    for (int i = 0; i < 10; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(isSoundPlaying("loop.wav"));
}

// unloadSound() only lists the name; the file and its instances go at the next timer update. Until
// then Sound pointers stay usable, and a new load or play can still withdraw the request.
TEST_F(SoundAPITest, UnloadingHappensAtTheNextFrame)
{
    startEngine();
    ASSERT_NE(playSoundLooping("loop.wav", true), nullptr);
    unloadSound("loop.wav");
    EXPECT_TRUE(loaded("loop.wav"));
    updateSoundTimers(nullptr);
    EXPECT_FALSE(loaded("loop.wav"));
    // Unloading also deletes the looping instance, which gives its source back.
    EXPECT_EQ(sourcesInUse(), 0);

    EXPECT_TRUE(loadSound("blip.wav"));
    unloadSound("blip.wav");
    // Loading again is refused, yet takes the name off the unload list.
    EXPECT_FALSE(loadSound("blip.wav"));
    EXPECT_TRUE(soundUnloadList.empty());
    updateSoundTimers(nullptr);
    EXPECT_TRUE(loaded("blip.wav"));
    // So does a play.
    unloadSound("blip.wav");
    ASSERT_NE(playSound("blip.wav"), nullptr);
    updateSoundTimers(nullptr);
    EXPECT_TRUE(loaded("blip.wav"));
}

// With keepSoundsLoaded off, a file brought in by a play is dropped once its last instance is
// freed, while one loaded explicitly stays.
TEST_F(SoundAPITest, OnDemandLoadsGoWithTheirLastInstanceWithoutKeepSoundsLoaded)
{
    soundSettings.keepSoundsLoaded = false;
    resources.write("kept.wav", shortWav(0.05));
    startEngine();
    ASSERT_TRUE(loadSound("kept.wav"));
    ASSERT_NE(playSound("kept.wav"), nullptr);
    ASSERT_NE(playSound("blip.wav"), nullptr);
    // Two instances share the file, so it may go only after both have ended.
    ASSERT_NE(playSound("blip.wav"), nullptr);
    // Renders past the end of the 0.05 s sounds; the frame after it then frees the finished
    // instances.
    engine->render(4096);
    frame();
    EXPECT_FALSE(loaded("blip.wav"));
    EXPECT_TRUE(loaded("kept.wav"));
}

// The first argument of unloadAllSounds() includes music and the second includes retained files.
// The three calls widen the reach step by step: the effect goes first, then the music, then the
// retained loop.
TEST_F(SoundAPITest, UnloadAllSparesMusicAndRetainedFiles)
{
    resources.write("held.wav", shortWav(0.5));
    startEngine();
    ASSERT_NE(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    retainSound(playSoundLooping("held.wav", true));
    ASSERT_TRUE(loadSound("blip.wav"));
    unloadAllSounds(false, false);
    updateSoundTimers(nullptr);
    EXPECT_TRUE(loaded("theme.caf"));
    EXPECT_TRUE(loaded("held.wav"));
    EXPECT_FALSE(loaded("blip.wav"));
    unloadAllSounds(true, false);
    updateSoundTimers(nullptr);
    EXPECT_FALSE(loaded("theme.caf"));
    EXPECT_TRUE(loaded("held.wav"));
    unloadAllSounds(false, true);
    updateSoundTimers(nullptr);
    EXPECT_FALSE(loaded("held.wav"));
    EXPECT_EQ(sourcesInUse(), 0);
}

// Suspending remembers the instances that were playing, so that resuming starts those again and no
// others.
TEST_F(SoundAPITest, PauseAllHoldsEverythingUntilResume)
{
    startEngine();
    Sound* effect = playSoundLooping("loop.wav", true);
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    Sound* stopped = playSound("blip.wav");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(music, nullptr);
    // Stopped before the pause, this instance must stay off the paused list, or resuming would
    // start it again.
    stopped->stop();
    pauseAllSounds();
    EXPECT_TRUE(soundsSuspended);
    EXPECT_EQ(pausedSounds, (std::list<Sound*>{effect, music})); // files in name order
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_EQ(playSound("loop.wav"), nullptr);
    frame(); // paused: nothing is freed
    // The stopped sound still holds its source next to the two paused ones, because a frame frees
    // nothing while suspended.
    EXPECT_EQ(sourcesInUse(), 3);
    resumeAllSounds();
    EXPECT_FALSE(soundsSuspended);
    EXPECT_TRUE(pausedSounds.empty());
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_TRUE(music->isPlaying());
    // Deleting a paused instance takes it off the paused list.
    pauseAllSounds();
    unloadSound("loop.wav");
    // Clears the flag by hand so that the update carries out the unload while the instances are
    // still paused; resumeAllSounds() would empty the list that is being checked. A deleted
    // instance left in it would be a dangling pointer at the next resume.
    soundsSuspended = false;
    updateSoundTimers(nullptr);
    EXPECT_EQ(pausedSounds, (std::list<Sound*>{music}));
}

// Asking for music that already plays returns the same instance with the new volume and no
// restart.
TEST_F(SoundAPITest, PlayingMusicAgainReusesItsInstance)
{
    startEngine();
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    // Empties the record of reads, so the later check sees only what the second playMusic() call
    // and the rendering caused.
    loader->takeReads();
    engine->render(1000);
    EXPECT_EQ(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 0.6f), music);
    EXPECT_TRUE(loader->takeReads().empty()); // not restarted
    EXPECT_FLOAT_EQ(music->getVolume(), 0.6f);
    ASSERT_TRUE(fadeOutSound("theme.caf", 1.0f));
    frame();
    // State 2 marks a running fade-out and 0 no fade. Playing the music again cancels the fade and
    // sets the volume to the one requested.
    EXPECT_EQ(music->fadeState, 2);
    EXPECT_EQ(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 0.4f), music);
    EXPECT_EQ(music->fadeState, 0);
    EXPECT_FLOAT_EQ(music->getVolume(), 0.4f);
    EXPECT_TRUE(music->isPlaying());
    fadeOutAllSounds(false, true, 0.5f);
    EXPECT_EQ(music->fadeState, 2);
}

// The first flag selects effects and the second music. The music must be left untouched when only
// effects are faded.
TEST_F(SoundAPITest, FadeOutAllSoundsPicksEffectsOrMusic)
{
    startEngine();
    Sound* effect = playSoundLooping("loop.wav", true);
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    fadeOutAllSounds(true, false, 1.0f);
    EXPECT_EQ(effect->fadeState, 2);
    EXPECT_EQ(music->fadeState, 0);
}

// Scene frames reach the sound code through a hook, which has to be installed once the engine has
// started. The sound is placed in the world and plays once.
TEST_F(SoundAPITest, SceneFrameSoundsPlayAtTheirPosition)
{
    startEngine();
    ASSERT_NE(playSoundAtHook, nullptr);
    playSoundAtHook("loop.wav", 0, 0, -10);
    ASSERT_TRUE(isSoundPlaying("loop.wav"));
    Sound* sound = getSoundEngine()->soundData.at("loop.wav")->sounds.front();
    EXPECT_EQ(sound->position[2], -10.0f);
    EXPECT_FALSE(sound->looping);
}

} // namespace
