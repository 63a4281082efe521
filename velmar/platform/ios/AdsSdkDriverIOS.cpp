/*
 * Passes the driver's calls on to the one shared SDK instance and manages the delegate that
 * receives its answers. startService creates the delegate and gives it to the SDK; from then on
 * results come back through the delegate into the inherited event queue. The other methods forward
 * their arguments unchanged.
 */
#include "velmar/platform/ios/AdsSdkDriverIOS.h"

#include "velmar/platform/ios/AdsSdkDelegate.h"
#include "velmar/platform/linux/SimulatedAdsSdk.h"
#include "velmar/services/ServiceSettings.h"

AdsSdkDriverIOS::AdsSdkDriverIOS()
{
    className = "AdsSdkDriverIOS";
}

// Without a delegate the service was never started by this driver, so the shared SDK is left
// alone. The delegate is a member and is still alive while this body runs.
AdsSdkDriverIOS::~AdsSdkDriverIOS()
{
    // The SDK must not call a delegate that is gone.
    if (delegate)
        SimulatedAdsSdk::instance().stop();
}

void AdsSdkDriverIOS::startService()
{
    // Held in a local first: on a second start the old delegate must stay alive until the SDK has
    // been given the new one.
    auto fresh = std::make_unique<AdsSdkDelegate>(this);
    SimulatedAdsSdk::instance().startWithAppId(getServiceSetting("adsAppId"), getServiceSetting("adsAppSignature"),
                                               fresh.get());
    // Replaced only after the SDK holds the new one.
    delegate = std::move(fresh);
}

void AdsSdkDriverIOS::setAutomaticFetching(bool flag)
{
    SimulatedAdsSdk::instance().setAutoCacheAds(flag);
}

void AdsSdkDriverIOS::setFirstSessionInterstitials(bool flag)
{
    SimulatedAdsSdk::instance().setShouldRequestInterstitialsInFirstSession(flag);
}

bool AdsSdkDriverIOS::isInterstitialReady(const std::string& location)
{
    return SimulatedAdsSdk::instance().hasInterstitial(location);
}

void AdsSdkDriverIOS::requestInterstitial(const std::string& location)
{
    // Returns no result; the outcome arrives later or at once as a cached or failed event.
    SimulatedAdsSdk::instance().cacheInterstitial(location);
}

void AdsSdkDriverIOS::presentInterstitial(const std::string& location)
{
    SimulatedAdsSdk::instance().showInterstitial(location);
}

bool AdsSdkDriverIOS::isRewardedVideoReady(const std::string& location)
{
    return SimulatedAdsSdk::instance().hasRewardedVideo(location);
}

void AdsSdkDriverIOS::requestRewardedVideo(const std::string& location)
{
    SimulatedAdsSdk::instance().cacheRewardedVideo(location);
}

void AdsSdkDriverIOS::presentRewardedVideo(const std::string& location)
{
    SimulatedAdsSdk::instance().showRewardedVideo(location);
}
