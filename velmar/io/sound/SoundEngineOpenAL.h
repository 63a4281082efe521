#pragma once

#include <AL/alc.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "velmar/io/sound/ISoundEngine.h"

class Event;
class SoundOpenAL;

// The OpenAL back end: one device and context, a fixed pool of sources
// (two for music), a stream thread that runs the stream service every half
// second, and a per-frame update that queues chunks, runs fades and frees
// finished instances. When no device opens within a bounded number of tries
// the engine hands over to the silent default.
class SoundEngineOpenAL : public ISoundEngine {
public:
    // The output device to open; empty for the default one.
    static std::string deviceName;
    // Tries, 1 ms apart, before giving up on the device. Only the first
    // failed try lets the sound libraries print their errors; giving up is
    // one error line with the reason they gave.
    static int deviceOpenAttempts;

    SoundEngineOpenAL();
    ~SoundEngineOpenAL() override;

    ALCcontext* context = nullptr;
    ALCdevice* device = nullptr;
    std::map<uint32_t, float> retiredBuffers; // buffer -> seconds before deleting
    std::thread streamThread;

    ISoundData* createSoundData(const std::string& name) override;
    void suspend() override;
    void resume() override;
    void setListenerPosition(float x, float y, float z) override;
    void setListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) override;
    void update(bool streamingOnly) override;

    // Listener of global event 1; also callable directly. On failure the
    // engine, when current, is replaced by the silent one and deleted.
    void openAudioDevice(Event* event = nullptr);
    // A stream buffer of deleted music, deleted once OpenAL lets go of it.
    void retireBuffer(uint32_t buffer);
    void deleteRetiredBuffers(bool forced);

    // Tries made by the last openAudioDevice.
    int lastOpenAttempts = 0;

    // Joins the stream thread; the destructor does it too.
    void stopStreamThread();

protected:
    // Opens device and context; false leaves both null. Tests render offline
    // by opening a loopback device here.
    virtual bool openOutput();

private:
    void onFrame(Event* event);
    void streamThreadMain();
    void updateSound(SoundOpenAL* sound);
    void startStreamThread();

    std::mutex wakeMutex;
    std::condition_variable wake;
    bool listeningForDevice = false;
    bool listeningForFrames = false;
};

// The stream thread's running flag.
extern std::atomic<bool> soundStreamThreadRunning;

// Adds, once, the listeners that install this engine on global event 6 and
// the default one again on global event 2.
void registerOpenALSoundEnginePlugin();
