#include "game/app/MainMenu.h"

#include "game/app/Application.h"
#include "velmar/services/IGameNetwork.h"

MainMenu* currentMainMenu = nullptr;

MainMenu::MainMenu(int32_t subScreen)
{
    className = "MainMenu";
    currentMainMenu = this;
    const int16_t first = subScreen < 0 ? kTitle : static_cast<int16_t>(subScreen);
    previousSubScreen = first;
    showSubScreen(first);
}

MainMenu::~MainMenu()
{
    if (currentMainMenu == this)
        currentMainMenu = nullptr;
}

bool MainMenu::isAction(int32_t id)
{
    return (id >= 1 && id <= 5) || id == 11;
}

bool MainMenu::isPreGameSubScreen() const
{
    const int16_t shown = getState();
    return shown == kMapVote || shown == kOptionsVote || shown == kEquip;
}

bool MainMenu::setState(int16_t subScreen)
{
    if (isAction(subScreen)) {
        lastAction = subScreen;
        return false;
    }
    previousSubScreen = getState();
    showSubScreen(subScreen);
    return true;
}

void MainMenu::showSubScreen(int16_t subScreen)
{
    Object::setState(subScreen);
    if (subScreen == kSavedGames && acceptInvitationPending) {
        acceptInvitationPending = false;
        currentGameNetwork->acceptInvite();
    }
}
