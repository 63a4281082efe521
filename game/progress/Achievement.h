#pragma once

#include <cstdint>

#include "velmar/profile/GameAchievement.h"

// The game's ten achievements: character levels (0-2), survived waves on
// normal difficulty (3-5), the base size in sandbox (6), seconds survived in a
// quickstart game on normal difficulty (7-9).
constexpr int32_t kGameAchievementCount = 10;
namespace GameAchievementId {
constexpr int32_t kCharacterLevel1 = 0;
constexpr int32_t kSurvivalWave1 = 3;
constexpr int32_t kBigBase = 6;
constexpr int32_t kQuickstartTime1 = 7;
}

class Achievement : public GameAchievement {
public:
    explicit Achievement(int32_t id);

    // Ids outside 0-9 keep empty texts and no target.
    void loadInfo() override;
    // -1 while not tracking.
    float getDisplayProgress() override;
};

// Installs the game's achievements as the creator and creates them.
void createGameAchievements();
// Unlocks each of the ids whose target the value has reached.
void unlockAchievementsReached(const int32_t* ids, int32_t count, int32_t value);
