#pragma once

#include <cstdint>
#include <map>

class EventDispatcher;

// The game's achievements 0-9 with their targets. An unlock is recorded in
// the current profile once; later unlocks of the same id change nothing.
constexpr int32_t kAchievementCount = 10;
constexpr int32_t kAchievementUnlockedEvent = 512;

// -1 for an id without an achievement.
int32_t getAchievementTarget(int32_t id);
// False for an unknown id; otherwise whether it is unlocked afterwards. A new
// unlock dispatches kAchievementUnlockedEvent on the achievements dispatcher
// and plays the unlock sound.
bool unlockAchievement(int32_t id);
bool isAchievementUnlocked(int32_t id);
// Each of the ids is unlocked when value has reached its target.
void unlockAchievementsReached(const int32_t* ids, int32_t count, float value);
EventDispatcher& achievementsDispatcher();

// An entry of the achievement registry; the game's own carry their target,
// others -1.
struct GameAchievement {
    int32_t id = 0;
    int32_t target = -1;
};
// By id; empty until createAchievements.
std::map<int32_t, GameAchievement>& achievementRegistry();
// Empties the registry and registers the game's ten achievements by index.
void createAchievements();

// Reports every unlocked achievement to the game network as 100 % complete,
// when the network is supported and the player is logged in.
void reportUnlockedAchievements();
