/*
 * Runs interstitial and rewarded ads as small state machines of wanted, being fetched and cached.
 * Interstitials keep this state per location name in locations, rewarded video in plain fields. A
 * show request waits until the driver reports the ad cached; tick then presents it, and the
 * display event ends the request. A rewarded video that fails may be replaced by an interstitial,
 * tracked by fallbackShowing, which then pays the reward itself. The driver event handlers take no
 * lock of their own and count on tick holding stateLock.
 */
#include "velmar/platform/ios/AdsPluginSdk.h"

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/AdsSdkDriverIOS.h"

namespace {

AdsPluginSdk* plugin = nullptr;
// Registrations not yet undone; only the first adds the global listeners and only the last removal
// takes them off.
int pluginUsers = 0;

// When the event comes again, the existing plug-in is kept and made current once more.
void createAdsPlugin(Event* = nullptr)
{
    if (plugin == nullptr)
        plugin = new AdsPluginSdk(new AdsSdkDriverIOS());
    setAds(plugin);
}

// Uninstalls the plug-in before deleting it, so currentAds never points at a deleted object; a
// different current one is left alone.
void removeAdsPlugin(Event* = nullptr)
{
    if (currentAds == plugin)
        setAds(nullptr);
    delete plugin;
    plugin = nullptr;
}

// The cast is unchecked, so handlers that use it must be given a real driver event, not their
// default null.
const AdsSdkDriverEvent& driverEvent(Event* event)
{
    return *static_cast<AdsSdkDriverEvent*>(event);
}

}  // namespace

AdsPluginSdk::AdsPluginSdk(AdsSdkDriver* sdkDriver) : driver(sdkDriver)
{
    className = "AdsPluginSdk";
    addGlobalEventListener(8, FunctorWrapper(this, &AdsPluginSdk::onTick));
    driver->addEventListener(AdsSdkDriverEvent::kInterstitialCached,
                             FunctorWrapper(this, &AdsPluginSdk::onInterstitialCached));
    driver->addEventListener(AdsSdkDriverEvent::kInterstitialFailed,
                             FunctorWrapper(this, &AdsPluginSdk::onInterstitialFailed));
    driver->addEventListener(AdsSdkDriverEvent::kInterstitialDismissed,
                             FunctorWrapper(this, &AdsPluginSdk::onInterstitialDismissedEvent));
    driver->addEventListener(AdsSdkDriverEvent::kInterstitialWillDisplay,
                             FunctorWrapper(this, &AdsPluginSdk::onInterstitialWillDisplay));
    driver->addEventListener(AdsSdkDriverEvent::kRewardedCached, FunctorWrapper(this, &AdsPluginSdk::onRewardedCached));
    driver->addEventListener(AdsSdkDriverEvent::kRewardedFailed, FunctorWrapper(this, &AdsPluginSdk::onRewardedFailed));
    driver->addEventListener(AdsSdkDriverEvent::kRewardedClosed, FunctorWrapper(this, &AdsPluginSdk::onRewardedClosed));
    driver->addEventListener(AdsSdkDriverEvent::kRewardedWillDisplay,
                             FunctorWrapper(this, &AdsPluginSdk::onRewardedWillDisplay));
    driver->addEventListener(AdsSdkDriverEvent::kRewardedCompleted,
                             FunctorWrapper(this, &AdsPluginSdk::onRewardedCompleted));
    // Started only after the listeners are in place, so the first answers already find their
    // handlers.
    driver->startService();
}

// Detaches the tick, the time-out and the driver's listeners first, so nothing can call into a
// half-destroyed object; the driver is owned and deleted here.
AdsPluginSdk::~AdsPluginSdk()
{
    removeGlobalEventListener(8, FunctorWrapper(this, &AdsPluginSdk::onTick));
    cancelRewardedTimeout();
    driver->removeListenersOfObject(this);
    delete driver;
    driver = nullptr;
}

void AdsPluginSdk::start()
{
    driver->startService();
}

void AdsPluginSdk::disableAutoCache()
{
    driver->setAutomaticFetching(false);
}

void AdsPluginSdk::showDefaultAd()
{
    showAd(0, false);
}

void AdsPluginSdk::showAd(int32_t index, bool flagged)
{
    ThreadLockHolder hold(stateLock);
    const std::string name = adLocationName(index);
    // A later call with flagged false leaves the mark in place.
    if (flagged)
        flaggedLocations.insert(index);
    LocationState& state = locations[name];
    state.showWanted = true;
    // With a fetch already under way, showWanted alone is enough: tick presents the ad once that
    // fetch is answered.
    if (!state.cached && state.cachingRequested == 0)
        state.cacheNeeded = true;
    onAdRequested(true);
}

void AdsPluginSdk::cacheAd(int32_t index)
{
    ThreadLockHolder hold(stateLock);
    LocationState& state = locations[adLocationName(index)];
    if (!state.cached && state.cachingRequested == 0)
        state.cacheNeeded = true;
}

void AdsPluginSdk::showRewardedVideo()
{
    ThreadLockHolder hold(stateLock);
    rewardedWanted = true;
    // The time-out runs only while the player has to wait for a video; a cached one is presented
    // by the next tick.
    if (!rewardedCached) {
        scheduleCall(FunctorWrapper(this, &AdsPluginSdk::rewardedTimeout), nullptr, kRewardedTimeoutSeconds);
        if (rewardedCaching == 0)
            rewardedCacheRequested = true;
    }
    onAdRequested(false);
}

void AdsPluginSdk::onTick(Event*)
{
    tick();
}

void AdsPluginSdk::tick()
{
    // Held while the driver's events are handled below. onRewardedFailed can reach showAd, which
    // takes this lock again, so it has to be re-entrant.
    ThreadLockHolder hold(stateLock);
    if (!firstTickDone) {
        firstTickDone = true;
        driver->setFirstSessionInterstitials(true);
    }
    {
        // Taken after stateLock; code that needs both must keep this order or risk a deadlock.
        // Events go first, so an ad reported cached here can be presented in this same tick.
        ThreadLockHolder holdDriver(driver->lock);
        driver->dispatchPendingEvents();
    }
    for (auto& [name, state] : locations) {
        if (state.cacheNeeded) {
            state.cacheNeeded = false;
            fetchInterstitial(name);
        }
        // Clearing cached keeps the next ticks from presenting the ad again while showWanted waits
        // for the display event.
        if (state.showWanted && state.cached) {
            state.cached = false;
            if (driver->isInterstitialReady(name))
                driver->presentInterstitial(name);
        }
    }
    if (rewardedCacheRequested) {
        rewardedCacheRequested = false;
        fetchRewardedVideo();
    }
    if (rewardedWanted && rewardedCached) {
        rewardedCached = false;
        if (driver->isRewardedVideoReady(kRewardedLocation))
            driver->presentRewardedVideo(kRewardedLocation);
    }
    // Later launches present the startup interstitial directly, without going through locations.
    // Either way a rewarded video is fetched ahead of need.
    if (activationPending) {
        activationPending = false;
        if (getDataBool(kLaunchedBeforeKey, DeviceSection)) {
            if (isBootUpAdEnabled())
                driver->presentInterstitial(kStartupLocation);
        } else {
            // No ad on the very first launch.
            setDataBool(kLaunchedBeforeKey, true, DeviceSection);
        }
        fetchRewardedVideo();
    }
}

// Lets one request per location be outstanding; the cached or failed event sets cachingRequested
// back to 0 and allows the next.
void AdsPluginSdk::fetchInterstitial(const std::string& name)
{
    LocationState& state = locations[name];
    if (state.cachingRequested == 0 && !state.cached) {
        state.cachingRequested = 1;
        driver->requestInterstitial(name);
    }
}

void AdsPluginSdk::fetchRewardedVideo()
{
    if (rewardedCaching == 0 && !rewardedCached) {
        rewardedCaching = 1;
        driver->requestRewardedVideo(kRewardedLocation);
    }
}

// Runs outside tick and so takes the lock itself. A video that arrives after this is still marked
// cached, but it is not shown until the game asks again.
void AdsPluginSdk::rewardedTimeout()
{
    ThreadLockHolder hold(stateLock);
    if (rewardedWanted)
        onAdError(std::string());
    resetRewarded();
}

void AdsPluginSdk::resetRewarded()
{
    rewardedWanted = false;
    rewardedCached = false;
    rewardedCaching = 0;
    cancelRewardedTimeout();
}

// The call is found by its object and method, so the wrapper must name the same pair that
// showRewardedVideo scheduled.
void AdsPluginSdk::cancelRewardedTimeout()
{
    cancelScheduledCall(FunctorWrapper(this, &AdsPluginSdk::rewardedTimeout), -1);
}

bool AdsPluginSdk::isRewardedTimeoutScheduled()
{
    return isCallScheduled(FunctorWrapper(this, &AdsPluginSdk::rewardedTimeout), -1);
}

// A name with a negative index counts as not flagged.
bool AdsPluginSdk::isFlagged(const std::string& name) const
{
    const int32_t index = adLocationIndex(name);
    return index >= 0 && flaggedLocations.count(index) != 0;
}

AdsPluginSdk::LocationState AdsPluginSdk::getLocationState(const std::string& name)
{
    ThreadLockHolder hold(stateLock);
    // Uses find, because operator[] would add an entry for a name that was merely asked about.
    auto found = locations.find(name);
    return found == locations.end() ? LocationState() : found->second;
}

// ---- driver events (inside tick) -------------------------------------------------

void AdsPluginSdk::onInterstitialCached(Event* event)
{
    LocationState& state = locations[driverEvent(event).location];
    state.cached = true;
    state.cachingRequested = 0;
}

void AdsPluginSdk::onInterstitialFailed(Event* event)
{
    const std::string& name = driverEvent(event).location;
    LocationState& state = locations[name];
    state.cached = false;
    state.cachingRequested = 0;
    // A failed fetch that no show was waiting for is not reported. When the interstitial stood in
    // for a rewarded video, the failure is passed on as an ad error instead of a load failure.
    if (state.showWanted) {
        if (fallbackToInterstitial && fallbackShowing)
            onAdError(std::string());
        else
            onAdLoadFailed(isFlagged(name), true);
    }
    fallbackShowing = false;
    // Looked up again: onAdLoadFailed may have added the default location.
    locations[name].showWanted = false;
}

void AdsPluginSdk::onInterstitialWillDisplay(Event* event)
{
    const std::string& name = driverEvent(event).location;
    if (fallbackShowing)
        rewardedWanted = false;
    onInterstitialShown(isFlagged(name));
    locations[name].showWanted = false;
}

void AdsPluginSdk::onInterstitialDismissedEvent(Event* event)
{
    const std::string& name = driverEvent(event).location;
    onInterstitialDismissed(isFlagged(name));
    if (!fallbackShowing) {
        fetchInterstitial(name);
    } else {
        onReward(1);
        onAdClosed();
        fallbackShowing = false;
    }
}

void AdsPluginSdk::onRewardedCached(Event*)
{
    rewardedCached = true;
    rewardedCaching = 0;
}

void AdsPluginSdk::onRewardedCompleted(Event* event)
{
    onReward(driverEvent(event).reward);
}

void AdsPluginSdk::onRewardedWillDisplay(Event*)
{
    // Cancels the time-out too, which could otherwise report an error while the video plays.
    resetRewarded();
    onAdDisplayed();
}

void AdsPluginSdk::onRewardedClosed(Event*)
{
    onAdClosed();
    // The reset at display cleared the cached and fetching state, so this request for the next
    // video can go through.
    fetchRewardedVideo();
}

void AdsPluginSdk::onRewardedFailed(Event* event)
{
    const int32_t code = driverEvent(event).errorCode;
    const bool connection = code == kAdErrorNoConnection || code == kAdErrorNetwork;
    if (!connection && fallbackToInterstitial && rewardedWanted) {
        rewardedCached = false;
        rewardedCaching = 0;
        // Otherwise the time-out could report a failure while the interstitial is still loading.
        cancelRewardedTimeout();
        fallbackShowing = true;
        // An interstitial stands in; dismissed, it still grants reward 1.
        showDefaultAd();
        return;
    }
    std::string message = connection ? kConnectionMessage : kUnknownMessage;
    message += "\nError Code: " + std::to_string(code);
    if (rewardedWanted)
        onAdError(message);
    resetRewarded();
}

void registerAdsPlugin()
{
    if (pluginUsers++ > 0)
        return;
    addGlobalEventListener(6, FunctorWrapper(&createAdsPlugin));
    addGlobalEventListener(2, FunctorWrapper(&removeAdsPlugin));
}

void unregisterAdsPlugin()
{
    // Extra calls at zero are ignored, so the count cannot go negative. After two registrations
    // the first call only lowers it to 1, and the second removes the listeners.
    if (pluginUsers == 0 || --pluginUsers > 0)
        return;
    removeGlobalEventListener(6, FunctorWrapper(&createAdsPlugin));
    removeGlobalEventListener(2, FunctorWrapper(&removeAdsPlugin));
}
