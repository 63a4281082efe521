#pragma once

#include "velmar/io/sound/Sound.h"

class SoundDataOpenAL;
struct SoundSource;

// A Sound bound to one pooled OpenAL source for its whole life.
class SoundOpenAL : public Sound {
public:
    SoundOpenAL() = default;
    ~SoundOpenAL() override;

    SoundSource* source = nullptr; // borrowed from the pool
    float volume = 1.0f;           // own volume, before the global factor

    void refillStream() override;
    bool isPlaying() override;
    void play() override;
    void pause() override;
    void stop() override;
    void setSourcePosition(bool positional, float x, float y, float z) override;
    void fadeIn(float seconds) override;
    void fadeOut(float seconds) override;
    void setRefDistance(float distance) override;
    void setMaxDistance(float distance) override;
    void setVolume(float newVolume) override;
    float getVolume() override;
    void setLooping(bool loop) override;
    void requestStreamChunks() override;

    virtual void attachSource(SoundDataOpenAL* soundData, SoundSource* pooledSource);

    // Decodes up to count chunks from the stream position and queues them; the number queued.
    int readStreamChunks(int count);
    // Unqueues the processed buffers; the number of chunks to ask for next, 0 for none.
    int takeProcessedBuffers();
};
