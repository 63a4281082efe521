/*
 * Checks the ads interface that plug-ins build on: its event queue, its cooldowns and its stored
 * switches. Callbacks such as onAdError put events in a queue, and an update then works through
 * it, acting on the alerts of an event before handing that event to listeners. The recording top
 * layer and the recording interface each keep a list, so the order between alerts and events can
 * be compared. Cooldowns are start times kept as text in the data store, which lets tests move
 * them by rewriting the value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/io/DataStoreTestSupport.h"
#include "tests/velmar/services/AdsTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/IAds.h"

namespace {

using Lines = std::vector<std::string>;

// The interface with what the plug-in would do in its place written down.
class RecordingAds : public IAds {
public:
    void showDefaultAd() override { calls.push_back("showDefaultAd"); }
    Lines calls;
    Lines dispatched;
    // Writes the event and then the number of alert calls made so far, which shows whether the
    // alerts came first. The cast needs any top layer present during a dispatch to be the
    // recording one; with none, the count line is left out.
    void onEvent(Event* event)
    {
        dispatched.push_back(adEventLine(event));
        // What the top layer had been told by the time the listener hears it.
        if (topLayer != nullptr)
            dispatched.push_back("  alerts so far " +
                                 std::to_string(static_cast<AdsRecordingTopLayer*>(topLayer)->shown.size()));
    }
};

class AdsInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDataStore();
        setDataManagerIO(new FakeDataIO(dataLog));
        dispatchGlobalEvent(1);
        savedTop = topLayer;
        top = new AdsRecordingTopLayer();
        topLayer = top;
        ads.addAnyEventListener(FunctorWrapper(&ads, &RecordingAds::onEvent));
        clockJumpDetected = 0;
    }
    void TearDown() override
    {
        // The global pointer is put back before the recording layer is deleted, so it never points
        // to a destroyed object.
        topLayer = savedTop;
        delete top;
        clockJumpDetected = 0;
        setDataScope(std::string());
        resetDataStore();
    }

    FakeDataLog dataLog;
    AdsRecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
    RecordingAds ads;
};

TEST_F(AdsInterfaceTest, UpdateActsOnTheAlertsOfEachEventBeforeDispatchingItOldestFirst)
{
    const std::string connection =
        "An error occurred, please make sure you are connected to the internet and try again later.";
    ads.onAdRequested(true);  // quiet: nothing queued
    ads.onAdRequested(false);
    // An empty error text is replaced by the general "unknown error" message, as the expected
    // lines below show.
    ads.onAdError("");
    ads.onAdLoadFailed(false, false);
    // The second flag keeps the failure silent: the loading alert is still closed, but no message
    // is shown.
    ads.onAdLoadFailed(false, true);
    ads.onReward(7);
    EXPECT_EQ(ads.getQueuedEventCount(), 5u);
    EXPECT_TRUE(top->shown.empty());
    dispatchGlobalEvent(14);
    EXPECT_EQ(ads.getQueuedEventCount(), 0u);
    // Six alert calls come from four of the five events. The request opens one (1), the error
    // closes it and shows a message (3), the first failure does the same (5), the silent failure
    // only closes (6), and the reward adds none. These running totals are the "alerts so far"
    // lines below.
    EXPECT_EQ(top->shown, (Lines{"key loading 5503", "close loading",
                                 "alert An unknown error occurred, please try again later. -1", "close loading",
                                 "alert " + connection + " -1", "close loading"}));
    EXPECT_EQ(ads.dispatched,
              (Lines{"-999 openAlert=loading", "  alerts so far 1",
                     "3 closeAlert=loading message=An unknown error occurred, please try again later.",
                     "  alerts so far 3", "6 closeAlert=loading message=" + connection, "  alerts so far 5",
                     "6 closeAlert=loading", "  alerts so far 6", "0 reward=7", "  alerts so far 6"}));
    // Drained: the next frame has nothing to hand out.
    ads.dispatched.clear();
    dispatchGlobalEvent(14);
    EXPECT_TRUE(ads.dispatched.empty());
}

TEST_F(AdsInterfaceTest, ALoadFailureAtAFlaggedLocationShowsTheDefaultAdInsteadOfAnEvent)
{
    // The default ad is shown at once, within the callback, and the queue is passed by.
    ads.onAdLoadFailed(true, false);
    EXPECT_EQ(ads.calls, Lines{"showDefaultAd"});
    EXPECT_EQ(ads.getQueuedEventCount(), 0u);
    ads.onAdError("Custom text");
    ads.onInterstitialShown(false);
    ads.onInterstitialDismissed(false);
    ads.onAdDisplayed();
    ads.onAdClosed();
    // Without a top layer the listener adds no count lines, so only the five event lines remain.
    topLayer = nullptr;  // no top layer: the events are still handed out
    ads.update();
    topLayer = top;
    EXPECT_EQ(ads.dispatched, (Lines{"3 closeAlert=loading message=Custom text", "4", "5 closeAlert=loading", "1",
                                     "2 closeAlert=loading"}));
}

TEST_F(AdsInterfaceTest, CooldownsLiveInTheCurrentSectionAndRestartWhenTheClockGoesBack)
{
    setDataScope("Velmar.Player.ann");
    // Never started.
    EXPECT_EQ(ads.getCooldownRemaining("bonus", 600), 0);
    EXPECT_TRUE(ads.isCooldownOver("bonus", 600));

    EXPECT_TRUE(ads.startCooldown("bonus", 600));
    const int64_t started = getTimeSeconds();
    EXPECT_EQ(getDataString("IAds.bonus", "Velmar.Player.ann"), std::to_string(started));
    EXPECT_FALSE(ads.startCooldown("bonus", 600));  // still running
    EXPECT_FALSE(ads.isCooldownOver("bonus", 600));
    const int32_t left = ads.getCooldownRemaining("bonus", 600);
    // Up to two seconds may pass between the calls without failing the check.
    EXPECT_GE(left, 598);
    EXPECT_LE(left, 600);
    // Another section keeps its own.
    EXPECT_EQ(getDataString("IAds.bonus", "Velmar.Player.bob"), "");

    // Run out long ago: over, and it may start again.
    setDataString("IAds.bonus", std::to_string(started - 700));
    EXPECT_TRUE(ads.isCooldownOver("bonus", 600));
    EXPECT_EQ(ads.getCooldownRemaining("bonus", 600), 0);

    // A start in the future means the clock went back: it runs again from now.
    setDataString("IAds.bonus", std::to_string(started + 5000));
    const int32_t again = ads.getCooldownRemaining("bonus", 600);
    EXPECT_GE(again, 598);
    EXPECT_LE(again, 600);
    const int64_t restart = std::stoll(getDataString("IAds.bonus"));
    EXPECT_LE(restart, getTimeSeconds());
    EXPECT_GE(restart, started);
    // The future start is planted again because isCooldownOver has to make the same correction
    // without help from getCooldownRemaining.
    setDataString("IAds.bonus", std::to_string(started + 5000));
    EXPECT_FALSE(ads.isCooldownOver("bonus", 600));
    EXPECT_LE(std::stoll(getDataString("IAds.bonus")), getTimeSeconds());

    ads.clearCooldown("bonus");
    EXPECT_FALSE(hasData("IAds.bonus"));
    EXPECT_EQ(ads.getCooldownRemaining("bonus", 600), 0);
}

TEST_F(AdsInterfaceTest, ACooldownDoesNotStartOnceAClockJumpWasSeen)
{
    clockJumpDetected = 1;
    // The start is refused before anything is stored, so once the flag is cleared the same
    // cooldown can start normally.
    EXPECT_FALSE(ads.startCooldown("spin", 60));
    EXPECT_FALSE(hasData("IAds.spin"));
    clockJumpDetected = 0;
    EXPECT_TRUE(ads.startCooldown("spin", 60));
}

TEST_F(AdsInterfaceTest, TheBootUpSwitchIsADeviceSetting)
{
    // A player section is made current so that the checks can tell it from the device section: the
    // switch must appear in the latter and be absent from the former.
    setDataScope("Velmar.Player.ann");
    EXPECT_TRUE(ads.isBootUpAdEnabled());
    ads.disableBootUpAd();
    EXPECT_EQ(getDataString("IAds.disableBootUp", DeviceSection), "1");
    EXPECT_FALSE(hasData("IAds.disableBootUp"));
    EXPECT_FALSE(ads.isBootUpAdEnabled());
    ads.enableBootUpAd();
    EXPECT_TRUE(ads.isBootUpAdEnabled());
}

TEST_F(AdsInterfaceTest, TheDefaultInstanceIsCurrentUntilAPluginInstallsItself)
{
    EXPECT_EQ(currentAds, getDefaultAds());
    setAds(&ads);
    EXPECT_EQ(currentAds, &ads);
    // Passing null brings the default instance back, which also keeps the global from pointing to
    // the fixture's member after the test.
    setAds(nullptr);
    EXPECT_EQ(currentAds, getDefaultAds());
    // The default asks for nothing.
    currentAds->showRewardedVideo();
    currentAds->showAd(3, true);
    EXPECT_EQ(currentAds->getQueuedEventCount(), 0u);
}

}  // namespace
