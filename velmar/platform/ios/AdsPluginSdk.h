#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/services/IAds.h"

class AdsSdkDriver;
class Event;

// The advertising plug-in over an SDK driver. Requests from the game set
// flags that the main thread's tick (global event 8) turns into driver
// calls; the SDK's answers come back as driver events drained in the same
// tick, whose handlers queue ad events for IAds::update.
class AdsPluginSdk : public IAds {
public:
    // Per location name, for the run.
    struct LocationState {
        int32_t cachingRequested = 0;
        bool cached = false;
        bool showWanted = false;
        bool cacheNeeded = false;
    };

    static constexpr const char* kRewardedLocation = "Home Screen";
    static constexpr const char* kStartupLocation = "Startup";
    static constexpr float kRewardedTimeoutSeconds = 10.0f;
    // Device-section key set on the first activation ever.
    static constexpr const char* kLaunchedBeforeKey = "IAds.launchedBefore";

    // Takes the driver and starts its service.
    explicit AdsPluginSdk(AdsSdkDriver* driver);
    ~AdsPluginSdk() override;

    void start() override;
    void disableAutoCache() override;
    void showDefaultAd() override;
    void showAd(int32_t index, bool flagged) override;
    void cacheAd(int32_t index) override;
    void showRewardedVideo() override;

    // Main thread, global event 8.
    virtual void tick();
    virtual void fetchInterstitial(const std::string& name);
    virtual void fetchRewardedVideo();
    // Update thread, a scheduled call.
    virtual void rewardedTimeout();

    // Driver events.
    void onInterstitialCached(Event* event = nullptr);
    void onInterstitialFailed(Event* event = nullptr);
    void onInterstitialWillDisplay(Event* event = nullptr);
    void onInterstitialDismissedEvent(Event* event = nullptr);
    void onRewardedCached(Event* event = nullptr);
    void onRewardedCompleted(Event* event = nullptr);
    void onRewardedWillDisplay(Event* event = nullptr);
    void onRewardedClosed(Event* event = nullptr);
    void onRewardedFailed(Event* event = nullptr);
    void onTick(Event* event = nullptr);

    AdsSdkDriver* getDriver() const { return driver; }
    // A copy; a location never used reads as a fresh state.
    LocationState getLocationState(const std::string& name);
    bool isRewardedTimeoutScheduled();

    // Fields in the plug-in's order; guarded by stateLock, since the game
    // asks on the update thread and tick runs on the main thread.
    AdsSdkDriver* driver = nullptr;
    bool firstTickDone = false;
    int32_t rewardedCaching = 0;
    bool rewardedCached = false;
    bool rewardedWanted = false;
    bool rewardedCacheRequested = false;
    std::map<std::string, LocationState> locations;

    ThreadLock stateLock;

private:
    void cancelRewardedTimeout();
    // The rewarded video no longer wanted, cached or fetched; its time-out cancelled.
    void resetRewarded();
    bool isFlagged(const std::string& name) const;
};

// Once per program: the plug-in (over the platform driver) is created and
// made current at global event 6, and removed at event 2. Counted.
void registerAdsPlugin();
void unregisterAdsPlugin();
