#include "velmar/services/Device.h"

#include <unistd.h>

int32_t deviceClass = 0;
int32_t deviceCode = 0;
int32_t devicePerformanceTier = 1;
int32_t devicePerformanceValue = 256;
int32_t deviceMaxGraphicsQuality = 1;
int32_t deviceShadowLevels = 3;
bool deviceCanVibrate = false;
bool deviceVibrationEnabled = true;

namespace {

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
        return "Linux";
    return name;
}

}  // namespace

std::string deviceName = hostName();

namespace {

// Index = device code; codes 0, 17 and 18 have no figures.
constexpr DeviceCapability kCapabilities[] = {
    {0, 0},    {1, 256},  {1, 256},  {1, 256},  {1, 512},  {1, 256},  {1, 256},  {1, 256},  {1, 256},
    {1, 256},  {2, 512},  {2, 512},  {2, 512},  {2, 1024}, {3, 1024}, {2, 512},  {3, 1024}, {0, 0},
    {0, 0},    {4, 1024}, {4, 1024}, {5, 1024}, {6, 2048}, {5, 1024}, {5, 2048}, {7, 4096}, {7, 2048},
    {6, 2048},
};

}  // namespace

DeviceCapability getDeviceCapability(int32_t code)
{
    if (code < 0 || code >= static_cast<int32_t>(sizeof kCapabilities / sizeof kCapabilities[0]))
        return {0, 0};
    return kCapabilities[code];
}
