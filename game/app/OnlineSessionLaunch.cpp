/*
 * Runs an online match from command-line settings by reacting to the network's events.
 * startLaunchedOnlineSession hands the current network to a single driver, which subscribes to the
 * session events, signs in and sends a request. From then on events and one timer move it forward:
 * the match is started once enough players are in, or a new request is made until the tries run
 * out. A non-null network pointer in the driver means it is running, and stop() clears it. The
 * settings are read from the global whenever they are needed, not copied at the start.
 */
#include "game/app/OnlineSessionLaunch.h"

#include <unistd.h>

#include <map>
#include <string>

#include "game/app/LocalSessionLaunch.h"
#include "game/app/ProgramOptions.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/services/IGameNetwork.h"

OnlineSessionLaunch onlineSessionLaunch;

namespace {

// New requests after a match that fell apart before its game (the lobby
// would keep automatching; a command line gives up in the end).
constexpr int32_t kMaxRequests = 6;

// Two players asking at the same moment may each find no room and make one
// of their own: one alone in its room that long asks again. The lobby waits
// 20 seconds; a share of the process id keeps two such players from asking
// again at the same moment.
float aloneSeconds()
{
    // The process id adds 0.0 to 9.9 seconds: id 4237 gives 37 / 10 = 3.7, so 23.7 seconds in all.
    return 20.0f + static_cast<float>(getpid() % 100) / 10.0f;
}

bool isHostNameCharacter(char c)
{
    // The ranges are plain ASCII and leave out the colon, so a name that still holds one after the
    // port is cut off is refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Drives one launched match at a time. Each request() resets the per-room state (reportedActor,
// started, connectFailureReported), while requests counts on across retries and only start() sets
// it back to zero.
class OnlineDriver {
public:
    bool start(IGameNetwork* given)
    {
        network = given;
        requests = 0;
        // Subscribed before signing in and asking, so events raised during those calls already
        // arrive. Each failure below goes through stop(), which unsubscribes again.
        listen(true);
        // No platform sign-in is needed: the cloud login gives the player an id of its own.
        if (!network->isLoggedIn(true))
            network->updateLocalPlayer();
        if (!network->isLoggedIn(true) || network->localPlayer == nullptr) {
            reportLocalSession("network: cannot sign in to the realtime service");
            stop();
            return false;
        }
        network->setServerKey(network->getServerKey());
        if (!request()) {
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        // The listeners are removed while network is still set, because listen() needs the
        // pointer. With no network this is skipped, so stop() may be called when nothing was
        // started, or twice.
        if (network != nullptr)
            listen(false);
        cancelScheduledCall(FunctorWrapper(this, &OnlineDriver::onAloneTooLong), -1);
        network = nullptr;
        reportedActor = 0;
        started = false;
    }

    bool isRunning() const { return network != nullptr; }
    bool startsGameAtOnce() const { return network != nullptr && onlineSessionLaunch.startMode >= 0; }

    // "1 = actor 1 (me), 2 = actor 2": every device numbers the players alike.
    std::string playerList() const
    {
        // The map sorts by player number, whatever the order of numberedPlayers. The network must
        // be set here; startLaunchedOnlineGame checks that through startsGameAtOnce() first.
        std::map<int32_t, std::string> byNumber;
        for (const auto& [id, player] : network->numberedPlayers)
            if (player != nullptr)
                byNumber[player->playerNumber] = std::to_string(player->playerNumber) + " = actor " +
                                                 std::to_string(player->actorNumber) +
                                                 (player == network->localPlayer ? " (me)" : "");
        std::string text;
        for (const auto& [number, entry] : byNumber)
            text += (text.empty() ? "" : ", ") + entry;
        return text;
    }

private:
    static bool custom() { return !onlineSessionLaunch.customName.empty(); }

    bool request()
    {
        // Counted before the check, so the first request and five retries go out and the seventh
        // call gives up. The caller must then call stop(), as start() and retry() both do.
        if (++requests > kMaxRequests) {
            reportLocalSession("network: no online game after " + std::to_string(kMaxRequests) + " tries, giving up");
            return false;
        }
        reportedActor = 0;
        started = false;
        connectFailureReported = false;
        const int32_t players = onlineSessionLaunch.players;
        const int32_t group = onlineSessionLaunch.playerGroup();
        const bool asked = custom() ? network->findNamedGame(onlineSessionLaunch.customName, players, players, group)
                                    : network->findMatch(players, players, group, true);
        if (!asked) {
            reportLocalSession("network: cannot ask for an online game");
            return false;
        }
        // The previous request's timer is cancelled first, so that it cannot cut the new request's
        // waiting time short.
        cancelScheduledCall(FunctorWrapper(this, &OnlineDriver::onAloneTooLong), -1);
        scheduleCall(FunctorWrapper(this, &OnlineDriver::onAloneTooLong), nullptr, aloneSeconds());
        reportLocalSession(custom() ? "network: joining the online game \"" + onlineSessionLaunch.customName +
                                          "\" for " + std::to_string(players) + " players"
                                    : "network: looking for an online game of " + std::to_string(players) +
                                          " players" +
                                          (onlineSessionLaunch.server.empty() ? "" : " at " + onlineSessionLaunch.server));
        return true;
    }

    void listen(bool on)
    {
        listenToSession(network,
                        {kGNMatchReady, kGNPlayersChanged, kGNMatchConnected, kGNHandshakeNoMatch, kGNCloudEvent,
                         kGNSessionEnded, kGNSessionEndedBeforeGame},
                        FunctorWrapper(this, &OnlineDriver::onEvent), on);
    }

    void onEvent(Event* event = nullptr)
    {
        // stop() clears network, so an event that still arrives afterwards is dropped here.
        if (event == nullptr || network == nullptr)
            return;
        switch (event->type) {
        case kGNMatchReady:
            reportLocalSession("network: in a room");
            return;
        case kGNPlayersChanged:
            onPlayersChanged();
            return;
        case kGNMatchConnected:
            onConnectionRated();
            return;
        case kGNHandshakeNoMatch:
            reportLocalSession("network: the players found did not make a match, looking again");
            retry();
            return;
        // Only reported, with no new request from here. The flag holds back repeats until the next
        // request() clears it.
        case kGNCloudEvent:
            // A retry that gives up at once reports the loss a second time.
            if (!connectFailureReported)
                reportLocalSession("network: cannot connect to the realtime service");
            connectFailureReported = true;
            return;
        // The game was already under way, so no other match is looked for.
        case kGNSessionEnded:
            reportLocalSession("network: session ended, reason " + std::to_string(sessionEventInt(event, "reason", 0)) +
                               " (in the game)");
            return;
        case kGNSessionEndedBeforeGame:
            onEndedBeforeGame(sessionEventInt(event, "reason", 0));
            return;
        default:
            return;
        }
    }

    void onPlayersChanged()
    {
        GNPlayer* local = network->localPlayer;
        // Player changes can come many times in one room; comparing with reportedActor prints the
        // joining once for each actor number.
        if (local != nullptr && local->actorNumber > 0 && local->actorNumber != reportedActor &&
            network->isInOnlineMatch()) {
            reportedActor = local->actorNumber;
            reportLocalSession("network: joined the room as actor " + std::to_string(reportedActor));
        }
        // A custom game starts when its creator says so: here, once it is full.
        if (custom() && network->isHost && network->isInOnlineMatch() && !network->handshakeBegun &&
            network->getMatchPlayerCount() + 1 >= onlineSessionLaunch.players) {
            reportLocalSession("network: the game is full, starting the match");
            network->beginHandshake(false);
        }
    }

    // The lobby's work once the connection is rated: start with enough players, else look again.
    void onConnectionRated()
    {
        // A connection can be rated again later; started keeps the game from being started twice
        // for the same request.
        if (started || !network->isInOnlineMatch())
            return;
        const int32_t others = network->getMatchPlayerCount();
        // With 4 players wanted and 2 others present, 3 < 4, so this room is given up and a new
        // request goes out.
        if (others + 1 < onlineSessionLaunch.players) {
            reportLocalSession("network: " + std::to_string(others + 1) + " of " +
                               std::to_string(onlineSessionLaunch.players) + " players, looking again");
            retry();
            return;
        }
        started = true;
        reportLocalSession("network: " + std::to_string(others + 1) + " players in, connection " +
                           std::to_string(network->getConnectionQuality()) + ", starting");
        network->startGame();
    }

    void onEndedBeforeGame(int32_t reason)
    {
        // A new request replaces the old session: that end is this launch's own.
        if (reason == kEndReplaced)
            return;
        reportLocalSession("network: session ended, reason " + std::to_string(reason) + " (before the game)");
        // The connection is retried by the network itself, and given up with its own event.
        if (reason == kEndRealtimeLost)
            return;
        retry();
    }

    void onAloneTooLong()
    {
        // The match is already on its way, so a new request would tear it down.
        if (network == nullptr || started || network->handshakeBegun)
            return;
        // A full room is left to the player and connection events. An automatch room that is only
        // partly full is given up, even when this player is not alone in it.
        if (network->isInOnlineMatch() && network->getMatchPlayerCount() + 1 >= onlineSessionLaunch.players)
            return;
        // A custom game waits for its players as long as they take.
        if (custom() && network->isInOnlineMatch())
            return;
        reportLocalSession("network: nobody to play with yet, looking again");
        retry();
    }

    // Giving up ends in stop(), which clears network, so callers must not use the pointer after
    // this returns.
    void retry()
    {
        if (!request())
            stop();
    }

    IGameNetwork* network = nullptr;
    int32_t requests = 0;
    int32_t reportedActor = 0;
    bool started = false;
    bool connectFailureReported = false;
};

OnlineDriver driver;

}  // namespace

bool parseServerAddress(const std::string& text, std::string& host, int32_t& port, std::string& error)
{
    // Without a colon rfind gives npos, and substr(0, npos) is then the whole text. With several
    // colons only the last one splits: "a:b:80" leaves the name "a:b", which the character check
    // refuses.
    const size_t colon = text.rfind(':');
    const std::string name = text.substr(0, colon);
    if (name.empty() || name.size() > 253) {
        error = "needs ADDR[:PORT], not \"" + text + "\"";
        return false;
    }
    for (char c : name)
        if (!isHostNameCharacter(c)) {
            error = "needs a host name or IPv4 address before the port, not \"" + name + "\"";
            return false;
        }
    // Stays 0 when there is no colon. A written port of 0 is refused below, so a result of 0 can
    // only mean that none was given.
    int64_t number = 0;
    if (colon != std::string::npos) {
        if (!parseWholeNumber(text.substr(colon + 1), 65535, number) || number < 1) {
            error = "needs a port 1-65535 after the colon, not \"" + text.substr(colon + 1) + "\"";
            return false;
        }
    }
    // The outputs are written only once everything has passed; on failure host and port keep their
    // old values and only error is set.
    host = name;
    port = static_cast<int32_t>(number);
    return true;
}

bool startLaunchedOnlineSession()
{
    if (driver.isRunning() || !onlineSessionLaunch.isSet() || currentGameNetwork == nullptr)
        return false;
    // Set before the request goes out, so the mode is in place when events begin to arrive. It
    // stays set even if the start then fails.
    gameState.gameMode = onlineSessionLaunch.playerGroup();
    return driver.start(currentGameNetwork);
}

bool startLaunchedOnlineGame()
{
    if (!driver.startsGameAtOnce())
        return false;
    reportLocalSession("network: players " + driver.playerList());
    return enterLaunchedGame(onlineSessionLaunch.startMode, onlineSessionLaunch.terrainType);
}

// Harmless when no session was launched: stop() then only cancels the timer and resets fields.
void stopLaunchedOnlineSession()
{
    driver.stop();
}
