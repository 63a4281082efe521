/*
 * Runs sound output over OpenAL, from opening the device to tearing it down. Global event 6
 * installs an engine; event 1 opens the device, fills the source pool and starts the stream
 * thread; from then on event 11 drives update, and event 2 removes the engine. update walks the
 * pool, moves streams and fades forward through updateSound and deletes instances that have
 * finished. It calls deleteRetiredBuffers, which takes the same lock again, so the lock has to be
 * re-entrant.
 */
#include "velmar/io/sound/SoundEngineOpenAL.h"

#include <AL/al.h>
#include <unistd.h>

#include <chrono>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundDataOpenAL.h"
#include "velmar/io/sound/SoundLibraryLog.h"
#include "velmar/io/sound/SoundOpenAL.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/io/sound/SoundSource.h"

std::string SoundEngineOpenAL::deviceName;
// Values below 1 still give one try.
int SoundEngineOpenAL::deviceOpenAttempts = 50;
std::atomic<bool> soundStreamThreadRunning{false};

namespace {

// Float steps of 1/(fps x seconds) do not add up to exactly 0 or 1.
constexpr float kFadeEpsilon = 1e-4f;
// A buffer OpenAL still holds is retried this often, 0.5 ms apart, per call.
constexpr int kBufferDeleteRetries = 20;
constexpr float kRetiredBufferSeconds = 0.25f;
constexpr float kRetiredAgainSeconds = 0.02f;

// What the library reports for the last failed call without a device.
std::string alcErrorText()
{
    const ALCenum error = alcGetError(nullptr);
    if (error == ALC_NO_ERROR)
        return "the sound library gave no reason";
    const ALCchar* text = alcGetString(nullptr, error);
    return text != nullptr ? text : "the sound library gave no reason";
}

void installOpenALEngine(Event*)
{
    setSoundEngine(new SoundEngineOpenAL());
}

void removeOpenALEngine(Event*)
{
    setSoundEngine(nullptr);
}

struct OpenALEngineRegistration {
    OpenALEngineRegistration()
    {
        addGlobalEventListener(6, FunctorWrapper(&installOpenALEngine));
        addGlobalEventListener(2, FunctorWrapper(&removeOpenALEngine));
    }
    ~OpenALEngineRegistration()
    {
        removeGlobalEventListener(6, FunctorWrapper(&installOpenALEngine));
        removeGlobalEventListener(2, FunctorWrapper(&removeOpenALEngine));
    }
};

} // namespace

void registerOpenALSoundEnginePlugin()
{
    // A function static, so repeated calls register the listeners once.
    static OpenALEngineRegistration registration;
}

SoundEngineOpenAL::SoundEngineOpenAL()
{
    // The device is opened when event 1 arrives, not here; until then the engine has no context
    // and no stream thread.
    addGlobalEventListener(1, FunctorWrapper(this, &SoundEngineOpenAL::openAudioDevice));
    listeningForDevice = true;
}

SoundEngineOpenAL::~SoundEngineOpenAL()
{
    // Each flag mirrors a registered listener; one left behind would call into a deleted engine.
    if (listeningForDevice)
        removeGlobalEventListener(1, FunctorWrapper(this, &SoundEngineOpenAL::openAudioDevice));
    if (listeningForFrames)
        removeGlobalEventListener(11, FunctorWrapper(this, &SoundEngineOpenAL::onFrame));
    // Joined before the lock is taken: a stream thread waiting for a lock held here would never
    // end.
    stopStreamThread();
    cancelDelayedSounds();
    if (context)
        alcMakeContextCurrent(context); // a suspended engine has none current
    lock.acquire();
    // Everything goes now, retained or not, while the context still exists.
    for (auto& entry : soundData) {
        for (Sound* sound : entry.second->sounds)
            sound->retained = false;
    }
    deleteAllSoundData();
    // Comes after deleteAllSoundData, because deleting streamed data retires its buffers; forced
    // skips their countdown.
    deleteRetiredBuffers(true);
    lock.release();

    auto& pool = soundSourcePool();
    // Source ids belong to the context, so they go before it does.
    for (SoundSource& source : pool) {
        if (source.sourceId != 0)
            alDeleteSources(1, &source.sourceId);
    }
    pool.clear();
    if (context) {
        // A context must not be current when destroyed, and a device must have no contexts left
        // when closed, hence this order.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

// Device and context are either both set or both null afterwards, so a failed try can be repeated
// and openAudioDevice needs to test only device.
bool SoundEngineOpenAL::openOutput()
{
    device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device)
        return false;
    context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        device = nullptr;
        return false;
    }
    return true;
}

void SoundEngineOpenAL::openAudioDevice(Event*)
{
    if (listeningForDevice) {
        removeGlobalEventListener(1, FunctorWrapper(this, &SoundEngineOpenAL::openAudioDevice));
        listeningForDevice = false;
    }
    if (device)
        return;

    // A server has no device at all; retrying without end would hang start-up.
    const int attempts = deviceOpenAttempts < 1 ? 1 : deviceOpenAttempts;
    bool opened = false;
    lastOpenAttempts = 0;
    // The libraries say why the first try failed; the retries would only
    // repeat it, once per try.
    SoundLibraryLog libraryLog;
    std::string reason;
    // At the default of 50 tries the loop sleeps 49 times for 1 ms; the first try has no wait
    // before it.
    while (!opened && lastOpenAttempts < attempts) {
        if (lastOpenAttempts > 0)
            usleep(1000);
        lastOpenAttempts += 1;
        const bool firstTry = lastOpenAttempts == 1;
        const bool captured = libraryLog.begin();
        opened = openOutput();
        if (captured)
            libraryLog.end(firstTry);
        if (firstTry && !opened)
            reason = libraryLog.lastError().empty() ? alcErrorText() : libraryLog.lastError();
    }
    if (!opened) {
        logError(__FILE__, __func__, __LINE__,
                 "no audio device %s%s%sopened after %d tries (%s); sound is off, the game runs silent",
                 deviceName.empty() ? "" : "'", deviceName.c_str(), deviceName.empty() ? "" : "' ", attempts,
                 reason.c_str());
        if (getSoundEngine() == this)
            setSoundEngine(nullptr); // deletes this engine
        // The engine may be gone by now, so no member can be touched from here on.
        return;
    }
    alcMakeContextCurrent(context);

    // Plays on the update thread look for sources under the lock meanwhile.
    lock.acquire();
    auto& pool = soundSourcePool();
    // The pool only grows here, and entries that already have a source id keep it below.
    if (static_cast<int>(pool.size()) < soundSourceCount)
        pool.resize(soundSourceCount);
    // The first entries are set aside for streaming: with a count of 2, entries 0 and 1.
    for (int i = 0; i < soundStreamingSourceCount && i < static_cast<int>(pool.size()); ++i) {
        pool[i].reservedForStreaming = true;
        pool[i].streamingNow = true;
    }
    for (SoundSource& source : pool) {
        if (source.sourceId == 0)
            alGenSources(1, &source.sourceId);
    }

    // The listener starts at the origin, looking along -z with +y up; the members keep copies of
    // position and look direction.
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    listenerPosition[0] = listenerPosition[1] = listenerPosition[2] = 0.0f;
    const float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    listenerAt[0] = 0.0f;
    listenerAt[1] = 0.0f;
    listenerAt[2] = -1.0f;
    // Gain falls with distance: at rolloff 1 and reference distance 10, a source 30 away plays at
    // 10 / (10 + 20) = 1/3. Nearer than the reference or beyond the maximum distance it changes no
    // more.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    lock.release();

    startStreamThread();
    addGlobalEventListener(11, FunctorWrapper(this, &SoundEngineOpenAL::onFrame));
    listeningForFrames = true;
}

void SoundEngineOpenAL::startStreamThread()
{
    // Set before the thread starts, or its loop could end at the first test.
    soundStreamThreadRunning = true;
    streamThread = std::thread(&SoundEngineOpenAL::streamThreadMain, this);
}

void SoundEngineOpenAL::stopStreamThread()
{
    if (!streamThread.joinable())
        return;
    {
        // Changing the flag under wakeMutex keeps the notify from falling between the thread's
        // test and its sleep, which could cost 500 ms at shutdown.
        std::lock_guard<std::mutex> guard(wakeMutex);
        soundStreamThreadRunning = false;
    }
    wake.notify_all();
    streamThread.join();
}

void SoundEngineOpenAL::streamThreadMain()
{
    while (soundStreamThreadRunning) {
        if (isSoundApplicationActive())
            updateStreams();
        std::unique_lock<std::mutex> guard(wakeMutex);
        wake.wait_for(guard, std::chrono::milliseconds(500), [] { return !soundStreamThreadRunning; });
    }
}

void SoundEngineOpenAL::onFrame(Event*)
{
    update(false);
}

ISoundData* SoundEngineOpenAL::createSoundData(const std::string& name)
{
    return new SoundDataOpenAL(this, name);
}

void SoundEngineOpenAL::suspend()
{
    // The flag goes up before the context is dropped, and resume reverses the order, so an update
    // starting in between returns early instead of calling OpenAL without a context.
    soundsSuspended = true;
    alcMakeContextCurrent(nullptr);
}

void SoundEngineOpenAL::resume()
{
    alcMakeContextCurrent(context);
    soundsSuspended = false;
}

void SoundEngineOpenAL::setListenerPosition(float x, float y, float z)
{
    lock.acquire();
    alListener3f(AL_POSITION, x, y, z);
    listenerPosition[0] = x;
    listenerPosition[1] = y;
    listenerPosition[2] = z;
    // Sounds that follow the listener are moved along, or they would fade as the listener walks
    // away.
    for (auto& entry : soundData) {
        for (Sound* sound : entry.second->sounds) {
            if (sound->followsListener)
                sound->setSourcePosition(false, x, y, z);
        }
    }
    lock.release();
}

void SoundEngineOpenAL::setListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    listenerAt[0] = atX;
    listenerAt[1] = atY;
    listenerAt[2] = atZ;
    const float orientation[6] = {atX, atY, atZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SoundEngineOpenAL::update(bool streamingOnly)
{
    if (soundsSuspended)
        return;
    lock.acquire();
    for (SoundSource& entry : soundSourcePool()) {
        if (streamingOnly && !entry.streamingNow)
            continue;
        SoundOpenAL* sound = entry.owner;
        if (!sound)
            continue;
        updateSound(sound);
        // Paused instances keep their source and retained ones outlive their playback; whatever
        // passes this test is finished.
        if (entry.isPlaying || entry.isPaused || sound->retained)
            continue;
        // Read before the delete, since the file may go too once its last instance is gone. The
        // sound also leaves pausedSounds, which would otherwise hold a dangling pointer.
        ISoundData* data = sound->data;
        data->sounds.remove(sound);
        pausedSounds.remove(sound);
        delete sound; // frees the entry
        if (!data->keepLoaded && data->sounds.empty())
            deleteSoundData(data);
    }
    deleteRetiredBuffers(false);
    lock.release();
}

void SoundEngineOpenAL::updateSound(SoundOpenAL* sound)
{
    SoundSource* source = sound->source;
    if (!source || !source->inUse || source->sourceId == 0)
        return;
    if (source->streamingNow) {
        auto* data = static_cast<SoundDataOpenAL*>(sound->data);
        // Chunks are queued in array order. queueChunkBuffer frees each one, so its slot is
        // cleared and cannot be freed twice.
        if (data->pendingChunkCount > 0) {
            for (int i = 0; i < data->pendingChunkCount; ++i) {
                ALuint buffer = data->queueChunkBuffer(data->pendingChunks[i], data->pendingChunkSizes[i],
                                                       data->pendingFrequency, data->pendingFormat);
                data->pendingChunks[i] = nullptr;
                data->pendingChunkSizes[i] = 0;
                alSourceQueueBuffers(source->sourceId, 1, &buffer);
            }
            data->pendingChunkCount = 0;
        } else if (data->requestedChunks == 0 && data->streamEnded && !sound->looping) {
            // No more data is coming. The queued count includes buffers already played but not yet
            // unqueued, so a single one left is taken as the end.
            ALint queued = 0;
            alGetSourcei(source->sourceId, AL_BUFFERS_QUEUED, &queued);
            if (queued <= 1)
                sound->stop();
        }
    }
    // State 1 rises to fadeTarget; state 2 falls to silence and then stops the sound. fadeStep
    // carries the sign: at 50 fps a 2 s fade-out adds -0.01 per update, so volume 1.0 takes about
    // 100 updates.
    if (sound->fadeState != 0) {
        sound->setVolume(sound->getVolume() + sound->fadeStep);
        float volume = sound->getVolume();
        if (sound->fadeState == 1 && volume >= sound->fadeTarget - kFadeEpsilon) {
            sound->fadeState = 0;
            sound->setVolume(sound->fadeTarget);
        } else if (sound->fadeState == 2 && volume <= kFadeEpsilon) {
            sound->fadeState = 0;
            sound->setVolume(0.0f);
            sound->stop();
        }
    }
    // The result is unused here; update reads the source entry's playing and paused flags right
    // after.
    sound->isPlaying();
}

void SoundEngineOpenAL::retireBuffer(uint32_t buffer)
{
    lock.acquire();
    // A buffer has one entry at most. The first call gives it 0.25 s; a repeat while it waits
    // resets the countdown to 0.02 s.
    auto it = retiredBuffers.find(buffer);
    if (it == retiredBuffers.end())
        retiredBuffers[buffer] = kRetiredBufferSeconds;
    else
        it->second = kRetiredAgainSeconds;
    lock.release();
}

void SoundEngineOpenAL::deleteRetiredBuffers(bool forced)
{
    lock.acquire();
    for (auto it = retiredBuffers.begin(); it != retiredBuffers.end();) {
        // One frame's time comes off per call, so at 0.05 s a frame a wait of 0.25 s lasts about
        // five calls.
        it->second -= frameSeconds;
        if (it->second > 0.0f && !forced) {
            ++it;
            continue;
        }
        ALuint buffer = it->first;
        // Clears any older error so that the loop below judges this delete alone.
        alGetError();
        alDeleteBuffers(1, &buffer);
        int tries = 0;
        // AL_INVALID_OPERATION means a source still holds the buffer. Twenty waits of 0.5 ms stall
        // the call by at least 10 ms per buffer.
        while (alGetError() == AL_INVALID_OPERATION && tries < kBufferDeleteRetries) {
            usleep(500);
            alDeleteBuffers(1, &buffer);
            tries += 1;
        }
        // alIsBuffer tells a last retry that worked from one that failed. A forced call drops the
        // entry either way, as the engine is going down.
        if (tries >= kBufferDeleteRetries && alIsBuffer(buffer) && !forced) {
            // Still held: wait again rather than stall every frame.
            it->second = kRetiredBufferSeconds;
            ++it;
            continue;
        }
        it = retiredBuffers.erase(it);
    }
    lock.release();
}
