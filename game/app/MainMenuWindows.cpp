// The windows the main menu owns and the actions that open them. Each owned
// window is made once here and registered with the menu's layer.
#include "game/app/MainMenu.h"

#include "game/app/Application.h"
#include "game/app/LocalMatch.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/multiplayer/MultiplayerWindow.h"
#include "game/progress/IAPWindow.h"
#include "game/windows/CraftingModWindow.h"
#include "game/windows/CraftingWindow.h"
#include "game/windows/GameTutorialWindow.h"
#include "game/windows/OptionsWindow.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/AdWindow.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr const char* kStoreUnavailable = "The store is not available.";
constexpr const char* kGuideUnavailable = "The guide is not available.";
constexpr const char* kOwnStorePage = "cindervale";

void tellUnavailable(const char* text)
{
    if (topLayer != nullptr)
        topLayer->showAlertMessage(text, -1);
}

}  // namespace

void MainMenu::createWindows()
{
    // Each owner adds the line that makes its window, for example:
    //   craftingWindow = new CraftingWindow();
    storeWindow = new IAPWindow();
    auto* mods = new CraftingModWindow();
    craftingModWindow = mods;
    craftingWindow = new CraftingWindow(mods);
    optionsWindow = new OptionsWindow(false);
    multiplayerWindow = new MultiplayerWindow();
    adWindow = new AdWindow(std::string(), std::string());
    for (Window* window : std::initializer_list<Window*>{storeWindow, optionsWindow, craftingWindow, craftingModWindow,
                                                       multiplayerWindow, adWindow})
        if (window != nullptr)
            addWindow(window);
}

void MainMenu::runAction(int16_t action)
{
    switch (action) {
    case kActionProfiles:
        openProfiles();
        break;
    case kActionCraft:
        if (craftingWindow != nullptr)
            craftingWindow->show(true, -1);
        break;
    case kActionOptions:
        openOptionsWindow();
        break;
    case kActionStore:
        openStoreAt(0, std::string());
        break;
    case kActionGuide:
        showGuide();
        break;
    case kActionRate:
        if (INetworking* networking = getNetworking())
            networking->openAppStorePage(kOwnStorePage);
        break;
    default:
        break;
    }
}

void MainMenu::showGuide()
{
    if (currentTutorialWindow == nullptr) {
        tellUnavailable(kGuideUnavailable);
        return;
    }
    currentTutorialWindow->show(true, -1);
}

void MainMenu::placeTutorialPrompt(int16_t subScreen)
{
    // Over the title the prompts sit a little higher than under the other screens' bar.
    clearTutorialPrompts();
    setTutorialPromptPosition(15.0f, screenMetrics.screenHeight - (subScreen == kTitle ? 38.0f : 46.0f), 0.0f);
}

void MainMenu::openStoreAt(int32_t category, const std::string& productName)
{
    auto* store = dynamic_cast<IAPWindow*>(storeWindow);
    if (store == nullptr) {
        tellUnavailable(kStoreUnavailable);
        return;
    }
    store->show(true, -1);
    store->showCategory(category);
    if (!productName.empty())
        store->highlightProduct(productName);
}

bool MainMenu::openLobby(int32_t playerGroup, int32_t minPlayers, int32_t maxPlayers)
{
    // A live in-process session with others starts its match when their
    // count suits the group.
    auto* local = dynamic_cast<LoopbackGameNetwork*>(currentGameNetwork);
    const bool live = local != nullptr && local->isInSession() && !local->hasSessionEnded();
    if (live && !local->getJoinedPlayers().empty()) {
        const auto players = static_cast<int32_t>(local->getJoinedPlayers().size()) + 1;
        if (players < minPlayers || players > maxPlayers)
            return false;
        gameState.gameMode = playerGroup;
        // The network announces the match (19), then starts it (20): the
        // application's handler opens the map vote.
        local->startGame();
        return true;
    }
    // The lobby needs a network that can play, locally or online (the
    // realtime plug-in plays online without the platform's service); without
    // one the local player plays alone.
    auto* lobby = dynamic_cast<GameMultiplayerWindow*>(multiplayerWindow);
    IGameNetwork* network = currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
    if (lobby == nullptr || live || !(network->isSupported() || network->isOnlineSupported()))
        return startLocalMatch(getApplication(), playerGroup);
    lobby->minPlayers = minPlayers;
    lobby->maxPlayers = network->allowsMoreThanTwoPlayers() ? maxPlayers : 2;
    lobby->playerGroup = playerGroup;
    lobby->exactPlayerCount = false;
    gameState.gameMode = playerGroup;
    lobby->show(true, -1);
    return true;
}
