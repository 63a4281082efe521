#include "game/tools/ReplayNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/IOSPluginGameNetwork.h"
#include "velmar/platform/ios/IOSPluginReachability.h"
#include "velmar/platform/linux/LocalPeerSession.h"
#include "velmar/services/IGameNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMainThreadTick = 8;
constexpr float kConnectSeconds = 10.0f;
// Milliseconds between two frames while the players gather.
constexpr int32_t kWaitStepMs = 16;

const int32_t kWatchedEvents[] = {kGNServerFoundOrLost, kGNPeersChanged,          kGNGameStarted,
                                  kGNSessionEnded,      kGNSessionEndedBeforeGame, kGNMatchConnected,
                                  kGNHandshakeNoMatch,  kGNCloudEvent};
// The player group of a replayed online game; the version keeps games apart.
constexpr int32_t kOnlineGroup = 3;

// A UDP port nobody holds right now on 127.0.0.1.
uint16_t freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Searches and answers on this port of 127.0.0.1 only.
void useDiscoveryPort(uint16_t port)
{
    LocalPeerSessionSettings settings = LocalPeerSession::defaultSettings();
    settings.discoveryPort = port;
    settings.searchAddresses = {"127.0.0.1"};
    LocalPeerSession::setDefaultSettings(settings);
}

}  // namespace

ReplayNetwork::ReplayNetwork(bool onlineGame) : online(onlineGame)
{
    // A player of our own, signed in as the game does at start-up, with its
    // store in a file of this run only.
    LocalGameServiceSettings service = IOSPluginGameNetwork::serviceSettings();
    storePath = (std::filesystem::temp_directory_path() /
                 ("cindervale-replay-" + std::to_string(static_cast<long>(getpid())) + ".values"))
                    .string();
    service.storePath = storePath;
    if (service.localPlayerAlias.empty())
        service.localPlayerAlias = "Replay";
    IOSPluginGameNetwork::setServiceSettings(service);
    if (online) {
        // The session asks the host's interfaces whether the service can be reached.
        reachability = std::make_unique<IOSPluginReachability>();
        setReachability(reachability.get());
        net = new GenericOSPluginPulseGameNetwork();
    } else
        net = new IOSPluginGameNetwork();
    setGameNetwork(net);
    for (int32_t type : kWatchedEvents)
        net->addEventListener(type, FunctorWrapper(this, &ReplayNetwork::onEvent));
    // Online the cloud login stands in for the platform's: every process
    // gets an id of its own, where the configured local player is one for all.
    if (online)
        net->updateLocalPlayer();
    else
        net->login();
}

ReplayNetwork::~ReplayNetwork()
{
    for (int32_t type : kWatchedEvents)
        net->removeEventListener(type, FunctorWrapper(this, &ReplayNetwork::onEvent));
    if (net->isInSession())
        net->endSession(kEndCancelled);
    // The retired session is let go on the next tick.
    dispatchGlobalEvent(kMainThreadTick);
    // The tool's world teardown may have put the default network back
    // already; the plug-in is still ours, and only its destructor says
    // goodbye to the server.
    if (currentGameNetwork == net)
        resetGameNetwork();
    else
        delete net;
    net = nullptr;
    if (reachability) {
        setReachability(nullptr);
        reachability.reset();
    }
    std::error_code ignored;
    std::filesystem::remove(storePath, ignored);
}

bool ReplayNetwork::host(uint16_t givenPort, const std::string& sessionId, int32_t peers, int32_t waitMs,
                         std::string& error)
{
    port = givenPort != 0 ? givenPort : freeUdpPort();
    if (port == 0) {
        error = "no free port on 127.0.0.1";
        return false;
    }
    useDiscoveryPort(port);
    hosting = true;
    expectedPeers = peers;
    filePlayer = 1;
    net->setPlayerInfoData(&filePlayer, sizeof filePlayer);
    net->setAutoAcceptPeers(true);
    if (net->hostLocalGame("Player 1", sessionId).empty()) {
        error = "cannot host a local session on 127.0.0.1:" + std::to_string(port);
        return false;
    }
    std::fprintf(stderr, "cindervale-tool: replay: listening on 127.0.0.1:%u for %d player(s)\n",
                 static_cast<unsigned>(port), peers);
    std::fflush(stderr);
    return waitForGame(waitMs, error);
}

bool ReplayNetwork::join(uint16_t givenPort, const std::string& sessionId, int32_t player, int32_t waitMs,
                         std::string& error)
{
    port = givenPort;
    useDiscoveryPort(port);
    filePlayer = player;
    net->setPlayerInfoData(&filePlayer, sizeof filePlayer);
    if (net->joinLocalGame("Player " + std::to_string(player), sessionId).empty()) {
        error = "cannot search for a local session on 127.0.0.1:" + std::to_string(port);
        return false;
    }
    return waitForGame(waitMs, error);
}

bool ReplayNetwork::findOnline(const std::string& server, const std::string& version, int32_t players,
                               int32_t waitMs, std::string& error)
{
    if (!online) {
        error = "the session was not made for online play";
        return false;
    }
    RealtimeServiceSettings settings;
    settings.nameServer = server;
    GenericOSPluginPulseGameNetwork::setServiceSettings(settings);
    expectedPlayers = players;
    net->setGameVersion(version);
    net->setServerKey(net->getServerKey());
    if (!net->isLoggedIn(true) || net->localPlayer == nullptr) {
        error = "cannot sign in to the realtime service";
        return false;
    }
    lastRequest = Clock::now();
    if (!net->findMatch(players, players, kOnlineGroup, true)) {
        error = "cannot ask the realtime service at " + server + " for a game";
        return false;
    }
    std::fprintf(stderr, "cindervale-tool: replay: looking for a game of %d player(s) at %s\n", players,
                 server.c_str());
    std::fflush(stderr);
    return waitForGame(waitMs, error);
}

bool ReplayNetwork::waitForGame(int32_t waitMs, std::string& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!gameStarted && !ended && Clock::now() < deadline) {
        // The engine's frame, as its frame step would count it: the network
        // paces its resends by it.
        ++frameCount;
        // The network starts the game by a delayed call once everybody is in.
        ScheduledCallManager::getDefault().run();
        pump(kWaitStepMs);
        if (online && Clock::now() - lastRequest > aloneLimit())
            onAloneTooLong();
    }
    if (gameStarted)
        return mapPlayers(error);
    if (ended) {
        error = "the session ended before the game started (reason " + std::to_string(endReason) + ")";
        return false;
    }
    if (online) {
        error = cloudFailed ? "cannot connect to the realtime service"
                            : "timed out waiting for " + std::to_string(expectedPlayers) + " players online";
    } else if (hosting) {
        const int32_t joined = static_cast<int32_t>(net->connectedPeers.size());
        const int32_t missing = expectedPeers - joined > 0 ? expectedPeers - joined : 0;
        error = missing > 0 ? "timed out waiting for " + std::to_string(missing) + " more player(s)"
                            : "timed out waiting for the game to start";
    } else {
        error = serverFound ? "the host on 127.0.0.1:" + std::to_string(port) + " did not start the game"
                            : "cannot reach a host on 127.0.0.1:" + std::to_string(port);
    }
    return false;
}

bool ReplayNetwork::mapPlayers(std::string& error)
{
    numbers.clear();
    // Online every device numbers the players alike, by their order of
    // joining the room: the file's numbers are the session's.
    if (online) {
        for (const auto& [id, player] : net->numberedPlayers)
            if (player != nullptr)
                numbers[player->playerNumber] = player->playerNumber;
        if (static_cast<int32_t>(numbers.size()) != expectedPlayers) {
            error = "the game started with " + std::to_string(numbers.size()) + " of " +
                    std::to_string(expectedPlayers) + " players";
            return false;
        }
        return true;
    }
    for (const auto& [id, player] : net->numberedPlayers) {
        int32_t given = 0;
        if (player == net->localPlayer) {
            given = filePlayer;
        } else {
            const auto data = net->playerInfoData.find(id);
            if (data == net->playerInfoData.end() || data->second.size() != sizeof given) {
                error = "player " + player->name + " did not say which player of the actions it is";
                return false;
            }
            std::memcpy(&given, data->second.data(), sizeof given);
        }
        if (!numbers.emplace(given, player->playerNumber).second) {
            error = "two players of the session are player " + std::to_string(given);
            return false;
        }
    }
    return true;
}

void ReplayNetwork::pump(int32_t sleepMs)
{
    dispatchGlobalEvent(kMainThreadTick);
    net->update();
    net->service();
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

void ReplayNetwork::service()
{
    net->service();
}

int32_t ReplayNetwork::networkNumber(int32_t player) const
{
    const auto found = numbers.find(player);
    return found == numbers.end() ? 0 : found->second;
}

void ReplayNetwork::onEvent(Event* event)
{
    if (event == nullptr)
        return;
    auto* data = dynamic_cast<DataEvent*>(event);
    switch (event->type) {
    case kGNServerFoundOrLost:
        if (hosting || net->getLocalSessionMode() == kLocalPeerConnected)
            return;
        for (const auto& [id, name] : net->foundServers)
            if (tried.insert(id).second) {
                serverFound = true;
                net->connectToServer(id, kConnectSeconds);
                return;
            }
        return;
    case kGNPeersChanged:
        if (hosting)
            admitPeers();
        return;
    case kGNGameStarted:
        gameStarted = true;
        return;
    case kGNMatchConnected:
        if (online)
            startWhenFull();
        return;
    case kGNHandshakeNoMatch:
        if (online)
            lookAgain();
        return;
    case kGNCloudEvent:
        cloudFailed = true;
        ended = true;
        return;
    case kGNSessionEndedBeforeGame:
        // Online a match that fell apart before its game is looked for again;
        // a new request's end of the old session is its own.
        if (online && data != nullptr && data->intValues.count("reason")) {
            const int32_t reason = data->intValues["reason"];
            if (reason == kEndReplaced)
                return;
            if (reason != kEndRealtimeLost && lookAgain())
                return;
        }
        [[fallthrough]];
    case kGNSessionEnded:
        ended = true;
        if (data != nullptr && data->intValues.count("reason"))
            endReason = data->intValues["reason"];
        return;
    default:
        return;
    }
}

void ReplayNetwork::startWhenFull()
{
    if (startRequested || !net->isInOnlineMatch())
        return;
    if (net->getMatchPlayerCount() + 1 < expectedPlayers) {
        lookAgain();
        return;
    }
    startRequested = true;
    net->startGame();
}

// Two players asking at the same moment may each find no room and make one
// of their own: one alone that long asks again, a share of its process id
// later than the other.
std::chrono::milliseconds ReplayNetwork::aloneLimit()
{
    return std::chrono::milliseconds(8000 + (getpid() % 100) * 50);
}

void ReplayNetwork::onAloneTooLong()
{
    if (startRequested || gameStarted || net->handshakeBegun)
        return;
    if (net->isInOnlineMatch() && net->getMatchPlayerCount() + 1 >= expectedPlayers)
        return;
    lookAgain();
}

bool ReplayNetwork::lookAgain()
{
    lastRequest = Clock::now();
    if (gameStarted || ++requests > kMaxOnlineRequests)
        return false;
    startRequested = false;
    return net->findMatch(expectedPlayers, expectedPlayers, kOnlineGroup, true);
}

void ReplayNetwork::admitPeers()
{
    std::vector<std::string> asking;
    for (const auto& [id, name] : net->pendingPeers)
        asking.push_back(id);
    for (const std::string& id : asking)
        if (net->canAcceptMorePeers())
            net->acceptPeer(id);
    if (startRequested)
        return;
    int32_t others = 0;
    for (const auto& [id, name] : net->connectedPeers)
        others += net->localPlayer == nullptr || id != net->localPlayer->playerId ? 1 : 0;
    if (others < expectedPeers)
        return;
    startRequested = true;
    net->startLocalGame();
}
