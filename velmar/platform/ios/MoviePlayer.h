#pragma once

#include <cstdint>

class EventDispatcher;

// The movie glue: plays a full-screen movie over the game view through the
// platform movie player, with a fade-out, tap-to-skip, a start delay after
// every stop and the game's audio suspended meanwhile. Nothing in the game
// places a movie request, so it stays idle.

// Movie events, dispatched on the movie dispatcher.
enum MovieEvent : int32_t {
    kMovieLoaded = 0,
    kMoviePlaybackFinished = 1,
    kMovieScalingModeChanged = 2,
    kMovieTouchBegan = 4,
    kMovieTouchMoved = 5,
    kMovieTouchEndedAway = 6,
    kMovieTapped = 7,
};

// Settings, applied to the next player; written on the main thread.
extern float movieFadeOutDuration;   // 0.5 s
extern uint8_t movieCoverView;       // 1: the overlay covers the screen and takes the touches
extern uint8_t movieSkipOnTouch;     // 1
extern uint8_t movieSuspendGameAudio;  // 1

// The first user listens to global events 8 (tick) and 2 (shut-down) and
// hands the sound loader and the text fields the movie's state.
void registerMoviePlayer();
void unregisterMoviePlayer();

EventDispatcher& getMovieDispatcher();
// Read from any thread without a lock.
bool isMoviePlaying();
bool isOtherAudioPlaying();
void setMovieScalingMode(int32_t mode);
// 1: no controls, 0: embedded controls.
void setMovieControlStyle(int32_t setting);
void setMovieBackgroundColor(float red, float green, float blue);
void stopMovie();
void finishMovie();
void onMovieEvent(int32_t code);
