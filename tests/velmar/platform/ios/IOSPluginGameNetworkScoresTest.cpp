/*
 * These tests check how the plug-in keeps achievements and scores, when it drops a request, and in
 * which order it shows its views. A request usually leaves an answer waiting in the fake service,
 * and showServiceView() acts as the tick that delivers it, so the number of ticks in a test is
 * part of what it checks. Achievement tests sign in first and then load two records, one complete
 * and one at 40 percent. The last test swaps in a presenter that keeps each view open until told
 * to finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/platform/ios/GameCenterFakes.h"

namespace {

// The fixture is declared before the plug-in, so its factories are in place first and, as members
// are destroyed in reverse order, are removed only after the plug-in is gone.
class PluginRecords : public testing::Test {
protected:
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;

    void signIn()
    {
        // This only queues the answer; loggedIn changes with the tick on the next line.
        plugin.authenticate();
        plugin.showServiceView();
        ASSERT_TRUE(plugin.loggedIn);
    }
    void loadTwoAchievements()
    {
        // Needs signIn() first, because the service pointer is null until the plug-in has asked
        // for its service.
        fixture.service->descriptions = {{"first", "First", "Got it", "Not yet", 10, false},
                                         {"secret", "Secret", "Found", "???", 20, true}};
        fixture.service->progress = {{"first", 100.0, true}, {"secret", 40.0, false}};
        // Two ticks are needed: progress is requested only once the descriptions have arrived, and
        // poll() leaves a request made during an answer for the next tick.
        plugin.loadAchievements();
        plugin.showServiceView();  // descriptions
        plugin.showServiceView();  // progress
    }
};

TEST_F(PluginRecords, ProgressCompletesFromNinetyNinePointNineNineNine)
{
    signIn();
    loadTwoAchievements();
    // The rows close in on the limit from both sides: 99.99 must stay unfinished, while 99.9995
    // already counts as complete.
    const std::vector<std::pair<float, bool>> table{{99.99f, false}, {99.9995f, true}, {100.0f, true}};
    for (const auto& row : table) {
        // A completed mark is never lowered by a later figure, so without this the mark from the
        // 99.9995 row would still be there for the 100 row and prove nothing.
        plugin.clearAchievementProgress();
        plugin.setAchievementProgress("secret", row.first);
        GNAchievement* record = plugin.findAchievement("secret");
        ASSERT_NE(record, nullptr);
        EXPECT_FLOAT_EQ(record->percentComplete, row.first);
        EXPECT_EQ(record->completed, row.second) << row.first;
    }
    // Never cleared by a lower figure.
    plugin.setAchievementProgress("secret", 10.0f);
    EXPECT_TRUE(plugin.findAchievement("secret")->completed);
    EXPECT_EQ(plugin.findAchievement("unknown"), nullptr);
}

TEST_F(PluginRecords, AchievementsLoadDescriptionsThenProgress)
{
    signIn();
    loadTwoAchievements();
    ASSERT_EQ(plugin.achievements.size(), 2u);
    EXPECT_TRUE(plugin.findAchievement("first")->completed);
    EXPECT_FLOAT_EQ(plugin.findAchievement("secret")->percentComplete, 40.0f);
    EXPECT_TRUE(plugin.findAchievement("secret")->hidden);
    EXPECT_EQ(plugin.findAchievement("secret")->unachievedDescription, "???");

    plugin.resetAchievements();
    // The records are checked after the tick that delivers the service's answer to the reset.
    plugin.showServiceView();
    EXPECT_FLOAT_EQ(plugin.findAchievement("first")->percentComplete, 0.0f);
    EXPECT_FALSE(plugin.findAchievement("first")->completed);
}

TEST_F(PluginRecords, OnlyUnfinishedAchievementsAreReported)
{
    signIn();
    loadTwoAchievements();
    plugin.reportAchievement("first", 100.0f);  // completed already
    EXPECT_TRUE(fixture.service->reportedAchievements.empty());

    plugin.reportAchievement("secret", 60.0f);
    // An id without a local record is still sent: only a record known to be complete holds a
    // report back.
    plugin.reportAchievement("never-described", 5.0f);
    ASSERT_EQ(fixture.service->reportedAchievements.size(), 2u);
    EXPECT_EQ(fixture.service->reportedAchievements[0].first, "secret");
    // The local record follows only the service's success.
    EXPECT_FLOAT_EQ(plugin.findAchievement("secret")->percentComplete, 40.0f);
    plugin.showServiceView();
    EXPECT_FLOAT_EQ(plugin.findAchievement("secret")->percentComplete, 60.0f);
}

TEST_F(PluginRecords, ScoreWithoutABoardSendsNothing)
{
    signIn();
    plugin.reportScore(100, "");
    plugin.reportScoreDefault(100, "");
    EXPECT_TRUE(fixture.service->reportedScores.empty());
    // The same call with a board named goes through, which shows that the empty name stopped the
    // others.
    plugin.reportScoreDefault(100, "waves");
    ASSERT_EQ(fixture.service->reportedScores.size(), 1u);
    EXPECT_EQ(fixture.service->reportedScores[0], (std::pair<std::string, int64_t>{"waves", 100}));
}

TEST_F(PluginRecords, RequestsWhileSignedOutAreDroppedNotQueued)
{
    // Nothing has signed in yet. Each of these calls must leave no trace, neither a request flag
    // nor a report that goes out later.
    plugin.reportScore(100, "waves");
    plugin.reportAchievement("first", 50.0f);
    plugin.showLeaderboard("waves", 1);
    plugin.showAchievements();
    plugin.loadAchievements();
    plugin.loadScores(1, 10, 2);
    plugin.resetAchievements();
    plugin.prepare();
    EXPECT_FALSE(plugin.leaderboardRequested);
    EXPECT_FALSE(plugin.achievementsRequested);
    EXPECT_FALSE(plugin.dashboardRequested);

    signIn();
    // One more tick after the sign-in, so that a request wrongly kept from before would have its
    // chance to come out.
    plugin.showServiceView();
    EXPECT_TRUE(fixture.service->reportedScores.empty());
    EXPECT_TRUE(fixture.service->reportedAchievements.empty());
    // The fake does not list reports in calls, which is why scores and achievements are checked
    // separately above.
    EXPECT_EQ(fixture.service->calls, std::vector<std::string>{"authenticate"});
    EXPECT_TRUE(plugin.serviceViewFree);
}

TEST_F(PluginRecords, LoadedScoresBecomeRecordsAndTheirPlayersJoin)
{
    signIn();
    // The scores are handed over directly, because the fake service answers loadScores() with an
    // empty list.
    plugin.onScoresLoaded({{"zed", "waves", 1200, "1,200", 1, 0}, {"amy", "waves", 900, "900", 2, 0}});
    ASSERT_EQ(plugin.scores.size(), 2u);
    // The record leaves the player id empty; the two players arrive apart from it, through a
    // player load that the next tick answers.
    EXPECT_TRUE(plugin.scores[0]->playerId.empty());
    EXPECT_EQ(plugin.scores[0]->category, "waves");
    EXPECT_EQ(plugin.scores[0]->formattedValue, "1,200");
    EXPECT_FLOAT_EQ(plugin.scores[1]->value, 900.0f);
    plugin.showServiceView();
    EXPECT_EQ(plugin.joinedPlayers.count("zed"), 1u);
    EXPECT_EQ(plugin.joinedPlayers.count("amy"), 1u);
    plugin.clearScores();
    EXPECT_TRUE(plugin.scores.empty());
}

// The game's windows stand in for the platform's views.
class RecordingPresenter : public ServiceViewPresenter {
public:
    std::vector<ServiceViewKind> opened;

protected:
    void open(ServiceViewKind kind) override { opened.push_back(kind); }
};

TEST_F(PluginRecords, PendingViewsShowOnePerTickInOrder)
{
    RecordingPresenter presenter;
    setServiceViewPresenter(&presenter);
    signIn();
    loadTwoAchievements();
    // Asked for as achievements, leaderboard, dashboard, but shown as dashboard, leaderboard,
    // achievements: the order of the requests does not decide.
    plugin.showAchievements();
    plugin.showLeaderboard("waves", 0);
    plugin.prepare();

    plugin.showServiceView();
    ASSERT_EQ(presenter.opened, std::vector<ServiceViewKind>{ServiceViewKind::dashboard});
    EXPECT_EQ(presenter.dashboardContent().localPlayer.name, "Ana");
    plugin.showServiceView();  // the view is up: nothing else shows
    EXPECT_EQ(presenter.opened.size(), 1u);
    // The plug-in acts on the finish at its next tick, not inside this call.
    presenter.finish(ServiceViewKind::dashboard);

    plugin.showServiceView();  // finish delivered; the leaderboard's scores are asked for
    plugin.showServiceView();  // scores arrive, the board shows
    ASSERT_EQ(presenter.opened.size(), 2u);
    EXPECT_EQ(presenter.opened[1], ServiceViewKind::leaderboard);
    EXPECT_EQ(presenter.leaderboardContent().category, "waves");
    EXPECT_EQ(presenter.leaderboardContent().timeScope, 0);
    presenter.finish(ServiceViewKind::leaderboard);

    // One tick is enough here, since the achievements are loaded already; the leaderboard took a
    // second one to wait for its scores.
    plugin.showServiceView();
    ASSERT_EQ(presenter.opened.size(), 3u);
    EXPECT_EQ(presenter.opened[2], ServiceViewKind::achievements);
    ASSERT_EQ(presenter.achievementsContent().achievements.size(), 2u);
    EXPECT_TRUE(presenter.achievementsContent().achievements[0].completed);
    presenter.finish(ServiceViewKind::achievements);
    plugin.showServiceView();
    EXPECT_TRUE(plugin.serviceViewFree);
    EXPECT_FALSE(presenter.isPresenting());
    // The presenter is a local of this test, so the global pointer to it must be cleared before it
    // goes out of scope.
    setServiceViewPresenter(nullptr);
}

}  // namespace
