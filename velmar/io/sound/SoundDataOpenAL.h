#pragma once

#include <cstdint>

#include "velmar/io/sound/ISoundData.h"

class SoundEngineOpenAL;

// Sound data in OpenAL: one buffer shared by every instance of an effect, or
// a ring of four stream buffers refilled in turn for music.
class SoundDataOpenAL : public ISoundData {
public:
    static constexpr int kStreamBufferCount = 4;

    SoundDataOpenAL(SoundEngineOpenAL* engine, const std::string& name);
    ~SoundDataOpenAL() override;

    uint32_t buffer = 0;
    uint32_t streamBuffers[kStreamBufferCount] = {};
    SoundEngineOpenAL* engine; // the engine that made it

    Sound* createSound(bool streamedInstance) override;
    void setBuffer(void* pcm, int32_t size, int32_t frequency, int32_t format) override;
    // Fills the next ring buffer with the chunk (and frees it); returns that buffer.
    virtual uint32_t queueChunkBuffer(void* pcm, int32_t size, int32_t frequency, int32_t format);
};

// The OpenAL format of a SoundFormat; 0 for an unknown one.
int openALFormat(int32_t format);
