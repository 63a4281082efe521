/*
 * Carries messages between players of one process through a shared hub, with no sockets. A send
 * copies its bytes into the hub's in-flight queue, once per receiver, and a pump takes out what is
 * due and passes it to the receiver's receiveData. The core knows players by an id made from their
 * number, and the number is read back from that id after the core has renumbered. Disconnecting
 * marks the network as ended, and the next pump takes it out of the hub. Hub and network point at
 * each other, so whichever is destroyed first clears the link.
 */
#include "game/multiplayer/LoopbackGameNetwork.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"

namespace {

// Ids are the number shifted into unsigned range and zero-padded, so byte
// order is number order for every int32.
constexpr const char* kIdPrefix = "loop-";

// The inverse of playerIdFor; number is written only on success. Number 0 has the id
// loop-2147483648, -1 has loop-2147483647 and 1 has loop-2147483649, so flipping the top bit again
// gives the number back.
bool numberFromId(const std::string& id, int32_t& number)
{
    const std::string prefix = kIdPrefix;
    if (id.size() != prefix.size() + 10 || id.compare(0, prefix.size(), prefix) != 0)
        return false;
    char* end = nullptr;
    // Ten digits can spell up to 9999999999, which is past 32 bits, so the value is read wide and
    // checked before it is narrowed.
    const unsigned long long shifted = std::strtoull(id.c_str() + prefix.size(), &end, 10);
    if (end != id.c_str() + id.size() || shifted > 0xffffffffULL)
        return false;
    number = static_cast<int32_t>(static_cast<uint32_t>(shifted) ^ 0x80000000u);
    return true;
}

std::string defaultName(int32_t number)
{
    return "Player " + std::to_string(number);
}

} // namespace

std::string LoopbackGameNetwork::playerIdFor(int32_t number)
{
    char digits[16];
    // Ten digits fit the largest shifted value, 4294967295. Without the zero padding, byte order
    // would no longer be number order.
    std::snprintf(digits, sizeof digits, "%010u", static_cast<uint32_t>(number) ^ 0x80000000u);
    return kIdPrefix + std::string(digits);
}

LoopbackGameNetwork::LoopbackGameNetwork(int32_t localPlayerNumber, const std::string& localName)
    : givenNumber(localPlayerNumber)
{
    className = "LoopbackGameNetwork";
    if (!localPlayer)
        localPlayer = createPlayerRecord();
    localPlayer->playerId = playerIdFor(localPlayerNumber);
    localPlayer->name = localName.empty() ? defaultName(localPlayerNumber) : localName;
    localPlayer->displayName = localPlayer->name;
    localPlayer->playerNumber = localPlayerNumber;
    // In-process sessions keep the engine's own frame rate: the tests and
    // the one-player match were tuned at it.
    setFixedTickOnStart(false);
}

LoopbackGameNetwork::~LoopbackGameNetwork()
{
    if (hub)
        hub->leave(this);
}

bool LoopbackGameNetwork::isInSession()
{
    return session && !ended;
}

bool LoopbackGameNetwork::isInLocalSession()
{
    return isInSession();
}

bool LoopbackGameNetwork::isInOnlineMatch()
{
    return false;
}

bool LoopbackGameNetwork::isInGame()
{
    return isInSession() && inGame;
}

bool LoopbackGameNetwork::isMatchStarting()
{
    return isInSession() && handshakeBegun;
}

std::string LoopbackGameNetwork::getServiceName()
{
    return "Loopback";
}

int32_t LoopbackGameNetwork::getMaxReliableMessageSize()
{
    const int32_t own = IGameNetwork::getMaxReliableMessageSize();
    return messageLimit > 0 ? std::min(own, messageLimit) : own;
}

int32_t LoopbackGameNetwork::getMaxUnreliableMessageSize()
{
    const int32_t own = IGameNetwork::getMaxUnreliableMessageSize();
    return messageLimit > 0 ? std::min(own, messageLimit) : own;
}

int32_t LoopbackGameNetwork::getCurrentMessageSizeLimit()
{
    return currentMessageReliable ? getMaxReliableMessageSize() : getMaxUnreliableMessageSize();
}

int32_t LoopbackGameNetwork::getMatchPlayerCount()
{
    return static_cast<int32_t>(joinedPlayers.size());
}

int32_t LoopbackGameNetwork::getConnectedPlayerCount()
{
    return static_cast<int32_t>(joinedPlayers.size());
}

void LoopbackGameNetwork::sendToAll(const uint8_t* data, int32_t length, bool reliable)
{
    if (ended || length < 0 || (length > 0 && !data))
        return;
    // Counted once per send, however many members receive it, and also when there is no hub to
    // carry it.
    sentMessages++;
    if (hub)
        hub->post(this, data, length, reliable, nullptr);
}

void LoopbackGameNetwork::sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                                        bool reliable)
{
    if (ended || length < 0 || (length > 0 && !data))
        return;
    sentMessages++;
    if (hub)
        hub->post(this, data, length, reliable, &ids);
}

void LoopbackGameNetwork::disconnectMatch()
{
    // From here on sends are refused and isInSession is false, though the hub lists this network
    // until its next pump. Outside an endSession call endingReason is 0, so a bare disconnect
    // records reason 0.
    ended = true;
    endReason = endingReason;
    if (hub && std::find(hub->leaving.begin(), hub->leaving.end(), this) == hub->leaving.end())
        hub->leaving.push_back(this);
}

void LoopbackGameNetwork::endSession(int32_t reason)
{
    // The core disconnects (and so ends this transport) only when the session
    // really ends, not while it defers the reason.
    const int32_t outer = endingReason;
    // disconnectMatch reads this while the core's endSession runs. The outer value is put back
    // afterwards, so a nested call does not change the reason of the one around it.
    endingReason = reason;
    IGameNetwork::endSession(reason);
    endingReason = outer;
}

void LoopbackGameNetwork::resetPlayers()
{
    IGameNetwork::resetPlayers();
    // The order is the core's (ids sort in number order); the numbers are the given ones.
    for (auto& [id, player] : numberedPlayers) {
        int32_t number = 0;
        // An id that does not parse leaves that player with the core's number.
        if (player && numberFromId(id, number))
            player->playerNumber = number;
    }
}

void LoopbackGameNetwork::startGame()
{
    if (ended)
        return;
    session = true;
    handshakeBegun = true;
    pendingConnections = 0;
    // The core seeds the synchronised generator with the sum of the start
    // times; here every member already shares the process's seed.
    startTimeSum = getSyncedRandomSeed();
    IGameNetwork::startGame();
    update();
}

void LoopbackGameNetwork::addJoinedPlayer(int32_t number, const std::string& name)
{
    const std::string id = playerIdFor(number);
    if (number == givenNumber || joinedPlayers.count(id) != 0)
        return;
    addPlayer(id, name.empty() ? defaultName(number) : name, -1, false);
    session = true;
    resetPlayers();
}

void LoopbackGameNetwork::removeJoinedPlayer(int32_t number)
{
    const std::string id = playerIdFor(number);
    if (joinedPlayers.count(id) == 0)
        return;
    removeMatchPlayer(id);
    update();
}

void LoopbackGameNetwork::setMessageLimit(int32_t bytes)
{
    messageLimit = std::max<int32_t>(0, bytes);
}

void LoopbackGameNetwork::sendOutgoing()
{
    if (!outgoing.empty() && isInGame())
        sendTurnMessage();
}

LoopbackHub::~LoopbackHub()
{
    // A network may outlive the hub; with its pointer cleared, its destructor does not call leave
    // on a hub that is gone.
    for (LoopbackGameNetwork* member : members)
        member->hub = nullptr;
}

void LoopbackHub::join(LoopbackGameNetwork* network)
{
    if (!network || network->ended || std::find(members.begin(), members.end(), network) != members.end())
        return;
    // A network sits in one hub at a time, so the members of the old hub see it depart first.
    if (network->hub)
        network->hub->leave(network);
    // The newcomer is not in members yet, so it is not paired with itself. With 1 and 2 inside,
    // joining 3 adds 3 to both of them, and 1 and 2 to 3.
    for (LoopbackGameNetwork* member : members) {
        member->addJoinedPlayer(network->givenNumber, network->localPlayer->name);
        network->addJoinedPlayer(member->givenNumber, member->localPlayer->name);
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
    const int32_t number = network->givenNumber;
    // Both directions go: what it sent and what was on its way to it.
    std::erase_if(inFlight, [number](const Message& message) { return message.from == number || message.to == number; });
    const std::string id = LoopbackGameNetwork::playerIdFor(number);
    // A copy is walked because update dispatches events, and a handler that joins or leaves a
    // network would change members under the loop.
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members)) {
        member->removeMatchPlayer(id);
        member->update();
    }
}

void LoopbackHub::startGame()
{
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members))
        member->startGame();
}

LoopbackGameNetwork* LoopbackHub::findMember(int32_t number) const
{
    for (LoopbackGameNetwork* member : members)
        if (member->givenNumber == number)
            return member;
    return nullptr;
}

void LoopbackHub::post(LoopbackGameNetwork* from, const uint8_t* data, int32_t length, bool reliable,
                       const std::vector<std::string>* ids)
{
    for (LoopbackGameNetwork* member : members) {
        if (member == from)
            continue;
        if (ids && std::find(ids->begin(), ids->end(), member->localPlayer->playerId) == ids->end())
            continue;
        // Each receiver gets its own copy and its own question to the filter, so one send can
        // reach one member and be lost for another.
        Message message;
        message.from = from->givenNumber;
        message.to = member->givenNumber;
        message.bytes.assign(data, data + length);
        message.reliable = reliable;
        const int32_t fate = filter ? filter(message) : 0;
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
    // leave erases from leaving, so the loop needs a copy. Departures come before the sends, so
    // the messages still in flight to or from these networks are gone before delivery.
    for (LoopbackGameNetwork* network : std::vector<LoopbackGameNetwork*>(leaving))
        leave(network);
    leaving.clear();
    // A pump is one update step: turn messages are stamped with the frame counter.
    ++frameCount;
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members))
        member->sendOutgoing();

    // Receivers may send while they read; what they write goes out at the next pump.
    std::vector<Message> due;
    // A message given a delay of 2 by the filter and posted just above drops to 1 in this pump and
    // to 0 in the next, and is delivered in the one after that.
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
        // An earlier delivery in this loop may have led to the receiver leaving, and leave clears
        // only inFlight, not due, so the receiver is looked up when its message comes up.
        LoopbackGameNetwork* target = findMember(message.to);
        if (!target)
            continue;
        target->receiveData(LoopbackGameNetwork::playerIdFor(message.from), message.bytes.data(),
                            static_cast<int32_t>(message.bytes.size()));
        delivered++;
    }
    for (LoopbackGameNetwork* member : std::vector<LoopbackGameNetwork*>(members))
        member->update();
    return delivered;
}
