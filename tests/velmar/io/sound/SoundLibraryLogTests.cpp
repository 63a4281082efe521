/*
 * Checks that the chatter of the audio libraries on stderr is held back without losing a line of
 * the program's own. The first tests use SoundLibraryLog directly: how it tells library lines
 * apart, what reason it draws from them, and what reaches stderr after a capture. The later ones
 * run openAudioDevice() on an engine whose output fails a chosen number of times, and check which
 * tries are heard and what the final error says. The log sits inside the test framework's own
 * capture, so it has to end before that text is fetched.
 */
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundLibraryLog.h"

namespace {

// Counts matches that do not overlap, as the search goes on behind each match: "aa" is found twice
// in "aaaa". The part must not be empty, or the search would never move on.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(SoundLibraryLogTest, TellsLibraryLinesAndTheReasonTheyGive)
{
    // The reason is the text behind the library's prefix and function name, without the line end.
    // The first case loses "ALCplaybackAlsa_open: ", while the second has no function name and
    // keeps everything up to its own colon. A library mark counts only at the start of a line, so
    // a quoted one is the program's.
    const struct {
        const char* line;
        bool library;
        const char* reason;
    } cases[] = {
        {"AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default': No such file or directory\n",
         true, "Could not open playback device 'default': No such file or directory"},
        {"[ALSOFT] (EE) Could not open playback device 'x': Device busy\n", true,
         "Could not open playback device 'x': Device busy"},
        // Warnings are library lines but give no reason.
        {"AL lib: (WW) alc_initconfig: Failed to initialize backend \"pulse\"\n", true, ""},
        {"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n", true, "Unknown PCM default"},
        {"ALSA lib conf.c:5703:(snd_config_expand) Evaluate error: No such file or directory", true,
         "Evaluate error: No such file or directory"},
        {"ERROR - Texture::load::12 - AL lib: (EE) quoted\n", false, ""},
        {"AL library missing\n", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundLibraryLog::isLibraryLine(c.line), c.library) << c.line;
        EXPECT_EQ(SoundLibraryLog::errorText(c.line), c.reason) << c.line;
    }
}

// Library lines, the program's own lines from both stdio and the raw
// descriptor, and an unfinished last line.
void writeMixedLines()
{
    std::fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n");
    std::fprintf(stderr, "own line one\n");
    std::fprintf(stderr, "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default': gone\n");
    // Goes past stdio straight to the descriptor, so a log that only replaced the stdio stream
    // would miss it. The size leaves out the closing zero.
    const char raw[] = "own line two\n";
    ASSERT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), ssize_t(sizeof raw - 1));
    // One call ends a library line and begins one of the program's, so the text has to be split at
    // line ends and not by write.
    std::fprintf(stderr, "AL lib: (WW) later warning\nown unfinished");
}

TEST(SoundLibraryLogTest, KeepsEveryOtherLineAndTheLibrariesOnlyWhenTheySpeak)
{
    // The same input twice. With speak off only the program's lines come through, with it on all
    // of them do, in the order they were written.
    const struct {
        bool speak;
        const char* expected;
    } cases[] = {
        {false, "own line one\nown line two\nown unfinished"},
        {true,
         "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\nown line one\n"
         "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default': gone\nown line two\n"
         "AL lib: (WW) later warning\nown unfinished"},
    };
    for (const auto& c : cases) {
        SoundLibraryLog log;
        // The framework's capture starts first, so what the log hands on at its end lands there
        // and not on the terminal.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(log.begin());
        writeMixedLines();
        log.end(c.speak);
        // Shows that stderr works again after the end, and that the unfinished line was passed on
        // without an added line break.
        std::fprintf(stderr, "|after");
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, std::string(c.expected) + "|after") << c.speak;
        // The reason is kept whether or not the libraries may speak, and the later warning does
        // not replace it.
        EXPECT_EQ(log.lastError(), "Could not open playback device 'default': gone");
    }
}

TEST(SoundLibraryLogTest, ACaptureLeftOpenEndsWithEverythingKept)
{
    testing::internal::CaptureStderr();
    {
        SoundLibraryLog log;
        ASSERT_TRUE(log.begin());
        std::fprintf(stderr, "AL lib: (EE) f: bad\n");
    }
    std::fprintf(stderr, "after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AL lib: (EE) f: bad\nafter\n");
}

// Each failed try prints what the libraries print when no device opens,
// and a line of the program's own; tries after lastFailure open the real
// (null) default device.
class NoisyOutputEngine : public SoundEngineOpenAL {
public:
    explicit NoisyOutputEngine(int lastFailure) : lastFailure(lastFailure) {}
    // Counts the calls to openOutput(), and numbers the cards in the messages so that each line
    // can be traced to its try.
    int tries = 0;

protected:
    bool openOutput() override
    {
        ++tries;
        // With lastFailure at 2, tries 1 and 2 fail and try 3 opens the device.
        if (tries > lastFailure)
            return SoundEngineOpenAL::openOutput();
        std::fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM card%d\n", tries);
        std::fprintf(stderr,
                     "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'card%d': No such "
                     "file or directory\n",
                     tries);
        std::fprintf(stderr, "meanwhile %d\n", tries);
        return false;
    }

private:
    int lastFailure;
};

class SoundDeviceRetryTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The number of tries is static and shared by all engines, so it is saved here and put
        // back in TearDown. Otherwise the 4 would leak into other tests of the same program.
        savedAttempts = SoundEngineOpenAL::deviceOpenAttempts;
        SoundEngineOpenAL::deviceOpenAttempts = 4;
    }
    void TearDown() override
    {
        SoundEngineOpenAL::deviceOpenAttempts = savedAttempts;
        SoundFixture::TearDown();
    }
    int savedAttempts = 0;
};

TEST_F(SoundDeviceRetryTest, OnlyTheFirstFailureLetsTheLibrariesSpeakAndGivingUpSaysWhyOnce)
{
    // 1000 is far above the 4 tries allowed, so the device never opens.
    NoisyOutputEngine spare(1000);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    spare.openAudioDevice();
    // Both captures are fetched before the first check, so that a failure message goes to the real
    // output.
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(spare.tries, 4);
    EXPECT_EQ(spare.lastOpenAttempts, 4);
    EXPECT_EQ(spare.device, nullptr);
    // Try 1 is passed on whole. From tries 2 to 4 only the program's own line is left.
    EXPECT_EQ(errors,
              "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM card1\n"
              "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'card1': No such file or "
              "directory\n"
              "meanwhile 1\nmeanwhile 2\nmeanwhile 3\nmeanwhile 4\n");
    EXPECT_EQ(countOf(output, "ERROR - "), 1u) << output;
    // The one error names card1, the reason from the first failure, and not that of the last try.
    EXPECT_NE(output.find("no audio device opened after 4 tries (Could not open playback device 'card1': No "
                          "such file or directory); sound is off, the game runs silent\n"),
              std::string::npos)
        << output;
}

TEST_F(SoundDeviceRetryTest, ADeviceThatOpensOnARetryStartsSoundWithoutAnError)
{
    resources.write("tone.wav", simpleWav(1, 44100, 16, le16Samples(sineSamples(4410, 1, 440.0, 44100, 0.5))));
    resources.index();
    auto* engine = new NoisyOutputEngine(2);
    // Made the current engine before opening, so that the check below can tell whether it kept its
    // place after two failures.
    setSoundEngine(engine);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine->openAudioDevice();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(getSoundEngine(), engine);
    EXPECT_NE(engine->device, nullptr);
    EXPECT_EQ(engine->lastOpenAttempts, 3);
    // The first failure names card1 once in its ALSA line and once in its OpenAL line. The second
    // failure is silenced, but its "meanwhile" line still counts.
    EXPECT_EQ(countOf(errors, "card1"), 2u) << errors;
    EXPECT_EQ(countOf(errors, "card2"), 0u) << errors;
    EXPECT_EQ(countOf(errors, "meanwhile "), 2u) << errors;
    EXPECT_EQ(output.find("ERROR - "), std::string::npos) << output;
    EXPECT_NE(playSound("tone.wav"), nullptr);
}

}  // namespace
