/*
 * Checks the registry of the game's achievements: what createGameAchievements puts into it, how an
 * entry reports progress and when it unlocks. The registry is shared by the process, so the
 * fixture fills it before a test and empties it afterwards. Progress arrives in two ways: through
 * a counter whose address is given to track, or as a value passed to unlockAchievementsReached
 * with the ids it applies to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/progress/Achievement.h"

namespace {

class AchievementTest : public ::testing::Test {
protected:
    void SetUp() override { createGameAchievements(); }
    void TearDown() override
    {
        clearAchievements();
        // Clearing only releases the achievements; the flush has to come after it to free them.
        flushReleasedObjects();
    }
};

TEST_F(AchievementTest, TheGameCreatesItsTenInIdOrder)
{
    std::vector<std::string> rows;
    for (const auto& [id, achievement] : achievementRegistry())
        rows.push_back(std::to_string(id) + " " + achievement->idName + " " + achievement->name + " " +
                       std::to_string(achievement->target) + " " + achievement->getClassName());
    // A row is id, idName, name, target and class name. The last word shows that the entries are
    // the game's own Achievement and not plain GameAchievement objects.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "0 grp.ACH_CHARACTER_LEVEL_1 Recruit 15 Achievement",
                        "1 grp.ACH_CHARACTER_LEVEL_2 Veteran 50 Achievement",
                        "2 grp.ACH_CHARACTER_LEVEL_3 General 100 Achievement",
                        "3 grp.ACH_SURVIVAL_WAVE_1 Survivor 10 Achievement",
                        "4 grp.ACH_SURVIVAL_WAVE_2 Architect 20 Achievement",
                        "5 grp.ACH_SURVIVAL_WAVE_3 Conqueror 60 Achievement",
                        "6 grp.ACH_BIG_BASE Big Cindervale 5000 Achievement",
                        "7 grp.ACH_QUICKSTART_TIME_1 Fortified 600 Achievement",
                        "8 grp.ACH_QUICKSTART_TIME_2 Stronghold 1200 Achievement",
                        "9 grp.ACH_QUICKSTART_TIME_3 Indestructible 3600 Achievement",
                    }));
    EXPECT_EQ(achievementUnlockSound(), "level_up.wav");
    for (const auto& [id, achievement] : achievementRegistry())
        EXPECT_TRUE(achievement->description.empty() && achievement->iconFile.empty() &&
                    achievement->imageFile.empty() && achievement->modelFile.empty())
            << id;

    // Created again, the old ones are released and nothing is unlocked.
    GameAchievement* old = findAchievement(0);
    // Unlocked first, so that the 0 read below can only come from a new object.
    unlockAchievement(0);
    createGameAchievements();
    EXPECT_TRUE(old->isReleased());
    EXPECT_EQ(findAchievement(0)->unlocked, 0);
    EXPECT_EQ(achievementRegistry().size(), 10u);
}

TEST_F(AchievementTest, OtherIdsHaveNoTextsOrTargetAndNeverUnlock)
{
    for (int32_t id : {-1, 10, 12908}) {
        Achievement other(id);
        EXPECT_TRUE(other.name.empty() && other.idName.empty() && other.description.empty()) << id;
        EXPECT_EQ(other.target, -1) << id;
        // Far above the target of -1, so a bare comparison of value and target would unlock here.
        int32_t value = 1000000;
        other.track(&value);
        EXPECT_FALSE(other.update()) << id;
    }
}

TEST_F(AchievementTest, DisplayProgressIsMinusOneUntilTracked)
{
    GameAchievement* waves = findAchievement(GameAchievementId::kSurvivalWave1);
    EXPECT_EQ(waves->getDisplayProgress(), -1.0f);
    int32_t completed = 4;
    waves->track(&completed);
    EXPECT_FLOAT_EQ(waves->getDisplayProgress(), 0.4f);
}

TEST_F(AchievementTest, ReachedTargetsUnlockOnlyTheirOwn)
{
    const int32_t times[] = {7, 8, 9};
    // The targets are 600, 1200 and 3600: 1199 reaches only the first, and 1200 shows that
    // equality is enough.
    unlockAchievementsReached(times, 3, 1199);
    EXPECT_EQ(findAchievement(7)->unlocked, 1);
    EXPECT_EQ(findAchievement(8)->unlocked, 0);
    unlockAchievementsReached(times, 3, 1200);
    EXPECT_EQ(findAchievement(8)->unlocked, 1);
    EXPECT_EQ(findAchievement(9)->unlocked, 0);
    const int32_t unknown[] = {42};
    // An id without an achievement is passed over and adds no entry.
    unlockAchievementsReached(unknown, 1, 1000000);
    EXPECT_EQ(findAchievement(42), nullptr);
}

} // namespace
