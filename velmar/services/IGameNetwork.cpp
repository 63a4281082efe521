/*
 * Keeps the platform-neutral state of multiplayer play: the players, the current match request,
 * the pending invite, the session and the events the game has yet to hear about. Platform code
 * reports through the on... hooks, which change that state under one lock and queue DataEvents.
 * Once per frame update() takes the events in order, does the bookkeeping, dispatches them without
 * the lock, then runs timeouts and the loading alert; service() drives the handshake and outgoing
 * messages. Platform operations here do nothing or return plain defaults, and the functions at the
 * end choose which instance is current.
 */
#include "velmar/services/IGameNetwork.h"

#include <algorithm>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"

namespace {

constexpr int32_t kGlobalShutdown = 2;
constexpr int32_t kGlobalDefaults = 7;
constexpr int32_t kGlobalFrameUpdate = 11;
constexpr int32_t kGlobalFrameServiced = 16;
constexpr int32_t kLoadingAlertKind = 5503;

// Releases the lock on every way out of a scope. Methods here call each other while holding it
// (setPlayerName() calls getPlayer() and queueEvent(), which lock again), so one thread must be
// able to take the lock repeatedly.
struct LockHold {
    explicit LockHold(ThreadLock& lock) : lock(lock) { lock.lock(); }
    ~LockHold() { lock.unlock(); }
    ThreadLock& lock;
};

// Works on a by-value copy because the replacement edits in place; the caller's string keeps its
// quotes.
std::string plainQuotes(std::string text)
{
    replaceSmartQuotes(text);
    return text;
}

// The first instance is the default one and predates the application's version.
int32_t constructedNetworks = 0;

// A kGNData event owns the byte array behind its "data" pointer, which must come from new
// uint8_t[]. Pointer values of other event types are not freed here. Since update() calls this
// right after dispatch, a listener that needs the bytes later has to copy them.
void freeEvent(DataEvent* event)
{
    if (event->type == kGNData) {
        auto it = event->pointerValues.find("data");
        if (it != event->pointerValues.end()) {
            delete[] static_cast<uint8_t*>(it->second);
        }
    }
    delete event;
}

// The pointer plug-in hides its cursor while a platform view is up.
void tellMouseViewClosed()
{
    if (deviceClass == 2 && currentMouse) {
        currentMouse->resumeAfterSystemView();
    }
}

}  // namespace

IGameNetwork::IGameNetwork()
{
    className = "IGameNetwork";
    // The counter only goes up, so "1.0" is given out once even if that first instance is deleted.
    // The version also forms the default session id in openLocalSession().
    gameVersion = constructedNetworks++ == 0 ? std::string("1.0") : applicationVersion;
    // The local player's record comes with a session (or the plug-in's sign-in),
    // so the default instance has none.
    addGlobalEventListener(kGlobalFrameUpdate, FunctorWrapper(this, &IGameNetwork::onFrameUpdate));
    addGlobalEventListener(kGlobalFrameServiced, FunctorWrapper(this, &IGameNetwork::onFrameService));
    addGlobalEventListener(kGlobalShutdown, FunctorWrapper(this, &IGameNetwork::onShutdown));
}

IGameNetwork::~IGameNetwork()
{
    // Removal uses functors built from the same object and methods as in the constructor. A
    // listener left behind would call into a destroyed object on the next frame.
    removeGlobalEventListener(kGlobalFrameUpdate, FunctorWrapper(this, &IGameNetwork::onFrameUpdate));
    removeGlobalEventListener(kGlobalFrameServiced, FunctorWrapper(this, &IGameNetwork::onFrameService));
    removeGlobalEventListener(kGlobalShutdown, FunctorWrapper(this, &IGameNetwork::onShutdown));
    LockHold hold(lock);
    for (DataEvent* event : eventQueue) {
        freeEvent(event);
    }
    eventQueue.clear();
    // clearPlayers() and clearInvitees() recognise the local record by comparing with localPlayer,
    // so that pointer must still be set here. Deleting or nulling it first would lead to a double
    // delete if a map also holds the record.
    clearPlayers();
    clearInvitees();
    clearAchievements();
    delete localPlayer;
    localPlayer = nullptr;
}

void IGameNetwork::onFrameUpdate(Event*)
{
    update();
}

void IGameNetwork::onFrameService(Event*)
{
    service();
}

void IGameNetwork::onShutdown(Event*)
{
    releasePlayers();
}

GNPlayer* IGameNetwork::createPlayerRecord()
{
    return new GNPlayer();
}

DataEvent* IGameNetwork::makeEvent(int32_t type)
{
    return new DataEvent(type, this);
}

// Takes over the event: update() frees it after dispatch, or the destructor does if it was never
// taken. The lock lets callbacks on other threads queue while the main loop is taking events.
void IGameNetwork::queueEvent(DataEvent* event)
{
    LockHold hold(lock);
    eventQueue.push_back(event);
}

void IGameNetwork::queueEvent(int32_t type)
{
    queueEvent(makeEvent(type));
}

// Returns a snapshot in id order. The vector is a copy but the records still belong to the map and
// are deleted by clearPlayers(), so don't keep the pointers past the session. After resetPlayers()
// the local player is not among them.
std::vector<GNPlayer*> IGameNetwork::getJoinedPlayers()
{
    LockHold hold(lock);
    std::vector<GNPlayer*> players;
    for (auto& [id, player] : joinedPlayers) {
        players.push_back(player);
    }
    return players;
}

// ---- simple answers ----

void IGameNetwork::prepare() {}

// A refusal noted by onLoginRefused() counts as an answer too, so the player is not asked again
// while that flag is set.
bool IGameNetwork::needsLogin()
{
    return isSupported() && !loggedIn && !loginRefused;
}

namespace {

// The local player, then the joined, then (if asked) the departed whose field has that value.
GNPlayer* findPlayerBy(IGameNetwork& network, int32_t GNPlayer::*field, int32_t value, bool withDeparted)
{
    LockHold hold(network.lock);
    if (network.localPlayer && network.localPlayer->*field == value) {
        return network.localPlayer;
    }
    for (auto* map : {&network.joinedPlayers, &network.departedPlayers}) {
        // The departed map comes second in the list, so leaving the loop here skips just that map.
        if (map == &network.departedPlayers && !withDeparted) {
            break;
        }
        for (auto& [id, player] : *map) {
            if (player->*field == value) {
                return player;
            }
        }
    }
    return nullptr;
}

}  // namespace

GNPlayer* IGameNetwork::getPlayerByNumber(int32_t number, bool withDeparted)
{
    return findPlayerBy(*this, &GNPlayer::playerNumber, number, withDeparted);
}

GNPlayer* IGameNetwork::getPlayerByActorNumber(int32_t actor, bool withDeparted)
{
    return findPlayerBy(*this, &GNPlayer::actorNumber, actor, withDeparted);
}

// The local record is tested first and therefore wins over a separate record with the same id in
// joinedPlayers, which can exist until takeLocalPlayerIntoJoined() removes it. Departed players
// and invitees are found only with withOthers set.
GNPlayer* IGameNetwork::getPlayer(const std::string& id, bool withOthers)
{
    LockHold hold(lock);
    if (localPlayer && localPlayer->playerId == id) {
        return localPlayer;
    }
    if (auto it = joinedPlayers.find(id); it != joinedPlayers.end()) {
        return it->second;
    }
    if (withOthers) {
        if (auto it = departedPlayers.find(id); it != departedPlayers.end()) {
            return it->second;
        }
        if (auto it = invitees.find(id); it != invitees.end()) {
            return it->second;
        }
    }
    return nullptr;
}

// Departed players are keyed by id, so a number needs a scan. Records keep the number they had
// when they left.
bool IGameNetwork::hasPlayerNumberLeft(int32_t number)
{
    LockHold hold(lock);
    for (auto& [id, player] : departedPlayers) {
        if (player->playerNumber == number) {
            return true;
        }
    }
    return false;
}

bool IGameNetwork::hasPlayerLeft(const std::string& id)
{
    LockHold hold(lock);
    return departedPlayers.count(id) != 0;
}

// A name already learnt for this id in namesById beats the one passed in. An unknown id is ignored
// and queues no event.
void IGameNetwork::setPlayerName(const std::string& id, const std::string& name)
{
    LockHold hold(lock);
    GNPlayer* player = getPlayer(id, true);
    if (!player) {
        return;
    }
    auto learnt = namesById.find(id);
    player->name = learnt != namesById.end() ? learnt->second : plainQuotes(name);
    player->displayName = player->name;
    queueEvent(kGNPlayersChanged);
}

int32_t IGameNetwork::getMaxReliableMessageSize()
{
    return kMaxReliableMessageSize;
}

int32_t IGameNetwork::getMaxUnreliableMessageSize()
{
    return kMaxUnreliableMessageSize;
}

int32_t IGameNetwork::getCurrentMessageSizeLimit()
{
    return currentMessageReliable ? getMaxReliableMessageSize() : getMaxUnreliableMessageSize();
}

int32_t IGameNetwork::getServerTime()
{
    return 0;
}

void IGameNetwork::login()
{
    authenticate();
}

bool IGameNetwork::isSupported()
{
    return false;
}

bool IGameNetwork::isOnlineSupported()
{
    return false;
}

bool IGameNetwork::isLocalWifiAvailable()
{
    return false;
}

bool IGameNetwork::isBluetoothAvailable()
{
    return false;
}

bool IGameNetwork::isInSession()
{
    return false;
}

bool IGameNetwork::isInOnlineMatch()
{
    return false;
}

bool IGameNetwork::isInLocalSession()
{
    return false;
}

bool IGameNetwork::isInGame()
{
    return false;
}

bool IGameNetwork::isMatchStarting()
{
    return false;
}

bool IGameNetwork::allowsMoreThanTwoPlayers()
{
    return false;
}

void IGameNetwork::queryGroupActivity(int32_t, float) {}

bool IGameNetwork::supportsInvites()
{
    return true;
}

bool IGameNetwork::supportsCustomGames()
{
    return false;
}

int32_t IGameNetwork::getMatchPlayerCount()
{
    return 0;
}

// findMatchForSkill() reads this value back when it forms the player group, so setting it to 0
// there widens the search.
void IGameNetwork::setMatchThreshold(float threshold)
{
    matchThreshold = threshold;
}

std::string IGameNetwork::getMatchPlayerId(int32_t)
{
    return {};
}

std::string IGameNetwork::getPlayerAlias(const std::string&)
{
    return {};
}

bool IGameNetwork::allowsRemovingPlayers()
{
    return true;
}

std::string IGameNetwork::getUnavailableMessage()
{
    return "Local multiplayer not available.";
}

std::string IGameNetwork::getLocalPlayDescription()
{
    return "Play with friends over Local WiFi or Bluetooth!";
}

std::string IGameNetwork::getServiceName()
{
    return "The Game Network";
}

std::string IGameNetwork::getServerKey()
{
    return {};
}

std::string IGameNetwork::getServerName(const std::string&)
{
    return {};
}

std::string IGameNetwork::getNextServerKey(const std::string&)
{
    return {};
}

void IGameNetwork::setAutoReliable(bool value)
{
    autoReliable = value;
}

void IGameNetwork::setFixedTickOnStart(bool value)
{
    fixedTickOnStart = value;
}

bool IGameNetwork::isAutoAcceptingPeers()
{
    return autoAcceptPeers;
}

void IGameNetwork::setAutoAcceptPeers(bool value)
{
    autoAcceptPeers = value;
}

// Also true when no session runs, since endSession() puts the count back to 0.
bool IGameNetwork::allPlayersConnected()
{
    return pendingConnections < 1;
}

int32_t IGameNetwork::getConnectionQuality()
{
    return connectionQuality;
}

int32_t IGameNetwork::getMatchGroup()
{
    return matchGroup;
}

bool IGameNetwork::isMatchmakingViewShown()
{
    return matchmakingViewShown;
}

// Reports the size of the last request, not of a running match. It is 0 after acceptInvite() or
// retryInvite(), which leave the sizes open.
int32_t IGameNetwork::getMaxPlayers()
{
    return static_cast<int32_t>(requestMaxPlayers);
}

int32_t IGameNetwork::getMaxLocalPlayers()
{
    return maxLocalPlayers;
}

int32_t IGameNetwork::getLocalSessionMode()
{
    return localSessionMode;
}

// Looks at the mode only, not at whether a session is running; removePlayer() tests
// isInLocalSession() as well for that reason.
bool IGameNetwork::isLocalHost()
{
    return localSessionMode == kLocalHosting;
}

// Peers still waiting for an answer in pendingPeers do not count against the limit.
bool IGameNetwork::canAcceptMorePeers()
{
    LockHold hold(lock);
    return isInLocalSession() && static_cast<int32_t>(connectedPeers.size()) < maxLocalPlayers;
}

// Packs a base group and a skill into one number. Base 5 with skill 0.5 gives 50000 + 100000 + 5 =
// 150005; skill 0 gives 100005 and skill 1 gives 200005. A float holds whole numbers exactly only
// up to 16777216, so very large bases would run together.
int32_t IGameNetwork::makePlayerGroup(int32_t base, float skill)
{
    // Single precision on purpose: every device must compute the same group.
    const float offset = skill * 100000.0f + 100000.0f;
    const float group = static_cast<float>(base) + offset;
    return static_cast<int32_t>(group);
}

// Returns -1 when no figure is held for the group, which findMatchForSkill() treats differently
// from a known count of 0.
int32_t IGameNetwork::getGroupActivity(int32_t base, float skill)
{
    LockHold hold(lock);
    auto it = groupActivity.find(makePlayerGroup(base, skill));
    return it != groupActivity.end() ? it->second : -1;
}

void IGameNetwork::setGameVersion(const std::string& version)
{
    gameVersion = version;
}

std::string IGameNetwork::getGameVersion()
{
    return gameVersion;
}

void IGameNetwork::setServerKey(const std::string& key)
{
    serverKey = key;
}

std::string IGameNetwork::getSelectedServerKey()
{
    return serverKey;
}

int32_t IGameNetwork::getHandshakeState()
{
    return handshakeState;
}

// ---- matchmaking and invitations ----

bool IGameNetwork::findMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group, bool automatchRequest)
{
    maxPlayers = std::min(maxPlayers, 4);
    // The old session is ended before the checks below, so it is gone even if the new request is
    // then turned down. In the middle of a handshake endSession() only notes the reason and
    // returns.
    endSession(kEndReplaced);
    if (!currentReachability || !currentReachability->isInternetReachable()) {
        if (topLayer) {
            topLayer->showAlert("You don't have an internet connection!", false, -1);
        }
        return false;
    }
    // Passing true accepts a cloud login as well as a sign-in to the service itself.
    if (!isLoggedIn(true)) {
        if (topLayer) {
            topLayer->showAlert("You must be logged into " + getServiceName() + ".", false, -1);
        }
        return false;
    }
    // Taken only now, so the alerts above are shown without holding the lock.
    LockHold hold(lock);
    // From here on the request is just recorded in these fields; this method does not start the
    // search itself.
    requestPending = true;
    customGameName.clear();
    requestMinPlayers = static_cast<float>(std::max(minPlayers, 2));
    requestMaxPlayers = static_cast<float>(std::max(minPlayers, maxPlayers));
    requestPlayerGroup = static_cast<float>(group);
    automatch = automatchRequest;
    addToMatch = false;
    // Must run before new invitees are stored, because it empties inviteeIds.
    // findMatchWithInvitees() relies on that order.
    cancelInvites();
    clearPendingInvite();
    return true;
}

bool IGameNetwork::hasPendingInvite()
{
    return invitePending;
}

// Turns the pending invite into a match request. invitePending stays set on purpose: update() and
// retryInvite() need it to try the same invite again after a timeout.
void IGameNetwork::acceptInvite()
{
    LockHold hold(lock);
    if (!invitePending) {
        return;
    }
    endSession(kEndAcceptedInvite);
    // Allows two more tries. In update() the count is tested before it is lowered, so timeouts one
    // and two (2, then 1) retry, and the third finds 0 and ends the session.
    inviteRetries = 2;
    requestPending = true;
    customGameName.clear();
    requestMinPlayers = requestMaxPlayers = requestPlayerGroup = 0.0f;
    automatch = inviteAttributes == 1;
    addToMatch = false;
    cancelInvites();
    queueEvent(kGNInviteAccepted);
}

// Without a pending invite this returns before cancelMatchmaking(), so a caller such as
// findMatch() does not cancel matchmaking for nothing.
void IGameNetwork::clearPendingInvite()
{
    LockHold hold(lock);
    if (!invitePending) {
        return;
    }
    invitePending = false;
    inviteAttributes = 0;
    cancelMatchmaking();
}

void IGameNetwork::cancelInvites()
{
    LockHold hold(lock);
    // Loops over a copy, so cancelInvite() may change inviteeIds without breaking the iteration.
    const std::set<std::string> ids = inviteeIds;
    for (const std::string& id : ids) {
        cancelInvite(id);
    }
    inviteeIds.clear();
}

// Can be called before or after the handshake. The first call may only begin it and return; a call
// made once the connections are complete sets up the game and queues the start events.
void IGameNetwork::startGame()
{
    LockHold hold(lock);
    if (!isInSession()) {
        return;
    }
    if (!handshakeBegun) {
        beginHandshake(false);
        // Begun by this call: the start is scheduled once the last player
        // info is in (online that may have happened already, from infos
        // held until now), so this one must not start a second game.
        if (handshakeBegun && (pendingConnections >= 1 || isInOnlineMatch())) {
            return;
        }
    }
    // Someone is still missing at the moment of the start. kEndTimedOut is one of the two reasons
    // endSession() never defers, so the session ends at once even during the handshake.
    if (pendingConnections >= 1) {
        endSession(kEndTimedOut);
        return;
    }
    // Copied before startTimeSum is zeroed below. It seeds the synced random generator, so devices
    // that hold the same sum draw the same sequence.
    matchStartTime = startTimeSum;
    lastTurnBySender.clear();
    startTimeSum = 0;
    timeoutFrames = 0;
    seedSyncedRandom(matchStartTime);
    // Order matters: update() sets inGame after dispatching kGNGameStarting, so listeners of
    // kGNGameStarted already find the game running.
    queueEvent(kGNGameStarting);
    queueEvent(kGNGameStarted);
    // endSession() puts the rate back from baseFrameRate.
    if (fixedTickOnStart) {
        setFrameRate(30);
    }
    serviceViewFree = true;
    loadingState = kLoadingCloseRequested;
}

// Keeps the last three decimal digits of a group: 12345 becomes 345 and 1000 becomes 0. Negative
// values pass unchanged, so -1 can still stand for no group, as onInviteReceived() uses it.
void IGameNetwork::setMatchGroup(int32_t group)
{
    matchGroup = group >= 0 ? group % 1000 : group;
}

// Ends matchmaking and any session, resets the per-session state and queues one end event. With no
// session running it stops after the matchmaking part and queues nothing. Callers may use it
// freely before a new request.
void IGameNetwork::endSession(int32_t reason)
{
    LockHold hold(lock);
    namesById.clear();
    const bool handshakeRunning = handshakeState == kHandshakeProbing || handshakeState == kHandshakeReporting ||
                                  handshakeState == kHandshakeCountdown;
    // A running handshake is not cut off except for a timeout or a poor connection. Other reasons
    // are parked in deferredEndReason, and the first one wins, so a later call cannot overwrite
    // the original cause.
    if (reason != kEndTimedOut && reason != kEndPoorConnection && handshakeRunning) {
        if (deferredEndReason == 0) {
            deferredEndReason = reason;
        }
        return;
    }
    deferredEndReason = 0;
    if (matchmakingActive) {
        finishMatchmaking(true);
        matchmakingActive = false;
        cancelInvites();
    }
    roundTripTime = 0;
    isHost = false;
    if (!isInSession()) {
        return;
    }
    // Read before the teardown below, which clears inGame, because it decides which of the two end
    // events is sent.
    const bool wasInGame = isInGame();
    if (isInOnlineMatch()) {
        cancelInvites();
    }
    if (isInLocalSession()) {
        connectedPeers.clear();
        foundServers.clear();
        pendingPeers.clear();
        updateLocalPlayer();
    }
    disconnectMatch();
    localHostId.clear();
    inGame = false;
    localGameStarted = false;
    hostPriority = -1;
    pendingConnections = 0;
    timeoutFrames = 0;
    outgoing.clear();
    playerInfoData.clear();
    heldMessages.clear();
    resetHandshake();
    DataEvent* event = makeEvent(wasInGame ? kGNSessionEnded : kGNSessionEndedBeforeGame);
    event->intValues["reason"] = reason;
    // The player records are still in place here. update() clears them only after the listeners
    // have handled this event, so a handler can still look up names and numbers.
    queueEvent(event);
    // Undoes the fixed rate startGame() may have set. A baseFrameRate of 0 means there is nothing
    // to restore.
    if (baseFrameRate > 0.0f && baseFrameRate != framesPerSecond) {
        setFrameRate(static_cast<int32_t>(baseFrameRate));
    }
    // Stays set until update() has dispatched the end event.
    sessionJustEnded = true;
    serviceViewFree = true;
    loadingState = kLoadingCloseRequested;
}

// Replaces the extra bytes sent with the player info. Clearing comes first and the append ignores
// null or a length below 1, so such input leaves the block empty.
void IGameNetwork::setPlayerInfoData(const void* bytes, int32_t length)
{
    LockHold hold(lock);
    playerInfoExtra.clear();
    appendPlayerInfoData(bytes, length);
}

void IGameNetwork::onSessionEnded() {}

void IGameNetwork::appendPlayerInfoData(const void* bytes, int32_t length)
{
    if (!bytes || length <= 0) {
        return;
    }
    LockHold hold(lock);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    playerInfoExtra.insert(playerInfoExtra.end(), begin, begin + length);
}

bool IGameNetwork::findNamedGame(const std::string& name, int32_t minPlayers, int32_t maxPlayers, int32_t group)
{
    const bool requested = findMatch(minPlayers, maxPlayers, group, true);
    // Has to follow findMatch(), which clears customGameName for ordinary requests.
    customGameName = name;
    return requested;
}

// Repeats the request of acceptInvite() but leaves inviteRetries alone and queues no event.
// Resetting the counter here would let update() retry without end.
bool IGameNetwork::retryInvite()
{
    LockHold hold(lock);
    if (!invitePending) {
        return false;
    }
    endSession(kEndAcceptedInvite);
    requestPending = true;
    customGameName.clear();
    requestMinPlayers = requestMaxPlayers = requestPlayerGroup = 0.0f;
    automatch = inviteAttributes == 1;
    addToMatch = false;
    cancelInvites();
    return true;
}

// Chooses a player group from skill and known activity, then hands over to findMatch(). The
// activity lookup uses whatever figures are held at that moment, so an answer that arrives later
// has no effect on this request.
bool IGameNetwork::findMatchForSkill(int32_t minPlayers, int32_t maxPlayers, int32_t base, float skill)
{
    if (skill > 0.0f) {
        // Keeps a tiny positive skill apart from skill 0: with base 5, a skill of 0.001 becomes
        // 0.01 and gives group 101005 instead of 100005.
        skill = std::max(skill, 0.01f);
    }
    skill = std::min(skill, 1.0f);
    setMatchThreshold(skill);
    queryGroupActivity(base, skill);
    const int32_t activity = getGroupActivity(base, skill);
    // An activity of 12 falls back to threshold 0, so base 5 ends in group 100005. An activity of
    // 20 or more keeps the skill band, and so does -1, where nothing is known.
    if (activity >= 0 && activity <= 19) {
        // Too few players in that skill band: match anyone.
        setMatchThreshold(0.0f);
    }
    // Uses matchThreshold rather than skill, since the fallback above changes only the threshold.
    const bool requested =
        findMatch(minPlayers, std::min(maxPlayers, 4), makePlayerGroup(base, matchThreshold), true);
    addToMatch = false;
    return requested;
}

// Sets the request flags directly instead of going through findMatch(), which would end the match
// that is to be filled up.
bool IGameNetwork::requestMorePlayers()
{
    if (!isInOnlineMatch()) {
        return false;
    }
    requestPending = true;
    automatch = true;
    addToMatch = true;
    return true;
}

bool IGameNetwork::invitePlayersToMatch(const std::set<std::string>& ids)
{
    if (!isInOnlineMatch()) {
        return false;
    }
    LockHold hold(lock);
    // With the state idle, a later endSession() takes effect at once instead of being deferred.
    handshakeState = kHandshakeIdle;
    requestPending = true;
    automatch = true;
    addToMatch = true;
    inviteeIds = ids;
    return true;
}

bool IGameNetwork::findMatchWithInvitees(const std::set<std::string>& ids, int32_t minPlayers, int32_t maxPlayers,
                                         int32_t base, float skill)
{
    const bool requested = findMatchForSkill(minPlayers, maxPlayers, base, skill);
    LockHold hold(lock);
    // Stored after the request, because findMatch() calls cancelInvites() and would wipe the ids
    // if they were set earlier.
    inviteeIds = ids;
    return requested;
}

void IGameNetwork::kickPlayer(const std::string& id)
{
    kickMatchPlayer(id);
}

void IGameNetwork::setMaxLocalPlayers(int32_t count)
{
    maxLocalPlayers = count;
}

// Uses the signed-in player's name, otherwise the device name. openLocalSession() falls back on it
// when no display name is given.
std::string IGameNetwork::getLocalPlayerName()
{
    LockHold hold(lock);
    if (loggedIn && localPlayer) {
        return plainQuotes(localPlayer->name);
    }
    return plainQuotes(deviceName);
}

// ---- local sessions ----

void IGameNetwork::startLocalGame()
{
    LockHold hold(lock);
    // localGameStarted blocks a second start until endSession() clears it.
    if (!isInLocalSession() || localGameStarted) {
        return;
    }
    // Drops the priorities given by addPlayer() back to -1, the value endSession() also uses for
    // this device, before the handshake begins.
    for (auto& [id, player] : joinedPlayers) {
        player->hostPriority = -1;
    }
    localGameStarted = true;
    beginHandshake(false);
    // Only a request; update() shows the alert on its next pass.
    loadingState = kLoadingShowRequested;
}

namespace {

enum class LocalRole { Server, Client, Peer };

}  // namespace

// Shared body of the three ways to open a local session. It replaces a running local session,
// makes sure a local player record exists, and returns the id the platform gave this device.
static std::string openLocalSession(IGameNetwork& network, LocalRole role, const std::string& displayName,
                                    const std::string& sessionId)
{
    LockHold hold(network.lock);
    if (network.isInLocalSession()) {
        network.endSession(kEndReplaced);
    }
    network.localSessionMode = role == LocalRole::Server ? kLocalHosting
                               : role == LocalRole::Client ? kLocalJoining
                                                           : kLocalPeer;
    // The default id joins the bundle identifier and game version, so builds with different
    // versions do not share a default session.
    const std::string session = sessionId.empty() ? bundleIdentifier + network.gameVersion : sessionId;
    const std::string name = plainQuotes(displayName.empty() ? network.getLocalPlayerName() : displayName);
    network.handshakeBegun = false;
    network.localHostId.clear();
    if (!network.localPlayer) {
        network.localPlayer = IGameNetwork::createPlayerRecord();
    }
    network.localPlayer->name = name;
    network.localPlayer->displayName = name;
    std::string peerId = role == LocalRole::Server   ? network.createServerSession(session, name)
                         : role == LocalRole::Client ? network.createClientSession(session, name)
                                                     : network.createPeerSession(session, name);
    // The id is known only once the session has been created. Lookups such as getPlayer() and the
    // merge in takeLocalPlayerIntoJoined() depend on it.
    network.localPlayer->playerId = peerId;
    return peerId;
}

std::string IGameNetwork::hostLocalGame(const std::string& displayName, const std::string& sessionId)
{
    return openLocalSession(*this, LocalRole::Server, displayName, sessionId);
}

std::string IGameNetwork::joinLocalGame(const std::string& displayName, const std::string& sessionId)
{
    return openLocalSession(*this, LocalRole::Client, displayName, sessionId);
}

std::string IGameNetwork::startPeerLocalGame(const std::string& displayName, const std::string& sessionId)
{
    return openLocalSession(*this, LocalRole::Peer, displayName, sessionId);
}

void IGameNetwork::acceptPeer(const std::string& id)
{
    acceptPeerConnection(id);
}

void IGameNetwork::denyPeer(const std::string& id)
{
    // Reported first, while the peer is still in pendingPeers; otherwise onPeerStateChanged()
    // would find no entry and queue no event. update() then removes the entry when it takes that
    // event.
    onPeerStateChanged(id, "", kPeerDisconnected);
    denyPeerConnection(id);
}

void IGameNetwork::connectToServer(const std::string& id, float timeout)
{
    connectToPeer(id, timeout);
}

void IGameNetwork::removePeer(const std::string& id)
{
    // The lock is held just for the lookup, so the platform's deny or disconnect call does not run
    // under this hold.
    bool asking = false;
    {
        LockHold hold(lock);
        asking = pendingPeers.count(id) != 0;
    }
    if (asking) {
        denyPeer(id);
    } else {
        disconnectPeer(id);
    }
}

void IGameNetwork::disconnectPeers()
{
    disconnectFromAllPeers();
}

bool IGameNetwork::isLoggedIn(bool anyLogin)
{
    return loggedIn || (anyLogin && cloudLoggedIn);
}

void IGameNetwork::loadFriends() {}

void IGameNetwork::reportScoreDefault(int32_t, const std::string&) {}

void IGameNetwork::reportScore(int32_t, const std::string&) {}

void IGameNetwork::showLeaderboard(const std::string&, int32_t) {}

void IGameNetwork::reportAchievement(const std::string&, float) {}

void IGameNetwork::showAchievements() {}

void IGameNetwork::loadAchievements() {}

// ---- the per-frame steps ----

void IGameNetwork::update()
{
    // Listeners run without the lock, so a main-thread callback never waits
    // on the game's handlers; events queued meanwhile are taken in this pass.
    for (;;) {
        DataEvent* event = nullptr;
        {
            LockHold hold(lock);
            if (eventQueue.empty()) {
                break;
            }
            event = eventQueue.front();
            // Once popped, the event belongs to this pass alone, so it can be used after the lock
            // is released.
            eventQueue.pop_front();
            // Bookkeeping that listeners should already see is done before dispatch: a leaving
            // player has moved to departedPlayers, and a lost server or peer is out of its list.
            switch (event->type) {
            case kGNPlayerLeft:
            case kGNPlayerLeftBeforeGame:
                removePlayer(event->stringValues["playerId"]);
                break;
            case kGNServerFoundOrLost:
                // A found server sends the same event type without this key, so nothing is erased
                // then.
                if (auto it = event->stringValues.find("serverLost"); it != event->stringValues.end()) {
                    foundServers.erase(it->second);
                }
                break;
            case kGNPeersChanged:
                // The peer was put into connectedPeers when it was reported; only its pending
                // entry is left to remove.
                if (auto it = event->stringValues.find("newPeer"); it != event->stringValues.end()) {
                    pendingPeers.erase(it->second);
                }
                if (auto it = event->stringValues.find("dcPeer"); it != event->stringValues.end()) {
                    connectedPeers.erase(it->second);
                    pendingPeers.erase(it->second);
                    rebuildHostPlayers();
                }
                break;
            default:
                break;
            }
        }
        dispatchEventObject(event);
        {
            LockHold hold(lock);
            // Done after dispatch, so handlers of the end event could still read the player
            // records.
            if (event->type == kGNSessionEnded || event->type == kGNSessionEndedBeforeGame) {
                clearPlayers();
                inviteMatch = false;
                // The session is tested again because a handler may have ended it during dispatch;
                // inGame must not be set then.
                sessionJustEnded = false;
            } else if (event->type == kGNGameStarting && isInSession()) {
                inGame = true;
            }
        }
        freeEvent(event);
    }

    LockHold hold(lock);
    if (loadingCountdown > 0) {
        if (--loadingCountdown == 0 && loadingState == kLoadingShown) {
            loadingState = kLoadingCloseRequested;
        }
    }
    if (isInSession() && !inGame) {
        // Fires once, when the counter goes from 1 to 0. A counter of 0 means no limit, as it just
        // runs on into negative numbers. A value of 600 expires on the 600th pass.
        if (timeoutFrames-- == 1) {
            // An automatched invite that is still short of players is tried again while retries
            // remain; anything else ends as a timeout.
            if (invitePending && automatch && getExpectedPlayerCount() != 0) {
                if (inviteRetries-- != 0) {
                    retryInvite();
                } else {
                    endSession(kEndTimedOut);
                    clearPendingInvite();
                }
            } else {
                endSession(kEndTimedOut);
            }
        }
    }
    // One step per pass. The state moves on even without a topLayer, so a request is not left
    // waiting.
    if (loadingState == kLoadingShowRequested) {
        if (topLayer) {
            topLayer->showKeyedAlert("loading", false, kLoadingAlertKind);
        }
        loadingState = kLoadingShown;
    } else if (loadingState == kLoadingCloseRequested) {
        if (topLayer) {
            topLayer->closeAlert("loading");
        }
        loadingState = kLoadingIdle;
    }
}

// Called on its own frame event, apart from update(). The handshake has first claim on the frame;
// when updateHandshake() returns true, nothing else is sent.
void IGameNetwork::service()
{
    if (updateHandshake()) {
        return;
    }
    LockHold hold(lock);
    if (isInGame()) {
        if (!outgoing.empty()) {
            sendTurnMessage();
        }
        return;
    }
    // Outside a game messages go out on every 15th frame, which is twice a second at 30 frames per
    // second. Turn messages above are not held back this way.
    if (frameCount % 15 != 0) {
        return;
    }
    // Before the handshake a local session sends its peer list; afterwards the player info is
    // repeated for as long as a connection is still awaited.
    if (isInLocalSession() && !handshakeBegun) {
        sendPeerList();
    } else if (isInSession() && !inGame && pendingConnections >= 1) {
        sendPlayerInfo();
    }
}

// Deletes the local record, first taking it out of the maps that may share the pointer. Otherwise
// clearPlayers(), comparing with a null localPlayer, would delete it a second time.
void IGameNetwork::releasePlayers()
{
    LockHold hold(lock);
    for (auto* map : {&joinedPlayers, &departedPlayers}) {
        for (auto it = map->begin(); it != map->end();) {
            it = it->second == localPlayer ? map->erase(it) : std::next(it);
        }
    }
    for (auto it = numberedPlayers.begin(); it != numberedPlayers.end();) {
        it = it->second == localPlayer ? numberedPlayers.erase(it) : std::next(it);
    }
    delete localPlayer;
    localPlayer = nullptr;
}

void IGameNetwork::dismissServiceView() {}

// ---- sign-in hooks ----

void IGameNetwork::onLoggedIn()
{
    LockHold hold(lock);
    clearAchievements();
    // Set before updateLocalPlayer(), so that step already sees the new sign-in state.
    loggedIn = true;
    updateLocalPlayer();
    queueEvent(kGNLoggedIn);
}

void IGameNetwork::onLoggedOut()
{
    LockHold hold(lock);
    // The first logout is reported even if nobody was signed in; repeats are dropped. After a
    // sign-in loggedIn is true, so the next logout gets through although logoutReported is still
    // set.
    if (!loggedIn && logoutReported) {
        return;
    }
    clearAchievements();
    loggedIn = false;
    logoutReported = true;
    updateLocalPlayer();
    queueEvent(kGNLoggedOut);
}

void IGameNetwork::onLoginRefused()
{
    LockHold hold(lock);
    loginRefused = true;
    // Queues the logged-out event first, if it is due, so listeners hear of the refusal after it.
    onLoggedOut();
    queueEvent(kGNLoginRefused);
}

// ---- view hooks ----

void IGameNetwork::onMatchmakingViewCancelled()
{
    tellMouseViewClosed();
    serviceViewShown = false;
    matchmakingViewShown = false;
    serviceViewFree = true;
    loadingState = kLoadingCloseRequested;
}

void IGameNetwork::onMatchmakingViewFailed(const std::string&)
{
    onMatchmakingViewCancelled();
}

// Unlike a cancel, this leaves the loading alert and serviceViewFree as they are.
void IGameNetwork::onMatchmakingViewClosed()
{
    tellMouseViewClosed();
    serviceViewShown = false;
}

void IGameNetwork::onGameCenterViewClosed()
{
    tellMouseViewClosed();
    serviceViewShown = false;
    serviceViewFree = true;
    loadingState = kLoadingCloseRequested;
}

void IGameNetwork::onAchievementsViewClosed()
{
    onGameCenterViewClosed();
}

void IGameNetwork::onLeaderboardViewClosed()
{
    onGameCenterViewClosed();
}

// ---- peers and match players ----

void IGameNetwork::onPeerStateChanged(const std::string& id, const std::string& name, int32_t change)
{
    LockHold hold(lock);
    switch (change) {
    case kPeerServerAvailable:
        // A host does not collect other servers.
        if (localSessionMode != kLocalHosting) {
            onServerFound(id, name);
        }
        break;
    case kPeerServerUnavailable:
        if (localSessionMode != kLocalHosting) {
            onServerLost(id);
        }
        break;
    case kPeerConnected:
        // The joining side remembers its host instead of listing it as a peer. In peer mode this
        // happens for the first connection only: the mode then becomes kLocalPeerConnected, and
        // later peers take the branch below.
        if (localSessionMode == kLocalJoining || localSessionMode == kLocalPeer) {
            // The only peer whose peer lists this device takes.
            localHostId = id;
            pendingConnections = 1;
            queueEvent(kGNConnectedToHost);
            if (localSessionMode == kLocalPeer) {
                localSessionMode = kLocalPeerConnected;
            }
        } else if (connectedPeers.count(id) == 0 || pendingPeers.count(id) != 0) {
            // A peer that is already connected and no longer pending is skipped, so a repeated
            // report queues no second event.
            connectedPeers[id] = name;
            DataEvent* event = makeEvent(kGNPeersChanged);
            event->stringValues["newPeer"] = id;
            queueEvent(event);
        }
        break;
    case kPeerDisconnected:
        // The entries stay in both maps until update() takes this event, and removeMatchPlayer()
        // only queues as well.
        if (connectedPeers.count(id) != 0 || pendingPeers.count(id) != 0) {
            DataEvent* event = makeEvent(kGNPeersChanged);
            event->stringValues["dcPeer"] = id;
            queueEvent(event);
            removeMatchPlayer(id);
        }
        break;
    case kPeerAsksToConnect:
        if (pendingPeers.count(id) == 0) {
            pendingPeers[id] = name;
            // Carries neither "newPeer" nor "dcPeer", so update() just passes it on. A peer that
            // asks again while pending queues nothing.
            queueEvent(kGNPeersChanged);
        }
        break;
    default:
        break;
    }
    // Has an effect only on a local host before the game; rebuildHostPlayers() returns at once
    // otherwise.
    rebuildHostPlayers();
}

void IGameNetwork::onMatchPlayerStateChanged(int32_t change, const std::string& id, bool allConnected)
{
    LockHold hold(lock);
    if (change == kMatchPlayerDisconnected) {
        GNPlayer* player = getPlayer(id, true);
        // Read before the removal is queued. In a named game the departure of player 1 ends the
        // session.
        const bool wasFirst = player && player->playerNumber == 1;
        removeMatchPlayer(id);
        if (!customGameName.empty() && wasFirst) {
            endSession(kEndPlayerLeft);
        }
    } else if (change == kMatchPlayerConnected) {
        if (!inGame && allConnected && customGameName.empty()) {
            beginHandshake(false);
        } else if (automatch) {
            // Gives an automatch ten more seconds from each new connection, counted in update()
            // passes: 600 at 60 frames per second.
            timeoutFrames = static_cast<int32_t>(framesPerSecond * 10.0f);
        }
    }
}

// Only queues the departure; the record moves in removePlayer() when update() takes the event.
// Name and number are copied into the event, so handlers don't need the record.
void IGameNetwork::removeMatchPlayer(const std::string& id)
{
    LockHold hold(lock);
    GNPlayer* player = getPlayer(id, true);
    if (!player) {
        return;
    }
    int32_t type = kGNPlayerLeft;
    if (!isInGame()) {
        if (static_cast<int32_t>(joinedPlayers.size()) > minimumPlayers) {
            return;
        }
        type = kGNPlayerLeftBeforeGame;
    }
    DataEvent* event = makeEvent(type);
    event->stringValues["name"] = player->name;
    event->stringValues["playerId"] = id;
    event->intValues["playerNumber"] = player->playerNumber;
    queueEvent(event);
}

void IGameNetwork::onInviteReceived(int32_t group, int32_t attributes)
{
    LockHold hold(lock);
    // The old group no longer applies; it stays -1 unless the block below sets a new one.
    matchGroup = -1;
    invitePending = true;
    inviteAttributes = attributes;
    if (matchmakingViewShown) {
        serviceViewShown = false;
        matchmakingViewShown = false;
        serviceViewFree = true;
        loadingState = kLoadingCloseRequested;
        tellMouseViewClosed();
    }
    if (systemAtLeast6) {
        // Goes through setMatchGroup(), so the event carries the reduced value, 345 for an
        // incoming 12345. It is queued before kGNInviteReceived, so the group is known when the
        // invite is announced.
        setMatchGroup(group);
        DataEvent* event = makeEvent(kGNMatchGroup);
        event->intValues["playerGroup"] = matchGroup;
        queueEvent(event);
    }
    queueEvent(kGNInviteReceived);
}

void IGameNetwork::onMatchReady()
{
    queueEvent(kGNMatchReady);
}

void IGameNetwork::reportError(const std::string& text)
{
    auto* event = new DataEvent(kGNServiceError);
    event->stringValues["error"] = text;
    queueEvent(event);
}

// ---- players ----

void IGameNetwork::clearPlayers()
{
    LockHold hold(lock);
    for (auto* map : {&joinedPlayers, &departedPlayers}) {
        for (auto& [id, player] : *map) {
            // The local record is owned by localPlayer, not by the maps, and has to survive the
            // end of a session.
            if (player != localPlayer) {
                delete player;
            }
        }
        map->clear();
    }
    // These pointers only alias records held elsewhere, so they are dropped and not deleted.
    numberedPlayers.clear();
}

// Messages or peer lists can create a second record under the local player's id. This deletes that
// copy and puts the real record in its place. numberedPlayers is emptied too, as it may point at
// the deleted copy.
void IGameNetwork::takeLocalPlayerIntoJoined()
{
    LockHold hold(lock);
    if (localPlayer) {
        auto stale = joinedPlayers.find(localPlayer->playerId);
        if (stale != joinedPlayers.end() && stale->second != localPlayer) {
            delete stale->second;
            joinedPlayers.erase(stale);
        }
    }
    numberedPlayers.clear();
    if (localPlayer) {
        joinedPlayers[localPlayer->playerId] = localPlayer;
    }
}

// Numbers all players from 1 with the local one included, then takes the local one out of
// joinedPlayers again. With ids a, b and c and b local, the numbers are 1, 2 and 3; joinedPlayers
// keeps a and c, while numberedPlayers holds all three.
void IGameNetwork::resetPlayers()
{
    LockHold hold(lock);
    takeLocalPlayerIntoJoined();
    // std::map orders by the ids' bytes, so every device numbers alike.
    int32_t number = 1;
    for (auto& [id, player] : joinedPlayers) {
        player->playerNumber = number;
        // Only a nameless record gets a made-up name, so one that is renumbered later keeps the
        // "Player n" it was given first.
        if (player->name.empty()) {
            player->name = "Player " + std::to_string(number);
            player->displayName = player == localPlayer ? "Me" : player->name;
        }
        numberedPlayers[id] = player;
        ++number;
    }
    if (localPlayer) {
        joinedPlayers.erase(localPlayer->playerId);
    }
}

GNPlayer* IGameNetwork::addPlayer(const std::string& id, const std::string& name, int32_t priority, bool friendFlag)
{
    LockHold hold(lock);
    GNPlayer* player = nullptr;
    if (auto it = joinedPlayers.find(id); it != joinedPlayers.end()) {
        player = it->second;
    } else if (auto gone = departedPlayers.find(id); gone != departedPlayers.end()) {
        // Back again: reuse the record, numberedPlayers may still point at it.
        player = gone->second;
    } else {
        player = createPlayerRecord();
    }
    // The record must be in one map only, or clearPlayers() would delete it twice. A returning
    // player keeps the old player number, which is not touched here.
    departedPlayers.erase(id);
    player->playerId = id;
    auto learnt = namesById.find(id);
    player->name = learnt != namesById.end() ? learnt->second : plainQuotes(name);
    player->displayName = player->name;
    player->isFriend = friendFlag;
    player->hostPriority = priority;
    joinedPlayers[id] = player;
    return player;
}

GNPlayer* IGameNetwork::addInvitee(const std::string& id, const std::string& name, int32_t priority)
{
    LockHold hold(lock);
    // A reference to the map slot: a new id creates a null slot that is filled below, and a known
    // id has its existing record updated.
    GNPlayer*& player = invitees[id];
    if (!player) {
        player = createPlayerRecord();
    }
    player->playerId = id;
    player->name = plainQuotes(name);
    player->displayName = player->name;
    player->isFriend = true;
    player->hostPriority = priority;
    return player;
}

void IGameNetwork::clearInvitees()
{
    LockHold hold(lock);
    for (auto& [id, player] : invitees) {
        if (player != localPlayer) {
            delete player;
        }
    }
    invitees.clear();
}

void IGameNetwork::clearAchievements()
{
    LockHold hold(lock);
    for (GNAchievement* achievement : achievements) {
        delete achievement;
    }
    achievements.clear();
}

void IGameNetwork::onServerFound(const std::string& id, const std::string& name)
{
    LockHold hold(lock);
    if (foundServers.count(id) != 0) {
        return;
    }
    foundServers[id] = name;
    queueEvent(kGNServerFoundOrLost);
}

void IGameNetwork::onServerLost(const std::string& id)
{
    LockHold hold(lock);
    if (foundServers.count(id) == 0) {
        return;
    }
    // The entry stays in foundServers until update() takes this event.
    DataEvent* event = makeEvent(kGNServerFoundOrLost);
    event->stringValues["serverLost"] = id;
    queueEvent(event);
}

// Throws away the host's player records and builds new ones from connectedPeers, so numbers have
// no gaps after a peer leaves. Pointers to the old records are invalid afterwards. It stops once
// the game runs, when numbers must stay fixed.
void IGameNetwork::rebuildHostPlayers()
{
    LockHold hold(lock);
    if (localSessionMode != kLocalHosting || inGame) {
        return;
    }
    clearPlayers();
    const std::string localId = localPlayer ? localPlayer->playerId : std::string();
    for (auto& [id, name] : connectedPeers) {
        addPlayer(id, name, id == localId ? 100 : -1, false);
    }
    resetPlayers();
}

void IGameNetwork::waitForInvitees()
{
    // Zero switches the timeout off, because update() reacts only to a counter of exactly 1.
    timeoutFrames = 0;
    queueEvent(kGNWaitingForInvitees);
}

void IGameNetwork::resetRequestFlags()
{
    handshakeBegun = false;
    matchmakingViewShown = false;
    serviceViewShown = false;
    handshakeState = kHandshakeIdle;
}

// Moves a player from joined to departed and ends the session if too few remain. Called by
// update() just before the matching event is dispatched.
void IGameNetwork::removePlayer(const std::string& id)
{
    LockHold hold(lock);
    // Drops the player's handshake data, so no report or probe of someone who left stays in the
    // tallies.
    if (handshakeState != kHandshakeIdle) {
        qualityReports.erase(id);
        probesReceived.erase(id);
        lastProbeBySender.erase(id);
    }
    auto it = joinedPlayers.find(id);
    if (it != joinedPlayers.end()) {
        GNPlayer* player = it->second;
        joinedPlayers.erase(it);
        if (player != localPlayer) {
            // emplace() does not replace an existing entry. An older record under the same id is
            // deleted and swapped for this one, with a check that the two are not the same object.
            auto [gone, added] = departedPlayers.emplace(id, player);
            if (!added && gone->second != player) {
                delete gone->second;
                gone->second = player;
            }
        }
        reelectHost();
    }
    const int32_t remaining = static_cast<int32_t>(joinedPlayers.size());
    const bool localHost = isInLocalSession() && localSessionMode == kLocalHosting;
    // The +1 counts the local player, who is not in joinedPlayers. With minimumPlayers at 1 the
    // session ends when nobody else remains. Before the handshake an empty list ends it too,
    // except for a local host or an online match, which can still gain players.
    if ((handshakeBegun && remaining + 1 <= minimumPlayers) ||
        (!handshakeBegun && remaining == 0 && !localHost && !isInOnlineMatch())) {
        endSession(kEndPlayerLeft);
    }
}

// ---- what a platform provides ----

void IGameNetwork::authenticate() {}

void IGameNetwork::sendToPlayers(const uint8_t*, int32_t, const std::vector<std::string>&, bool) {}

void IGameNetwork::sendToAll(const uint8_t*, int32_t, bool) {}

std::string IGameNetwork::createServerSession(const std::string&, const std::string&)
{
    return {};
}

std::string IGameNetwork::createClientSession(const std::string&, const std::string&)
{
    return {};
}

std::string IGameNetwork::createPeerSession(const std::string&, const std::string&)
{
    return {};
}

void IGameNetwork::acceptPeerConnection(const std::string&) {}

void IGameNetwork::denyPeerConnection(const std::string&) {}

void IGameNetwork::connectToPeer(const std::string&, float) {}

void IGameNetwork::disconnectPeer(const std::string&) {}

void IGameNetwork::kickMatchPlayer(const std::string&) {}

void IGameNetwork::disconnectFromAllPeers() {}

void IGameNetwork::disconnectMatch() {}

void IGameNetwork::updateLocalPlayer() {}

void IGameNetwork::cancelMatchmaking() {}

void IGameNetwork::cancelInvite(const std::string&) {}

// While this returns 0, update() ends a timed-out invite instead of retrying it.
int32_t IGameNetwork::getExpectedPlayerCount()
{
    return 0;
}

int32_t IGameNetwork::getConnectedPlayerCount()
{
    return 0;
}

void IGameNetwork::finishMatchmaking(bool) {}

void IGameNetwork::hideSession() {}

void IGameNetwork::startMatch() {}

void IGameNetwork::createMatch(int32_t, int32_t, int32_t) {}

void IGameNetwork::joinNamedMatch() {}

// ---- the current instance ----

IGameNetwork* getGameNetwork()
{
    // Never destroyed: the game and static destructors may ask whether a
    // match runs until the very end.
    static auto* instance = new IGameNetwork();
    return instance;
}

// Set through the function, which builds the instance on first use, so the order in which static
// initialisers ask for it does not matter.
IGameNetwork* currentGameNetwork = getGameNetwork();

// Null selects the default instance. The instance that was current before is not deleted here.
void setGameNetwork(IGameNetwork* network)
{
    IGameNetwork* fallback = getGameNetwork();
    currentGameNetwork = network ? network : fallback;
}

// Deletes the current instance unless it is the default one, so whatever was passed to
// setGameNetwork() must come from new and have no other owner.
void resetGameNetwork()
{
    IGameNetwork* fallback = getGameNetwork();
    if (currentGameNetwork && currentGameNetwork != fallback) {
        delete currentGameNetwork;
    }
    currentGameNetwork = fallback;
}

// Returns 0 without a session or a local record. Numbers given by resetPlayers() start at 1, so 0
// cannot be mistaken for one of them.
int32_t getNetworkLocalPlayerNumber()
{
    // A signed-in plug-in keeps a local record outside sessions too; single
    // play is player 0 all the same.
    IGameNetwork* network = currentGameNetwork;
    GNPlayer* player = network && network->isInSession() ? network->localPlayer : nullptr;
    return player ? player->playerNumber : 0;
}

namespace {

// Only makes sure the default instance exists; the current one is left as it is.
void installDefaultGameNetwork(Event*)
{
    getGameNetwork();
}

// Registers the defaults listener once per program; program exit counts it down.
int32_t gameNetworkModuleUsers = 0;

// Its constructor runs after the initialiser of currentGameNetwork, because statics in one source
// file are set up in the order they are written. The count ties adding and removing the listener
// to the first and last user.
struct GameNetworkModuleRegistration {
    GameNetworkModuleRegistration()
    {
        if (gameNetworkModuleUsers++ == 0) {
            currentGameNetwork = getGameNetwork();
            addGlobalEventListener(kGlobalDefaults, FunctorWrapper(&installDefaultGameNetwork));
        }
    }
    ~GameNetworkModuleRegistration()
    {
        if (--gameNetworkModuleUsers == 0) {
            removeGlobalEventListener(kGlobalDefaults, FunctorWrapper(&installDefaultGameNetwork));
        }
    }
} gameNetworkModuleRegistration;

}  // namespace
