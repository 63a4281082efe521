#pragma once

#include <map>
#include <string>

#include "velmar/engine/core/OwnerLock.h"

class ISoundData;

// The sound back end, one per process. The base is the silent engine: it
// creates no sound data, so every play through it gives none.
class ISoundEngine {
public:
    ISoundEngine() = default;
    virtual ~ISoundEngine();
    ISoundEngine(const ISoundEngine&) = delete;
    ISoundEngine& operator=(const ISoundEngine&) = delete;

    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, 0.0f};
    // Guards soundData and every data's instances between the update thread,
    // the stream thread and the API.
    OwnerLock lock;
    std::map<std::string, ISoundData*> soundData; // owned, by file name

    virtual ISoundData* createSoundData(const std::string& name);
    virtual void suspend();
    virtual void resume();
    virtual void setListenerPosition(float x, float y, float z);
    virtual void setListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // One pass of the stream service: collect chunk requests under the lock,
    // decode them without it, hand the chunks over under it again.
    virtual void updateStreams();
    virtual void update(bool streamingOnly);

    // Deletes the data and its instances and drops its entry, if it is in the map.
    void deleteSoundData(ISoundData* data);
    void deleteAllSoundData();
};
