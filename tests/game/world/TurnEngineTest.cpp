/*
 * Drives one turn engine by hand and checks the counters, records and checksums it leaves behind.
 * Two counters matter throughout: the local turn, which advanceTurn moves and queued actions are
 * stamped with, and the pending turn, which doTurnActions runs and then moves past. The network
 * tests mostly write the other players' states straight into the engine's table instead of sending
 * traffic, then ask the engine what follows. The engine calls are free functions that work on
 * whichever engine is current, so a test must hold the scope from activate() while it makes them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/world/TurnEngineTestSupport.h"

namespace {

// One engine, its own loopback network, nothing else in the session unless a test adds it.
class TurnEngineTest : public ::testing::Test {
protected:
    // Destroying a peer releases its controller, so the flush comes after the peers are gone and
    // picks up what they let go.
    void TearDown() override
    {
        peers.clear();
        flushReleasedObjects();
    }

    TestPeer& addPeer(int32_t number)
    {
        // Each peer sits behind its own pointer, so references handed out earlier stay valid when
        // the vector grows, and the listeners that hold the peer's address do too.
        peers.push_back(std::make_unique<TestPeer>(number));
        return *peers.back();
    }

    // A peer in a network game that has started with the others, controller installed.
    TestPeer& addGamePeer(int32_t number, std::initializer_list<int32_t> others)
    {
        TestPeer& peer = addPeer(number);
        for (int32_t other : others)
            peer.network.addJoinedPlayer(other);
        peer.network.startGame();
        peer.install();
        return peer;
    }

    // Runs single-play frames (no game in progress on the network) until the
    // engine stands at the turns asked for.
    static void reachTurns(TestPeer& peer, int32_t pending, int32_t local)
    {
        // Keep local at most 11 past pending: advanceTurn refuses to go further, and the second
        // loop would then never end. An ASSERT failing here returns from this helper only, and the
        // calling test carries on.
        auto scope = peer.activate();
        while (getPendingTurn() < pending) {
            if (getPendingTurn() == getLocalTurn())
                advanceTurn();
            ASSERT_TRUE(doTurnActions());
        }
        while (getLocalTurn() < local)
            advanceTurn();
        ASSERT_EQ(getPendingTurn(), pending);
        ASSERT_EQ(getLocalTurn(), local);
    }

    std::vector<std::unique_ptr<TestPeer>> peers;
};

TEST_F(TurnEngineTest, QueuedRecordCarriesTheDefaultsOfTheRecordTable)
{
    TestPeer& peer = addPeer(4);
    // In a session, so that the network's local number (4) is the player's; alone it is single play, player 0.
    peer.network.addJoinedPlayer(5);
    peer.install();
    auto scope = peer.activate();
    // Moves off turn 0, so that the turn checked below cannot be mistaken for a field left at
    // zero.
    advanceTurn();
    TurnActionRecord* record = queueTurnAction(27, false, 1.5f, -2, 3, 4, 5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->turn, 1);
    EXPECT_EQ(record->ownerId, 4);
    EXPECT_EQ(record->targetId, -1);
    EXPECT_EQ(record->ownerKind, 2);
    EXPECT_EQ(record->targetKind, 255);
    EXPECT_EQ(record->playerNumber, 4);
    EXPECT_EQ(record->actionType, 27);
    EXPECT_FLOAT_EQ(record->params[0], 1.5f);
    EXPECT_FLOAT_EQ(record->params[4], 5.0f);
    for (uint8_t byte : record->reserved)
        EXPECT_EQ(byte, 0);

    // 0x10b is 267; its low byte 0x0b is the 11 expected below.
    TurnActionRecord* owned = queueTurnActionWithIds(30, false, 0x10b, 777);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->ownerKind, 11) << "only the low byte of the kind is kept";
    EXPECT_EQ(owned->ownerId, 777);
}

TEST_F(TurnEngineTest, QueueAndAdvanceStopTenTurnsAheadOfExecution)
{
    TestPeer& peer = addPeer(1);
    peer.install();
    reachTurns(peer, 2, 12);
    auto scope = peer.activate();
    // Queueing stops one turn sooner than advancing: at 12 - 2 = 10 a normal action is already
    // refused, while advanceTurn still takes one more step. The forced flag passes this limit.
    EXPECT_EQ(queueTurnAction(5, false), nullptr);
    TurnActionRecord* forced = queueTurnAction(5, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->turn, 12);

    advanceTurn();
    EXPECT_EQ(getLocalTurn(), 13) << "12 - 2 is not more than 10";
    advanceTurn();
    EXPECT_EQ(getLocalTurn(), 13) << "13 - 2 is more than 10";
    EXPECT_EQ(getTurnList().size(), 14u) << "turns 0-13, nothing pruned";
}

TEST_F(TurnEngineTest, SinglePlayRunsEveryTurnAtOnceAndKeepsThirtyChecksums)
{
    TestPeer& peer = addPeer(0);
    peer.install();
    auto scope = peer.activate();
    EXPECT_TRUE(canRunTurn()) << "localTurn 0 >= pendingTurn 0";
    for (int32_t turn = 0; turn < 31; ++turn) {
        // The checksum must be added before the turn runs, since running the turn is what puts the
        // current sum into the history.
        addSyncChecksum(turn + 1);
        ASSERT_TRUE(doTurnActions());
        EXPECT_FALSE(canRunTurn()) << "pendingTurn is past localTurn";
        advanceTurn();
        EXPECT_TRUE(canRunTurn());
    }
    const std::list<int32_t>& history = getChecksumHistory();
    // 31 turns ran, so the sum of turn 0 (1) has dropped out and the oldest left is turn 1's, 1 +
    // 2 = 3. The newest is 496.
    ASSERT_EQ(history.size(), 30u);
    // After turn t the checksum is 1 + 2 + ... + (t + 1).
    EXPECT_EQ(history.front(), 2 * 3 / 2);
    EXPECT_EQ(history.back(), 31 * 32 / 2);

    addSyncChecksum(INT32_MAX);
    addSyncChecksum(INT32_MAX);
    // 496 plus twice INT32_MAX is 494 modulo 2^32. The expected value is computed unsigned because
    // signed overflow is undefined.
    EXPECT_EQ(getSyncChecksum(), static_cast<int32_t>(31u * 32u / 2u + 2u * uint32_t(INT32_MAX)))
        << "the checksum wraps around";
}

TEST_F(TurnEngineTest, RecordsOfOneTurnRunInPlayerOrderAndArrivalOrderWithinAPlayer)
{
    TestPeer& peer = addGamePeer(3, {1, 2});
    auto scope = peer.activate();
    queueTurnAction(40, false, 3.0f);
    auto receive = [](int32_t player, const std::vector<TurnActionRecord>& records) {
        std::vector<uint8_t> bytes;
        putLE(bytes, TurnMessageActions);
        // The first two fields are the sender and the number of records that follow; the count has
        // to match what putBlock appends.
        const int32_t header[7] = {player, static_cast<int32_t>(records.size()), -1, 0, -1, -1, 0};
        putBlock(bytes, header, records);
        receiveGameMessageBytes(player, bytes.data(), static_cast<int32_t>(bytes.size()));
    };
    // Queued on the devices of players 3, 1, 2, 1 in that order.
    receive(2, {makeRecord(0, 2, 40, 2.0f)});
    receive(1, {makeRecord(0, 1, 40, 1.0f), makeRecord(0, 1, 40, 1.5f)});
    queueTurnAction(40, false, 3.5f);
    advanceTurn();
    ASSERT_TRUE(canRunTurn());
    ASSERT_TRUE(doTurnActions());
    // By value the arrival order was 3.0, 2.0, 1.0, 1.5, 3.5. Ordering by player must keep 1.0
    // before 1.5 and 3.0 before 3.5, so a sort that is not stable could break this.
    std::vector<std::string> expected = {"0:1:40:1.000000", "0:1:40:1.500000", "0:2:40:2.000000",
                                         "0:3:40:3.000000", "0:3:40:3.500000"};
    EXPECT_EQ(describe(peer.controller->executed), expected);
    EXPECT_FALSE(canRunTurn()) << "nobody else's turn 1 is in";
}

TEST_F(TurnEngineTest, ReceivedTurnConfirmedTurnAndOthersFarAhead)
{
    TestPeer& peer = addGamePeer(1, {2, 3});
    auto scope = peer.activate();
    EXPECT_FALSE(canRunTurn()) << "nobody's actions for turn 0 are in";
    for (int32_t i = 0; i < 8; ++i)
        advanceTurn();
    auto& players = getPlayerTurnStates();
    // Only the two others have an entry; the local player is not in the table.
    ASSERT_EQ(players.size(), 2u);
    players[2].latestReceivedTurn = 5;
    players[3].latestReceivedTurn = 9;
    // The smallest of 7 (local turn 8 less one), 5 and 9. Once player 2 stops counting, 7 and 9
    // are left.
    EXPECT_EQ(getReceivedTurn(), 5);
    players[2].relayCounter = 0;
    EXPECT_EQ(getReceivedTurn(), 7) << "localTurn - 1 bounds it; a player no longer relayed does not count";
    players[2].relayCounter = 10;
    players[2].reportedReceivedTurn = 4;
    players[3].reportedReceivedTurn = 2;
    EXPECT_EQ(getConfirmedTurn(), 2);
    players[3].state = 1;
    EXPECT_EQ(getConfirmedTurn(), 4) << "only connected players report";

    // Player 3's state is set in each case because the check above left it at 1. In the third case
    // its report of 4 would give false, but it is not connected, so player 2's 9 decides.
    struct Case {
        int32_t executed2, executed3, state3;
        bool expected;
    };
    // pendingTurn is 0: true when the smallest connected report is above 4.
    for (const Case& c : {Case{5, 5, 2, true}, Case{4, 9, 2, false}, Case{9, 4, 1, true}, Case{0, 0, 2, false}}) {
        players[2].reportedExecutedTurn = c.executed2;
        players[3].reportedExecutedTurn = c.executed3;
        players[3].state = c.state3;
        EXPECT_EQ(othersFarAhead(), c.expected) << c.executed2 << " " << c.executed3 << " " << c.state3;
    }
    EXPECT_EQ(getInputDelay(), 3);
    setExtraDelay(2.6f);
    // 3 + 2.6 gives 5, so the fraction is cut off; rounding would give 6.
    EXPECT_EQ(getInputDelay(), 5);
    // NaN compares false with every number, so a plain range clamp could let it through; it has to
    // come out as 0.
    setExtraDelay(std::nanf(""));
    EXPECT_EQ(getExtraDelay(), 0.0f);
    setExtraDelay(100);
    EXPECT_EQ(getExtraDelay(), 7.0f);
}

TEST_F(TurnEngineTest, OthersFarAheadIsFalseInSinglePlay)
{
    TestPeer& peer = addPeer(0);
    peer.install();
    auto scope = peer.activate();
    // There is no other player to take a smallest report from, and that empty case must not count
    // as far ahead.
    EXPECT_FALSE(othersFarAhead());
}

TEST_F(TurnEngineTest, DepartedPlayerIsDroppedOnceAfterItsLastReceivedTurn)
{
    TestPeer& peer = addGamePeer(1, {2});
    auto scope = peer.activate();
    for (int32_t i = 0; i < 6; ++i)
        advanceTurn();
    PlayerTurnState& two = getPlayerTurnStates()[2];
    // Received and reported turns differ on purpose: what counts for the drop is how far player
    // 2's actions got here (2), not what it reported (5).
    two.latestReceivedTurn = 2;
    two.reportedReceivedTurn = 5;
    peer.network.removeJoinedPlayer(2); // marks it left through the peer's listener
    EXPECT_EQ(two.state, 1);
    EXPECT_EQ(two.relayCounter, 10);
    two.relayCounter = 0; // nobody left to relay to: its turns no longer hold anyone back
    // Runs turns 0 to 4, well past player 2's last received turn, so a drop repeated on each later
    // turn would show up as extra records.
    for (int32_t turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(doTurnActions());
    ASSERT_EQ(peer.controller->executed.size(), 1u);
    const TurnActionRecord& drop = peer.controller->executed[0];
    EXPECT_EQ(drop.actionType, 255);
    EXPECT_EQ(drop.ownerKind, 2);
    EXPECT_EQ(drop.ownerId, 2);
    EXPECT_EQ(drop.playerNumber, 2);
    EXPECT_EQ(drop.targetId, -1);
    EXPECT_EQ(drop.targetKind, 255);
    EXPECT_EQ(drop.turn, 6) << "the drop record carries the local turn";
    EXPECT_EQ(two.state, 0);
    EXPECT_EQ(getPendingTurn(), 5);
}

TEST_F(TurnEngineTest, MarkDroppedPlayersRestartsRelaysOfEveryPlayerNotConnected)
{
    TestPeer& peer = addGamePeer(1, {2, 3, 4});
    auto scope = peer.activate();
    auto& players = getPlayerTurnStates();
    // Players 3 and 4 are still in the network; only their engine states are set by hand, one with
    // a relay under way and one with a relay finished.
    players[3].state = 0;
    players[3].relayCounter = 4;
    players[3].relayConfirmations[2] = 1;
    players[4].state = 1;
    players[4].relayCounter = 0;
    peer.network.removeJoinedPlayer(2);
    EXPECT_EQ(players[2].state, 1);
    EXPECT_EQ(players[2].relayCounter, 10);
    EXPECT_EQ(players[3].state, 0);
    EXPECT_EQ(players[3].relayCounter, 10);
    // Confirmations gathered before the restart must not count towards the new relay.
    EXPECT_TRUE(players[3].relayConfirmations.empty());
    EXPECT_EQ(players[4].relayCounter, 0) << "a finished relay stays finished";
}

TEST_F(TurnEngineTest, PruneKeepsTurnsUntilExecutedAndConfirmedByEveryConnectedPlayer)
{
    TestPeer& peer = addGamePeer(1, {2});
    auto scope = peer.activate();
    for (int32_t i = 0; i < 8; ++i)
        advanceTurn();
    PlayerTurnState& two = getPlayerTurnStates()[2];
    two.latestReceivedTurn = 7;
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(doTurnActions());
    two.reportedReceivedTurn = 2;
    pruneOldTurns();
    // Five turns have run, so pending is 5, but player 2 may still need turns 3 and 4 from here.
    EXPECT_EQ(getTurnList().size(), 6u) << "turns 3-8 stay: player 2 has confirmed up to 2";
    two.state = 0;
    pruneOldTurns();
    EXPECT_EQ(getTurnList().size(), 4u) << "no connected player: every turn before pendingTurn 5 goes";
    // The pending turn itself must survive the pruning, or it could not be run next.
    EXPECT_TRUE(canRunTurn());
}

TEST_F(TurnEngineTest, InstallingAControllerReleasesTheOldOneAndGameStartResets)
{
    TestPeer& peer = addPeer(1);
    peer.network.addJoinedPlayer(2);
    peer.install();
    auto* replaced = new RecordingController();
    {
        auto scope = peer.activate();
        advanceTurn();
        queueTurnAction(3, false);
        setActionController(replaced);
        // Reads the old controller after its release, so no flushReleasedObjects may come between
        // the swap and this line.
        EXPECT_TRUE(peer.controller->isReleased());
        EXPECT_EQ(getLocalTurn(), 0);
        EXPECT_EQ(getTurnList().size(), 1u);
        advanceTurn();
        advanceTurn();
        addSyncChecksum(5);
    }
    // The peer's destructor compares this pointer with the installed controller and deletes it
    // itself if they differ. Left at the old one, it would delete an object the engine has already
    // released.
    peer.controller = replaced;
    // The game starting resets the engine, whichever engine is current then.
    TestPeer& other = addPeer(9);
    auto otherScope = other.activate();
    peer.network.startGame();
    {
        auto scope = peer.activate();
        EXPECT_EQ(getLocalTurn(), 0);
        EXPECT_EQ(getSyncChecksum(), 0);
        EXPECT_EQ(getPlayerTurnStates().count(2), 1u);
    }
    // The reset worked on another engine through the peer's own scope, which must put the previous
    // engine and network back.
    EXPECT_EQ(&getTurnEngine(), &other.engine);
    EXPECT_EQ(currentGameNetwork, &other.network);
    {
        auto scope = peer.activate();
        setActionController(replaced);
        EXPECT_FALSE(replaced->isReleased()) << "installed again, it stays";
        EXPECT_EQ(getActionController(), replaced);
    }
}

} // namespace
