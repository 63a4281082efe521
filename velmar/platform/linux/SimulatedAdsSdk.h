#pragma once

#include <cstdint>
#include <map>
#include <string>

class AdsSdkDelegate;
class Event;

// The advertising SDK's stand-in: fetches are answered after a few main-
// thread ticks (global event 8), a presented interstitial "shows" (a log
// line "ad: interstitial <location>") and is dismissed a few ticks later, a
// presented rewarded video completes with reward 1 and closes. The service
// setting "adsSimulation" picks the behaviour: "ok" (default), or
// "fail:<SDK value>" to fail every fetch with that SDK load-error value.
// Callbacks reach the delegate on the main thread.
class SimulatedAdsSdk {
public:
    static constexpr int32_t kFetchTicks = 3;
    static constexpr int32_t kShowTicks = 5;
    // Reported when an interstitial is presented in a first session that
    // must not show one.
    static constexpr int32_t kFirstSessionRefusal = 8;
    static constexpr const char* kSessionKey = "AdsSdk.sessions";

    static SimulatedAdsSdk& instance();

    // Refuses (false, nothing started) an id or signature of the wrong form.
    bool startWithAppId(const std::string& appId, const std::string& appSignature, AdsSdkDelegate* delegate);
    // Forgets the delegate and everything pending.
    void stop();
    void setAutoCacheAds(bool flag);
    void setShouldRequestInterstitialsInFirstSession(bool flag);
    bool hasInterstitial(const std::string& location);
    void cacheInterstitial(const std::string& location);
    void showInterstitial(const std::string& location);
    bool hasRewardedVideo(const std::string& location);
    void cacheRewardedVideo(const std::string& location);
    void showRewardedVideo(const std::string& location);

    // One main-thread tick.
    void tick();

    bool isStarted() const { return delegate != nullptr; }
    bool isAutoCaching() const { return autoCache; }
    bool isFirstSession() const { return firstSession; }
    bool isShowing() const { return showing.ticksLeft > 0; }
    const std::string& getAppId() const { return appId; }

private:
    struct Pending {
        int32_t ticksLeft = 0;
        bool showAfter = false;
    };
    struct Showing {
        std::string location;
        bool rewarded = false;
        int32_t ticksLeft = 0;
    };

    void fetch(std::map<std::string, Pending>& fetches, const std::string& location, bool showAfter);
    void answerFetch(const std::string& location, bool rewarded, bool showAfter);
    void display(const std::string& location, bool rewarded);
    void finishShowing();
    // -1 for a fetch that succeeds.
    int32_t simulatedFailure() const;

    AdsSdkDelegate* delegate = nullptr;
    std::string appId;
    bool autoCache = true;
    bool firstSessionInterstitials = false;
    bool firstSession = false;
    bool listening = false;
    std::map<std::string, Pending> interstitialFetches;
    std::map<std::string, Pending> rewardedFetches;
    std::map<std::string, bool> interstitialsCached;
    std::map<std::string, bool> rewardedCached;
    Showing showing;
};
