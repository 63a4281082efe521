#include "game/app/EngineConfiguration.h"

#include "velmar/engine/core/FrameRate.h"
#include "velmar/services/Device.h"

bool isLowEndDevice(int32_t klass, int32_t performanceTier)
{
    return klass != 2 && performanceTier < 3;
}

void configureEngine()
{
    setFrameRate(isLowEndDevice(deviceClass, devicePerformanceTier) ? 30 : 60);
}
