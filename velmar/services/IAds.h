#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ThreadLock.h"

class DataEvent;

// The location names the advertising service knows, by index; any other
// index names "Default".
std::string adLocationName(int32_t index);
// Searches indices 0 to 13 only: "Home Screen" and unknown names give -1.
int32_t adLocationIndex(const std::string& name);

// The advertising interface. Ad results are queued as ad events (from either
// thread) and handed to listeners by update on the update thread, together
// with the alerts they open or close. Cool-downs and the start-up ad switch
// live in the data store. The default instance shows nothing; a platform
// plug-in makes itself current when it is created.
class IAds : public EventDispatcher {
public:
    // Ad event codes.
    static constexpr int32_t kAdRequested = -999;       // "openAlert" = "loading"
    static constexpr int32_t kRewardEarned = 0;         // int "reward"
    static constexpr int32_t kRewardedShown = 1;
    static constexpr int32_t kRewardedClosed = 2;       // "closeAlert"
    static constexpr int32_t kAdError = 3;              // "closeAlert", "message"
    static constexpr int32_t kInterstitialShown = 4;
    static constexpr int32_t kInterstitialDismissed = 5;  // "closeAlert"
    static constexpr int32_t kInterstitialFailed = 6;   // "closeAlert", "message" unless silent

    // The texts of failed ads, for the plug-ins' messages too.
    static constexpr char kConnectionMessage[] =
        "An error occurred, please make sure you are connected to the internet and try again later.";
    static constexpr char kUnknownMessage[] = "An unknown error occurred, please try again later.";

    static constexpr int32_t kStartupLocation = 13;
    static constexpr int32_t kHomeScreenLocation = 14;

    IAds();
    ~IAds() override;

    // The plug-in overrides the first six; here they do nothing.
    virtual void start();
    virtual void disableAutoCache();
    virtual void showDefaultAd();
    virtual void showAd(int32_t index, bool flagged);
    virtual void cacheAd(int32_t index);
    virtual void showRewardedVideo();

    // Named cool-downs, "IAds." + name in the current section (whole seconds).
    virtual int32_t getCooldownRemaining(const std::string& name, int32_t seconds);
    virtual bool isCooldownOver(const std::string& name, int32_t seconds);
    virtual bool startCooldown(const std::string& name, int32_t seconds);
    virtual void clearCooldown(const std::string& name);

    // "IAds.disableBootUp" in the device section.
    virtual void enableBootUpAd();
    virtual void disableBootUpAd();
    virtual bool isBootUpAdEnabled();

    // Results of the ad service, queued as ad events.
    virtual void onAdRequested(bool quiet);
    virtual void onInterstitialShown(bool pauseSounds);
    virtual void onInterstitialDismissed(bool resumeSounds);
    virtual void onAdLoadFailed(bool useDefault, bool silent);
    virtual void onAdDisplayed();
    virtual void onAdClosed();
    virtual void onAdError(const std::string& message);
    virtual void onReward(int32_t amount);

    // At launch with true, on each return to the foreground with false.
    virtual void onAppActivated(bool atLaunch);
    // Update thread: opens and closes the alerts of the queued events,
    // dispatches them on this instance and deletes them.
    virtual void update();

    // Global event 14.
    void onUpdateTick(Event* event = nullptr);
    size_t getQueuedEventCount();

protected:
    // Guarded by adEventLock: events are queued on both threads.
    ThreadLock adEventLock;
    std::list<DataEvent*> adEvents;

public:
    // An interstitial at a flagged location pauses the sounds while it shows
    // and, when it fails to load, the default location's stands in.
    std::set<int32_t> flaggedLocations;
    bool activationPending = true;
    // A rewarded video failing other than for the connection is replaced by
    // an interstitial; fallbackShowing while that one is in progress.
    bool fallbackToInterstitial = true;
    bool fallbackShowing = false;

protected:
    // Takes the event.
    void queueAdEvent(DataEvent* event);

private:
    // The stored start, restarted first when it lies after now.
    int64_t readCooldown(const std::string& name, int32_t seconds, int64_t now);
};

// The current instance; the default one until a plug-in installs itself.
extern IAds* currentAds;
// Made on first use, never deleted.
IAds* getDefaultAds();
// Null makes the default current again.
void setAds(IAds* ads);
