/*
 * Hosts or joins a game on the local network as the launch settings ask, and tells when the
 * program should quit after a set number of turns. One driver object listens to the current game
 * network and answers its events: a host lets peers in and starts the session once enough are
 * there, while a joiner works through the games found. The driver reads localSessionLaunch at each
 * step, so the settings must be filled in before startLaunchedLocalSession. The turn limit is
 * independent of the driver: setQuitAfterTurns arms it, noteTurnDone counts and isTurnQuitDue is
 * polled.
 */
#include "game/app/LocalSessionLaunch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/services/IGameNetwork.h"

LocalSessionLaunch localSessionLaunch;

namespace {

// Seconds a joiner waits for the host to take its connection.
constexpr float kConnectSeconds = 10.0f;

class SessionDriver {
public:
    // Listening begins before the network hosts or looks for games, so events raised during those
    // calls already reach onEvent. The network is kept even when the returned id is empty, so
    // isRunning stays true until stop().
    bool start(IGameNetwork* given)
    {
        network = given;
        listen(true);
        network->setAutoAcceptPeers(hosting());
        if (hosting()) {
            const std::string id = network->hostLocalGame(localSessionLaunch.hostName, "");
            reportLocalSession(id.empty() ? "network: cannot host a local game"
                                          : "network: hosting \"" + localSessionLaunch.hostName + "\" for " +
                                                std::to_string(localSessionLaunch.players) + " players");
            return !id.empty();
        }
        const std::string id = network->joinLocalGame("", "");
        reportLocalSession(id.empty() ? "network: cannot look for a local game" : "network: looking for a local game");
        return !id.empty();
    }

    void stop()
    {
        // The listeners must go while the pointer is still set, since listen() works on the
        // member.
        if (network != nullptr)
            listen(false);
        network = nullptr;
        tried.clear();
        started = false;
    }

    bool isRunning() const { return network != nullptr; }
    // Mode 0 counts as a mode to start at once; a negative value leaves the choice to the menu's
    // votes.
    bool startsGameAtOnce() const { return network != nullptr && localSessionLaunch.startMode >= 0; }

private:
    // The host name alone decides the role, so a launch with both a host name and join set will
    // host.
    static bool hosting() { return !localSessionLaunch.hostName.empty(); }

    void listen(bool on)
    {
        listenToSession(network,
                        {kGNServerFoundOrLost, kGNPeersChanged, kGNConnectedToHost, kGNSessionEnded,
                         kGNSessionEndedBeforeGame},
                        FunctorWrapper(this, &SessionDriver::onEvent), on);
    }

    void onEvent(Event* event = nullptr)
    {
        if (event == nullptr || network == nullptr)
            return;
        switch (event->type) {
        case kGNServerFoundOrLost:
            connectToFoundServer();
            return;
        case kGNPeersChanged:
            if (hosting())
                admitPeers();
            return;
        case kGNConnectedToHost:
            reportLocalSession("network: connected to the host");
            return;
        case kGNSessionEnded:
        case kGNSessionEndedBeforeGame:
            reportLocalSession("network: session ended, reason " + std::to_string(sessionEventInt(event, "reason", 0)) +
                               (event->type == kGNSessionEnded ? " (in the game)" : " (before the game)"));
            // Lets a host start again when enough players are in. The tried servers are kept, so a
            // joiner does not go back to one of them.
            started = false;
            return;
        default:
            return;
        }
    }

    // The first game found that was not tried yet; the others stay for a retry.
    void connectToFoundServer()
    {
        // A connected joiner ignores further games. One whose connection is not yet made moves on:
        // with A and B found, the first event joins A, and a second one before the connection
        // stands skips A and joins B.
        if (hosting() || (network->isInLocalSession() && network->getLocalSessionMode() == kLocalPeerConnected))
            return;
        for (const auto& [id, name] : network->foundServers) {
            // The insert marks the server and tests it in one step; its second member is false for
            // an id already in the set.
            if (!tried.insert(id).second)
                continue;
            reportLocalSession("network: joining \"" + name + "\"");
            network->connectToServer(id, kConnectSeconds);
            return;
        }
    }

    // The lobby's work for the host: let the asking players in, and start the
    // session once enough are in.
    void admitPeers()
    {
        if (network->isAutoAcceptingPeers()) {
            // The ids are copied first, so that accepting a peer may change pendingPeers without
            // disturbing a loop over it.
            std::vector<std::string> asking;
            for (const auto& [id, name] : network->pendingPeers)
                asking.push_back(id);
            // Room is asked for before each peer, as the one just accepted may have taken the last
            // place.
            for (const std::string& id : asking)
                if (network->canAcceptMorePeers())
                    network->acceptPeer(id);
        }
        if (started || network->localGameStarted)
            return;
        // A set counts the local player once even if the network also lists it among the connected
        // peers. With two players wanted, the host alone gives 1 and waits; one joiner gives 2 and
        // the session starts.
        std::set<std::string> players;
        for (const auto& [id, name] : network->connectedPeers)
            players.insert(id);
        if (GNPlayer* local = network->localPlayer)
            players.insert(local->playerId);
        if (static_cast<int32_t>(players.size()) < localSessionLaunch.players)
            return;
        // Set before the call, so a change of peers reported while the session starts cannot start
        // it twice.
        started = true;
        reportLocalSession("network: " + std::to_string(players.size()) + " players in, starting");
        network->startLocalGame();
    }

    IGameNetwork* network = nullptr;
    std::set<std::string> tried;
    bool started = false;
};

SessionDriver driver;

using Clock = std::chrono::steady_clock;

// Counted on the update thread, looked at from the frame hook of another.
struct TurnQuit {
    // Zero or less means no limit.
    int32_t turns = 0;
    int32_t done = 0;
    float graceSeconds = 0.0f;
    // The clock's count at which the program may quit; set once, after the
    // others, when the last turn ran.
    std::atomic<int64_t> quitAt{0};
    // Stored after quitAt, so a thread that sees true here also reads the finished deadline.
    std::atomic<bool> reached{false};
} turnQuit;

}  // namespace

bool startLaunchedLocalSession()
{
    if (driver.isRunning() || !localSessionLaunch.isSet() || currentGameNetwork == nullptr)
        return false;
    // A local session is a co-op match.
    gameState.gameMode = GameModeCoOp;
    return driver.start(currentGameNetwork);
}

bool startLaunchedSessionGame()
{
    if (!driver.startsGameAtOnce())
        return false;
    return enterLaunchedGame(localSessionLaunch.startMode, localSessionLaunch.terrainType);
}

bool enterLaunchedGame(int32_t startMode, int32_t terrainType)
{
    Application* app = getApplication();
    if (app == nullptr)
        return false;
    // The terrain type is written after the new game is set up, so the launch's choice is the one
    // that stands; a negative type keeps what the set-up left.
    startNewGame(startMode);
    if (terrainType >= 0)
        gameState.chosenTerrainType = terrainType;
    reportLocalSession("network: the game starts");
    return app->setState(ScreenGame);
}

void listenToSession(IGameNetwork* network, std::initializer_list<int32_t> types, const FunctorWrapper& handler,
                     bool on)
{
    for (int32_t type : types) {
        if (on)
            network->addEventListener(type, handler);
        else
            network->removeEventListener(type, handler);
    }
}

int32_t sessionEventInt(Event* event, const char* key, int32_t fallback)
{
    // The cast also yields null for a null event, so that case takes the fallback too.
    auto* data = dynamic_cast<DataEvent*>(event);
    if (data == nullptr)
        return fallback;
    const auto found = data->intValues.find(key);
    return found == data->intValues.end() ? fallback : found->second;
}

void stopLaunchedLocalSession()
{
    driver.stop();
}

void reportLocalSession(const std::string& line)
{
    if (!localSessionLaunch.report)
        return;
    std::fprintf(stdout, "%s\n", line.c_str());
    // Output to a pipe is usually buffered in blocks; flushing lets a reader see each line at
    // once.
    std::fflush(stdout);
}

void setQuitAfterTurns(int32_t turns, float graceSeconds)
{
    turnQuit.turns = turns;
    turnQuit.done = 0;
    turnQuit.graceSeconds = graceSeconds;
    turnQuit.reached.store(false);
}

bool noteTurnDone(int32_t turn)
{
    // The checksum history a network game's players compare, one line a turn run.
    writeSyncLog(">> turn %d done (srands = %d, checksum = %d)", turn, srands, getSyncChecksum());
    // The count moves only while a limit is armed and not yet reached. With a limit of 3, the
    // first two calls leave done at 1 and 2 and return false, and the third goes on. Later calls
    // stop at reached, so true is returned once per arming.
    if (turnQuit.turns <= 0 || turnQuit.reached.load() || ++turnQuit.done < turnQuit.turns)
        return false;
    // Alone, nobody else needs this side's turns.
    const float grace = currentGameNetwork->isInGame() ? turnQuit.graceSeconds : 0.0f;
    const auto quitAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(grace));
    turnQuit.quitAt.store(quitAt.time_since_epoch().count());
    turnQuit.reached.store(true);
    reportLocalSession("turns: " + std::to_string(turnQuit.done) + " turns run");
    return true;
}

bool isTurnQuitDue()
{
    // The flag is tested first because until then quitAt holds 0 or the deadline of an earlier
    // limit.
    return turnQuit.reached.load() && Clock::now().time_since_epoch().count() >= turnQuit.quitAt.load();
}
