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

bool IGameNetwork::isInSession()
{
    return false;
}

bool IGameNetwork::isSupported()
{
    return false;
}

bool IGameNetwork::isLoggedIn(int32_t)
{
    return false;
}

void IGameNetwork::showLeaderboard(const std::string&, int32_t) {}

void IGameNetwork::showAchievements() {}

void IGameNetwork::reportAchievement(int32_t, float) {}

std::string IGameNetwork::getServiceName()
{
    return "The Game Network";
}

GNPlayer* IGameNetwork::getLocalPlayer()
{
    return nullptr;
}

std::vector<GNPlayer*> IGameNetwork::getJoinedPlayers()
{
    return {};
}

GNPlayer* IGameNetwork::getPlayerByNumber(int32_t)
{
    return nullptr;
}

GNPlayer* IGameNetwork::getPlayerByNumber(int32_t number, bool)
{
    return getPlayerByNumber(number);
}

void IGameNetwork::endSession(int32_t) {}

int32_t IGameNetwork::getOutgoingSize()
{
    return 0;
}

// Without a session there is nobody to send to.
bool IGameNetwork::writeOutgoing(const void*, int32_t, bool)
{
    return false;
}

void IGameNetwork::patchOutgoing(int32_t, const void*, int32_t) {}

void IGameNetwork::sendOutgoing() {}

void IGameNetwork::update() {}

void IGameNetwork::service() {}

void IGameNetwork::reportScoreDefault(int32_t) {}

void IGameNetwork::reportScore(int32_t, const std::string&) {}

void IGameNetwork::setGameName(const std::string& name)
{
    gameName = name;
}

void IGameNetwork::login() {}

void IGameNetwork::acceptInvite()
{
    ++acceptedInvites;
}

IGameNetwork* getGameNetwork()
{
    // Never destroyed: the game may ask whether a match runs until the very end.
    static auto* instance = new IGameNetwork();
    return instance;
}

IGameNetwork* currentGameNetwork = getGameNetwork();

void setGameNetwork(IGameNetwork* network)
{
    currentGameNetwork = network ? network : getGameNetwork();
}

int32_t getNetworkLocalPlayerNumber()
{
    GNPlayer* player = currentGameNetwork ? currentGameNetwork->getLocalPlayer() : nullptr;
    return player ? player->playerNumber : 0;
}
