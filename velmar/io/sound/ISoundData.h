#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "velmar/engine/core/ReferenceObject.h"

class Sound;

// One loaded or streamed sound file and its playing instances. A weak
// reference base, so the stream service notices when it is deleted while
// decoding for it. Guarded by the engine's lock.
class ISoundData : public ReferenceObject {
public:
    static constexpr int kMaxPendingChunks = 8;

    explicit ISoundData(const std::string& name);
    ~ISoundData() override;

    std::string name;
    bool keepLoaded = false;
    bool streamed = false;
    bool streamEnded = false;
    int32_t nextStreamBuffer = 0; // 0-3, the next stream buffer to fill
    int32_t streamPosition = 0;   // next chunk to read; 0 = start
    int32_t bufferSize = 0;       // PCM bytes of a non-streamed sound
    std::list<Sound*> sounds;     // owned, oldest first
    int32_t requestedChunks = 0;  // asked of the stream service; 0 = none
    bool requestLoop = false;
    int32_t pendingChunkCount = 0;
    void* pendingChunks[kMaxPendingChunks] = {}; // malloc'd PCM, owned until queued
    int32_t pendingChunkSizes[kMaxPendingChunks] = {};
    int32_t pendingFormat = 0;
    int32_t pendingFrequency = 0;

    virtual Sound* createSound(bool streamedInstance);
    // Takes the malloc'd PCM in every case.
    virtual void setBuffer(void* pcm, int32_t size, int32_t frequency, int32_t format);
    virtual void forEachSound(void (Sound::*operation)());
    virtual void requestChunks(int32_t count, bool loop);
    // Takes the malloc'd chunk; one beyond the eight slots is dropped.
    virtual void addChunk(void* pcm, int32_t size, int32_t format, int32_t frequency);

protected:
    // Deletes every instance, taking each off the paused list first.
    void deleteSounds();
    void freePendingChunks();
};
