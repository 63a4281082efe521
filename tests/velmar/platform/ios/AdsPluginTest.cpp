/*
 * Follows ads from SDK callback to game event. Driver events wait in a queue until the main
 * thread's tick, where the plug-in acts on them and calls the driver; the resulting ad events and
 * alerts come out in the update thread's frame. A test therefore queues an event, ticks and looks
 * at the driver calls, then runs a frame and looks at the log. One fixture uses a fake driver
 * whose readiness is set by hand, the other the platform driver over the simulated SDK. The top
 * layer, data store and setting overrides are process-wide, so the shared fixture undoes its
 * changes to them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/io/DataStoreTestSupport.h"
#include "tests/velmar/services/AdsTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/AdsPluginSdk.h"
#include "velmar/platform/ios/AdsSdkDelegate.h"
#include "velmar/platform/ios/AdsSdkDriver.h"
#include "velmar/platform/ios/AdsSdkDriverIOS.h"
#include "velmar/platform/linux/SimulatedAdsSdk.h"
#include "velmar/services/ServiceSettings.h"

namespace {

const std::string kConnection =
    "An error occurred, please make sure you are connected to the internet and try again later.";
const std::string kUnknown = "An unknown error occurred, please try again later.";

// The SDK as the plug-in sees it: every call written down, readiness set by the test.
class FakeAdsDriver : public AdsSdkDriver {
public:
    void startService() override { calls.push_back("start"); }
    void setAutomaticFetching(bool flag) override { calls.push_back(std::string("auto ") + (flag ? "1" : "0")); }
    void setFirstSessionInterstitials(bool flag) override
    {
        calls.push_back(std::string("firstSession ") + (flag ? "1" : "0"));
    }
    // The map's index operator adds an unknown location as false, so a location the test never
    // mentioned is simply not ready.
    bool isInterstitialReady(const std::string& location) override { return interstitialReady[location]; }
    void requestInterstitial(const std::string& location) override { calls.push_back("request " + location); }
    void presentInterstitial(const std::string& location) override { calls.push_back("present " + location); }
    bool isRewardedVideoReady(const std::string& location) override { return rewardedReady[location]; }
    void requestRewardedVideo(const std::string& location) override { calls.push_back("requestVideo " + location); }
    void presentRewardedVideo(const std::string& location) override { calls.push_back("presentVideo " + location); }

    // Calls in the order they were made. Readiness queries are left out, so the tests can compare
    // the whole list exactly.
    std::vector<std::string> calls;
    std::map<std::string, bool> interstitialReady;
    std::map<std::string, bool> rewardedReady;
};

class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The time-out test counts frames, so the rate is fixed: ten seconds are 600 frames here.
        setFrameRate(60);
        resetDataStore();
        setDataManagerIO(new FakeDataIO(dataLog));
        dispatchGlobalEvent(1);
        // Kept so that TearDown can put the global back before it deletes the recording layer.
        savedTop = topLayer;
        top = new AdsRecordingTopLayer();
        topLayer = top;
    }
    void TearDown() override
    {
        // The global goes first: the simulated tests hand it plugin.get(), which would dangle once
        // reset destroys the plug-in.
        setAds(nullptr);
        plugin.reset();
        cancelAllScheduledCalls(nullptr);
        topLayer = savedTop;
        delete top;
        clearServiceSettingOverrides();
        resetDataStore();
    }

    // Call this once the plug-in exists. A log line starts with the event's code, followed by
    // details such as the reward or the alert to close, as in "0 reward=5".
    void listen() { plugin->addAnyEventListener(FunctorWrapper(&log, &AdEventLog::onEvent)); }

    // The main thread's tick.
    static void tick() { dispatchGlobalEvent(8); }
    // One update-thread frame: scheduled calls, then the ad events.
    static void frame()
    {
        dispatchGlobalEvent(11);
        dispatchGlobalEvent(14);
    }

    FakeDataLog dataLog;
    AdsRecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
    std::unique_ptr<AdsPluginSdk> plugin;
    AdEventLog log;
};

class AdsPluginTest : public AdsFixture {
protected:
    void SetUp() override
    {
        AdsFixture::SetUp();
        // The test keeps a bare pointer to the driver it hands over and doesn't delete it; it is
        // used only while the plug-in lives.
        driver = new FakeAdsDriver();
        // Construction already starts the service, so "start" is in the call list before the first
        // tick.
        plugin = std::make_unique<AdsPluginSdk>(driver);
        listen();
    }

    // Past the first activation, as on every launch but the first.
    void launchedBefore() { setDataBool(AdsPluginSdk::kLaunchedBeforeKey, true, DeviceSection); }
    // The first tick with its activation, forgotten.
    void settle()
    {
        // This tick handles the activation pending since construction. The calls are dropped, but
        // the rewarded video asked for here is still being fetched afterwards, which later checks
        // depend on.
        tick();
        driver->calls.clear();
    }
    // Queues an event the way an SDK callback does. The plug-in doesn't see it until the next
    // tick, so several queued events are handled together, in order.
    void sdk(int32_t type, const std::string& location, int32_t code = 0, int32_t reward = 0)
    {
        driver->appendEvent(AdsSdkDriverEvent(type, location, code, reward));
    }
    std::vector<std::string> takeCalls()
    {
        // Swapping empties the record, so a check sees only the calls made since the previous one.
        std::vector<std::string> taken;
        taken.swap(driver->calls);
        return taken;
    }

    FakeAdsDriver* driver = nullptr;
};

using Lines = std::vector<std::string>;

// Numbers outside 0 to 14 fall back to "Default", so 15, 99 and -1 name the same location as 0.
// The reverse lookup covers 0 to 13, which is why "Home Screen" at 14 gives -1, just as an unknown
// name does.
TEST(AdLocationsTest, IndicesNameLocationsAndTheReverseLookupStopsBeforeHomeScreen)
{
    EXPECT_EQ(adLocationName(0), "Default");
    EXPECT_EQ(adLocationName(8), "Game Over");
    EXPECT_EQ(adLocationName(13), "Startup");
    EXPECT_EQ(adLocationName(14), "Home Screen");
    EXPECT_EQ(adLocationName(15), "Default");
    EXPECT_EQ(adLocationName(99), "Default");
    EXPECT_EQ(adLocationName(-1), "Default");
    for (int32_t index = 0; index <= 13; ++index)
        EXPECT_EQ(adLocationIndex(adLocationName(index)), index) << index;
    EXPECT_EQ(adLocationIndex("Home Screen"), -1);
    EXPECT_EQ(adLocationIndex("Nowhere"), -1);
}

TEST(AdsSdkErrorTableTest, SdkLoadErrorsBecomeEngineCodes)
{
    // The position is the SDK's value and the content the engine's code: 5 becomes 2, 8 to 10
    // share 9, and 11 becomes 8. Values beyond either end of the table also become 9.
    const int32_t expected[] = {1, 0, 4, 3, 5, 2, 6, 7, 9, 9, 9, 8};
    for (int32_t value = 0; value <= 11; ++value)
        EXPECT_EQ(adsEngineErrorCode(value), expected[value]) << value;
    EXPECT_EQ(adsEngineErrorCode(12), 9);
    EXPECT_EQ(adsEngineErrorCode(400), 9);
    EXPECT_EQ(adsEngineErrorCode(-1), 9);
}

// The two "should display" questions answer yes and also queue the will-display events, types 3
// and 7, while shouldRequestInterstitial answers yes and queues nothing. Together with the two
// ignored callbacks, that leaves nine events from twelve calls. Error codes are translated on the
// way in: SDK error 5 arrives as 2, and SDK error 1 as 0.
TEST(AdsSdkDelegateTest, CallbacksBecomeDriverEventsWithEngineCodes)
{
    FakeAdsDriver driver;
    AdsSdkDelegate delegate(&driver);
    EXPECT_TRUE(delegate.shouldRequestInterstitial("Pause"));
    delegate.didCacheInterstitial("Pause");
    delegate.didFailToLoadInterstitial("Pause", 5);
    EXPECT_TRUE(delegate.shouldDisplayInterstitial("Pause"));
    delegate.didDisplayInterstitial("Pause");  // ignored
    delegate.didClickInterstitial("Pause");    // ignored
    delegate.didDismissInterstitial("Pause");
    delegate.didCacheRewardedVideo("Home Screen");
    delegate.didCompleteRewardedVideo("Home Screen", 3);
    EXPECT_TRUE(delegate.shouldDisplayRewardedVideo("Home Screen"));
    delegate.didCloseRewardedVideo("Home Screen");
    delegate.didFailToLoadRewardedVideo("Home Screen", 1);
    Lines seen;
    auto record = [&seen](Event* event) {
        auto* e = static_cast<AdsSdkDriverEvent*>(event);
        seen.push_back(std::to_string(e->type) + " " + e->location + " " + std::to_string(e->errorCode) + " " +
                       std::to_string(e->reward));
    };
    // The listener wants an object and a member function, so a small local Object forwards to the
    // lambda.
    struct Recorder : Object {
        std::function<void(Event*)> call;
        void on(Event* event) { call(event); }
    } recorder;
    recorder.call = record;
    driver.addAnyEventListener(FunctorWrapper(&recorder, &Recorder::on));
    // The events have waited in the driver until now, which is why a listener added after the
    // callbacks still gets them all.
    driver.dispatchPendingEvents();
    EXPECT_EQ(seen, (Lines{"0 Pause 0 0", "1 Pause 2 0", "3 Pause 0 0", "4 Pause 0 0", "5 Home Screen 0 0",
                           "6 Home Screen 0 3", "7 Home Screen 0 0", "8 Home Screen 0 0", "9 Home Screen 0 0"}));
    EXPECT_EQ(driver.getPendingEventCount(), 0u);
}

// The launched-before key is still unset while the first activation is handled, so that tick
// leaves the start-up ad out and then stores the key. The second activation finds the key and
// presents the ad.
TEST_F(AdsPluginTest, TheVeryFirstLaunchShowsNoStartupAdAndTheNextActivationDoes)
{
    EXPECT_EQ(takeCalls(), Lines{"start"});
    EXPECT_FALSE(getDataBool(AdsPluginSdk::kLaunchedBeforeKey, DeviceSection));
    tick();
    EXPECT_EQ(takeCalls(), (Lines{"firstSession 1", "requestVideo Home Screen"}));
    EXPECT_TRUE(getDataBool(AdsPluginSdk::kLaunchedBeforeKey, DeviceSection));
    // The activation is used up by the first tick; without a new one, a tick asks the driver for
    // nothing.
    tick();
    EXPECT_TRUE(takeCalls().empty());
    // A return to the foreground in the same run.
    plugin->onAppActivated(false);
    tick();
    // The video is still being fetched: not asked for twice.
    EXPECT_EQ(takeCalls(), Lines{"present Startup"});
}

TEST_F(AdsPluginTest, WithTheBootUpAdSwitchedOffActivationsOnlyFetchTheRewardedVideo)
{
    launchedBefore();
    // Written after the plug-in was built, yet it takes effect: the switch is looked up in the
    // store when it is needed. "1" means switched off, and enabling writes "0" instead of removing
    // the entry.
    setDataString("IAds.disableBootUp", "1", DeviceSection);
    EXPECT_FALSE(plugin->isBootUpAdEnabled());
    tick();
    EXPECT_EQ(takeCalls(), (Lines{"start", "firstSession 1", "requestVideo Home Screen"}));
    plugin->enableBootUpAd();
    EXPECT_EQ(getDataString("IAds.disableBootUp", DeviceSection), "0");
    plugin->onAppActivated(false);
    tick();
    EXPECT_EQ(takeCalls(), Lines{"present Startup"});
    plugin->disableBootUpAd();
    EXPECT_FALSE(plugin->isBootUpAdEnabled());
}

TEST_F(AdsPluginTest, AnInterstitialIsFetchedThenPresentedWhenCachedAndTheNextOneFetched)
{
    launchedBefore();
    settle();
    // 99 is no location index, so this asks for "Default", the same location as index 0 below.
    plugin->showAd(99, false);
    EXPECT_TRUE(plugin->getLocationState("Default").showWanted);
    tick();
    EXPECT_EQ(takeCalls(), Lines{"request Default"});
    // A second request while it is being fetched asks nothing more.
    plugin->showAd(0, false);
    tick();
    EXPECT_TRUE(takeCalls().empty());
    // The fake doesn't tie readiness to the cached event, so the test supplies both.
    driver->interstitialReady["Default"] = true;
    sdk(AdsSdkDriverEvent::kInterstitialCached, "Default");
    tick();
    EXPECT_EQ(takeCalls(), Lines{"present Default"});
    sdk(AdsSdkDriverEvent::kInterstitialWillDisplay, "Default");
    sdk(AdsSdkDriverEvent::kInterstitialDismissed, "Default");
    // One tick takes the display and the dismissal together. Afterwards the location is no longer
    // wanted, but its next ad has been asked for.
    tick();
    EXPECT_EQ(takeCalls(), Lines{"request Default"});
    EXPECT_FALSE(plugin->getLocationState("Default").showWanted);
    frame();
    // showAd opens no alert; the dismissal closes any.
    EXPECT_EQ(log.take(), (Lines{"4", "5 closeAlert=loading"}));
    EXPECT_EQ(top->shown, Lines{"close loading"});
}

TEST_F(AdsPluginTest, AFailedInterstitialReportsSilentlyOrFallsBackToTheDefaultAtAFlaggedLocation)
{
    launchedBefore();
    settle();
    // Index 8 is "Game Over". Its failure comes out as event 6, which closes the loading alert but
    // carries no message for the player.
    plugin->showAd(8, false);
    tick();
    sdk(AdsSdkDriverEvent::kInterstitialFailed, "Game Over", 0);
    tick();
    frame();
    EXPECT_EQ(log.take(), Lines{"6 closeAlert=loading"});
    EXPECT_EQ(top->shown, Lines{"close loading"});

    // Index 10 is "Pause", and the second argument flags it for the fallback to "Default".
    plugin->showAd(10, true);
    tick();
    // The calls were not taken after the first ad, so its request is still at the front of the
    // list.
    EXPECT_EQ(takeCalls(), (Lines{"request Game Over", "request Pause"}));
    sdk(AdsSdkDriverEvent::kInterstitialFailed, "Pause", 9);
    tick();
    // The flagged location's failure asks for the default location's ad instead.
    EXPECT_EQ(takeCalls(), Lines{"request Default"});
    frame();
    // The failure at the flagged location isn't reported, because a replacement is now on its way.
    EXPECT_TRUE(log.take().empty());
}

TEST_F(AdsPluginTest, ACachedRewardedVideoShowsAtTheNextTickWithoutATimeOut)
{
    launchedBefore();
    settle();
    // The cached event arrives while no video is wanted, so this tick ends the fetch without
    // presenting anything.
    sdk(AdsSdkDriverEvent::kRewardedCached, "Home Screen");
    tick();
    driver->rewardedReady["Home Screen"] = true;
    plugin->showRewardedVideo();
    // A time-out is there to end the wait for a fetch. With the driver ready there is nothing to
    // wait for.
    EXPECT_FALSE(plugin->isRewardedTimeoutScheduled());
    tick();
    EXPECT_EQ(takeCalls(), Lines{"presentVideo Home Screen"});
    sdk(AdsSdkDriverEvent::kRewardedWillDisplay, "Home Screen");
    tick();
    sdk(AdsSdkDriverEvent::kRewardedCompleted, "Home Screen", 0, 5);
    sdk(AdsSdkDriverEvent::kRewardedClosed, "Home Screen");
    tick();
    // The next one is fetched once this one closes.
    EXPECT_EQ(takeCalls(), Lines{"requestVideo Home Screen"});
    frame();
    // The events in order: loading opens when the video is requested, the video displays, the
    // reward of 5 from the completed event is passed on, and the close takes the loading alert
    // down.
    EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "1", "0 reward=5", "2 closeAlert=loading"}));
    EXPECT_EQ(top->shown, (Lines{"key loading 5503", "close loading"}));
}

TEST_F(AdsPluginTest, WithoutACachedVideoLoadingStaysUpUntilDisplayOrTenSeconds)
{
    launchedBefore();
    tick();  // fetching since the activation
    takeCalls();
    plugin->showRewardedVideo();
    EXPECT_TRUE(plugin->isRewardedTimeoutScheduled());
    frame();
    EXPECT_EQ(top->shown, Lines{"key loading 5503"});
    tick();
    EXPECT_TRUE(takeCalls().empty());  // already being fetched
    // With the frame above, this makes 599 of the 600 frames in ten seconds, so the time-out must
    // not have come yet. The two frames that follow cross the limit.
    for (int i = 0; i < 598; ++i)
        frame();
    EXPECT_EQ(log.take(), Lines{"-999 openAlert=loading"});
    frame();
    frame();
    EXPECT_EQ(log.take(), Lines{"3 closeAlert=loading message=" + kUnknown});
    EXPECT_EQ(top->shown.back(), "alert " + kUnknown + " -1");
    EXPECT_FALSE(plugin->rewardedWanted);
    // The time-out gives up the fetch as well as the request. If the fetch still counted as
    // running, the next showRewardedVideo would wait for it and ask the driver for nothing.
    EXPECT_EQ(plugin->rewardedCaching, 0);

    // Shown in time: the time-out goes.
    plugin->showRewardedVideo();
    tick();
    EXPECT_EQ(takeCalls(), Lines{"requestVideo Home Screen"});
    driver->rewardedReady["Home Screen"] = true;
    sdk(AdsSdkDriverEvent::kRewardedCached, "Home Screen");
    tick();
    EXPECT_EQ(takeCalls(), Lines{"presentVideo Home Screen"});
    sdk(AdsSdkDriverEvent::kRewardedWillDisplay, "Home Screen");
    tick();
    EXPECT_FALSE(plugin->isRewardedTimeoutScheduled());
    // 700 frames are well past ten seconds, so a time-out left behind would add an event 3 to the
    // log.
    for (int i = 0; i < 700; ++i)
        frame();
    EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "1"}));
}

TEST_F(AdsPluginTest, AFailedRewardedVideoReportsItsErrorCode)
{
    struct Case {
        int32_t code;
        bool fallback;
        std::string message;
    };
    // Codes 0 and 2 count as connection trouble and are reported even with the fallback allowed,
    // as an interstitial would need the same connection. Code 5 is reported only because its case
    // switches the fallback off.
    const Case cases[] = {
        {2, true, kConnection + "\nError Code: 2"},
        {0, true, kConnection + "\nError Code: 0"},
        {5, false, kUnknown + "\nError Code: 5"},
    };
    launchedBefore();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        plugin->fallbackToInterstitial = c.fallback;
        plugin->showRewardedVideo();
        tick();
        sdk(AdsSdkDriverEvent::kRewardedFailed, "Home Screen", c.code);
        tick();
        frame();
        EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "3 closeAlert=loading message=" + c.message}));
        EXPECT_FALSE(plugin->rewardedWanted);
        EXPECT_FALSE(plugin->isRewardedTimeoutScheduled());
        takeCalls();
    }
    // Not wanted: nothing to tell.
    plugin->fallbackToInterstitial = true;
    // No request is open at this point, so the failure of a background fetch stays silent, even
    // for a connection code.
    sdk(AdsSdkDriverEvent::kRewardedFailed, "Home Screen", 2);
    tick();
    frame();
    EXPECT_TRUE(log.take().empty());
}

TEST_F(AdsPluginTest, ARewardedVideoFailingOtherThanForTheConnectionIsReplacedByAnInterstitialThatStillRewards)
{
    launchedBefore();
    settle();
    plugin->showRewardedVideo();
    tick();
    // Code 5 isn't a connection error and the fallback is left as constructed, so the plug-in asks
    // for the default location's interstitial and drops the time-out instead of reporting.
    sdk(AdsSdkDriverEvent::kRewardedFailed, "Home Screen", 5);
    tick();
    EXPECT_TRUE(plugin->fallbackShowing);
    EXPECT_FALSE(plugin->isRewardedTimeoutScheduled());
    EXPECT_EQ(takeCalls(), Lines{"request Default"});
    driver->interstitialReady["Default"] = true;
    sdk(AdsSdkDriverEvent::kInterstitialCached, "Default");
    tick();
    EXPECT_EQ(takeCalls(), Lines{"present Default"});
    sdk(AdsSdkDriverEvent::kInterstitialWillDisplay, "Default");
    tick();
    EXPECT_FALSE(plugin->rewardedWanted);
    sdk(AdsSdkDriverEvent::kInterstitialDismissed, "Default");
    tick();
    EXPECT_FALSE(plugin->fallbackShowing);
    // The stand-in is not fetched again.
    EXPECT_TRUE(takeCalls().empty());
    frame();
    EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "4", "5 closeAlert=loading", "0 reward=1",
                                 "2 closeAlert=loading"}));
}

TEST_F(AdsPluginTest, AStandInInterstitialThatFailsReportsTheUnknownError)
{
    launchedBefore();
    settle();
    plugin->showRewardedVideo();
    tick();
    sdk(AdsSdkDriverEvent::kRewardedFailed, "Home Screen", 7);
    tick();
    // There is no second fallback. The failure is reported as the rewarded video's event 3, not as
    // the interstitial's event 6, and the message carries no error code.
    sdk(AdsSdkDriverEvent::kInterstitialFailed, "Default", 9);
    tick();
    frame();
    EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "3 closeAlert=loading message=" + kUnknown}));
    EXPECT_FALSE(plugin->fallbackShowing);
    EXPECT_FALSE(plugin->getLocationState("Default").showWanted);
}

// ---- the plug-in over the simulated SDK -------------------------------------------

class SimulatedAdsTest : public AdsFixture {
protected:
    void SetUp() override
    {
        AdsFixture::SetUp();
        // The simulated SDK is a single instance for the process, so one left running by another
        // test would falsify the isStarted checks.
        SimulatedAdsSdk::instance().stop();
    }
    void TearDown() override
    {
        // The plug-in and its driver go first, while the SDK they talk to is still there.
        AdsFixture::TearDown();
        SimulatedAdsSdk::instance().stop();
    }
    void startPlugin()
    {
        plugin = std::make_unique<AdsPluginSdk>(new AdsSdkDriverIOS());
        // Installed as the global so that the tests can call through currentAds, as the game does.
        setAds(plugin.get());
        listen();
    }
    // Ticks and frames until an ad event of the code arrives (at most `limit`).
    bool runUntil(int32_t code, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            tick();
            frame();
            // Lines begin with the code, so a prefix match is enough: "0" finds "0 reward=1" but
            // not "-999 openAlert=loading". The lines stay in the log, so an event that has
            // already arrived counts, and a later take still returns them all.
            for (const std::string& line : log.lines)
                if (line.rfind(std::to_string(code), 0) == 0)
                    return true;
        }
        return false;
    }
};

TEST_F(SimulatedAdsTest, TheRewardedVideoGrantsItsRewardThroughTheSimulatedDriver)
{
    testing::internal::CaptureStdout();
    startPlugin();
    ASSERT_TRUE(SimulatedAdsSdk::instance().isStarted());
    // These rounds leave the fetch begun by the first activation time to finish before the video
    // is wanted.
    for (int i = 0; i < 10; ++i) {
        tick();
        frame();
    }
    currentAds->showRewardedVideo();
    ASSERT_TRUE(runUntil(IAds::kRewardEarned));
    ASSERT_TRUE(runUntil(IAds::kRewardedClosed));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "1", "0 reward=1", "2 closeAlert=loading"}));
    EXPECT_NE(out.find("ad: rewarded video Home Screen\n"), std::string::npos);
    // No start-up ad on the first launch.
    EXPECT_EQ(out.find("ad: interstitial"), std::string::npos);
}

TEST_F(SimulatedAdsTest, AnUncachedRewardedVideoIsFetchedAndShownBeforeTheTimeOut)
{
    startPlugin();
    // No tick has run yet, so nothing has been fetched or even asked for. The whole fetch has to
    // fit into the wait.
    currentAds->showRewardedVideo();
    ASSERT_TRUE(runUntil(IAds::kRewardEarned));
    EXPECT_FALSE(plugin->isRewardedTimeoutScheduled());
}

TEST_F(SimulatedAdsTest, TheStartupInterstitialShowsOnTheSecondActivationAndIsDismissed)
{
    testing::internal::CaptureStdout();
    startPlugin();
    // Uses up the first activation, which shows no start-up ad on a first launch; the next one
    // may.
    tick();
    frame();
    currentAds->onAppActivated(false);
    ASSERT_TRUE(runUntil(IAds::kInterstitialDismissed));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ad: interstitial Startup\n"), std::string::npos);
    EXPECT_EQ(log.take(), (Lines{"4", "5 closeAlert=loading"}));
}

TEST_F(SimulatedAdsTest, FailingFetchesReportTheirErrorsByKind)
{
    struct Case {
        std::string simulation;
        std::string message;
    };
    // SDK value 1 is "no connection", 5 a network error; 8 is not a
    // connection problem, so the stand-in interstitial fails as well.
    const Case cases[] = {
        {"fail:1", kConnection + "\nError Code: 0"},
        {"fail:5", kConnection + "\nError Code: 2"},
        {"fail:8", kUnknown},
        {"fail:nonsense", kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simulation);
        setServiceSettingOverride("adsSimulation", c.simulation);
        startPlugin();
        currentAds->showRewardedVideo();
        ASSERT_TRUE(runUntil(IAds::kAdError));
        EXPECT_EQ(log.take(), (Lines{"-999 openAlert=loading", "3 closeAlert=loading message=" + c.message}));
        setAds(nullptr);
        // Destroying the plug-in also stops the SDK, so the next case starts it afresh under its
        // own simulation setting.
        plugin.reset();
        EXPECT_FALSE(SimulatedAdsSdk::instance().isStarted());
    }
}

TEST_F(SimulatedAdsTest, AMalformedApplicationIdStartsNothing)
{
    setServiceSettingOverride("adsAppId", "not-hex");
    startPlugin();
    EXPECT_FALSE(SimulatedAdsSdk::instance().isStarted());
    setServiceSettingOverride("adsAppId", "5C1D0E7A9B3F42D68E0A71C4");  // upper case
    // A refused start leaves the plug-in able to try again, so the same object is started once
    // more after each change of the id. Upper-case digits are refused just like text that isn't
    // hexadecimal.
    plugin->start();
    EXPECT_FALSE(SimulatedAdsSdk::instance().isStarted());
    clearServiceSettingOverride("adsAppId");
    plugin->start();
    EXPECT_TRUE(SimulatedAdsSdk::instance().isStarted());
}

TEST_F(SimulatedAdsTest, ThePluginIsInstalledAtStartUpAndRemovedAtShutDown)
{
    // The second registration, like the second removal further down, must change nothing that can
    // be seen.
    registerAdsPlugin();
    registerAdsPlugin();
    // Registering alone installs nothing; the plug-in is made at event 6. Event 2 restores the
    // default and stops the SDK.
    dispatchGlobalEvent(6);
    ASSERT_NE(currentAds, getDefaultAds());
    EXPECT_NE(dynamic_cast<AdsPluginSdk*>(currentAds), nullptr);
    EXPECT_TRUE(SimulatedAdsSdk::instance().isStarted());
    dispatchGlobalEvent(2);
    EXPECT_EQ(currentAds, getDefaultAds());
    EXPECT_FALSE(SimulatedAdsSdk::instance().isStarted());
    unregisterAdsPlugin();
    unregisterAdsPlugin();
    // With the registration gone, the same start-up event leaves the default in place.
    dispatchGlobalEvent(6);
    EXPECT_EQ(currentAds, getDefaultAds());
}

}  // namespace
