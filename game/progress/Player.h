#pragma once
// The game's profile: its settings and control actions, the character's
// level and experience, the saved-game list, the best level per mode and
// difficulty, and the catalogue objects the player unlocked or modified.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/progress/SavedGameInfo.h"
#include "velmar/profile/GamePlayer.h"

// The best level reached in one game mode, per difficulty.
struct ModeProgress {
    int32_t modeId = -1;
    int32_t maxLevelEasy = 0;
    int32_t maxLevelNormal = 0;
    int32_t maxLevelHard = 0;
};

class Player : public GamePlayer {
public:
    Player();
    ~Player() override;

    virtual void refreshSavedGameList();
    virtual void loadSavedGameList();
    virtual void addExperience(int32_t points);
    virtual void setCharacterLevel(int32_t level, bool save, bool announce);
    virtual int32_t getExperienceForLevel(int32_t level);
    virtual void updateModeProgress(int32_t mode);

    void save() override;
    bool load() override;

private:
    // Modes 0-4 from the saved-game list alone.
    void resetModeProgress();
};

// The one Player (set by its constructor, cleared by its destructor; not owning).
Player* currentGamePlayer();

// The format of the game data written by Player::save.
constexpr int32_t kPlayerDataVersion = 6;
// Total experience at which the next level is reached.
int32_t getNextLevelThreshold();

// The entry of a mode, made as {-1, 0, 0, 0} when absent.
ModeProgress& getModeProgress(int32_t mode);
std::map<int32_t, ModeProgress>& modeProgressTable();

// The action's four directional key names joined by spaces; empty when any is unset.
std::string getInputKeyNames(const std::string& action);
