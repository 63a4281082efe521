/*
 * Drives achievements from registration through tracking and unlocking to reporting, with fakes
 * that write the outcomes down as text. An unlock fans out to four places, the recording hook, the
 * event listener, the network and the top layer; the fixture plugs a recorder into the first
 * three, while the unlock test supplies the fourth. Hook, dispatcher, network and top layer are
 * reached through global state, so SetUp connects them and TearDown has to disconnect them before
 * the recorders die. Achievements made through make() belong to the registry, not to the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/services/IGameNetwork.h"

namespace {

class ReportingNetwork : public IGameNetwork {
public:
    bool isSupported() override { return true; }
    void reportAchievement(const std::string& id, float percent) override
    {
        reports.push_back(id + " " + std::to_string(static_cast<int>(percent)));
    }
    std::vector<std::string> reports;
};

class MessageTopLayer : public TopLayer {
public:
    LabelBox* showMessageDefault(const std::string& text, int32_t arg, float duration) override
    {
        // std::to_string writes a float with six decimals, which is why a duration of 2 is
        // expected as "2.000000".
        messages.push_back(text + " | " + std::to_string(arg) + " | " + std::to_string(duration));
        return nullptr;
    }
    std::vector<std::string> messages;
};

// What the unlock event carried, one line per event.
struct UnlockLog : Object {
    void onUnlocked(Event* event)
    {
        auto* data = static_cast<DataEvent*>(event);
        // Just two string values are printed, but the total count closes the line, so a value
        // added to or dropped from the event changes it too.
        lines.push_back(std::to_string(data->type) + " " + std::to_string(data->intValues["type"]) + " " +
                        data->stringValues["idName"] + " " + data->stringValues["name"] + " " +
                        std::to_string(data->stringValues.size()));
    }
    std::vector<std::string> lines;
};

// Outlives the tests because recordUnlock is a free function with no fixture to write to; SetUp
// empties it for each test.
std::vector<int32_t> recorded;
void recordUnlock(int32_t id)
{
    recorded.push_back(id);
}

class GameAchievementTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        setGameNetwork(&network);
        achievementsDispatcher().addEventListener(kAchievementUnlockedEvent,
                                                  FunctorWrapper(&log, &UnlockLog::onUnlocked));
        achievementUnlockedHook = &recordUnlock;
        recorded.clear();
    }
    void TearDown() override
    {
        // The network and the log are members of the fixture, so the global links to them go
        // before it is destroyed. The functor is built again from the same object and method,
        // which is how the dispatcher finds the listener to remove.
        achievementUnlockedHook = nullptr;
        achievementsDispatcher().removeEventListener(kAchievementUnlockedEvent,
                                                     FunctorWrapper(&log, &UnlockLog::onUnlocked));
        setGameNetwork(nullptr);
        // A test may have pointed this at a local that no longer exists.
        topLayer = nullptr;
        clearAchievements();
        UITest::TearDown();
    }

    // The returned pointer is the registry's: another make() with the same id, or clearing the
    // registry, releases the object.
    GameAchievement* make(int32_t id, const std::string& name, int32_t target)
    {
        auto* achievement = new GameAchievement(id);
        achievement->name = name;
        achievement->idName = "grp." + name;
        achievement->target = target;
        registerAchievement(achievement);
        return achievement;
    }

    ReportingNetwork network;
    UnlockLog log;
};

TEST_F(GameAchievementTest, AnUnlockIsRecordedAnnouncedReportedAndShownOnce)
{
    MessageTopLayer top;
    topLayer = &top;
    make(4, "Builder", 10);
    EXPECT_TRUE(unlockAchievement(4));
    EXPECT_TRUE(unlockAchievement(4));  // already unlocked: nothing again
    EXPECT_EQ(recorded, std::vector<int32_t>{4});
    EXPECT_EQ(log.lines, std::vector<std::string>{"512 4 grp.Builder Builder 6"});
    EXPECT_EQ(network.reports, std::vector<std::string>{"grp.Builder 100"});
    EXPECT_EQ(top.messages, std::vector<std::string>{"Achievement Unlocked: Builder | 513 | 2.000000"});

    // Without a top layer the unlock still counts, silently.
    topLayer = nullptr;
    make(5, "Quiet", 1);
    EXPECT_TRUE(unlockAchievement(5));
    EXPECT_EQ(recorded, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(top.messages.size(), 1u);

    // An id that was never registered is refused without an event; the two logged lines are from
    // ids 4 and 5.
    EXPECT_FALSE(unlockAchievement(77));
    EXPECT_EQ(findAchievement(77), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(GameAchievementTest, TrackedValuesReachTheirTargetsEitherWay)
{
    struct Case {
        const char* what;
        int32_t target;
        bool higherIsBetter;
        int32_t watched;
        bool reached;
        float progress;
    };
    const Case cases[] = {
        {"half way up", 10, true, 5, false, 0.5f},
        {"up to the target", 10, true, 10, true, 1.0f},
        {"beyond it, capped", 10, true, 25, true, 1.0f},
        {"down to it, capped", 60, false, 45, true, 1.0f},
        {"still above it", 60, false, 120, false, 0.5f},
        {"no target", -1, true, 1000, false, 0.0f},
    };
    int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameAchievement* a = make(id++, c.what, c.target);
        a->higherIsBetter = c.higherIsBetter ? 1 : 0;
        int32_t watched = c.watched;
        EXPECT_FALSE(a->isReached()) << "not tracking yet";
        EXPECT_EQ(a->getProgress(), 0.0f);
        a->track(&watched);
        EXPECT_EQ(a->isReached(), c.reached);
        // For a higher-is-better target the progress is watched / target, so 5 of 10 is 0.5 and 25
        // of 10 is capped at 1. Otherwise the ratio is turned round: 60 / 120 is 0.5 and 60 / 45
        // is capped at 1.
        EXPECT_FLOAT_EQ(a->getProgress(), c.progress);
        EXPECT_FLOAT_EQ(a->getDisplayProgress(), c.progress);
        EXPECT_EQ(a->update(), c.reached);
        EXPECT_EQ(a->unlocked != 0, c.reached);
        EXPECT_FALSE(a->update()) << "an unlocked achievement updates to false";
    }
    // Ids count up from 0 in table order, so these are the three rows that reach their target.
    EXPECT_EQ(recorded, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(GameAchievementTest, TheWatchedValueIsReadWhenUpdated)
{
    GameAchievement* a = make(0, "Waves", 3);
    int32_t waves = 0;
    a->track(&waves);
    // The loop counter is the tracked variable itself. It leaves the loop as 3, the target, so the
    // next update unlocks.
    for (waves = 1; waves < 3; ++waves)
        EXPECT_FALSE(a->update()) << waves;
    EXPECT_TRUE(a->update());
    EXPECT_EQ(network.reports.size(), 1u);
}

TEST_F(GameAchievementTest, TheRegistryOwnsReplacesAndRecreatesItsAchievements)
{
    EXPECT_EQ(GameAchievement(3).getIntProperty("gameLevel"), -1);
    const GameAchievement test(12908);
    EXPECT_EQ(test.name, "test");
    EXPECT_EQ(test.idName, "TEST_ACHIEVEMENT");
    EXPECT_EQ(test.description, "this is a test");
    EXPECT_EQ(test.target, -1);
    EXPECT_EQ(std::string(test.getClassName()), "GameAchievement");

    GameAchievement* first = make(2, "First", 5);
    GameAchievement* second = make(2, "Second", 5);
    EXPECT_TRUE(first->isReleased());
    EXPECT_EQ(findAchievement(2), second);
    EXPECT_EQ(achievementRegistry().size(), 1u);

    // createAchievements empties the registry and lets the hook fill it.
    static int created = 0;
    createAchievementsHook = [] {
        ++created;
        registerAchievement(new GameAchievement(9));
    };
    createAchievements();
    createAchievementsHook = nullptr;
    EXPECT_TRUE(second->isReleased());
    EXPECT_EQ(created, 1);
    ASSERT_EQ(achievementRegistry().size(), 1u);
    EXPECT_NE(findAchievement(9), nullptr);
}

TEST_F(GameAchievementTest, ReportingAgainSendsOnlyTheUnlockedOnesWhenSignedIn)
{
    make(0, "Zero", 1);
    // Set directly, so no unlock runs and nothing is reported yet.
    make(1, "One", 1)->unlocked = 1;
    make(2, "Two", 1)->unlocked = 1;
    reportUnlockedAchievements();
    EXPECT_TRUE(network.reports.empty()) << "nobody signed in";
    network.loggedIn = true;
    reportUnlockedAchievements();
    EXPECT_EQ(network.reports, (std::vector<std::string>{"grp.One 100", "grp.Two 100"}));
}

} // namespace
