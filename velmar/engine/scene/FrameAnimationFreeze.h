#pragma once

#include <atomic>

// Set by the game's turn update on frames in which no turn can run; while set,
// no frame animation advances. Written on the update thread, read on the
// render thread when frames finish.
extern std::atomic<bool> freezeFrameAnimations;
