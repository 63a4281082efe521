/*
 * Measures how loud a missing audio device is, using the real OpenAL Soft and ALSA. The fixture
 * writes a private alsoft.conf naming a PCM that ALSA cannot resolve and points the environment at
 * it before OpenAL is first called. The test then counts the error lines of two bare alcOpenDevice
 * calls and compares them with one openAudioDevice of the engine, which tries five times. The
 * number of tries and the device name are static members of the engine, shared by the whole
 * process.
 */
#include <AL/alc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "velmar/io/sound/SoundEngineOpenAL.h"

namespace {

constexpr const char* kMissingPcm = "cindervale-missing-pcm";

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes behind the match, so matches don't overlap; an empty part would never
    // move on.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The real libraries on a device that cannot open, sound card or not:
// OpenAL Soft on its ALSA back end, whose default device is a PCM that
// ALSA does not know. Must run before anything in the process calls OpenAL.
class MissingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/cv-nodevice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        conf = dir + "/alsoft.conf";
        FILE* file = std::fopen(conf.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "[general]\ndrivers = alsa\n[alsa]\ndevice = %s\n", kMissingPcm);
        std::fclose(file);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "alsa", 1);
        unsetenv("ALSOFT_LOGLEVEL");
        unsetenv("ALSOFT_LOGFILE");
        savedAttempts = SoundEngineOpenAL::deviceOpenAttempts;
        SoundEngineOpenAL::deviceOpenAttempts = 5;
        SoundEngineOpenAL::deviceName.clear();
    }
    void TearDown() override
    {
        SoundEngineOpenAL::deviceOpenAttempts = savedAttempts;
        std::remove(conf.c_str());
        rmdir(dir.c_str());
    }

    std::string dir;
    std::string conf;
    int savedAttempts = 0;
};

TEST_F(MissingDeviceTest, TheLibrariesSpeakForTheFirstTryOnlyAndTheGameSaysOnceThatItRunsSilent)
{
    // Left alone, the libraries repeat themselves on every try.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(alcOpenDevice(nullptr), nullptr);
    const std::string unquieted = testing::internal::GetCapturedStderr();
    // Two tries give two of each line, so the single line counted further down is the engine's
    // doing.
    ASSERT_EQ(countOf(unquieted, std::string("Unknown PCM ") + kMissingPcm), 2u) << unquieted;
    ASSERT_EQ(countOf(unquieted, "AL lib: (EE)"), 2u) << unquieted;

    SoundEngineOpenAL engine;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine.openAudioDevice();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(engine.lastOpenAttempts, 5);
    EXPECT_EQ(engine.device, nullptr);
    EXPECT_EQ(countOf(errors, std::string("Unknown PCM ") + kMissingPcm), 1u) << errors;
    EXPECT_EQ(countOf(errors, "AL lib: (EE)"), 1u) << errors;
    EXPECT_EQ(countOf(output, "\n"), 1u) << output;
    const std::string why = std::string("after 5 tries (Could not open playback device '") + kMissingPcm + "'";
    EXPECT_NE(output.find(why), std::string::npos) << output;
    EXPECT_NE(output.find("the game runs silent"), std::string::npos) << output;
}

}  // namespace
