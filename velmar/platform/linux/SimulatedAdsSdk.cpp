/*
 * Imitates an advertising SDK with tick countdowns in place of network and screen. A cache or show
 * request starts a countdown for its location; tick() runs it down, and the answer marks the ad
 * cached, reports to the delegate and shows the ad if that was asked for. A shown ad has a
 * countdown of its own, ends with the closing callbacks and may start the next fetch. Starting
 * sets the delegate and listens for the global event that drives tick(); without a delegate,
 * requests and ticks do nothing.
 */
#include "velmar/platform/linux/SimulatedAdsSdk.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/AdsSdkDelegate.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Capital letters are refused too: "0a" passes for a length of 2, "0A" does not.
bool isLowerHex(const std::string& text, size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void tickSimulatedAds(Event* = nullptr)
{
    SimulatedAdsSdk::instance().tick();
}

}  // namespace

SimulatedAdsSdk& SimulatedAdsSdk::instance()
{
    static SimulatedAdsSdk sdk;
    return sdk;
}

bool SimulatedAdsSdk::startWithAppId(const std::string& id, const std::string& appSignature,
                                     AdsSdkDelegate* sdkDelegate)
{
    // Neither value is printed: the signature is a credential of the app.
    if (!isLowerHex(id, 24) || !isLowerHex(appSignature, 40)) {
        std::fprintf(stderr, "ERROR: ads: the application id or signature is not of the form the SDK takes\n");
        return false;
    }
    // A start while already running swaps the delegate and id but leaves the session flag alone.
    // Checking again would find the key that the first start wrote and end the first session
    // early.
    const bool restart = delegate != nullptr;
    delegate = sdkDelegate;
    appId = id;
    if (!restart) {
        // The key is looked up before it is written; the other order would never see a first
        // session.
        firstSession = !hasData(kSessionKey, DeviceSection);
        setDataBool(kSessionKey, true, DeviceSection);
    }
    // Keeps a repeated start from adding a second listener, which would run the countdowns at
    // double speed.
    if (!listening) {
        listening = true;
        addGlobalEventListener(8, FunctorWrapper(&tickSimulatedAds));
    }
    return true;
}

// Puts the settings back to their defaults too. The stored session key stays, so a start after
// this is no longer a first session.
void SimulatedAdsSdk::stop()
{
    if (listening) {
        listening = false;
        removeGlobalEventListener(8, FunctorWrapper(&tickSimulatedAds));
    }
    delegate = nullptr;
    appId.clear();
    autoCache = true;
    firstSessionInterstitials = false;
    firstSession = false;
    interstitialFetches.clear();
    rewardedFetches.clear();
    interstitialsCached.clear();
    rewardedCached.clear();
    showing = Showing();
}

void SimulatedAdsSdk::setAutoCacheAds(bool flag)
{
    autoCache = flag;
}

void SimulatedAdsSdk::setShouldRequestInterstitialsInFirstSession(bool flag)
{
    firstSessionInterstitials = flag;
}

bool SimulatedAdsSdk::hasInterstitial(const std::string& location)
{
    // Looking up an unknown location adds it as false, which is why this method is not const.
    return interstitialsCached[location];
}

bool SimulatedAdsSdk::hasRewardedVideo(const std::string& location)
{
    return rewardedCached[location];
}

void SimulatedAdsSdk::cacheInterstitial(const std::string& location)
{
    // The delegate may veto an interstitial fetch here; rewarded videos are fetched without
    // asking.
    if (delegate == nullptr || !delegate->shouldRequestInterstitial(location))
        return;
    fetch(interstitialFetches, location, false);
}

void SimulatedAdsSdk::cacheRewardedVideo(const std::string& location)
{
    if (delegate == nullptr)
        return;
    fetch(rewardedFetches, location, false);
}

// Ignored while another ad is showing. A cached ad is displayed at once; otherwise it is fetched
// and displayed when the fetch succeeds. The first-session refusal comes before the cache check,
// so it holds for a cached ad as well.
void SimulatedAdsSdk::showInterstitial(const std::string& location)
{
    if (delegate == nullptr || isShowing())
        return;
    if (firstSession && !firstSessionInterstitials) {
        delegate->didFailToLoadInterstitial(location, kFirstSessionRefusal);
        return;
    }
    if (interstitialsCached[location])
        display(location, false);
    else
        fetch(interstitialFetches, location, true);
}

void SimulatedAdsSdk::showRewardedVideo(const std::string& location)
{
    if (delegate == nullptr || isShowing())
        return;
    if (rewardedCached[location])
        display(location, true);
    else
        fetch(rewardedFetches, location, true);
}

// Keeps one pending fetch per location. A second request joins it without restarting the
// countdown, and a wish to show sticks: cache followed by show displays the ad, and a later plain
// cache does not cancel that.
void SimulatedAdsSdk::fetch(std::map<std::string, Pending>& fetches, const std::string& location, bool showAfter)
{
    auto found = fetches.find(location);
    if (found != fetches.end()) {
        found->second.showAfter = found->second.showAfter || showAfter;
        return;
    }
    fetches[location] = Pending{kFetchTicks, showAfter};
}

// Read anew for each answer, so a changed setting affects fetches already under way. "fail:7"
// gives 7, "fail:", "fail:x" and "fail:2000" give 12, and a setting without the "fail:" prefix
// gives -1. "fail:0" gives 0, which still counts as a failure.
int32_t SimulatedAdsSdk::simulatedFailure() const
{
    const std::string behaviour = getServiceSetting("adsSimulation");
    if (behaviour.rfind("fail:", 0) != 0)
        return -1;
    const char* digits = behaviour.c_str() + 5;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    // A value the SDK would not give still fails: as an unknown error.
    if (end == digits || *end != '\0' || value < 0 || value > 1000)
        return 12;
    return static_cast<int32_t>(value);
}

void SimulatedAdsSdk::answerFetch(const std::string& location, bool rewarded, bool showAfter)
{
    const int32_t failure = simulatedFailure();
    if (failure >= 0) {
        if (rewarded)
            delegate->didFailToLoadRewardedVideo(location, failure);
        else
            delegate->didFailToLoadInterstitial(location, failure);
        return;
    }
    if (rewarded) {
        // Marked before the callback, so a delegate that asks hasRewardedVideo() from it gets
        // true.
        rewardedCached[location] = true;
        delegate->didCacheRewardedVideo(location);
    } else {
        interstitialsCached[location] = true;
        delegate->didCacheInterstitial(location);
    }
    // If another ad is on screen by now, this one is not displayed but stays cached for a later
    // request.
    if (showAfter && !isShowing())
        display(location, rewarded);
}

void SimulatedAdsSdk::display(const std::string& location, bool rewarded)
{
    if (rewarded) {
        // A refusal by the delegate leaves the ad cached; only a display uses it up.
        if (!delegate->shouldDisplayRewardedVideo(location))
            return;
        rewardedCached[location] = false;
        delegate->didDisplayRewardedVideo(location);
        std::printf("ad: rewarded video %s\n", location.c_str());
    } else {
        if (!delegate->shouldDisplayInterstitial(location))
            return;
        interstitialsCached[location] = false;
        delegate->didDisplayInterstitial(location);
        std::printf("ad: interstitial %s\n", location.c_str());
    }
    std::fflush(stdout);
    showing = Showing{location, rewarded, kShowTicks};
}

void SimulatedAdsSdk::finishShowing()
{
    // Copied and cleared first, so the closing callbacks see nothing showing and may start another
    // ad. The callbacks then use the copy.
    const Showing shown = showing;
    showing = Showing();
    if (shown.rewarded) {
        // The reward is reported before the close.
        delegate->didCompleteRewardedVideo(shown.location, 1);
        delegate->didCloseRewardedVideo(shown.location);
        if (autoCache)
            cacheRewardedVideo(shown.location);
    } else {
        delegate->didCloseInterstitial(shown.location);
        delegate->didDismissInterstitial(shown.location);
        if (autoCache)
            cacheInterstitial(shown.location);
    }
}

void SimulatedAdsSdk::tick()
{
    if (delegate == nullptr)
        return;
    // Runs before the fetches are counted, so a refetch started by the closing ad loses its first
    // tick right away: set to 3, it is at 2 when this tick ends and is answered two ticks later.
    if (showing.ticksLeft > 0 && --showing.ticksLeft == 0)
        finishShowing();
    // Collected first: answering may start new fetches.
    struct Due {
        std::string location;
        bool rewarded;
        bool showAfter;
    };
    std::vector<Due> due;
    for (auto* fetches : {&interstitialFetches, &rewardedFetches}) {
        for (auto it = fetches->begin(); it != fetches->end();) {
            // Interstitials come first, then rewarded videos, each in order of location.
            if (--it->second.ticksLeft <= 0) {
                // The entry is copied before erase() destroys it; erase() then returns the next
                // position, so the loop advances itself only in the other branch.
                due.push_back({it->first, fetches == &rewardedFetches, it->second.showAfter});
                it = fetches->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Due& fetched : due) {
        // A callback from an earlier answer may have called stop(), which clears the delegate; the
        // remaining answers are then dropped.
        if (delegate == nullptr)
            return;
        answerFetch(fetched.location, fetched.rewarded, fetched.showAfter);
    }
}
