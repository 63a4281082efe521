/*
 * Derives the frame-timing globals from one frame rate, starting from 30 frames per second.
 */
#include "velmar/engine/core/FrameRate.h"

#include "velmar/engine/core/ErrorLog.h"

float framesPerSecond = 30.0f;
float frameSeconds = 1.0f / 30.0f;
float frameMicroseconds = (1.0f / 30.0f) * 1000000.0f;
float frameScale = 1.0f;
int32_t framesPerTick = 1;
float baseFrameRate = 0.0f;

void setFrameRate(int32_t fps)
{
    if (fps <= 0) {
        // A zero or negative rate would turn every frame global into inf or NaN.
        logError(__FILE__, __func__, __LINE__, "frame rate must be above 0, got %d", fps);
        return;
    }
    float f = static_cast<float>(fps);
    framesPerSecond = f;
    frameSeconds = 1.0f / f;
    frameMicroseconds = (1.0f / f) * 1000000.0f;
    frameScale = 30.0f / f;
    // 60 fps gives 2 ticks with frameScale 0.5; 24 fps truncates 0.8 to 0 and is raised to 1.
    int32_t ticks = static_cast<int32_t>(f / 30.0f);
    framesPerTick = ticks < 1 ? 1 : ticks;
    // Zero means unset, so later calls keep the first rate.
    if (baseFrameRate == 0.0f)
        baseFrameRate = f;
}
