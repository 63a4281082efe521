/*
 * Fills in the device description that the rest of the program reads: model code, performance,
 * system version, names and a lasting install identifier. The constructor does nearly all the
 * work, so the values are fixed when createDevicePlugin makes the single instance. That instance
 * lives until global event 2 deletes it. The remaining methods pass screen and clipboard requests
 * to SDL when its video subsystem is running, or just keep the value.
 */
#include "velmar/platform/ios/IOSPluginDevice.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>
#include <sys/utsname.h>

#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/IOSPluginDataManager.h"
#include "velmar/platform/linux/PlatformDevice.h"

// The build gives the application's identity (CMake's project name and version).
#ifndef CV_APPLICATION_NAME
#error "CV_APPLICATION_NAME must be defined by the build"
#endif
#ifndef CV_APPLICATION_VERSION
#error "CV_APPLICATION_VERSION must be defined by the build"
#endif
#ifndef CV_BUNDLE_IDENTIFIER
#error "CV_BUNDLE_IDENTIFIER must be defined by the build"
#endif

namespace {

IOSPluginDevice* plugin = nullptr;

void destroyDevicePlugin(Event*)
{
    delete plugin;
    plugin = nullptr;
}

struct DevicePluginRegistration {
    // Constructing this namespace-scope object registers the clean-up during static
    // initialisation, so addGlobalEventListener has to work that early.
    DevicePluginRegistration() { addGlobalEventListener(2, FunctorWrapper(&destroyDevicePlugin)); }
} devicePluginRegistration;

std::string firstLineOf(const char* path)
{
    std::ifstream file(path);
    std::string line;
    // A missing, unreadable or empty file gives an empty string, which hostModelIdentifier takes
    // as a sign to try its next source.
    if (!file || !std::getline(file, line))
        return "";
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

bool randomBytes(unsigned char* out, size_t count)
{
    std::ifstream source("/dev/urandom", std::ios::binary);
    // Succeeds only if all the requested bytes arrived; a short read counts as failure and
    // makeUuid fills the whole array another way.
    return source && source.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count)) &&
           source.gcount() == static_cast<std::streamsize>(count);
}

std::string makeUuid()
{
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) {
        // The kernel's generator is missing only in odd sandboxes.
        std::random_device device;
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Room for 32 hex digits, 4 hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

IOSPluginDevice::IOSPluginDevice()
{
    deviceIsTablet = PlatformDevice::isTablet;
    // No phone model runs this platform.
    deviceIsPhone = false;
    deviceClass = PlatformDevice::deviceClass;
    // The code must be known before the capability lookup that follows, which takes both
    // performance values from it.
    deviceCode = codeForHostModel(hostModelIdentifier());
    const DeviceCapability capability = getDeviceCapability(deviceCode);
    devicePerformanceTier = capability.performanceTier;
    devicePerformanceValue = capability.performanceValue;
    keyboardAvailable = PlatformDevice::keyboardAvailable;

    systemVersion = PlatformDevice::systemVersion;
    systemAtLeast6 = isVersionAtLeast(systemVersion, "6.0");
    systemAtLeast7 = isVersionAtLeast(systemVersion, "7.0");
    systemAtLeast8 = isVersionAtLeast(systemVersion, "8.0");

    // The module starts with the host name.
    deviceName = replaceAll("\xE2\x80\x99", "'", deviceName);
    // Reads the kept identifier from a file, so the plug-in should be created after the documents
    // directory is set; before that, each run gets a fresh one.
    deviceIdentifier = loadInstallIdentifier();

    applicationName = CV_APPLICATION_NAME;
    gameName = CV_APPLICATION_NAME;
    applicationVersion = CV_APPLICATION_VERSION;
    bundleIdentifier = CV_BUNDLE_IDENTIFIER;
}

IOSPluginDevice::~IOSPluginDevice()
{
    // Clears the shared pointer even if the object is deleted by some other route than the event.
    if (plugin == this)
        plugin = nullptr;
}

std::string IOSPluginDevice::hostModelIdentifier()
{
    std::string model = firstLineOf("/sys/class/dmi/id/product_name");
    if (!model.empty())
        return model;
    struct utsname names {};
    // Falls back to the machine name, such as "x86_64", when the firmware gives no product name.
    return uname(&names) == 0 ? names.machine : "";
}

int32_t IOSPluginDevice::codeForHostModel(const std::string& model)
{
    const int32_t code = deviceCodeForModel(model, PlatformDevice::isTablet);
    // The machine name of a PC is the simulator's model name; this is a real device.
    if (code == 10)
        return PlatformDevice::isTablet ? 25 : kDesktopDeviceCode;
    return code;
}

bool IOSPluginDevice::isUuidText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Hyphens must stand at exactly these positions. Both letter cases pass, although makeUuid
        // writes capitals, and the version and variant digits are not checked.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string IOSPluginDevice::loadInstallIdentifier()
{
    // Until the documents directory is known the keychain file would land in "/".
    if (keychainFilePath.empty() && (documentsDirectory.empty() || documentsDirectory == "/"))
        return makeUuid();
    IOSPluginDataManager keychain;
    std::string identifier;
    keychain.getSecure(kIdentifierKey, identifier);
    // A well-formed stored value is returned unchanged, which is what keeps the identifier the
    // same from run to run. An empty one is replaced without a message, a malformed one with a log
    // entry.
    if (isUuidText(identifier))
        return identifier;
    if (!identifier.empty())
        logError(__FILE__, __func__, __LINE__, "the kept device identifier is not a UUID; a new one replaces it");
    identifier = makeUuid();
    keychain.setSecure(kIdentifierKey, identifier);
    // Reading the value back shows whether it was really stored. If not, the new identifier is
    // still returned and used for this run.
    std::string kept;
    keychain.getSecure(kIdentifierKey, kept);
    if (kept != identifier)
        logError(__FILE__, __func__, __LINE__, "the device identifier cannot be kept; it holds for this run only");
    return identifier;
}

void IOSPluginDevice::setScreenSleepEnabled(bool allowed)
{
    // The wish is recorded even when there is no video subsystem to apply it to.
    screenSleepEnabled = allowed;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void IOSPluginDevice::vibrate()
{
    // Only a phone vibrates, and none runs this platform.
}

void IOSPluginDevice::setBadgeNumber(int32_t number)
{
    // The number is only remembered for getBadgeNumber; nothing is displayed.
    badgeNumber = number;
}

int32_t IOSPluginDevice::getBadgeNumber()
{
    return badgeNumber;
}

void IOSPluginDevice::copyToPasteboard(const std::string& text)
{
    // The video subsystem is up only while the program has a window.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0)
        return;
    // Reached without a video subsystem or when SDL reports failure, so the text is kept inside
    // the program.
    pasteboardText = text;
}

void createDevicePlugin()
{
    if (plugin == nullptr)
        plugin = new IOSPluginDevice();
}

IOSPluginDevice* getDevicePlugin()
{
    // Null before createDevicePlugin has run and again after global event 2.
    return plugin;
}
