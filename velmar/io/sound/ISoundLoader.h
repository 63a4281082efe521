#pragma once

#include <cstdint>
#include <string>

// The decoder of sound files, one per process. The base reads WAV effects
// with the engine's own reader and streams nothing; the platform loader adds
// chunked decoding of music. PCM buffers are malloc'd; the receiver frees them.
class ISoundLoader {
public:
    ISoundLoader() = default;
    virtual ~ISoundLoader();
    ISoundLoader(const ISoundLoader&) = delete;
    ISoundLoader& operator=(const ISoundLoader&) = delete;

    // One file at a time; closeAudioFile ends its getAudioData calls.
    virtual bool openAudioFile(const std::string& name);
    virtual void closeAudioFile();
    // Chunk chunkIndex of the open file as 16-bit PCM; none at the end or on failure.
    virtual void* getAudioData(int32_t& size, int32_t& format, int32_t& frequency, int32_t chunkIndex);
    // A whole ".wav" resource as PCM; none, with an error line, when refused.
    virtual void* loadWavFile(const std::string& name, int32_t& size, int32_t& format, int32_t& frequency);
    virtual bool isOtherAudioPlaying();
    virtual bool hasStreamFile(const std::string& name);
};
