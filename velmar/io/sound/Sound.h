#pragma once

#include <cstdint>

class ISoundData;

// One playing instance of a sound file. The base is silent; a back end binds
// it to something that makes noise. Fades are counted in frames.
class Sound {
public:
    Sound() = default;
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    int32_t fadeState = 0; // 0 none, 1 fading in, 2 fading out
    float fadeStep = 0.0f; // volume change per frame
    float fadeTarget = 0.0f;
    ISoundData* data = nullptr; // not owned
    float position[3] = {0.0f, 0.0f, 0.0f};
    bool retained = false;
    bool followsListener = false;
    bool looping = false;

    virtual void refillStream();
    virtual bool isPlaying();
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void setPosition(float x, float y, float z);
    virtual void setSourcePosition(bool positional, float x, float y, float z);
    virtual void fadeIn(float seconds);
    virtual void fadeOut(float seconds);
    virtual void stopFade();
    virtual void setRefDistance(float distance);
    virtual void setMaxDistance(float distance);
    virtual void setVolume(float volume);
    virtual float getVolume();
    virtual void setLooping(bool loop);
    virtual bool isMusic();
    virtual void requestStreamChunks();
};
