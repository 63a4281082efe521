#include "game/progress/PlayerProgress.h"

#include <algorithm>

#include "game/world/GameSession.h"

namespace {

struct ProfileModule {
    PlayerProfile profile;
    std::function<void(const PlayerProfile&)> saveHook;
    int32_t saves = 0;
};

ProfileModule& module()
{
    static ProfileModule* state = new ProfileModule();
    return *state;
}

} // namespace

PlayerProfile& currentPlayerProfile()
{
    return module().profile;
}

void resetCurrentPlayer()
{
    module().profile = PlayerProfile{};
    module().saves = 0;
}

void selectPlayer(const std::string& name)
{
    resetCurrentPlayer();
    module().profile.name = name;
}

int32_t getPlayerCharacterLevel()
{
    return module().profile.characterLevel;
}

void addPlayerExperience(int32_t points)
{
    module().profile.experience += points;
}

bool showTutorialOnce(int32_t tutorial, bool force)
{
    if (!force && isMultiplayerGame())
        return false;
    bool& seen = module().profile.tutorialsSeen[tutorial];
    if (seen)
        return false;
    seen = true;
    return true;
}

bool recordBestLevel(int32_t mode, int32_t difficulty, int32_t level)
{
    int32_t& best = module().profile.bestLevels[mode][difficulty];
    if (level <= best)
        return false;
    best = level;
    return true;
}

int32_t getBestLevel(int32_t mode, int32_t difficulty)
{
    const auto& levels = module().profile.bestLevels;
    auto byMode = levels.find(mode);
    if (byMode == levels.end())
        return 0;
    auto byDifficulty = byMode->second.find(difficulty);
    return byDifficulty == byMode->second.end() ? 0 : byDifficulty->second;
}

void saveCurrentPlayer()
{
    ProfileModule& m = module();
    ++m.saves;
    if (m.saveHook)
        m.saveHook(m.profile);
}

void setPlayerSaveHook(std::function<void(const PlayerProfile&)> hook)
{
    module().saveHook = std::move(hook);
}

int32_t getPlayerSaveCount()
{
    return module().saves;
}
