/*
 * Uploads the PCM of one sound file into OpenAL buffers and hands out instances bound to a free
 * source. An effect fills its single buffer once through setBuffer, while music passes through
 * queueChunkBuffer chunk by chunk, and the engine deletes those buffers later.
 */
#include "velmar/io/sound/SoundDataOpenAL.h"

#include <AL/al.h>

#include <cstdlib>

#include "velmar/io/sound/SoundEngineOpenAL.h"
#include "velmar/io/sound/SoundFormat.h"
#include "velmar/io/sound/SoundOpenAL.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/io/sound/SoundSource.h"

int openALFormat(int32_t format)
{
    switch (format) {
    case SoundFormatMono8:
        return AL_FORMAT_MONO8;
    case SoundFormatStereo8:
        return AL_FORMAT_STEREO8;
    case SoundFormatMono16:
        return AL_FORMAT_MONO16;
    case SoundFormatStereo16:
        return AL_FORMAT_STEREO16;
    default:
        return 0;
    }
}

SoundDataOpenAL::SoundDataOpenAL(SoundEngineOpenAL* engine, const std::string& name)
    : ISoundData(name), engine(engine)
{
}

SoundDataOpenAL::~SoundDataOpenAL()
{
    engine->lock.acquire();
    // Instances go before the buffer, as OpenAL refuses to delete a buffer that a source still
    // holds.
    deleteSounds();
    if (buffer != 0)
        alDeleteBuffers(1, &buffer);
    buffer = 0;
    if (streamed) {
        for (uint32_t& streamBuffer : streamBuffers) {
            // It may still be queued on a source, so the engine deletes it after a delay.
            if (streamBuffer != 0)
                engine->retireBuffer(streamBuffer);
            streamBuffer = 0;
        }
    }
    engine->lock.release();
}

Sound* SoundDataOpenAL::createSound(bool streamedInstance)
{
    SoundSource* source = findFreeSource(streamedInstance);
    if (!source)
        return nullptr;
    source->streamingNow = streamedInstance;
    auto* sound = new SoundOpenAL();
    if (streamedInstance) {
        sound->data = this;
        sound->source = source;
        source->inUse = true;
        sound->setVolume(1.0f);
        source->owner = sound;
    } else {
        sound->attachSource(this, source);
    }
    sounds.push_back(sound);
    return sound;
}

void SoundDataOpenAL::setBuffer(void* pcm, int32_t size, int32_t frequency, int32_t format)
{
    if (buffer == 0)
        alGenBuffers(1, &buffer);
    int alFormat = openALFormat(format);
    // With an unknown format nothing is uploaded and bufferSize keeps its value, but pcm is freed
    // all the same, so it must come from malloc.
    if (alFormat != 0) {
        alBufferData(buffer, alFormat, pcm, size, frequency);
        bufferSize = size;
    }
    std::free(pcm);
}

uint32_t SoundDataOpenAL::queueChunkBuffer(void* pcm, int32_t size, int32_t frequency, int32_t format)
{
    // Slots go 0, 1, 2, 3, 0. OpenAL rejects new data for a buffer still queued, so a slot must be
    // unqueued before its next turn.
    uint32_t& target = streamBuffers[nextStreamBuffer];
    if (target == 0)
        alGenBuffers(1, &target);
    alBufferData(target, openALFormat(format), pcm, size, frequency);
    std::free(pcm);
    nextStreamBuffer = (nextStreamBuffer + 1) % kStreamBufferCount;
    return target;
}
