#include "game/world/GameSession.h"

#include "velmar/services/IGameNetwork.h"

std::list<PlayerRecord> playersList;
bool savedGamePending = false;

bool isMultiplayerGame()
{
    return playersList.size() > 1 || currentGameNetwork->isInSession();
}
