/*
 * Carries ad results from the service's callbacks to the game and keeps named cool-downs in the
 * data store. A callback such as onAdClosed fills a DataEvent and queues it under adEventLock;
 * global event 14 runs update, which takes the whole queue, works the alerts named in the event's
 * strings and dispatches it. A cool-down is a stored start time that is compared with the clock
 * when asked about.
 */
#include "velmar/services/IAds.h"

#include <algorithm>
#include <cstdlib>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/profile/Profile.h"

IAds* currentAds = nullptr;

namespace {

const char* const kLocationNames[] = {
    "Default",   "Main Menu", "Quests", "Game Screen",  "Item Store",  "Level Start", "Level Complete", "Turn Complete",
    "Game Over", "Quit",      "Pause",  "Achievements", "Leaderboard", "Startup",     "Home Screen",
};
constexpr int32_t kLocationCount = 15;
// The reverse lookup stops before "Home Screen".
constexpr int32_t kReverseLookupCount = 14;

const char kBootUpKey[] = "IAds.disableBootUp";
const char kLoadingAlert[] = "loading";
constexpr int32_t kLoadingAlertKind = 5503;

std::string cooldownKey(const std::string& name)
{
    return "IAds." + name;
}

// Stored as decimal text: whole seconds do not fit an int past 2038.
int64_t readCooldownStart(const std::string& name)
{
    const std::string text = getDataString(cooldownKey(name));
    if (text.empty())
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Text without leading digits counts as no start. A start of 0 lies so far back that ordinary
    // cool-downs read as over.
    return end == text.c_str() ? 0 : static_cast<int64_t>(value);
}

void makeDefaultAds()
{
    // Leaves a plug-in that is already current in place, so it doesn't matter which of the two
    // comes first.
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

std::string adLocationName(int32_t index)
{
    if (index < 0 || index >= kLocationCount)
        return kLocationNames[0];
    return kLocationNames[index];
}

int32_t adLocationIndex(const std::string& name)
{
    for (int32_t index = 0; index < kReverseLookupCount; ++index)
        if (name == kLocationNames[index])
            return index;
    return -1;
}

IAds::IAds()
{
    className = "IAds";
    addGlobalEventListener(14, FunctorWrapper(this, &IAds::onUpdateTick));
}

IAds::~IAds()
{
    // The listener is bound to this object, so it has to go before the object does.
    removeGlobalEventListener(14, FunctorWrapper(this, &IAds::onUpdateTick));
    ThreadLockHolder hold(adEventLock);
    // Events still queued belong to the list and are dropped without being dispatched.
    for (DataEvent* event : adEvents)
        delete event;
    adEvents.clear();
}

void IAds::start() {}
void IAds::disableAutoCache() {}
void IAds::showDefaultAd() {}
void IAds::showAd(int32_t, bool) {}
void IAds::cacheAd(int32_t) {}
void IAds::showRewardedVideo() {}

int64_t IAds::readCooldown(const std::string& name, int32_t seconds, int64_t now)
{
    int64_t start = readCooldownStart(name);
    // With 60 seconds, a start of 1000 and a clock now at 400, the start becomes 400 and 60
    // seconds remain. While clockJumpDetected is set startCooldown refuses, the start stays 1000
    // and 660 remain.
    if (now < start) {
        // The clock went back: the cool-down runs again from now.
        startCooldown(name, seconds);
        start = readCooldownStart(name);
    }
    return start;
}

int32_t IAds::getCooldownRemaining(const std::string& name, int32_t seconds)
{
    const int64_t now = getTimeSeconds();
    const int64_t left = int64_t(seconds) + readCooldown(name, seconds, now) - now;
    // A start of 1000 with 60 seconds leaves 15 at 1045 and, after clamping, 0 from 1060 on. The
    // upper bound keeps the narrowing cast in range.
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

bool IAds::isCooldownOver(const std::string& name, int32_t seconds)
{
    const int64_t now = getTimeSeconds();
    // Elapsed time equal to seconds already counts as over, which matches the test in
    // startCooldown.
    return now - readCooldown(name, seconds, now) >= seconds;
}

bool IAds::startCooldown(const std::string& name, int32_t seconds)
{
    const int64_t now = getTimeSeconds();
    const int64_t start = readCooldownStart(name);
    // A running cool-down is not extended. A start in the future doesn't count as running, which
    // is what lets readCooldown replace it.
    if (now >= start && now - start < seconds)
        return false;
    // A clock seen jumping could be used to skip cool-downs.
    if (clockJumpDetected)
        return false;
    setDataString(cooldownKey(name), std::to_string(now));
    return true;
}

void IAds::clearCooldown(const std::string& name)
{
    removeData(cooldownKey(name));
}

void IAds::enableBootUpAd()
{
    setDataBool(kBootUpKey, false, DeviceSection);
}

void IAds::disableBootUpAd()
{
    setDataBool(kBootUpKey, true, DeviceSection);
}

bool IAds::isBootUpAdEnabled()
{
    // The stored flag means "disabled", hence the negation.
    return !getDataBool(kBootUpKey, DeviceSection);
}

void IAds::onAdRequested(bool quiet)
{
    if (quiet)
        return;
    auto* event = new DataEvent(kAdRequested, this);
    // The later results close the alert by this same key, so both sides have to use kLoadingAlert.
    event->stringValues["openAlert"] = kLoadingAlert;
    queueAdEvent(event);
}

void IAds::onInterstitialShown(bool pauseSounds)
{
    // Sounds stop at once on the calling thread, while listeners hear of it only at the next
    // update. Pass the matching flag to onInterstitialDismissed, or the sounds stay paused.
    if (pauseSounds)
        pauseAllSounds();
    queueAdEvent(new DataEvent(kInterstitialShown, this));
}

void IAds::onInterstitialDismissed(bool resumeSounds)
{
    if (resumeSounds)
        resumeAllSounds();
    auto* event = new DataEvent(kInterstitialDismissed, this);
    event->stringValues["closeAlert"] = kLoadingAlert;
    queueAdEvent(event);
}

void IAds::onAdLoadFailed(bool useDefault, bool silent)
{
    if (useDefault) {
        // No event is queued on this path, so listeners get no kInterstitialFailed and the loading
        // alert is not closed from here.
        showDefaultAd();
        return;
    }
    auto* event = new DataEvent(kInterstitialFailed, this);
    event->stringValues["closeAlert"] = kLoadingAlert;
    // A silent failure still closes the loading alert and reaches listeners; only the text is left
    // out.
    if (!silent)
        event->stringValues["message"] = kConnectionMessage;
    queueAdEvent(event);
}

void IAds::onAdDisplayed()
{
    // Paused unconditionally; onAdClosed is the counterpart that resumes.
    pauseAllSounds();
    queueAdEvent(new DataEvent(kRewardedShown, this));
}

void IAds::onAdClosed()
{
    resumeAllSounds();
    auto* event = new DataEvent(kRewardedClosed, this);
    event->stringValues["closeAlert"] = kLoadingAlert;
    queueAdEvent(event);
}

void IAds::onAdError(const std::string& message)
{
    auto* event = new DataEvent(kAdError, this);
    event->stringValues["closeAlert"] = kLoadingAlert;
    event->stringValues["message"] = message.empty() ? std::string(kUnknownMessage) : message;
    queueAdEvent(event);
}

void IAds::onReward(int32_t amount)
{
    auto* event = new DataEvent(kRewardEarned, this);
    event->intValues["reward"] = amount;
    queueAdEvent(event);
}

void IAds::onAppActivated(bool)
{
    // Launch and return to the foreground are treated alike here; the argument is ignored.
    activationPending = true;
}

void IAds::queueAdEvent(DataEvent* event)
{
    ThreadLockHolder hold(adEventLock);
    adEvents.push_back(event);
}

size_t IAds::getQueuedEventCount()
{
    ThreadLockHolder hold(adEventLock);
    // Events that update has already taken out are not counted.
    return adEvents.size();
}

void IAds::update()
{
    // Taken out first: listeners may queue more (they wait for the next frame)
    // or replace the current instance.
    std::list<DataEvent*> due;
    {
        // The lock covers only the swap. Listeners run without it, so a callback on the other
        // thread isn't held up by them.
        ThreadLockHolder hold(adEventLock);
        due.swap(adEvents);
    }
    for (DataEvent* event : due) {
        auto value = [event](const char* key) {
            auto found = event->stringValues.find(key);
            return found == event->stringValues.end() ? nullptr : &found->second;
        };
        // Closing comes before showing, so an error's text appears after the loading alert has
        // gone. Without a top layer the alerts are skipped, but the event is still dispatched.
        if (topLayer != nullptr) {
            if (const std::string* name = value("closeAlert"))
                topLayer->closeAlert(*name);
            if (const std::string* name = value("openAlert"))
                topLayer->showKeyedAlert(*name, false, kLoadingAlertKind);
            if (const std::string* text = value("message"))
                topLayer->showAlert(*text, false, -1);
        }
        dispatchEventObject(event);
        // Listeners must not keep the event pointer beyond their call.
        delete event;
    }
}

void IAds::onUpdateTick(Event*)
{
    update();
}

IAds* getDefaultAds()
{
    // Built on the first call, so static initialisers in other files can use it whatever order
    // they run in.
    static IAds* instance = new IAds();
    return instance;
}

void setAds(IAds* ads)
{
    // The former instance is neither deleted nor unhooked: it keeps its event 14 listener and goes
    // on delivering what it has queued.
    currentAds = ads != nullptr ? ads : getDefaultAds();
}
