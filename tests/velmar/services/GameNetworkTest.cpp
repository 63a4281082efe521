/*
 * Checks the session logic of IGameNetwork: player numbering, handshake and game start, ending,
 * departures, match requests, time-outs, local hosting and sign-in. SessionNetwork replaces the
 * platform part with plain flags, and Heard copies what the network dispatches so that a test can
 * compare it afterwards. A typical test sets flags or fields, calls the core, and then runs
 * update(), because events wait in a queue until update() hands them to listeners. Some tests
 * write global state such as the frame rate, the current network, the top layer or the bundle
 * identifier, so fixtures or the tests themselves put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IReachability.h"

namespace {

// A session whose platform part is a few flags; it notes what the core asks of it.
class SessionNetwork : public IGameNetwork {
public:
    // Starts true so that a test begins inside a session without any matchmaking; tests about
    // requests, hosting or single play clear it first.
    bool inSession = true;
    bool online = false;
    bool local = false;
    bool supported = false;
    int32_t expectedPlayers = 0;
    int32_t retries = 0;
    int32_t matchmakingCancels = 0;
    std::vector<std::string> createdSessions;

    bool isSupported() override { return supported; }
    bool isInSession() override { return inSession; }
    // The online, local and in-game answers also require inSession, so clearing that one flag
    // turns them all off together.
    bool isInOnlineMatch() override { return inSession && online; }
    bool isInLocalSession() override { return inSession && local; }
    bool isInGame() override { return inSession && inGame; }
    // The tests see a session end by this flag dropping, while the matching event still waits for
    // update().
    void disconnectMatch() override { inSession = false; }
    int32_t getExpectedPlayerCount() override { return expectedPlayers; }
    bool retryInvite() override
    {
        // Counts the call and then runs the base version, so a test can check both that a retry
        // happened and what the core did about it.
        ++retries;
        return IGameNetwork::retryInvite();
    }
    void cancelMatchmaking() override { ++matchmakingCancels; }
    std::string createServerSession(const std::string& sessionId, const std::string&) override
    {
        // Keeps the requested id for comparison, then puts the object straight into a local
        // session. The returned "h1" is the id the hosting test later finds on the local player.
        createdSessions.push_back(sessionId);
        inSession = true;
        local = true;
        return "h1";
    }

    void addNumbered(const std::string& localId, const std::vector<std::string>& others)
    {
        // Reuses an existing local record. The others are added with an empty name and number -1,
        // because numbers depend on the full set of ids and are only given out by resetPlayers()
        // at the end.
        if (!localPlayer)
            localPlayer = createPlayerRecord();
        localPlayer->playerId = localId;
        for (const std::string& id : others)
            addPlayer(id, "", -1, false);
        resetPlayers();
    }
};

// What the network dispatched, in order.
struct Heard {
    // A copy of one event's values. A reason or number of -1, or an empty id or data, means that
    // the event carried no such key.
    struct Item {
        int32_t type;
        int32_t reason;
        std::string playerId;
        int32_t playerNumber;
        std::vector<uint8_t> data;
    };
    std::vector<Item> items;

    void onEvent(Event* event = nullptr)
    {
        // Assumes that whatever arrives is a non-null DataEvent, which holds for the events these
        // tests let the network dispatch.
        auto* data = static_cast<DataEvent*>(event);
        Item item{data->type, -1, "", -1, {}};
        if (auto it = data->intValues.find("reason"); it != data->intValues.end())
            item.reason = it->second;
        if (auto it = data->intValues.find("playerNumber"); it != data->intValues.end())
            item.playerNumber = it->second;
        if (auto it = data->stringValues.find("playerId"); it != data->stringValues.end())
            item.playerId = it->second;
        if (auto it = data->pointerValues.find("data"); it != data->pointerValues.end()) {
            const auto* bytes = static_cast<const uint8_t*>(it->second);
            // The bytes are copied here because the network frees its buffer once the dispatch is
            // over; keeping the pointer would leave the item dangling. A missing dataSize reads as
            // 0 and gives empty data.
            item.data.assign(bytes, bytes + data->intValues["dataSize"]);
        }
        items.push_back(item);
    }
    // Reduces the record to event types, so that a test can compare the whole order of dispatch in
    // one expectation.
    std::vector<int32_t> types() const
    {
        std::vector<int32_t> out;
        for (const Item& item : items)
            out.push_back(item.type);
        return out;
    }
};

// Gives each test a fresh network with a listener for every event, and restores the two global
// frame rate values that starting and ending a game change.
class GameNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRate = framesPerSecond;
        savedBase = baseFrameRate;
        // Registered before the test body runs, so events dispatched by any later update() land in
        // heard.
        network.addAnyEventListener(FunctorWrapper(&heard, &Heard::onEvent));
    }
    void TearDown() override
    {
        baseFrameRate = savedBase;
        // The rate goes back through setFrameRate, which takes a whole number, hence the cast.
        setFrameRate(static_cast<int32_t>(savedRate));
    }

    SessionNetwork network;
    Heard heard;
    float savedRate = 30.0f;
    float savedBase = 0.0f;
};

// Pins the answers of a network without a platform behind it: no session, no login, no players,
// and number 0 for the local player. Writing must be refused with either flag value and leave the
// outgoing size at 0, and running update() and service() while idle must queue nothing.
TEST(GameNetworkDefaultTest, TheDefaultInstanceRunsNoSessionAndRefusesToWrite)
{
    IGameNetwork* network = getGameNetwork();
    EXPECT_EQ(currentGameNetwork, network);
    EXPECT_FALSE(network->isInGame());
    EXPECT_FALSE(network->isInSession());
    EXPECT_FALSE(network->isSupported());
    EXPECT_FALSE(network->needsLogin());
    EXPECT_FALSE(network->isLoggedIn(true));
    EXPECT_EQ(network->localPlayer, nullptr);
    EXPECT_EQ(getNetworkLocalPlayerNumber(), 0);
    EXPECT_EQ(network->getPlayerByNumber(1, true), nullptr);
    EXPECT_EQ(network->getPlayer("x", true), nullptr);
    EXPECT_EQ(network->getMatchPlayerCount(), 0);
    EXPECT_EQ(network->getMatchPlayerId(0), "");
    EXPECT_EQ(network->getServerTime(), 0);
    EXPECT_EQ(network->getServiceName(), "The Game Network");
    EXPECT_EQ(network->getUnavailableMessage(), "Local multiplayer not available.");
    EXPECT_EQ(network->getMaxReliableMessageSize(), 89088);
    EXPECT_EQ(network->getCurrentMessageSizeLimit(), 960);
    EXPECT_EQ(network->getMatchGroup(), -1);
    EXPECT_EQ(network->getLocalSessionMode(), kLocalPeer);
    EXPECT_EQ(network->getHandshakeState(), kHandshakeIdle);
    EXPECT_EQ(network->getConnectionQuality(), 100);
    EXPECT_TRUE(network->allPlayersConnected());
    EXPECT_TRUE(network->supportsInvites());
    EXPECT_FALSE(network->canAcceptMorePeers());
    EXPECT_EQ(network->getGroupActivity(3, 0.5f), -1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(network->writeOutgoing(bytes, 4, false));
    EXPECT_FALSE(network->writeOutgoing(bytes, 4, true));
    EXPECT_EQ(network->getOutgoingSize(), 0);
    network->update();
    network->service();
    EXPECT_TRUE(network->eventQueue.empty());
}

// Follows ownership of an installed network: setGameNetwork makes it current, and resetGameNetwork
// deletes it and falls back to the default instance.
TEST(GameNetworkDefaultTest, APluginIsCurrentUntilResetDeletesIt)
{
    struct Plugin : IGameNetwork {
        // The flag lives outside the object and is held by reference, so it can still be read
        // after the destructor has set it.
        explicit Plugin(bool& gone) : gone(gone) {}
        ~Plugin() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    // Must come from new, since resetGameNetwork deletes it.
    auto* plugin = new Plugin(gone);
    EXPECT_NE(plugin->getGameVersion(), "1.0") << "only the first instance predates the application's version";
    EXPECT_EQ(plugin->getGameVersion(), applicationVersion);
    setGameNetwork(plugin);
    EXPECT_EQ(currentGameNetwork, plugin);
    resetGameNetwork();
    EXPECT_TRUE(gone);
    EXPECT_EQ(currentGameNetwork, getGameNetwork());
    // A second reset runs with the default already current, the case in which nothing may be
    // deleted.
    resetGameNetwork();
    EXPECT_EQ(currentGameNetwork, getGameNetwork()) << "the default is never deleted";
}

// Every device must reach the same numbers from the same ids, so plain byte order decides. "A17"
// comes before "A2" because the bytes first differ at '1' against '2'; the digits are not read as
// numbers.
TEST_F(GameNetworkTest, PlayersAreNumberedByTheByteOrderOfTheirIds)
{
    const struct {
        std::string localId;
        std::vector<std::string> others;
        std::vector<std::pair<std::string, int32_t>> numbers;
    } cases[] = {
        {"c", {"b", "a"}, {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"A2", {"A17"}, {{"A17", 1}, {"A2", 2}}},
        {"a", {"B", "Z"}, {{"B", 1}, {"Z", 2}, {"a", 3}}}, // capitals sort first
        {"solo", {}, {{"solo", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localId);
        // A new network per case, so that no player of an earlier case takes part in the
        // numbering.
        SessionNetwork net;
        net.addNumbered(c.localId, c.others);
        ASSERT_EQ(net.numberedPlayers.size(), c.numbers.size());
        for (const auto& [id, number] : c.numbers) {
            GNPlayer* player = net.getPlayer(id, false);
            ASSERT_NE(player, nullptr) << id;
            EXPECT_EQ(player->playerNumber, number) << id;
            // The three lookups, by id, by number and through numberedPlayers, must lead to the
            // same record, not to equal copies.
            EXPECT_EQ(net.getPlayerByNumber(number, false), player);
            EXPECT_EQ(net.numberedPlayers.at(id), player);
        }
        EXPECT_EQ(net.joinedPlayers.count(c.localId), 0u) << "the local player is not among the joined";
    }
}

// Default names are built from the number, so they exist only after numbering: "c" sorts third and
// becomes "Player 3". Only its displayName turns into "Me"; the name itself keeps the numbered
// form.
TEST_F(GameNetworkTest, NamelessPlayersAreNamedByNumberAndTheLocalOneShowsAsMe)
{
    network.addNumbered("c", {"b", "a"});
    GNPlayer* local = network.localPlayer;
    EXPECT_EQ(local->playerNumber, 3);
    EXPECT_EQ(local->name, "Player 3");
    EXPECT_EQ(local->displayName, "Me");
    EXPECT_EQ(network.getPlayer("a", false)->name, "Player 1");
    EXPECT_EQ(network.getPlayer("a", false)->displayName, "Player 1");

    // A named player keeps its name; names learnt for an id win over the given one.
    network.namesById["d"] = "Learnt";
    // The escaped bytes are UTF-8 curly double quotes. For "e" they must come out as straight
    // quotes, while "d" takes the learnt name and ignores this one.
    network.addPlayer("d", "Given \xE2\x80\x9Cquoted\xE2\x80\x9D", -1, false);
    network.addPlayer("e", "Given \xE2\x80\x9Cquoted\xE2\x80\x9D", -1, false);
    network.resetPlayers();
    EXPECT_EQ(network.getPlayer("d", false)->name, "Learnt");
    EXPECT_EQ(network.getPlayer("e", false)->name, "Given \"quoted\"");
    EXPECT_EQ(network.localPlayer->playerNumber, 3);
    // The ids now sort a, b, c, d, e, so "e" is 5 and the local "c" stays 3.
    EXPECT_EQ(network.getPlayer("e", false)->playerNumber, 5);
}

TEST(GameNetworkLocalNumberTest, SinglePlayIsPlayerZeroEvenWithASignedInLocalRecord)
{
    // "alpha" sorts before "me", so the local record has number 2. The global function must still
    // answer 0 until inSession is set, and only then 2.
    SessionNetwork network;
    network.inSession = false;
    network.addNumbered("me", {"alpha"});
    ASSERT_EQ(network.localPlayer->playerNumber, 2);
    setGameNetwork(&network);
    EXPECT_EQ(getNetworkLocalPlayerNumber(), 0);
    network.inSession = true;
    EXPECT_EQ(getNetworkLocalPlayerNumber(), 2);
    // The network lives on the stack, so it is detached with a null pointer; resetGameNetwork
    // would try to delete it.
    setGameNetwork(nullptr);
}

TEST_F(GameNetworkTest, AStaleRecordOfTheLocalIdIsDroppedWhenNumbering)
{
    // A joined record that carries the local id would claim the same number slot. Numbering
    // removes it, so "c" leads to localPlayer again and only "a" remains among the joined.
    network.addNumbered("c", {"a"});
    network.addPlayer("c", "impostor", -1, false);
    network.resetPlayers();
    EXPECT_EQ(network.numberedPlayers.at("c"), network.localPlayer);
    EXPECT_EQ(network.joinedPlayers.size(), 1u);
    EXPECT_EQ(network.getPlayer("c", false), network.localPlayer);
}

TEST_F(GameNetworkTest, AReasonDuringTheHandshakeWaitsForItsEndButTimeOutAndPoorConnectionEndAtOnce)
{
    // During the reporting phase endSession only stores its reason in deferredEndReason: the
    // session goes on and update() has nothing to dispatch. A second reason does not overwrite the
    // first.
    network.addNumbered("c", {"a"});
    network.handshakeState = kHandshakeReporting;
    network.endSession(kEndPlayerLeft);
    network.endSession(kEndReplaced);
    EXPECT_TRUE(network.inSession);
    EXPECT_EQ(network.deferredEndReason, kEndPlayerLeft) << "the first reason is kept";
    network.update();
    EXPECT_TRUE(heard.items.empty());

    // The final countdown ends with the kept reason.
    network.handshakeState = kHandshakeCountdown;
    // With the counter at 1, a single service() call finishes the countdown and carries out the
    // deferred end.
    network.handshakeCounter = 1;
    network.service();
    // The state is already idle before update() runs, so the end happens inside service() and only
    // its event waits in the queue.
    EXPECT_EQ(network.handshakeState, kHandshakeIdle) << "ending resets the handshake";
    network.update();
    ASSERT_FALSE(heard.items.empty());
    EXPECT_EQ(heard.items[0].type, kGNSessionEndedBeforeGame);
    EXPECT_EQ(heard.items[0].reason, kEndPlayerLeft);
    EXPECT_EQ(network.deferredEndReason, 0);
    EXPECT_TRUE(network.joinedPlayers.empty()) << "players are cleared once the end is dispatched";

    // These two reasons skip the deferral even in the middle of the handshake, so one update()
    // after endSession already delivers the end event.
    for (int32_t reason : {kEndPoorConnection, kEndTimedOut}) {
        SCOPED_TRACE(reason);
        SessionNetwork net;
        Heard heardHere;
        net.addAnyEventListener(FunctorWrapper(&heardHere, &Heard::onEvent));
        net.handshakeState = kHandshakeProbing;
        net.endSession(reason);
        net.update();
        ASSERT_EQ(heardHere.items.size(), 1u);
        EXPECT_EQ(heardHere.items[0].type, kGNSessionEndedBeforeGame);
        EXPECT_EQ(heardHere.items[0].reason, reason);
    }
}

TEST_F(GameNetworkTest, EndingAGameRestoresTheFirstFrameRateAndResetsTheSession)
{
    // A rate other than 30 is set up as the base, so that both the switch to 30 at the start and
    // the return to 60 at the end can be seen.
    setFrameRate(60);
    baseFrameRate = 60.0f;
    network.addNumbered("c", {"a"});
    // With the handshake begun and no pending connections, startGame goes directly to starting.
    network.handshakeBegun = true;
    network.startTimeSum = 1234;
    network.lastTurnBySender["a"] = 9;
    network.startGame();
    // The sum moves into matchStartTime and is cleared, together with the turn records, so that
    // nothing carries over into the next match.
    EXPECT_EQ(network.matchStartTime, 1234);
    EXPECT_EQ(network.startTimeSum, 0);
    EXPECT_TRUE(network.lastTurnBySender.empty());
    EXPECT_EQ(framesPerSecond, 30.0f);
    EXPECT_EQ(network.loadingState, kLoadingCloseRequested);
    // Takes the first number after the start, then reseeds with 1234 and expects the same number
    // again. This is what lets devices that share the sum draw the same random values.
    const int first = syncedRandomInt(0, 1000000);
    seedSyncedRandom(1234);
    EXPECT_EQ(syncedRandomInt(0, 1000000), first) << "the generator is seeded with the summed start times";

    network.update();
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNGameStarting, kGNGameStarted}));
    EXPECT_TRUE(network.inGame);
    EXPECT_TRUE(network.isInGame());

    // Leaves unsent bytes behind to show that ending the session discards them.
    network.outgoing = {1, 2, 3};
    network.endSession(kEndPlayerLeft);
    // The frame rate, inGame and the outgoing bytes change at once in endSession. The event
    // follows with update(), which also clears sessionJustEnded.
    EXPECT_EQ(framesPerSecond, 60.0f);
    EXPECT_FALSE(network.inGame);
    EXPECT_TRUE(network.outgoing.empty());
    EXPECT_TRUE(network.sessionJustEnded);
    network.update();
    EXPECT_EQ(heard.items.back().type, kGNSessionEnded) << "ended during the game";
    EXPECT_FALSE(network.sessionJustEnded);
}

TEST_F(GameNetworkTest, StartingWithPlayersStillPendingTimesOut)
{
    network.handshakeBegun = true;
    // One connection still missing when the start is due, with the handshake already begun, turns
    // the start into an end with kEndTimedOut.
    network.pendingConnections = 1;
    network.startGame();
    network.update();
    ASSERT_EQ(heard.items.size(), 1u);
    EXPECT_EQ(heard.items[0].reason, kEndTimedOut);

    SessionNetwork outside;
    outside.inSession = false;
    outside.startGame();
    EXPECT_TRUE(outside.eventQueue.empty()) << "nothing outside a session";
}

// An online match whose start sends this device's player info and waits
// for the other's.
class StartingMatch : public SessionNetwork {
public:
    // How many connections are still open after startMatch: 1 for a missing player info, 0 for one
    // that has already arrived.
    int32_t pendingAfterStart = 1;
    int32_t getConnectedPlayerCount() override { return 1; }
    void startMatch() override { pendingConnections = pendingAfterStart; }
};

TEST_F(GameNetworkTest, StartingARatedMatchBeginsItsHandshakeAndWaitsForThePlayerInfos)
{
    StartingMatch match;
    Heard heardHere;
    match.addAnyEventListener(FunctorWrapper(&heardHere, &Heard::onEvent));
    match.online = true;
    match.automatch = true;
    match.handshakeState = kHandshakeDone;
    // The first call finds the handshake not yet begun, so it runs startMatch, which leaves one
    // connection pending. That must count as waiting, not as a time-out.
    match.startGame();
    match.update();
    EXPECT_TRUE(match.handshakeBegun);
    EXPECT_EQ(match.pendingConnections, 1);
    EXPECT_TRUE(heardHere.items.empty()) << "neither started nor ended as timed out";

    // The handshake has begun by now, so the same call with one connection still pending ends the
    // session instead.
    match.startGame();
    match.update();
    ASSERT_EQ(heardHere.items.size(), 1u);
    EXPECT_EQ(heardHere.items[0].reason, kEndTimedOut) << "a later start with players still missing";

    // The other's info was held and came in while the handshake began: the
    // start it scheduled is the one start.
    StartingMatch early;
    Heard heardEarly;
    early.addAnyEventListener(FunctorWrapper(&heardEarly, &Heard::onEvent));
    early.online = true;
    early.automatch = true;
    early.handshakeState = kHandshakeDone;
    // Nothing is pending after startMatch, yet this startGame must not queue a start of its own,
    // or the game would start twice.
    early.pendingAfterStart = 0;
    early.startGame();
    early.update();
    EXPECT_TRUE(heardEarly.items.empty());
}

TEST_F(GameNetworkTest, ADepartureBeforeTheGameIsReportedOnlyAtTheMinimum)
{
    network.addNumbered("c", {"a", "b"});
    // With two others joined and a minimum of 1 the call has no effect; "a" stays joined, which is
    // why the same removal works below once the minimum is 2.
    network.removeMatchPlayer("a");
    EXPECT_TRUE(network.eventQueue.empty()) << "two others joined, minimum 1";

    network.minimumPlayers = 2;
    network.removeMatchPlayer("a");
    // An id that belongs to no player must add no event; the single item below covers both calls.
    network.removeMatchPlayer("nobody");
    network.update();
    ASSERT_EQ(heard.items.size(), 1u);
    EXPECT_EQ(heard.items[0].type, kGNPlayerLeftBeforeGame);
    EXPECT_EQ(heard.items[0].playerId, "a");
    EXPECT_EQ(heard.items[0].playerNumber, 1);
    EXPECT_TRUE(network.hasPlayerLeft("a"));
    EXPECT_TRUE(network.hasPlayerNumberLeft(1));
    // The second argument decides whether departed players are searched as well. Number 1 is not
    // handed to anyone else after "a" has left.
    EXPECT_EQ(network.getPlayerByNumber(1, false), nullptr);
    EXPECT_EQ(network.getPlayerByNumber(1, true)->playerId, "a") << "the departed keep their numbers";
    EXPECT_TRUE(network.inSession) << "one other player is left";

    // The last other player leaving ends a session that has not begun its handshake.
    network.removeMatchPlayer("b");
    network.update();
    // The departure is reported first and the end of the session after it, so listeners hear who
    // left before everything is cleared.
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNPlayerLeftBeforeGame, kGNPlayerLeftBeforeGame,
                                                   kGNSessionEndedBeforeGame}));
    EXPECT_EQ(heard.items.back().reason, kEndPlayerLeft);
}

TEST_F(GameNetworkTest, ADepartureDuringTheGameEndsItOnlyAtTheMinimum)
{
    // Unlike before the game, each departure is reported here even above the minimum. Two others
    // against the default minimum of 1 keep the session going; when "b" leaves with only one other
    // present, it ends.
    network.addNumbered("c", {"a", "b"});
    network.handshakeBegun = true;
    network.inGame = true;
    network.removeMatchPlayer("a");
    network.update();
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNPlayerLeft}));
    EXPECT_TRUE(network.inSession);
    network.removeMatchPlayer("b");
    network.update();
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNPlayerLeft, kGNPlayerLeft, kGNSessionEnded}));
    EXPECT_EQ(heard.items.back().reason, kEndPlayerLeft);
}

TEST(GameNetworkGroupsTest, MatchGroupsAndPlayerGroups)
{
    IGameNetwork network;
    // The group is stored as the remainder of a division by 1000: 123456 gives 456 and 1000 gives
    // 0. The sign is kept, so -5 stays -5.
    const std::pair<int32_t, int32_t> groups[] = {{123456, 456}, {-5, -5}, {999, 999}, {1000, 0}, {0, 0}};
    for (const auto& [given, stored] : groups) {
        network.setMatchGroup(given);
        EXPECT_EQ(network.getMatchGroup(), stored) << given;
    }
    // These values fit 100000 plus the skill times 100000 plus the group: 100000 + 50000 + 3 =
    // 150003. A negative skill adds no band at all, so group 0 stays 0.
    EXPECT_EQ(network.makePlayerGroup(3, 0.5f), 150003);
    EXPECT_EQ(network.makePlayerGroup(7, 1.0f), 200007);
    EXPECT_EQ(network.makePlayerGroup(0, -1.0f), 0);
    // Activity is stored under the combined number, so group 3 at skill 0.5 is found under 150003.
    network.groupActivity[150003] = 12;
    EXPECT_EQ(network.getGroupActivity(3, 0.5f), 12);
}

// Reachability the test sets.
class FakeReachability : public IReachability {
public:
    bool isInternetReachable() override { return internet; }
    bool isLocalWifiReachable() override { return false; }
    bool internet = true;
};

// Writes the three kinds of call into one list, so their order can be compared too: plain alerts
// as their text, keyed ones as "key", key and type, closings as "close" and name. No window is
// created, hence the null results.
class RecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        shown.push_back(text);
        return nullptr;
    }
    AlertWindow* showKeyedAlert(const std::string& key, bool, int32_t type) override
    {
        shown.push_back("key " + key + " " + std::to_string(type));
        return nullptr;
    }
    void closeAlert(const std::string& name) override { shown.push_back("close " + name); }
    std::vector<std::string> shown;
};

// Adds a settable reachability and a recording top layer, both installed as globals, for tests
// whose requests check the connection or show alerts.
class GameNetworkRequestTest : public GameNetworkTest {
protected:
    void SetUp() override
    {
        GameNetworkTest::SetUp();
        savedReachability = currentReachability;
        currentReachability = &reachability;
        savedTop = topLayer;
        top = new RecordingTopLayer();
        topLayer = top;
    }
    void TearDown() override
    {
        // The global pointer is put back before the recorder is deleted, so it never points to a
        // deleted object.
        topLayer = savedTop;
        delete top;
        currentReachability = savedReachability;
        GameNetworkTest::TearDown();
    }
    FakeReachability reachability;
    IReachability* savedReachability = nullptr;
    RecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
};

TEST_F(GameNetworkRequestTest, FindMatchRefusesWithoutInternetOrSignIn)
{
    network.inSession = false;
    // Each half breaks just one condition, so the two alerts show which check refused. Neither
    // refusal may leave a request pending.
    reachability.internet = false;
    network.loggedIn = true;
    EXPECT_FALSE(network.findMatch(2, 4, 1, true));
    reachability.internet = true;
    network.loggedIn = false;
    EXPECT_FALSE(network.findMatch(2, 4, 1, true));
    EXPECT_EQ(top->shown, (std::vector<std::string>{"You don't have an internet connection!",
                                                    "You must be logged into The Game Network."}));
    EXPECT_FALSE(network.requestPending);

    network.cloudLoggedIn = true;
    EXPECT_TRUE(network.findMatch(2, 4, 1, true)) << "either sign-in will do";
}

TEST_F(GameNetworkRequestTest, FindMatchEndsTheSessionAndClampsTheRequest)
{
    network.loggedIn = true;
    // Leftovers of an earlier invitation, set so that the new request can be seen to clear them.
    network.invitePending = true;
    network.inviteeIds = {"x"};
    // The session is still running, so it is ended with kEndReplaced before the request is stored.
    // The player limits 1 and 8 are pulled to 2 and 4.
    ASSERT_TRUE(network.findMatch(1, 8, 77, true));
    network.update();
    ASSERT_EQ(heard.items.size(), 1u);
    EXPECT_EQ(heard.items[0].reason, kEndReplaced);
    EXPECT_TRUE(network.requestPending);
    EXPECT_EQ(network.requestMinPlayers, 2.0f);
    EXPECT_EQ(network.requestMaxPlayers, 4.0f);
    EXPECT_EQ(network.requestPlayerGroup, 77.0f);
    EXPECT_TRUE(network.automatch);
    EXPECT_FALSE(network.invitePending);
    EXPECT_EQ(network.matchmakingCancels, 1);
    EXPECT_TRUE(network.inviteeIds.empty());

    // A maximum of 2 below the minimum of 3 is raised to 3, so the range cannot be empty.
    ASSERT_TRUE(network.findMatch(3, 2, 0, false));
    EXPECT_EQ(network.requestMinPlayers, 3.0f);
    EXPECT_EQ(network.requestMaxPlayers, 3.0f) << "never fewer than the minimum";
}

TEST_F(GameNetworkRequestTest, FindMatchForSkillClampsTheSkillAndOpensAQuietGroup)
{
    network.inSession = false;
    network.loggedIn = true;
    // A skill of 0.001 is raised to 0.01, and the group is built from the raised value. No
    // activity is known for this band, which reads as -1, and that does not count as quiet.
    ASSERT_TRUE(network.findMatchForSkill(2, 6, 3, 0.001f));
    EXPECT_FLOAT_EQ(network.matchThreshold, 0.01f);
    EXPECT_EQ(network.requestPlayerGroup, static_cast<float>(network.makePlayerGroup(3, 0.01f)));
    EXPECT_EQ(network.requestMaxPlayers, 4.0f);

    ASSERT_TRUE(network.findMatchForSkill(2, 4, 3, 7.0f));
    EXPECT_FLOAT_EQ(network.matchThreshold, 1.0f);

    // Few players active in that band: anyone will do.
    network.groupActivity[network.makePlayerGroup(3, 0.5f)] = 19;
    ASSERT_TRUE(network.findMatchForSkill(2, 4, 3, 0.5f));
    EXPECT_EQ(network.matchThreshold, 0.0f);
    // The threshold falls to 0, so the group becomes 100000 + 0 + 3, the same for players of any
    // skill.
    EXPECT_EQ(network.requestPlayerGroup, 100003.0f);
    EXPECT_FALSE(network.addToMatch);
}

TEST_F(GameNetworkRequestTest, TheLoadingAlertIsShownAndClosedByTheUpdate)
{
    // The alert is only requested through the state; update() does the showing and moves the state
    // on.
    network.loadingState = kLoadingShowRequested;
    network.update();
    EXPECT_EQ(network.loadingState, kLoadingShown);
    // The first update() takes the countdown to 1 and leaves the alert up, the second reaches 0
    // and closes it.
    network.loadingCountdown = 2;
    network.update();
    EXPECT_EQ(network.loadingState, kLoadingShown);
    network.update();
    EXPECT_EQ(network.loadingState, kLoadingIdle) << "the countdown ran out";
    EXPECT_EQ(top->shown, (std::vector<std::string>{"key loading 5503", "close loading"}));
}

TEST_F(GameNetworkTest, TheTimeOutRetriesAnAcceptedInvitationTwiceThenEnds)
{
    network.invitePending = true;
    network.inviteAttributes = 1;
    network.automatch = true;
    network.expectedPlayers = 2;
    network.inviteRetries = 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Set again for each attempt, so that every time-out falls within a session.
        network.inSession = true;
        // Three updates use up the three frames. The third one triggers the retry, which leaves
        // both the request and the invitation pending.
        network.timeoutFrames = 3;
        for (int frame = 0; frame < 3; ++frame)
            network.update();
        EXPECT_EQ(network.retries, attempt + 1);
        EXPECT_TRUE(network.requestPending);
        EXPECT_TRUE(network.invitePending);
    }
    // Both retries are spent, so this time-out drops the invitation and cancels matchmaking
    // instead; the end event is delivered by the next update().
    network.inSession = true;
    network.timeoutFrames = 1;
    network.update();
    EXPECT_EQ(network.retries, 2);
    EXPECT_FALSE(network.invitePending) << "the invitation is dropped";
    EXPECT_EQ(network.matchmakingCancels, 1);
    network.update();
    EXPECT_EQ(heard.items.back().reason, kEndTimedOut);

    // Without an invitation the session simply times out; 0 means no time-out.
    SessionNetwork plain;
    plain.timeoutFrames = 0;
    // A hundred updates with the value at 0 must not end the session, whereas a value of 2 ends it
    // on the second update.
    for (int frame = 0; frame < 100; ++frame)
        plain.update();
    EXPECT_TRUE(plain.inSession);
    plain.timeoutFrames = 2;
    plain.update();
    plain.update();
    EXPECT_FALSE(plain.inSession);
}

TEST_F(GameNetworkTest, TurnDataIsHandedToListenersAndItsCopyFreedAfterwards)
{
    // Queued and never dispatched: the destructor frees the copy too.
    {
        // Goes out of scope with the event still queued, which leaves its destructor to free both
        // the event and the buffer.
        SessionNetwork dropped;
        DataEvent* event = dropped.makeEvent(kGNData);
        event->pointerValues["data"] = new uint8_t[8]();
        event->intValues["dataSize"] = 8;
        dropped.queueEvent(event);
    }
    DataEvent* event = network.makeEvent(kGNData);
    // Allocated with new[] and handed over with the event; after update() the pointer must not be
    // used again, so the check below reads the copy held by heard.
    auto* copy = new uint8_t[3]{7, 8, 9};
    event->pointerValues["data"] = copy;
    event->intValues["dataSize"] = 3;
    event->intValues["playerNumber"] = 2;
    event->stringValues["playerId"] = "b";
    network.queueEvent(event);
    network.update();
    ASSERT_EQ(heard.items.size(), 1u);
    EXPECT_EQ(heard.items[0].data, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(heard.items[0].playerNumber, 2);
    EXPECT_TRUE(network.eventQueue.empty());
    // The sanitised build reports the copy if update did not free it.
}

TEST_F(GameNetworkTest, ALocalHostNumbersItsConnectedPeers)
{
    // Hosting starts from outside a session; createServerSession then sets the flags that make the
    // network a local host.
    network.inSession = false;
    // The fixture does not cover this global, so the test saves it here and restores it on its
    // last line.
    const std::string savedBundle = bundleIdentifier;
    bundleIdentifier = "com.example.game";
    network.setGameVersion("2");
    EXPECT_EQ(network.hostLocalGame("Host \xE2\x80\x98one\xE2\x80\x99", ""), "h1");
    // The session id is the bundle identifier with the game version appended.
    EXPECT_EQ(network.createdSessions, (std::vector<std::string>{"com.example.game2"}));
    EXPECT_EQ(network.getLocalSessionMode(), kLocalHosting);
    EXPECT_EQ(network.localPlayer->name, "Host 'one'");
    EXPECT_EQ(network.localPlayer->playerId, "h1");

    network.onPeerStateChanged("p2", "Pia", kPeerAsksToConnect);
    // Asking twice must leave one pending entry; connecting then moves the peer from pendingPeers
    // to connectedPeers.
    network.onPeerStateChanged("p2", "Pia", kPeerAsksToConnect);
    EXPECT_EQ(network.pendingPeers.size(), 1u);
    network.onPeerStateChanged("p2", "Pia", kPeerConnected);
    network.onPeerStateChanged("a0", "Ann", kPeerConnected);
    network.update();
    EXPECT_TRUE(network.pendingPeers.empty());
    EXPECT_EQ(network.connectedPeers.size(), 2u);
    ASSERT_EQ(network.numberedPlayers.size(), 3u);
    // The host is numbered like everyone else, by id: "a0", "h1", "p2". Hosting does not make it
    // player 1.
    EXPECT_EQ(network.getPlayer("a0", false)->playerNumber, 1);
    EXPECT_EQ(network.getPlayer("h1", false)->playerNumber, 2);
    EXPECT_EQ(network.getPlayer("p2", false)->playerNumber, 3);
    EXPECT_TRUE(network.canAcceptMorePeers());

    network.onPeerStateChanged("p2", "", kPeerDisconnected);
    network.update();
    EXPECT_EQ(network.connectedPeers.count("p2"), 0u);
    EXPECT_EQ(network.numberedPlayers.size(), 2u);
    EXPECT_TRUE(network.inSession) << "a host keeps its session with nobody else left";
    // Servers are not looked for while hosting.
    network.onPeerStateChanged("s9", "Other", kPeerServerAvailable);
    EXPECT_TRUE(network.foundServers.empty());
    bundleIdentifier = savedBundle;
}

TEST_F(GameNetworkTest, AJoiningPeerWaitsForTheHostsPlayerInfo)
{
    network.localSessionMode = kLocalJoining;
    network.onPeerStateChanged("s1", "Server", kPeerServerAvailable);
    // The repeated announcement adds no event, which is why the list below holds only three.
    network.onPeerStateChanged("s1", "Server", kPeerServerAvailable);
    network.onPeerStateChanged("s1", "Server", kPeerConnected);
    // Being connected is not enough to play: one connection stays open until the host's player
    // info comes in.
    EXPECT_EQ(network.pendingConnections, 1);
    EXPECT_EQ(network.localHostId, "s1") << "its peer lists are the only ones taken";
    network.onPeerStateChanged("s1", "Server", kPeerServerUnavailable);
    network.update();
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNServerFoundOrLost, kGNConnectedToHost, kGNServerFoundOrLost}));
    EXPECT_TRUE(network.foundServers.empty());
}

// Counts the notifications, so the test can tell which device class passes a closed view on to the
// pointer.
class CountingMouse : public Mouse {
public:
    void resumeAfterSystemView() override { ++resumed; }
    int resumed = 0;
};

TEST_F(GameNetworkTest, ClosedViewsFreeTheServiceAndTellTheDesktopPointer)
{
    CountingMouse mouse;
    Mouse* savedMouse = currentMouse;
    const int32_t savedClass = deviceClass;
    currentMouse = &mouse;
    for (int32_t klass : {0, 2}) {
        deviceClass = klass;
        // Set anew in each pass, because the closing hook changes both flags.
        network.serviceViewShown = true;
        network.serviceViewFree = false;
        network.onLeaderboardViewClosed();
        EXPECT_FALSE(network.serviceViewShown);
        EXPECT_TRUE(network.serviceViewFree);
        EXPECT_EQ(network.loadingState, kLoadingCloseRequested);
        network.matchmakingViewShown = true;
        network.onMatchmakingViewCancelled();
        EXPECT_FALSE(network.matchmakingViewShown);
    }
    // Two views close for each of the two classes, four closings in all, yet only two reach the
    // pointer.
    EXPECT_EQ(mouse.resumed, 2) << "only on the desktop class";
    currentMouse = savedMouse;
    deviceClass = savedClass;
}

TEST_F(GameNetworkTest, SignInHooksQueueTheirEventsOnce)
{
    // Handed over to the network, whose onLoggedIn must empty the list of achievements from before
    // the sign-in.
    network.achievements.push_back(new GNAchievement());
    network.onLoggedIn();
    EXPECT_TRUE(network.loggedIn);
    EXPECT_TRUE(network.achievements.empty());
    network.onLoggedOut();
    // The second logout finds the player already signed out and must not queue another event.
    network.onLoggedOut();
    network.onLoginRefused();
    network.update();
    EXPECT_EQ(heard.types(), (std::vector<int32_t>{kGNLoggedIn, kGNLoggedOut, kGNLoginRefused}));
    EXPECT_TRUE(network.loginRefused);
    // Support without a login would call for one, but an earlier refusal keeps the player from
    // being asked again.
    network.supported = true;
    EXPECT_FALSE(network.needsLogin()) << "refused";
}

}  // namespace
