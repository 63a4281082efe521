// The application's frame: the lockstep turn loop on the game screen, the
// engine's own frame step elsewhere.
#include "game/app/Application.h"

#include "game/app/TurnLoop.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/GameSession.h"
#include "game/world/TurnEngine.h"

void Application::update()
{
    if (getState() != ScreenGame) {
        updateGame();
        VelmarApplication::update();
        deleteQueuedBlocks();
        pruneOldTurns();
        return;
    }
    VelmarApplication::update();
    turnLoop->runFrame();
}
