#include "game/world/GameSession.h"

#include "velmar/services/IGameNetwork.h"

int32_t sessionPlayerCount = 1;
bool savedGamePending = false;

bool isMultiplayerGame()
{
    return sessionPlayerCount > 1 || getGameNetwork()->isInGame();
}
