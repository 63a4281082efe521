// The command line's online game: the cloud sign-in, the request for an
// automatch or a custom game, the start once the rated match is full, and
// a new request when a match falls apart before its game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/OnlineSessionLaunch.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// One search the launch asked for. Both kinds land in the same list, so its size counts all the
// tries and the name tells the kinds apart.
struct Request {
    std::string name; // empty: an automatch
    int32_t minPlayers, maxPlayers, group;
};

// The session core with the realtime plug-in's part recorded; every event
// goes through the core's queue and update.
class ScriptedOnlineNetwork : public IGameNetwork {
public:
    // Signs in at once, or leaves everything untouched when signsIn is off. An existing player
    // record is kept, so an actor number given by join() survives another sign-in.
    void updateLocalPlayer() override
    {
        if (!signsIn)
            return;
        cloudLoggedIn = true;
        if (localPlayer == nullptr)
            localPlayer = createPlayerRecord();
        localPlayer->playerId = "me";
    }
    bool findMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group, bool) override
    {
        // Noted before the answer is given, so a refused request counts too. The test of refusals
        // relies on that.
        requests.push_back({"", minPlayers, maxPlayers, group});
        return acceptsRequests;
    }
    bool findNamedGame(const std::string& name, int32_t minPlayers, int32_t maxPlayers, int32_t group) override
    {
        requests.push_back({name, minPlayers, maxPlayers, group});
        return acceptsRequests;
    }
    bool isInOnlineMatch() override { return inRoom; }
    // Counts the others only, without the local player: a game of three is full when this returns
    // 2.
    int32_t getMatchPlayerCount() override { return others; }
    void startGame() override { ++starts; }
    void beginHandshake(bool answering) override
    {
        // Keeps the flag of each call, so a test sees how often the handshake began and in which
        // role. Setting handshakeBegun lets the launch see that it is under way.
        handshakes.push_back(answering);
        handshakeBegun = true;
    }

    // Queues the event and runs update() at once, so the launch has reacted by the time this
    // returns. A negative reason is left out of the event altogether.
    void deliver(int32_t type, int32_t reason = -1)
    {
        DataEvent* event = makeEvent(type);
        if (reason >= 0)
            event->intValues["reason"] = reason;
        queueEvent(event);
        update();
    }
    // The local player's join as the plug-in reports it.
    void join(int32_t actor, int32_t otherPlayers)
    {
        // Room, player count and actor number are set before the event goes out, because listeners
        // read them while handling it. The local player must exist, so a test signs in before it
        // joins.
        inRoom = true;
        others = otherPlayers;
        localPlayer->actorNumber = actor;
        deliver(kGNPlayersChanged);
    }

    bool signsIn = true;
    bool acceptsRequests = true;
    bool inRoom = false;
    int32_t others = 0;
    int32_t starts = 0;
    std::vector<Request> requests;
    std::vector<bool> handshakes;
};

class OnlineSessionLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = currentGameNetwork;
        setGameNetwork(&network);
        onlineSessionLaunch.online = true;
    }
    void TearDown() override
    {
        // Stopped first, while the scripted network is still the current one, so the launch does
        // not go on listening to an object about to be destroyed. Options and network are restored
        // after that.
        stopLaunchedOnlineSession();
        onlineSessionLaunch = OnlineSessionLaunch{};
        setGameNetwork(saved);
    }

    ScriptedOnlineNetwork network;
    IGameNetwork* saved = nullptr;
};

TEST_F(OnlineSessionLaunchTest, AnAutomatchOfTheModesGroupStartsOnceWhenTheRatedMatchIsFull)
{
    onlineSessionLaunch.players = 3;
    ASSERT_TRUE(startLaunchedOnlineSession());
    ASSERT_NE(network.localPlayer, nullptr) << "signed in to the cloud";
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(network.requests[0].name, "");
    EXPECT_EQ(network.requests[0].minPlayers, 3);
    EXPECT_EQ(network.requests[0].maxPlayers, 3);
    EXPECT_EQ(network.requests[0].group, 3) << "co-op when no mode is given";
    // A second launch is refused while the first is running, and the request count at the end
    // confirms that it asked for nothing.
    EXPECT_FALSE(startLaunchedOnlineSession()) << "once a program";

    // Actor 1 with two others fills the game of three, yet the launch must leave the handshake
    // alone and wait for the connected event.
    network.join(1, 2);
    EXPECT_TRUE(network.handshakes.empty()) << "an automatch starts its handshake when the room is full";
    network.deliver(kGNMatchConnected);
    EXPECT_EQ(network.starts, 1);
    // A repeated connected event must not start the game again.
    network.deliver(kGNMatchConnected);
    EXPECT_EQ(network.starts, 1);
    EXPECT_EQ(network.requests.size(), 1u);
}

TEST_F(OnlineSessionLaunchTest, AMatchShortOfPlayersOrWithoutAMatchIsLookedForAgainUntilTheTriesRunOut)
{
    onlineSessionLaunch.startMode = 4;
    ASSERT_TRUE(startLaunchedOnlineSession());
    EXPECT_EQ(network.requests.back().group, 4) << "the group is the mode played";
    // The room holds nobody else, so the connected event leads to a second request instead of a
    // start.
    network.join(2, 0);
    network.deliver(kGNMatchConnected);
    EXPECT_EQ(network.starts, 0);
    EXPECT_EQ(network.requests.size(), 2u);
    // Two requests are made by now. The first four of these events bring the count to six, and the
    // other six must add nothing.
    for (int i = 0; i < 10; ++i)
        network.deliver(kGNHandshakeNoMatch);
    EXPECT_EQ(network.requests.size(), 6u) << "six requests in all, then the launch gives up";
    network.deliver(kGNHandshakeNoMatch);
    EXPECT_EQ(network.requests.size(), 6u);
}

TEST_F(OnlineSessionLaunchTest, EndsBeforeTheGameAreRetriedUnlessTheLaunchOrTheConnectionMadeThem)
{
    ASSERT_TRUE(startLaunchedOnlineSession());
    // The counts are running totals of a single launch, so the order of the rows matters: two ends
    // that ask nothing keep it at 1, then three more raise it to 4, still under the limit of six.
    struct Case {
        int32_t reason;
        size_t requestsAfter;
    };
    // 50: a new request replaced the session; 53: the network retries the
    // connection itself; the others (a failed create or join, a time-out)
    // are asked again.
    const Case cases[] = {{kEndReplaced, 1}, {kEndRealtimeLost, 1}, {kEndCancelled, 2}, {kEndTimedOut, 3},
                          {kEndPlayerLeft, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        network.deliver(kGNSessionEndedBeforeGame, c.reason);
        EXPECT_EQ(network.requests.size(), c.requestsAfter);
    }
    // An end in the game is the game's business.
    network.deliver(kGNSessionEnded, kEndPlayerLeft);
    EXPECT_EQ(network.requests.size(), 4u);
}

// Seconds of the frame clock, as the engine's update steps run the calls.
void runSeconds(float seconds)
{
    // Runs the scheduled calls once for each frame at the current rate. The network's update() is
    // not called, so only timers can cause a request here.
    for (int pass = 0; pass < static_cast<int>(seconds * framesPerSecond); ++pass)
        ScheduledCallManager::getDefault().run();
}

TEST_F(OnlineSessionLaunchTest, APlayerAloneInItsRoomForLongAsksAgainButAFullRoomWaits)
{
    ASSERT_TRUE(startLaunchedOnlineSession());
    network.join(1, 0);
    // Nothing may happen within 15 seconds, and the request must have come by 35, so the wait may
    // be tuned between the two without breaking this test.
    runSeconds(15.0f);
    EXPECT_EQ(network.requests.size(), 1u) << "not yet";
    runSeconds(20.0f);
    ASSERT_EQ(network.requests.size(), 2u) << "two players who each made a room of their own";
    // With one other player in the room, a further minute must pass without a third request.
    network.join(1, 1);
    runSeconds(60.0f);
    EXPECT_EQ(network.requests.size(), 2u);
}

TEST_F(OnlineSessionLaunchTest, ACustomGameIsJoinedByNameAndItsCreatorStartsItOnceFull)
{
    onlineSessionLaunch.customName = "Ember Keep";
    onlineSessionLaunch.players = 3;
    ASSERT_TRUE(startLaunchedOnlineSession());
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(network.requests[0].name, "Ember Keep");
    EXPECT_EQ(network.requests[0].maxPlayers, 3);

    // Marks this device as the creator. Only then may the launch begin the handshake itself, once
    // the two others and the local player make up the three asked for.
    network.isHost = true;
    network.join(1, 0);
    network.others = 1;
    network.deliver(kGNPlayersChanged);
    EXPECT_TRUE(network.handshakes.empty()) << "two of three";
    network.others = 2;
    network.deliver(kGNPlayersChanged);
    EXPECT_EQ(network.handshakes, std::vector<bool>{false});
    network.deliver(kGNPlayersChanged);
    EXPECT_EQ(network.handshakes.size(), 1u) << "begun already";
}

TEST_F(OnlineSessionLaunchTest, AJoinerOfACustomGameLeavesTheStartToItsCreator)
{
    onlineSessionLaunch.customName = "Ember Keep";
    ASSERT_TRUE(startLaunchedOnlineSession());
    // Actor 2 does not set isHost, so this player's arrival must not begin a handshake.
    network.join(2, 1);
    EXPECT_TRUE(network.handshakes.empty());
}

TEST_F(OnlineSessionLaunchTest, NothingIsAskedWithoutTheOptionOrASignIn)
{
    onlineSessionLaunch.online = false;
    EXPECT_FALSE(startLaunchedOnlineSession());
    EXPECT_FALSE(startLaunchedOnlineGame());
    onlineSessionLaunch.online = true;
    network.signsIn = false;
    EXPECT_FALSE(startLaunchedOnlineSession());
    network.signsIn = true;
    network.acceptsRequests = false;
    EXPECT_FALSE(startLaunchedOnlineSession());
    // Three attempts failed, but only the last got as far as asking. The count also shows that a
    // failed launch does not use up the single one allowed.
    EXPECT_EQ(network.requests.size(), 1u);
    // A refused launch does not listen on.
    network.acceptsRequests = true;
    network.deliver(kGNHandshakeNoMatch);
    EXPECT_EQ(network.requests.size(), 1u);
}

TEST(ServerAddressTest, AHostWithAnOptionalPort)
{
    struct Case {
        const char* text;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {{"127.0.0.1", "127.0.0.1", 0},
                          {"127.0.0.1:5058", "127.0.0.1", 5058},
                          {"play-eu.example.net:1", "play-eu.example.net", 1},
                          {"localhost:65535", "localhost", 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host, error;
        // Starts at -1, so the expected 0 for an address without a port must be written by the
        // parser. The ports 1 and 65535 test both ends of the range.
        int32_t port = -1;
        ASSERT_TRUE(parseServerAddress(c.text, host, port, error)) << error;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

}  // namespace
