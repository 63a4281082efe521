#include "velmar/io/sound/SoundSource.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

const int soundSourceCount = 29;
const int soundStreamingSourceCount = 2;

std::vector<SoundSource>& soundSourcePool()
{
    // Never destroyed: an engine torn down at exit still empties it.
    static auto* pool = new std::vector<SoundSource>();
    return *pool;
}

SoundSource* findFreeSource(bool streamed)
{
    for (SoundSource& source : soundSourcePool()) {
        if (!source.inUse && source.reservedForStreaming == streamed)
            return &source;
    }
    return nullptr;
}

void setSourceBuffer(SoundSource* source, uint32_t buffer)
{
    if (source->streamingNow || buffer == source->attachedBuffer)
        return;
    alSourcei(source->sourceId, AL_BUFFER, static_cast<ALint>(buffer));
    source->attachedBuffer = buffer;
}

void setSourceGain(SoundSource* source, float gain)
{
    gain = std::clamp(gain, 0.0f, 1.0f);
    if (std::fabs(gain - source->gain) < 0.001f)
        return;
    source->gain = gain;
    alSourcef(source->sourceId, AL_GAIN, gain);
}

void setSourceLooping(SoundSource* source, bool loop)
{
    bool wanted = loop && !source->streamingNow;
    if (wanted == source->loopingSet)
        return;
    alSourcei(source->sourceId, AL_LOOPING, wanted ? AL_TRUE : AL_FALSE);
    source->loopingSet = wanted;
}

void stopSource(SoundSource* source)
{
    alSourceStop(source->sourceId);
    if (!source->streamingNow) {
        alSourceRewind(source->sourceId);
        return;
    }
    ALint queued = 0;
    alGetSourcei(source->sourceId, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source->sourceId, 1, &buffer);
    }
    // A source that never played keeps its queue through a stop; this lets
    // go of it too, so the buffers can be deleted.
    alSourcei(source->sourceId, AL_BUFFER, 0);
}
