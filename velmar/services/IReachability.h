#pragma once

#include "velmar/engine/core/EventDispatcher.h"

// Whether the internet, or a local Wi-Fi network, can be reached. The
// default instance answers false to both; the platform plug-in makes itself
// current on global event 6 and is removed on global event 3.
class IReachability : public EventDispatcher {
public:
    IReachability();
    ~IReachability() override;

    virtual bool isInternetReachable();
    virtual bool isLocalWifiReachable();
};

// The current instance; the default one until a plug-in installs itself.
extern IReachability* currentReachability;
// Made on first use, never deleted.
IReachability* getDefaultReachability();
// Makes the given instance current; null restores the default.
void setReachability(IReachability* reachability);
