/*
 * Plays one local game between two network objects in the same process, over real loopback
 * sockets, from discovery to the loss of the host. Each stage begins with a call on one side and
 * then runs engine frames until the effect shows in the public fields or events of the networks,
 * because both sides advance on the global events dispatched there. The stages depend on one
 * another: a server must be found before it can be asked, a peer must be pending before it can be
 * accepted, and both sides must be in the game before data is written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "tests/velmar/platform/ios/net/EngineFrames.h"
#include "tests/velmar/platform/linux/LocalGameServiceFixture.h"

namespace {

// Copies the bytes and the sender's number out of the event, so that they can be checked after
// dispatch is over. The length is taken from dataSize, so the payload needs no terminating zero.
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
    // The port is chosen at run time, and a 0 stops the test before either network exists.
    settings.discoveryPort = freeUdpPort();
    ASSERT_NE(settings.discoveryPort, 0);
    settings.searchAddresses = {"127.0.0.1"};
    settings.probeIntervalSeconds = 0.05;
    settings.keepAliveSeconds = 0.1;
    // One second is ten keep-alive intervals of 0.1 s, and both this limit and the 3 s one fit
    // inside the 10 s waits below.
    settings.serverLostSeconds = 1.0;
    settings.disconnectTimeoutSeconds = 3.0;
    // Read before the replacement is installed, so that the process-wide settings can be put back
    // at the end.
    LocalPeerSessionSettings saved = LocalPeerSession::defaultSettings();
    LocalPeerSession::setDefaultSettings(settings);

    {
        // Both networks live in this inner block and are destroyed before the saved settings
        // return.
        IOSPluginGameNetwork host;
        IOSPluginGameNetwork joiner;
        ASSERT_TRUE(host.isSupported());
        ASSERT_TRUE(joiner.isSupported());
        std::string hostId = host.hostLocalGame("Host", "");
        std::string joinerId = joiner.joinLocalGame("Joiner", "");
        ASSERT_FALSE(hostId.empty());
        ASSERT_NE(hostId, joinerId);

        ASSERT_TRUE(runFramesUntil([&] { return joiner.foundServers.count(hostId) == 1; }, 10.0))
            << "the joiner never saw the host";
        EXPECT_EQ(joiner.foundServers[hostId], "Host");
        joiner.connectToServer(hostId, 5.0f);
        ASSERT_TRUE(runFramesUntil([&] { return host.pendingPeers.count(joinerId) == 1; }, 10.0))
            << "the host never heard the request";
        host.acceptPeer(joinerId);
        EXPECT_EQ(host.getLocalSessionMode(), kLocalHosting);
        ASSERT_TRUE(runFramesUntil([&] { return host.numberedPlayers.size() == 2; }, 10.0));

        host.startLocalGame();
        ASSERT_TRUE(runFramesUntil([&] { return host.inGame && joiner.inGame; }, 20.0))
            << "host: begun " << host.handshakeBegun << " pending " << host.pendingConnections << " session "
            << host.isInSession() << " started " << host.localGameStarted << "; joiner: begun "
            << joiner.handshakeBegun << " pending " << joiner.pendingConnections << " session "
            << joiner.isInSession() << " dropped " << joiner.droppedMessages << "/" << host.droppedMessages;
        EXPECT_EQ(host.matchStartTime, joiner.matchStartTime);
        ASSERT_EQ(host.numberedPlayers.size(), 2u);
        ASSERT_EQ(joiner.numberedPlayers.size(), 2u);
        // With the sizes equal, finding each of the host's ids on the joiner's side proves that
        // the two maps hold the same players.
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
        ASSERT_TRUE(runFramesUntil(
            [&] { return !hostHeard.messages.empty() && !joinerHeard.messages.empty(); }, 10.0));
        EXPECT_EQ(joinerHeard.messages[0], fromHost);
        EXPECT_EQ(joinerHeard.senders[0], host.localPlayer->playerNumber);
        EXPECT_EQ(hostHeard.messages[0], fromJoiner);
        EXPECT_EQ(hostHeard.senders[0], joiner.localPlayer->playerNumber);

        // A lost host ends the joiner's game with a player left.
        EndRecorder ended;
        joiner.addEventListener(kGNSessionEnded, FunctorWrapper(&ended, &EndRecorder::onEnded));
        host.endSession(kEndCancelled);
        // A reason of 0 means that nothing was heard yet. The joiner reports that a player left,
        // not the cancel reason the host gave.
        ASSERT_TRUE(runFramesUntil([&] { return ended.reason != 0; }, 10.0));
        EXPECT_EQ(ended.reason, kEndPlayerLeft);
        EXPECT_FALSE(joiner.isInSession());
    }
    LocalPeerSession::setDefaultSettings(saved);
}

}  // namespace
