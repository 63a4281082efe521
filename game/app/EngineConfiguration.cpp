/*
 * Fits the engine to the device at start, choosing the frame rate and adding resource quality bits
 * to wantedResourceModifiers without clearing those already set.
 */
#include "game/app/EngineConfiguration.h"

#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/services/Device.h"

bool isLowEndDevice(int32_t klass, int32_t performanceTier)
{
    return klass != 2 && performanceTier < 3;
}

int32_t lowQualityResourceModifiers(int32_t performanceTier, int32_t performanceValue)
{
    constexpr int32_t lowQuality = 1 << 3;    // "@lq"
    constexpr int32_t lowResolution = 1 << 4; // "@lr"
    int32_t bits = 0;
    // A value of 256 or less sets both bits, 24 together; a tier below 2 with a higher value sets
    // only 8.
    if (performanceTier < 2 || performanceValue <= 256)
        bits |= lowQuality;
    if (performanceValue <= 256)
        bits |= lowResolution;
    return bits;
}

void configureEngine()
{
    setFrameRate(isLowEndDevice(deviceClass, devicePerformanceTier) ? 30 : 60);
    wantedResourceModifiers |= lowQualityResourceModifiers(devicePerformanceTier, devicePerformanceValue);
}
