/*
 * Feeds hand-built WAV and CAF files, intact and damaged, to two sound loaders and two header
 * parsers, then checks either the decoded format, rate and samples or the refusal. ISoundLoader
 * reads a WAV file whole, while IOSPluginSoundLoader is opened, read by chunk number and closed
 * again. Tests write their files to temporary resources and index them before a loader looks them
 * up by name. The later tests turn to the audio session and its effect on the loader and the
 * engine. That session, the hooks and the engine are shared by the whole process, so the streaming
 * fixture resets them around its tests.
 */
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "velmar/io/sound/AudioFileHeaders.h"
#include "velmar/io/sound/AudioSession.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/ISoundLoader.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundFormat.h"
#include "velmar/io/sound/SoundPlatformHooks.h"

namespace {

// Owns one decoded buffer and releases it with std::free, so the loaders must hand out
// malloc-style memory. Copying a filled Decoded would free the buffer twice; pass it by reference
// or pointer. The -1 values can't be mistaken for a real size, format or rate, so a field the
// loader left alone shows up in the checks.
struct Decoded {
    void* pcm = nullptr;
    int32_t size = -1;
    int32_t format = -1;
    int32_t frequency = -1;
    ~Decoded() { std::free(pcm); }
};

// Overwrites out.pcm without freeing what was there, so give it a fresh Decoded for each load.
void loadWav(ISoundLoader& loader, const std::string& name, Decoded& out)
{
    out.pcm = loader.loadWavFile(name, out.size, out.format, out.frequency);
}

// Byte i holds i * 7 + 1 cut to eight bits: 1, 8, 15 and so on, with byte 39 wrapping from 274 to
// 18. The values don't repeat within the first 256 bytes, so shifted or dropped data can't compare
// equal.
Bytes pcmBytes(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.push_back(uint8_t(i * 7 + 1));
    return out;
}

// Tests write their files, call resources.index() once and then read by bare name; a file written
// after the index call would not be covered by it.
class WavReaderTest : public ::testing::Test {
protected:
    TempResources resources;
    ISoundLoader reader;
};

// Runs well-formed layouts through the reader and expects the same 40 bytes back from all of them,
// whatever chunks surround the data.
TEST_F(WavReaderTest, AcceptedLayoutsGiveFormatRateAndExactPcm)
{
    // Forty bytes divide evenly into the frames of all the layouts below, from one byte for 8-bit
    // mono up to eight bytes for four 16-bit channels, so no case ends in a partial frame.
    const Bytes pcm = pcmBytes(40);
    struct Case {
        const char* name;
        Bytes file;
        int32_t format;
        int32_t frequency;
    } cases[] = {
        {"mono16.wav", simpleWav(1, 22050, 16, pcm), SoundFormatMono16, 22050},
        {"stereo16.wav", simpleWav(2, 44100, 16, pcm), SoundFormatStereo16, 44100},
        {"mono8.wav", simpleWav(1, 8000, 8, pcm), SoundFormatMono8, 8000},
        {"stereo8.wav", simpleWav(2, 11025, 8, pcm), SoundFormatStereo8, 11025},
        // More than two channels still counts as stereo.
        {"quad16.wav", simpleWav(4, 48000, 16, pcm), SoundFormatStereo16, 48000},
        // A LIST chunk before "fmt " and a fact chunk before "data".
        {"list_fact.wav",
         RiffWriter()
             .chunk("LIST", pcmBytes(10))
             .chunk("fmt ", fmtBody(1, 1, 44100, 16))
             .chunk("fact", pcmBytes(4))
             .chunk("data", pcm)
             .bytes(),
         SoundFormatMono16, 44100},
        // An 18-byte "fmt " chunk: its two extra bytes are skipped before the next id.
        {"fmt18.wav", RiffWriter().chunk("fmt ", fmtBody(1, 2, 32000, 16, 2)).chunk("data", pcm).bytes(),
         SoundFormatStereo16, 32000},
        // Four chunks skipped before "fmt " and four before "data" is the limit.
        {"four_skips.wav",
         RiffWriter()
             .chunk("aaaa", {})
             .chunk("bbbb", pcmBytes(3))
             .chunk("cccc", {})
             .chunk("dddd", {})
             .chunk("fmt ", fmtBody(1, 1, 44100, 16))
             .chunk("eeee", {})
             .chunk("ffff", {})
             .chunk("gggg", {})
             .chunk("hhhh", {})
             .chunk("data", pcm)
             .bytes(),
         SoundFormatMono16, 44100},
    };
    for (const Case& c : cases)
        resources.write(c.name, c.file);
    resources.index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        loadWav(reader, c.name, d);
        // This must stop the test on failure, since the comparison further down reads through the
        // pointer.
        ASSERT_NE(d.pcm, nullptr);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.frequency, c.frequency);
        // Also fatal, because the next check reads exactly 40 bytes from the buffer and a shorter
        // one would be overrun.
        ASSERT_EQ(d.size, 40);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(d.pcm), static_cast<uint8_t*>(d.pcm) + 40), pcm);
    }
}

// Damages one property at a time, so a case that decodes points to the check that let it through.
// The reader reports failure as a null buffer.
TEST_F(WavReaderTest, RefusesBadAndLyingFiles)
{
    const Bytes pcm = pcmBytes(40);
    Bytes good = simpleWav(1, 44100, 16, pcm);
    // The header still claims 40 bytes of data but 39 remain, so the claim has to be compared with
    // the real file length.
    Bytes cutInData(good.begin(), good.end() - 1);
    // The RIFF header takes 12 bytes and the chunk header 8, so the cut leaves 8 bytes of the "fmt
    // " body.
    Bytes cutInFmt(good.begin(), good.begin() + 20 + 8);
    Bytes badMagic = good;
    // The first byte belongs to the "RIFF" tag, and byte 8 below starts the "WAVE" tag, so these
    // two copies fail on one tag each while the rest stays intact.
    badMagic[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'A';
    // Five skipped chunks are one more than the limit of four on either side of "fmt ". The first
    // fmtBody argument is the format tag, and tags 2 and 3 are refused because plain PCM is tag 1.
    // Claimed sizes such as 0xfffffff0 would wrap if added to an offset in 32 bits, so they also
    // test the arithmetic of the bounds check.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"five_before_fmt.wav", RiffWriter()
                                    .chunk("aaaa", {})
                                    .chunk("bbbb", {})
                                    .chunk("cccc", {})
                                    .chunk("dddd", {})
                                    .chunk("eeee", {})
                                    .chunk("fmt ", fmtBody(1, 1, 44100, 16))
                                    .chunk("data", pcm)
                                    .bytes()},
        {"five_before_data.wav", RiffWriter()
                                     .chunk("fmt ", fmtBody(1, 1, 44100, 16))
                                     .chunk("aaaa", {})
                                     .chunk("bbbb", {})
                                     .chunk("cccc", {})
                                     .chunk("dddd", {})
                                     .chunk("eeee", {})
                                     .chunk("data", pcm)
                                     .bytes()},
        {"compressed.wav", RiffWriter().chunk("fmt ", fmtBody(2, 1, 44100, 4)).chunk("data", pcm).bytes()},
        {"float.wav", RiffWriter().chunk("fmt ", fmtBody(3, 1, 44100, 32)).chunk("data", pcm).bytes()},
        {"bits24.wav", simpleWav(1, 44100, 24, pcm)},
        {"zero_channels.wav", RiffWriter().chunk("fmt ", fmtBody(1, 0, 44100, 16)).chunk("data", pcm).bytes()},
        {"zero_rate.wav", RiffWriter().chunk("fmt ", fmtBody(1, 1, 0, 16)).chunk("data", pcm).bytes()},
        {"empty_data.wav", simpleWav(1, 44100, 16, {})},
        {"truncated_data.wav", cutInData},
        {"truncated_fmt.wav", cutInFmt},
        {"data_claims_more.wav",
         RiffWriter().chunk("fmt ", fmtBody(1, 1, 44100, 16)).chunkDeclaring("data", pcm, 0x7fffffff).bytes()},
        {"data_claims_4g.wav",
         RiffWriter().chunk("fmt ", fmtBody(1, 1, 44100, 16)).chunkDeclaring("data", pcm, 0xffffffffu).bytes()},
        {"skip_past_end.wav",
         RiffWriter().chunkDeclaring("LIST", pcmBytes(4), 0xfffffff0u).chunk("fmt ", fmtBody(1, 1, 44100, 16)).bytes()},
        {"short_fmt.wav", RiffWriter().chunkDeclaring("fmt ", fmtBody(1, 1, 44100, 16), 12).bytes()},
        {"fmt_past_end.wav", RiffWriter().chunkDeclaring("fmt ", fmtBody(1, 1, 44100, 16), 64).bytes()},
        {"no_data.wav", RiffWriter().chunk("fmt ", fmtBody(1, 1, 44100, 16)).bytes()},
        {"header_only.wav", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}},
        {"bad_magic.wav", badMagic},
        {"not_wave.wav", notWave},
        {"empty.wav", {}},
        // The reader takes only ".wav" names, whatever the bytes.
        {"good.caf", good},
    };
    for (const Case& c : cases)
        resources.write(c.name, c.file);
    resources.index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        loadWav(reader, c.name, d);
        // A null buffer is all that is checked; what a refused load leaves in the size, format and
        // frequency fields is not fixed here.
        EXPECT_EQ(d.pcm, nullptr);
    }
    // This name was never written, so the failure comes from the lookup and not from any header
    // check.
    Decoded missing;
    loadWav(reader, "missing.wav", missing);
    EXPECT_EQ(missing.pcm, nullptr);
}

// Calls the parsers directly on memory, since the loaders show only a null buffer and not the
// reason. The texts are compared whole, so rewording a message means changing it here too.
TEST(AudioFileHeaders, ErrorsSayWhatIsWrong)
{
    std::string error;
    WavLayout wav;
    // The data chunk declares 100 bytes and carries 4; both numbers must appear in the message.
    Bytes lying = RiffWriter().chunk("fmt ", fmtBody(1, 1, 44100, 16)).chunkDeclaring("data", {1, 2, 3, 4}, 100).bytes();
    EXPECT_FALSE(parseWavLayout(memoryByteReader(lying.data(), lying.size()), lying.size(), WavLayoutRules(), wav,
                                error));
    EXPECT_EQ(error, "'data' chunk claims 100 bytes but only 4 follow");

    CafLayout caf;
    Bytes body(16, 0);
    Bytes cafLying = CafWriter().chunk("desc", cafDesc(44100, 2)).chunkDeclaring("data", body, 4096).bytes();
    EXPECT_FALSE(parseCafLayout(memoryByteReader(cafLying.data(), cafLying.size()), cafLying.size(), caf, error));
    // Offset 52 is where the data chunk's own header starts: 8 bytes of file header, 12 of chunk
    // header and 32 of description. Adding 12 for the data header and the 16 bytes of body gives
    // the 80 in the message.
    EXPECT_EQ(error, "chunk 'data' of 4096 bytes at offset 52 runs past the end of the file (80 bytes)");
}

// A CAF data chunk may declare -1, meaning that it runs to the end of the file. The "free" chunk
// in between checks that unrelated chunks are stepped over.
TEST(AudioFileHeaders, CafLayoutIsReadFromTheDescriptionAndData)
{
    Bytes file = CafWriter()
                     .chunk("desc", cafDesc(22050, 2))
                     .chunk("free", Bytes(6, 0))
                     .chunkDeclaring("data", cafDataBody({1, 2, 3, 4}), -1)
                     .bytes();
    CafLayout caf;
    std::string error;
    ASSERT_TRUE(parseCafLayout(memoryByteReader(file.data(), file.size()), file.size(), caf, error)) << error;
    EXPECT_EQ(caf.sampleRate, 22050.0);
    EXPECT_EQ(caf.channels, 2u);
    EXPECT_EQ(caf.bitsPerChannel, 16u);
    EXPECT_EQ(caf.formatId, 0x6c70636du); // "lpcm"
    // 8 header + 12 + 32 desc + 12 + 6 free + 12 data header + 4 edit count
    EXPECT_EQ(caf.dataOffset, 86u);
    // The file ends at byte 94, so the open-ended data chunk leaves 94 - 86 = 8 bytes, which is
    // four 16-bit samples. The edit count is not part of the size.
    EXPECT_EQ(caf.dataSize, 8u);
}

// Fixture for the chunked loader. Because a claimed loader makes the next open wait, a test has to
// close each file it opened before opening another.
class StreamLoaderTest : public ::testing::Test {
protected:
    // The session and the movie variables outlive a test, so they are set to a known state here
    // whatever ran before.
    void SetUp() override
    {
        AudioSession::shared().setOtherAudioPlaying(false);
        moviePlayingHook = nullptr;
        otherAudioPlayingAtMovieStart = false;
    }
    // Undoes what a test may have installed, the engine included, so that no later test meets it
    // through the globals.
    void TearDown() override
    {
        AudioSession::shared().setOtherAudioPlaying(false);
        moviePlayingHook = nullptr;
        soundApplicationActiveHook = nullptr;
        setSoundEngine(nullptr);
        soundsSuspended = false;
    }

    // Reads chunk after chunk of one file until the loader gives none.
    std::vector<Decoded*> readAllChunks(const std::string& name, int limit = 20)
    {
        // The caller must delete the returned pointers. They are held by pointer because a vector
        // of Decoded values would copy them as it grows and free their buffers early.
        std::vector<Decoded*> chunks;
        EXPECT_TRUE(loader.openAudioFile(name));
        // The limit keeps a loader that never reports the end from looping forever; the caller's
        // check on the chunk count then fails instead.
        for (int i = 0; i < limit; ++i) {
            auto* d = new Decoded();
            d->pcm = loader.getAudioData(d->size, d->format, d->frequency, i);
            if (!d->pcm) {
                delete d;
                break;
            }
            chunks.push_back(d);
        }
        // Closing gives up the claim on the loader, without which the next open would block.
        loader.closeAudioFile();
        return chunks;
    }

    TempResources resources;
    IOSPluginSoundLoader loader;
};

// A stereo file whose every sample tells its own position.
std::vector<int16_t> countingSamples(int frames)
{
    // Left samples count up and right samples are their negatives, so swapped channels are
    // noticed. Wrapping at 30011 keeps values inside 16 bits and out of step with the chunk
    // length: frames 32768, 65536 and 98304 hold 2757, 5514 and 8271, so a repeated or misplaced
    // chunk fails.
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(int16_t(i % 30011));
        samples.push_back(int16_t(-(i % 30011)));
    }
    return samples;
}

// Streams the same samples from both containers and expects identical chunks, which ties the CAF
// and WAV paths to one result.
TEST_F(StreamLoaderTest, StereoFileStreamsIn32768FrameChunks)
{
    // 100000 is 3 * 32768 + 1696, so the file gives three full chunks and a short one of 1696 * 4
    // = 6784 bytes.
    const int frames = 100000;
    std::vector<int16_t> samples = countingSamples(frames);
    resources.write("long.caf", simpleCaf(44100, 2, samples));
    resources.write("long.wav", simpleWav(2, 44100, 16, le16Samples(samples)));
    resources.index();
    for (const char* name : {"long.caf", "long.wav"}) {
        SCOPED_TRACE(name);
        std::vector<Decoded*> chunks = readAllChunks(name);
        // 32768, 32768, 32768 and 1696 frames of four bytes; chunk 4 gives none.
        ASSERT_EQ(chunks.size(), 4u);
        const int expected[] = {32768, 32768, 32768, 1696};
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(chunks[c]->size, expected[c] * 4);
            EXPECT_EQ(chunks[c]->format, SoundFormatStereo16);
            EXPECT_EQ(chunks[c]->frequency, 44100);
            auto* pcm = static_cast<int16_t*>(chunks[c]->pcm);
            // Position in the whole file of this chunk's first frame. For the last chunk that is
            // 98304, and its final frame is 99999, whose left sample is 99999 - 3 * 30011 = 9966.
            int first = c * 32768;
            int last = first + expected[c] - 1;
            EXPECT_EQ(pcm[0], int16_t(first % 30011));
            EXPECT_EQ(pcm[1], int16_t(-(first % 30011)));
            // Samples are interleaved, so the left sample of frame n sits at index 2 * n.
            EXPECT_EQ(pcm[2 * (expected[c] - 1)], int16_t(last % 30011));
        }
        for (Decoded* d : chunks)
            delete d;
    }
}

// A thousand mono frames of two bytes fit in one chunk of 2000 bytes; the loader neither widens
// them to stereo nor resamples them.
TEST_F(StreamLoaderTest, MonoFileGivesMono16AtItsOwnRate)
{
    resources.write("mono.caf", simpleCaf(22050, 1, sineSamples(1000, 1, 440, 22050, 0.5)));
    resources.index();
    std::vector<Decoded*> chunks = readAllChunks("mono.caf");
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->size, 2000);
    EXPECT_EQ(chunks[0]->format, SoundFormatMono16);
    EXPECT_EQ(chunks[0]->frequency, 22050);
    delete chunks[0];
}

// Covers damage to both containers, including files whose contents belong to the other extension.
TEST_F(StreamLoaderTest, RefusesTruncatedAndLyingHeaders)
{
    const std::vector<int16_t> samples = sineSamples(4000, 2, 440, 44100, 0.5);
    Bytes good = simpleCaf(44100, 2, samples);
    // The cut falls after 8 bytes of file header, 12 of chunk header and 10 of the 32-byte
    // description.
    Bytes cutInDesc(good.begin(), good.begin() + 30);
    Bytes cutInData(good.begin(), good.end() - 10);
    Bytes badVersion = CafWriter(2).chunk("desc", cafDesc(44100, 2)).chunk("data", cafDataBody(samples)).bytes();
    Bytes goodWav = simpleWav(2, 44100, 16, le16Samples(samples));
    Bytes wavCut(goodWav.begin(), goodWav.end() - 100);
    // A size of -1 is accepted for "data" alone: the "free" chunk that uses it is refused, and so
    // is any other negative size, such as -5. The description must come first and have its full
    // size.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"cut_in_desc.caf", cutInDesc},
        {"cut_in_data.caf", cutInData},
        {"data_claims_more.caf",
         CafWriter().chunk("desc", cafDesc(44100, 2)).chunkDeclaring("data", cafDataBody(samples), 1 << 30).bytes()},
        {"negative_size.caf",
         CafWriter().chunk("desc", cafDesc(44100, 2)).chunkDeclaring("data", cafDataBody(samples), -5).bytes()},
        {"unsized_not_data.caf", CafWriter()
                                     .chunk("desc", cafDesc(44100, 2))
                                     .chunkDeclaring("free", Bytes(4, 0), -1)
                                     .chunk("data", cafDataBody(samples))
                                     .bytes()},
        {"desc_not_first.caf",
         CafWriter().chunk("free", Bytes(4, 0)).chunk("desc", cafDesc(44100, 2)).chunk("data", cafDataBody(samples)).bytes()},
        {"desc_wrong_size.caf", CafWriter().chunk("desc", Bytes(16, 0)).chunk("data", cafDataBody(samples)).bytes()},
        {"zero_channels.caf", CafWriter().chunk("desc", cafDesc(44100, 0)).chunk("data", cafDataBody(samples)).bytes()},
        {"zero_rate.caf", CafWriter().chunk("desc", cafDesc(0, 2)).chunk("data", cafDataBody(samples)).bytes()},
        {"no_data.caf", CafWriter().chunk("desc", cafDesc(44100, 2)).bytes()},
        {"trailing_scrap.caf", [&] {
             // Five stray bytes after a complete file are too few for a 12-byte chunk header, so
             // even data that was found intact doesn't save the file.
             Bytes b = good;
             b.insert(b.end(), {'f', 'r', 'e', 'e', 0});
             return b;
         }()},
        {"bad_version.caf", badVersion},
        {"tiny.caf", Bytes{'c', 'a', 'f'}},
        {"wav_inside.caf", goodWav},
        {"cut_in_data.wav", wavCut},
        {"caf_inside.wav", good},
    };
    for (const Case& c : cases)
        resources.write(c.name, c.file);
    resources.write("good.caf", good);
    resources.index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        // Opening succeeds for these files too, since the contents are judged by the first read. A
        // caller must therefore check getAudioData as well as the open.
        ASSERT_TRUE(loader.openAudioFile(c.name));
        d.pcm = loader.getAudioData(d.size, d.format, d.frequency, 0);
        loader.closeAudioFile();
        EXPECT_EQ(d.pcm, nullptr);
    }
    // The same loader must still read an intact file after all those refusals. 4000 stereo frames
    // of four bytes make the 16000 expected.
    std::vector<Decoded*> chunks = readAllChunks("good.caf");
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->size, 16000);
    delete chunks[0];
}

// Shows which errors appear at the open and which at the read: an unsupported extension fails at
// once, a missing file only when data is asked for.
TEST_F(StreamLoaderTest, OpenAndReadErrors)
{
    Decoded d;
    // Nothing is open yet.
    EXPECT_EQ(loader.getAudioData(d.size, d.format, d.frequency, 0), nullptr);
    EXPECT_FALSE(loader.openAudioFile("theme.mp3"));
    // The refused open left no file claimed: the next open does not wait.
    resources.index();
    EXPECT_TRUE(loader.openAudioFile("absent.caf"));
    EXPECT_EQ(loader.getAudioData(d.size, d.format, d.frequency, 0), nullptr);
    loader.closeAudioFile();
    // After the close no file name remains set, so the loader is back in the state it had before
    // the open.
    EXPECT_EQ(loader.openFileUrl, nullptr);
}

// One loader serves one file at a time, and a second open blocks until the first is closed instead
// of failing.
TEST_F(StreamLoaderTest, SecondOpenWaitsForTheFirstClose)
{
    resources.index();
    // Neither file exists, which doesn't matter here: an open claims the loader without reading
    // anything.
    ASSERT_TRUE(loader.openAudioFile("a.caf"));
    // Atomic because this thread reads it while the other may be writing.
    std::atomic<bool> secondOpened{false};
    std::thread other([&] {
        secondOpened = loader.openAudioFile("b.caf");
        loader.closeAudioFile();
    });
    // Gives the other thread time to reach its open. If it starts late the flag is still false, so
    // a slow machine doesn't break the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondOpened);
    loader.closeAudioFile();
    // The join has to come before the last check and before the fixture's loader goes away, as the
    // thread uses both the flag and the loader.
    other.join();
    EXPECT_TRUE(secondOpened);
}

// The two loaders answer differently: the streaming one wants the exact name to be an indexed
// ".caf", so an indexed ".wav" doesn't count.
TEST_F(StreamLoaderTest, StreamFilesAreIndexedCafNames)
{
    resources.write("theme.caf", simpleCaf(44100, 2, {0, 0}));
    resources.write("theme.wav", simpleWav(1, 44100, 16, {0, 0}));
    resources.index();
    EXPECT_TRUE(loader.hasStreamFile("theme.caf"));
    EXPECT_FALSE(loader.hasStreamFile("theme.wav"));
    EXPECT_FALSE(loader.hasStreamFile("other.caf"));
    // The default loader looks for a ".caf" of the same base name.
    ISoundLoader plain;
    EXPECT_TRUE(plain.hasStreamFile("theme.wav"));
    // The folder is dropped along with the extension, so "sub/theme.ogg" is looked up as
    // "theme.caf".
    EXPECT_TRUE(plain.hasStreamFile("sub/theme.ogg"));
    EXPECT_FALSE(plain.hasStreamFile("other.wav"));
}

// Without a movie the live session state is returned. While the movie hook answers true, the
// remembered value wins, and both disagreeing combinations are tried.
TEST_F(StreamLoaderTest, OtherAudioComesFromTheSessionOrTheMovieStart)
{
    EXPECT_FALSE(loader.isOtherAudioPlaying());
    AudioSession::shared().setOtherAudioPlaying(true);
    EXPECT_TRUE(loader.isOtherAudioPlaying());
    // While a movie plays, the answer given when it started holds.
    moviePlayingHook = [] { return true; };
    otherAudioPlayingAtMovieStart = false;
    EXPECT_FALSE(loader.isOtherAudioPlaying());
    otherAudioPlayingAtMovieStart = true;
    AudioSession::shared().setOtherAudioPlaying(false);
    EXPECT_TRUE(loader.isOtherAudioPlaying());
}

// Records suspend and resume instead of touching a device.
class CountingEngine : public ISoundEngine {
public:
    void suspend() override { suspends += 1; }
    void resume() override { resumes += 1; }
    int suspends = 0;
    int resumes = 0;
};

// A beginning interruption suspends the engine whether or not the application is active; an ending
// one resumes it only if the application is active at that moment.
TEST_F(StreamLoaderTest, InterruptionsSuspendAndResumeOnlyWhileActive)
{
    EXPECT_EQ(AudioSession::shared().getCategory(), AudioSession::CategoryAmbientSound);
    EXPECT_TRUE(AudioSession::shared().isActive());
    auto* engine = new CountingEngine();
    setSoundEngine(engine);
    // Static so that the hook's lambda can read it without a capture and see later changes.
    static bool active = false;
    soundApplicationActiveHook = [] { return active; };

    active = false;
    AudioSession::shared().postInterruption(true);
    AudioSession::shared().postInterruption(false); // ends in the background: no resume
    EXPECT_EQ(engine->suspends, 1);
    EXPECT_EQ(engine->resumes, 0);

    active = true;
    AudioSession::shared().postInterruption(true);
    AudioSession::shared().postInterruption(false);
    // The counters run on from the first part, so two suspends face a single resume: the first
    // interruption ended while inactive.
    EXPECT_EQ(engine->suspends, 2);
    EXPECT_EQ(engine->resumes, 1);

    // Without the hook the game's application decides; there is none here.
    soundApplicationActiveHook = nullptr;
    AudioSession::shared().postInterruption(false);
    EXPECT_EQ(engine->resumes, 1);
}

} // namespace
