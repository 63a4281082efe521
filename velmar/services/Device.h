#pragma once

#include <cstdint>
#include <string>

// The figures of the device the program runs on, written once at start-up
// by the device plug-in and read from any thread afterwards.

// The platform's interface idiom is the tablet one.
extern bool deviceIsTablet;
// The platform's model name is a phone's.
extern bool deviceIsPhone;
// 0 phone, 1 tablet, 2 desktop with mouse and keyboard.
extern int32_t deviceClass;
// Prefixes per-device settings keys, in decimal.
extern int32_t deviceCode;
// 1 (weakest) to 7; 1 until the plug-in sets it.
extern int32_t devicePerformanceTier;
// 256 to 4096.
extern int32_t devicePerformanceValue;
// The system version as the platform gives it, and how it compares.
extern std::string systemVersion;
extern bool systemAtLeast6;
extern bool systemAtLeast7;
extern bool systemAtLeast8;
// The name the device goes by (the host name here), typographic
// apostrophes made plain.
extern std::string deviceName;
// A stable identifier of this installation. Never a hardware address and
// never sent to other players.
extern std::string deviceIdentifier;

struct DeviceCapability {
    int32_t performanceTier;
    int32_t performanceValue;
};

// The capability table by device code; codes outside it have none (0, 0).
DeviceCapability getDeviceCapability(int32_t code);

// The device code of a hardware model identifier; unknown models take 25 on
// a tablet and 26 otherwise.
int32_t deviceCodeForModel(const std::string& model, bool tablet);

// Numeric comparison of dotted version texts ("10.2" is above "9.3").
bool isVersionAtLeast(const std::string& version, const std::string& minimum);

// The device settings the options read: the highest graphics quality the
// device may use (0 low, 1 high), how many shadow levels it offers, whether
// it can vibrate and whether vibration is switched on (it follows the
// profile's "vibrateEnabled").
extern int32_t deviceMaxGraphicsQuality;
extern int32_t deviceShadowLevels;
extern bool deviceCanVibrate;
extern bool deviceVibrationEnabled;

// The device's small operations; the platform plug-in implements them.
class Device {
public:
    Device() = default;
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // False keeps the screen awake.
    virtual void setScreenSleepEnabled(bool allowed) = 0;
    virtual void vibrate() = 0;
    virtual void setBadgeNumber(int32_t number) = 0;
    virtual int32_t getBadgeNumber() = 0;
    virtual void copyToPasteboard(const std::string& text) = 0;
};

// The link-layer address of the named Ethernet interface as uppercase hex
// pairs, at most 32 characters; empty when no interface matches.
std::string getHardwareAddress(const std::string& interfaceName);
