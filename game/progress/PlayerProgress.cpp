/*
 * Gives other game code plain functions for the current player's level, experience and best
 * levels. It owns the single PlayerProfile and the save counter, while level changes and the mode
 * table stay with Player, reached through its accessors.
 */
#include "game/progress/PlayerProgress.h"

#include "game/progress/Player.h"
#include "game/world/GameSession.h"

namespace {

int32_t& saveCount()
{
    static int32_t saves = 0;
    return saves;
}

}  // namespace

PlayerProfile& currentPlayerProfile()
{
    // One object serves every Player in turn, so references to its fields stay valid when the
    // Player is replaced.
    static PlayerProfile* profile = new PlayerProfile();
    return *profile;
}

void resetCurrentPlayer()
{
    // A new object: nothing of the old one's bindings survives.
    setCurrentPlayer(new Player());
    selectPlayer(std::string());
    // Cleared last, so saves counted during the switch don't show afterwards.
    saveCount() = 0;
}

int32_t getPlayerCharacterLevel()
{
    return currentPlayerProfile().characterLevel;
}

void addPlayerExperience(int32_t points)
{
    // Without a Player the points are dropped.
    if (Player* player = currentGamePlayer())
        player->addExperience(points);
}

bool recordBestLevel(int32_t mode, int32_t difficulty, int32_t level)
{
    ModeProgress& progress = getModeProgress(mode);
    int32_t* best = nullptr;
    if (difficulty == DifficultyNormal)
        best = &progress.maxLevelNormal;
    else if (difficulty == DifficultyEasier)
        best = &progress.maxLevelEasy;
    else if (difficulty == DifficultyHard)
        best = &progress.maxLevelHard;
    // An unknown difficulty leaves best null, and an equal level is no improvement: 7 against a
    // stored 7 returns false.
    if (best == nullptr || level <= *best)
        return false;
    // A lookup made the entry; it belongs to this mode now.
    progress.modeId = mode;
    *best = level;
    return true;
}

int32_t getBestLevel(int32_t mode, int32_t difficulty)
{
    const auto& table = modeProgressTable();
    // Uses find because getModeProgress would add an entry for a mode that is merely asked about.
    auto it = table.find(mode);
    if (it == table.end())
        return 0;
    switch (difficulty) {
    case DifficultyNormal:
        return it->second.maxLevelNormal;
    case DifficultyEasier:
        return it->second.maxLevelEasy;
    case DifficultyHard:
        return it->second.maxLevelHard;
    default:
        return 0;
    }
}

int32_t getStoredPlayerCount()
{
    return static_cast<int32_t>(listPlayers().size());
}

int32_t getPlayerSaveCount()
{
    return saveCount();
}

void countPlayerSave()
{
    ++saveCount();
}
