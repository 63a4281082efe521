// The messages between game-network peers: the outgoing turn message, the
// player info, the peer list, the receive path with its per-sender checks,
// the host election and the match handshake with its packet-loss probe.

#include <algorithm>
#include <cstring>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/services/Device.h"
#include "velmar/services/GameNetworkMessageHeader.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IReachability.h"

namespace {

// With 100 probes, a count of received probes is also a percentage; checkConnectionQuality relies
// on that when it multiplies matchThreshold by 100.
constexpr int32_t kProbeCount = 100;
// Spreads the probes over 34 calls of updateHandshake: 33 batches of three, then a last one of a
// single probe.
constexpr int32_t kProbesPerFrame = 3;

// Rounds down to whole frames: at 60 frames per second, 15 seconds give 900.
int32_t framesFor(float seconds)
{
    return static_cast<int32_t>(framesPerSecond * seconds);
}

int32_t engineFrame()
{
    return frameCount;
}

std::string cleanName(const std::string& name)
{
    std::string text = name;
    replaceSmartQuotes(text);
    return text;
}

// One peer entry per numbered player, ascending by id (the map's order).
void appendPeerEntries(GameNetworkByteBuffer& buffer, const std::map<std::string, GNPlayer*>& players)
{
    // A null player still gets an entry, with an empty name, because the senders size their
    // buffers from the number of map entries. The id goes first and the name second, the order in
    // which receivePlayerInfoOrPeerList reads them.
    for (const auto& [id, player] : players) {
        buffer.appendTextField(id, kNameFieldSize);
        buffer.appendTextField(player ? player->name : std::string(), kNameFieldSize);
    }
}

int32_t priorityForDeviceCode(int32_t code)
{
    switch (code) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 10:
        return 1;
    case 3:
    case 7:
        return 2;
    case 4:
    case 8:
        return 3;
    case 9:
    case 12:
        return 4;
    case 11:
        return 5;
    case 13:
        return 6;
    // An unlisted code ranks above every listed one, whose highest rank is 6.
    default:
        return 11;
    }
}

// Whether the player outranks a device of that priority and id: a higher
// priority, or the same one and an id that sorts first byte by byte.
bool outranks(int32_t priority, const std::string& id, int32_t ownPriority, const std::string& ownId)
{
    // Both sides of a pair must reach the same verdict on their own, so equal priorities fall back
    // to the ids: at 21 against 21, "A" outranks "B" on either device.
    return priority > ownPriority || (priority == ownPriority && id < ownId);
}

// Runs with the lock held by receiveData, which has already checked that a full header is present.
// Only joined players may send turn data, so a message from a departed one is counted as dropped.
void receiveTurnData(IGameNetwork& net, const std::string& senderId, const GameNetworkMessageHeader& header,
                                   const uint8_t* data, int32_t length)
{
    const int32_t bodyOffset = kMessageHeaderSize + header.extra;
    if (bodyOffset > length || !net.joinedPlayers.count(senderId)) {
        ++net.droppedMessages;
        return;
    }
    const int32_t bodyLength = length - bodyOffset;
    // Reliable messages carry turn -1 and skip the length and order checks. Unreliable ones carry
    // the sender's frame number and must state their exact body length.
    if (header.turn >= 0) {
        if (header.value != bodyLength) {
            ++net.droppedMessages;
            return;
        }
        auto last = net.lastTurnBySender.find(senderId);
        // After turn 500, a 498 or a second 500 is ignored and 501 passes. So at most one
        // unreliable message per sender and frame number gets through.
        if (last != net.lastTurnBySender.end() && header.turn <= last->second)
            return; // stale: an older unreliable message overtaken by a newer one
        net.lastTurnBySender[senderId] = header.turn;
    }
    // The event is dispatched later from update, when the caller's buffer may be gone, so the body
    // is copied. An empty body still gets a one-byte array, which update can free like any other.
    auto* copy = new uint8_t[static_cast<size_t>(std::max(bodyLength, 1))];
    if (bodyLength > 0)
        std::memcpy(copy, data + bodyOffset, static_cast<size_t>(bodyLength));
    GNPlayer* player = net.getPlayer(senderId, true);
    DataEvent* event = net.makeEvent(kGNData);
    event->stringValues["playerId"] = senderId;
    event->pointerValues["data"] = copy;
    event->intValues["dataSize"] = bodyLength;
    event->intValues["playerNumber"] = player ? player->playerNumber : -1;
    net.queueEvent(event);
}

// Handles two layouts: a peer list has its entries right after the header, while a player info has
// a fixed part, then header.extra bytes of game data, then the optional entries. The entries are
// parsed into temporary records first, so a malformed message changes nothing but the drop
// counter. Each record is then either handed to joinedPlayers or deleted here.
void receivePlayerInfoOrPeerList(IGameNetwork& net, const std::string& senderId, const GameNetworkMessageHeader& header,
                                               const uint8_t* data, int32_t length)
{
    const bool peerList = header.kind == kMessagePeerList;
    int32_t entriesOffset = kMessageHeaderSize;
    std::string name;
    int32_t startTime = 0;
    if (!peerList) {
        entriesOffset = kPlayerInfoFixedSize + header.extra;
        if (length < entriesOffset) {
            ++net.droppedMessages;
            return;
        }
        startTime = readLE32(data + kPlayerInfoStartTimeOffset);
        name = readTextField(data + kPlayerInfoNameOffset, kNameFieldSize);
    }
    // Whole entries only; the division ignores any trailing bytes that do not fill one.
    const int32_t entryCount = (length - entriesOffset) / kPeerEntrySize;

    // Only the host this device connected to may tell it who is in the session.
    if (peerList || entryCount > 0) {
        // A player info without entries skips this test, so ordinary players can still introduce
        // themselves. A hosting device, or one with no localHostId, accepts no entries from
        // anyone.
        const bool fromHost = net.isInLocalSession() && net.localSessionMode != kLocalHosting && !net.localHostId.empty() &&
                              senderId == net.localHostId;
        if (!fromHost) {
            ++net.droppedMessages;
            return;
        }
    }

    std::map<std::string, GNPlayer*> records;
    bool malformed = false;
    for (int32_t index = 0; index < entryCount; ++index) {
        const uint8_t* entry = data + entriesOffset + index * kPeerEntrySize;
        const std::string id = readTextField(entry, kNameFieldSize);
        // One empty or repeated id rejects the whole message. A repeated id would also overwrite
        // the pointer to the earlier record and leak it.
        if (id.empty() || records.count(id)) {
            malformed = true;
            break;
        }
        const std::string entryName = readTextField(entry + kNameFieldSize, kNameFieldSize);
        GNPlayer* record = IGameNetwork::createPlayerRecord();
        record->playerId = id;
        record->name = cleanName(entryName);
        record->displayName = record->name;
        // The sender passed the host check, so it gets 100, the priority computeHostPriority gives
        // a local host. For the others, -1 means their player info has not been counted yet, which
        // onMatchPlayerInfo tests. Known priorities have to be read here, before clearPlayers runs
        // below.
        if (id == senderId) {
            record->hostPriority = 100;
        } else {
            GNPlayer* known = net.getPlayer(id, true);
            record->hostPriority = known ? known->hostPriority : -1;
        }
        record->isFriend = false;
        records[id] = record;
    }
    if (malformed) {
        for (auto& [id, record] : records)
            delete record;
        ++net.droppedMessages;
        return;
    }
    // Stored only now, once the entries have proved well formed. The game's extra bytes lie
    // between the fixed part and the first entry.
    if (!peerList)
        net.playerInfoData[senderId] = std::vector<uint8_t>(data + kPlayerInfoFixedSize, data + entriesOffset);
    for (const auto& [id, record] : records)
        net.namesById[id] = record->name;

    if (!records.empty()) {
        // The host builds its list from its numberedPlayers, so the comparison is with the same
        // map here. Equal sizes plus every id found means the same set of players. A player info
        // is not cut short this way, because it still has to start the game and be counted.
        bool unchanged = peerList && records.size() == net.numberedPlayers.size();
        if (unchanged) {
            for (const auto& [id, record] : records) {
                auto numbered = net.numberedPlayers.find(id);
                if (numbered == net.numberedPlayers.end() || !numbered->second ||
                    numbered->second->hostPriority != record->hostPriority || numbered->second->name != record->name) {
                    unchanged = false;
                    break;
                }
            }
        }
        if (unchanged) {
            for (auto& [id, record] : records)
                delete record;
            return;
        }
        // The player set is rebuilt only before the local game starts; afterwards the records are
        // just freed, and a changed peer list still queues its event.
        if (!net.localGameStarted) {
            net.clearPlayers();
            const std::string localId = net.localPlayer ? net.localPlayer->playerId : std::string();
            for (auto& [id, record] : records) {
                net.connectedPeers[id] = record->name;
                // Counts every entry, the local player's included, since this comes before the
                // test that skips the local record.
                ++net.pendingConnections;
                if (id == localId) {
                    delete record; // the local player has its own record
                    continue;
                }
                // Ownership of the record passes to joinedPlayers here.
                net.joinedPlayers[id] = record;
                net.departedPlayers.erase(id);
            }
            net.resetPlayers();
            net.onPlayerConnected();
        } else {
            for (auto& [id, record] : records)
                delete record;
        }
        if (peerList) {
            net.queueEvent(kGNPeersChanged);
            return;
        }
        // Reached only by a player info with entries, which can come only from the connected host.
        net.startLocalGame();
    } else if (peerList) {
        return;
    }
    // In a player info the header's kind field holds the sender's host priority and its value
    // field the match group, as sendPlayerInfo writes them.
    net.onMatchPlayerInfo(senderId, name, header.kind, startTime, header.value);
}

} // namespace

// The size before a write is the offset at which patchOutgoing can later overwrite that write; it
// stays valid until sendTurnMessage empties the buffer.
int32_t IGameNetwork::getOutgoingSize()
{
    return static_cast<int32_t>(outgoing.size());
}

// Appends all the bytes or none. The game can call it several times per message; sendTurnMessage
// later sends the collected bytes as one.
bool IGameNetwork::writeOutgoing(const void* bytes, int32_t length, bool reliable)
{
    if (!inGame || length < 0 || (length > 0 && !bytes))
        return false;
    // Summed in 64 bits so that a huge length cannot overflow and slip under the limit.
    const int64_t total = static_cast<int64_t>(outgoing.size()) + length;
    // With autoReliable, each write decides again for the message as a whole: with an unreliable
    // limit of 960, adding 100 bytes to 900 makes it reliable. Without it, one reliable write
    // marks the message until it is sent, and an unreliable one that grows too big is refused.
    if (autoReliable)
        currentMessageReliable = reliable || total > getMaxUnreliableMessageSize();
    else if (reliable)
        currentMessageReliable = true;
    const int32_t limit = currentMessageReliable ? getMaxReliableMessageSize() : getMaxUnreliableMessageSize();
    if (total > limit)
        return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    outgoing.insert(outgoing.end(), first, first + length);
    return true;
}

// Overwrites bytes already written and never lengthens the message: with 10 bytes written, offset
// 8 takes two bytes but not three.
bool IGameNetwork::patchOutgoing(const void* bytes, int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0 || (length > 0 && !bytes))
        return false;
    if (static_cast<int64_t>(offset) + length > static_cast<int64_t>(outgoing.size()))
        return false;
    if (length > 0)
        std::memcpy(outgoing.data() + offset, bytes, static_cast<size_t>(length));
    return true;
}

void IGameNetwork::sendTurnMessage()
{
    // While players are still being gathered the buffer is kept, not discarded, since receivers in
    // that phase ignore turn data.
    if (pendingConnections >= 1 || outgoing.empty())
        return;
    const int32_t bodyLength = static_cast<int32_t>(outgoing.size());
    GameNetworkByteBuffer buffer(kMessageHeaderSize + bodyLength);
    GameNetworkMessageHeader header;
    header.value = bodyLength;
    header.turn = currentMessageReliable ? -1 : engineFrame();
    header.extra = 0;
    header.kind = kMessageTurnData;
    buffer.appendHeader(header);
    buffer.append(outgoing.data(), bodyLength);
    // The flag is saved and the buffer emptied before the send, so anything written during
    // sendToAll belongs to the next message and is not cleared with this one.
    const bool reliable = currentMessageReliable;
    outgoing.clear();
    currentMessageReliable = false;
    sendToAll(buffer.getData(), buffer.getLength(), reliable);
}

void IGameNetwork::sendPlayerInfo()
{
    ThreadLockHolder held(lock);
    // The priority is the message's kind: before beginHandshake has worked
    // it out (-1) the message would read as turn data.
    if (hostPriority < 0)
        return;
    const int32_t extraLength = static_cast<int32_t>(playerInfoExtra.size());
    if (extraLength > kMaxPlayerInfoExtra) {
        // Every receiver refuses it, and the length field would wrap.
        logError(__FILE__, __func__, __LINE__, "player info data of %d bytes is above the limit of %d; not sent",
                 extraLength, kMaxPlayerInfoExtra);
        return;
    }
    const bool withPeers = isInLocalSession() && localSessionMode == kLocalHosting;
    const int32_t peerBytes = withPeers ? static_cast<int32_t>(numberedPlayers.size()) * kPeerEntrySize : 0;
    GameNetworkByteBuffer buffer(kPlayerInfoFixedSize + extraLength + peerBytes);
    GameNetworkMessageHeader header;
    // A sender of priority 0 puts -1 here, which onMatchPlayerInfo takes as no group.
    header.value = hostPriority >= 1 ? static_cast<int32_t>(requestPlayerGroup) : -1;
    header.turn = -1;
    header.extra = static_cast<uint16_t>(extraLength);
    // The kind field has 16 bits. Without the cap, a priority of 40000 would wrap to -25536 and no
    // longer read as a player info.
    header.kind = static_cast<int16_t>(std::min(hostPriority, 32767));
    buffer.appendHeader(header);
    buffer.appendInt32(matchStartTime);
    buffer.appendTextField(localPlayer ? localPlayer->name : std::string(), kNameFieldSize);
    buffer.append(playerInfoExtra.data(), extraLength);
    // The entries must come last, because the receiver finds them by skipping header.extra bytes
    // after the fixed part.
    if (withPeers)
        appendPeerEntries(buffer, numberedPlayers);
    sendToAll(buffer.getData(), buffer.getLength(), true);
}

void IGameNetwork::sendPeerList()
{
    ThreadLockHolder held(lock);
    if (!isInLocalSession() || localSessionMode != kLocalHosting || numberedPlayers.size() < 2)
        return;
    GameNetworkByteBuffer buffer(kMessageHeaderSize + static_cast<int32_t>(numberedPlayers.size()) * kPeerEntrySize);
    GameNetworkMessageHeader header;
    header.value = -1;
    header.turn = -1;
    header.extra = 0;
    header.kind = kMessagePeerList;
    buffer.appendHeader(header);
    appendPeerEntries(buffer, numberedPlayers);
    sendToAll(buffer.getData(), buffer.getLength(), true);
}

// The order of the tests decides what a message means, because the same header fields serve
// several kinds: handshake start first, then the gathering of players, then turn data, then
// reports and probes. The lock must be recursive, since the methods called here take it again and
// onPlayerConnected calls back into this one.
void IGameNetwork::receiveData(const std::string& senderId, const void* bytes, int32_t length)
{
    ThreadLockHolder held(lock);
    if (!bytes || length < kMessageHeaderSize) {
        ++droppedMessages;
        return;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    const GameNetworkMessageHeader header = GameNetworkMessageHeader::read(data);
    const bool connected = !joinedPlayers.empty() || isInLocalSession();

    if (header.kind == kMessageHandshakeStart) {
        // Only an invited player or a non-host in a custom game answers. Passing true keeps
        // beginHandshake from sending a start message of its own, which would otherwise bounce
        // between the devices.
        if (inviteMatch || (!customGameName.empty() && !isHost))
            beginHandshake(true);
        return;
    }

    if (connected && pendingConnections >= 1) {
        // A kind of zero or more is a host priority and so marks a player info.
        if (header.kind < 0 && header.kind != kMessagePeerList)
            return; // only player infos and peer lists while players are gathered
        if (header.extra > kMaxPlayerInfoExtra) {
            ++droppedMessages;
            return;
        }
        receivePlayerInfoOrPeerList(*this, senderId, header, data, length);
        return;
    }

    if (inGame && !matchmakingViewShown) {
        receiveTurnData(*this, senderId, header, data, length);
        return;
    }

    if (header.kind == kMessageQualityReport) {
        // Only the first report of each sender counts, although updateHandshake on the other side
        // repeats it on every call.
        if (hasPlayerLeft(senderId) || handshakeState == kHandshakeCountdown || qualityReports.count(senderId))
            return;
        auto probes = probesReceived.find(senderId);
        const int32_t received = probes == probesReceived.end() ? 0 : probes->second;
        // Takes the weakest of three figures: the quality so far, the sender's lowest count and
        // the probes received from it. From 100, a report of 95 with 97 probes received gives 95.
        connectionQuality = std::min({connectionQuality, static_cast<int32_t>(header.extra), received});
        qualityReports[senderId] = header.value;
        // Once enough reports are in, the counter gets a positive value, which updateHandshake can
        // count down to zero and so reach the quality check.
        if (static_cast<int32_t>(qualityReports.size()) >= getMatchPlayerCount())
            handshakeCounter = framesFor(1.0f);
        return;
    }

    if (header.kind == kMessageProbe) {
        if (length < kMessageHeaderSize + kProbeNameSize) {
            ++droppedMessages;
            return;
        }
        if (hasPlayerLeft(senderId))
            return;
        auto last = lastProbeBySender.find(senderId);
        // Only rising probe numbers count, so duplicates cannot push the result above the number
        // sent. Arrivals 0, 2, 1 count as two.
        if (last == lastProbeBySender.end() || header.value > last->second) {
            const std::string name = readTextField(data + kMessageHeaderSize, kProbeNameSize);
            namesById[senderId] = name;
            addPlayer(senderId, name, -1, false);
            lastProbeBySender[senderId] = header.value;
            probesReceived[senderId] += 1;
        }
        // Each probe restarts a one-second wait, so the probing phase does not end while a peer's
        // probes are still coming in.
        handshakeCounter = framesFor(1.0f);
        return;
    }

    // Not yet applicable: keep the newest one of this sender.
    heldMessages["host" + senderId] = std::vector<uint8_t>(data, data + length);
}

void IGameNetwork::onPlayerConnected()
{
    ThreadLockHolder held(lock);
    const int32_t before = pendingConnections;
    pendingConnections -= 1;
    // Only the step from one to zero schedules the start; further calls take the count below zero
    // without scheduling it again.
    if (before == 1) {
        scheduleCall(FunctorWrapper(this, &IGameNetwork::startGame), nullptr, startDelay);
        return;
    }
    // Messages are moved out of the map before any is replayed, because receiveData may put one
    // that still does not apply back into heldMessages.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> replay;
    for (auto it = heldMessages.begin(); it != heldMessages.end();) {
        if (it->first.rfind("host", 0) == 0) {
            // Drops the four characters of "host" to get back the sender's id.
            replay.emplace_back(it->first.substr(4), std::move(it->second));
            it = heldMessages.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [sender, message] : replay)
        receiveData(sender, message.data(), static_cast<int32_t>(message.size()));
}

void IGameNetwork::onMatchPlayerInfo(const std::string& id, const std::string& name, int32_t priority,
                                     int32_t startTime, int32_t group)
{
    ThreadLockHolder held(lock);
    GNPlayer* player = getPlayer(id, true);
    // A priority of zero or more shows that this player's info was already counted. Without this
    // test a repeated info would lower pendingConnections twice and start the game too early.
    if (!player || player->hostPriority >= 0)
        return;
    if (!name.empty())
        setPlayerName(id, name);
    const std::string localId = localPlayer ? localPlayer->playerId : std::string();
    // beginHandshake makes every device with a priority above zero a presumed host; each info can
    // only take that role away, so the highest-ranked one keeps it.
    if (outranks(priority, id, hostPriority, localId))
        isHost = false;
    player->hostPriority = priority;
    // Added as unsigned so that overflow wraps with a defined result. The order of arrival does
    // not matter: devices that count the same start times get the same sum.
    startTimeSum = static_cast<int32_t>(static_cast<uint32_t>(startTimeSum) + static_cast<uint32_t>(startTime));
    if (!systemAtLeast6 && inviteMatch && group != -1 && group != matchGroup) {
        setMatchGroup(group);
        DataEvent* event = makeEvent(kGNMatchGroup);
        event->intValues["playerGroup"] = matchGroup;
        queueEvent(event);
    }
    const int32_t before = pendingConnections;
    pendingConnections -= 1;
    if (before == 1)
        scheduleCall(FunctorWrapper(this, &IGameNetwork::startGame), nullptr, startDelay);
}

// Local and custom hosts get 100, and players who must not host get 0. Other devices get 1 to 11,
// or 21 to 31 on local Wi-Fi, so any device on Wi-Fi outranks any without it: 4 + 20 = 24 beats
// 11.
int32_t IGameNetwork::computeHostPriority()
{
    if (isInLocalSession())
        return localSessionMode == kLocalHosting ? 100 : 0;
    if (inviteMatch)
        return 0;
    if (!customGameName.empty())
        return isHost ? 100 : 0;
    int32_t priority = priorityForDeviceCode(deviceCode);
    if (currentReachability && currentReachability->isLocalWifiReachable())
        priority += 20;
    return priority;
}

void IGameNetwork::reelectHost()
{
    ThreadLockHolder held(lock);
    if (isHost)
        return;
    const std::string localId = localPlayer ? localPlayer->playerId : std::string();
    for (const auto& [id, player] : joinedPlayers) {
        if (player && outranks(player->hostPriority, id, hostPriority, localId))
            return;
    }
    // The role passes on only in an online match, and in a custom game only after the handshake
    // has begun, when hostPriority has been worked out.
    if (isInOnlineMatch() && (customGameName.empty() || handshakeBegun))
        isHost = true;
}

// An automatched online game goes through here twice: the first pass leads to requestStart and the
// probe, and only a call made once handshakeState is kHandshakeDone reaches the setup below.
// handshakeBegun makes later calls do nothing.
void IGameNetwork::beginHandshake(bool answering)
{
    ThreadLockHolder held(lock);
    if (handshakeBegun)
        return;
    const bool online = isInOnlineMatch();
    if (online) {
        if (getConnectedPlayerCount() < 1) {
            if (inviteeIds.empty())
                endSession(kEndNoPlayers);
            return;
        }
        if (automatch && handshakeState != kHandshakeDone) {
            if (inviteMatch && !answering) {
                waitForInvitees();
                return;
            }
            // Waits until the number of connected players matches the number invited, so that
            // nobody is left out of the probe.
            if (!inviteeIds.empty() && static_cast<int32_t>(inviteeIds.size()) != getConnectedPlayerCount())
                return;
            if (!answering) {
                GameNetworkByteBuffer buffer(kMessageHeaderSize);
                GameNetworkMessageHeader header;
                header.kind = kMessageHandshakeStart;
                buffer.appendHeader(header);
                sendToAll(buffer.getData(), buffer.getLength(), true);
            }
            requestStart();
            return;
        }
    }

    // Must come before isHost is set and sendPlayerInfo is called: the first depends on this
    // value, and the second sends nothing while it is negative.
    hostPriority = computeHostPriority();
    matchStartTime = static_cast<int32_t>(getTimeSeconds());
    // The sum starts with this device's own time, as no info from itself arrives to add it.
    startTimeSum = matchStartTime;
    handshakeBegun = true;
    inGame = false;
    matchmakingViewShown = false;
    isHost = hostPriority > 0;
    timeoutFrames = framesFor(15.0f);

    if (online) {
        cancelInvites();
        if (matchmakingActive) {
            finishMatchmaking(false);
            matchmakingActive = false;
        }
        startMatch();
    } else if (isInLocalSession()) {
        hideSession();
        sendPlayerInfo();
        // Everyone but the local player is awaited. The lock is still held, so no info from
        // another thread is handled before this count is set.
        pendingConnections = static_cast<int32_t>(numberedPlayers.size()) - 1;
    }
}

void IGameNetwork::requestStart()
{
    ThreadLockHolder held(lock);
    // The reset leaves the state idle, so it has to come before probing is set. Players cleared
    // here are added again as their probes arrive.
    resetHandshake();
    clearPlayers();
    handshakeState = kHandshakeProbing;
    queueEvent(kGNMatchConnecting);
}

void IGameNetwork::resetHandshake()
{
    ThreadLockHolder held(lock);
    handshakeState = kHandshakeIdle;
    probesSent = 0;
    handshakeCounter = 0;
    connectionQuality = 100;
    qualityReports.clear();
    probesReceived.clear();
    lastProbeBySender.clear();
}

// Advances the handshake by one step per call, from probing through reporting and countdown to
// done, and returns false when it has nothing to do.
bool IGameNetwork::updateHandshake()
{
    ThreadLockHolder held(lock);
    const bool online = isInOnlineMatch();
    if (handshakeState == kHandshakeProbing && online) {
        if (probesSent < kProbeCount) {
            currentMessageReliable = false;
            // At least the header and name must fit, which also keeps the zero padding below from
            // getting a negative length.
            const int32_t size = std::max(getCurrentMessageSizeLimit(), kMessageHeaderSize + kProbeNameSize);
            const std::string name = localPlayer ? localPlayer->name : std::string();
            const int32_t count = std::min(kProbesPerFrame, kProbeCount - probesSent);
            for (int32_t index = 0; index < count; ++index) {
                GameNetworkByteBuffer buffer(size);
                GameNetworkMessageHeader header;
                header.value = probesSent;
                header.turn = engineFrame();
                header.kind = kMessageProbe;
                buffer.appendHeader(header);
                buffer.appendTextField(name, kProbeNameSize);
                buffer.appendZeros(size - buffer.getLength());
                ++probesSent;
                sendToAll(buffer.getData(), buffer.getLength(), false);
            }
            // If no probe arrives, two more calls end the probing; each one that does arrive
            // replaces this with a second's wait.
            handshakeCounter = 2;
            return true;
        }
        handshakeCounter -= 1;
        if (handshakeCounter <= 0) {
            handshakeState = kHandshakeReporting;
            // Zero here means waiting for reports: the next call makes it -1, so the test for zero
            // fails and reports go out on each call until receiveData sets a positive count.
            handshakeCounter =
                static_cast<int32_t>(qualityReports.size()) < getMatchPlayerCount() ? 0 : framesFor(1.0f);
            timeoutFrames = framesFor(15.0f);
        }
        return true;
    }
    if (handshakeState == kHandshakeReporting && online) {
        handshakeCounter -= 1;
        if (handshakeCounter == 0) {
            checkConnectionQuality();
            return true;
        }
        currentMessageReliable = true;
        int32_t lowest = kProbeCount;
        for (const auto& [id, count] : probesReceived)
            lowest = std::min(lowest, count);
        // Copied first: a send may call back into the session.
        const std::map<std::string, int32_t> players = probesReceived;
        for (const auto& [id, count] : players) {
            GameNetworkByteBuffer buffer(kMessageHeaderSize);
            GameNetworkMessageHeader header;
            // Each peer is told how many of its own probes arrived, so the reports differ and are
            // sent one by one.
            header.value = count;
            header.turn = engineFrame();
            header.extra = static_cast<uint16_t>(std::max(lowest, 0));
            header.kind = kMessageQualityReport;
            buffer.appendHeader(header);
            sendToPlayers(buffer.getData(), buffer.getLength(), {id}, true);
        }
        return true;
    }
    // Unlike the earlier phases this one does not need an online match, so it still finishes and
    // queues its result after the session has ended.
    if (handshakeState == kHandshakeCountdown) {
        handshakeCounter -= 1;
        if (handshakeCounter == 0) {
            handshakeState = kHandshakeDone;
            if (deferredEndReason != 0)
                endSession(deferredEndReason);
            // Worked out after endSession, so a match ended just above is no longer counted as
            // online.
            const bool matched = isInOnlineMatch() || !inviteeIds.empty() || inviteMatch;
            queueEvent(matched ? kGNMatchConnected : kGNHandshakeNoMatch);
        }
        return true;
    }
    return false;
}

void IGameNetwork::checkConnectionQuality()
{
    ThreadLockHolder held(lock);
    // Silence from everyone ends an ordinary match, but one with invitations goes on, as the loop
    // below then finds no report to fail.
    if (inviteeIds.empty() && !inviteMatch && qualityReports.empty()) {
        endSession(kEndPoorConnection);
    } else {
        // With the default of 0.9, a peer that received 90 probes passes and one with 89 ends the
        // session for this device.
        const float threshold = matchThreshold * 100.0f;
        for (const auto& [id, received] : qualityReports) {
            if (static_cast<float>(received) < threshold) {
                endSession(kEndPoorConnection);
                break;
            }
        }
    }
    // Comes after the loop because it clears the reports, and before the state is set because it
    // makes the handshake idle. The two-second countdown follows whatever the verdict was.
    resetHandshake();
    handshakeState = kHandshakeCountdown;
    handshakeCounter = framesFor(2.0f);
}
