#pragma once

#include "velmar/services/IReachability.h"

// The platform's reachability: it asks a fresh reachability object on every
// query and never starts its notifier.
class IOSPluginReachability : public IReachability {
public:
    IOSPluginReachability();
    ~IOSPluginReachability() override;

    bool isInternetReachable() override;
    bool isLocalWifiReachable() override;
};

// Once per program (the application delegate calls it): the plug-in is created and made current at global event 6
// and removed (the default made current again) at event 3.
void registerReachabilityPlugin();
