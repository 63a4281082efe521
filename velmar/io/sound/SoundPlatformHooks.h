#pragma once

#include <atomic>

// What the sound back end asks of the application object and the movie
// player, which set these once they exist.

// Whether the application is active, when set; otherwise the game's
// application object answers: active while it exists and is not in the
// background. The stream thread decodes only then, and an interruption's end
// resumes the engine only then.
extern std::atomic<bool (*)()> soundApplicationActiveHook;
// True while the movie player plays; null when there is none.
extern std::atomic<bool (*)()> moviePlayingHook;
// Whether other audio was playing when the movie started.
extern std::atomic<bool> otherAudioPlayingAtMovieStart;

bool isSoundApplicationActive();
bool isMoviePlayingForSound();
