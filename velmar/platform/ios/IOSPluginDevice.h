#pragma once

#include <cstdint>

// The device plug-in: it identifies the device and the application at
// start-up and leaves the figures in the device's module variables and the
// identity strings. On this platform the device is a desktop with a mouse
// and a keyboard.
class IOSPluginDevice {
public:
    // The desktop is not one of the handheld models: it takes the code of
    // an unknown model that is not a tablet.
    static constexpr int32_t kDesktopDeviceCode = 26;

    IOSPluginDevice();
    ~IOSPluginDevice();
    IOSPluginDevice(const IOSPluginDevice&) = delete;
    IOSPluginDevice& operator=(const IOSPluginDevice&) = delete;
};

// Creates the plug-in once; later calls do nothing. Global event 2 deletes it.
void createDevicePlugin();
// The plug-in, or none.
IOSPluginDevice* getDevicePlugin();
