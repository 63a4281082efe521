/*
 * Checks the turn loop without screens: which turn an action lands in, how the checksum grows,
 * when blocks are deleted, and how two players stay in step, wait, time out and catch up.
 * Single-player tests call runFrame themselves. Two-player tests call frame(), which runs one or
 * both players and passes messages through a hub whose filter can lose them. Each player has its
 * own turn state, so queries and queued actions go through use(), which selects that player first.
 * The draw counter is shared by both, so draws made in the middle of a two-player game would
 * disturb the traced values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/app/TurnLoopTestSupport.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/services/GameNetworkMessageHeader.h"

namespace {

using namespace turnlooptest;

TEST_F(TurnLoopTest, SinglePlayRunsOneTurnAFrameWithTheActionsQueuedBeforeIt)
{
    auto* controller = new NotingController();
    setActionController(controller);
    TurnLoop loop;
    std::vector<int32_t> done;
    // The callback gets the number of the turn just run, while the pending turn is already the
    // next one: after three frames the list ends in 2 and getPendingTurn() is 3.
    loop.onTurnDone = [&done](int32_t turn) { done.push_back(turn); };

    queueTurnAction(2, false);
    EXPECT_EQ(loop.runFrame(), 1);
    queueTurnAction(3, false);
    queueTurnAction(4, false);
    EXPECT_EQ(loop.runFrame(), 1);
    EXPECT_EQ(loop.runFrame(), 1);
    EXPECT_EQ(done, (std::vector<int32_t>{0, 1, 2}));
    // Each entry reads turn, player, action type. Action 2 was queued before the first frame, so
    // it runs in turn 0; 3 and 4 share turn 1 in queue order.
    EXPECT_EQ(describe(controller->executed), (std::vector<std::string>{"0:0:2", "1:0:3", "1:0:4"}));
    EXPECT_EQ(getPendingTurn(), 3);
    EXPECT_EQ(getLocalTurn(), 3);
}

// Single play on a network that runs no game: a turn every frame, the local
// turn never more than one ahead, no message and no pacing.
TEST_F(TurnLoopTest, ThreeHundredFramesOfSinglePlayRunThreeHundredTurns)
{
    LoopbackGameNetwork solo(0);
    setGameNetwork(&solo);
    setActionController(new NotingController());
    TurnLoop loop;
    // The send hook is connected so that a message wrongly produced in single play would show up
    // in the counts below.
    loop.sendOutgoing = [&solo] { solo.sendOutgoing(); };
    int32_t turns = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const int32_t ran = loop.runFrame();
        EXPECT_EQ(ran, 1) << "frame " << frame;
        turns += ran;
        EXPECT_GE(getLocalTurn(), getPendingTurn());
        EXPECT_LE(getLocalTurn() - getPendingTurn(), 1) << "frame " << frame;
    }
    EXPECT_EQ(turns, 300);
    EXPECT_EQ(getPendingTurn(), 300);
    EXPECT_EQ(solo.getSentMessageCount(), 0);
    EXPECT_TRUE(solo.getOutgoing().empty());
    EXPECT_EQ(loop.turnTimeBudget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(getExtraDelay(), 0.0f);
    setGameNetwork(nullptr);
}

TEST_F(TurnLoopTest, EachTurnAddsTheDrawCountBeforeItsActions)
{
    auto* controller = new NotingController();
    setActionController(controller);
    TurnLoop loop;
    std::vector<int32_t> checksums;
    loop.onTurnDone = [&checksums](int32_t) { checksums.push_back(getSyncChecksum()); };
    // Three draws in each turn's action: the draw count at the start of turn t is 3t.
    for (int turn = 0; turn < 5; ++turn) {
        // The third argument makes the controller draw three times while it executes the action.
        queueTurnAction(7, false, 3.0f);
        loop.runFrame();
    }
    EXPECT_EQ(srands, 15);
    // Draw counts at the turn starts are 0, 3, 6, 9 and 12, and their running sum is 0, 3, 9, 18,
    // 30. The last action's draws make srands 15 but are not in the checksum yet.
    EXPECT_EQ(checksums, (std::vector<int32_t>{0, 3, 9, 18, 30}));
    EXPECT_EQ(std::vector<int32_t>(getChecksumHistory().begin(), getChecksumHistory().end()), checksums);
}

TEST_F(TurnLoopTest, BlocksMarkedInATurnAreDeletedBeforeItEnds)
{
    auto* controller = new NotingController();
    setActionController(controller);
    Terrain* terrain = new Terrain(4, 4, 4);
    Block* block = createBlock(terrain, 24, 0, -1);
    // The block gets its own position and is also entered in the terrain's cell; the test needs
    // both, as it checks the cell after the deletion.
    block->moveToCell(1, 1, 1);
    terrain->setCellBlock(block, 1, 1, 1);
    controller->doomed = block;
    TurnLoop loop;
    // 99 is a value the queue cannot have here, so the test also fails if the callback never runs.
    size_t queuedAtEnd = 99;
    loop.onTurnDone = [&queuedAtEnd](int32_t) { queuedAtEnd = blockDeleteQueue().size(); };
    queueTurnAction(9, false);
    loop.runFrame();
    EXPECT_EQ(queuedAtEnd, 0u);
    EXPECT_EQ(terrain->getBlockAt(1, 1, 1), nullptr);
    delete terrain;
}

TEST_F(TurnLoopTest, NoTurnRunsAtOrPastTheLimit)
{
    setActionController(new NotingController());
    TurnLoop loop;
    // The limit is exclusive: turns 0 to 3 run and turn 4 stays pending, however many frames
    // follow.
    loop.setTurnLimit(4);
    int ran = 0;
    for (int frame = 0; frame < 10; ++frame)
        ran += loop.runFrame();
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(getPendingTurn(), 4);
}

TEST_F(TurnLoopTest, NothingRunsWithoutAController)
{
    TurnLoop loop;
    // The turn number must not advance either, or the turn would be lost for a controller set
    // later.
    EXPECT_EQ(loop.runFrame(), 0);
    EXPECT_EQ(getPendingTurn(), 0);
}

TEST_F(TwoPlayerTurnLoopTest, BothRunTheSameActionsInTheSameTurnsAndOrder)
{
    for (int f = 0; f < 40; ++f) {
        // Player 1 queues in frames 3, 10, 17, 20, 24, 31 and 38, player 0 in nine others or the
        // same. In frames 20 and 31 both do, with player 1 first, which gives turns shared by the
        // two.
        if (f % 7 == 3 || f == 20)
            use(*players[1], [] { queueTurnAction(5, false); });
        if (f % 5 == 1 || f == 20)
            use(*players[0], [] { queueTurnAction(6, false); });
        frame();
    }
    const auto first = describe(players[0]->controller->executed);
    EXPECT_EQ(first, describe(players[1]->controller->executed));
    // 16 actions are queued in all; the lower bound allows for late ones whose turns have not run
    // when the loop ends.
    EXPECT_GE(first.size(), 10u);
    EXPECT_EQ(players[0]->checksums, players[1]->checksums);
    EXPECT_GE(players[0]->checksums.size(), 30u);
    // Within a turn player 0's actions come first, whoever queued first.
    int sharedTurns = 0;
    for (size_t i = 1; i < players[0]->controller->executed.size(); ++i) {
        const auto& a = players[0]->controller->executed[i - 1];
        const auto& b = players[0]->controller->executed[i];
        if (a.turn == b.turn) {
            ++sharedTurns;
            // Sorting by player instead of by arrival gives both machines the same order whatever
            // the message timing.
            EXPECT_LE(a.player, b.player);
        }
    }
    EXPECT_GE(sharedTurns, 1);
    // Equal lists are seen from outside; this asks the engine's own comparison of checksums as
    // well.
    use(*players[0], [] { EXPECT_FALSE(isOutOfSync()); });
}

TEST_F(TwoPlayerTurnLoopTest, EveryTurnIsTracedWithItsDrawCountAndChecksum)
{
    // Both players share the process's generator: draws before the game only.
    for (int i = 0; i < 3; ++i)
        syncedRandomInt(0, 9);
    for (int f = 0; f < 8; ++f)
        frame();
    use(*players[0], [] {
        const std::vector<std::string>& log = getSyncLog();
        std::vector<std::string> starts;
        for (const std::string& line : log)
            // A stalled frame traces the start of the turn it waits for.
            if (line.rfind(">> start turn", 0) == 0 && (starts.empty() || starts.back() != line))
                starts.push_back(line);
        // An ASSERT inside the lambda leaves only the lambda, which is enough to protect the two
        // reads below.
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts[0], ">> start turn 0 (srands = 3, checksum = 0)");
        // Turn 0 adds its draw count of 3 to a checksum of 0, so turn 1 starts with 3.
        EXPECT_EQ(starts[1], ">> start turn 1 (srands = 3, checksum = 3)");
    });
}

// The lines of one turn, written from the loop's documented formats: P the
// pending turn, S the draw count and C the checksum before it.
std::vector<std::string> turnTrace(int32_t p, int32_t s, int32_t c)
{
    auto line = [](const char* format, auto... values) {
        char text[256];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text);
    };
    // The turn adds the draw count once, before the actions' results are traced: with c = 20 and s
    // = 4, lines from "game update" on show 24.
    const int32_t after = c + s;
    return {
        line(">> start turn %d (srands = %d, checksum = %d)", p, s, c),
        line(">> before update1 (srands = %d)", s),
        line(">> before update2 (srands = %d)", s),
        line(">> before update3 (srands = %d)", s),
        line(">> top layer update (srands = %d)", s),
        line(">> update event (srands = %d)", s),
        line(">> layer2D (srands = %d)", s),
        line(">> layer3D (srands = %d)", s),
        line(">> do actions (srands = %d)", s),
        line("game update (srands = %d, cs = %d)", s, after),
        line("finish game update (srands = %d, cs = %d)", s, after),
        line(">> after update (srands = %d)", s),
        line(">> delete objects (srands = %d)", s),
        line(">> finish turn %d (srands = %d, checksum = %d)", p + 1, s, after),
    };
}

TEST_F(TwoPlayerTurnLoopTest, TheTraceLinesOfATurnAndOfACatchUpFrame)
{
    // Four draws before the game fix S at 4 for the whole test, as nothing draws afterwards.
    for (int i = 0; i < 4; ++i)
        syncedRandomInt(0, 9);
    for (int f = 0; f < 6; ++f)
        frame();
    int32_t pending = 0, checksum = 0;
    // The values before the next frame, and a fresh log for it.
    auto mark = [&] {
        // The log is cleared inside use() because it belongs to the selected player.
        use(*players[0], [&] {
            pending = getPendingTurn();
            checksum = getSyncChecksum();
            clearSyncLog();
        });
    };
    mark();
    // Only player 0 runs, so its log holds exactly this one frame.
    frame(true, false);
    ASSERT_EQ(players[0]->lastRan, 1);
    use(*players[0], [&] { EXPECT_EQ(getSyncLog(), turnTrace(pending, 4, checksum)); });
    // Checks the helper itself against written-out lines, so that a mistake in it cannot hide
    // behind the comparison above.
    EXPECT_EQ(turnTrace(7, 4, 20)[0], ">> start turn 7 (srands = 4, checksum = 20)");
    EXPECT_EQ(turnTrace(7, 4, 20)[9], "game update (srands = 4, cs = 24)");

    // A stalled frame: the start and the finish of the same turn.
    for (int f = 0; f < 12 && players[0]->lastRan != 0; ++f)
        frame(true, false);
    mark();
    frame(true, false);
    ASSERT_EQ(players[0]->lastRan, 0);
    char start[128], finish[128];
    std::snprintf(start, sizeof start, ">> start turn %d (srands = 4, checksum = %d)", pending, checksum);
    // The finish line names the same turn and checksum as the start, since nothing ran in between;
    // a completed turn would name pending + 1.
    std::snprintf(finish, sizeof finish, ">> finish turn %d (srands = 4, checksum = %d)", pending, checksum);
    use(*players[0], [&] { EXPECT_EQ(getSyncLog(), (std::vector<std::string>{start, finish})); });

    // Far behind, player 0 catches up two turns a frame.
    leavePlayer0Behind();
    bool seen = false;
    for (int f = 0; f < 20 && !seen; ++f) {
        mark();
        frame();
        if (players[0]->lastRan != 2)
            continue;
        seen = true;
        std::vector<std::string> want = turnTrace(pending, 4, checksum);
        want.push_back(">> catching up, update 2");
        // The second turn of the frame starts where the first ended: one turn further, with the
        // checksum raised by another 4.
        for (const std::string& line : turnTrace(pending + 1, 4, checksum + 4))
            want.push_back(line);
        use(*players[0], [&] { EXPECT_EQ(getSyncLog(), want); });
    }
    EXPECT_TRUE(seen) << "no frame ran two turns";
}

TEST_F(TwoPlayerTurnLoopTest, WaitingRaisesTheExtraDelayAndRunningTurnsLowersIt)
{
    for (int f = 0; f < 10; ++f)
        frame();
    ASSERT_FLOAT_EQ(extraDelayOf(*players[0]), 0.0f);
    // From here player 1's messages are lost: player 0 soon waits every frame.
    hub.setFilter([](const LoopbackHub::Message& m) { return m.from == 1 ? -1 : 0; });
    for (int f = 0; f < 30; ++f)
        frame();
    // At 0.5 per waiting frame the limit is reached well within 30 frames, even after the turns
    // that had already arrived are used up.
    EXPECT_FLOAT_EQ(extraDelayOf(*players[0]), TurnLoop::kMaxExtraDelay);
    const size_t stalledAt = players[0]->checksums.size();

    hub.setFilter(nullptr);
    frame();
    frame();
    ASSERT_GT(players[0]->checksums.size(), stalledAt);
    const size_t ran = players[0]->checksums.size() - stalledAt;
    // Each turn run takes 0.05 off: if two ran, the delay is the maximum less 0.1.
    EXPECT_NEAR(extraDelayOf(*players[0]), TurnLoop::kMaxExtraDelay - 0.05f * static_cast<float>(ran), 1e-4f);
}

// Player 1 plays a few frames, then falls silent; frame periods of 1/32 s
// are exact, so the budget of 8 s is spent on exactly the 256th stalled frame.
TEST_F(TwoPlayerTurnLoopTest, ASilentPeerRaisesTheDelayStepByStepAndTheSessionTimesOut)
{
    // 8 s x 32 frames = 256. 1/32 is exact in binary, so repeated subtraction leaves no rounding
    // error and the end falls on a known frame.
    setFrameRate(32);
    std::vector<int32_t> reasons;
    struct Heard : Object {
        std::vector<int32_t>* reasons = nullptr;
        void ended(Event* event)
        {
            if (auto* data = dynamic_cast<DataEvent*>(event))
                reasons->push_back(data->intValues["reason"]);
        }
    } heard;
    heard.reasons = &reasons;
    players[0]->network.addEventListener(kGNSessionEnded, FunctorWrapper(&heard, &Heard::ended));

    for (int f = 0; f < 10; ++f)
        frame();
    ASSERT_EQ(players[0]->loop.turnTimeBudget, TurnLoop::kMaxTurnTimeBudget);
    ASSERT_EQ(extraDelayOf(*players[0]), 0.0f);

    std::vector<float> delays;
    int32_t stalled = 0;
    int32_t frames = 0;
    // The cap of 400 keeps the test from hanging should the session never end.
    while (!players[0]->network.hasSessionEnded() && frames < 400) {
        frame(true, false);
        ++frames;
        if (players[0]->lastRan == 0) {
            ++stalled;
            delays.push_back(extraDelayOf(*players[0]));
            // One frame before the end: 8 - 255/32 leaves exactly 1/32 s of budget.
            if (stalled == 255) {
                EXPECT_FALSE(players[0]->network.hasSessionEnded());
                EXPECT_FLOAT_EQ(players[0]->loop.turnTimeBudget, 1.0f / 32.0f);
            }
        } else {
            // Turns run only at the start, from what player 1 had sent ahead. With the peer
            // silent, nothing can end the stall once it begins.
            EXPECT_EQ(stalled, 0) << "once stalled, no turn runs without the peer";
        }
    }
    EXPECT_TRUE(players[0]->network.hasSessionEnded());
    EXPECT_EQ(stalled, 256) << "a budget of exactly 0 ends the session";
    EXPECT_EQ(players[0]->network.getEndReason(), TurnLoop::kTimedOutReason);
    EXPECT_TRUE(reasons.empty()) << "the end is queued";
    players[0]->network.update(); // the next frame's update hands it out
    EXPECT_EQ(reasons, (std::vector<int32_t>{45}));
    ASSERT_GE(delays.size(), 15u);
    // The delay grows by 0.5 a stalled frame, so the 14th reaches 7.0 and later frames stay there.
    for (size_t i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(delays[i], 0.5f * static_cast<float>(i + 1)) << "stalled frame " << i + 1;
    EXPECT_FLOAT_EQ(delays.back(), 7.0f);
    // The listener object is local and the network outlives it, so it is removed before the test
    // returns.
    players[0]->network.removeListenersOfObject(&heard);
}

// The peer is connected but never sends a turn: the local player opens turn 1
// and no further, and nothing is spent on waiting for it.
TEST_F(TwoPlayerTurnLoopTest, APeerThatNeverSentATurnIsWaitedForWithoutATimeOut)
{
    // At 30 frames a second this is 10 s, longer than the 8 s budget, so a clock that ran here
    // would have ended the session.
    for (int f = 0; f < 300; ++f)
        frame(true, false);
    EXPECT_FALSE(players[0]->network.hasSessionEnded());
    EXPECT_EQ(players[0]->loop.turnTimeBudget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(extraDelayOf(*players[0]), 0.0f);
    use(*players[0], [] {
        EXPECT_EQ(getLocalTurn(), 1);
        EXPECT_EQ(getPendingTurn(), 0);
    });
    EXPECT_TRUE(players[0]->checksums.empty());
    EXPECT_GE(players[0]->network.getSentMessageCount(), 300) << "the turn message goes out every frame";
}

TEST_F(TwoPlayerTurnLoopTest, AFarBehindPlayerCatchesUpTwoTurnsAFrame)
{
    for (int f = 0; f < 10; ++f)
        frame();
    leavePlayer0Behind();
    for (int f = 0; f < 20; ++f)
        frame();
    EXPECT_GT(players[0]->turnsInOneFrame, 0);
    EXPECT_EQ(players[1]->turnsInOneFrame, 0);
    const auto& mine = players[0]->checksums;
    const auto& theirs = players[1]->checksums;
    // One player may be a few turns ahead when the frames stop, so only the turns both have
    // completed are compared.
    const size_t common = std::min(mine.size(), theirs.size());
    EXPECT_EQ(std::vector<int32_t>(mine.begin(), mine.begin() + common),
              std::vector<int32_t>(theirs.begin(), theirs.begin() + common));
}

TEST_F(TwoPlayerTurnLoopTest, ALostReliableMessageIsResentOnceASecondOfFrames)
{
    int dropped = 0;
    hub.setFilter([&dropped](const LoopbackHub::Message& m) {
        // The turn bytes follow the network's message header.
        int32_t code = 0;
        // The size check keeps short messages from being read past their end, and memcpy avoids an
        // unaligned read of the code.
        if (m.bytes.size() >= kMessageHeaderSize + 4u)
            std::memcpy(&code, m.bytes.data() + kMessageHeaderSize, 4);
        // Only the first chat message from player 0 is lost; its resend and the turn messages
        // pass, so the game itself keeps running.
        if (m.from == 0 && code == TurnMessageChat && dropped == 0) {
            ++dropped;
            return -1;
        }
        return 0;
    });
    for (int f = 0; f < 5; ++f)
        frame();
    use(*players[0], [] { sendGameMessage(TurnMessageChat, true); });
    // Frames 6 to 29: the first send is lost and nothing is resent yet.
    for (int f = 6; f < 30; ++f)
        frame();
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(players[1]->controller->received.empty());
    frame(); // frame 30: one second of frames at 30 a second
    ASSERT_EQ(players[1]->controller->received.size(), 1u);
    EXPECT_EQ(players[1]->controller->received[0], std::make_pair(0, static_cast<int32_t>(TurnMessageChat)));
    // 30 + 31 = 61 frames take the test past the next resend time at frame 60, where an
    // unacknowledged message would go out again.
    for (int f = 0; f < 31; ++f)
        frame();
    EXPECT_EQ(players[1]->controller->received.size(), 1u) << "acknowledged, so not delivered again";
}

} // namespace
