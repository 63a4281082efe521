/*
 * Gives callers one current reachability object to ask, backed by a shared fallback that answers
 * no to both questions until setReachability installs another.
 */
#include "velmar/services/IReachability.h"

#include "velmar/engine/core/GlobalEvents.h"

IReachability* currentReachability = nullptr;

namespace {

void installDefaultReachability(Event*)
{
    // An instance already in place is kept, so when event 7 runs this again after start-up it
    // cannot displace a plug-in.
    if (currentReachability == nullptr)
        currentReachability = getDefaultReachability();
}

struct DefaultReachabilityRegistration {
    DefaultReachabilityRegistration()
    {
        installDefaultReachability(nullptr);
        // Global event 7 installs the defaults.
        addGlobalEventListener(7, FunctorWrapper(&installDefaultReachability));
    }
} defaultReachabilityRegistration;

}  // namespace

IReachability::IReachability()
{
    className = "IReachability";
}

IReachability::~IReachability() = default;

bool IReachability::isInternetReachable()
{
    return false;
}

bool IReachability::isLocalWifiReachable()
{
    return false;
}

IReachability* getDefaultReachability()
{
    static IReachability* instance = new IReachability();
    return instance;
}

void setReachability(IReachability* reachability)
{
    currentReachability = reachability != nullptr ? reachability : getDefaultReachability();
}
