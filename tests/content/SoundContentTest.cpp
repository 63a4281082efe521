/*
 * Loads the built sounds through the engine's own loader and checks their format, loudness, length
 * and variety. The fixture's load method picks the path by extension: .caf files are opened and
 * streamed, the others are read whole. The result lands in a Pcm, which frees the samples when it
 * goes out of scope. The test of variants skips the loader and compares raw file bytes.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/content/ContentTestSupport.h"
#include "velmar/io/Files.h"
#include "velmar/io/sound/IOSPluginSoundLoader.h"
#include "velmar/io/sound/SoundFormat.h"

namespace {

// Owns the sample buffer and releases it with free. A copy would free the same buffer again, so it
// is handed around by reference.
struct Pcm {
    void* data = nullptr;
    int32_t size = -1;
    int32_t format = -1;
    int32_t frequency = -1;
    ~Pcm() { std::free(data); }
    // Two bytes per sample on one channel: 88200 bytes at 44100 Hz are 44100 samples, or 1 second.
    // An unset frequency gives 0 instead of a division by it.
    float seconds() const { return frequency > 0 ? float(size) / 2.0f / float(frequency) : 0.0f; }
};

class SoundContentTest : public testing::Test {
protected:
    void SetUp() override { setResourceRoot(builtResources()); }
    void TearDown() override { setResourceRoot("/"); }

    // Effects the way the sound engine loads them; music the way it streams them.
    void load(const std::string& name, Pcm& out)
    {
        bool music = name.size() > 4 && name.compare(name.size() - 4, 4, ".caf") == 0;
        if (!music) {
            out.data = loader.loadWavFile(name, out.size, out.format, out.frequency);
            return;
        }
        // A failed assertion only returns from this method. The data then stays null, and the
        // caller's own null check ends the test.
        ASSERT_TRUE(loader.openAudioFile(name));
        // Fetches only the chunk at index 0, so for music the Pcm holds the start of the file and
        // not all of it.
        out.data = loader.getAudioData(out.size, out.format, out.frequency, 0);
        loader.closeAudioFile();
    }

    IOSPluginSoundLoader loader;
};

std::vector<uint8_t> bytesOf(const std::string& name)
{
    std::ifstream in(builtResources() + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(SoundContentTest, EverySoundLoadsAsSixteenBitPcmThatIsNotSilent)
{
    int loaded = 0;
    const ContentManifest sounds = manifest("sounds.txt");
    for (const ManifestEntry* line : sounds.ofKind("file")) {
        SCOPED_TRACE(line->file);
        Pcm pcm;
        load(line->file, pcm);
        ASSERT_NE(pcm.data, nullptr) << "the engine's loader refused it";
        EXPECT_EQ(pcm.format, SoundFormatMono16);
        EXPECT_GE(pcm.seconds(), 0.03f) << "shorter than a click";
        const auto* samples = static_cast<const int16_t*>(pcm.data);
        // Held as an int because the magnitude of -32768 does not fit a 16-bit sample.
        int peak = 0;
        for (int32_t i = 0; i < pcm.size / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        // Full scale is 32768, so the loudest sample must reach about a quarter of it.
        EXPECT_GT(peak, 8000) << "too quiet to hear";
        ++loaded;
    }
    EXPECT_GT(loaded, 150);
}

TEST_F(SoundContentTest, LengthsSuitWhatEachSoundIs)
{
    struct Case {
        const char* name;
        float atLeast;
        float atMost;
    } cases[] = {
        {"player_attack_rifle.wav", 0.05f, 0.5f},   // a shot is a crack
        {"turret_mg.wav", 0.05f, 0.5f},
        {"beep.wav", 0.05f, 0.3f},
        {"explosion_small.wav", 0.5f, 1.5f},
        {"explosion_nuke.wav", 2.0f, 4.0f},          // the biggest blast rolls on
        {"sfx_siren.wav", 1.0f, 3.0f},
        {"main_menu.caf", 8.0f, 40.0f},              // music loops
        {"in_game3.caf", 8.0f, 40.0f},
        {"ambient_wind1.caf", 5.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pcm pcm;
        load(c.name, pcm);
        ASSERT_NE(pcm.data, nullptr);
        float seconds = pcm.seconds();
        // Music is held to the shorter of its minimum and one full chunk: if a chunk lasted 2
        // seconds, a minimum of 8 would become 2. The upper limit needs the whole length, which
        // one chunk does not tell.
        if (std::string(c.name).find(".caf") != std::string::npos) {
            // Streamed in chunks: the first chunk is full, so the whole file is longer.
            EXPECT_GE(seconds, std::min(c.atLeast, float(IOSPluginSoundLoader::kChunkFrames) / float(pcm.frequency)));
            continue;
        }
        EXPECT_GE(seconds, c.atLeast);
        EXPECT_LE(seconds, c.atMost);
    }
}

TEST_F(SoundContentTest, VariantsOfOneSoundAreDifferentSounds)
{
    // The game picks a numbered variant at random so repeats do not sound the same.
    const std::vector<std::vector<std::string>> families = {
        {"impact_rock1.wav", "impact_rock2.wav", "impact_rock3.wav", "impact_rock4.wav"},
        {"attack_melee_clang1.wav", "attack_melee_clang2.wav"},
        {"bot_dog1.wav", "bot_dog2.wav"},
        {"in_game1.caf", "in_game2.caf", "in_game5.caf"},
    };
    for (const auto& family : families) {
        for (size_t a = 0; a < family.size(); ++a) {
            std::vector<uint8_t> first = bytesOf(family[a]);
            // The outer loop reaches every member, even the last one, which has no pairs left. A
            // missing file is therefore caught here, though it would count as different below.
            ASSERT_FALSE(first.empty()) << family[a];
            for (size_t b = a + 1; b < family.size(); ++b)
                EXPECT_NE(first, bytesOf(family[b])) << family[a] << " and " << family[b];
        }
    }
}
