/*
 * Plays one sound through a borrowed OpenAL source, either from a single attached buffer or from a
 * queue of decoded chunks. attachSource ties the instance to its data and source; until then the
 * playback controls do nothing or only store their value. A stream is topped up in two ways:
 * refillStream decodes on the calling thread, while requestStreamChunks leaves the decoding to the
 * data object. Both first take back played buffers through takeProcessedBuffers, and both rely on
 * data->streamPosition, the index of the next chunk, where 0 means a fresh start.
 */
#include "velmar/io/sound/SoundOpenAL.h"

#include <AL/al.h>

#include <algorithm>

#include "velmar/io/sound/ISoundLoader.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundDataOpenAL.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/io/sound/SoundSource.h"

namespace {

constexpr int kStreamBufferCount = SoundDataOpenAL::kStreamBufferCount;

ALint queuedBufferCount(SoundSource* source)
{
    ALint queued = 0;
    alGetSourcei(source->sourceId, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

} // namespace

// Gives the source back to the pool. stopSource already empties a streaming source; a plain one
// must have its buffer detached here, because OpenAL refuses to delete a buffer that a source
// still holds.
SoundOpenAL::~SoundOpenAL()
{
    if (!source)
        return;
    source->inUse = false;
    source->owner = nullptr;
    stopSource(source);
    if (!source->streamingNow)
        setSourceBuffer(source, 0);
    source = nullptr;
}

// Needs source and data to be set, which its callers check. Normally the result is the number of
// buffers just unqueued, capped at kStreamBufferCount; at position 0 it is the full
// kStreamBufferCount, even if nothing was processed, so that a fresh stream fills its whole queue.
int SoundOpenAL::takeProcessedBuffers()
{
    ALint processed = 0;
    alGetSourcei(source->sourceId, AL_BUFFERS_PROCESSED, &processed);
    if (processed < 1 && data->streamPosition != 0)
        return 0;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source->sourceId, 1, &buffer);
    }
    int count = std::min<int>(processed, kStreamBufferCount);
    if (data->streamPosition == 0)
        count = kStreamBufferCount;
    return count;
}

void SoundOpenAL::refillStream()
{
    if (!source || !data)
        return;
    int count = takeProcessedBuffers();
    if (count < 1)
        return;
    // Fewer chunks than asked for means the file ended or could not be opened. A looping stream
    // takes the rest from the start: with count 3 and 1 queued, 2 more are read from chunk 0.
    // Otherwise playback goes on until at most one buffer is queued.
    int queued = readStreamChunks(count);
    if (queued >= count)
        return;
    if (looping) {
        data->streamPosition = 0;
        data->streamEnded = false;
        if (count - queued >= 1)
            readStreamChunks(count - queued);
    } else if (queuedBufferCount(source) <= 1) {
        stop();
    }
}

// The file is opened and closed on every call, so streamPosition alone carries the place from one
// call to the next. It advances once per chunk queued, and a null chunk marks the end of the
// stream.
int SoundOpenAL::readStreamChunks(int count)
{
    ISoundLoader* loader = getSoundLoader();
    if (!loader->openAudioFile(data->name))
        return 0;
    auto* streamData = static_cast<SoundDataOpenAL*>(data);
    int queued = 0;
    for (int i = 0; i < count; ++i) {
        int32_t size = 0;
        int32_t format = 0;
        int32_t frequency = 0;
        void* pcm = loader->getAudioData(size, format, frequency, data->streamPosition);
        if (!pcm) {
            data->streamEnded = true;
            break;
        }
        ALuint buffer = streamData->queueChunkBuffer(pcm, size, frequency, format);
        data->streamPosition += 1;
        alSourceQueueBuffers(source->sourceId, 1, &buffer);
        queued += 1;
    }
    loader->closeAudioFile();
    return queued;
}

// Also refreshes the source's cached isPlaying and isPaused flags; a paused sound gives false.
bool SoundOpenAL::isPlaying()
{
    if (!source)
        return false;
    ALint state = 0;
    alGetSourcei(source->sourceId, AL_SOURCE_STATE, &state);
    source->isPlaying = state == AL_PLAYING;
    source->isPaused = state == AL_PAUSED;
    return source->isPlaying;
}

void SoundOpenAL::play()
{
    if (!source)
        return;
    // A stopped stream has nothing queued and would end at once.
    if (source->streamingNow && data && data->streamed && queuedBufferCount(source) == 0)
        refillStream();
    // A paused source continues from where it was paused.
    alSourcePlay(source->sourceId);
}

void SoundOpenAL::pause()
{
    if (source)
        alSourcePause(source->sourceId);
}

void SoundOpenAL::stop()
{
    if (!source)
        return;
    setSourceLooping(source, false);
    stopSource(source);
    // Back at chunk 0 with its queue emptied by stopSource, the stream starts from the beginning
    // on the next play().
    if (data && data->streamed) {
        data->streamPosition = 0;
        data->streamEnded = false;
    }
}

void SoundOpenAL::setSourcePosition(bool positional, float x, float y, float z)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
    if (!source)
        return;
    alSource3f(source->sourceId, AL_POSITION, x, y, z);
    if (positional) {
        followsListener = false;
        alSourcef(source->sourceId, AL_REFERENCE_DISTANCE, soundSettings.refDistance);
    }
}

void SoundOpenAL::fadeIn(float seconds)
{
    // A repeated call must not drop a running fade-in back to silence.
    if (fadeState == 1)
        return;
    Sound::fadeIn(seconds);
    setVolume(0.0f);
}

void SoundOpenAL::fadeOut(float seconds)
{
    // Paused or stopped sounds, and those without a source, start no fade.
    if (fadeState == 2 || !isPlaying())
        return;
    Sound::fadeOut(seconds);
}

void SoundOpenAL::setRefDistance(float distance)
{
    if (source)
        alSourcef(source->sourceId, AL_REFERENCE_DISTANCE, distance);
}

void SoundOpenAL::setMaxDistance(float distance)
{
    if (source)
        alSourcef(source->sourceId, AL_MAX_DISTANCE, distance);
}

// Stores the clamped volume without the global factor, so calling this again with getVolume()
// applies a changed setting. For example, volume 0.5 with a factor of 0.8 sends a gain of 0.4.
void SoundOpenAL::setVolume(float newVolume)
{
    volume = std::clamp(newVolume, 0.0f, 1.0f);
    if (!source)
        return;
    float factor = (data && data->streamed) ? soundSettings.musicVolume : soundSettings.soundVolume;
    setSourceGain(source, volume * factor);
}

float SoundOpenAL::getVolume()
{
    return volume;
}

void SoundOpenAL::setLooping(bool loop)
{
    looping = loop;
    if (source)
        setSourceLooping(source, loop);
}

void SoundOpenAL::requestStreamChunks()
{
    if (!source || !data || !source->inUse || !source->streamingNow)
        return;
    // One request at a time. These checks must come before takeProcessedBuffers, which unqueues
    // buffers: returning after it would lose the count of chunks to replace.
    if (data->pendingChunkCount > 0 || data->requestedChunks > 0)
        return;
    if (data->streamEnded && !looping)
        return;
    int count = takeProcessedBuffers();
    if (count < 1)
        return;
    data->requestChunks(count, looping);
}

void SoundOpenAL::attachSource(SoundDataOpenAL* soundData, SoundSource* pooledSource)
{
    data = soundData;
    source = pooledSource;
    source->inUse = true;
    // Does nothing on a streaming source, whose chunks are queued instead.
    setSourceBuffer(source, soundData->buffer);
    setSourceGain(source, volume * soundSettings.soundVolume);
    source->owner = this;
}
