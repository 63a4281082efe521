// The command line's local session: the host lets the asking players in and
// starts once enough are in; the joiner connects to the first game found;
// --turns stops after its count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/app/LocalSessionLaunch.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// The session core with the platform's part recorded: peers are let in at
// once, and every event goes through the core's queue and update.
class RecordingNetwork : public IGameNetwork {
public:
    std::string hostLocalGame(const std::string& name, const std::string&) override
    {
        hosted.push_back(name);
        localSessionMode = kLocalHosting;
        return "h";
    }
    std::string joinLocalGame(const std::string&, const std::string&) override
    {
        ++joins;
        localSessionMode = kLocalJoining;
        return "j";
    }
    bool isInLocalSession() override { return !hosted.empty() || joins > 0; }
    void acceptPeer(const std::string& id) override
    {
        accepted.push_back(id);
        connectedPeers[id] = pendingPeers[id];
        pendingPeers.erase(id);
    }
    void connectToServer(const std::string& id, float timeout) override { connects.emplace_back(id, timeout); }
    void startLocalGame() override { ++starts; }

    // A peer asks to join, as the plug-in reports it.
    void ask(const std::string& id)
    {
        pendingPeers[id] = "Peer " + id;
        queueEvent(kGNPeersChanged);
        update();
    }
    void find(const std::string& id)
    {
        foundServers[id] = "Keep " + id;
        queueEvent(kGNServerFoundOrLost);
        update();
    }

    std::vector<std::string> hosted;
    int32_t joins = 0;
    std::vector<std::string> accepted;
    std::vector<std::pair<std::string, float>> connects;
    int32_t starts = 0;
};

class LocalSessionLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = currentGameNetwork;
        setGameNetwork(&network);
        network.localPlayer = IGameNetwork::createPlayerRecord();
        network.localPlayer->playerId = "h";
    }
    void TearDown() override
    {
        stopLaunchedLocalSession();
        localSessionLaunch = LocalSessionLaunch{};
        setGameNetwork(saved);
    }

    RecordingNetwork network;
    IGameNetwork* saved = nullptr;
};

TEST_F(LocalSessionLaunchTest, TheHostLetsThePlayersInAndStartsOnceWhenEnoughAreIn)
{
    localSessionLaunch.hostName = "Ember Keep";
    localSessionLaunch.players = 3;
    ASSERT_TRUE(startLaunchedLocalSession());
    EXPECT_EQ(network.hosted, std::vector<std::string>{"Ember Keep"});
    EXPECT_TRUE(network.isAutoAcceptingPeers());
    // Once a program.
    EXPECT_FALSE(startLaunchedLocalSession());
    EXPECT_EQ(network.hosted.size(), 1u);

    network.ask("b");
    EXPECT_EQ(network.accepted, std::vector<std::string>{"b"});
    EXPECT_EQ(network.starts, 0) << "two of three players";
    network.ask("c");
    EXPECT_EQ(network.accepted, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(network.starts, 1);
    // A later change of the peers does not start the session again.
    network.queueEvent(kGNPeersChanged);
    network.update();
    EXPECT_EQ(network.starts, 1);
}

TEST_F(LocalSessionLaunchTest, TheHostAdmitsNobodyBeyondItsRoom)
{
    localSessionLaunch.hostName = "Small Keep";
    network.setMaxLocalPlayers(1);
    ASSERT_TRUE(startLaunchedLocalSession());
    network.ask("b");
    network.ask("c");
    EXPECT_EQ(network.accepted, std::vector<std::string>{"b"});
    EXPECT_EQ(network.pendingPeers.count("c"), 1u);
}

TEST_F(LocalSessionLaunchTest, TheJoinerConnectsToEachGameFoundOnceAndStopsWhenConnected)
{
    localSessionLaunch.join = true;
    ASSERT_TRUE(startLaunchedLocalSession());
    EXPECT_EQ(network.joins, 1);
    EXPECT_FALSE(network.isAutoAcceptingPeers());
    network.find("s1");
    ASSERT_EQ(network.connects.size(), 1u);
    EXPECT_EQ(network.connects[0].first, "s1");
    EXPECT_GT(network.connects[0].second, 0.0f);
    network.find("s1");
    EXPECT_EQ(network.connects.size(), 1u) << "tried already";
    // Another game while the first one has not answered: tried as well.
    network.find("s2");
    ASSERT_EQ(network.connects.size(), 2u);
    EXPECT_EQ(network.connects[1].first, "s2");
    network.localSessionMode = kLocalPeerConnected;
    network.find("s3");
    EXPECT_EQ(network.connects.size(), 2u) << "connected to a host";
    // A joiner never lets anybody in.
    network.ask("x");
    EXPECT_TRUE(network.accepted.empty());
}

TEST_F(LocalSessionLaunchTest, NothingStartsWithoutTheOptions)
{
    EXPECT_FALSE(startLaunchedLocalSession());
    EXPECT_TRUE(network.hosted.empty());
    EXPECT_EQ(network.joins, 0);
    EXPECT_FALSE(startLaunchedSessionGame());
}

TEST(LocalSessionTurnQuitTest, TheLastTurnIsReportedOnceAndAloneTheQuitIsDueAtOnce)
{
    setQuitAfterTurns(3, 60.0f);
    EXPECT_FALSE(noteTurnDone(10));
    EXPECT_FALSE(noteTurnDone(11));
    EXPECT_FALSE(isTurnQuitDue());
    EXPECT_TRUE(noteTurnDone(12));
    // Not in a network game: nobody else waits for this side's turns.
    EXPECT_TRUE(isTurnQuitDue());
    EXPECT_FALSE(noteTurnDone(13));
    setQuitAfterTurns(0, 0.0f);
    EXPECT_FALSE(noteTurnDone(14));
    EXPECT_FALSE(isTurnQuitDue());
}

}  // namespace
