/*
 * Exercises the turn engine's message layer byte by byte, both what it sends and what it accepts.
 * The fixture makes one test peer active, so free functions such as sendGameMessage and
 * receiveGameMessageBytes work on that peer's turn engine and fake network. Outgoing bytes are
 * read back from the network and compared with the wire layout, while incoming bytes are built by
 * hand and their effect is looked up in the turn list, the player states or the controller's
 * messages. The last tests cover the sync log and its upload, with a recording networking service
 * in place of real requests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "tests/game/world/TurnEngineTestSupport.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/INetworking.h"
#include "../../velmar/services/FakeNetworking.h"

namespace {

// Reads four bytes, lowest first, so 8b 1a 00 00 gives 6795. The value is gathered unsigned so
// that shifting into the top bit is well defined, and at() throws if the message is too short.
int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes.at(offset + static_cast<size_t>(i))) << (8 * i);
    return static_cast<int32_t>(value);
}

// Player 1 in a game with players 2 and 3.
class TurnMessagesTest : public ::testing::Test {
protected:
    // The scope taken here is held for the whole test, so the engine's free functions act on this
    // peer until TearDown.
    void SetUp() override
    {
        peer.network.addJoinedPlayer(2);
        peer.network.addJoinedPlayer(3);
        peer.network.startGame();
        peer.install();
        scope = peer.activate();
    }
    // The scope is given up while the peer still exists, and released objects are flushed after
    // that.
    void TearDown() override
    {
        scope.reset();
        flushReleasedObjects();
    }

    void receive(int32_t sender, const std::vector<uint8_t>& bytes)
    {
        receiveGameMessageBytes(sender, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // A turn message of one block of the sender's own.
    void receiveBlock(int32_t sender, int32_t blockPlayer, int32_t latestTurn, const std::vector<TurnActionRecord>& records,
                      int32_t executed = -1, int32_t checksum = 0, int32_t countField = INT32_MIN)
    {
        // The records may carry any player number, turn or type: nothing is checked here, so tests
        // can build blocks that the receiver has to refuse.
        std::vector<uint8_t> bytes;
        putLE(bytes, TurnMessageActions);
        // INT32_MIN stands for "use the real record count"; another value goes into the header as
        // it is, so that the count can contradict the bytes that follow. The latest turn and the
        // executed turn each fill two of the seven fields.
        const int32_t header[7] = {blockPlayer, countField != INT32_MIN ? countField : static_cast<int32_t>(records.size()),
                                   executed, latestTurn, latestTurn, executed, checksum};
        putBlock(bytes, header, records);
        receive(sender, bytes);
    }
    // Counts over all turns and players, so a test sees a wrongly filed record wherever it ended
    // up.
    size_t recordCount()
    {
        size_t count = 0;
        for (const TurnEntry& entry : getTurnList())
            count += entry.records.size();
        return count;
    }

    // Declared before the scope, so that if both are destroyed together the scope goes first and
    // never outlives its peer.
    TestPeer peer{1};
    std::unique_ptr<TestPeer::Scope> scope;
};

// Pins the 52 bytes of a record: three ints at 0, 4 and 8, the owner's kind and cell at 12 to 15,
// the target's at 16 to 19, five floats at 20 to 39, the player at 40, the action type at 41 and
// ten zero bytes. The numbers are chosen so that a swapped byte order or a shifted field shows.
TEST_F(TurnMessagesTest, RecordWireFormatFollowsTheRecordTable)
{
    TurnActionRecord record;
    record.turn = 0x01020304;
    record.ownerId = -2;
    record.targetId = 0x0a0b0c0d;
    record.ownerKind = 11;
    record.ownerCell[0] = 7;
    record.ownerCell[1] = 8;
    record.ownerCell[2] = 9;
    record.targetKind = 15;
    record.targetCell[2] = 200;
    record.params[0] = 1.0f;  // 0x3f800000
    record.params[4] = -2.0f; // 0xc0000000
    record.playerNumber = 3;
    record.actionType = 31;
    uint8_t bytes[kTurnRecordSize];
    encodeTurnActionRecord(record, bytes);
    const uint8_t expected[kTurnRecordSize] = {
        0x04, 0x03, 0x02, 0x01, 0xfe, 0xff, 0xff, 0xff, 0x0d, 0x0c, 0x0b, 0x0a, 11, 7, 8, 9, 15, 0, 0, 200,
        0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xc0,
        3, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kTurnRecordSize), std::vector<uint8_t>(expected, expected + kTurnRecordSize));
    TurnActionRecord back = decodeTurnActionRecord(bytes);
    // Compares the whole object and not field by field, so a field left out of the decoder is
    // noticed even if this test is not extended for it.
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
}

TEST_F(TurnMessagesTest, TurnMessageCarriesOwnClosedRecordsWithTheHeaderFields)
{
    queueTurnAction(41, false, 0.25f); // turn 0
    // Both other players report turn 0, one with a record and one with an empty block, before this
    // peer is asked to execute that turn.
    receiveBlock(2, 2, 0, {makeRecord(0, 2, 9)});
    receiveBlock(3, 3, 0, {});
    advanceTurn();
    addSyncChecksum(77);
    ASSERT_TRUE(doTurnActions());
    queueTurnAction(42, false); // turn 1
    advanceTurn();
    // Turn 2 has not been closed by advanceTurn, so action 43 must stay out of the message and the
    // header must name turn 1 as the latest.
    queueTurnAction(43, false); // turn 2, still open
    ASSERT_TRUE(sendGameMessage(TurnMessageActions, false));

    const std::vector<uint8_t>& out = peer.network.getOutgoing();
    // The code, seven header ints and two records: 4 + 28 + 104 = 136 bytes.
    ASSERT_EQ(out.size(), 4u + 28u + 2u * 52u);
    EXPECT_EQ(intAt(out, 0), 6795);
    // In order: player 1, two records, executed turn 0, latest closed turn 1, two further turn
    // fields at 0, and the checksum 77 added before turn 0 was executed.
    const int32_t header[7] = {1, 2, 0, 1, 0, 0, 77};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(intAt(out, 4 + 4 * static_cast<size_t>(i)), header[i]) << "field " << i + 1;
    EXPECT_EQ(intAt(out, 32), 0) << "first record: turn 0";
    // Records start at 32, after code and header, and the action type is byte 41 of a record. The
    // second record starts at 32 + 52 = 84.
    EXPECT_EQ(out[32 + 41], 41);
    EXPECT_EQ(intAt(out, 84), 1) << "second record: turn 1";
    EXPECT_EQ(out[84 + 41], 42);
}

// No turn is closed yet, so there is no block to send. The four bytes are 6795 with the lowest
// byte first, and receiving them must leave the sender's turns at -1, meaning nothing received.
TEST_F(TurnMessagesTest, TurnZeroMessageIsTheCodeAloneAndChangesNothing)
{
    ASSERT_TRUE(sendGameMessage(TurnMessageActions, false));
    EXPECT_EQ(peer.network.getOutgoing(), std::vector<uint8_t>({0x8b, 0x1a, 0, 0}));
    receive(2, {0x8b, 0x1a, 0, 0});
    EXPECT_EQ(getPlayerTurnStates()[2].latestReceivedTurn, -1);
    EXPECT_EQ(getPlayerTurnStates()[2].reportedReceivedTurn, -1);
}

TEST_F(TurnMessagesTest, OverflowCutsAtARecordAndTheRestGoesNextTime)
{
    setSyncLogging(true);
    setSyncLogLineLimit(100);
    queueTurnAction(50, false);
    advanceTurn();
    queueTurnAction(51, false);
    advanceTurn();
    // Room for the code, one header and exactly one record, 84 bytes. The second record would need
    // 136, so it has to be left out whole.
    peer.network.setMessageLimit(4 + 28 + 52);
    sendGameMessage(TurnMessageActions, false);
    const std::vector<uint8_t> first = peer.network.getOutgoing();
    ASSERT_EQ(first.size(), 84u);
    // Offset 8 is the header's second field, the count, and offset 16 its fourth, the latest turn.
    // Both must be lowered to what was really written; a header still naming turn 1 would make the
    // receiver believe it had that turn's record.
    EXPECT_EQ(intAt(first, 8), 1) << "one record written";
    EXPECT_EQ(intAt(first, 16), 0) << "complete up to turn 0";
    const std::vector<std::string>& log = getSyncLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), ">> overflow sending actions for turn 1");

    // The receiver takes turn 0 now and turn 1 from a later, complete message.
    TestPeer other(2);
    other.network.addJoinedPlayer(1);
    other.network.startGame();
    other.install();
    {
        // The other device is active just inside this block; when it ends, the first peer is
        // active again and can send. The two advances bring the receiver to turn 2, so neither
        // record lies ahead of its local turn.
        auto otherScope = other.activate();
        advanceTurn();
        advanceTurn();
        receiveGameMessageBytes(1, first.data(), static_cast<int32_t>(first.size()));
        EXPECT_EQ(getPlayerTurnStates()[1].latestReceivedTurn, 0);
    }
    peer.network.sendOutgoing();
    peer.network.setMessageLimit(4096);
    sendGameMessage(TurnMessageActions, false);
    const std::vector<uint8_t> second = peer.network.getOutgoing();
    {
        auto otherScope = other.activate();
        receiveGameMessageBytes(1, second.data(), static_cast<int32_t>(second.size()));
        EXPECT_EQ(getPlayerTurnStates()[1].latestReceivedTurn, 1);
        size_t total = 0;
        for (const TurnEntry& entry : getTurnList())
            total += entry.records.size();
        EXPECT_EQ(total, 2u) << "turn 0's record is not filed twice";
    }
}

TEST_F(TurnMessagesTest, RecordsBeyondTheLocalTurnWaitForALaterMessage)
{
    // The sender claims to be complete up to turn 2, but the receiver is at turn 0. It files the
    // first record and notes turn 0 as the latest; noting 2 would make it skip the second record
    // when it comes again.
    receiveBlock(2, 2, 2, {makeRecord(0, 2, 1), makeRecord(2, 2, 2)});
    EXPECT_EQ(recordCount(), 1u) << "turn 2 is beyond localTurn 0";
    EXPECT_EQ(getPlayerTurnStates()[2].latestReceivedTurn, 0);
    advanceTurn();
    advanceTurn();
    receiveBlock(2, 2, 2, {makeRecord(0, 2, 1), makeRecord(2, 2, 2)});
    EXPECT_EQ(recordCount(), 2u);
    EXPECT_EQ(getPlayerTurnStates()[2].latestReceivedTurn, 2);
    // The action types 1 and 2 add up to 3. Had the repeated turn 0 record been counted again, the
    // sum would be 4.
    EXPECT_EQ(getPlayerTurnStates()[2].actionTypeSum, 3);
}

// What a peer may put into its turn message: only its own records, or those
// of a departed player it relays.
TEST_F(TurnMessagesTest, PeerMessagesCarryOnlyTheirOwnPlayersRecords)
{
    // Brings the local turn to 2, so that no record below is refused merely for lying in the
    // future.
    advanceTurn();
    advanceTurn();
    struct Case {
        const char* what;
        int32_t sender, blockPlayer;
        std::vector<TurnActionRecord> records;
        int32_t countField; // INT32_MIN: the number of records
        size_t filed;
    };
    // Each case gives the number of records that may be filed from its block. A foreign record is
    // dropped alone while its neighbours stay, as in the first case, but a block sent for another
    // connected player or for the local one yields nothing.
    const std::vector<Case> cases = {
        {"records of player 3 inside player 2's block", 2, 2, {makeRecord(0, 3, 7), makeRecord(0, 2, 8)}, INT32_MIN, 1},
        {"a block for connected player 3 sent by player 2", 2, 3, {makeRecord(0, 3, 7)}, INT32_MIN, 0},
        {"a block for the local player", 2, 1, {makeRecord(0, 1, 7)}, INT32_MIN, 0},
        {"a record of the local player inside 3's block", 3, 3, {makeRecord(1, 1, 7)}, INT32_MIN, 0},
        {"a count far beyond the bytes present", 3, 3, {makeRecord(1, 3, 7)}, 1000000, 1},
        {"a negative count", 3, 3, {makeRecord(2, 3, 7)}, -5, 0},
        {"a departed-player record, which only this engine makes", 3, 3,
         {makeRecord(0, 3, ActionPlayerLeft), makeRecord(0, 3, 7)}, INT32_MIN, 1},
    };
    size_t filed = 0;
    // Records pile up over the cases, so the running total is compared: 1, 1, 1, 1, 2, 2, 3. The
    // latest turns go back to -1 after each case, since otherwise records up to turn 2 would
    // already count as received.
    for (const Case& c : cases) {
        receiveBlock(c.sender, c.blockPlayer, 2, c.records, -1, 0, c.countField);
        filed += c.filed;
        EXPECT_EQ(recordCount(), filed) << c.what;
        // Fresh latest turns for the next case.
        for (auto& [number, player] : getPlayerTurnStates())
            player.latestReceivedTurn = -1;
    }
    EXPECT_EQ(getPlayerTurnStates()[3].reportedReceivedTurn, 2) << "3's own blocks count; 2's block for 3 did not";
}

TEST_F(TurnMessagesTest, GarbageNeverCrashesOrFilesForeignRecords)
{
    advanceTurn();
    advanceTurn();
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 bytesSource(1234);
    const int32_t codes[] = {6795, 6797, 6798, 3450, 3451, 3454, 12345};
    for (int32_t round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes;
        putLE(bytes, codes[bytesSource() % 7]);
        size_t length = bytesSource() % 300;
        for (size_t i = 0; i < length; ++i) {
            // Small numbers often, so that headers name real players and turns.
            uint32_t r = bytesSource();
            // Three draws in four give a byte from 1 to 3; the rest take bits 8 to 15 of the draw.
            // For example, 7 gives 3, and 0x1a04 gives 0x1a.
            bytes.push_back(static_cast<uint8_t>(r % 4 == 0 ? r >> 8 : r % 4));
        }
        receive(2 + static_cast<int32_t>(round % 2), bytes);
    }
    // Some of the noise may form valid records, so the test does not expect an empty list. It
    // checks the rules that hold for whatever was filed: a sender's own kind of player number and
    // no turn beyond the local one.
    for (const TurnEntry& entry : getTurnList())
        for (const TurnActionRecord& record : entry.records) {
            EXPECT_TRUE(record.playerNumber == 2 || record.playerNumber == 3);
            EXPECT_LE(record.turn, getLocalTurn());
        }
    for (const ReceivedMessage& message : peer.controller->messages)
        EXPECT_TRUE(message.sender == 2 || message.sender == 3);
}

TEST_F(TurnMessagesTest, ReliableMessageWaitsForEveryAcknowledgementAndOnlyOneIsOut)
{
    peer.controller->payload = {0xaa, 0xbb, 0xcc};
    ASSERT_TRUE(sendGameMessage(TurnMessagePlayerRecord, true));
    std::vector<uint8_t> out = peer.network.getOutgoing();
    // Five header ints and the three payload bytes: 20 + 3.
    ASSERT_EQ(out.size(), 23u);
    EXPECT_EQ(intAt(out, 0), 3451);
    EXPECT_EQ(intAt(out, 4), 1);
    const int32_t sequence = intAt(out, 8);
    EXPECT_EQ(sequence, 2) << "the counter starts at 1 and is raised before use";
    EXPECT_EQ(intAt(out, 12), 1);
    EXPECT_EQ(intAt(out, 16), 3) << "payload size";
    // The call returns false, yet the message is kept: it joins the pending map and no bytes are
    // written for it.
    EXPECT_FALSE(sendGameMessage(TurnMessageMapReady, true)) << "the second waits behind the first";
    EXPECT_EQ(peer.network.getOutgoing().size(), 23u);
    ASSERT_EQ(getTurnEngine().pendingReliable.size(), 2u);

    // An acknowledgement is four ints: the code, the player acknowledging, the sequence number and
    // the player it is meant for.
    auto ack = [](int32_t acknowledging, int32_t seq, int32_t to) {
        std::vector<uint8_t> bytes;
        putLE(bytes, TurnMessageAck);
        putLE(bytes, acknowledging);
        putLE(bytes, seq);
        putLE(bytes, to);
        return bytes;
    };
    receive(2, ack(2, sequence, 4));
    EXPECT_EQ(getPlayerTurnStates()[2].acknowledgedSequence, -1) << "addressed to player 4";
    receive(2, ack(3, sequence, 1));
    EXPECT_EQ(getPlayerTurnStates()[3].acknowledgedSequence, -1) << "player 2 cannot acknowledge for 3";
    receive(2, ack(2, sequence, 1));
    EXPECT_EQ(getPlayerTurnStates()[2].acknowledgedSequence, sequence);
    EXPECT_EQ(getTurnEngine().pendingReliable.count(sequence), 1u) << "player 3 has not acknowledged";
    // Two acknowledgements in one delivery: the first completes the pending message, the second
    // names a sequence number that was never sent and must do no harm.
    std::vector<uint8_t> two = ack(3, sequence, 1);
    std::vector<uint8_t> tail = ack(3, 99, 1);
    two.insert(two.end(), tail.begin(), tail.end());
    receive(3, two);
    EXPECT_EQ(getTurnEngine().pendingReliable.count(sequence), 0u);
    EXPECT_EQ(getTurnEngine().pendingReliable.size(), 1u);

    // The waiting one goes out at the next resend step, with its own sequence number.
    peer.network.sendOutgoing();
    // Steps the message loop to the iteration three seconds in, far enough for the resend step to
    // be due.
    updateTurnMessages(static_cast<int32_t>(framesPerSecond) * 3);
    out = peer.network.getOutgoing();
    ASSERT_EQ(out.size(), 23u);
    EXPECT_EQ(intAt(out, 0), 3452);
    EXPECT_EQ(intAt(out, 8), sequence + 1);
}

TEST_F(TurnMessagesTest, ReceivedReliableMessagesAreDeliveredOnceWithTheNetworksSender)
{
    auto message = [](int32_t code, int32_t headerPlayer, int32_t seq, std::vector<uint8_t> payload, int32_t size) {
        std::vector<uint8_t> bytes;
        putLE(bytes, code);
        putLE(bytes, headerPlayer);
        putLE(bytes, seq);
        putLE(bytes, 1);
        putLE(bytes, size);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    // The stated size of 2 is what tells the reader where this message ends and the chat message
    // appended behind it begins.
    std::vector<uint8_t> first = message(3451, 3, 5, {1, 2}, 2);
    std::vector<uint8_t> chat = message(6798, 2, 6, std::vector<uint8_t>(64, 'x'), 0);
    first.insert(first.end(), chat.begin(), chat.end());
    receive(2, first);
    ASSERT_EQ(peer.controller->messages.size(), 2u);
    EXPECT_EQ(peer.controller->messages[0].sender, 2) << "the network's sender, not the header's 3";
    EXPECT_EQ(peer.controller->messages[0].bytes, std::vector<uint8_t>({1, 2}));
    EXPECT_EQ(peer.controller->messages[1].code, 6798);
    EXPECT_EQ(peer.controller->messages[1].bytes.size(), 64u) << "an unsized payload keeps the text after it";
    std::vector<uint8_t> acks = peer.network.getOutgoing();
    // One 16-byte acknowledgement for each message, so the second starts at 16 and its sequence
    // number lies at 24.
    ASSERT_EQ(acks.size(), 32u);
    EXPECT_EQ(intAt(acks, 0), 6797);
    EXPECT_EQ(intAt(acks, 4), 1);
    EXPECT_EQ(intAt(acks, 8), 5);
    EXPECT_EQ(intAt(acks, 12), 2);
    EXPECT_EQ(intAt(acks, 24), 6);

    // Repeating sequence 5 adds 16 bytes of acknowledgement, 32 + 16 = 48. Without that reply, a
    // sender whose first acknowledgement was lost would go on waiting.
    receive(2, message(3451, 2, 5, {1, 2}, 2));
    EXPECT_EQ(peer.controller->messages.size(), 2u) << "a resent duplicate is not delivered again";
    EXPECT_EQ(peer.network.getOutgoing().size(), 48u) << "but acknowledged again";

    receive(2, message(3453, 2, 7, {1, 2}, 40));
    EXPECT_EQ(peer.controller->messages.size(), 2u) << "a size past the bytes present";
    receive(4, message(3453, 4, 8, {1}, 1));
    EXPECT_EQ(peer.controller->messages.size(), 2u) << "a sender without a turn state";
}

TEST_F(TurnMessagesTest, MessageWrittenAfterTheTurnMessageIsStillRead)
{
    advanceTurn();
    std::vector<uint8_t> bytes;
    putLE(bytes, TurnMessageActions);
    // A block for player 3 without records, relayed by player 2 ahead of its own block. The reader
    // has to step over both blocks, 28 and 28 + 52 bytes after the code, to find the next message
    // at byte 112.
    const int32_t relay[7] = {3, 0, 0, -1, -1, 0, 0};
    putBlock(bytes, relay, {});
    const int32_t own[7] = {2, 1, -1, 0, -1, -1, 0};
    putBlock(bytes, own, {makeRecord(0, 2, 12)});
    // A resend written after the turn message in the same frame.
    for (int32_t value : {3452, 2, 9, 1, 1})
        putLE(bytes, value);
    bytes.push_back(5);
    receive(2, bytes);
    EXPECT_EQ(recordCount(), 1u);
    ASSERT_EQ(peer.controller->messages.size(), 1u);
    EXPECT_EQ(peer.controller->messages[0].code, 3452);
    EXPECT_EQ(peer.controller->messages[0].bytes, std::vector<uint8_t>({5}));
}

TEST_F(TurnMessagesTest, SyncLogKeepsBoundedLinesOnlyWhileTracing)
{
    writeSyncLog(">> off %d", 1);
    EXPECT_TRUE(getSyncLog().empty()) << "logging is off";
    setSyncLogging(true);
    writeSyncLog(">> on %d, %s", 2, "two");
    ASSERT_EQ(getSyncLog().size(), 1u);
    EXPECT_EQ(getSyncLog()[0], ">> on 2, two");
    // Longer than a log line may be: the stored text is cut to 2047 characters.
    std::string longText(5000, 'y');
    writeSyncLog("%s", longText.c_str());
    EXPECT_EQ(getSyncLog().back().size(), 2047u);
    for (int32_t i = 0; i < 30; ++i)
        writeSyncLog("line %d", i);
    // By now 32 lines have been written: the first, the long one and thirty numbered ones. After
    // this step the newest twenty remain, 10 to 29.
    updateTurnMessages(1);
    ASSERT_EQ(getSyncLog().size(), 20u) << "the start-up limit";
    EXPECT_EQ(getSyncLog().back(), "line 29");
    EXPECT_EQ(getSyncLog().front(), "line 10");

    setSyncLogLineLimit(0);
    writeSyncLog("limit 0");
    EXPECT_EQ(getSyncLog().back(), "line 29");
    // The limit is raised again so that the next line is kept out by the drift alone; likewise the
    // drift is cleared before the session ends, so each condition is tested by itself.
    setSyncLogLineLimit(3000);
    getTurnEngine().desyncTurn = 12;
    writeSyncLog("after the drift");
    EXPECT_EQ(getSyncLog().back(), "line 29");
    getTurnEngine().desyncTurn = -1;
    peer.network.endSession(1);
    writeSyncLog("no game");
    EXPECT_EQ(getSyncLog().back(), "line 29");
}

// Requests are recorded and answered when tick() runs, so a test has to call it before looking at
// the lists.
class RecordingNetworking : public FakeNetworking {
public:
    // The URLs and forms of the requests made so far, each answered "ok".
    std::vector<std::string> urls;
    // Filled together with the URLs: the form at an index belongs to the URL at the same index.
    std::vector<std::map<std::string, std::string>> forms;
    void tick()
    {
        for (NetworkingRequest* request : collect()) {
            urls.push_back(request->url);
            forms.push_back(request->parameters);
            answer(request, NetworkingRequest::kFinishedEvent, "ok");
        }
    }
    std::string getDeviceModelCode() override { return "17"; }
    std::string getSystemVersion() override { return "Linux 6"; }
};

TEST_F(TurnMessagesTest, SyncErrorReportPostsTheLogToTheReportHost)
{
    RecordingNetworking networking;
    setNetworking(&networking);
    applicationName = "Cindervale";
    applicationVersion = "1.4";
    // The synchronised seed comes back as the report's id, which is why it is set to a known
    // number.
    seedSyncedRandom(4242);
    setSyncReportHost("127.0.0.1:9/");
    setSyncLogging(true);
    writeSyncLog("a");
    writeSyncLog("b %d", 2);
    // Set after the lines are written, because the log takes no more lines once a drift turn is
    // known. For the same reason it is put back to -1 before the next lines.
    getTurnEngine().desyncTurn = 9;
    sendSyncErrorReport();
    networking.tick();
    EXPECT_TRUE(networking.urls.empty()) << "a drift before turn 10 is not reported";
    EXPECT_TRUE(getSyncLog().empty()) << "the log is emptied in any case";

    getTurnEngine().desyncTurn = -1;
    writeSyncLog("a");
    writeSyncLog("b %d", 2);
    getTurnEngine().desyncTurn = 10;
    sendSyncErrorReport();
    networking.tick();
    ASSERT_EQ(networking.urls.size(), 1u);
    EXPECT_EQ(networking.urls[0], "http://127.0.0.1:9/downloads/sync_error/sync_error.php");
    // The log field opens with a line on device, system, player and game, then an empty line, then
    // the logged lines, each ended by a line break.
    std::map<std::string, std::string> expected = {
        {"game", "Cindervale"},
        {"version", "1.4"},
        {"id", "4242"},
        {"log", "Device 17, OS version Linux 6, Player 1 - Cindervale v1.4\n\na\nb 2\n"}};
    EXPECT_EQ(networking.forms[0], expected);
    EXPECT_TRUE(getSyncLog().empty());
    // The drift turn is still 10, but the log was emptied by the first report, so a second call
    // must not post again.
    sendSyncErrorReport();
    networking.tick();
    EXPECT_EQ(networking.urls.size(), 1u) << "nothing to report";

    setSyncReportHost("");
    getTurnEngine().desyncTurn = -1;
    writeSyncLog("c");
    getTurnEngine().desyncTurn = 11;
    sendSyncErrorReport();
    networking.tick();
    EXPECT_EQ(networking.urls.size(), 1u) << "no host, no request";
    EXPECT_TRUE(getSyncLog().empty());
    // The service is a local object of this test, so the global pointer to it is cleared before it
    // goes out of scope.
    setNetworking(nullptr);
}

} // namespace
