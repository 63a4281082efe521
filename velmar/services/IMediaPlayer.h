#pragma once

#include <cstdint>

#include "velmar/engine/core/EventDispatcher.h"

// Music from the device's own library instead of the game's. This system has
// no library: every operation is empty and startLibraryMusic answers false,
// so the events below, which the options list listens for, are never raised.
class IMediaPlayer : public EventDispatcher {
public:
    // The device's music began: the game's own stops.
    static constexpr int32_t kLibraryMusicStartedEvent = 1;
    // It ended or was stopped from outside.
    static constexpr int32_t kLibraryMusicStoppedEvent = 2;

    IMediaPlayer();
    ~IMediaPlayer() override;

    // True would mean the library music is starting and an event follows.
    virtual bool startLibraryMusic();
    virtual void reservedOperation1();
    virtual void reservedOperation2();
    virtual void reservedOperation3();
    virtual void reservedOperation4();
    virtual void stopLibraryMusic();
    virtual void reservedOperation5();
    virtual void reservedOperation6();
    virtual void reservedOperation7();
};

extern IMediaPlayer* currentMediaPlayer;
IMediaPlayer* getDefaultMediaPlayer();
// The current player, or the default one.
IMediaPlayer* getMediaPlayer();
