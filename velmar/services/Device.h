#pragma once

#include <cstdint>
#include <string>

// The figures of the device the program runs on, written once at start-up
// by the device plug-in and read from any thread afterwards.

// 0 phone, 1 tablet, 2 desktop with mouse and keyboard.
extern int32_t deviceClass;
// Prefixes per-device settings keys, in decimal.
extern int32_t deviceCode;
// 1 (weakest) to 7; 1 until the plug-in sets it.
extern int32_t devicePerformanceTier;
// 256 to 4096.
extern int32_t devicePerformanceValue;

struct DeviceCapability {
    int32_t performanceTier;
    int32_t performanceValue;
};

// The capability table by device code; codes outside it have none (0, 0).
DeviceCapability getDeviceCapability(int32_t code);

// The device settings the options read: the highest graphics quality the
// device may use (0 low, 1 high), how many shadow levels it offers, whether
// it can vibrate and whether vibration is switched on.
extern int32_t deviceMaxGraphicsQuality;
extern int32_t deviceShadowLevels;
extern bool deviceCanVibrate;
extern bool deviceVibrationEnabled;
// The name the device goes by (the host name here).
extern std::string deviceName;
