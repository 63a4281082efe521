#pragma once

#include <cstdint>
#include <string>

#include "velmar/services/Device.h"

// The device plug-in: it identifies the device and the application at
// start-up and leaves the figures in the device's module variables and the
// identity strings. On this platform the device is a desktop with a mouse
// and a keyboard.
class IOSPluginDevice : public Device {
public:
    // The desktop is not one of the handheld models: it takes the code of
    // an unknown model that is not a tablet.
    static constexpr int32_t kDesktopDeviceCode = 26;
    // The keychain item that keeps the install identifier.
    static constexpr char kIdentifierKey[] = "deviceIdentifier";

    IOSPluginDevice();
    ~IOSPluginDevice() override;

    void setScreenSleepEnabled(bool allowed) override;
    void vibrate() override;
    void setBadgeNumber(int32_t number) override;
    int32_t getBadgeNumber() override;
    void copyToPasteboard(const std::string& text) override;

    // The host's model: the DMI product name, else the machine name.
    static std::string hostModelIdentifier();
    // The model table's code for the host; a host is never the simulator.
    static int32_t codeForHostModel(const std::string& model);
    // The identifier kept in the keychain stand-in, made (a random UUID) and
    // kept when there is none or the kept one is not a UUID. Without a
    // documents directory or keychain file it is made for this run only.
    static std::string loadInstallIdentifier();
    static bool isUuidText(const std::string& text);

    bool screenSleepEnabled = true;
    // The pasteboard while no window (and so no system clipboard) exists.
    std::string pasteboardText;

private:
    int32_t badgeNumber = 0;
};

// Creates the plug-in once; later calls do nothing. Global event 2 deletes it.
void createDevicePlugin();
// The plug-in, or none.
IOSPluginDevice* getDevicePlugin();
