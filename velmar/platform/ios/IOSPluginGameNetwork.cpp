/*
 * Connects the engine's network-play interface to a local game service, which handles sign-in,
 * friends and matches, and to local peer sessions. Requests leave through the plug-in's methods.
 * Answers return through completion callbacks, or through GameCenterHelper, which passes match and
 * peer events to the base-class handlers once their sender proves to be current. Global event 8
 * drives the tick that polls the service, the session and the view presenter and starts requested
 * matches. Methods take `lock` while their caller already holds it, so it must stay re-entrant.
 * Global event 6 creates the plug-in and event 2 deletes it.
 */
#include "velmar/platform/ios/IOSPluginGameNetwork.h"

#include <mutex>
#include <utility>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"

namespace {

// Guards the two statics below, which can be set before a plug-in exists. gameService() takes it
// while holding the plug-in's own lock, so code that holds this mutex must not go on to take that
// lock.
std::mutex factoryMutex;
// While this is empty, gameService() builds a LocalGameService from configuredSettings instead.
IOSPluginGameNetwork::ServiceFactory serviceFactory;
LocalGameServiceSettings configuredSettings;

// The text is taken by value because replaceSmartQuotes() edits in place; the caller's string
// stays as it was.
std::string plainQuotes(std::string text)
{
    replaceSmartQuotes(text);
    return text;
}

// The cast drops any part of a frame: with framesPerSecond at 60, 2.0f gives 120, and 0.99f gives
// 59.
int32_t framesFor(float seconds) { return static_cast<int32_t>(framesPerSecond * seconds); }

// A platform view on a desktop-form device takes the pointer away from the game.
void tellPointerViewShown()
{
    if (deviceClass == 2) Mouse::getInstance()->suspendForSystemView();
}

void tellPointerViewClosed()
{
    if (deviceClass == 2) Mouse::getInstance()->resumeAfterSystemView();
}

}  // namespace

// --- the factory hooks

void IOSPluginGameNetwork::setServiceFactory(ServiceFactory factory)
{
    // gameService() reads the factory at the moment it builds the service, so a factory set after
    // that has no effect on the service already in use.
    std::lock_guard<std::mutex> guard(factoryMutex);
    serviceFactory = std::move(factory);
}

// The settings are copied when the service is built, so they have to be set before the first
// gameService() call. Their gameVersion is overwritten there with the plug-in's own.
void IOSPluginGameNetwork::setServiceSettings(const LocalGameServiceSettings& settings)
{
    std::lock_guard<std::mutex> guard(factoryMutex);
    configuredSettings = settings;
}

// Returns a copy made under the mutex, so the caller can read it without holding anything.
LocalGameServiceSettings IOSPluginGameNetwork::serviceSettings()
{
    std::lock_guard<std::mutex> guard(factoryMutex);
    return configuredSettings;
}

// --- construction

IOSPluginGameNetwork::IOSPluginGameNetwork() : inviteMessage("Want to play a game with me?")
{
    // The listener holds a bare pointer to this object. The destructor removes it with an equal
    // FunctorWrapper, so the two expressions have to stay the same.
    addGlobalEventListener(8, FunctorWrapper(this, &IOSPluginGameNetwork::showServiceView));
}

IOSPluginGameNetwork::~IOSPluginGameNetwork()
{
    // The service callbacks hold a weak reference to this token and return when it has expired.
    // Dropping it first makes any that run during the teardown below turn back before they touch a
    // member.
    alive.reset();
    removeGlobalEventListener(8, FunctorWrapper(this, &IOSPluginGameNetwork::showServiceView));
    ThreadLockHolder guard(lock);
    // The tick is gone with its listener (and may be this very thread), so
    // the retired sessions are released here rather than waited for.
    releaseRetiredSessions();
    if (session) {
        // The delegate is cut before the disconnect, so nothing the disconnect reports can start
        // game logic in a half-destroyed plug-in.
        session->setDelegate(nullptr);
        session->disconnectFromAllPeers();
        session.reset();
    }
    if (match) {
        match->setDelegate(nullptr);
        match.reset();
    }
    // The presenter and the service keep plain pointers to the helper, so both have to let go of
    // it before the delete.
    if (centerDelegate != nullptr) {
        getServiceViewPresenter()->forget(centerDelegate);
        if (ownService) ownService->setDelegate(nullptr);
        delete centerDelegate;
        centerDelegate = nullptr;
    }
    clearScores();
    // The service goes last because the step above still needs it to clear its delegate.
    ownService.reset();
}

// Builds the service on first use and keeps it; the plug-in owns it and callers get a plain
// pointer. A factory that returns nothing leaves ownService empty, so callers must check for null,
// and the next call asks the factory again.
LocalGameService* IOSPluginGameNetwork::gameService()
{
    ThreadLockHolder guard(lock);
    if (!ownService) {
        ServiceFactory factory;
        LocalGameServiceSettings settings;
        {
            // Both values are copied out so that the factory runs without this mutex held. A
            // factory that itself calls setServiceFactory() or setServiceSettings() would
            // otherwise block on it.
            std::lock_guard<std::mutex> factoryGuard(factoryMutex);
            factory = serviceFactory;
            settings = configuredSettings;
        }
        if (factory) {
            ownService = factory(gameVersion);
        } else {
            settings.gameVersion = gameVersion;
            ownService = std::make_unique<LocalGameService>(settings);
        }
        // Covers a helper made before the service. helper() covers the other order, so the two are
        // joined whichever comes first.
        if (ownService && centerDelegate != nullptr) ownService->setDelegate(centerDelegate);
    }
    return ownService.get();
}

// Makes the helper on first use, or again after releasePlayers() has deleted it. It takes no lock
// itself: its callers here already hold it.
GameCenterHelper* IOSPluginGameNetwork::helper()
{
    if (centerDelegate == nullptr) {
        centerDelegate = new GameCenterHelper();
        centerDelegate->setGameNetwork(this);
        if (LocalGameService* service = gameService()) service->setDelegate(centerDelegate);
    }
    return centerDelegate;
}

// --- simple answers

void IOSPluginGameNetwork::prepare()
{
    ThreadLockHolder guard(lock);
    if (isSupported() && loggedIn && deviceCode != 10) dashboardRequested = true;
}

// The first call settles the answer and later calls return the stored one. The factory, the
// settings and deviceCode therefore have to be in place before anything asks.
bool IOSPluginGameNetwork::isSupported()
{
    ThreadLockHolder guard(lock);
    if (supportChecked) return supported;
    supportChecked = true;
    // Here the local-player class exists when the service has a player to
    // sign in; the system version is ours and always new enough.
    LocalGameService* service = gameService();
    supported = service != nullptr && service->isConfigured() && deviceCode != 1 && deviceCode != 2 && deviceCode != 5;
    // Without support no sign-in can follow, so the state is set to logged out with the logout
    // already reported. updateLocalPlayer() then empties the player's record, if there is one.
    if (!supported) {
        loggedIn = false;
        logoutReported = true;
        updateLocalPlayer();
    }
    return supported;
}

bool IOSPluginGameNetwork::isOnlineSupported() { return true; }

bool IOSPluginGameNetwork::isLocalWifiAvailable()
{
    // Without a reachability object the answer is no.
    return currentReachability != nullptr && currentReachability->isLocalWifiReachable();
}

bool IOSPluginGameNetwork::isBluetoothAvailable() { return true; }

bool IOSPluginGameNetwork::isInSession()
{
    ThreadLockHolder guard(lock);
    return match != nullptr || session != nullptr;
}

bool IOSPluginGameNetwork::isInOnlineMatch()
{
    ThreadLockHolder guard(lock);
    return match != nullptr;
}

bool IOSPluginGameNetwork::isInLocalSession()
{
    ThreadLockHolder guard(lock);
    return session != nullptr;
}

// The inGame flag is not enough alone: if it is still set after the match or session has gone, the
// answer is false.
bool IOSPluginGameNetwork::isInGame() { return isInSession() && inGame; }

bool IOSPluginGameNetwork::isMatchStarting() { return isInSession() && handshakeBegun; }

bool IOSPluginGameNetwork::allowsMoreThanTwoPlayers() { return true; }

// Asks for the activity figure and returns at once; the answer arrives later in groupActivity. An
// error leaves the earlier figure in place.
void IOSPluginGameNetwork::queryGroupActivity(int32_t group, float skill)
{
    ThreadLockHolder guard(lock);
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    int32_t key = makePlayerGroup(group, skill);
    std::weak_ptr<int32_t> token = alive;
    auto store = [this, token, key](int32_t activity, const LocalGameError* error) {
        // The token is tested before anything else because even the lock is a member of the
        // plug-in, which may be gone by the time the answer comes. The other service callbacks
        // follow the same order: token, lock, work.
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        groupActivity[key] = activity;
    };
    // Group -1 asks for the activity of the whole service, but the figure is still stored under
    // makePlayerGroup(-1, skill). A reader has to build the key in the same way.
    if (group == -1) {
        service->queryActivity(store);
    } else {
        service->queryPlayerGroupActivity(static_cast<uint32_t>(key), store);
    }
}

int32_t IOSPluginGameNetwork::getMatchPlayerCount()
{
    ThreadLockHolder guard(lock);
    return match ? static_cast<int32_t>(match->playerIds().size()) : 0;
}

int32_t IOSPluginGameNetwork::getConnectedPlayerCount() { return getMatchPlayerCount(); }

std::string IOSPluginGameNetwork::getMatchPlayerId(int32_t index)
{
    ThreadLockHolder guard(lock);
    // A missing match or an index outside the list gives an empty string. The ids are fetched
    // once, so the range test and the lookup use the same list.
    if (!match || index < 0) return "";
    std::vector<std::string> ids = match->playerIds();
    return index < static_cast<int32_t>(ids.size()) ? ids[static_cast<size_t>(index)] : "";
}

std::string IOSPluginGameNetwork::getPlayerAlias(const std::string& id) { return id; }

std::string IOSPluginGameNetwork::getUnavailableMessage()
{
    return "Local multiplayer not available. Requires either a wifi connection or bluetooth.";
}

std::string IOSPluginGameNetwork::getServiceName() { return "GameCenter"; }

// --- sign-in

void IOSPluginGameNetwork::authenticate()
{
    ThreadLockHolder guard(lock);
    if (!isSupported()) return;
    loginRefused = false;
    // Called for its side effect: it gives the service a delegate before sign-in begins. Success
    // is reported through authenticationChanged(), while the callback below deals with errors
    // alone.
    helper();
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    std::weak_ptr<int32_t> token = alive;
    // This service has no sign-in view: the configured player signs in or is refused.
    service->authenticate([this, token](const LocalGameError* error) {
        if (token.expired() || error == nullptr) return;
        ThreadLockHolder held(lock);
        LocalGameService* current = gameService();
        // An error counts as a refusal just when the service has no signed-in player afterwards; a
        // failed repeat attempt leaves an existing sign-in alone.
        if (current == nullptr || !current->isAuthenticated()) onLoginRefused();
    });
}

// Brings the local player's record into line with loggedIn: filled while signed in, emptied
// otherwise.
void IOSPluginGameNetwork::updateLocalPlayer()
{
    ThreadLockHolder guard(lock);
    // ownService is read directly and not through gameService(), so refreshing the record does not
    // build a service.
    LocalGameService* service = ownService.get();
    if (loggedIn && service != nullptr) {
        // A record only for a signed-in player: without one the game counts
        // the local player as no network player (number 0).
        if (localPlayer == nullptr) localPlayer = createPlayerRecord();
        LocalGamePlayer player = service->localPlayer();
        // During a local session the other devices know this player by its peer id, so that id
        // takes the place of the service's player id.
        localPlayer->playerId = session ? session->peerId() : player.playerId;
        localPlayer->name = plainQuotes(player.alias);
        localPlayer->displayName = plainQuotes(player.displayName);
        localPlayer->isFriend = player.isFriend;
    } else if (localPlayer != nullptr) {
        // The record is emptied and not deleted, so pointers to it stay valid after a logout.
        localPlayer->playerId.clear();
        localPlayer->name.clear();
        localPlayer->displayName.clear();
        localPlayer->isFriend = false;
    }
}

// Drops the player records and the helper. A later helper() call makes a new helper, which is why
// createMatch() checks that its answer still belongs to the current one.
void IOSPluginGameNetwork::releasePlayers()
{
    ThreadLockHolder guard(lock);
    IGameNetwork::releasePlayers();
    if (centerDelegate != nullptr) {
        // Nothing may call the helper once it is gone.
        getServiceViewPresenter()->forget(centerDelegate);
        if (ownService) ownService->setDelegate(nullptr);
        if (match) match->setDelegate(nullptr);
        if (session) session->setDelegate(nullptr);
        // Retired sessions live until the next tick and still point at the helper, so they have to
        // be cut loose as well.
        for (auto& retired : retiredSessions) retired->setDelegate(nullptr);
        delete centerDelegate;
        centerDelegate = nullptr;
    }
    clearScores();
    leaderboardIds.clear();
}

void IOSPluginGameNetwork::dismissServiceView() { getServiceViewPresenter()->dismiss(true); }

// --- friends and player records

void IOSPluginGameNetwork::loadFriends()
{
    // Loading takes two steps: the service first returns friend ids, then loadPlayerRecords()
    // fetches the records for them. The game hears of the outcome through kGNPlayersLoaded or
    // kGNFriendsFailed.
    ThreadLockHolder guard(lock);
    if (!isSupported() || !loggedIn || friendsLoading) return;
    LocalGameService* service = gameService();
    if (service == nullptr || !service->isAuthenticated()) return;
    std::weak_ptr<int32_t> token = alive;
    service->loadFriends([this, token](const std::vector<std::string>& ids, const LocalGameError* error) {
        if (token.expired()) return;
        ThreadLockHolder held(lock);
        if (error != nullptr) {
            queueEvent(kGNFriendsFailed);
            return;
        }
        loadPlayerRecords(ids);
    });
}

void IOSPluginGameNetwork::loadPlayerRecords(const std::vector<std::string>& ids)
{
    ThreadLockHolder guard(lock);
    if (invitees.size() == ids.size()) return;
    // An empty list gets this far just when old invitees are still kept. They are cleared and the
    // game is told, with no request to the service.
    if (ids.empty()) {
        clearInvitees();
        queueEvent(kGNPlayersLoaded);
        return;
    }
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    // Raised before the request because the callback lowers it. If the service answered inside
    // loadPlayers(), raising it afterwards would leave it set and block later loadFriends() calls.
    friendsLoading = true;
    std::weak_ptr<int32_t> token = alive;
    service->loadPlayers(ids, [this, token](const std::vector<LocalGamePlayer>& players, const LocalGameError* error) {
        if (token.expired()) return;
        ThreadLockHolder held(lock);
        friendsLoading = false;
        if (error != nullptr) {
            queueEvent(kGNFriendsFailed);
            return;
        }
        if (players.empty()) return;
        // The old list goes once the new one is in hand, so a failed or empty answer leaves the
        // earlier invitees untouched.
        clearInvitees();
        for (const LocalGamePlayer& player : players) {
            GNPlayer* record = addInvitee(player.playerId, player.alias, -1);
            if (record != nullptr) record->displayName = plainQuotes(player.displayName);
        }
        queueEvent(kGNPlayersLoaded);
    });
}

// Adds to the records already there; a caller that wants a fresh list clears it first, as
// loadSessionPlayers() does. The caller must hold the lock.
void IOSPluginGameNetwork::addLoadedPlayers(const std::vector<LocalGamePlayer>& players)
{
    for (const LocalGamePlayer& player : players) {
        GNPlayer* record = addPlayer(player.playerId, player.alias, -1, player.isFriend);
        if (record != nullptr) record->displayName = plainQuotes(player.displayName);
    }
}

// Adds these players to the current list without clearing it. On an error the list stays as it was
// and no event is queued.
void IOSPluginGameNetwork::loadFriendRecords(const std::vector<std::string>& ids)
{
    ThreadLockHolder guard(lock);
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    std::weak_ptr<int32_t> token = alive;
    service->loadPlayers(ids, [this, token](const std::vector<LocalGamePlayer>& players, const LocalGameError* error) {
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        addLoadedPlayers(players);
        queueEvent(kGNPlayersChanged);
    });
}

// The second half of startMatch(): it swaps the player list for the match's players, then
// announces this device to them.
void IOSPluginGameNetwork::loadSessionPlayers(const std::vector<std::string>& ids)
{
    ThreadLockHolder guard(lock);
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    std::weak_ptr<int32_t> token = alive;
    service->loadPlayers(ids, [this, token](const std::vector<LocalGamePlayer>& players, const LocalGameError* error) {
        if (token.expired()) return;
        ThreadLockHolder held(lock);
        if (error != nullptr) {
            // An online match cannot go on without its players' records, so a failed load ends it.
            // The match is looked up again here because it may have ended while the request was
            // running.
            if (isInOnlineMatch()) endSession(kEndPlayerLeft);
            return;
        }
        clearPlayers();
        addLoadedPlayers(players);
        resetPlayers();
        // Skipped if the match ended during the load or no connections are awaited. The records
        // have to be in place first, as this step starts the exchange of player information.
        if (isInOnlineMatch() && pendingConnections > 0) {
            sendPlayerInfo();
            onPlayerConnected();
        }
    });
}

// --- the main thread's tick

void IOSPluginGameNetwork::releaseRetiredSessions()
{
    // The caller must hold the lock. Sessions come here from makeSession() and disconnectMatch(),
    // which set them aside without closing them, so this is where their connections end.
    for (auto& retired : retiredSessions) {
        retired->disconnectFromAllPeers();
        retired->setAvailable(false);
        retired->setDelegate(nullptr);
    }
    retiredSessions.clear();
}

// The tick on the main thread. It frees old sessions and delivers callbacks, then takes at most
// one further step: opening a new session, presenting a pending view or starting a requested
// match.
void IOSPluginGameNetwork::showServiceView(Event*)
{
    ThreadLockHolder guard(lock);
    // Runs before the polling, so a session retired by its own callback in the last tick is
    // destroyed now, when its poll() is no longer on the stack.
    releaseRetiredSessions();

    // The platform's callbacks: delivered here, on the main thread. A
    // callback may retire the session; it stays alive until the next tick.
    if (ownService) ownService->poll();
    if (PeerSession* current = session.get()) current->poll();
    getServiceViewPresenter()->poll();

    // Until helper() has been called, by authenticate() or makeSession() for instance, the tick
    // polls and does nothing more.
    if (!isSupported() || !serviceViewFree || centerDelegate == nullptr) return;
    if (getServiceViewPresenter()->isPresenting()) return;

    // makeSession() leaves this step to the tick. The flag is lowered at once, so a session is
    // opened to peers one time.
    if (sessionCreated) {
        makeSessionAvailable();
        sessionCreated = false;
        return;
    }
    if (isLoggedIn(false)) {
        // A view waiting to be shown goes before a match request. The request is kept for a later
        // tick when a view was presented or a session has just ended.
        if (!presentPendingView() && requestPending && !sessionJustEnded) {
            if (invitePending) setMatchThreshold(0.0f);
            // Automatch shows no view, so the view slot stays free. Otherwise the slot is claimed
            // before createMatch(), and the last line of this method sees it taken and requests
            // the loading display.
            serviceViewFree = automatch;
            loadingCountdown = 0;
            createMatch(static_cast<int32_t>(requestMinPlayers), static_cast<int32_t>(requestMaxPlayers),
                        static_cast<int32_t>(requestPlayerGroup));
            requestPending = false;
        }
    }
    if (!serviceViewFree) loadingState = kLoadingShowRequested;
}

void IOSPluginGameNetwork::onViewPresented()
{
    tellPointerViewShown();
    serviceViewShown = true;
    serviceViewFree = false;
    loadingCountdown = framesFor(2.0f);
}

// --- matchmaking

void IOSPluginGameNetwork::takeMatch(const std::shared_ptr<LocalGameMatch>& found)
{
    if (!found) return;
    // The old match is silenced when another replaces it. When the same match arrives again, as
    // after adding players, it simply keeps its delegate.
    if (match && match != found) match->setDelegate(nullptr);
    match = found;
    match->setDelegate(helper());
}

void IOSPluginGameNetwork::onMatchArrived(int32_t waitSeconds)
{
    // With players still expected, or a game already running, this sets a time limit and leaves
    // the handshake alone. With two players expected, a wait of 10 and 60 frames a second,
    // timeoutFrames becomes 600. With nobody expected and no game running, the handshake begins at
    // once.
    if (isInGame() || (match && match->expectedPlayerCount() > 0)) {
        timeoutFrames = framesFor(static_cast<float>(waitSeconds));
    } else {
        beginHandshake(false);
    }
}

// Takes one of four routes: adding players to the current match, joining by invite, searching
// quietly (automatch), or searching in place of a matchmaking view. The answers come later through
// callbacks, so the method returns before a match exists unless the service answers at once.
void IOSPluginGameNetwork::createMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group)
{
    ThreadLockHolder guard(lock);
    if (!isSupported() || !loggedIn) return;
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    resetRequestFlags();

    LocalMatchRequest request;
    request.minPlayers = minPlayers;
    request.maxPlayers = maxPlayers;
    request.playerGroup = static_cast<uint32_t>(group);
    std::weak_ptr<int32_t> token = alive;
    if (!inviteeIds.empty()) {
        request.playersToInvite.assign(inviteeIds.begin(), inviteeIds.end());
        request.inviteMessage = inviteMessage;
        request.playerAttributes = 1;
        // Counted now and captured by value, because inviteeIds may have changed by the time an
        // invitee answers.
        int32_t inviteeCount = static_cast<int32_t>(inviteeIds.size());
        request.inviteeResponseHandler = [this, token, inviteeCount](const std::string& id,
                                                                     LocalInviteResponse response) {
            if (token.expired()) return;
            ThreadLockHolder held(lock);
            // An acceptance is not reported as an event here; the player shows up through the
            // match instead.
            if (response != LocalInviteResponse::accepted) onInviteResponse(id, static_cast<int32_t>(response));
            // Any answer restarts the wait at 60 seconds for each invitee: three invitees give 180
            // seconds, or 10800 frames at 60 a second.
            timeoutFrames = framesFor(60.0f) * inviteeCount;
        };
    }

    if (match) {
        // With addToMatch the current match is kept and enlarged. Without it the match is ended as
        // replaced before a new one is sought.
        if (addToMatch) {
            timeoutFrames = 0;
            matchmakingActive = true;
            service->addPlayersToMatch(match, request, [this, token](const LocalGameError* error) {
                if (token.expired()) return;
                ThreadLockHolder held(lock);
                if (error != nullptr) {
                    // A cancelled request to add players leaves the running match as it is; other
                    // errors end it.
                    if (error->code != LocalGameError::cancelled) endSession(kEndServiceFailed);
                    return;
                }
                onMatchArrived(10);
            });
            return;
        }
        endSession(kEndReplaced);
    }

    if (automatch) {
        matchmakingActive = true;
        // An accepted invite goes before a search, since it names the match to join.
        if (pendingInvite) {
            inviteMatch = true;
            service->matchForInvite(*pendingInvite, [this, token](std::shared_ptr<LocalGameMatch> found,
                                                                  const LocalGameError* error) {
                if (token.expired()) return;
                ThreadLockHolder held(lock);
                if (error != nullptr || !found) {
                    endSession(kEndServiceFailed);
                    reportError(error != nullptr ? error->text : "");
                    return;
                }
                takeMatch(found);
                onMatchArrived(10);
            });
        } else {
            inviteMatch = false;
            setMatchGroup(group);
            service->findMatch(request, [this, token](std::shared_ptr<LocalGameMatch> found,
                                                      const LocalGameError* error) {
                if (token.expired()) return;
                ThreadLockHolder held(lock);
                if (error != nullptr || !found) {
                    // A cancelled search ends quietly. An answer with neither an error nor a match
                    // counts as a failure.
                    if (error == nullptr || error->code != LocalGameError::cancelled) endSession(kEndServiceFailed);
                    return;
                }
                takeMatch(found);
                onMatchArrived(10);
            });
        }
        return;
    }

    // The service has no matchmaking view of its own: its matchmaker runs
    // in the view's place and answers through the view's delegate calls.
    dismissServiceView();
    // Returns the pointer for the view just dismissed; tellPointerViewShown() further down takes
    // it away again.
    tellPointerViewClosed();
    GameCenterHelper* delegate = helper();
    auto viewDone = [this, token, delegate](std::shared_ptr<LocalGameMatch> found, const LocalGameError* error) {
        // releasePlayers() may have deleted the helper and a later call made another. The captured
        // pointer is compared before it is used, so an answer meant for the old helper is dropped.
        if (token.expired() || delegate != centerDelegate) return;
        ThreadLockHolder held(lock);
        if (error != nullptr && error->code == LocalGameError::cancelled) {
            delegate->matchmakerViewControllerWasCancelled();
        } else if (error != nullptr || !found) {
            delegate->matchmakerViewControllerDidFail(error != nullptr ? error->text : "");
        } else {
            delegate->matchmakerViewControllerDidFindMatch(found);
        }
    };
    if (pendingInvite) {
        inviteMatch = true;
        service->matchForInvite(*pendingInvite, viewDone);
    } else {
        inviteMatch = false;
        setMatchGroup(group);
        // This route invites the players that came with inviteAccepted(), in place of the
        // inviteeIds set above, and puts playerAttributes back to 0.
        request.playersToInvite = invitePlayers;
        request.playerAttributes = 0;
        service->findMatch(request, viewDone);
    }
    tellPointerViewShown();
    serviceViewShown = true;
    // inviteAccepted() reads this flag to know that there is a matchmaking view to dismiss.
    matchmakingViewShown = true;
}

void IOSPluginGameNetwork::cancelMatchmaking()
{
    ThreadLockHolder guard(lock);
    // Withdraws a pending invite and the request made for it. With no invite pending it does
    // nothing, so a plain search goes on; finishMatchmaking() is the call that cancels regardless.
    if (!pendingInvite) return;
    pendingInvite.reset();
    invitePlayers.clear();
    if (LocalGameService* service = gameService()) service->cancel();
}

void IOSPluginGameNetwork::cancelInvite(const std::string& id)
{
    if (LocalGameService* service = gameService()) service->cancelInvite(id);
}

// A yes-or-no answer in spite of the name: 1 while anyone is expected, 0 otherwise. Three missing
// players still give 1.
int32_t IOSPluginGameNetwork::getExpectedPlayerCount()
{
    ThreadLockHolder guard(lock);
    return match && match->expectedPlayerCount() > 0 ? 1 : 0;
}

// Closes matchmaking for the current match and cancels what the service still has open. The match
// itself is kept, and the argument is ignored.
void IOSPluginGameNetwork::finishMatchmaking(bool)
{
    ThreadLockHolder guard(lock);
    LocalGameService* service = gameService();
    if (service == nullptr) return;
    if (match) service->finishMatchmaking(match);
    service->cancel();
}

void IOSPluginGameNetwork::startMatch()
{
    ThreadLockHolder guard(lock);
    std::vector<std::string> ids = match ? match->playerIds() : std::vector<std::string>();
    // One more than the number of ids: three ids give 4 and none gives 1. The count is thus above
    // zero even for an empty list, which loadSessionPlayers() tests before it announces this
    // device.
    pendingConnections = static_cast<int32_t>(ids.size()) + 1;
    loadSessionPlayers(ids);
}

void IOSPluginGameNetwork::onInviteResponse(const std::string& id, int32_t response)
{
    ThreadLockHolder guard(lock);
    DataEvent* event = makeEvent(kGNInviteeAnswered);
    // Responses 1 to 5 become 54 to 58, so 3 is sent as 56. A value outside that range, such as 0
    // or 6, becomes 0.
    event->intValues["response"] = response >= 1 && response <= 5 ? response + 53 : 0;
    event->stringValues["playerId"] = id;
    queueEvent(event);
}

// --- sending

void IOSPluginGameNetwork::sendToAll(const uint8_t* data, int32_t length, bool reliable)
{
    ThreadLockHolder guard(lock);
    bool sent = false;
    // A negative length is sent as 0; cast directly to size_t it would turn into a huge size.
    size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (match) {
        LocalGameError error;
        sent = match->sendDataToAllPlayers(data, size, reliable, &error);
    } else if (session) {
        sent = session->sendDataToAllPeers(data, size, reliable);
    }
    // A single failed send ends the session. `sent` also stays false when there is neither a match
    // nor a session, so that case ends up here too.
    if (!sent) endSession(kEndServiceFailed);
}

void IOSPluginGameNetwork::sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                                         bool reliable)
{
    // Follows the same rules as sendToAll(): a match goes before a session, and a failed send ends
    // the session.
    ThreadLockHolder guard(lock);
    bool sent = false;
    size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (match) {
        LocalGameError error;
        sent = match->sendData(data, size, ids, reliable, &error);
    } else if (session) {
        sent = session->sendDataToPeers(data, size, ids, reliable);
    }
    if (!sent) endSession(kEndServiceFailed);
}

// --- local peer sessions

std::string IOSPluginGameNetwork::makeSession(PeerSessionMode mode, const std::string& sessionId,
                                              const std::string& displayName)
{
    ThreadLockHolder guard(lock);
    // The new session is made before the old one is touched, so a failure returns an empty id and
    // leaves the current session working.
    std::unique_ptr<PeerSession> made = LocalPeerSession::create(mode, sessionId, displayName);
    if (!made) return "";
    if (session) retiredSessions.push_back(std::move(session));
    made->setDelegate(helper());
    session = std::move(made);
    sessionCreated = true;
    return session->peerId();
}

std::string IOSPluginGameNetwork::createServerSession(const std::string& sessionId, const std::string& displayName)
{
    return makeSession(PeerSessionMode::Server, sessionId, displayName);
}

std::string IOSPluginGameNetwork::createClientSession(const std::string& sessionId, const std::string& displayName)
{
    return makeSession(PeerSessionMode::Client, sessionId, displayName);
}

std::string IOSPluginGameNetwork::createPeerSession(const std::string& sessionId, const std::string& displayName)
{
    return makeSession(PeerSessionMode::Peer, sessionId, displayName);
}

void IOSPluginGameNetwork::acceptPeerConnection(const std::string& id)
{
    ThreadLockHolder guard(lock);
    if (!session) return;
    // Accepting a peer turns a device in the kLocalPeer mode into the host. A failed acceptance,
    // or another mode, changes nothing.
    if (session->acceptConnectionFromPeer(id) && localSessionMode == kLocalPeer) localSessionMode = kLocalHosting;
}

void IOSPluginGameNetwork::denyPeerConnection(const std::string& id)
{
    ThreadLockHolder guard(lock);
    if (session) session->denyConnectionFromPeer(id);
}

void IOSPluginGameNetwork::connectToPeer(const std::string& id, float timeout)
{
    ThreadLockHolder guard(lock);
    // Connects just to a server that has already been found; an unknown id is ignored.
    if (!session || foundServers.find(id) == foundServers.end()) return;
    // A timeout of 0 means the session's own disconnect timeout.
    session->connectToPeer(id, timeout != 0.0f ? static_cast<double>(timeout) : session->disconnectTimeout());
}

void IOSPluginGameNetwork::disconnectPeer(const std::string& id)
{
    ThreadLockHolder guard(lock);
    if (session) session->disconnectPeerFromAllPeers(id);
}

void IOSPluginGameNetwork::disconnectFromAllPeers()
{
    ThreadLockHolder guard(lock);
    if (session) session->disconnectFromAllPeers();
}

void IOSPluginGameNetwork::disconnectMatch()
{
    ThreadLockHolder guard(lock);
    if (match) {
        match->disconnect();
        match->setDelegate(nullptr);
        match.reset();
    } else if (session) {
        // `session` is empty from here on, so isInSession() can answer no at once, while the
        // connections close when the next tick releases the retired session.
        retiredSessions.push_back(std::move(session));
    }
}

void IOSPluginGameNetwork::hideSession()
{
    ThreadLockHolder guard(lock);
    if (session) session->setAvailable(false);
}

void IOSPluginGameNetwork::makeSessionAvailable()
{
    ThreadLockHolder guard(lock);
    if (session) session->setAvailable(true);
}

// --- the helper: every callback reaches the plug-in here

void GameCenterHelper::authenticationChanged()
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    // The callback does not say what changed, so the service is asked: this one path serves both
    // sign-in and sign-out.
    LocalGameService* service = network->gameService();
    if (service == nullptr || !service->isAuthenticated()) {
        network->onLoggedOut();
    } else {
        network->onLoggedIn();
    }
}

void GameCenterHelper::inviteAccepted(const LocalGameInvite& invite, const std::vector<std::string>& playersToInvite)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    // The invite handler is installed only while the player is signed in.
    LocalGameService* service = network->gameService();
    if (service == nullptr || !service->isAuthenticated()) return;
    // A newer invite replaces an older one. The invite and its players are stored before
    // onInviteReceived(), because createMatch() works from them.
    network->clearPendingInvite();
    if (network->matchmakingViewShown) network->dismissServiceView();
    network->pendingInvite = std::make_unique<LocalGameInvite>(invite);
    network->invitePlayers = playersToInvite;
    network->onInviteReceived(static_cast<int32_t>(invite.playerGroup), static_cast<int32_t>(invite.playerAttributes));
}

void GameCenterHelper::gameCenterViewControllerDidFinish()
{
    if (network == nullptr) return;
    network->dismissServiceView();
    network->onGameCenterViewClosed();
}

void GameCenterHelper::leaderboardViewControllerDidFinish()
{
    if (network == nullptr) return;
    network->dismissServiceView();
    network->onLeaderboardViewClosed();
}

void GameCenterHelper::achievementViewControllerDidFinish()
{
    if (network == nullptr) return;
    network->dismissServiceView();
    network->onAchievementsViewClosed();
}

void GameCenterHelper::serviceViewFinished(ServiceViewKind kind)
{
    switch (kind) {
    case ServiceViewKind::dashboard: gameCenterViewControllerDidFinish(); break;
    case ServiceViewKind::leaderboard: leaderboardViewControllerDidFinish(); break;
    case ServiceViewKind::achievements: achievementViewControllerDidFinish(); break;
    case ServiceViewKind::none: break;
    }
}

// createMatch() calls this method and the two after it in place of a real view's answers. The view
// is dismissed before the result is passed on.
void GameCenterHelper::matchmakerViewControllerWasCancelled()
{
    if (network == nullptr) return;
    network->dismissServiceView();
    network->onMatchmakingViewCancelled();
}

void GameCenterHelper::matchmakerViewControllerDidFail(const std::string& error)
{
    if (network == nullptr) return;
    network->dismissServiceView();
    network->onMatchmakingViewFailed(error);
}

void GameCenterHelper::matchmakerViewControllerDidFindMatch(const std::shared_ptr<LocalGameMatch>& found)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    network->dismissServiceView();
    // The match is put in place before the view is reported closed, so code that reacts to the
    // closing already finds it. The wait that follows is 15 seconds, against 10 for automatch.
    network->takeMatch(found);
    network->onMatchmakingViewClosed();
    network->onMatchArrived(15);
}

void GameCenterHelper::matchDidReceiveData(LocalGameMatch* from, const uint8_t* data, size_t length,
                                           const std::string& fromPlayerId)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    // A match that has been replaced may still deliver something late; it is dropped here and in
    // the other match callbacks.
    if (!network->isCurrentMatch(from)) return;
    network->receiveData(fromPlayerId, data, static_cast<int32_t>(length));
}

void GameCenterHelper::matchPlayerDidChangeState(LocalGameMatch* from, const std::string& playerId,
                                                 LocalMatchPlayerState state)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (!network->isCurrentMatch(from)) return;
    int32_t change = 6;
    if (state == LocalMatchPlayerState::connected) change = kMatchPlayerConnected;
    if (state == LocalMatchPlayerState::disconnected) change = kMatchPlayerDisconnected;
    // The last argument is true once no more players are expected. After the second of three
    // missing players joins, one is still expected and it is false; after the third it is true.
    network->onMatchPlayerStateChanged(change, playerId, from->expectedPlayerCount() == 0);
}

void GameCenterHelper::matchConnectionWithPlayerFailed(LocalGameMatch* from, const std::string&,
                                                       const LocalGameError&)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    // One player who cannot be reached ends the whole match with kEndPlayerLeft, while a failure
    // of the match itself gives kEndServiceFailed.
    if (network->isCurrentMatch(from)) network->endSession(kEndPlayerLeft);
}

void GameCenterHelper::matchDidFail(LocalGameMatch* from, const LocalGameError&)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (network->isCurrentMatch(from)) network->endSession(kEndServiceFailed);
}

void GameCenterHelper::peerDidChangeState(PeerSession& from, const std::string& peerId, PeerState state)
{
    // A peer that is still connecting is not reported; the handler hears of the states around it.
    if (network == nullptr || state == PeerState::Connecting) return;
    ThreadLockHolder guard(network->lock);
    if (!network->isCurrentSession(&from)) return;
    // The handler's codes lie one above the PeerState values, so a state with value 2 is passed as
    // 3. Reordering PeerState would change what the handler receives.
    network->onPeerStateChanged(peerId, from.displayNameForPeer(peerId), static_cast<int32_t>(state) + 1);
}

void GameCenterHelper::didReceiveConnectionRequest(PeerSession& from, const std::string& peerId)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (!network->isCurrentSession(&from)) return;
    // A full game refuses at once without asking: with a limit of 4, a request is denied when 4
    // peers are connected and passed on when 3 are. The game answers later with
    // acceptPeerConnection() or denyPeerConnection().
    if (static_cast<int32_t>(network->connectedPeers.size()) >= network->getMaxLocalPlayers()) {
        from.denyConnectionFromPeer(peerId);
        return;
    }
    network->onPeerStateChanged(peerId, from.displayNameForPeer(peerId), kPeerAsksToConnect);
}

void GameCenterHelper::connectionWithPeerFailed(PeerSession& from, const std::string& peerId, const std::string&)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (!network->isCurrentSession(&from)) return;
    network->onPeerStateChanged(peerId, from.displayNameForPeer(peerId), kPeerDisconnected);
    // The session is tested again because reporting the peer may already have ended it. A host
    // carries on without the peer; in the other modes the session ends.
    if (network->session && network->localSessionMode != kLocalHosting) network->endSession(kEndServiceFailed);
}

void GameCenterHelper::didFail(PeerSession& from, const std::string&)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (network->isCurrentSession(&from)) network->endSession(kEndServiceFailed);
}

void GameCenterHelper::receiveData(PeerSession& from, const std::string& peerId, const uint8_t* data, size_t length)
{
    if (network == nullptr) return;
    ThreadLockHolder guard(network->lock);
    if (!network->isCurrentSession(&from)) return;
    network->receiveData(peerId, data, static_cast<int32_t>(length));
}

// --- the factory on the engine's start-up and shut-down

namespace {

void destroyGameNetworkPlugin(Event* = nullptr)
{
    // The cast gives null for an empty pointer or another kind of network, so a network that is
    // not this plug-in is left in place.
    if (dynamic_cast<IOSPluginGameNetwork*>(currentGameNetwork) != nullptr) resetGameNetwork();
}

void createGameNetworkPlugin(Event* = nullptr)
{
    // Only over the default instance: a network set by a test stays.
    if (currentGameNetwork != getGameNetwork()) return;
    setGameNetwork(new IOSPluginGameNetwork());
    // A dispatch runs over the listeners as they were when it began, so the
    // deleting listener goes after the plug-in's own shut-down listener:
    // otherwise that one would be called on the deleted plug-in.
    removeGlobalEventListener(2, FunctorWrapper(&destroyGameNetworkPlugin));
    // After a shut-down and a new start-up this listener is still registered from the first time.
    // Removing and adding it again moves it to the end, behind the new plug-in's listeners.
    addGlobalEventListener(2, FunctorWrapper(&destroyGameNetworkPlugin));
}

// Counts the PluginRegistration objects: the first adds the start-up listener, and the last one to
// go removes both listeners.
int32_t registrationUsers = 0;

struct PluginRegistration {
    PluginRegistration()
    {
        if (registrationUsers++ == 0) addGlobalEventListener(6, FunctorWrapper(&createGameNetworkPlugin));
    }
    ~PluginRegistration()
    {
        if (--registrationUsers == 0) {
            removeGlobalEventListener(6, FunctorWrapper(&createGameNetworkPlugin));
            removeGlobalEventListener(2, FunctorWrapper(&destroyGameNetworkPlugin));
        }
    }
};

// Constructed during static initialisation, so addGlobalEventListener() has to work before main()
// begins.
PluginRegistration registration;

}  // namespace
