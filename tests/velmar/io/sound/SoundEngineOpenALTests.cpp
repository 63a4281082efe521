/*
 * These tests drive the OpenAL sound engine through the public play, stop, fade and unload calls
 * and check what comes out. Most start a loopback engine, whose audio advances only when a test
 * calls render(), while frame() advances fades, timers and the freeing of finished sounds. Because
 * the two clocks are separate, a test can let a sound run out and still see its source held until
 * the next frame. Streamed music adds a third step, updateStreams() or the engine's own thread,
 * which refills played buffers. The last tests cover opening a device, failing to, and swapping
 * the engine out.
 */
#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundDataOpenAL.h"
#include "velmar/io/sound/SoundOpenAL.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/io/sound/SoundSource.h"

namespace {

constexpr int kRate = LoopbackSoundEngine::kRate;

// Half amplitude mono, 16 bit, at the engine's own rate. The frame count is cut down to a whole
// number, so the tone may end in the middle of a cycle.
Bytes toneWav(double seconds, double frequency = 440.0)
{
    int frames = int(seconds * kRate);
    return simpleWav(1, kRate, 16, le16Samples(sineSamples(frames, 1, frequency, kRate, 0.5)));
}

// Stereo music whose pitch steps up by 110 Hz every 32768 frames, from 330 Hz.
double chunkFrequency(int chunk)
{
    // Chunk 0 gives 330 Hz and chunk 2 gives 550 Hz, so a chunk played out of turn is at least 110
    // Hz off, far beyond the tolerances used below.
    return 330.0 + 110.0 * chunk;
}

// Builds the sine sample by sample, with the same value on both channels. A frame is 4 bytes, so a
// full chunk of 32768 frames is 131072 bytes.
Bytes steppedMusic(int frames)
{
    std::vector<int16_t> samples;
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        int16_t value = int16_t(std::lround(0.5 * 32767.0 * std::sin(phase)));
        samples.push_back(value);
        samples.push_back(value);
        // The phase is accumulated rather than computed from i, so the wave stays continuous where
        // the pitch changes. Computing it from i would put a click at each chunk border.
        phase += 2.0 * M_PI * chunkFrequency(i / 32768) / kRate;
    }
    return simpleCaf(kRate, 2, samples);
}

// Asks OpenAL itself for the gain, so a volume that changed only in the Sound object does not
// pass. The starting value of -1 is no valid gain and shows up if the query fails. The sound must
// be a SoundOpenAL that holds a source.
float sourceGain(Sound* sound)
{
    float gain = -1.0f;
    alGetSourcef(static_cast<SoundOpenAL*>(sound)->source->sourceId, AL_GAIN, &gain);
    return gain;
}

// Counts the buffers attached to the source, those already played included, until they are
// unqueued. As above, -1 remains if the query fails.
ALint queuedBuffers(Sound* sound)
{
    ALint queued = -1;
    alGetSourcei(static_cast<SoundOpenAL*>(sound)->source->sourceId, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

class SoundEngineOpenALTest : public SoundFixture {};

TEST_F(SoundEngineOpenALTest, GeneratedToneRendersAt440Hz)
{
    resources.write("tone.wav", toneWav(1.0));
    startEngine();
    ASSERT_NE(playSound("tone.wav"), nullptr);
    std::vector<float> out = engine->render(22050);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GT(channelRms(out, channel, 0, 22050), 0.05);
        EXPECT_NEAR(zeroCrossingFrequency(out, channel, 0, 22050, kRate), 440.0, 3.0);
    }
}

TEST_F(SoundEngineOpenALTest, PositionalPlaysFallOffWithDistanceAndPan)
{
    resources.write("tone.wav", toneWav(1.0));
    startEngine();
    // Each sound is stopped after its measurement, so that the next one is heard alone and the
    // levels can be compared.
    auto rmsOf = [&](Sound* sound, int channel) {
        EXPECT_NE(sound, nullptr);
        std::vector<float> out = engine->render(8820);
        if (sound)
            sound->stop();
        return channelRms(out, channel, 0, 8820);
    };
    double near = rmsOf(playSound("tone.wav"), 0);
    // Straight ahead at 500 units: inverse distance, reference 100, gives 100 / 500.
    double ahead = rmsOf(playSoundAt("tone.wav", 0, 0, -500), 0);
    EXPECT_NEAR(ahead / near, 0.2, 0.03);
    Sound* right = playSoundAt("tone.wav", 500, 0, 0);
    std::vector<float> out = engine->render(8820);
    // A sound to the right must be more than twice as loud on channel 1 as on channel 0.
    EXPECT_GT(channelRms(out, 1, 0, 8820), 2.0 * channelRms(out, 0, 0, 8820));
    right->stop();
}

TEST_F(SoundEngineOpenALTest, PoolHas27EffectSourcesAndTwoForMusic)
{
    resources.write("tone.wav", toneWav(1.0));
    for (const char* name : {"a.caf", "b.caf", "c.caf"})
        resources.write(name, steppedMusic(40000));
    startEngine();
    // 27 sources for effects plus 2 for music. Nothing is rendered in this test, so no tone can
    // end and give its source back between the plays.
    ASSERT_EQ(int(soundSourcePool().size()), 29);
    for (int i = 0; i < 27; ++i)
        ASSERT_NE(playSound("tone.wav"), nullptr) << i;
    // The 28th effect is refused although two sources are still idle: effects may not take the
    // music sources.
    EXPECT_EQ(playSound("tone.wav"), nullptr);
    EXPECT_NE(playMusic("a.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    EXPECT_NE(playMusic("b.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    EXPECT_EQ(playMusic("c.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    // The refused track leaves no data behind.
    EXPECT_EQ(engine->soundData.count("c.caf"), 0u);
    EXPECT_EQ(sourcesInUse(), 29);
}

TEST_F(SoundEngineOpenALTest, FinishedEffectsFreeTheirSourceUnlessRetained)
{
    resources.write("blip.wav", toneWav(0.05));
    startEngine();
    Sound* kept = playSound("blip.wav");
    ASSERT_NE(playSound("blip.wav"), nullptr);
    // Retaining has to come before the frame() below, which would otherwise free this instance
    // along with the other and leave the pointer dangling.
    retainSound(kept);
    engine->render(4096);
    // Both blips have run out by now, but rendering alone frees nothing. The sweep happens in the
    // frame.
    EXPECT_EQ(sourcesInUse(), 2);
    frame();
    EXPECT_EQ(sourcesInUse(), 1);
    EXPECT_FALSE(kept->isPlaying());
    EXPECT_EQ(engine->soundData.at("blip.wav")->sounds.size(), 1u);
    // A retained instance can play again.
    kept->play();
    EXPECT_TRUE(isSoundPlaying("blip.wav"));
    engine->render(4096);
    // Once released, the finished instance is freed by the next frame like any other, so kept must
    // not be used after that.
    releaseSound(kept);
    frame();
    EXPECT_EQ(sourcesInUse(), 0);
    // Loaded through a play with keepSoundsLoaded on: the file stays.
    EXPECT_EQ(engine->soundData.count("blip.wav"), 1u);
}

TEST_F(SoundEngineOpenALTest, GainsFollowTheVolumeSettings)
{
    resources.write("tone.wav", toneWav(1.0));
    resources.write("theme.caf", steppedMusic(40000));
    startEngine();
    soundSettings.musicVolume = 0.5f;
    soundSettings.soundVolume = 0.8f;
    // Played with volume 1, so the gain on the source equals the setting for its kind: 0.5 for
    // music, 0.8 for effects.
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    Sound* effect = playSound("tone.wav");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(sourceGain(music), 0.5f);
    EXPECT_FLOAT_EQ(sourceGain(effect), 0.8f);
    soundSettings.musicVolume = 0.2f;
    soundSettings.soundVolume = 0.25f;
    // Sounds that are already playing take up changed settings through this call.
    refreshSoundVolumes();
    EXPECT_FLOAT_EQ(sourceGain(music), 0.2f);
    EXPECT_FLOAT_EQ(sourceGain(effect), 0.25f);
    effect->setVolume(2.0f); // clamped to 1
    EXPECT_FLOAT_EQ(effect->getVolume(), 1.0f);
}

TEST_F(SoundEngineOpenALTest, FadesRunInFramesAndAFadeOutStops)
{
    resources.write("loop.wav", toneWav(0.5));
    startEngine();
    Sound* sound = playSoundLooping("loop.wav", true);
    ASSERT_NE(sound, nullptr);
    // One second at the fixture's 30 frames a second is 30 steps of 1/30 each. After 29 of them
    // 1/30 of the volume is left, and the 30th stops the sound.
    ASSERT_TRUE(fadeOutSound("loop.wav", 1.0f));
    for (int i = 0; i < 29; ++i)
        frame();
    EXPECT_TRUE(isSoundPlaying("loop.wav"));
    EXPECT_NEAR(sound->getVolume(), 1.0f / 30.0f, 1e-4);
    frame();
    // Stopped and, not retained, gone with its source.
    EXPECT_FALSE(isSoundPlaying("loop.wav"));
    EXPECT_EQ(sourcesInUse(), 0);

    sound = playSoundLooping("loop.wav", true);
    ASSERT_TRUE(fadeInSound("loop.wav", 2.0f));
    // Fading in drops the volume to 0 at once, before the first frame. Two seconds are 60 steps,
    // so the fade is still running after 59 frames.
    EXPECT_EQ(sound->getVolume(), 0.0f);
    for (int i = 0; i < 59; ++i)
        frame();
    // A fadeState of 1 means fading in and 0 means no fade is running.
    EXPECT_EQ(sound->fadeState, 1);
    EXPECT_LT(sound->getVolume(), 1.0f);
    frame();
    EXPECT_EQ(sound->fadeState, 0);
    EXPECT_EQ(sound->getVolume(), 1.0f);
    EXPECT_TRUE(sound->isPlaying());
    // Fading out a sound that is not playing does nothing.
    sound->pause();
    sound->fadeOut(1.0f);
    EXPECT_EQ(sound->fadeState, 0);
    EXPECT_FALSE(fadeOutSound("never-loaded.wav", 1.0f));
}

TEST_F(SoundEngineOpenALTest, LongStereoMusicStreamsThroughTheRingInChunks)
{
    const int frames = 200000; // six whole chunks and 3392 frames
    resources.write("long.caf", steppedMusic(frames));
    startEngine();
    Sound* music = playMusic("long.caf", false, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    // All four buffers are filled before playMusic returns, so chunks 0 to 3 are queued and have
    // already been read through the loader.
    EXPECT_EQ(queuedBuffers(music), 4);
    auto* data = static_cast<SoundDataOpenAL*>(music->data);
    // A set drops duplicates, so a size of 4 proves that the buffer ids differ. Id 0 is the AL
    // name for no buffer and must not be among them.
    std::set<uint32_t> ring(std::begin(data->streamBuffers), std::end(data->streamBuffers));
    EXPECT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring.count(0u), 0u);

    std::vector<float> out;
    // 40 blocks of 8192 frames are 327680, more than the 200000 in the file, so the loop has room
    // to see the end. A block is a quarter of a chunk, so the stream is refilled long before four
    // queued chunks can run dry.
    for (int block = 0; block < 40; ++block) {
        std::vector<float> part = engine->render(8192);
        out.insert(out.end(), part.begin(), part.end());
        engine->updateStreams();
        frame();
        // After block 19, 163840 frames have been rendered, still short of 200000. The limit also
        // protects data, which is deleted together with the finished music and must not be read
        // after that.
        if (block < 20) {
            // The music is still playing: four buffers at most, always the same four.
            EXPECT_LE(queuedBuffers(music), 4);
            EXPECT_EQ(std::set<uint32_t>(std::begin(data->streamBuffers), std::end(data->streamBuffers)), ring);
        }
        if (sourcesInUse() == 0)
            break;
    }

    std::vector<RecordingSoundLoader::Read> reads = loader->takeReads();
    // Seven reads return audio and the eighth, for chunk 7, finds the end. Without looping there
    // are no reads beyond it.
    ASSERT_EQ(reads.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reads[i].chunk, i);
        // Sizes are in bytes, at 4 per stereo frame. The recording loader notes -1 for a read that
        // returned no data.
        EXPECT_EQ(reads[i].size, i < 6 ? 32768 * 4 : i == 6 ? 3392 * 4 : -1);
    }
    // The chunks play in order, without gaps, and the music ends with the file.
    size_t rendered = out.size() / 2;
    ASSERT_GE(rendered, size_t(frames));
    for (int chunk = 0; chunk < 6; ++chunk) {
        SCOPED_TRACE(chunk);
        // Leaves out 4096 frames at either end of the chunk, since 4096 + 24576 = 28672 of 32768,
        // so the neighbouring pitch stays out of the measurement.
        size_t start = size_t(chunk) * 32768 + 4096;
        EXPECT_NEAR(zeroCrossingFrequency(out, 0, start, 24576, kRate), chunkFrequency(chunk), 3.0);
    }
    // Looks for silence in windows of 4096 frames. The last one starts at 192512, because a window
    // at 196608 would run past the 200000 frames of music.
    for (size_t start = 0; start + 4096 <= size_t(frames); start += 4096)
        ASSERT_GT(channelRms(out, 0, start, 4096), 0.05) << "gap at frame " << start;
    EXPECT_EQ(sourcesInUse(), 0);
    EXPECT_EQ(engine->soundData.count("long.caf"), 0u);
}

TEST_F(SoundEngineOpenALTest, LoopingMusicWrapsToChunkZeroInTheSamePass)
{
    resources.write("short.caf", steppedMusic(40000)); // chunks 0 and 1 only
    startEngine();
    Sound* music = playMusic("short.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    loader->takeReads();
    // The first fill read chunks 0, 1 and found the end; one buffer has played since.
    EXPECT_EQ(music->data->streamPosition, 2);
    // 34816 frames use up chunk 0 and 2048 of the 7232 frames in chunk 1. One buffer is therefore
    // free for refilling while the music still plays.
    engine->render(32768 + 2048);
    engine->updateStreams();
    std::vector<RecordingSoundLoader::Read> reads = loader->takeReads();
    // A single updateStreams() must both hit the end and read chunk 0 again. Leaving the wrap to
    // the next pass would cost a turn with such short music.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0].chunk, 2);
    EXPECT_EQ(reads[0].size, -1);
    EXPECT_EQ(reads[1].chunk, 0);
    EXPECT_EQ(reads[1].size, 32768 * 4);
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(SoundEngineOpenALTest, StoppedMusicPlaysAgainFromTheStart)
{
    resources.write("long.caf", steppedMusic(200000));
    startEngine();
    Sound* music = playMusic("long.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    // 70000 frames are more than two chunks (65536), so played buffers are refilled and the
    // position moves past the four chunks of the first fill.
    engine->render(70000);
    engine->updateStreams();
    EXPECT_GT(music->data->streamPosition, 4);

    // Played again at once: the same instance, refilled from chunk 0.
    stopSound("long.caf");
    // Throws away the reads so far, so that reads[0] below is the first one made by the new play.
    loader->takeReads();
    EXPECT_EQ(playMusic("long.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), music);
    std::vector<RecordingSoundLoader::Read> reads = loader->takeReads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].chunk, 0);
    EXPECT_TRUE(music->isPlaying());
    std::vector<float> out = engine->render(8192);
    // The start is checked by ear as well, since old buffers left in the queue would sound at a
    // higher pitch. One crossing more or less shifts the result by kRate / 8192, so the tolerance
    // is wider than for the long windows above.
    EXPECT_NEAR(zeroCrossingFrequency(out, 0, 0, 8192, kRate), chunkFrequency(0), 8.0);

    // Played again after a frame: a new instance, from chunk 0 as well.
    stopSound("long.caf");
    // This frame deletes the stopped music and its data, so the old music pointer is dead from
    // here on.
    frame();
    EXPECT_EQ(engine->soundData.count("long.caf"), 0u);
    loader->takeReads();
    ASSERT_NE(playMusic("long.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    reads = loader->takeReads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].chunk, 0);
}

TEST_F(SoundEngineOpenALTest, DeletedMusicRetiresItsRingForAQuarterSecond)
{
    resources.write("theme.caf", steppedMusic(200000));
    startEngine();
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    auto* data = static_cast<SoundDataOpenAL*>(music->data);
    // The ids are copied because data is deleted by the unload, while the buffers themselves must
    // be checked afterwards.
    std::vector<uint32_t> ring(std::begin(data->streamBuffers), std::end(data->streamBuffers));
    unloadSound("theme.caf");
    // The unload has taken effect once the timers have run, and the four ring buffers have then
    // moved to retiredBuffers instead of being deleted on the spot.
    updateSoundTimers(nullptr);
    EXPECT_EQ(engine->soundData.count("theme.caf"), 0u);
    ASSERT_EQ(engine->retiredBuffers.size(), 4u);
    // 0.25 s at 30 frames a second: still waiting after 7 frames, deleted at the 8th.
    for (int i = 0; i < 7; ++i)
        engine->update(false);
    EXPECT_EQ(engine->retiredBuffers.size(), 4u);
    EXPECT_TRUE(alIsBuffer(ring[0]));
    engine->update(false);
    EXPECT_TRUE(engine->retiredBuffers.empty());
    for (uint32_t buffer : ring)
        EXPECT_FALSE(alIsBuffer(buffer));

    // Music filled but never played lets go of its ring as well.
    ISoundData* unplayed = engine->createSoundData("theme.caf");
    // Builds the data by hand, without a play. It is marked as streamed before the sound is
    // created, and put into the map under its name so that unloadSound can find it.
    unplayed->streamed = true;
    engine->soundData["theme.caf"] = unplayed;
    Sound* idle = unplayed->createSound(true);
    ASSERT_NE(idle, nullptr);
    // Queues four buffers on a source that was never started, so none of them ever counts as
    // played.
    idle->refillStream();
    ASSERT_EQ(queuedBuffers(idle), 4);
    unloadSound("theme.caf");
    updateSoundTimers(nullptr);
    for (int i = 0; i < 8; ++i)
        engine->update(false);
    EXPECT_TRUE(engine->retiredBuffers.empty());
}

TEST_F(SoundEngineOpenALTest, HeldRetiredBufferWaitsWithoutStallingTheFrame)
{
    startEngine();
    ALuint source = 0;
    ALuint buffer = 0;
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    std::vector<int16_t> silence(256, 0);
    alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), 512, kRate);
    // OpenAL refuses to delete a buffer that is still queued on a source, which gives a retired
    // buffer that cannot go yet. The source is the test's own and not in the engine's pool.
    alSourceQueueBuffers(source, 1, &buffer);
    engine->retireBuffer(buffer);
    auto started = std::chrono::steady_clock::now();
    // Twelve tries go beyond the 8 frame wait, so the later ones really meet the refusal. The time
    // limit below shows that they do not block on it.
    for (int i = 0; i < 12; ++i)
        engine->deleteRetiredBuffers(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(engine->retiredBuffers.count(buffer), 1u);
    EXPECT_TRUE(alIsBuffer(buffer));
    // Once the source lets go, a later try deletes it.
    alSourcei(source, AL_BUFFER, 0);
    // Nine tries are enough for a full wait of 8 frames, even if it were counted anew.
    for (int i = 0; i < 9; ++i)
        engine->deleteRetiredBuffers(false);
    EXPECT_TRUE(engine->retiredBuffers.empty());
    EXPECT_FALSE(alIsBuffer(buffer));
    alDeleteSources(1, &source);
}

TEST_F(SoundEngineOpenALTest, WhileSuspendedNothingIsFreedOrAdvanced)
{
    resources.write("blip.wav", toneWav(0.05));
    resources.write("loop.wav", toneWav(0.5));
    startEngine();
    ASSERT_NE(playSound("blip.wav"), nullptr);
    Sound* fading = playSoundLooping("loop.wav", true);
    fadeOutSound("loop.wav", 1.0f);
    // Lets the blip run out before the suspension, so that there is a finished sound which the
    // frames below could free.
    engine->render(4096);
    engine->suspend();
    EXPECT_TRUE(soundsSuspended);
    // 40 frames would be more than enough to complete the 30 frame fade and to free the blip.
    // Neither may happen while suspended, and new plays are refused.
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_EQ(sourcesInUse(), 2);
    EXPECT_EQ(fading->getVolume(), 1.0f);
    EXPECT_EQ(playSound("blip.wav"), nullptr);
    engine->resume();
    EXPECT_FALSE(soundsSuspended);
    // The first frame after resuming frees the blip and takes the first step of the fade, which
    // goes on from full volume.
    frame();
    EXPECT_EQ(sourcesInUse(), 1);
    EXPECT_LT(fading->getVolume(), 1.0f);
}

TEST_F(SoundEngineOpenALTest, NonPositionalPlaysFollowTheListener)
{
    resources.write("loop.wav", toneWav(0.5));
    startEngine();
    // A play without coordinates takes its position from the listener, one with coordinates keeps
    // its own.
    Sound* follower = playSoundLooping("loop.wav", true);
    Sound* placed = playSoundLoopingAt("loop.wav", true, 5, 6, 7);
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(follower->followsListener);
    EXPECT_FALSE(placed->followsListener);
    setSoundListenerPosition(10, 20, 30);
    EXPECT_EQ(follower->position[0], 10.0f);
    EXPECT_EQ(follower->position[2], 30.0f);
    EXPECT_EQ(placed->position[0], 5.0f);
    float at[3];
    // Reads the position back from OpenAL, to show that the move reached the source and not just
    // the fields of the Sound.
    alGetSource3f(static_cast<SoundOpenAL*>(follower)->source->sourceId, AL_POSITION, &at[0], &at[1], &at[2]);
    EXPECT_EQ(at[1], 20.0f);
    // Moving a placed sound makes it stay put there.
    follower->setPosition(1, 2, 3);
    EXPECT_FALSE(follower->followsListener);
    setSoundListenerPosition(0, 0, 0);
    EXPECT_EQ(follower->position[0], 1.0f);
}

TEST_F(SoundEngineOpenALTest, StreamThreadRefillsPlayingMusic)
{
    resources.write("long.caf", steppedMusic(200000));
    startEngine();
    Sound* music = playMusic("long.caf", false, 0, 0, 0, NonPositionalDistance, 1.0f);
    ASSERT_NE(music, nullptr);
    loader->takeReads();
    // Plays out chunks 0 to 2 and a little of chunk 3, which leaves three of the four buffers to
    // refill. The first fill took chunks 0 to 3, so 4, 5 and 6 come next.
    engine->render(3 * 32768 + 1024);
    // The test never calls updateStreams() itself, so the reads can only come from the engine's
    // thread, which is let loose by this hook.
    soundApplicationActiveHook = [] { return true; };
    std::vector<int> chunks;
    // Polls until three reads have arrived and gives up after 3 seconds, so a thread that does
    // nothing fails the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (chunks.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const auto& read : loader->takeReads())
            chunks.push_back(read.chunk);
    }
    soundApplicationActiveHook = nullptr;
    EXPECT_EQ(chunks, (std::vector<int>{4, 5, 6}));
}

TEST_F(SoundEngineOpenALTest, TeardownWithPausedEffectsAndMusicLeavesNothing)
{
    resources.write("loop.wav", toneWav(0.5));
    resources.write("theme.caf", steppedMusic(100000));
    startEngine();
    retainSound(playSoundLooping("loop.wav", true));
    ASSERT_NE(playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f), nullptr);
    playSoundDelayed("loop.wav", 5.0f);
    pauseAllSounds();
    // The looping effect and the music. The delayed play has not started, so it is not among the
    // paused sounds.
    EXPECT_EQ(pausedSounds.size(), 2u);
    setSoundEngine(nullptr);
    // The engine is gone once it is replaced, so the fixture's pointer must not outlive it.
    engine = nullptr;
    EXPECT_TRUE(pausedSounds.empty());
    EXPECT_TRUE(soundSourcePool().empty());
    EXPECT_EQ(getSoundEngine(), getDefaultSoundEngine());
}

TEST_F(SoundEngineOpenALTest, NoDeviceEndsOnTheSilentEngineQuickly)
{
    resources.write("tone.wav", toneWav(0.1));
    resources.index();
    SoundEngineOpenAL::deviceName = "no such output device";
    // Not the current engine: it stays, without a device, after every try.
    {
        SoundEngineOpenAL spare;
        spare.openAudioDevice();
        EXPECT_EQ(spare.device, nullptr);
        EXPECT_EQ(spare.lastOpenAttempts, SoundEngineOpenAL::deviceOpenAttempts);
    }
    // No pointer is kept, since the failed opening in event 1 replaces this engine with the
    // default one.
    setSoundEngine(new SoundEngineOpenAL());
    auto started = std::chrono::steady_clock::now();
    dispatchGlobalEvent(1);
    // The limit covers all the tries together, because a game without sound must not hang at the
    // start.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(getSoundEngine(), getDefaultSoundEngine());
    EXPECT_EQ(playSound("tone.wav"), nullptr);
    EXPECT_FALSE(loadSound("tone.wav"));
}

TEST_F(SoundEngineOpenALTest, DefaultDeviceOpensOnTheNullBackEnd)
{
    resources.write("tone.wav", toneWav(0.5));
    // startEngine() is not used here, so the files have to be made findable by hand.
    resources.index();
    auto* real = new SoundEngineOpenAL();
    setSoundEngine(real);
    dispatchGlobalEvent(1);
    ASSERT_EQ(getSoundEngine(), real);
    EXPECT_NE(real->device, nullptr);
    // The device name is empty after SetUp, which selects the default device, and that opens at
    // the first try.
    EXPECT_EQ(real->lastOpenAttempts, 1);
    Sound* sound = playSound("tone.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->isPlaying());
}

TEST_F(SoundEngineOpenALTest, PluginsInstallOnStartAndGoOnShutDown)
{
    SoundEngineOpenAL::deviceName = "no such output device";
    // Event 6 installs both the engine and the loader, and event 2 below puts the defaults back
    // for both.
    dispatchGlobalEvent(6);
    EXPECT_NE(dynamic_cast<SoundEngineOpenAL*>(getSoundEngine()), nullptr);
    EXPECT_NE(dynamic_cast<IOSPluginSoundLoader*>(getSoundLoader()), nullptr);
    loader = nullptr; // replaced and deleted
    dispatchGlobalEvent(2);
    EXPECT_EQ(getSoundEngine(), getDefaultSoundEngine());
    EXPECT_EQ(getSoundLoader(), getDefaultSoundLoader());
}

} // namespace
