#pragma once

#include <cstdint>
#include <vector>

class SoundOpenAL;

// One entry of the fixed pool of OpenAL sources that plays borrow. The
// cached fields mirror what was last sent, so repeated settings stay local.
struct SoundSource {
    uint32_t sourceId = 0;       // created once when the device opens
    uint32_t attachedBuffer = 0; // AL_BUFFER last set (non-streaming use only)
    float gain = 1.0f;           // AL_GAIN last set
    bool inUse = false;
    bool loopingSet = false;
    bool isPlaying = false; // as last queried
    bool isPaused = false;
    bool streamingNow = false; // buffers are queued, never attached
    bool reservedForStreaming = false;
    SoundOpenAL* owner = nullptr; // not owned
};

// Entries in the pool, of which the first soundStreamingSourceCount are for music.
extern const int soundSourceCount;
extern const int soundStreamingSourceCount;

// Process-wide; grown when the device opens, emptied when it closes.
std::vector<SoundSource>& soundSourcePool();

// The first free entry whose streaming reservation matches; null when none.
SoundSource* findFreeSource(bool streamed);
void setSourceBuffer(SoundSource* source, uint32_t buffer);
// Clamped to 0-1; changes below 0.001 are not sent.
void setSourceGain(SoundSource* source, float gain);
// A streaming source never loops at the OpenAL level; the stream re-reads the file.
void setSourceLooping(SoundSource* source, bool loop);
// Stops; rewinds a plain source, unqueues every buffer of a streaming one.
void stopSource(SoundSource* source);
