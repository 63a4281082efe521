#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

// A port the kernel hands out now; each run of the test gets its own.
uint16_t unusedPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(fd);
    return ok ? ntohs(address.sin_port) : 0;
}

// The two devices' frames, as the engine runs them: the main thread's tick,
// the update step (events and scheduled calls), the end-of-update service.
class TwoDevices {
public:
    IOSPluginGameNetwork host;
    IOSPluginGameNetwork joiner;

    bool runUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            dispatchGlobalEvent(8);
            dispatchGlobalEvent(11);
            dispatchGlobalEvent(16);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

struct EndRecorder : Object {
    int32_t reason = 0;
    void onEnded(Event* event = nullptr)
    {
        if (event != nullptr && event->isDataEvent()) reason = static_cast<DataEvent*>(event)->intValues["reason"];
    }
};

struct DataRecorder : Object {
    std::vector<std::string> messages;
    std::vector<int32_t> senders;
    void onData(Event* event = nullptr)
    {
        auto* data = static_cast<DataEvent*>(event);
        const char* bytes = static_cast<const char*>(data->pointerValues["data"]);
        messages.emplace_back(bytes, static_cast<size_t>(data->intValues["dataSize"]));
        senders.push_back(data->intValues["playerNumber"]);
    }
};

TEST(LocalPlayOverPeerSession, HostAndJoinerStartAlikeTradeTurnsAndALostHostEndsTheGame)
{
    GameCenterFixture fixture;
    LocalPeerSession::setFactory(nullptr);  // real sessions on 127.0.0.1
    LocalPeerSessionSettings settings = LocalPeerSession::defaultSettings();
    settings.discoveryPort = unusedPort();
    ASSERT_NE(settings.discoveryPort, 0);
    settings.searchAddresses = {"127.0.0.1"};
    settings.probeIntervalSeconds = 0.05;
    settings.keepAliveSeconds = 0.1;
    settings.serverLostSeconds = 1.0;
    settings.disconnectTimeoutSeconds = 3.0;
    LocalPeerSessionSettings saved = LocalPeerSession::defaultSettings();
    LocalPeerSession::setDefaultSettings(settings);

    {
        TwoDevices devices;
        IOSPluginGameNetwork& host = devices.host;
        IOSPluginGameNetwork& joiner = devices.joiner;
        ASSERT_TRUE(host.isSupported());
        ASSERT_TRUE(joiner.isSupported());
        std::string hostId = host.hostLocalGame("Host", "");
        std::string joinerId = joiner.joinLocalGame("Joiner", "");
        ASSERT_FALSE(hostId.empty());
        ASSERT_NE(hostId, joinerId);

        ASSERT_TRUE(devices.runUntil([&] { return joiner.foundServers.count(hostId) == 1; }))
            << "the joiner never saw the host";
        EXPECT_EQ(joiner.foundServers[hostId], "Host");
        joiner.connectToServer(hostId, 5.0f);
        ASSERT_TRUE(devices.runUntil([&] { return host.pendingPeers.count(joinerId) == 1; }))
            << "the host never heard the request";
        host.acceptPeer(joinerId);
        EXPECT_EQ(host.getLocalSessionMode(), kLocalHosting);
        ASSERT_TRUE(devices.runUntil([&] { return host.numberedPlayers.size() == 2; }));

        host.startLocalGame();
        ASSERT_TRUE(devices.runUntil([&] { return host.inGame && joiner.inGame; }, 20.0))
            << "host: begun " << host.handshakeBegun << " pending " << host.pendingConnections << " session "
            << host.isInSession() << " started " << host.localGameStarted << "; joiner: begun "
            << joiner.handshakeBegun << " pending " << joiner.pendingConnections << " session "
            << joiner.isInSession() << " dropped " << joiner.droppedMessages << "/" << host.droppedMessages;
        EXPECT_EQ(host.matchStartTime, joiner.matchStartTime);
        ASSERT_EQ(host.numberedPlayers.size(), 2u);
        ASSERT_EQ(joiner.numberedPlayers.size(), 2u);
        for (const auto& [id, player] : host.numberedPlayers) {
            ASSERT_EQ(joiner.numberedPlayers.count(id), 1u) << id;
            EXPECT_EQ(joiner.numberedPlayers[id]->playerNumber, player->playerNumber) << id;
        }
        EXPECT_TRUE(host.isHost);
        EXPECT_FALSE(joiner.isHost);

        // Turn data both ways, reliable and not, numbered by the sender.
        DataRecorder hostHeard;
        DataRecorder joinerHeard;
        host.addEventListener(kGNData, FunctorWrapper(&hostHeard, &DataRecorder::onData));
        joiner.addEventListener(kGNData, FunctorWrapper(&joinerHeard, &DataRecorder::onData));
        const std::string fromHost = "turn from the host";
        const std::string fromJoiner = "turn from the joiner";
        ASSERT_TRUE(host.writeOutgoing(fromHost.data(), static_cast<int32_t>(fromHost.size()), true));
        ASSERT_TRUE(joiner.writeOutgoing(fromJoiner.data(), static_cast<int32_t>(fromJoiner.size()), false));
        ASSERT_TRUE(devices.runUntil([&] { return !hostHeard.messages.empty() && !joinerHeard.messages.empty(); }));
        EXPECT_EQ(joinerHeard.messages[0], fromHost);
        EXPECT_EQ(joinerHeard.senders[0], host.localPlayer->playerNumber);
        EXPECT_EQ(hostHeard.messages[0], fromJoiner);
        EXPECT_EQ(hostHeard.senders[0], joiner.localPlayer->playerNumber);

        // A lost host ends the joiner's game with a player left.
        EndRecorder ended;
        joiner.addEventListener(kGNSessionEnded, FunctorWrapper(&ended, &EndRecorder::onEnded));
        host.endSession(kEndCancelled);
        ASSERT_TRUE(devices.runUntil([&] { return ended.reason != 0; }));
        EXPECT_EQ(ended.reason, kEndPlayerLeft);
        EXPECT_FALSE(joiner.isInSession());
    }
    LocalPeerSession::setDefaultSettings(saved);
}

}  // namespace
