#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmar/io/sound/IOSPluginSoundLoader.h"
#include "velmar/io/sound/SoundEngineOpenAL.h"

using Bytes = std::vector<uint8_t>;

void putLe16(Bytes& out, uint32_t value);
void putLe32(Bytes& out, uint32_t value);
void putBe16(Bytes& out, uint32_t value);
void putBe32(Bytes& out, uint32_t value);
void putBe64(Bytes& out, uint64_t value);

// RIFF WAVE files built chunk by chunk; a declared size may lie.
class RiffWriter {
public:
    RiffWriter& chunk(const std::string& id, const Bytes& body);
    RiffWriter& chunkDeclaring(const std::string& id, const Bytes& body, uint32_t declaredSize);
    Bytes bytes() const;

private:
    Bytes body;
};

Bytes fmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int extraBytes = 0);
Bytes simpleWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& pcm);

// Interleaved 16-bit samples of a sine on every channel.
std::vector<int16_t> sineSamples(int frames, int channels, double frequency, int rate, double amplitude);
Bytes le16Samples(const std::vector<int16_t>& samples);

// CAF files, big-endian, built chunk by chunk; a declared size may lie.
class CafWriter {
public:
    explicit CafWriter(uint16_t version = 1);
    CafWriter& chunk(const std::string& type, const Bytes& body);
    CafWriter& chunkDeclaring(const std::string& type, const Bytes& body, int64_t declaredSize);
    const Bytes& bytes() const { return out; }

private:
    Bytes out;
};

Bytes cafDesc(double rate, uint32_t channels, uint32_t bits = 16);
// Edit count, then the samples as big-endian 16-bit integers.
Bytes cafDataBody(const std::vector<int16_t>& samples);
Bytes simpleCaf(double rate, uint32_t channels, const std::vector<int16_t>& samples);

// A resource root of its own, removed afterwards.
class TempResources {
public:
    TempResources();
    ~TempResources();
    void write(const std::string& name, const Bytes& bytes);
    // Makes the directory the resource root (rebuilding the index).
    void index();
    std::string dir;
};

// Renders offline through the loopback device: float stereo at kRate.
class LoopbackSoundEngine : public SoundEngineOpenAL {
public:
    static constexpr int kRate = 44100;
    std::vector<float> render(int frames);

protected:
    bool openOutput() override;
};

// The platform loader, recording which chunks were read and their sizes (-1 none).
class RecordingSoundLoader : public IOSPluginSoundLoader {
public:
    struct Read {
        std::string name;
        int chunk;
        int32_t size;
    };
    void* getAudioData(int32_t& size, int32_t& format, int32_t& frequency, int32_t chunkIndex) override;
    bool openAudioFile(const std::string& name) override;
    std::vector<Read> takeReads();

private:
    std::mutex mutex;
    std::vector<Read> reads;
    std::string current;
};

double channelRms(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames);
// Rising zero crossings per second over the frames.
double zeroCrossingFrequency(const std::vector<float>& stereo, int channel, size_t firstFrame, size_t frames,
                             int rate);

// Fresh settings and module state, the platform loader installed, and a
// loopback engine once startEngine runs.
class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void startEngine();
    // One frame of the frame clock: the engine's update and the API's timers.
    void frame();
    int sourcesInUse() const;

    TempResources resources;
    LoopbackSoundEngine* engine = nullptr;
    RecordingSoundLoader* loader = nullptr;
};
