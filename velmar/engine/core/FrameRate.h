#pragma once

#include <cstdint>

// Written only by setFrameRate (baseFrameRate also by the game application);
// read from every thread without a lock.
extern float framesPerSecond;    // seconds <-> frames
extern float frameSeconds;       // 1 / fps
extern float frameMicroseconds;  // (1 / fps) * 1,000,000
extern float frameScale;         // 30 / fps: per-frame amounts are defined per thirtieth of a second
extern int32_t framesPerTick;    // max(1, trunc(fps / 30))
extern float baseFrameRate;      // first non-zero rate given, restored after a network match

// fps must be above 0; other values are refused with an error line.
void setFrameRate(int32_t fps);
