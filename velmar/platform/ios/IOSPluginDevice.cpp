#include "velmar/platform/ios/IOSPluginDevice.h"

#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/platform/linux/PlatformDevice.h"
#include "velmar/services/Device.h"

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
    DevicePluginRegistration() { addGlobalEventListener(2, FunctorWrapper(&destroyDevicePlugin)); }
} devicePluginRegistration;

}  // namespace

IOSPluginDevice::IOSPluginDevice()
{
    deviceClass = PlatformDevice::deviceClass;
    deviceCode = kDesktopDeviceCode;
    const DeviceCapability capability = getDeviceCapability(deviceCode);
    devicePerformanceTier = capability.performanceTier;
    devicePerformanceValue = capability.performanceValue;
    keyboardAvailable = PlatformDevice::keyboardAvailable;

    applicationName = CV_APPLICATION_NAME;
    gameName = CV_APPLICATION_NAME;
    applicationVersion = CV_APPLICATION_VERSION;
    bundleIdentifier = CV_BUNDLE_IDENTIFIER;
}

IOSPluginDevice::~IOSPluginDevice()
{
    if (plugin == this)
        plugin = nullptr;
}

void createDevicePlugin()
{
    if (plugin == nullptr)
        plugin = new IOSPluginDevice();
}

IOSPluginDevice* getDevicePlugin()
{
    return plugin;
}
