#include "game/progress/PlayerProgress.h"

#include <algorithm>

#include "game/world/GameSession.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/IGraphics.h"

namespace {

struct ProfileModule {
    PlayerProfile profile;
    std::function<void(const PlayerProfile&)> saveHook;
    int32_t saves = 0;
    int32_t storedPlayers = 1;
    std::function<void(int32_t)> tutorialPresenter;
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
    if (module().tutorialPresenter)
        module().tutorialPresenter(tutorial);
    return true;
}

bool isTutorialSeen(int32_t tutorial)
{
    const auto& seen = module().profile.tutorialsSeen;
    auto it = seen.find(tutorial);
    return it != seen.end() && it->second;
}

void markTutorialSeen(int32_t tutorial)
{
    module().profile.tutorialsSeen[tutorial] = true;
}

void setTutorialPresenter(std::function<void(int32_t)> presenter)
{
    module().tutorialPresenter = std::move(presenter);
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
    recordCraftedObjects();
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

int32_t getStoredPlayerCount()
{
    return module().storedPlayers;
}

void setStoredPlayerCount(int32_t count)
{
    module().storedPlayers = count;
}

void applyGraphicsOptions()
{
    if (!graphics)
        return;
    for (const auto& [key, value] : module().profile.graphicsOptions)
        graphics->setOptionValue(key, value);
    graphics->applyOptions();
}

void applyGraphicsQuality()
{
    // Low quality drops the per-vertex light values of the meshes.
    if (!graphics || !graphics->getOption(kVertexLightOptionKey))
        return;
    graphics->setOptionValue(kVertexLightOptionKey, module().profile.graphicsQuality > 0 ? "1" : "0");
    graphics->applyOptions();
}

void applyShadowQuality()
{
    if (graphics)
        graphics->setShadowMode(module().profile.shadowQuality > 0 ? 2 : 0);
}

void setStoredGraphicsOption(const std::string& key, const std::string& value)
{
    module().profile.graphicsOptions[key] = value;
    if (graphics)
        graphics->setOptionValue(key, value);
}
