/*
 * Supplies what the sound tests share: sound files built byte by byte, a temporary directory to
 * serve them from, an engine that renders into memory, a loader that records its reads, and two
 * measurements on the rendered audio. A test writes its files first and then calls startEngine(),
 * which makes the directory the resource root and opens the loopback device. The fixture sets the
 * global sound state afresh before each test and takes engine and loader down afterwards.
 */
#include "SoundTestSupport.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/io/Files.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/io/sound/SoundSource.h"

namespace {

// Before any OpenAL call: a default device is the null back end, never a sound card.
const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 1);

} // namespace

// Writes the low 16 bits, low byte first, and drops anything above: 0x1234 becomes 34 12.
void putLe16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putLe32(Bytes& out, uint32_t v)
{
    putLe16(out, v & 0xffff);
    putLe16(out, v >> 16);
}

void putBe16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putBe32(Bytes& out, uint32_t v)
{
    putBe16(out, v >> 16);
    putBe16(out, v & 0xffff);
}

// High half first, so all eight bytes run from the highest to the lowest, as the CAF chunk sizes
// need.
void putBe64(Bytes& out, uint64_t v)
{
    putBe32(out, uint32_t(v >> 32));
    putBe32(out, uint32_t(v));
}

RiffWriter& RiffWriter::chunk(const std::string& id, const Bytes& bytes)
{
    return chunkDeclaring(id, bytes, uint32_t(bytes.size()));
}

// The declared size is separate from the real one, so a header can be made to lie about its data.
// The id needs at least four characters, hence the space in "fmt ".
RiffWriter& RiffWriter::chunkDeclaring(const std::string& id, const Bytes& bytes, uint32_t declaredSize)
{
    body.insert(body.end(), id.begin(), id.begin() + 4);
    putLe32(body, declaredSize);
    body.insert(body.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes RiffWriter::bytes() const
{
    Bytes out = {'R', 'I', 'F', 'F'};
    // The size counts the WAVE tag and the chunks but not the first 8 bytes. With a 16 byte fmt
    // chunk and 100 bytes of data the body is 24 + 108 = 132, the field says 136 and the file has
    // 144 bytes.
    putLe32(out, uint32_t(body.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes fmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int extraBytes)
{
    Bytes out;
    putLe16(out, format);
    putLe16(out, channels);
    putLe32(out, rate);
    // Bytes per second, followed by bytes per frame. Mono, 16 bit at 44100 Hz gives 88200 and 2.
    putLe32(out, rate * channels * bits / 8);
    putLe16(out, channels * bits / 8);
    putLe16(out, bits);
    for (int i = 0; i < extraBytes; ++i)
        out.push_back(0xEE);
    return out;
}

// Format 1 is plain PCM. The data goes in as it is, so 16 bit samples must already be
// little-endian.
Bytes simpleWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& pcm)
{
    return RiffWriter().chunk("fmt ", fmtBody(1, channels, rate, bits)).chunk("data", pcm).bytes();
}

// Samples are interleaved, with the same value on every channel. The amplitude must lie within 0
// and 1: at 1 the peak is 32767, and anything above would not fit into 16 bits.
std::vector<int16_t> sineSamples(int frames, int channels, double frequency, int rate, double amplitude)
{
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
            samples.push_back(int16_t(std::lround(value)));
    }
    return samples;
}

Bytes le16Samples(const std::vector<int16_t>& samples)
{
    Bytes out;
    for (int16_t s : samples)
        putLe16(out, uint16_t(s));
    return out;
}

// The CAF header is magic, version and flags, with no total size, so chunks can simply be appended
// to out.
CafWriter::CafWriter(uint16_t version)
{
    out = {'c', 'a', 'f', 'f'};
    putBe16(out, version);
    putBe16(out, 0);
}

CafWriter& CafWriter::chunk(const std::string& type, const Bytes& body)
{
    return chunkDeclaring(type, body, int64_t(body.size()));
}

CafWriter& CafWriter::chunkDeclaring(const std::string& type, const Bytes& body, int64_t declaredSize)
{
    out.insert(out.end(), type.begin(), type.begin() + 4);
    // Sizes are signed 64 bit numbers in this format. A declared -1 is written as eight FF bytes.
    putBe64(out, uint64_t(declaredSize));
    out.insert(out.end(), body.begin(), body.end());
    return *this;
}

Bytes cafDesc(double rate, uint32_t channels, uint32_t bits)
{
    Bytes out;
    uint64_t rateBits;
    // Copies the bits of the double into an integer, so that the rate can be written big-endian
    // like the rest.
    std::memcpy(&rateBits, &rate, sizeof rate);
    putBe64(out, rateBits);
    out.insert(out.end(), {'l', 'p', 'c', 'm'});
    putBe32(out, 0); // big-endian signed integers
    // Bytes per packet, then one frame per packet: 4 and 1 for 16 bit stereo.
    putBe32(out, channels * bits / 8);
    putBe32(out, 1);
    putBe32(out, channels);
    putBe32(out, bits);
    return out;
}

Bytes cafDataBody(const std::vector<int16_t>& samples)
{
    Bytes out;
    // The data chunk begins with a 4 byte edit count before the samples. 40000 stereo frames thus
    // make a body of 160004 bytes.
    putBe32(out, 0);
    for (int16_t s : samples)
        putBe16(out, uint16_t(s));
    return out;
}

Bytes simpleCaf(double rate, uint32_t channels, const std::vector<int16_t>& samples)
{
    return CafWriter().chunk("desc", cafDesc(rate, channels)).chunk("data", cafDataBody(samples)).bytes();
}

TempResources::TempResources()
{
    // mkdtemp fills in the X characters in place, so this has to be a writable array. If it fails,
    // dir stays empty and SetUp reports it.
    char pattern[] = "/tmp/cv-sound-XXXXXX";
    char* made = mkdtemp(pattern);
    dir = made ? made : "";
}

TempResources::~TempResources()
{
    // Moves the resource root away before the directory it points to is deleted.
    setResourceRoot("/");
    if (!dir.empty())
        std::filesystem::remove_all(dir);
}

// Creates no subdirectories, so the name must be a plain file name.
void TempResources::write(const std::string& name, const Bytes& bytes)
{
    std::ofstream file(dir + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TempResources::index()
{
    setResourceRoot(dir + "/");
}

// Moves the audio on by exactly this many frames and returns them as interleaved stereo, two
// floats a frame. The buffer size relies on the stereo and float format asked for in openOutput().
std::vector<float> LoopbackSoundEngine::render(int frames)
{
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<float> out(size_t(frames) * 2);
    renderSamples(device, out.data(), frames);
    return out;
}

bool LoopbackSoundEngine::openOutput()
{
    static auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    device = openLoopback(nullptr);
    if (!device)
        return false;
    // Pairs of attribute and value, closed by a 0. Without the closing 0 the library would read on
    // past the array.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kRate, 0};
    context = alcCreateContext(device, attributes);
    return context != nullptr;
}

void* RecordingSoundLoader::getAudioData(int32_t& size, int32_t& format, int32_t& frequency, int32_t chunkIndex)
{
    void* pcm = IOSPluginSoundLoader::getAudioData(size, format, frequency, chunkIndex);
    // The engine's stream thread may read while a test collects the reads, so the list is guarded.
    // The lock is taken after the real read and does not cover the file access.
    std::lock_guard<std::mutex> guard(mutex);
    reads.push_back({current, chunkIndex, pcm ? size : -1});
    return pcm;
}

bool RecordingSoundLoader::openAudioFile(const std::string& name)
{
    bool opened = IOSPluginSoundLoader::openAudioFile(name);
    std::lock_guard<std::mutex> guard(mutex);
    current = name;
    return opened;
}

std::vector<RecordingSoundLoader::Read> RecordingSoundLoader::takeReads()
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Read> taken;
    // Swapping leaves the list empty, so each call returns just the reads made since the one
    // before.
    taken.swap(reads);
    return taken;
}

// The range must lie within the audio and hold at least one frame, since the sum is divided by
// frames.
double channelRms(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames)
{
    double sum = 0.0;
    for (size_t i = firstFrame; i < firstFrame + frames; ++i)
        sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return std::sqrt(sum / double(frames));
}

double zeroCrossingFrequency(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames,
                             int rate)
{
    int crossings = 0;
    for (size_t i = firstFrame + 1; i < firstFrame + frames; ++i) {
        // Only upward crossings count, so there is one per cycle. 220 of them in 22050 frames at
        // 44100 Hz give 440 Hz, and one more or less shifts that by 2 Hz.
        if (stereo[2 * (i - 1) + channel] < 0.0f && stereo[2 * i + channel] >= 0.0f)
            crossings += 1;
    }
    return crossings * double(rate) / double(frames);
}

void SoundFixture::SetUp()
{
    // setenv returns 0 on success. If it failed, a test could open a real sound card.
    ASSERT_EQ(kNullDriver, 0);
    ASSERT_FALSE(resources.dir.empty());
    soundSettings = SoundSettings();
    soundsSuspended = false;
    soundCooldowns.clear();
    soundUnloadList.clear();
    pausedSounds.clear();
    soundApplicationActiveHook = nullptr;
    moviePlayingHook = nullptr;
    // The tests count fades and waits in frames and depend on this rate.
    setFrameRate(30);
    SoundEngineOpenAL::deviceName.clear();
    loader = new RecordingSoundLoader();
    setSoundLoader(loader);
}

void SoundFixture::TearDown()
{
    // The engine goes before the loader, because its music reads through the loader.
    setSoundEngine(nullptr);
    setSoundLoader(nullptr);
    soundApplicationActiveHook = nullptr;
    soundsSuspended = false;
    soundCooldowns.clear();
    soundUnloadList.clear();
}

void SoundFixture::startEngine()
{
    resources.index();
    engine = new LoopbackSoundEngine();
    setSoundEngine(engine);
    engine->openAudioDevice();
    // A failed opening swaps in the default engine, which this would show. A failed ASSERT leaves
    // only this function, so the calling test still runs on.
    ASSERT_EQ(getSoundEngine(), engine);
    ASSERT_NE(engine->device, nullptr);
}

// One game frame without any sound rendered: fades, waits and freeing move on while the audio
// stands still.
void SoundFixture::frame()
{
    getSoundEngine()->update(false);
    updateSoundTimers(nullptr);
}

// Counts effects and music together. Without an engine the pool is empty and the result is 0.
int SoundFixture::sourcesInUse() const
{
    int count = 0;
    for (const SoundSource& source : soundSourcePool())
        count += source.inUse ? 1 : 0;
    return count;
}
