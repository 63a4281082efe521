/*
 * Holds what every back end's sound data shares: the owned instances and a small queue of decoded
 * chunks. The stream service reads the request left by requestChunks and answers through addChunk;
 * whatever is still queued is freed on destruction.
 */
#include "velmar/io/sound/ISoundData.h"

#include <cstdlib>

#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

ISoundData::ISoundData(const std::string& name) : name(name) {}

ISoundData::~ISoundData()
{
    deleteSounds();
    freePendingChunks();
}

Sound* ISoundData::createSound(bool)
{
    return nullptr;
}

void ISoundData::setBuffer(void* pcm, int32_t, int32_t, int32_t)
{
    // The base has no use for the samples but owns them by contract, so it must free them.
    std::free(pcm);
}

void ISoundData::forEachSound(void (Sound::*operation)())
{
    for (Sound* sound : sounds)
        (sound->*operation)();
}

void ISoundData::requestChunks(int32_t count, bool loop)
{
    requestedChunks = count;
    requestLoop = loop;
}

void ISoundData::addChunk(void* pcm, int32_t size, int32_t format, int32_t frequency)
{
    if (pendingChunkCount >= kMaxPendingChunks) {
        std::free(pcm);
        return;
    }
    pendingChunks[pendingChunkCount] = pcm;
    pendingChunkSizes[pendingChunkCount] = size;
    pendingChunkCount += 1;
    pendingFormat = format;
    pendingFrequency = frequency;
}

void ISoundData::deleteSounds()
{
    while (!sounds.empty()) {
        Sound* sound = sounds.front();
        sounds.pop_front();
        // resumeAllSounds calls play on each entry of pausedSounds, so a deleted instance must not
        // stay there.
        pausedSounds.remove(sound);
        delete sound;
    }
}

void ISoundData::freePendingChunks()
{
    for (int i = 0; i < pendingChunkCount; ++i) {
        std::free(pendingChunks[i]);
        pendingChunks[i] = nullptr;
        pendingChunkSizes[i] = 0;
    }
    pendingChunkCount = 0;
}
