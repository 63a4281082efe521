/*
 * Drives the game network session logic without a real transport: FakeNetwork stands in for the
 * platform part, records what is sent and feeds bytes in through receiveData. Helpers build raw
 * messages and put a session into a given state; the tests then inspect the records, the player
 * tables and the queued events. Most tests use one session and hand-made messages, while the last
 * one links three sessions with pump and runs them frame by frame. State such as frameCount,
 * deviceCode and the current reachability is shared by all sessions in the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/services/Device.h"
#include "velmar/services/GameNetworkMessageHeader.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IReachability.h"

namespace {

struct SentMessage {
    std::vector<uint8_t> bytes;
    std::vector<std::string> ids; // empty: to all
    bool reliable = false;

    // Reads the fixed header at the front, so bytes must hold at least kMessageHeaderSize bytes.
    GameNetworkMessageHeader header() const { return GameNetworkMessageHeader::read(bytes.data()); }
};

// A session whose platform part is a set of switches and a record of sends.
class FakeNetwork : public IGameNetwork {
public:
    bool online = false;
    bool local = false;
    int32_t matchPlayers = 0;
    int32_t connectedPlayers = 0;
    std::string peerId;
    std::vector<SentMessage> sent;

    explicit FakeNetwork(const std::string& localId = "local") : peerId(localId)
    {
        // The player record is made only when there is none yet. The same id goes into peerId and
        // into the record, so the address pump delivers to and the id the session knows itself by
        // agree.
        if (!localPlayer)
            localPlayer = createPlayerRecord();
        localPlayer->playerId = localId;
    }

    bool isInSession() override { return online || local; }
    bool isInOnlineMatch() override { return online; }
    bool isInLocalSession() override { return local; }
    bool isInGame() override { return inGame; }
    int32_t getMatchPlayerCount() override { return matchPlayers; }
    int32_t getConnectedPlayerCount() override { return connectedPlayers; }
    std::string createServerSession(const std::string&, const std::string&) override { return sessionPeerId(); }
    std::string createClientSession(const std::string&, const std::string&) override { return sessionPeerId(); }
    // Both ways of creating a session end here and succeed at once: the local switch goes on and
    // the caller gets this peer's id.
    std::string sessionPeerId()
    {
        local = true;
        return peerId;
    }
    // Clears only the two switches that isInSession depends on; the sent messages and the queued
    // events stay for the test to look at.
    void disconnectMatch() override
    {
        online = false;
        local = false;
    }
    void sendToAll(const uint8_t* data, int32_t length, bool reliable) override
    {
        // The bytes are copied, so the record stays valid after the caller reuses or frees its
        // buffer. The empty id list is the mark for a message to everybody.
        sent.push_back({std::vector<uint8_t>(data, data + length), {}, reliable});
    }
    void sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                       bool reliable) override
    {
        sent.push_back({std::vector<uint8_t>(data, data + length), ids, reliable});
    }

    void receive(const std::string& sender, const std::vector<uint8_t>& bytes)
    {
        receiveData(sender, bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    // Takes the queued events out, freeing event 21's copies; returns their types.
    std::vector<int32_t> takeEvents(std::vector<std::vector<uint8_t>>* turnData = nullptr,
                                    std::vector<int32_t>* reasons = nullptr)
    {
        std::vector<int32_t> types;
        for (DataEvent* event : eventQueue) {
            types.push_back(event->type);
            if (event->type == kGNData) {
                // The payload of this event is a separate array that the event's taker must free
                // with delete[]. It is copied into turnData first, since the pointer is dead
                // afterwards.
                auto* data = static_cast<uint8_t*>(event->pointerValues["data"]);
                if (turnData)
                    turnData->emplace_back(data, data + event->intValues["dataSize"]);
                delete[] data;
            }
            // Reasons are collected for the two ending events alone, so an empty list means that
            // the session did not end.
            if (reasons && (event->type == kGNSessionEnded || event->type == kGNSessionEndedBeforeGame))
                reasons->push_back(event->intValues["reason"]);
            delete event;
        }
        // The events were deleted above, so the queue must be emptied or the next call would touch
        // freed memory.
        eventQueue.clear();
        return types;
    }

    // Frees whatever a test left in the queue, so a test may look at eventQueue directly and
    // return without draining it.
    ~FakeNetwork() override { takeEvents(); }
};

class FakeReachability : public IReachability {
public:
    bool wifi = false;
    bool isInternetReachable() override { return true; }
    // The answer is a plain switch, so one installed object can serve cases with and without
    // Wi-Fi.
    bool isLocalWifiReachable() override { return wifi; }
};

std::vector<uint8_t> message(int32_t value, int32_t turn, uint16_t extra, int16_t kind,
                             const std::vector<uint8_t>& body = {})
{
    // The header goes in first and the body follows directly. With the default body the append has
    // length 0, and the pointer may then be null.
    GameNetworkByteBuffer buffer;
    GameNetworkMessageHeader header;
    header.value = value;
    header.turn = turn;
    header.extra = extra;
    header.kind = kind;
    buffer.appendHeader(header);
    buffer.append(body.data(), static_cast<int32_t>(body.size()));
    return std::vector<uint8_t>(buffer.getData(), buffer.getData() + buffer.getLength());
}

std::vector<uint8_t> turnMessage(int32_t turn, int32_t bodyLength, int32_t claimedLength = -1)
{
    // Each byte depends on the turn, so bodies of different turns differ: turn 9 starts with 9 and
    // turn 7 with 7. The header's value carries the body length unless claimedLength overrides it;
    // turnMessage(3, 99, 100) claims 100 bytes while 99 follow.
    std::vector<uint8_t> body(static_cast<size_t>(bodyLength));
    for (int32_t i = 0; i < bodyLength; ++i)
        body[static_cast<size_t>(i)] = static_cast<uint8_t>(i + turn);
    return message(claimedLength < 0 ? bodyLength : claimedLength, turn, 0, kMessageTurnData, body);
}

std::vector<uint8_t> peerEntries(const std::vector<std::pair<std::string, std::string>>& players)
{
    // Each entry is an id field and then a name field, both of fixed size, so entry n starts at n
    // times the entry size and no count is sent.
    GameNetworkByteBuffer buffer;
    for (const auto& [id, name] : players) {
        buffer.appendTextField(id, kNameFieldSize);
        buffer.appendTextField(name, kNameFieldSize);
    }
    return std::vector<uint8_t>(buffer.getData(), buffer.getData() + buffer.getLength());
}

std::vector<uint8_t> playerInfo(int16_t priority, int32_t startTime, const std::string& name,
                                const std::vector<uint8_t>& extra, const std::vector<uint8_t>& entries = {})
{
    // The body is the start time, the name field, the extra bytes and then the peer entries. The
    // header tells where the extra part ends through its extra field, and its kind field carries
    // the sender's host priority instead of a message constant.
    GameNetworkByteBuffer buffer;
    buffer.appendInt32(startTime);
    buffer.appendTextField(name, kNameFieldSize);
    buffer.append(extra.data(), static_cast<int32_t>(extra.size()));
    buffer.append(entries.data(), static_cast<int32_t>(entries.size()));
    std::vector<uint8_t> body(buffer.getData(), buffer.getData() + buffer.getLength());
    return message(-1, -1, static_cast<uint16_t>(extra.size()), priority, body);
}

// A running game with the players a and b joined.
void startTestGame(FakeNetwork& net)
{
    // The players are added before resetPlayers, and inGame comes last, because writeOutgoing
    // refuses data until it is set.
    net.online = true;
    net.addPlayer("a", "Ann", 1, false);
    net.addPlayer("b", "Bob", 1, false);
    net.resetPlayers();
    net.inGame = true;
}

TEST(GameNetworkMessageHeader, WritesLittleEndianFieldsByteByByte)
{
    GameNetworkMessageHeader header;
    header.value = 0x01020304;
    header.turn = -2;
    header.extra = 0xA0B0;
    header.kind = kMessagePeerList;
    uint8_t bytes[kMessageHeaderSize];
    header.write(bytes);
    // Each field is written low byte first: -2 becomes FE FF FF FF, and 0xA0B0 becomes B0 A0. The
    // final pair, 19 FC, is 0xFC19, which as a signed 16-bit number is -999, the kind of a peer
    // list.
    const uint8_t expected[kMessageHeaderSize] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xB0, 0xA0, 0x19, 0xFC};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));

    const GameNetworkMessageHeader back = GameNetworkMessageHeader::read(bytes);
    EXPECT_EQ(header.value, back.value);
    EXPECT_EQ(header.turn, back.turn);
    EXPECT_EQ(header.extra, back.extra);
    EXPECT_EQ(header.kind, back.kind);
}

TEST(GameNetworkMessageHeader, BufferGrowsAndCutsTextFields)
{
    // The integer alone fills the starting capacity of 4, so both text fields depend on the buffer
    // growing without losing what it holds.
    GameNetworkByteBuffer buffer(4);
    buffer.appendInt32(7);
    buffer.appendTextField(std::string(40, 'x'), kNameFieldSize);
    buffer.appendTextField("Ann", kNameFieldSize);
    ASSERT_EQ(4 + 2 * kNameFieldSize, buffer.getLength());
    EXPECT_GE(buffer.getCapacity(), buffer.getLength());
    EXPECT_EQ(7, readLE32(buffer.getData()));
    // Of the 40 characters 31 survive, because the last byte of the 32-byte field is kept for the
    // terminator. The next field still starts at its fixed offset.
    EXPECT_EQ(std::string(31, 'x'), readTextField(buffer.getData() + 4, kNameFieldSize));
    EXPECT_EQ("Ann", readTextField(buffer.getData() + 4 + kNameFieldSize, kNameFieldSize));
    // A field without a terminator reads to its end, never past it.
    const uint8_t full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ("abcd", readTextField(full, 4));
}

TEST(GameNetworkOutgoing, SizeLimitsAndReliability)
{
    // The field reliable is what the caller asks for, and sentReliably is what the transport is
    // told. They differ when autoReliable is on and the data exceeds the unreliable limit of 960
    // bytes: 961 bytes are then upgraded instead of refused.
    struct Case {
        const char* what;
        bool autoReliable;
        int32_t length;
        bool reliable;
        bool accepted;
        bool sentReliably;
    };
    const Case cases[] = {
        {"960 unreliable fits", false, 960, false, true, false},
        {"961 unreliable is refused", false, 961, false, false, false},
        {"961 reliable is taken", false, 961, true, true, true},
        {"89088 reliable fits", false, 89088, true, true, true},
        {"89089 reliable is refused", false, 89089, true, false, false},
        {"961 turns reliable by size", true, 961, false, true, true},
        {"small stays unreliable", true, 100, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetwork net;
        startTestGame(net);
        net.setAutoReliable(c.autoReliable);
        const std::vector<uint8_t> bytes(static_cast<size_t>(c.length), 0x5A);
        EXPECT_EQ(c.accepted, net.writeOutgoing(bytes.data(), c.length, c.reliable));
        // A refused write leaves nothing behind, not even a part that would have fitted, so the
        // sendTurnMessage that follows has nothing to send.
        EXPECT_EQ(c.accepted ? c.length : 0, net.getOutgoingSize());
        net.sendTurnMessage();
        ASSERT_EQ(c.accepted ? 1u : 0u, net.sent.size());
        if (!c.accepted)
            continue;
        const SentMessage& sent = net.sent[0];
        EXPECT_EQ(c.sentReliably, sent.reliable);
        EXPECT_TRUE(sent.ids.empty());
        ASSERT_EQ(static_cast<size_t>(kMessageHeaderSize + c.length), sent.bytes.size());
        const GameNetworkMessageHeader header = sent.header();
        EXPECT_EQ(c.length, header.value);
        // Reliable data carries turn -1, which receivers exempt from the stale-turn check.
        // Unreliable data carries the frame number, so that a late arrival can be recognised.
        EXPECT_EQ(c.sentReliably ? -1 : frameCount, header.turn);
        EXPECT_EQ(0, header.extra);
        EXPECT_EQ(kMessageTurnData, header.kind);
        // Sending empties the buffer and clears the reliable flag; otherwise the next turn would
        // repeat old data or inherit its reliability.
        EXPECT_EQ(0, net.getOutgoingSize());
        EXPECT_FALSE(net.currentMessageReliable);
    }
}

TEST(GameNetworkOutgoing, RefusedBeforeTheGameAndHeldWhilePlayersAreAwaited)
{
    FakeNetwork net;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // inGame is still false, so the write itself is refused and nothing waits for the game to
    // begin.
    EXPECT_FALSE(net.writeOutgoing(bytes, 4, false));
    EXPECT_EQ(0, net.getOutgoingSize());

    startTestGame(net);
    ASSERT_TRUE(net.writeOutgoing(bytes, 4, false));
    // While a player is awaited, the send is put off but the data is kept. It leaves unchanged
    // with the first send after the count returns to 0.
    net.pendingConnections = 1;
    net.sendTurnMessage();
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(4, net.getOutgoingSize());
    net.pendingConnections = 0;
    net.sendTurnMessage();
    ASSERT_EQ(1u, net.sent.size());
    EXPECT_EQ(0, std::memcmp(bytes, net.sent[0].bytes.data() + kMessageHeaderSize, 4));
}

TEST(GameNetworkOutgoing, PatchStaysWithinTheWrittenBytes)
{
    FakeNetwork net;
    startTestGame(net);
    const uint8_t zeros[8] = {};
    ASSERT_TRUE(net.writeOutgoing(zeros, 8, false));
    const uint8_t patch[4] = {9, 8, 7, 6};
    struct Case {
        int32_t offset;
        int32_t length;
        bool accepted;
    };
    // A patch may end exactly at the written size but not beyond it: 4 + 4 is 8 and passes, while
    // 5 + 4 is 9 and fails. An empty patch is accepted, and a negative offset or length is
    // refused.
    const Case cases[] = {{4, 4, true}, {0, 0, true}, {5, 4, false}, {-1, 2, false}, {8, 1, false}, {2, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
        EXPECT_EQ(c.accepted, net.patchOutgoing(patch, c.offset, c.length));
    }
    EXPECT_EQ(8, net.getOutgoingSize());
    EXPECT_EQ(0, std::memcmp(patch, net.outgoing.data() + 4, 4));
    // The refused patch at offset -1 would have put its second byte here, so the zero shows that
    // it was not applied in part.
    EXPECT_EQ(0, net.outgoing[0]);
}

TEST(GameNetworkReceive, TurnDataChecks)
{
    struct Delivery {
        std::string sender;
        std::vector<uint8_t> bytes;
        // Two kinds of drop are told apart. A stale or repeated turn is normal on an unreliable
        // link and disappears silently, whereas a malformed message or one from a sender who is
        // not allowed also raises droppedMessages.
        bool passes;
        bool counted; // dropped as malformed or not allowed
    };
    struct Case {
        const char* what;
        std::vector<Delivery> deliveries;
    };
    const Case cases[] = {
        {"older turn after a newer one is dropped",
         {{"a", turnMessage(9, 5), true, false}, {"a", turnMessage(7, 5), false, false}}},
        {"the same turn again is dropped",
         {{"a", turnMessage(9, 5), true, false}, {"a", turnMessage(9, 5), false, false}}},
        {"senders are checked apart",
         {{"a", turnMessage(9, 5), true, false}, {"b", turnMessage(7, 5), true, false}}},
        {"reliable passes after any turn",
         {{"a", turnMessage(9, 5), true, false}, {"a", turnMessage(-1, 5), true, false},
          {"a", turnMessage(-1, 3), true, false}}},
        {"length field disagreeing with the body", {{"a", turnMessage(3, 99, 100), false, true}}},
        {"empty body", {{"a", turnMessage(3, 0), true, false}}},
        {"shorter than the header", {{"a", std::vector<uint8_t>(11, 0), false, true}}},
        {"extra past the end", {{"a", message(0, 4, 20, kMessageTurnData, std::vector<uint8_t>(8)), false, true}}},
        {"from a stranger", {{"z", turnMessage(3, 5), false, true}}},
        {"from the local player's id", {{"local", turnMessage(3, 5), false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh session, because the last turn is remembered for each sender and
        // would make later cases look stale. Within a case the session is kept, so that the
        // deliveries can affect one another.
        FakeNetwork net;
        startTestGame(net);
        for (const Delivery& delivery : c.deliveries) {
            const int32_t droppedBefore = net.droppedMessages;
            net.receive(delivery.sender, delivery.bytes);
            std::vector<std::vector<uint8_t>> data;
            const std::vector<int32_t> types = net.takeEvents(&data);
            EXPECT_EQ(delivery.passes ? std::vector<int32_t>{kGNData} : std::vector<int32_t>{}, types);
            EXPECT_EQ(delivery.counted ? droppedBefore + 1 : droppedBefore, net.droppedMessages);
            // An empty body still yields one entry in data, itself empty. The guard only keeps
            // data[0] valid when the check on the event types has already failed.
            if (delivery.passes && !data.empty()) {
                // The event hands over the body alone, so the header is cut off before comparing.
                const std::vector<uint8_t> body(delivery.bytes.begin() + kMessageHeaderSize, delivery.bytes.end());
                EXPECT_EQ(body, data[0]);
            }
        }
    }
}

TEST(GameNetworkReceive, TurnDataEventCarriesTheSender)
{
    FakeNetwork net;
    startTestGame(net);
    net.receive("b", turnMessage(1, 6));
    ASSERT_EQ(1u, net.eventQueue.size());
    DataEvent* event = net.eventQueue.front();
    EXPECT_EQ("b", event->stringValues["playerId"]);
    EXPECT_EQ(6, event->intValues["dataSize"]);
    EXPECT_EQ(net.getPlayer("b", false)->playerNumber, event->intValues["playerNumber"]);
    // Numbers start at 1 and follow the order of the ids, local player included: a, b, local gives
    // b the 2.
    EXPECT_EQ(2, event->intValues["playerNumber"]);
}

// The players a and b known, both infos awaited.
void awaitPlayerInfos(FakeNetwork& net)
{
    net.online = true;
    net.addPlayer("a", "", -1, false);
    net.addPlayer("b", "", -1, false);
    net.resetPlayers();
    // Two infos are awaited, so a single one cannot complete the handshake. The local priority of
    // 11 is above the 4 that the tests send, which leaves the local player as host.
    net.pendingConnections = 2;
    net.hostPriority = 11;
    net.isHost = true;
}

TEST(GameNetworkReceive, PlayerInfoCountsOnceAndKeepsItsData)
{
    FakeNetwork net;
    awaitPlayerInfos(net);
    const std::vector<uint8_t> extra = {1, 2, 3};
    net.receive("a", playerInfo(4, 1000, "Ann", extra));
    EXPECT_EQ(1, net.pendingConnections);
    EXPECT_EQ(4, net.getPlayer("a", false)->hostPriority);
    EXPECT_EQ("Ann", net.getPlayer("a", false)->name);
    EXPECT_EQ(extra, net.playerInfoData["a"]);
    // The start times of the players are added up, so counting one player twice would distort the
    // sum.
    EXPECT_EQ(1000, net.startTimeSum);

    // The same player's info again changes nothing.
    net.receive("a", playerInfo(30, 5000, "Other", {}));
    EXPECT_EQ(1, net.pendingConnections);
    EXPECT_EQ(4, net.getPlayer("a", false)->hostPriority);
    EXPECT_EQ("Ann", net.getPlayer("a", false)->name);
    EXPECT_EQ(1000, net.startTimeSum);
    EXPECT_TRUE(net.isHost);
    // A repeated info is ignored rather than counted as malformed.
    EXPECT_EQ(0, net.droppedMessages);
}

TEST(GameNetworkReceive, MalformedPlayerInfosAreCountedAndDropped)
{
    struct Case {
        const char* what;
        std::string sender;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortInfo = playerInfo(4, 1000, "Ann", std::vector<uint8_t>(10));
    // With 10 extra bytes the smallest valid size is 48 + 10 = 58, so removing one byte leaves 57.
    shortInfo.resize(shortInfo.size() - 1);
    // 65531 is one above the limit. The body of 70000 bytes is long enough to hold that much, so
    // the limit and not a short message causes the drop.
    std::vector<uint8_t> tooMuchExtra = message(-1, -1, 65531, 4, std::vector<uint8_t>(70000));
    const Case cases[] = {
        {"shorter than 48 + extra", "a", shortInfo},
        {"extra above 65530", "a", tooMuchExtra},
        {"a peer list from a player", "a", message(-1, -1, 0, kMessagePeerList, peerEntries({{"a", "A"}, {"b", "B"}}))},
        {"peer entries from a player", "a", playerInfo(4, 1000, "Ann", {}, peerEntries({{"a", "A"}, {"z", "Z"}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetwork net;
        awaitPlayerInfos(net);
        net.receive(c.sender, c.bytes);
        EXPECT_EQ(1, net.droppedMessages);
        // A rejected message must leave no trace: the sender is still awaited, its priority is
        // still unknown (-1), the player z was not created and no event is queued.
        EXPECT_EQ(2, net.pendingConnections);
        EXPECT_EQ(-1, net.getPlayer("a", false)->hostPriority);
        EXPECT_EQ(nullptr, net.getPlayer("z", true));
        EXPECT_TRUE(net.takeEvents().empty());
    }
}

// A joiner connected to the host h, waiting for its peer list.
void joinHost(FakeNetwork& net)
{
    net.local = true;
    net.localSessionMode = kLocalPeerConnected;
    // The session accepts a peer list from this id and no other.
    net.localHostId = "h";
    net.localPlayer->name = "Jo";
    net.localPlayer->displayName = "Jo";
    net.pendingConnections = 1;
}

TEST(GameNetworkReceive, PeerListFromTheHostNumbersThePlayers)
{
    FakeNetwork net("j");
    joinHost(net);
    const std::vector<uint8_t> list =
        message(-1, -1, 0, kMessagePeerList, peerEntries({{"h", "Host \xE2\x80\x99s"}, {"j", "Jo"}, {"k", "Kay"}}));
    net.receive("h", list);
    EXPECT_EQ((std::vector<int32_t>{kGNPeersChanged}), net.takeEvents());
    ASSERT_NE(nullptr, net.getPlayer("h", false));
    // The host gets 100 from the list itself, while k stays at -1 because a list entry carries no
    // priority.
    EXPECT_EQ(100, net.getPlayer("h", false)->hostPriority);
    // The bytes E2 80 99 are the UTF-8 form of the curly apostrophe, which is stored as the plain
    // one.
    EXPECT_EQ("Host 's", net.getPlayer("h", false)->name);
    EXPECT_EQ(-1, net.getPlayer("k", false)->hostPriority);
    // The numbered players include the local one, and joinedPlayers leaves it out; hence 3 here
    // and 2 there.
    EXPECT_EQ(3u, net.numberedPlayers.size());
    EXPECT_EQ(1, net.getPlayer("h", false)->playerNumber);
    EXPECT_EQ(2, net.localPlayer->playerNumber);
    EXPECT_EQ(3, net.getPlayer("k", false)->playerNumber);
    EXPECT_EQ(2u, net.joinedPlayers.size());
    EXPECT_GE(net.pendingConnections, 1);

    // The same list again queues nothing.
    net.receive("h", list);
    EXPECT_TRUE(net.takeEvents().empty());

    // From anybody else it is refused, even once the sender is a player.
    net.receive("k", message(-1, -1, 0, kMessagePeerList, peerEntries({{"k", "Kay"}, {"j", "Jo"}})));
    EXPECT_TRUE(net.takeEvents().empty());
    EXPECT_EQ(1, net.droppedMessages);
    EXPECT_EQ(100, net.getPlayer("h", false)->hostPriority);

    // A broken entry (an empty id) drops the whole list.
    net.receive("h", message(-1, -1, 0, kMessagePeerList, peerEntries({{"h", "H"}, {"", "Nobody"}})));
    EXPECT_TRUE(net.takeEvents().empty());
    EXPECT_EQ(2, net.droppedMessages);
    // The list is checked as a whole before it is applied, so its valid first entry has no effect
    // either and the three players remain.
    EXPECT_EQ(3u, net.numberedPlayers.size());
}

TEST(GameNetworkReceive, HostRefusesPeerLists)
{
    FakeNetwork net("h");
    net.local = true;
    net.localSessionMode = kLocalHosting;
    net.addPlayer("j", "Jo", -1, false);
    net.resetPlayers();
    net.pendingConnections = 1;
    // A host makes the list itself, so even a known player such as j cannot bring x into the
    // session this way.
    net.receive("j", message(-1, -1, 0, kMessagePeerList, peerEntries({{"j", "Jo"}, {"x", "X"}})));
    EXPECT_TRUE(net.takeEvents().empty());
    EXPECT_EQ(1, net.droppedMessages);
    EXPECT_EQ(nullptr, net.getPlayer("x", true));
}

TEST(GameNetworkReceive, ProbesAndReportsBeforeTheGame)
{
    FakeNetwork net;
    net.online = true;
    net.matchPlayers = 1;
    net.requestStart();
    // Removes the events of the start request, so that they do not mix with what the messages
    // below cause.
    net.takeEvents();

    GameNetworkByteBuffer name;
    name.appendTextField("Pia", kProbeNameSize);
    const std::vector<uint8_t> nameField(name.getData(), name.getData() + name.getLength());
    // The player p was never added: its first probe creates the record and supplies the name.
    net.receive("p", message(0, 5, 0, kMessageProbe, nameField));
    net.receive("p", message(2, 6, 0, kMessageProbe, nameField));
    net.receive("p", message(1, 7, 0, kMessageProbe, nameField)); // older: not counted
    // Order is judged by the probe's own number in value, not by its turn. After 0 and 2 the probe
    // numbered 1 is too old, although its turn 7 is the highest, so the count stays at 2.
    EXPECT_EQ(2, net.probesReceived["p"]);
    EXPECT_EQ(2, net.lastProbeBySender["p"]);
    ASSERT_NE(nullptr, net.getPlayer("p", false));
    EXPECT_EQ("Pia", net.getPlayer("p", false)->name);

    // A probe cut short of its name is malformed.
    net.receive("q", message(0, 5, 0, kMessageProbe, std::vector<uint8_t>(10)));
    EXPECT_EQ(1, net.droppedMessages);
    EXPECT_EQ(nullptr, net.getPlayer("q", false));

    // The value says how many of our probes p received, and extra is the lowest figure p has seen.
    net.receive("p", message(97, 9, 95, kMessageQualityReport));
    EXPECT_EQ(97, net.qualityReports["p"]);
    EXPECT_EQ(2, net.connectionQuality); // min of 100, the reporter's lowest (95), our count of its probes (2)
    net.receive("p", message(10, 9, 10, kMessageQualityReport)); // only the first report counts
    EXPECT_EQ(97, net.qualityReports["p"]);
}

// Runs the probe handshake of an online automatch against one player p who
// answers every probe and reports `received` of ours; returns the events.
std::vector<int32_t> runProbe(int32_t received, std::vector<int32_t>& reasons)
{
    FakeNetwork net;
    net.online = true;
    net.matchPlayers = 1;
    // The one expected player is already connected, so the handshake can go straight to probing.
    net.connectedPlayers = 1;
    net.automatch = true;
    net.localPlayer->name = "Lu";
    net.beginHandshake(false);
    EXPECT_EQ(kHandshakeProbing, net.getHandshakeState());
    std::vector<int32_t> events = net.takeEvents(nullptr, &reasons);

    GameNetworkByteBuffer name;
    name.appendTextField("Pia", kProbeNameSize);
    // Fills the message up to the largest unreliable size, the size our own probes are checked for
    // below.
    name.appendZeros(IGameNetwork::kMaxUnreliableMessageSize - kMessageHeaderSize - kProbeNameSize);
    const std::vector<uint8_t> body(name.getData(), name.getData() + name.getLength());

    int32_t frames = 0;
    int32_t probeIn = 0;
    bool reported = false;
    // The cap turns a handshake that never finishes into a failed check instead of an endless
    // loop.
    while (net.getHandshakeState() != kHandshakeDone && frames < 2000) {
        if (probeIn < 100) {
            net.receive("p", message(probeIn, frames, 0, kMessageProbe, body));
            ++probeIn;
        }
        // The report is held back until our side is reporting, and is sent once because only a
        // player's first report counts. Its extra of 100 keeps the quality limited by the received
        // argument alone.
        if (!reported && net.getHandshakeState() == kHandshakeReporting) {
            net.receive("p", message(received, frames, 100, kMessageQualityReport));
            reported = true;
        }
        net.updateHandshake();
        ++frames;
        // Draining after each frame keeps the events in the order in which they arose, which the
        // caller relies on for the first and last one.
        const std::vector<int32_t> more = net.takeEvents(nullptr, &reasons);
        events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(kHandshakeDone, net.getHandshakeState());

    int32_t probes = 0;
    int32_t reports = 0;
    for (const SentMessage& sent : net.sent) {
        const GameNetworkMessageHeader header = sent.header();
        if (header.kind == kMessageProbe) {
            // Probes must be numbered from 0 without gaps, because the receiver uses the number to
            // recognise old ones.
            EXPECT_EQ(probes, header.value);
            EXPECT_FALSE(sent.reliable);
            EXPECT_EQ(static_cast<size_t>(IGameNetwork::kMaxUnreliableMessageSize), sent.bytes.size());
            EXPECT_EQ("Lu", readTextField(sent.bytes.data() + kMessageHeaderSize, kProbeNameSize));
            ++probes;
        } else if (header.kind == kMessageQualityReport) {
            EXPECT_TRUE(sent.reliable);
            EXPECT_EQ(std::vector<std::string>{"p"}, sent.ids);
            // All 100 probes of p arrived, so our report must say 100 whatever p reported about
            // ours.
            EXPECT_EQ(100, header.value);
            ++reports;
        }
    }
    EXPECT_EQ(100, probes);
    // The report may be repeated while the handshake runs, so only a lower bound is checked.
    EXPECT_GE(reports, 1);
    return events;
}

TEST(GameNetworkHandshake, ProbeThreshold)
{
    struct Case {
        int32_t received;
        std::vector<int32_t> reasons;
        int32_t lastEvent;
    };
    // The match needs 90 of 100 probes: 89 ends it with a reason, and 90 is enough.
    const Case cases[] = {
        {89, {kEndPoorConnection}, kGNHandshakeNoMatch},
        {90, {}, kGNMatchConnected},
        {100, {}, kGNMatchConnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << " of 100 probes");
        std::vector<int32_t> reasons;
        const std::vector<int32_t> events = runProbe(c.received, reasons);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(kGNMatchConnecting, events.front());
        EXPECT_EQ(c.lastEvent, events.back());
        EXPECT_EQ(c.reasons, reasons);
    }
}

TEST(GameNetworkHandshake, DeviceAndSessionGiveTheHostPriority)
{
    FakeReachability reachability;
    setReachability(&reachability);
    // The device code and the reachability are process-wide, so both are put back at the end. The
    // reachability object is a local and must not stay installed after the function returns.
    const int32_t savedCode = deviceCode;
    struct Case {
        const char* what;
        int32_t code;
        bool wifi;
        // Wi-Fi adds 20 to the figure for the device: code 9 gives 4 alone and 24 with it, and
        // code 26 gives 11 and 31.
        int32_t expected;
    };
    const Case cases[] = {
        {"code 9 on Wi-Fi", 9, true, 24},  {"code 9", 9, false, 4},   {"code 1", 1, false, 1},
        {"code 7", 7, false, 2},           {"code 8", 8, true, 23},   {"code 11", 11, false, 5},
        {"code 13", 13, false, 6},         {"code 0", 0, false, 11},  {"desktop 26", 26, false, 11},
        {"desktop 26 on Wi-Fi", 26, true, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deviceCode = c.code;
        reachability.wifi = c.wifi;
        FakeNetwork net;
        EXPECT_EQ(c.expected, net.computeHostPriority());
    }
    deviceCode = 9;
    reachability.wifi = true;
    FakeNetwork net;
    // The device would score 24 here, yet an invited match ignores it and gives 0.
    net.inviteMatch = true;
    EXPECT_EQ(0, net.computeHostPriority());
    net.inviteMatch = false;
    // In a named game the role alone decides: 100 for the host and 0 for the others.
    net.customGameName = "room";
    net.isHost = true;
    EXPECT_EQ(100, net.computeHostPriority());
    net.isHost = false;
    EXPECT_EQ(0, net.computeHostPriority());
    // A local session takes precedence over the name, which is still set: hosting gives 100 even
    // though isHost is false.
    net.local = true;
    net.localSessionMode = kLocalHosting;
    EXPECT_EQ(100, net.computeHostPriority());
    net.localSessionMode = kLocalJoining;
    EXPECT_EQ(0, net.computeHostPriority());
    deviceCode = savedCode;
    setReachability(nullptr);
}

TEST(GameNetworkHandshake, ElectionByPriorityThenId)
{
    struct Case {
        std::string localId;
        int32_t localPriority;
        std::string otherId;
        int32_t otherPriority;
        bool localIsHost;
    };
    // The higher priority wins whatever the ids are, so A2 with 22 beats A17 with 21. On a tie the
    // id that sorts first as text becomes host, and therefore A17 beats A2.
    const Case cases[] = {
        {"A2", 22, "A17", 22, false}, // '1' sorts before '2'
        {"A17", 22, "A2", 22, true},
        {"A17", 22, "A2", 23, false},
        {"A2", 22, "A17", 21, true},
        {"b", 11, "a", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localId + " against " + c.otherId);
        FakeNetwork net(c.localId);
        net.online = true;
        net.addPlayer(c.otherId, "", -1, false);
        net.resetPlayers();
        net.hostPriority = c.localPriority;
        // The local player starts as host, and the arriving info takes that away if the other
        // player outranks it.
        net.isHost = true;
        net.pendingConnections = 2;
        net.onMatchPlayerInfo(c.otherId, "", c.otherPriority, 0, -1);
        EXPECT_EQ(c.localIsHost, net.isHost);
        EXPECT_EQ(c.otherPriority, net.getPlayer(c.otherId, false)->hostPriority);
        EXPECT_EQ(1, net.pendingConnections);
    }
}

TEST(GameNetworkHandshake, ReelectionAfterTheHostLeaves)
{
    FakeNetwork net("A2");
    net.online = true;
    net.handshakeBegun = true;
    // All three have priority 22, so the ids decide: A17, then A2, then A3.
    net.hostPriority = 22;
    net.addPlayer("A17", "", 22, false);
    net.addPlayer("A3", "", 22, false);
    net.resetPlayers();
    net.isHost = false;

    // A3 sorts after A2: it does not outrank, but A17 still does.
    GNPlayer* third = net.joinedPlayers["A3"];
    net.joinedPlayers.erase("A3");
    net.departedPlayers["A3"] = third;
    net.reelectHost();
    EXPECT_FALSE(net.isHost);

    GNPlayer* host = net.joinedPlayers["A17"];
    net.joinedPlayers.erase("A17");
    net.departedPlayers["A17"] = host;
    net.reelectHost();
    EXPECT_TRUE(net.isHost);
}

TEST(GameNetworkHandshake, LocalHostSendsItsPlayersWithTheInfo)
{
    FakeNetwork net("h");
    net.local = true;
    net.localSessionMode = kLocalHosting;
    net.localPlayer->name = "Hal";
    net.addPlayer("j", "Jo", -1, false);
    net.resetPlayers();
    // Before the handshake the priority, which is the message's kind, is unknown.
    net.sendPlayerInfo();
    // No message goes out at all, since an unknown priority would be sent as a meaningless kind.
    EXPECT_TRUE(net.sent.empty());
    net.beginHandshake(false);
    EXPECT_EQ(100, net.hostPriority);
    EXPECT_TRUE(net.isHost);
    EXPECT_EQ(1, net.pendingConnections);
    ASSERT_EQ(1u, net.sent.size());
    const SentMessage& info = net.sent[0];
    EXPECT_TRUE(info.reliable);
    const GameNetworkMessageHeader header = info.header();
    EXPECT_EQ(100, header.kind);
    EXPECT_EQ(0, header.extra);
    // A local host appends an entry for each player, itself included, so the size is the fixed
    // part plus two entries: h first, then j.
    ASSERT_EQ(static_cast<size_t>(kPlayerInfoFixedSize + 2 * kPeerEntrySize), info.bytes.size());
    EXPECT_EQ(net.matchStartTime, readLE32(info.bytes.data() + kPlayerInfoStartTimeOffset));
    EXPECT_EQ("Hal", readTextField(info.bytes.data() + kPlayerInfoNameOffset, kNameFieldSize));
    EXPECT_EQ("h", readTextField(info.bytes.data() + kPlayerInfoFixedSize, kNameFieldSize));
    EXPECT_EQ("j", readTextField(info.bytes.data() + kPlayerInfoFixedSize + kPeerEntrySize, kNameFieldSize));
    EXPECT_EQ("Jo", readTextField(info.bytes.data() + kPlayerInfoFixedSize + kPeerEntrySize + kNameFieldSize,
                                  kNameFieldSize));

    net.sent.clear();
    net.sendPeerList();
    ASSERT_EQ(1u, net.sent.size());
    EXPECT_EQ(kMessagePeerList, net.sent[0].header().kind);
    // A peer list has the same entries directly after the header, without start time or name.
    EXPECT_EQ(static_cast<size_t>(kMessageHeaderSize + 2 * kPeerEntrySize), net.sent[0].bytes.size());
}

// Hands every message sent so far to its receivers, until nothing is sent.
void pump(const std::vector<FakeNetwork*>& networks)
{
    // Replies can cause further replies, so several rounds are run. The limit of 10 stops sessions
    // that would keep answering each other.
    for (int32_t round = 0; round < 10; ++round) {
        bool any = false;
        for (FakeNetwork* from : networks) {
            std::vector<SentMessage> out;
            // Swapping empties the sender's record, so each message is delivered once. Replies
            // land in the receivers' own records and leave later in this round or in the next.
            out.swap(from->sent);
            for (const SentMessage& message : out) {
                any = true;
                for (FakeNetwork* to : networks) {
                    const bool listed = message.ids.empty() ||
                                        std::find(message.ids.begin(), message.ids.end(), to->peerId) != message.ids.end();
                    if (to != from && listed)
                        to->receive(from->peerId, message.bytes);
                }
            }
        }
        if (!any)
            return;
    }
}

TEST(GameNetworkLocalSession, HostAndJoinersAgreeOnPlayersAndSeed)
{
    setFrameRate(30);
    FakeNetwork host("h");
    FakeNetwork jo("j");
    FakeNetwork kay("k");
    const std::vector<FakeNetwork*> all = {&host, &jo, &kay};
    host.hostLocalGame("Hal", "s");
    jo.joinLocalGame("Jo", "s");
    kay.joinLocalGame("Kay", "s");
    // The host hears of both joiners, but each joiner hears only of the host. Jo and Kay can learn
    // of each other only through the host's list.
    host.onPeerStateChanged("j", "Jo", kPeerConnected);
    host.onPeerStateChanged("k", "Kay", kPeerConnected);
    jo.onPeerStateChanged("h", "Hal", kPeerConnected);
    kay.onPeerStateChanged("h", "Hal", kPeerConnected);

    std::vector<int32_t> joEvents;
    auto frame = [&]() {
        // The counter is shared, so it advances once for the three sessions. Messages are
        // delivered before the scheduled calls run, and what those calls send waits for the next
        // frame's pump.
        ++frameCount;
        for (FakeNetwork* net : all)
            net->service();
        pump(all);
        ScheduledCallManager::getDefault().run();
        for (FakeNetwork* net : all) {
            const std::vector<int32_t> events = net->takeEvents();
            if (net == &jo)
                joEvents.insert(joEvents.end(), events.begin(), events.end());
            for (int32_t type : events) {
                // The test plays the application's part here: setting inGame is its answer to the
                // starting event.
                if (type == kGNGameStarting)
                    net->inGame = true;
            }
        }
    };
    // Stops one short of a multiple of 15, because the frame below adds one: from 0 the counter
    // goes to 14, and the frame then runs as 15.
    while (frameCount % 15 != 14)
        ++frameCount;
    frame(); // the host's peer list
    ASSERT_EQ(3u, jo.numberedPlayers.size());
    ASSERT_EQ(3u, kay.numberedPlayers.size());

    host.startLocalGame();
    pump(all);
    // Gives the handshake up to 200 frames and stops early once all three are in the game; the
    // assertion after it reports a timeout.
    for (int32_t i = 0; i < 200 && !(host.inGame && jo.inGame && kay.inGame); ++i)
        frame();
    ASSERT_TRUE(host.inGame && jo.inGame && kay.inGame);
    EXPECT_EQ(1, std::count(joEvents.begin(), joEvents.end(), kGNGameStarted));
    EXPECT_EQ(0, host.droppedMessages + jo.droppedMessages + kay.droppedMessages);

    for (FakeNetwork* net : all) {
        SCOPED_TRACE(net->peerId);
        // Every session must arrive at the same start time, although each joined separately.
        EXPECT_EQ(host.matchStartTime, net->matchStartTime);
        ASSERT_EQ(3u, net->numberedPlayers.size());
        int32_t number = 1;
        // The players are visited in id order and must be numbered 1, 2, 3 on each session, so
        // that a number means the same player everywhere.
        for (const auto& [id, player] : net->numberedPlayers)
            EXPECT_EQ(number++, player->playerNumber) << id;
        EXPECT_EQ(net == &host, net->isHost);
    }
    EXPECT_EQ("Hal", jo.getPlayer("h", false)->name);
    EXPECT_EQ("Kay", jo.getPlayer("k", false)->name);

    // In the game, turn data flows and carries the sender's number.
    const uint8_t turn[3] = {7, 8, 9};
    ASSERT_TRUE(kay.writeOutgoing(turn, 3, false));
    kay.service();
    for (FakeNetwork* net : {&host, &jo}) {
        // The bytes are passed on directly instead of through pump, which would empty kay.sent
        // before the second receiver. The call to at throws if nothing was sent.
        net->receive("k", kay.sent.at(0).bytes);
        ASSERT_EQ(1u, net->eventQueue.size());
        EXPECT_EQ(3, net->eventQueue.front()->intValues["playerNumber"]);
        EXPECT_EQ(3, net->eventQueue.front()->intValues["dataSize"]);
    }
}

} // namespace
