/*
 * Answers the engine's reachability queries from the platform's current status, and ties the
 * answering object's life to two global events. Registration only adds the listeners; the object
 * exists from the first event to the second.
 */
#include "velmar/platform/ios/IOSPluginReachability.h"

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/platform/linux/ReachabilityIos.h"

namespace {

IOSPluginReachability* plugin = nullptr;

void createReachabilityPlugin(Event*)
{
    if (plugin == nullptr)
        plugin = new IOSPluginReachability();
    setReachability(plugin);
}

void removeReachabilityPlugin(Event*)
{
    // A different service made current in the meantime stays in place. The plug-in is withdrawn
    // before the delete, so currentReachability isn't left pointing at freed memory.
    if (currentReachability == plugin)
        setReachability(nullptr);
    delete plugin;
    plugin = nullptr;
}

}  // namespace

IOSPluginReachability::IOSPluginReachability()
{
    className = "IOSPluginReachability";
}

IOSPluginReachability::~IOSPluginReachability() = default;

bool IOSPluginReachability::isInternetReachable()
{
    return ReachabilityIos::reachabilityForInternetConnection()->currentReachabilityStatus() !=
           ReachabilityIos::kNotReachable;
}

bool IOSPluginReachability::isLocalWifiReachable()
{
    // Stricter than the query above: a status other than Wi-Fi, even a reachable one, gives false.
    return ReachabilityIos::reachabilityForLocalWiFi()->currentReachabilityStatus() ==
           ReachabilityIos::kReachableViaWiFi;
}

void registerReachabilityPlugin()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    addGlobalEventListener(6, FunctorWrapper(&createReachabilityPlugin));
    addGlobalEventListener(3, FunctorWrapper(&removeReachabilityPlugin));
}
