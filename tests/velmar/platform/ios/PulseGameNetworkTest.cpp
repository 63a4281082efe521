/*
 * Drives the realtime game network plugin without a server. The tests set the client's state and
 * current room by hand, call the listener's callbacks as the realtime library would, and then read
 * the plugin's fields and its event queue. RecordingPulse catches what would go on to the session
 * core, and CountingClient replaces the one call that would open a connection. Time passes only
 * where a test runs the scheduled calls or service() itself. The last test leaves the fixture
 * aside and checks how start-up and shut-down events install and remove the plugin.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "realtime/common/src/UTF8String.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/Player.h"
#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/VelmarPulseClient.h"
#include "velmar/platform/ios/VelmarPulseListener.h"
#include "velmar/services/GameNetworkMessageHeader.h"

using Realtime::Common::Hashtable;
using Realtime::Common::JString;
using Realtime::Common::JVector;
using Realtime::Common::ValueObject;
using Realtime::Common::nByte;

namespace {

// The conversion reads a C string, so a value with a zero byte inside would be cut there.
JString text(const std::string& value) { return Realtime::Common::UTF8String(value.c_str()).toJString(); }

std::string toStd(const JString& value) { return Realtime::Common::UTF8String(value).cstr(); }

// Records what reaches the session core instead of acting on it.
class RecordingPulse : public GenericOSPluginPulseGameNetwork {
public:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> received;
    std::vector<bool> handshakes;
    // Off by default, so the real handshake runs; when set, beginHandshake notes its argument and
    // does nothing else.
    bool recordHandshakes = false;

    void receiveData(const std::string& senderId, const void* bytes, int32_t length) override
    {
        const auto* first = static_cast<const uint8_t*>(bytes);
        // The bytes are copied, so a test can compare them after the sender's buffer is gone.
        received.emplace_back(senderId, std::vector<uint8_t>(first, first + length));
    }
    void beginHandshake(bool answering) override
    {
        if (recordHandshakes) {
            handshakes.push_back(answering);
            return;
        }
        GenericOSPluginPulseGameNetwork::beginHandshake(answering);
    }
};

// A client whose connects are counted and never leave the process.
class CountingClient : public VelmarPulseClient {
public:
    using VelmarPulseClient::VelmarPulseClient;
    int32_t connects = 0;
    std::string address;
    // The base class is not called, so an attempt has no outcome of its own: the test has to
    // report success or failure through the listener. The result is true only for server type 0.
    bool connect(const JString& to, nByte serverType) override
    {
        ++connects;
        address = Realtime::Common::UTF8String(to).cstr();
        return serverType == 0;
    }
};

// Builds a header followed by one 32-bit integer. The marker goes into both, so two messages of
// the same kind can be told apart by comparing their bytes.
std::vector<uint8_t> message(int16_t kind, uint8_t marker)
{
    GameNetworkByteBuffer buffer(16);
    GameNetworkMessageHeader header;
    header.kind = kind;
    header.value = marker;
    buffer.appendHeader(header);
    buffer.appendInt32(marker);
    return std::vector<uint8_t>(buffer.getData(), buffer.getData() + buffer.getLength());
}

// The const_cast only satisfies the constructor's parameter type. The size is narrowed to short,
// so a test payload must stay within 32767 bytes. A vector written directly in a call lives until
// that whole statement ends, which covers the callback.
ValueObject<nByte*> byteArray(const std::vector<uint8_t>& bytes)
{
    return ValueObject<nByte*>(const_cast<nByte*>(bytes.data()), static_cast<short>(bytes.size()));
}

// Reads the queue in order and leaves the events in it, so a test can look at it repeatedly.
std::vector<int32_t> queuedTypes(IGameNetwork& network)
{
    std::vector<int32_t> types;
    for (DataEvent* event : network.eventQueue) types.push_back(event->type);
    return types;
}

// Gives the reason of the first session end in the queue, of either kind. The tests take 0 to mean
// that no session has ended.
int32_t endReason(IGameNetwork& network)
{
    for (DataEvent* event : network.eventQueue) {
        if (event->type == kGNSessionEnded || event->type == kGNSessionEndedBeforeGame) {
            return event->intValues["reason"];
        }
    }
    return 0;
}

class PulseTest : public testing::Test {
protected:
    // Declared before the plugin, so it is built first and destroyed last, and its set-up is in
    // place for the plugin's whole life.
    GameCenterFixture fixture{false};
    RecordingPulse plugin;

    void SetUp() override
    {
        plugin.localPlayer = IGameNetwork::createPlayerRecord();
        // The rooms below use this same text as an actor name; that is how the plugin recognises
        // its own actor among the others.
        plugin.localPlayer->playerId = "me";
    }
    void TearDown() override
    {
        // Nothing to say goodbye to: the room was never real.
        plugin.client->clientState = kRealtimeDisconnected;
        // Connecting stores the region, so it is cleared here to keep one test's choice out of the
        // next.
        setDataString("lastPulseServer", "");
    }

    // The client's current room with these actors, and the client in it.
    void enterRoom(const std::vector<std::pair<int, std::string>>& actors)
    {
        Realtime::LoadBalancing::MutableRoom& room = plugin.client->getCurrentRoom();
        // Emptying the room first lets a test call this again with a different set of actors.
        room.removeAllPlayers();
        for (const auto& [number, name] : actors) {
            Hashtable properties;
            // Property 255 holds the actor's name, which the plugin uses as the player id: actor 7
            // named "seven" is later found under "seven".
            properties.put(static_cast<nByte>(255), text(name));
            room.addPlayer(room.createPlayer(number, properties));
        }
        // The state has to be set too, because the plugin answers room questions only while the
        // client is in a room; getMatchPlayerId gives an empty id otherwise.
        plugin.client->clientState = kRealtimeInRoom;
        plugin.roomPlayerCount = static_cast<int32_t>(actors.size());
    }
};

TEST_F(PulseTest, ActorsNumberedInJoiningOrderAndMatchPlayerIdsSkipTheLocalPlayer)
{
    enterRoom({{1, "b"}, {2, "me"}, {4, "a"}, {5, "c"}});
    JVector<int> actors;
    for (int number : {1, 2, 4, 5}) actors.addElement(number);
    const Realtime::LoadBalancing::Player* own = plugin.client->getCurrentRoom().findPlayer(2);
    plugin.listener->onPlayerJoined(2, actors, own);

    // The room count includes the local player, while the connected count and joinedPlayers hold
    // just the other three. numberedPlayers has all four.
    EXPECT_EQ(plugin.roomPlayerCount, 4);
    EXPECT_EQ(plugin.getConnectedPlayerCount(), 3);
    EXPECT_EQ(plugin.localPlayer->actorNumber, 2);
    EXPECT_EQ(plugin.localPlayer->playerNumber, 2);
    ASSERT_EQ(plugin.joinedPlayers.size(), 3u);
    // Player numbers are ranks among the actor numbers, without gaps: actors 1, 2, 4 and 5 become
    // players 1, 2, 3 and 4. So "a", actor 4, is player 3.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"a", 3}, {"b", 1}, {"c", 4}};
    for (const auto& [id, number] : expected) {
        SCOPED_TRACE(id);
        ASSERT_EQ(plugin.joinedPlayers.count(id), 1u);
        EXPECT_EQ(plugin.joinedPlayers[id]->playerNumber, number);
    }
    EXPECT_EQ(plugin.joinedPlayers["a"]->actorNumber, 4);
    EXPECT_EQ(plugin.numberedPlayers.size(), 4u);

    // Indexes run over the other players in actor order, with "me" left out: 0 is actor 1, 1 is
    // actor 4, 2 is actor 5. An index outside 0 to 2 gives an empty id.
    EXPECT_EQ(plugin.getMatchPlayerId(0), "b");
    EXPECT_EQ(plugin.getMatchPlayerId(1), "a");
    EXPECT_EQ(plugin.getMatchPlayerId(2), "c");
    EXPECT_EQ(plugin.getMatchPlayerId(3), "");
    EXPECT_EQ(plugin.getMatchPlayerId(-1), "");
    plugin.client->clientState = kRealtimeConnected;
    EXPECT_EQ(plugin.getMatchPlayerId(0), "") << "no room";
}

TEST_F(PulseTest, ARoomOfOnlyTheLocalPlayerLeavesThePlayerListAlone)
{
    // A player added by hand and absent from the room shows whether the sync clears the list: with
    // nobody else in the room it must not.
    plugin.addPlayer("earlier", "Earlier", -1, false);
    enterRoom({{1, "me"}});
    plugin.syncRoomPlayers();
    ASSERT_EQ(plugin.joinedPlayers.count("earlier"), 1u);
    EXPECT_EQ(plugin.joinedPlayers["earlier"]->name, "Earlier");
}

TEST_F(PulseTest, MessagesOfUnknownActorsAreKeptNewestFirstAndHandedOnOnceTheyArePlayers)
{
    enterRoom({{1, "me"}});
    const std::vector<uint8_t> first = message(kMessageTurnData, 1);
    const std::vector<uint8_t> second = message(kMessageTurnData, 2);
    // Actor 7 is not in the room yet, so its messages have no player id to be delivered under and
    // go into actorBuffers instead.
    plugin.listener->onCustomEvent(7, kRealtimeGameMessage, byteArray(first));
    plugin.listener->onCustomEvent(7, kRealtimeGameMessage, byteArray(second));
    EXPECT_TRUE(plugin.received.empty());
    ASSERT_EQ(plugin.actorBuffers.count(7), 1u);
    EXPECT_EQ(plugin.actorBuffers[7], second) << "only the last message per actor is kept";

    // Garbage never reaches the buffers.
    plugin.listener->onCustomEvent(8, kRealtimeGameMessage, ValueObject<int32_t>(5));
    // The int above is refused for its type; these three bytes are refused although the type is
    // right.
    plugin.listener->onCustomEvent(8, kRealtimeGameMessage, byteArray({1, 2, 3}));
    EXPECT_EQ(plugin.actorBuffers.count(8), 0u);

    enterRoom({{1, "me"}, {7, "seven"}});
    plugin.pendingConnections = 3;
    // Now that actor 7 has a name, the sync delivers the kept message under that id and removes it
    // from the buffers, so it is not delivered twice.
    plugin.syncRoomPlayers();
    ASSERT_EQ(plugin.received.size(), 1u);
    EXPECT_EQ(plugin.received[0].first, "seven");
    EXPECT_EQ(plugin.received[0].second, second);
    EXPECT_TRUE(plugin.actorBuffers.empty());

    // A known actor's message goes straight on; the local player's own is ignored.
    plugin.listener->onCustomEvent(7, kRealtimeGameMessage, byteArray(first));
    // The listener tells its own messages by this number. The count below stays at 2: one message
    // from the buffer and one direct.
    plugin.localPlayer->actorNumber = 1;
    plugin.listener->onCustomEvent(1, kRealtimeGameMessage, byteArray(first));
    ASSERT_EQ(plugin.received.size(), 2u);
    EXPECT_EQ(plugin.received[1].first, "seven");
}

// Each call changes one condition: first there is no game name, then there is one but the
// handshake has begun, and only the third call meets both needs. The recorded true means that the
// handshake is begun as an answer.
TEST_F(PulseTest, AHandshakeStartFromAStrangerStartsTheHandshakeOnlyInANamedGame)
{
    plugin.recordHandshakes = true;
    enterRoom({{1, "me"}});
    const std::vector<uint8_t> start = message(kMessageHandshakeStart, 0);
    plugin.listener->onCustomEvent(3, kRealtimeGameMessage, byteArray(start));
    EXPECT_TRUE(plugin.handshakes.empty()) << "automatch";

    plugin.customGameName = "castle";
    plugin.handshakeBegun = true;
    plugin.listener->onCustomEvent(3, kRealtimeGameMessage, byteArray(start));
    EXPECT_TRUE(plugin.handshakes.empty()) << "already begun";

    plugin.handshakeBegun = false;
    plugin.listener->onCustomEvent(3, kRealtimeGameMessage, byteArray(start));
    EXPECT_EQ(plugin.handshakes, std::vector<bool>{true});
    EXPECT_TRUE(plugin.actorBuffers.empty()) << "never kept";
}

TEST_F(PulseTest, RegionKeysNamesAndTheStoredChoice)
{
    // Each row is key, shown name and next key. Stepping on from us goes through eu and asia and
    // back to us; jp, au and an unknown key lead straight to us.
    const std::vector<std::tuple<std::string, std::string, std::string>> regions = {
        {"us", "US East", "eu"}, {"eu", "Europe", "asia"}, {"asia", "Asia", "us"},
        {"jp", "Japan", "us"},   {"au", "Australia", "us"}, {"mars", "???", "us"},
    };
    for (const auto& [key, name, next] : regions) {
        SCOPED_TRACE(key);
        EXPECT_EQ(plugin.getServerName(key), name);
        EXPECT_EQ(plugin.getNextServerKey(key), next);
    }
    setDataString("lastPulseServer", "");
    EXPECT_EQ(plugin.getServerKey(), "us");
    setDataString("lastPulseServer", "jp");
    EXPECT_EQ(plugin.getServerKey(), "jp");
    EXPECT_EQ(plugin.regionKey(), "jp") << "nothing selected: where the last request went";
    // A selected region wins over the stored one, so the answer changes from jp to au.
    plugin.setServerKey("au");
    EXPECT_EQ(plugin.regionKey(), "au");
}

TEST_F(PulseTest, QualityFollowsTheWorstRoundTrip)
{
    // The values fit 100 - roundTrip * 100 / 1250, rounded down and held at 0 or above. For 500
    // that is 100 - 40 = 60; for 1 it is 99.92, so 99; for 1249 it is 0.08, so 0; 4000 would be
    // negative and gives 0.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 100}, {1, 99}, {500, 60}, {1249, 0},
                                                             {1250, 0}, {4000, 0}};
    for (const auto& [roundTrip, quality] : cases) {
        SCOPED_TRACE(roundTrip);
        plugin.roundTripTime = roundTrip;
        // Starts away from zero so that the reset checked below can be seen.
        plugin.handshakeCounter = 5;
        plugin.checkConnectionQuality();
        EXPECT_EQ(plugin.connectionQuality, quality);
        EXPECT_EQ(plugin.handshakeState, kHandshakeDone);
        EXPECT_EQ(plugin.handshakeCounter, 0);
        EXPECT_EQ(queuedTypes(plugin).back(), kGNMatchConnected);
    }
}

TEST_F(PulseTest, TheStartRequestRatesTheMatchAboutASecondLater)
{
    setFrameRate(60);
    plugin.roundTripTime = 500;
    plugin.requestStart();
    EXPECT_EQ(plugin.handshakeState, kHandshakeCountdown);
    // At 60 passes a second the 1.1 s delay takes about 66 passes: 60 are too few, and the further
    // 10 go past it with some room for float rounding.
    for (int pass = 0; pass < 60; ++pass) ScheduledCallManager::getDefault().run();
    EXPECT_EQ(plugin.handshakeState, kHandshakeCountdown) << "not before 1.1 s";
    for (int pass = 0; pass < 10; ++pass) ScheduledCallManager::getDefault().run();
    EXPECT_EQ(plugin.handshakeState, kHandshakeDone);
    EXPECT_EQ(plugin.connectionQuality, 60);
}

struct KickCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // but no spaces.
    const char* name;
    bool namedGame;
    int32_t sender;
    int32_t target;
    bool kicked;
};

class PulseKick : public PulseTest, public testing::WithParamInterface<KickCase> {};

TEST_P(PulseKick, OnlyTheHostOfANamedGameRemovesTheLocalPlayer)
{
    const KickCase& c = GetParam();
    // Actor 1 plays the host and actor 3 is the local player, so a row's sender and target can be
    // read as these numbers.
    enterRoom({{1, "host"}, {2, "other"}, {3, "me"}});
    plugin.localPlayer->actorNumber = 3;
    if (c.namedGame) plugin.customGameName = "castle";
    plugin.listener->onCustomEvent(c.sender, kRealtimeKick, ValueObject<int32_t>(c.target));
    EXPECT_EQ(endReason(plugin), c.kicked ? kEndKicked : 0);
}

TEST_F(PulseTest, AKickOfTheWrongTypeNamesNobody)
{
    enterRoom({{1, "host"}, {2, "me"}});
    plugin.customGameName = "castle";
    // The local actor number is set to 0 on purpose. A payload that reads as 0 would then match
    // the local player if the plugin compared the two without ruling out 0 first.
    plugin.localPlayer->actorNumber = 0;
    plugin.listener->onCustomEvent(1, kRealtimeKick, ValueObject<JString>(JString(L"me")));
    EXPECT_EQ(endReason(plugin), 0) << "reads as 0, and 0 is no actor";
}

// The first row is the one that kicks. Each other row differs from it in a single point: the
// target, the sender or the kind of game.
INSTANTIATE_TEST_SUITE_P(Cases, PulseKick,
                         testing::Values(KickCase{"hostKicksMe", true, 1, 3, true},
                                         KickCase{"hostKicksAnother", true, 1, 2, false},
                                         KickCase{"guestKicksMe", true, 2, 3, false},
                                         KickCase{"automatchKick", false, 1, 3, false}),
                         [](const testing::TestParamInfo<KickCase>& info) { return info.param.name; });

TEST_F(PulseTest, NamesAndRoundTripsFromTheRoomAndPayloadsOfTheWrongType)
{
    enterRoom({{1, "me"}, {2, "other"}});
    plugin.syncRoomPlayers();
    ASSERT_EQ(plugin.joinedPlayers.count("other"), 1u);

    // A name travels as a 32-byte field padded with zeros, and reading stops at the first zero, so
    // this gives "Bob" and not 32 characters.
    std::vector<uint8_t> field(32, 0);
    const std::string bob = "Bob";
    std::copy(bob.begin(), bob.end(), field.begin());
    plugin.listener->onCustomEvent(2, kRealtimeName, byteArray(field));
    EXPECT_EQ(plugin.joinedPlayers["other"]->name, "Bob");

    // There is no zero in these 40 bytes, so the length limit alone has to end the name.
    std::vector<uint8_t> longName(40, 'x');
    plugin.listener->onCustomEvent(2, kRealtimeName, byteArray(longName));
    EXPECT_EQ(plugin.joinedPlayers["other"]->name, std::string(32, 'x')) << "at most 32 bytes";

    plugin.listener->onCustomEvent(2, kRealtimeName, ValueObject<int32_t>(7));
    EXPECT_EQ(plugin.joinedPlayers["other"]->name, std::string(32, 'x')) << "not a byte array";

    plugin.listener->onCustomEvent(2, kRealtimeRoundTrip, ValueObject<int32_t>(180));
    EXPECT_EQ(plugin.roundTrips[2], 180);
    // The text is not parsed as a number. The entry is overwritten with 0, so the earlier 180 does
    // not survive a payload of the wrong type.
    plugin.listener->onCustomEvent(2, kRealtimeRoundTrip, ValueObject<JString>(JString(L"180")));
    EXPECT_EQ(plugin.roundTrips[2], 0) << "not an int";

    // Leaving drops the actor's round trip and brings the room count from 2 down to 1.
    plugin.listener->onPlayerLeft(2, false);
    EXPECT_EQ(plugin.roundTrips.count(2), 0u);
    EXPECT_EQ(plugin.roomPlayerCount, 1);
}

TEST_F(PulseTest, AJoinErrorStillEntersTheRoomBeforeTheSessionEnds)
{
    plugin.client->clientState = kRealtimeJoining;
    // A non-zero error code still queues the match-ready event first; the session end with its
    // cancelled reason comes after it, and the client starts to disconnect.
    plugin.listener->onJoinRoomResult(0, Hashtable(), Hashtable(), 32758, JString(L"game does not exist"));
    const std::vector<int32_t> types = queuedTypes(plugin);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], kGNMatchReady);
    EXPECT_EQ(endReason(plugin), kEndCancelled);
    EXPECT_EQ(plugin.client->getState(), kRealtimeDisconnecting) << "the room is left by disconnecting";
}

TEST_F(PulseTest, ACreateOrJoinRandomErrorEndsTheRequestAndKeepsTheConnection)
{
    plugin.client->clientState = kRealtimeJoining;
    plugin.requestPending = true;
    plugin.listener->onJoinRandomRoomResult(0, Hashtable(), Hashtable(), 32762, JString(L"server full"));
    // Unlike a failed join by name, the client is back in the connected state here. The disconnect
    // is only noted, and a later service() call carries it out.
    EXPECT_EQ(plugin.client->getState(), kRealtimeConnected);
    EXPECT_FALSE(plugin.requestPending);
    EXPECT_TRUE(plugin.client->disconnectRequested) << "leaving the room means disconnecting";
}

TEST_F(PulseTest, ADisconnectAskedOnTheWayWaitsForAConnectedOrInRoomState)
{
    for (int32_t state : {kRealtimeConnecting, kRealtimeJoining, kRealtimeLeaving}) {
        SCOPED_TRACE(state);
        plugin.client->clientState = state;
        // Cleared on each pass, so the check below proves that this disconnect() call set it and
        // not the one before.
        plugin.client->disconnectRequested = false;
        plugin.client->disconnect();
        EXPECT_EQ(plugin.client->getState(), state);
        EXPECT_TRUE(plugin.client->disconnectRequested);
        plugin.service();
        EXPECT_EQ(plugin.client->getState(), state);
    }
    // The request from the last pass of the loop is still set, so one service() call in a
    // connected state is enough to act on it.
    plugin.client->clientState = kRealtimeConnected;
    plugin.service();
    EXPECT_EQ(plugin.client->getState(), kRealtimeDisconnecting);
}

TEST_F(PulseTest, ALostConnectionInTheRoomEndsTheGameAndTheRetryGivesUpAtOnce)
{
    enterRoom({{1, "me"}, {2, "other"}});
    plugin.syncRoomPlayers();
    // Decides the kind of end event: while in the game it is kGNSessionEnded and not
    // kGNSessionEndedBeforeGame.
    plugin.inGame = true;
    plugin.requestPending = true;
    plugin.listener->onDisconnectResult();

    EXPECT_EQ(plugin.client->getState(), kRealtimeDisconnected);
    EXPECT_EQ(plugin.client->previousState, kRealtimeInRoom);
    // Losing the connection puts the attempt counter at the give-up value, so the next retry stops
    // before it connects.
    EXPECT_EQ(plugin.client->connectAttempts, VelmarPulseClient::kGiveUpAttempts);
    const std::vector<int32_t> types = queuedTypes(plugin);
    EXPECT_NE(std::find(types.begin(), types.end(), kGNSessionEnded), types.end()) << "ended in the game";
    EXPECT_EQ(endReason(plugin), kEndRealtimeLost);
    EXPECT_EQ(types.back(), kGNCloudEvent);
    EXPECT_FALSE(plugin.requestPending);

    const size_t before = plugin.eventQueue.size();
    // The retry reports failure with one more cloud event and sets the counter back to 0, so a
    // later request starts with a full set of attempts.
    EXPECT_FALSE(plugin.client->connectWithRetry());
    EXPECT_EQ(plugin.client->connectAttempts, 0);
    ASSERT_EQ(plugin.eventQueue.size(), before + 1);
    EXPECT_EQ(plugin.eventQueue.back()->type, kGNCloudEvent);
}

TEST_F(PulseTest, ThreeConnectAttemptsInARowThenTheRequestIsDropped)
{
    GenericOSPluginPulseGameNetwork::setServiceSettings({"10.1.2.3:5058", ""});
    auto counting = std::make_unique<CountingClient>(&plugin, *plugin.listener,
                                                     text(GenericOSPluginPulseGameNetwork::configuredAppId()));
    counting->applicationIdText = GenericOSPluginPulseGameNetwork::configuredAppId();
    // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
    // object where it is, so the reference stays valid while the plugin keeps this client.
    CountingClient& client = *counting;
    plugin.client = std::move(counting);
    plugin.setServerKey("eu");

    plugin.pendingConnect = true;
    // service() turns the pending flag into the first connect, to the configured address, and the
    // selected region is stored on the way.
    plugin.service();
    EXPECT_EQ(client.connects, 1);
    EXPECT_EQ(client.address, "10.1.2.3:5058");
    EXPECT_EQ(client.getState(), kRealtimeConnecting);
    EXPECT_EQ(getDataString("lastPulseServer"), "eu");
    EXPECT_EQ(toStd(client.getLocalPlayer().getName()), "me") << "the realtime name is the player id";

    // A success in between starts the count again.
    plugin.listener->onConnectResult(1049, JString(L"Encryption failed to establish"));
    // A failure connects again at once, without another service() call. The success that follows
    // resets the counter to 0.
    EXPECT_EQ(client.connects, 2);
    plugin.listener->onConnectResult(0, JString());
    EXPECT_EQ(client.getState(), kRealtimeConnected);
    EXPECT_EQ(client.connectAttempts, 0);

    client.clientState = kRealtimeConnecting;
    plugin.requestPending = true;
    // Two connects were made before this loop. Its three failures each start another, which makes
    // 3, 4 and 5.
    for (int failure = 0; failure < 3; ++failure) plugin.listener->onConnectionError(1040);
    EXPECT_EQ(client.connects, 5) << "three in a row";
    // The queue may still be empty here, and back() on an empty vector is undefined, so that is
    // tested first.
    EXPECT_TRUE(plugin.eventQueue.empty() || queuedTypes(plugin).back() != kGNCloudEvent);
    // The fourth failure finds the three attempts used up: it makes no connect, queues the cloud
    // event, clears both pending flags and leaves the client disconnected with its counter at 0.
    plugin.listener->onConnectionError(1040);
    EXPECT_EQ(client.connects, 5);
    EXPECT_EQ(queuedTypes(plugin).back(), kGNCloudEvent);
    EXPECT_EQ(client.connectAttempts, 0);
    EXPECT_FALSE(plugin.pendingConnect);
    EXPECT_FALSE(plugin.requestPending);
    EXPECT_EQ(client.getState(), kRealtimeDisconnected);
    // The settings are static and would outlive this test's plugin.
    GenericOSPluginPulseGameNetwork::setServiceSettings({});
}

TEST_F(PulseTest, MessageLimitsAndTheCloudPlayer)
{
    EXPECT_EQ(plugin.getMaxUnreliableMessageSize(), 1136);
    EXPECT_EQ(plugin.getMaxReliableMessageSize(), 32767) << "what one room event can carry";
    plugin.currentMessageReliable = true;
    // The limit follows the flag of the message being sent: 32767 bytes when it is reliable, 1136
    // when it is not.
    EXPECT_EQ(plugin.getCurrentMessageSizeLimit(), 32767);
    plugin.currentMessageReliable = false;
    EXPECT_EQ(plugin.getCurrentMessageSizeLimit(), 1136);
    EXPECT_FALSE(plugin.supportsInvites());
    EXPECT_TRUE(plugin.supportsCustomGames());
    plugin.setMatchThreshold(0.7f);
    // The threshold just set is ignored and stays at 0.
    EXPECT_EQ(plugin.matchThreshold, 0.0f);

    const std::string savedIdentifier = deviceIdentifier;
    deviceIdentifier = "0f8fad5b-d9cb-469f-a165-70867728950e";
    plugin.updateLocalPlayer();
    const std::string id = plugin.localPlayer->playerId;
    // The player id has three parts: this 16-character key, 8 hex digits, and then decimal digits
    // to the end. The checks below take them in that order.
    const std::string key = GenericOSPluginPulseGameNetwork::cloudPlayerKey();
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(id.rfind(key, 0), 0u) << id;
    // This has to stop the test on failure, because substr throws when its start lies past the end
    // of the id.
    ASSERT_GT(id.size(), key.size() + 8);
    EXPECT_EQ(id.substr(key.size(), 8).find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789", key.size() + 8), std::string::npos) << "then the clock in ms";
    EXPECT_EQ(id.find(deviceIdentifier), std::string::npos) << "the identifier never leaves the device";
    EXPECT_TRUE(plugin.cloudLoggedIn);
    EXPECT_EQ(plugin.localPlayer->displayName, "Me");
    EXPECT_TRUE(plugin.localPlayer->name.empty());
    EXPECT_EQ(plugin.client->getLocalPlayer().getName(), text(id));

    plugin.updateLocalPlayer();
    // The key part stays the same for one device identifier, so the difference lies in the parts
    // after it.
    EXPECT_NE(plugin.localPlayer->playerId, id) << "a new id at every sign-in";
    deviceIdentifier = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    EXPECT_NE(GenericOSPluginPulseGameNetwork::cloudPlayerKey(), key) << "one key per install";
    // deviceIdentifier is a global, so it is put back for the tests that follow.
    deviceIdentifier = savedIdentifier;
}

}  // namespace

namespace {

// Event 6 runs the start-up step and event 2 the shut-down step. Before the first and after the
// second, the current network is the default one.
TEST(PulseInstallation, StartUpMakesTheRealtimePluginTheGameNetworkAndShutDownRemovesIt)
{
    GameCenterFixture fixture;
    ASSERT_EQ(currentGameNetwork, getGameNetwork());
    dispatchGlobalEvent(6);
    ASSERT_NE(currentGameNetwork, nullptr);
    // typeid compares the exact class; a dynamic_cast would also accept a class derived from the
    // plugin.
    EXPECT_EQ(typeid(*currentGameNetwork), typeid(GenericOSPluginPulseGameNetwork))
        << "in the game-centre plug-in's place, whichever was made first";
    dispatchGlobalEvent(2);
    EXPECT_EQ(currentGameNetwork, getGameNetwork());

    // A network a test installed stays.
    RecordingPulse own;
    setGameNetwork(&own);
    dispatchGlobalEvent(6);
    EXPECT_EQ(currentGameNetwork, &own);
    // own is a local variable, so the global pointer must be cleared before it goes out of scope.
    setGameNetwork(nullptr);
}

}  // namespace
