#include "velmar/services/IAds.h"

#include "velmar/engine/core/GlobalEvents.h"

IAds* currentAds = nullptr;

namespace {

void makeDefaultAds()
{
    if (currentAds == nullptr)
        currentAds = getDefaultAds();
}

void installDefaultAds(Event*)
{
    makeDefaultAds();
}

struct DefaultAdsRegistration {
    DefaultAdsRegistration()
    {
        makeDefaultAds();
        // Global event 7 installs the defaults.
        addGlobalEventListener(7, FunctorWrapper(&installDefaultAds));
    }
} defaultAdsRegistration;

}  // namespace

IAds::IAds()
{
    className = "IAds";
}

IAds::~IAds() = default;

void IAds::onAppActivated(bool) {}

IAds* getDefaultAds()
{
    static IAds* instance = new IAds();
    return instance;
}
