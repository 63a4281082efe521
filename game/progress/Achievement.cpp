/*
 * Holds the fixed table of achievements and fills each Achievement object from the row whose index
 * is its id. createGameAchievements puts the local creator function into createAchievementsHook
 * and then calls createAchievements. Afterwards unlockAchievementsReached compares a value with
 * the targets of the objects that findAchievement returns.
 */
#include "game/progress/Achievement.h"

namespace {

struct AchievementRow {
    const char* idName;
    const char* name;
    int32_t target;
};

// A row's position is its achievement id, so the rows must keep their order.
constexpr AchievementRow kAchievements[kGameAchievementCount] = {
    {"grp.ACH_CHARACTER_LEVEL_1", "Recruit", 15},
    {"grp.ACH_CHARACTER_LEVEL_2", "Veteran", 50},
    {"grp.ACH_CHARACTER_LEVEL_3", "General", 100},
    {"grp.ACH_SURVIVAL_WAVE_1", "Survivor", 10},
    {"grp.ACH_SURVIVAL_WAVE_2", "Architect", 20},
    {"grp.ACH_SURVIVAL_WAVE_3", "Conqueror", 60},
    {"grp.ACH_BIG_BASE", "Big Cindervale", 5000},
    {"grp.ACH_QUICKSTART_TIME_1", "Fortified", 600},
    {"grp.ACH_QUICKSTART_TIME_2", "Stronghold", 1200},
    {"grp.ACH_QUICKSTART_TIME_3", "Indestructible", 3600},
};

void createTheGameAchievements()
{
    for (int32_t id = 0; id < kGameAchievementCount; ++id)
        registerAchievement(new Achievement(id));
}

} // namespace

Achievement::Achievement(int32_t id) : GameAchievement(id)
{
    className = "Achievement";
    achievementUnlockSound() = "level_up.wav";
    Achievement::loadInfo();
}

void Achievement::loadInfo()
{
    name.clear();
    idName.clear();
    description.clear();
    // Resetting first leaves an unknown id with target -1, which unlockAchievementsReached skips.
    target = -1;
    if (id < 0 || id >= kGameAchievementCount)
        return;
    const AchievementRow& row = kAchievements[id];
    idName = row.idName;
    name = row.name;
    target = row.target;
}

float Achievement::getDisplayProgress()
{
    return isTracking() ? getProgress() : -1.0f;
}

void createGameAchievements()
{
    createAchievementsHook = &createTheGameAchievements;
    createAchievements();
}

void unlockAchievementsReached(const int32_t* ids, int32_t count, int32_t value)
{
    for (int32_t i = 0; i < count; ++i) {
        const GameAchievement* achievement = findAchievement(ids[i]);
        // A value of 20 with ids 3, 4 and 5 unlocks 3 and 4 (targets 10 and 20) but not 5 (60).
        if (achievement != nullptr && achievement->target >= 0 && value >= achievement->target)
            unlockAchievement(ids[i]);
    }
}
