/*
 * The public face of the sound module: loads, plays, fades, pauses and unloads sounds on whichever
 * engine and loader are current. Effects are loaded whole on first use and may have many
 * instances; music is streamed and reuses one instance per file. Calls that touch sound data hold
 * the engine lock, shared with the stream thread. Unloading is only queued, and updateSoundTimers
 * carries it out on a later frame while also running down the cooldowns. A static registration
 * connects all this to the global events at program start.
 */
#include "velmar/io/sound/SoundAPI.h"

#include <vector>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/SoundHooks.h"
#include "velmar/io/sound/IOSPluginSoundLoader.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/ISoundLoader.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundEngineOpenAL.h"
#include "velmar/io/sound/SoundSettings.h"

// Atomic because the stream pass and the play calls read it without the engine lock. While it is
// set, plays give null, listener moves are dropped, and cooldowns and queued unloads stand still.
std::atomic<bool> soundsSuspended{false};
// Seconds left for each cooldown key; a key blocks further plays simply by being present.
std::map<std::string, float> soundCooldowns;
// Names waiting for updateSoundTimers. Repeated or unknown names do no harm, since the lookup then
// finds nothing; loading or playing an effect takes its name off again.
std::list<std::string> soundUnloadList;
// Borrowed pointers, not owned. They stay valid because ISoundData removes an instance from here
// before deleting it.
std::list<Sound*> pausedSounds;

namespace {

std::atomic<ISoundEngine*> currentEngine{nullptr};
std::atomic<ISoundLoader*> currentLoader{nullptr};

// The default instance is never stored: null stands for it, and it is made only once asked for.
template <class T>
T* currentOr(const std::atomic<T*>& current, T* (*defaultInstance)())
{
    T* instance = current.load();
    return instance ? instance : defaultInstance();
}

// The replaced instance is deleted.
template <class T>
void replaceCurrent(std::atomic<T*>& current, T* replacement, T* defaultInstance)
{
    // Mapping the default instance to null keeps it from ever being the previous one that gets
    // deleted.
    if (replacement == defaultInstance)
        replacement = nullptr;
    T* previous = current.load();
    if (previous == replacement)
        return;
    // Deleted while still current, so its teardown works on itself.
    delete previous;
    current.store(replacement);
}

// Holds the engine's lock for a scope, so early returns release it. Guards nest on one thread, as
// when playSoundWithDistances calls loadSound or updateSoundTimers calls deleteSoundData, so the
// lock must let its owner take it again.
class EngineLock {
public:
    explicit EngineLock(ISoundEngine* engine) : engine(engine) { engine->lock.acquire(); }
    ~EngineLock() { engine->lock.release(); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    ISoundEngine* engine;
};

// Call with the engine lock held, and keep it while using the result, or the stream thread may
// delete the data.
ISoundData* findSoundData(ISoundEngine* engine, const std::string& name)
{
    auto it = engine->soundData.find(name);
    return it == engine->soundData.end() ? nullptr : it->second;
}

// False when no sound of the name is loaded.
bool fadeSoundsNamed(const std::string& name, void (Sound::*fade)(float), float seconds)
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    ISoundData* data = findSoundData(engine, name);
    if (!data)
        return false;
    for (Sound* sound : data->sounds)
        (sound->*fade)(seconds);
    return true;
}

// The operation must not add or remove instances, because it runs inside a walk over the live
// lists.
void forEveryInstance(ISoundEngine* engine, void (*operation)(Sound*))
{
    for (auto& entry : engine->soundData) {
        for (Sound* sound : entry.second->sounds)
            operation(sound);
    }
}

// The display nodes' frame sounds.
void playSoundAtForScene(const std::string& name, float x, float y, float z)
{
    playSoundAt(name, x, y, z);
}

// Hooks the module to the frame loop and the back ends to start-up, once per
// process. A back end still installed at exit (no shut-down event came) only
// has its stream thread stopped: other statics may already be gone.
struct SoundModuleRegistration {
    SoundModuleRegistration()
    {
        addGlobalEventListener(15, FunctorWrapper(&updateSoundTimers));
        playSoundAtHook = &playSoundAtForScene;
        // The engine before the loader: on shut-down the engine (and its
        // stream thread) must be gone before the loader it decodes with.
        registerOpenALSoundEnginePlugin();
        registerPlatformSoundLoaderPlugin();
    }
    ~SoundModuleRegistration()
    {
        removeGlobalEventListener(15, FunctorWrapper(&updateSoundTimers));
        playSoundAtHook = nullptr;
        if (auto* engine = dynamic_cast<SoundEngineOpenAL*>(currentEngine.load()))
            engine->stopStreamThread();
    }
};

// Defined after the shared lists above, so it is built after them and destroyed before them.
SoundModuleRegistration registration;

} // namespace

ISoundEngine* getDefaultSoundEngine()
{
    // Deliberately left undeleted, so it can still be used while other statics are torn down at
    // exit.
    static ISoundEngine* engine = new ISoundEngine();
    return engine;
}

ISoundLoader* getDefaultSoundLoader()
{
    static ISoundLoader* loader = new ISoundLoader();
    return loader;
}

ISoundEngine* getSoundEngine()
{
    return currentOr(currentEngine, &getDefaultSoundEngine);
}

ISoundLoader* getSoundLoader()
{
    return currentOr(currentLoader, &getDefaultSoundLoader);
}

void setSoundEngine(ISoundEngine* engine)
{
    replaceCurrent(currentEngine, engine, getDefaultSoundEngine());
}

void setSoundLoader(ISoundLoader* loader)
{
    replaceCurrent(currentLoader, loader, getDefaultSoundLoader());
}

// True only if this call loaded the file. An effect that is already loaded also gives false,
// though its pending unload is cancelled.
bool loadSound(const std::string& name)
{
    if (!soundSettings.soundEnabled || getFileExtension(name) != "wav" || !resourceExists(name))
        return false;
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    soundUnloadList.remove(name);
    if (findSoundData(engine, name))
        return false;
    ISoundData* data = engine->createSoundData(name);
    if (!data)
        return false;
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    void* pcm = getSoundLoader()->loadWavFile(name, size, format, frequency);
    if (!pcm) {
        // The data is not in the map yet, so a plain delete is enough.
        delete data;
        return false;
    }
    data->keepLoaded = true;
    data->setBuffer(pcm, size, frequency, format);
    // Entered only once the buffer is filled, so a lookup cannot find an effect without its
    // samples.
    engine->soundData[name] = data;
    return true;
}

void unloadSound(const std::string& name)
{
    soundUnloadList.push_back(name);
}

void unloadAllSounds(bool includeMusic, bool clearRetention)
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    // Retention is cleared on every instance, music included, even when includeMusic is false.
    if (clearRetention)
        forEveryInstance(engine, [](Sound* sound) { sound->retained = false; });
    for (auto& [name, data] : engine->soundData) {
        if (data->streamed && !includeMusic)
            continue;
        bool retained = false;
        for (Sound* sound : data->sounds)
            retained = retained || sound->retained;
        // One retained instance keeps the whole file loaded; a file with no instances at all is
        // queued.
        if (!retained)
            soundUnloadList.push_back(name);
    }
}

Sound* playSoundWithDistances(const std::string& name, bool loop, float x, float y, float z, float refDistance,
                              float maxDistance)
{
    if (soundsSuspended || !soundSettings.soundEnabled || name.empty())
        return nullptr;
    // A negative distance asks for the default from the settings, which is why other calls here
    // pass -1.
    if (refDistance < 0.0f)
        refDistance = soundSettings.refDistance;
    if (maxDistance < 0.0f)
        maxDistance = soundSettings.maxDistance;
    ISoundEngine* engine = getSoundEngine();
    const float* listener = engine->listenerPosition;
    // Drops a one-shot positional sound that starts out of range. With a maximum of 10 and a
    // source 12 away, 144 > 100 and nothing plays. Looping sounds start at any distance, and a
    // maximum of 0 turns the test off.
    if (refDistance < NonPositionalDistance && !loop && maxDistance > 0.0f &&
        distance3DSquared(x, y, z, listener[0], listener[1], listener[2]) > maxDistance * maxDistance)
        return nullptr;
    if (getFileExtension(name) != "wav")
        return nullptr;

    EngineLock guard(engine);
    soundUnloadList.remove(name);
    ISoundData* data = findSoundData(engine, name);
    if (!data) {
        // loadSound reports only success, so the data has to be looked up a second time. It also
        // sets keepLoaded, which is taken back here for a file loaded merely by being played.
        if (!loadSound(name))
            return nullptr;
        data = findSoundData(engine, name);
        if (!data)
            return nullptr;
        if (!soundSettings.keepSoundsLoaded)
            data->keepLoaded = false;
    }
    Sound* sound = data->createSound(false);
    if (!sound)
        return nullptr;
    bool positional = refDistance != NonPositionalDistance;
    // Volume, distances, position and looping all come before play, so the sound does not start
    // with values left at their defaults.
    sound->setVolume(1.0f);
    sound->setRefDistance(refDistance);
    sound->setMaxDistance(maxDistance);
    sound->followsListener = !positional;
    if (positional)
        sound->setSourcePosition(true, x, y, z);
    else
        sound->setSourcePosition(false, listener[0], listener[1], listener[2]);
    sound->setLooping(loop);
    sound->play();
    return sound;
}

Sound* playSound(const std::string& name)
{
    return playSoundLooping(name, false);
}

Sound* playSoundLooping(const std::string& name, bool loop)
{
    const float* listener = getSoundEngine()->listenerPosition;
    return playSoundWithDistances(name, loop, listener[0], listener[1], listener[2], NonPositionalDistance, -1.0f);
}

Sound* playSoundAt(const std::string& name, float x, float y, float z)
{
    return playSoundLoopingAt(name, false, x, y, z);
}

Sound* playSoundLoopingAt(const std::string& name, bool loop, float x, float y, float z)
{
    return playSoundWithDistances(name, loop, x, y, z, soundSettings.refDistance, -1.0f);
}

namespace {

// Enters the key, even when the play then gives none.
bool startCooldown(const std::string& name, const std::string& key, float seconds)
{
    // The key is separate from the name, so different sounds can share one cooldown. With 0.5
    // seconds on a key, another play under it within that time gives null.
    if (name.empty() || key.empty() || soundCooldowns.count(key))
        return false;
    soundCooldowns[key] = seconds;
    return true;
}

} // namespace

Sound* playSoundWithCooldown(const std::string& name, const std::string& key, float seconds)
{
    return startCooldown(name, key, seconds) ? playSound(name) : nullptr;
}

Sound* playSoundAtWithCooldown(const std::string& name, const std::string& key, float seconds, float x, float y,
                               float z)
{
    return startCooldown(name, key, seconds) ? playSoundAt(name, x, y, z) : nullptr;
}

int playSoundDelayed(const std::string& name, float delay)
{
    const float* listener = getSoundEngine()->listenerPosition;
    // The position stored now has no effect on what is heard: a non-positional sound is placed at
    // the listener when it finally plays.
    return scheduleSound(name, false, delay, listener[0], listener[1], listener[2], NonPositionalDistance, -1.0f);
}

int playSoundDelayedAt(const std::string& name, float delay, float x, float y, float z)
{
    return scheduleSound(name, false, delay, x, y, z, soundSettings.refDistance, -1.0f);
}

int scheduleSound(const std::string& name, bool loop, float delay, float x, float y, float z, float refDistance,
                  float maxDistance)
{
    // A delay of zero or less plays at once and returns -1, because no scheduled call exists to
    // refer to.
    if (delay <= 0.0f) {
        playSoundWithDistances(name, loop, x, y, z, refDistance, maxDistance);
        return -1;
    }
    int id = nextUniqueId();
    auto* event = new DataEvent(id);
    // These keys must match the ones playDelayedSound reads back.
    event->stringValues["filename"] = name;
    event->floatValues["x"] = x;
    event->floatValues["y"] = y;
    event->floatValues["z"] = z;
    event->intValues["loopSound"] = loop ? 1 : 0;
    event->floatValues["refDistance"] = refDistance;
    event->floatValues["maxDistance"] = maxDistance;
    scheduleCall(FunctorWrapper(&playDelayedSound), event, delay);
    return id;
}

void playDelayedSound(Event* event)
{
    // The cast below is valid only for a DataEvent, so other events are ignored. A sound that
    // falls due while sounds are suspended is dropped here, not put off.
    if (!event || !event->isDataEvent())
        return;
    auto* values = static_cast<DataEvent*>(event);
    playSoundWithDistances(values->stringValues["filename"], values->intValues["loopSound"] != 0,
                           values->floatValues["x"], values->floatValues["y"], values->floatValues["z"],
                           values->floatValues["refDistance"], values->floatValues["maxDistance"]);
}

Sound* playMusic(const std::string& name, bool loop, float x, float y, float z, float refDistance, float volume)
{
    if (soundsSuspended || !soundSettings.musicEnabled || name.empty())
        return nullptr;
    ISoundLoader* loader = getSoundLoader();
    // Music gives way to audio from another application, and this is asked anew at each call.
    if (loader->isOtherAudioPlaying() || !loader->hasStreamFile(name))
        return nullptr;

    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    ISoundData* data = findSoundData(engine, name);
    if (!data) {
        data = engine->createSoundData(name);
        if (!data)
            return nullptr;
        // Marked before the lock is released, so the stream thread never sees this entry as an
        // effect.
        data->streamed = true;
        engine->soundData[name] = data;
    }
    Sound* sound = nullptr;
    bool wasPlaying = false;
    // A second call for the same track reuses its first instance. If that is already playing it
    // goes on without a restart and only takes the new volume, position and looping.
    if (!data->sounds.empty()) {
        sound = data->sounds.front();
        wasPlaying = sound->isPlaying();
        // Ending a fade-out sets the volume to zero, so this must precede the setVolume call
        // below, which restores it.
        if (sound->fadeState == 2)
            sound->stopFade();
    } else {
        sound = data->createSound(true);
        if (!sound) {
            // Without an instance the entry serves nothing, so it leaves the map and is deleted,
            // whether this call made it or found it.
            engine->deleteSoundData(data);
            return nullptr;
        }
        // Lets the back end queue the first audio before play is called.
        sound->refillStream();
    }
    bool positional = refDistance != NonPositionalDistance;
    sound->setVolume(volume);
    sound->setRefDistance(refDistance);
    sound->setMaxDistance(soundSettings.maxDistance);
    sound->followsListener = !positional;
    const float* listener = engine->listenerPosition;
    if (positional)
        sound->setSourcePosition(true, x, y, z);
    else
        sound->setSourcePosition(false, listener[0], listener[1], listener[2]);
    sound->setLooping(loop);
    if (!wasPlaying)
        sound->play();
    return sound;
}

// The stream thread deletes finished music under the lock, so the walks
// below hold it too.
void stopSound(const std::string& name)
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    if (ISoundData* data = findSoundData(engine, name)) {
        // A copy is walked so that stop may change data->sounds without breaking the loop.
        std::vector<Sound*> sounds(data->sounds.begin(), data->sounds.end());
        for (Sound* sound : sounds)
            sound->stop();
    }
}

bool fadeInSound(const std::string& name, float seconds)
{
    return fadeSoundsNamed(name, &Sound::fadeIn, seconds);
}

bool fadeOutSound(const std::string& name, float seconds)
{
    return fadeSoundsNamed(name, &Sound::fadeOut, seconds);
}

bool isSoundPlaying(const std::string& name)
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    ISoundData* data = findSoundData(engine, name);
    if (!data)
        return false;
    for (Sound* sound : data->sounds) {
        if (sound->isPlaying())
            return true;
    }
    return false;
}

void fadeOutAllSounds(bool effects, bool music, float seconds)
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    for (auto& entry : engine->soundData) {
        ISoundData* data = entry.second;
        // Music follows the music flag and effects the other one; a file whose flag is false is
        // left alone.
        if (data->streamed ? !music : !effects)
            continue;
        for (Sound* sound : data->sounds)
            sound->fadeOut(seconds);
    }
}

void pauseAllSounds()
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    pausedSounds.clear();
    forEveryInstance(engine, [](Sound* sound) {
        // Only instances playing now are recorded, so resumeAllSounds does not start ones that
        // were already silent.
        if (sound->isPlaying()) {
            sound->pause();
            pausedSounds.push_back(sound);
        }
    });
    soundsSuspended = true;
}

void resumeAllSounds()
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    soundsSuspended = false;
    for (Sound* sound : pausedSounds)
        sound->play();
    pausedSounds.clear();
}

void refreshSoundVolumes()
{
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    // Writes each volume back unchanged, purely to make the back end's setVolume run again.
    forEveryInstance(engine, [](Sound* sound) { sound->setVolume(sound->getVolume()); });
}

void setSoundListenerPosition(float x, float y, float z)
{
    // Moves made while suspended are not stored, so the caller has to send the position again
    // after resuming.
    if (!soundsSuspended)
        getSoundEngine()->setListenerPosition(x, y, z);
}

void setSoundListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (!soundsSuspended)
        getSoundEngine()->setListenerOrientation(atX, atY, atZ, upX, upY, upZ);
}

void retainSound(Sound* sound)
{
    if (sound)
        sound->retained = true;
}

void releaseSound(Sound* sound)
{
    if (sound)
        sound->retained = false;
}

void pauseDelayedSounds()
{
    // Selects calls by playDelayedSound, the function scheduleSound registers; sounds that have
    // already started are not affected.
    pauseScheduledCall(FunctorWrapper(&playDelayedSound), -1);
}

void resumeDelayedSounds()
{
    resumeScheduledCall(FunctorWrapper(&playDelayedSound), -1);
}

void cancelDelayedSounds()
{
    cancelScheduledCall(FunctorWrapper(&playDelayedSound), -1);
}

void updateSoundTimers(Event*)
{
    if (soundsSuspended)
        return;
    for (auto it = soundCooldowns.begin(); it != soundCooldowns.end();) {
        // With 0.25 seconds left and frames of 0.125, the key goes on the second frame. erase
        // returns the next entry, so the loop advances itself only when nothing was removed.
        it->second -= frameSeconds;
        if (it->second <= 0.0f)
            it = soundCooldowns.erase(it);
        else
            ++it;
    }
    ISoundEngine* engine = getSoundEngine();
    EngineLock guard(engine);
    std::list<std::string> names;
    // Taking the whole list at once leaves the shared one empty, so names queued later wait for
    // another frame. Deleting the data also deletes its instances, which cuts off any that still
    // play.
    names.swap(soundUnloadList);
    for (const std::string& name : names) {
        if (ISoundData* data = findSoundData(engine, name))
            engine->deleteSoundData(data);
    }
}
