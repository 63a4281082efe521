/*
 * Runs online matches as rooms of the realtime service on top of the base plug-in. A request sets
 * pendingConnect; service() turns it first into a connect and then, once connected, into a room
 * join, and sends what is queued. update() dispatches received commands, and onRoomEvent() sorts
 * room events into game messages, round trips, kicks and names. The players' ids travel as the
 * room's player names, which ties actor numbers to player records. The client and match state are
 * shared with a keep-alive thread under `lock`. leaveRoom() disconnects altogether, so the next
 * request starts from a disconnected client.
 */
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <typeinfo>

#include "realtime/common/src/UTF8String.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/Player.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/VelmarPulseClient.h"
#include "velmar/platform/ios/VelmarPulseListener.h"
#include "velmar/services/Device.h"
#include "velmar/services/GameNetworkMessageHeader.h"

using Realtime::Common::Hashtable;
using Realtime::Common::JString;
using Realtime::Common::JVector;
using Realtime::Common::UTF8String;
using Realtime::Common::ValueObject;
using Realtime::Common::nByte;
using RealtimeObject = Realtime::Common::Object;

namespace {

// Guards settingsOverride on its own: the settings functions are static and can run without a
// plug-in object, so they have no instance `lock` to use.
std::mutex settingsMutex;
RealtimeServiceSettings settingsOverride;

// One byte array of a room event holds at most this many bytes.
constexpr int32_t kMaxEventBytes = 32767;
// Bounds on the client's send and dispatch loops within one step.
constexpr int32_t kMaxLoopsPerStep = 1024;

JString toJString(const std::string& text) { return UTF8String(text.c_str()).toJString(); }

std::string toStdString(const JString& text) { return UTF8String(text).cstr(); }

// Must pass before content.getSizes()[0] is read or getData() is taken as bytes: a null size
// table, another element type or more dimensions would make both meaningless.
bool isByteArray(const RealtimeObject& content)
{
    return content.getType() == Realtime::Common::TypeCode::BYTE && content.getDimensions() == 1 &&
           content.getSizes() != nullptr;
}

int32_t intPayload(const RealtimeObject& content) { return ValueObject<int32_t>(content).getDataCopy(); }

// Yields two digits for any value, leading zero included: 0x0a gives "0a". The fixed width keeps
// the parts of a player id at a constant length.
std::string hexByte(unsigned char value)
{
    static const char* digits = "0123456789abcdef";
    return {digits[value >> 4], digits[value & 15]};
}

// Several programs of one install may sign in within the same millisecond
// (a machine running many clients): a few random bytes keep their ids apart.
std::string randomHex()
{
    std::random_device device;
    const uint32_t value = device();
    std::string text;
    // Highest byte first, so 0x12ab00ff gives "12ab00ff"; the result is eight characters long.
    for (int shift = 24; shift >= 0; shift -= 8) text += hexByte(static_cast<unsigned char>(value >> shift));
    return text;
}

// Uses the system clock because the value becomes part of an id that must differ between runs; a
// steady clock counts from an arbitrary start and could repeat.
int64_t wallClockMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// --- settings

void GenericOSPluginPulseGameNetwork::setServiceSettings(const RealtimeServiceSettings& settings)
{
    std::lock_guard<std::mutex> guard(settingsMutex);
    settingsOverride = settings;
}

// The override is copied under settingsMutex, and the block ends before the data store is read, so
// the mutex is not held during that call.
std::string GenericOSPluginPulseGameNetwork::configuredNameServer()
{
    {
        std::lock_guard<std::mutex> guard(settingsMutex);
        if (!settingsOverride.nameServer.empty()) return settingsOverride.nameServer;
    }
    std::string stored = getDataString("realtimeNameServer");
    return stored.empty() ? std::string(kDefaultNameServer) : stored;
}

// Read by the constructor and again by service() before a connect, so an id changed between two
// connections is noticed there.
std::string GenericOSPluginPulseGameNetwork::configuredAppId()
{
    {
        std::lock_guard<std::mutex> guard(settingsMutex);
        if (!settingsOverride.appId.empty()) return settingsOverride.appId;
    }
    std::string stored = getDataString("realtimeAppId");
    return stored.empty() ? std::string(kDefaultAppId) : stored;
}

std::string GenericOSPluginPulseGameNetwork::cloudPlayerKey()
{
    // Every room member sees a player's id: a one-way digest of the install
    // identifier keeps the identifier itself on the device.
    const std::string input = "cindervale-realtime-player:" + deviceIdentifier;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives an empty key, and the player id then rests on its random and time
    // parts alone. Otherwise the first 8 digest bytes become 16 hex digits. Changing the prefix
    // above changes this part of the id for every install.
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size < 8) return "";
    std::string key;
    for (unsigned int index = 0; index < 8; ++index) key += hexByte(digest[index]);
    return key;
}

// --- construction

GenericOSPluginPulseGameNetwork::GenericOSPluginPulseGameNetwork()
{
    className = "GenericOSPluginPulseGameNetwork";
    pendingConnect = false;
    roomPlayerCount = 0;
    // Made before the client, which is handed a reference to it.
    listener = std::make_unique<VelmarPulseListener>(this);
    const std::string appId = configuredAppId();
    client = std::make_unique<VelmarPulseClient>(this, *listener, toJString(appId));
    client->applicationIdText = appId;
    lastServiced = std::chrono::steady_clock::now();
    // Started last: the thread reads client and lastServiced, so both must be set by then.
    keepAliveThread = std::thread([this] { keepConnectionAlive(); });
}

namespace {
constexpr int32_t kFarewellSteps = 3;
// Far below the server's shortest peer time-out (3 s), far above a frame.
constexpr std::chrono::milliseconds kKeepAliveAfter{500};
// How often the thread looks. With the 500 ms threshold, a held-up update thread is first covered
// roughly 500 to 700 ms after its last update().
constexpr std::chrono::milliseconds kKeepAliveStep{200};
}

// The keep-alive thread is joined first, so nothing else touches the client during the farewell
// steps. `lock` must not be held here: the thread may be waiting for it, and join() would then
// never return.
GenericOSPluginPulseGameNetwork::~GenericOSPluginPulseGameNetwork()
{
    {
        std::lock_guard<std::mutex> guard(keepAliveMutex);
        keepAliveStop = true;
    }
    keepAliveWake.notify_all();
    keepAliveThread.join();
    // requestStart() schedules a call bound to this object; left in place, it could fire after the
    // object is gone.
    cancelScheduledCallsEverywhere(this);
    if (client) {
        client->disconnect();
        // The disconnect waits behind the last send until a service step
        // completes it: without these the server and the others would wait
        // for this peer's time-out.
        for (int32_t step = 0; step < kFarewellSteps; ++step) {
            client->serviceBasic();
            client->sendOutgoingCommands();
        }
    }
    // The client refers to the listener and so goes first. Left to the members' own destruction,
    // the order would be reversed, since the listener is declared after the client.
    client.reset();
    listener.reset();
}

// --- simple answers

int32_t GenericOSPluginPulseGameNetwork::getMaxReliableMessageSize()
{
    // A room event's byte array cannot carry more; a bigger message would be
    // refused by every receiver, so the writer is told at once instead.
    return std::min(kMaxReliableSize, kMaxEventBytes);
}

int32_t GenericOSPluginPulseGameNetwork::getMaxUnreliableMessageSize() { return kMaxUnreliableSize; }

// Follows the kind of message being written: min(89088, 32767) = 32767 bytes for a reliable one,
// 1136 for an unreliable one.
int32_t GenericOSPluginPulseGameNetwork::getCurrentMessageSizeLimit()
{
    return currentMessageReliable ? getMaxReliableMessageSize() : getMaxUnreliableMessageSize();
}

int32_t GenericOSPluginPulseGameNetwork::getServerTime() { return client->getServerTime(); }

bool GenericOSPluginPulseGameNetwork::isInSession() { return isInLocalSession() || isInOnlineMatch(); }

// Joining and leaving do not count as being in a match; the client has to have reached the in-room
// state.
bool GenericOSPluginPulseGameNetwork::isInOnlineMatch() { return client && client->getState() == kRealtimeInRoom; }

void GenericOSPluginPulseGameNetwork::queryGroupActivity(int32_t, float) {}

bool GenericOSPluginPulseGameNetwork::supportsInvites() { return false; }

bool GenericOSPluginPulseGameNetwork::supportsCustomGames() { return true; }

// Counts the others without this device: a room of 4 gives 3.
int32_t GenericOSPluginPulseGameNetwork::getMatchPlayerCount() { return getConnectedPlayerCount(); }

int32_t GenericOSPluginPulseGameNetwork::getConnectedPlayerCount()
{
    // Outside a room there is nobody, not minus one.
    return std::max(0, roomPlayerCount - 1);
}

// Ignores the argument: the threshold stays at 0 whatever the caller asks for.
void GenericOSPluginPulseGameNetwork::setMatchThreshold(float) { matchThreshold = 0.0f; }

// A room player's name is the player id, because updateLocalPlayer() sets it so on each device.
// The strings are copied, so the result stays usable when the room's own list changes during a
// loop over it.
std::vector<std::pair<int32_t, std::string>> GenericOSPluginPulseGameNetwork::roomPlayers()
{
    std::vector<std::pair<int32_t, std::string>> found;
    const JVector<Realtime::LoadBalancing::Player*>& players = client->getCurrentRoom().getPlayers();
    for (unsigned int index = 0; index < players.getSize(); ++index) {
        const Realtime::LoadBalancing::Player* player = players[index];
        if (player != nullptr) found.emplace_back(player->getNumber(), toStdString(player->getName()));
    }
    return found;
}

std::string GenericOSPluginPulseGameNetwork::getMatchPlayerId(int32_t index)
{
    ThreadLockHolder guard(lock);
    if (!isInOnlineMatch() || index < 0) return "";
    const std::string localId = localPlayer ? localPlayer->playerId : std::string();
    // The index runs over the others only, in room order: with the players a, local, b, index 1
    // gives b. An index past the end falls through to the empty string.
    int32_t seen = 0;
    for (const auto& [actor, name] : roomPlayers()) {
        if (name == localId) continue;
        if (seen++ == index) return name;
    }
    return "";
}

std::string GenericOSPluginPulseGameNetwork::regionKey()
{
    // A request made without choosing a region goes where the last one went.
    const std::string selected = getSelectedServerKey();
    return selected.empty() ? getServerKey() : selected;
}

// Returns the region of the last connect, which service() stores just before connecting, or "us"
// when none has been stored.
std::string GenericOSPluginPulseGameNetwork::getServerKey()
{
    std::string key = getDataString("lastPulseServer");
    return key.empty() ? "us" : key;
}

std::string GenericOSPluginPulseGameNetwork::getServerName(const std::string& key)
{
    if (key == "us") return "US East";
    if (key == "eu") return "Europe";
    if (key == "jp") return "Japan";
    if (key == "asia") return "Asia";
    if (key == "au") return "Australia";
    return "???";
}

// Cycles us, eu, asia and back to us. Any other key, "jp" and "au" included, leads to "us".
std::string GenericOSPluginPulseGameNetwork::getNextServerKey(const std::string& key)
{
    if (key == "us") return "eu";
    if (key == "eu") return "asia";
    return "us";
}

// --- the local player

void GenericOSPluginPulseGameNetwork::updateLocalPlayer()
{
    ThreadLockHolder guard(lock);
    IOSPluginGameNetwork::updateLocalPlayer();
    // Tested after the base class has had its turn, so a platform sign-in wins and the made-up
    // identity is used only without one.
    if (!isLoggedIn(false)) {
        cloudLoggedIn = true;
        if (localPlayer == nullptr) localPlayer = createPlayerRecord();
        // Three parts: 16 hex digits that stay the same for an install, 8 random ones, then the
        // time in milliseconds. The name is left empty so that resetPlayers() fills in "Player"
        // and the actor number.
        localPlayer->playerId = cloudPlayerKey() + randomHex() + std::to_string(wallClockMilliseconds());
        localPlayer->name.clear();
        localPlayer->displayName = "Me";
        localPlayer->isFriend = false;
    }
    // The realtime player name carries the player id, not the display name. roomPlayers(),
    // syncRoomPlayers() and resetPlayers() on every device match players by it; display names
    // travel separately as kRealtimeName events.
    if (client) client->getLocalPlayer().setName(toJString(localPlayer ? localPlayer->playerId : std::string()));
}

// --- ending and leaving

void GenericOSPluginPulseGameNetwork::endSession(int32_t reason)
{
    ThreadLockHolder guard(lock);
    // Read before the base class runs, so it describes the session as the caller found it. Without
    // an active session or a deferred end, the room or half-made connection is given up directly
    // below.
    const bool wasActive = isInSession();
    IOSPluginGameNetwork::endSession(reason);
    if (!wasActive && deferredEndReason == 0) leaveRoom(reason);
}

void GenericOSPluginPulseGameNetwork::disconnectMatch()
{
    ThreadLockHolder guard(lock);
    leaveRoom(kEndCancelled);
    IOSPluginGameNetwork::disconnectMatch();
}

void GenericOSPluginPulseGameNetwork::leaveRoom(int32_t reason)
{
    // Often already held by the caller, as in onDisconnected(), then endSession(), then here:
    // `lock` has to allow the same thread to take it again.
    ThreadLockHolder guard(lock);
    // beginHandshake() closed the room to newcomers. This test has to come before roomPlayerCount
    // is cleared and before the disconnect: getMatchPlayerCount() is derived from that count, and
    // the room can only be changed while still inside it.
    if (client->getState() == kRealtimeInRoom && getMatchPlayerCount() >= 1 && isMatchStarting() && !isInGame()) {
        // The others go on looking for players in this room.
        client->getCurrentRoom().setOpen(true);
    }
    roundTrips.clear();
    actorBuffers.clear();
    roomPlayerCount = 0;
    // After a lost connection the flags are left to onDisconnected(), which clears them itself
    // once endSession() returns.
    if (reason != kEndRealtimeLost) {
        requestPending = false;
        pendingConnect = false;
    }
    // Rooms are left by disconnecting; the next request connects again.
    client->disconnect();
}

void GenericOSPluginPulseGameNetwork::onDisconnected()
{
    ThreadLockHolder guard(lock);
    // With both flags cleared afterwards, service() does not reconnect on its own; a new request
    // has to set pendingConnect again.
    endSession(kEndRealtimeLost);
    requestPending = false;
    pendingConnect = false;
    queueEvent(kGNCloudEvent);
}

void GenericOSPluginPulseGameNetwork::finishMatchmaking(bool)
{
    ThreadLockHolder guard(lock);
    const int32_t state = client->getState();
    // Unlike leaveRoom(), this leaves by a room operation and keeps the connection. Outside a join
    // or a room there is nothing to leave, and the state moves on only if the client accepted the
    // operation.
    if (state != kRealtimeJoining && state != kRealtimeInRoom) return;
    if (client->opLeaveRoom(false)) client->setState(kRealtimeLeaving);
}

// --- finding a room

void GenericOSPluginPulseGameNetwork::showServiceView(Event* event)
{
    {
        ThreadLockHolder guard(lock);
        // Only hands the request over: service() does the connecting in later steps, when the
        // client's state allows it.
        if (requestPending) {
            requestPending = false;
            pendingConnect = true;
        }
    }
    IOSPluginGameNetwork::showServiceView(event);
}

void GenericOSPluginPulseGameNetwork::createMatch(int32_t, int32_t maxPlayers, int32_t group)
{
    ThreadLockHolder guard(lock);
    resetRequestFlags();
    if (isInOnlineMatch()) endSession(kEndReplaced);
    clearPlayers();
    // Sent with the random join and kept in the member, since createAutomatchRoom() builds the new
    // room from the same table. Rooms made after a failed search thus carry the values the next
    // searcher asks for. The key names and value types must be the same on all devices.
    roomProperties = Hashtable();
    roomProperties.put(JString(L"ver"), toJString(gameVersion));
    roomProperties.put(JString(L"gId"), static_cast<int32_t>(group));
    roomProperties.put(JString(L"mPl"), static_cast<int32_t>(maxPlayers));
    // The service takes the maximum as one byte. Without the clamp, 300 would wrap to 44; with it,
    // it becomes 255.
    const nByte maximum = static_cast<nByte>(std::clamp(maxPlayers, 0, 255));
    if (client->opJoinRandomRoom(roomProperties, maximum, 0, JString(), 1, JString())) {
        client->setState(kRealtimeJoining);
    }
}

void GenericOSPluginPulseGameNetwork::joinNamedMatch()
{
    ThreadLockHolder guard(lock);
    // Read before resetRequestFlags(), so the room name uses this request's group whatever that
    // call resets.
    const int32_t group = static_cast<int32_t>(requestPlayerGroup);
    resetRequestFlags();
    if (isInOnlineMatch()) endSession(kEndReplaced);
    clearPlayers();
    roomProperties = Hashtable();
    // The name "den", version "1.2" and group 3 give "den.v1.2.g3". Version and group are part of
    // the name, so players who differ in either end up in different rooms.
    const std::string roomName = customGameName + ".v" + gameVersion + ".g" + std::to_string(group);
    if (client->opJoinRoom(toJString(roomName), true, 0, 0, 0, 0)) client->setState(kRealtimeJoining);
}

void GenericOSPluginPulseGameNetwork::createAutomatchRoom()
{
    ThreadLockHolder guard(lock);
    // Lists every property key so that the random join of others can match on them. createMatch()
    // puts only JString keys into the table, which the read as JString below relies on.
    JVector<JString> listed;
    const JVector<RealtimeObject>& keys = roomProperties.getKeys();
    for (unsigned int index = 0; index < keys.getSize(); ++index) {
        listed.addElement(ValueObject<JString>(keys[index]).getDataCopy());
    }
    const nByte maximum = static_cast<nByte>(std::clamp(getMaxPlayers(), 0, 255));
    client->opCreateRoom(JString(), true, true, maximum, roomProperties, listed, JString(), 1, 0, 0);
}

// --- players

void GenericOSPluginPulseGameNetwork::onActorJoined(const std::string& playerId, int32_t actorNumber,
                                                    int32_t actorCount)
{
    ThreadLockHolder guard(lock);
    // A negative count means the caller does not know it; the join then adds one to the count held
    // so far.
    roomPlayerCount = actorCount >= 0 ? actorCount : roomPlayerCount + 1;
    // The local player's own join is where it learns its actor number. That has to happen before
    // syncRoomPlayers(), and kick events are compared with it later. The player number set here is
    // provisional: resetPlayers() renumbers.
    if (localPlayer != nullptr && playerId == localPlayer->playerId) {
        localPlayer->playerNumber = actorNumber;
        localPlayer->actorNumber = actorNumber;
        // The creator of a named game is its host.
        if (actorCount == 1 && !customGameName.empty()) isHost = true;
    }
    syncRoomPlayers();
    onMatchPlayerStateChanged(kMatchPlayerConnected, playerId, roomPlayerCount >= getMaxPlayers());
    queueEvent(kGNPlayersChanged);
}

void GenericOSPluginPulseGameNetwork::onActorLeft(const std::string& playerId, int32_t actorNumber)
{
    ThreadLockHolder guard(lock);
    roomPlayerCount -= 1;
    // Otherwise the last report of a player who left would go on raising the shared round trip
    // maximum.
    roundTrips.erase(actorNumber);
    // Actor 1 created the named game and is its host, so its leaving ends the game for the others.
    if (!customGameName.empty() && !isHost && actorNumber == 1) endSession(kEndPlayerLeft);
    onMatchPlayerStateChanged(kMatchPlayerDisconnected, playerId, false);
    queueEvent(kGNPlayersChanged);
}

void GenericOSPluginPulseGameNetwork::syncRoomPlayers()
{
    ThreadLockHolder guard(lock);
    const std::vector<std::pair<int32_t, std::string>> room = roomPlayers();
    // With a single player in the room there is nobody else to list, and the current records stay
    // untouched.
    if (room.size() == 1) return;
    const std::string localId = localPlayer ? localPlayer->playerId : std::string();
    // Names already known are saved first, because clearPlayers() drops the records they are held
    // in. The map orders players by id, which does not matter: resetPlayers() numbers them by
    // actor.
    std::map<std::string, std::string> names;
    for (const auto& [actor, id] : room) {
        if (id == localId) continue;
        GNPlayer* known = getPlayer(id, true);
        names[id] = known ? known->name : std::string();
    }
    clearPlayers();
    for (const auto& [id, name] : names) addPlayer(id, name, -1, false);
    resetPlayers();
    // startMatch() sets pendingConnections just before calling this method, so its pass goes on to
    // onPlayerConnected(), where buffered messages are delivered now that the senders have
    // records.
    if (isInOnlineMatch() && pendingConnections >= 1) {
        sendPlayerInfo();
        onPlayerConnected();
    }
    queueEvent(kGNPlayersChanged);
}

void GenericOSPluginPulseGameNetwork::resetPlayers()
{
    ThreadLockHolder guard(lock);
    if (isInLocalSession()) {
        IOSPluginGameNetwork::resetPlayers();
        return;
    }
    // The local player joins the list only for the numbering, so that it takes its place among the
    // others, and is taken out again at the end.
    takeLocalPlayerIntoJoined();

    const std::vector<std::pair<int32_t, std::string>> room = roomPlayers();
    std::map<int32_t, GNPlayer*> byActor;
    for (auto& [id, player] : joinedPlayers) {
        for (const auto& [actor, name] : room) {
            if (name != id) continue;
            player->playerNumber = actor;
            player->actorNumber = actor;
            if (player->name.empty()) {
                player->name = "Player " + std::to_string(actor);
                player->displayName = player == localPlayer ? std::string("Me") : player->name;
            }
            byActor[actor] = player;
            numberedPlayers[id] = player;
        }
    }
    // By order of joining the room, so that every device numbers alike.
    int32_t number = 1;
    // The map iterates by actor number, so actors 1, 3 and 4 become players 1, 2 and 3.
    // actorNumber keeps the room's own number, which sending and kicking need.
    for (auto& [actor, player] : byActor) player->playerNumber = number++;

    if (localPlayer) joinedPlayers.erase(localPlayer->playerId);
}

void GenericOSPluginPulseGameNetwork::startMatch()
{
    ThreadLockHolder guard(lock);
    // Set before syncRoomPlayers(), which tests it. The count includes this device.
    pendingConnections = roomPlayerCount;
    syncRoomPlayers();
}

void GenericOSPluginPulseGameNetwork::onPlayerConnected()
{
    ThreadLockHolder guard(lock);
    if (pendingConnections != 1) {
        // Copied first: receiving may reach back into the buffers.
        std::map<int32_t, std::vector<uint8_t>> buffered;
        buffered.swap(actorBuffers);
        for (const auto& [actor, message] : buffered) {
            GNPlayer* player = getPlayerByActorNumber(actor, true);
            if (player != nullptr) {
                receiveData(player->playerId, message.data(), static_cast<int32_t>(message.size()));
            }
        }
    }
    IOSPluginGameNetwork::onPlayerConnected();
    queueEvent(kGNPlayersChanged);
}

void GenericOSPluginPulseGameNetwork::onMatchPlayerStateChanged(int32_t change, const std::string& id,
                                                                bool allConnected)
{
    ThreadLockHolder guard(lock);
    IOSPluginGameNetwork::onMatchPlayerStateChanged(change, id, allConnected);
    if (change == kMatchPlayerConnected) timeoutFrames = 0;
}

// --- the handshake

void GenericOSPluginPulseGameNetwork::beginHandshake(bool answering)
{
    ThreadLockHolder guard(lock);
    // Closes the room so that nobody joins while the players already there agree on the start;
    // leaveRoom() opens it again if this device drops out before the game begins.
    if (client->getState() == kRealtimeInRoom) client->getCurrentRoom().setOpen(false);
    IOSPluginGameNetwork::beginHandshake(answering);
}

void GenericOSPluginPulseGameNetwork::requestStart()
{
    ThreadLockHolder guard(lock);
    resetHandshake();
    handshakeState = kHandshakeCountdown;
    // A little longer than the roughly one second between round trip broadcasts, so the others'
    // reports have normally arrived when the quality is computed.
    scheduleCall(FunctorWrapper(this, &GenericOSPluginPulseGameNetwork::onQualityCheckDue), nullptr, 1.1f);
}

void GenericOSPluginPulseGameNetwork::onQualityCheckDue() { checkConnectionQuality(); }

void GenericOSPluginPulseGameNetwork::checkConnectionQuality()
{
    ThreadLockHolder guard(lock);
    handshakeCounter = 0;
    handshakeState = kHandshakeDone;
    // 100 - 0.08 x the round trip, in whole numbers so that 500 ms gives 60.
    const int64_t scaled = 10000 - 8 * static_cast<int64_t>(roundTripTime);
    // 200 ms gives (10000 - 1600) / 100 = 84. 1250 ms gives 0, and max() holds longer round trips
    // there instead of going negative. The 64-bit sum cannot overflow for any 32-bit round trip.
    connectionQuality = static_cast<int32_t>(std::max<int64_t>(0, scaled / 100));
    queueEvent(kGNMatchConnected);
}

// --- sending

bool GenericOSPluginPulseGameNetwork::raiseRoomEvent(uint8_t code, const RealtimeObject& content, bool reliable,
                                                     uint8_t channel, const std::vector<int32_t>& targets)
{
    return client->getPeer().raiseEvent(reliable, content, code, channel, 0, targets.empty() ? nullptr : targets.data(),
                                        static_cast<short>(targets.size()));
}

void GenericOSPluginPulseGameNetwork::sendToAll(const uint8_t* data, int32_t length, bool reliable)
{
    ThreadLockHolder guard(lock);
    if (isInLocalSession()) {
        IOSPluginGameNetwork::sendToAll(data, length, reliable);
        return;
    }
    // 32767 is also the largest value of the short that the length is cast to below. Refused
    // messages are counted in droppedMessages and not sent in part.
    if (data == nullptr || length <= 0 || length > kMaxEventBytes) {
        ++droppedMessages;
        return;
    }
    client->getPeer().raiseByteArrayEvent(reliable, data, static_cast<short>(length), kRealtimeGameMessage, 0);
}

void GenericOSPluginPulseGameNetwork::sendToPlayers(const uint8_t* data, int32_t length,
                                                    const std::vector<std::string>& ids, bool reliable)
{
    ThreadLockHolder guard(lock);
    if (isInLocalSession()) {
        IOSPluginGameNetwork::sendToPlayers(data, length, ids, reliable);
        return;
    }
    if (data == nullptr || length <= 0 || length > kMaxEventBytes) {
        ++droppedMessages;
        return;
    }
    std::vector<int32_t> actors;
    for (const std::string& id : ids) {
        if (GNPlayer* player = getPlayer(id, true)) actors.push_back(player->actorNumber);
    }
    // Ids without a player record were skipped above. If none is left, the send must stop: in
    // raiseRoomEvent() an empty target list means all the others, not nobody.
    if (actors.empty()) return;
    client->getPeer().raiseByteArrayEvent(reliable, data, static_cast<short>(length), kRealtimeGameMessage, 0, 0,
                                          actors.data(), static_cast<short>(actors.size()));
}

void GenericOSPluginPulseGameNetwork::kickMatchPlayer(const std::string& id)
{
    ThreadLockHolder guard(lock);
    if (!isInOnlineMatch()) return;
    // The event goes to all the others and carries an actor number. Each receiver compares it with
    // its own, and the one meant ends its own session in onRoomEvent().
    for (const auto& [actor, name] : roomPlayers()) {
        if (name == id) {
            raiseRoomEvent(kRealtimeKick, ValueObject<int32_t>(actor), true, 0);
            return;
        }
    }
}

// --- receiving

void GenericOSPluginPulseGameNetwork::onRoomEvent(int32_t actorNumber, uint8_t code, const RealtimeObject& content)
{
    ThreadLockHolder guard(lock);
    switch (code) {
    case kRealtimeGameMessage: {
        if (!isByteArray(content)) return;
        const auto* bytes = static_cast<const uint8_t*>(content.getData());
        const int32_t length = content.getSizes()[0];
        // A message can arrive before its sender has a player record; it is then kept until
        // onPlayerConnected() delivers it. Messages from the local player itself are ignored.
        GNPlayer* sender = getPlayerByActorNumber(actorNumber, true);
        if (sender == nullptr) {
            bufferActorData(actorNumber, bytes, length);
        } else if (sender != localPlayer) {
            receiveData(sender->playerId, bytes, length);
        }
        return;
    }
    case kRealtimeRoundTrip:
        roundTrips[actorNumber] = intPayload(content);
        return;
    case kRealtimeKick:
        // Only the host of a named game (its creator, actor 1) removes players;
        // anyone else in the room could otherwise throw everybody out.
        if (customGameName.empty() || actorNumber != 1) return;
        // Before its own join the local player has no actor number (0), which
        // a payload of the wrong type would also read as.
        if (localPlayer != nullptr && localPlayer->actorNumber > 0 && intPayload(content) == localPlayer->actorNumber) {
            endSession(kEndKicked);
        }
        return;
    case kRealtimeName: {
        if (!isByteArray(content)) return;
        GNPlayer* sender = getPlayerByActorNumber(actorNumber, true);
        if (sender == nullptr) return;
        const auto* bytes = static_cast<const char*>(content.getData());
        // Reads no more than the 32 bytes of the field and stops at the first zero: "Ann" padded
        // with 29 zeros gives 3 characters, while a field without any zero is taken whole.
        const size_t size = std::min<size_t>(static_cast<size_t>(content.getSizes()[0]), kNameEventSize);
        const size_t end = std::find(bytes, bytes + size, '\0') - bytes;
        setPlayerName(sender->playerId, std::string(bytes, end));
        return;
    }
    default:
        return;
    }
}

void GenericOSPluginPulseGameNetwork::bufferActorData(int32_t actorNumber, const uint8_t* message, int32_t length)
{
    ThreadLockHolder guard(lock);
    // The header is read next, so a message shorter than it has to be turned away first.
    if (message == nullptr || length < kMessageHeaderSize) {
        ++droppedMessages;
        return;
    }
    // A handshake start is acted on at once, not stored. In a named game it makes this device
    // answer, and handshakeBegun keeps a repeated one from starting the handshake again.
    if (GameNetworkMessageHeader::read(message).kind == kMessageHandshakeStart) {
        if (!customGameName.empty() && !handshakeBegun) beginHandshake(true);
        return;
    }
    // Copied, because the bytes belong to the event being dispatched. One message is held per
    // actor; a later one replaces it.
    actorBuffers[actorNumber] = std::vector<uint8_t>(message, message + length);
}

// --- the per-frame steps

void GenericOSPluginPulseGameNetwork::update()
{
    {
        ThreadLockHolder guard(lock);
        // Tells the keep-alive thread that the update thread is running, which keeps it idle for
        // the next 500 ms.
        lastServiced = std::chrono::steady_clock::now();
        client->serviceBasic();
        // Dispatching calls back into this class while `lock` is held. The bound keeps a flood of
        // messages from holding up the frame; what is left waits for the next update().
        for (int32_t loops = 0; loops < kMaxLoopsPerStep && client->dispatchIncomingCommands(); ++loops) {
        }
    }
    IOSPluginGameNetwork::update();
}

void GenericOSPluginPulseGameNetwork::service()
{
    {
        ThreadLockHolder guard(lock);
        // Read once: the branches below act on the state at the start of the step, even if the
        // disconnect just below changes it.
        const int32_t state = client->getState();
        if (client->disconnectRequested && state != kRealtimeDisconnecting && state != kRealtimeDisconnected) {
            client->disconnect();
        }
        // A request takes several steps. Disconnected starts the connect, connected asks for a
        // room, and other states just wait. pendingConnect stays set until the room has been asked
        // for.
        if (pendingConnect) {
            if (state == kRealtimeDisconnected) {
                setDataString("lastPulseServer", regionKey());
                const std::string appId = configuredAppId();
                if (appId != client->applicationIdText) {
                    // The application id is the client's from its construction.
                    const int32_t attempts = client->connectAttempts;
                    // Replaced only while disconnected, so no open connection is lost. The attempt
                    // count is carried over so that the retries go on from where they were.
                    client = std::make_unique<VelmarPulseClient>(this, *listener, toJString(appId));
                    client->applicationIdText = appId;
                    client->connectAttempts = attempts;
                }
                client->connectWithRetry();
            } else if (state == kRealtimeConnected && !client->disconnectRequested && !sessionJustEnded) {
                if (hasPendingInvite()) setMatchThreshold(0.0f);
                serviceViewFree = true;
                loadingCountdown = 0;
                if (!customGameName.empty()) {
                    joinNamedMatch();
                } else {
                    createMatch(static_cast<int32_t>(requestMinPlayers), static_cast<int32_t>(requestMaxPlayers),
                                static_cast<int32_t>(requestPlayerGroup));
                }
                pendingConnect = false;
            }
        }
    }

    // Runs between the two locked parts, after this method has released its own hold on `lock`.
    IOSPluginGameNetwork::service();

    ThreadLockHolder guard(lock);
    // Comes before the send loop so that events raised here, and by the base class above, go out
    // in the same step.
    broadcastRoundTripAndName();
    for (int32_t loops = 0; loops < kMaxLoopsPerStep && client->sendOutgoingCommands(); ++loops) {
    }
}

void GenericOSPluginPulseGameNetwork::keepConnectionAlive()
{
    for (;;) {
        {
            // keepAliveMutex is released at the end of this block, before `lock` is taken, so the
            // thread never holds both. The wait ends early only when the destructor sets
            // keepAliveStop.
            std::unique_lock<std::mutex> wait(keepAliveMutex);
            if (keepAliveWake.wait_for(wait, kKeepAliveStep, [this] { return keepAliveStop; })) return;
        }
        ThreadLockHolder guard(lock);
        if (!client || std::chrono::steady_clock::now() - lastServiced < kKeepAliveAfter) continue;
        const int32_t state = client->getState();
        // Covers settled connections only; connecting, joining and leaving are left to the update
        // thread. lastServiced is not touched here, so servicing repeats every 200 ms or so until
        // update() runs again.
        if (state != kRealtimeConnected && state != kRealtimeInRoom) continue;
        // Incoming commands wait in the client for update() to dispatch them.
        client->serviceBasic();
        for (int32_t loops = 0; loops < kMaxLoopsPerStep && client->sendOutgoingCommands(); ++loops) {
        }
    }
}

void GenericOSPluginPulseGameNetwork::broadcastRoundTripAndName()
{
    const int32_t state = client->getState();
    if (state != kRealtimeConnected && state != kRealtimeInRoom) return;
    // At least 1, since it divides the frame count below.
    const int32_t perSecond = std::max(1, static_cast<int32_t>(framesPerSecond));
    const bool secondTick = frameCount % perSecond == 0;
    // Until a round trip has been measured this runs every step; after that, once a second.
    if (roundTripTime != 0 && !secondTick) return;
    const int32_t own = client->getRoundTripTime();
    roundTripTime = own;
    if (state != kRealtimeInRoom) return;
    // The worst connection in the room counts: 40 ms here with reports of 90 and 60 gives 90. The
    // broadcast below sends `own` and not this maximum; otherwise devices would echo each other's
    // maxima and the value could never fall.
    for (const auto& [actor, reported] : roundTrips) roundTripTime = std::max(roundTripTime, reported);
    // A round trip of 0 ms is real on a near server: the broadcasts still keep
    // to about once a second.
    if (!secondTick) return;
    raiseRoomEvent(kRealtimeRoundTrip, ValueObject<int32_t>(own), false, 1);
    // Names are repeated each second until the match starts, so one lost on the unreliable channel
    // is made good by the next. The name is cut to 31 bytes, which leaves a closing zero in the
    // zero-filled field.
    if (!isMatchStarting()) {
        uint8_t field[kNameEventSize] = {};
        const std::string name =
            truncateWithSuffix(localPlayer ? localPlayer->name : std::string(), kNameEventSize - 1, "");
        std::memcpy(field, name.data(), name.size());
        client->getPeer().raiseByteArrayEvent(false, field, kNameEventSize, kRealtimeName, 1);
    }
}

// --- installation on the engine's start-up and shut-down

namespace {

void destroyPulsePlugin(Event* = nullptr)
{
    // The cast fails for a null pointer or another kind of network, so only this plug-in is taken
    // down.
    if (dynamic_cast<GenericOSPluginPulseGameNetwork*>(currentGameNetwork) != nullptr) resetGameNetwork();
}

void createPulsePlugin(Event* = nullptr)
{
    // The game-centre plug-in may have been made first on this event: this
    // one takes its place. A network set by a test stays.
    if (currentGameNetwork != getGameNetwork()) {
        // typeid matches the exact class, where dynamic_cast would also accept classes derived
        // from it, this plug-in included. The null test comes first because typeid throws on a
        // null pointer.
        if (currentGameNetwork == nullptr || typeid(*currentGameNetwork) != typeid(IOSPluginGameNetwork)) return;
        resetGameNetwork();
    }
    setGameNetwork(new GenericOSPluginPulseGameNetwork());
    // Removed before being added, so that a repeated event 6 does not leave the listener
    // registered twice.
    removeGlobalEventListener(2, FunctorWrapper(&destroyPulsePlugin));
    addGlobalEventListener(2, FunctorWrapper(&destroyPulsePlugin));
}

int32_t registrationUsers = 0;

// Ties the event listeners to the lifetime of its objects: the first one registers the
// installation, and the last one to go removes both listeners.
struct PulsePluginRegistration {
    PulsePluginRegistration()
    {
        if (registrationUsers++ == 0) addGlobalEventListener(6, FunctorWrapper(&createPulsePlugin));
    }
    ~PulsePluginRegistration()
    {
        if (--registrationUsers == 0) {
            removeGlobalEventListener(6, FunctorWrapper(&createPulsePlugin));
            removeGlobalEventListener(2, FunctorWrapper(&destroyPulsePlugin));
        }
    }
};

// Constructed during static initialisation, so addGlobalEventListener() has to work that early.
// The plug-in itself is made only when event 6 arrives.
PulsePluginRegistration registration;

}  // namespace
