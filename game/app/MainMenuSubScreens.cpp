// The sub-screen each id of the main menu shows.
#include "game/app/EquipScreen.h"
#include "game/app/LoadGameScreen.h"
#include "game/app/MainMenu.h"
#include "game/app/MainMenuScreen.h"
#include "game/app/MapVoteScreen.h"
#include "game/app/PlayerVoteScreen.h"
#include "game/app/SelectGameModeScreen.h"

MenuSubLayer* MainMenu::createSubScreen(int16_t subScreen)
{
    switch (subScreen) {
    case kTitle:
        return new MainMenuScreen();
    case kGameMode:
        return new SelectGameModeScreen();
    case kEquip:
        return new EquipScreen();
    case kMapVote:
        return new MapVoteScreen();
    case kOptionsVote:
        return new PlayerVoteScreen();
    // Each owner adds its screen's case: kSavedGames (LoadGameScreen),
    // kMapVote (MapVoteScreen), kOptionsVote (PlayerVoteScreen), kEquip (EquipScreen).
    case kSavedGames:
        return new LoadGameScreen();
    default:
        return nullptr;
    }
}
