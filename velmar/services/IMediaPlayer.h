#pragma once

#include <cstdint>

#include "velmar/engine/core/EventDispatcher.h"

// The device's own music library. Event 1: the device's music began and the
// game's own should stop; event 2: it ended or was stopped from outside.
// The default instance has no library: nothing ever starts.
class IMediaPlayer : public EventDispatcher {
public:
    static constexpr int32_t kLibraryMusicStartedEvent = 1;
    static constexpr int32_t kLibraryMusicStoppedEvent = 2;

    IMediaPlayer();
    ~IMediaPlayer() override;

    // True when the library music is starting (one of the events follows).
    virtual bool startLibraryMusic();
    virtual void stopLibraryMusic();
};

extern IMediaPlayer* currentMediaPlayer;
IMediaPlayer* getDefaultMediaPlayer();
// The current player, or the default one.
IMediaPlayer* getMediaPlayer();
