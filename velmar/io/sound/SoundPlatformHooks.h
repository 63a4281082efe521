#pragma once

#include <atomic>

// What the sound back end asks of the application object and the movie
// player, which set these once they exist.

// True while the application object exists and is not in the background.
// Null until then: the stream thread decodes nothing and an interruption's
// end does not resume the engine.
extern std::atomic<bool (*)()> soundApplicationActiveHook;
// True while the movie player plays; null when there is none.
extern std::atomic<bool (*)()> moviePlayingHook;
// Whether other audio was playing when the movie started.
extern std::atomic<bool> otherAudioPlayingAtMovieStart;

bool isSoundApplicationActive();
bool isMoviePlayingForSound();
