#include "game/multiplayer/LoopbackGameNetwork.h"

#include <algorithm>
#include <cstring>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ErrorLog.h"

LoopbackGameNetwork::LoopbackGameNetwork(int32_t localPlayerNumber, const std::string& localName)
{
    className = "LoopbackGameNetwork";
    localPlayer.playerNumber = localPlayerNumber;
    localPlayer.name = localName.empty() ? "Player " + std::to_string(localPlayerNumber) : localName;
}

LoopbackGameNetwork::~LoopbackGameNetwork()
{
    if (hub)
        hub->detach(this);
}

bool LoopbackGameNetwork::isInOnlineMatch()
{
    return false;
}

bool LoopbackGameNetwork::isInGame()
{
    return game && !ended;
}

bool LoopbackGameNetwork::isInSession()
{
    return session && !ended;
}

std::string LoopbackGameNetwork::getServiceName()
{
    return "Loopback";
}

GNPlayer* LoopbackGameNetwork::getLocalPlayer()
{
    return &localPlayer;
}

std::vector<GNPlayer*> LoopbackGameNetwork::getJoinedPlayers()
{
    std::vector<GNPlayer*> players;
    players.reserve(joined.size());
    for (auto& player : joined)
        players.push_back(player.get());
    return players;
}

GNPlayer* LoopbackGameNetwork::getPlayerByNumber(int32_t number)
{
    if (number == localPlayer.playerNumber)
        return &localPlayer;
    for (auto& player : joined)
        if (player->playerNumber == number)
            return player.get();
    return nullptr;
}

GNPlayer* LoopbackGameNetwork::getPlayerByNumber(int32_t number, bool includeDeparted)
{
    if (GNPlayer* player = getPlayerByNumber(number); player || !includeDeparted)
        return player;
    // The latest to have left under that number.
    for (auto it = departed.rbegin(); it != departed.rend(); ++it)
        if ((*it)->playerNumber == number)
            return it->get();
    return nullptr;
}

void LoopbackGameNetwork::endSession(int32_t reason)
{
    if (ended)
        return;
    ended = true;
    endReason = reason;
    outgoing.clear();
    outgoingReliable = false;
    if (hub)
        hub->leaving.push_back(this);
    DataEvent event(kSessionEndedEvent, this);
    event.intValues["reason"] = reason;
    dispatchEventObject(&event);
}

int32_t LoopbackGameNetwork::getOutgoingSize()
{
    return static_cast<int32_t>(outgoing.size());
}

bool LoopbackGameNetwork::writeOutgoing(const void* bytes, int32_t size, bool reliable)
{
    if (size < 0 || (size > 0 && !bytes))
        return false;
    if (static_cast<int64_t>(outgoing.size()) + size > messageLimit)
        return false;
    const auto* begin = static_cast<const uint8_t*>(bytes);
    outgoing.insert(outgoing.end(), begin, begin + size);
    outgoingReliable = outgoingReliable || reliable;
    return true;
}

void LoopbackGameNetwork::patchOutgoing(int32_t offset, const void* bytes, int32_t size)
{
    if (offset < 0 || size < 0 || !bytes || static_cast<int64_t>(offset) + size > static_cast<int64_t>(outgoing.size())) {
        logError(__FILE__, __func__, __LINE__, "patch of %d bytes at %d outside the %d bytes written", size, offset,
                 static_cast<int32_t>(outgoing.size()));
        return;
    }
    std::memcpy(outgoing.data() + offset, bytes, static_cast<size_t>(size));
}

void LoopbackGameNetwork::addJoinedPlayer(int32_t number, const std::string& name)
{
    if (getPlayerByNumber(number))
        return;
    auto player = std::make_unique<GNPlayer>();
    player->playerNumber = number;
    player->name = name.empty() ? "Player " + std::to_string(number) : name;
    joined.push_back(std::move(player));
    session = true;
}

void LoopbackGameNetwork::removeJoinedPlayer(int32_t number)
{
    auto it = std::find_if(joined.begin(), joined.end(),
                           [number](const std::unique_ptr<GNPlayer>& player) { return player->playerNumber == number; });
    if (it == joined.end())
        return;
    departed.push_back(std::move(*it));
    joined.erase(it);
    DataEvent event(kPlayerLeftEvent, this);
    event.intValues["playerNumber"] = number;
    dispatchEventObject(&event);
}

void LoopbackGameNetwork::startGame()
{
    if (ended)
        return;
    session = true;
    game = true;
    dispatchEvent(kGameStartingEvent, this);
}

void LoopbackGameNetwork::setMessageLimit(int32_t bytes)
{
    messageLimit = std::max<int32_t>(0, bytes);
}

void LoopbackGameNetwork::sendOutgoing()
{
    if (outgoing.empty() || ended)
        return;
    std::vector<uint8_t> message;
    message.swap(outgoing);
    bool reliable = outgoingReliable;
    outgoingReliable = false;
    sentMessages++;
    transmit(message, reliable);
}

void LoopbackGameNetwork::service()
{
    sendOutgoing();
}

void LoopbackGameNetwork::deliverIncoming(int32_t sender, const uint8_t* bytes, int32_t size)
{
    if (ended || size < 0 || (size > 0 && !bytes))
        return;
    DataEvent event(kDataEvent, this);
    event.intValues["playerNumber"] = sender;
    event.intValues["dataSize"] = size;
    event.pointerValues["data"] = const_cast<uint8_t*>(bytes);
    dispatchEventObject(&event);
}

void LoopbackGameNetwork::transmit(const std::vector<uint8_t>& bytes, bool reliable)
{
    if (hub)
        hub->post(this, bytes, reliable);
}

LoopbackHub::~LoopbackHub()
{
    for (LoopbackGameNetwork* member : members)
        member->hub = nullptr;
}

void LoopbackHub::join(LoopbackGameNetwork* network)
{
    if (!network || std::find(members.begin(), members.end(), network) != members.end())
        return;
    if (network->hub)
        network->hub->leave(network);
    for (LoopbackGameNetwork* member : members) {
        member->addJoinedPlayer(network->localPlayer.playerNumber, network->localPlayer.name);
        network->addJoinedPlayer(member->localPlayer.playerNumber, member->localPlayer.name);
    }
    network->hub = this;
    network->session = true;
    members.push_back(network);
}

void LoopbackHub::leave(LoopbackGameNetwork* network)
{
    auto it = std::find(members.begin(), members.end(), network);
    if (it == members.end())
        return;
    members.erase(it);
    network->hub = nullptr;
    leaving.erase(std::remove(leaving.begin(), leaving.end(), network), leaving.end());
    int32_t number = network->localPlayer.playerNumber;
    std::erase_if(inFlight, [number](const Message& message) { return message.from == number || message.to == number; });
    for (LoopbackGameNetwork* member : members)
        member->removeJoinedPlayer(number);
}

void LoopbackHub::detach(LoopbackGameNetwork* network)
{
    leave(network);
}

void LoopbackHub::startGame()
{
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members))
        member->startGame();
}

LoopbackGameNetwork* LoopbackHub::findMember(int32_t number) const
{
    for (LoopbackGameNetwork* member : members)
        if (member->localPlayer.playerNumber == number)
            return member;
    return nullptr;
}

void LoopbackHub::post(LoopbackGameNetwork* from, const std::vector<uint8_t>& bytes, bool reliable)
{
    for (LoopbackGameNetwork* member : members) {
        if (member == from)
            continue;
        Message message;
        message.from = from->localPlayer.playerNumber;
        message.to = member->localPlayer.playerNumber;
        message.bytes = bytes;
        message.reliable = reliable;
        int32_t fate = filter ? filter(message) : 0;
        if (fate < 0) {
            dropped++;
            continue;
        }
        message.delay = fate;
        inFlight.push_back(std::move(message));
    }
}

int32_t LoopbackHub::pump()
{
    for (LoopbackGameNetwork* network : std::vector<LoopbackGameNetwork*>(leaving))
        leave(network);
    leaving.clear();
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members))
        member->sendOutgoing();

    // Receivers may send while they read; what they write goes out at the next pump.
    std::vector<Message> due;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it->delay <= 0) {
            due.push_back(std::move(*it));
            it = inFlight.erase(it);
        } else {
            it->delay--;
            ++it;
        }
    }
    int32_t delivered = 0;
    for (const Message& message : due) {
        LoopbackGameNetwork* target = findMember(message.to);
        if (!target)
            continue;
        target->deliverIncoming(message.from, message.bytes.data(), static_cast<int32_t>(message.bytes.size()));
        delivered++;
    }
    return delivered;
}
