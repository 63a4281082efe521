#include "velmar/services/IGameNetwork.h"

IGameNetwork::IGameNetwork()
{
    className = "IGameNetwork";
}

IGameNetwork::~IGameNetwork() = default;

bool IGameNetwork::isInOnlineMatch()
{
    return false;
}

bool IGameNetwork::isInGame()
{
    return false;
}

std::string IGameNetwork::getServiceName()
{
    return "The Game Network";
}

IGameNetwork* getGameNetwork()
{
    // Never destroyed: the game may ask whether a match runs until the very end.
    static auto* instance = new IGameNetwork();
    return instance;
}

IGameNetwork* currentGameNetwork = getGameNetwork();
