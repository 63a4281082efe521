/*
 * Keeps the achievement targets, records unlocks in the current player's profile and passes them
 * on. unlockAchievementsReached hands the reached ids to unlockAchievement, which writes the
 * profile, then dispatches the event and plays the sound. reportUnlockedAchievements reads the
 * same profile map, while the registry holds only ids and targets.
 */
#include "game/progress/Achievements.h"

#include "game/progress/PlayerProgress.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Character levels (0-2), survived waves (3-5), base size (6), seconds
// survived in a quickstart game (7-9).
constexpr int32_t kTargets[kAchievementCount] = {15, 50, 100, 10, 20, 60, 5000, 600, 1200, 3600};

} // namespace

int32_t getAchievementTarget(int32_t id)
{
    return id >= 0 && id < kAchievementCount ? kTargets[id] : -1;
}

bool unlockAchievement(int32_t id)
{
    if (getAchievementTarget(id) < 0)
        return false;
    // operator[] adds a locked entry the first time an id is seen, and the reference writes
    // straight into the profile.
    bool& unlocked = currentPlayerProfile().achievements[id];
    if (unlocked)
        return true;
    // Set before the dispatch, so a listener that asks about or unlocks the same id again finds it
    // done.
    unlocked = true;
    achievementsDispatcher().dispatchEvent(kAchievementUnlockedEvent);
    playSound("level_up.wav");
    return true;
}

bool isAchievementUnlocked(int32_t id)
{
    const auto& achievements = currentPlayerProfile().achievements;
    // find, unlike operator[], adds no entry for an id that was only asked about.
    auto found = achievements.find(id);
    return found != achievements.end() && found->second;
}

void unlockAchievementsReached(const int32_t* ids, int32_t count, float value)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t target = getAchievementTarget(ids[i]);
        if (target >= 0 && value >= static_cast<float>(target))
            unlockAchievement(ids[i]);
    }
}

EventDispatcher& achievementsDispatcher()
{
    // Allocated once and never deleted, so the reference stays valid until the process ends.
    static EventDispatcher* dispatcher = new EventDispatcher();
    return *dispatcher;
}

std::map<int32_t, GameAchievement>& achievementRegistry()
{
    static auto* registry = new std::map<int32_t, GameAchievement>();
    return *registry;
}

void createAchievements()
{
    std::map<int32_t, GameAchievement>& registry = achievementRegistry();
    registry.clear();
    for (int32_t id = 0; id < kAchievementCount; ++id)
        registry[id] = GameAchievement{id, kTargets[id]};
}

void reportUnlockedAchievements()
{
    IGameNetwork* network = currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
    if (!network->isSupported() || !network->isLoggedIn(false))
        return;
    for (const auto& [id, unlocked] : currentPlayerProfile().achievements)
        if (unlocked)
            network->reportAchievement(std::to_string(id), 100.0f);
}
