#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/TurnLoop.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameActionController.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// Executes records by noting them; each one draws from the synchronised
// generator as often as its p1 says, so the checksum follows the draws.
class NotingController : public GameActionController {
public:
    struct Executed {
        int32_t turn;
        int32_t player;
        int32_t type;
    };
    bool executeAction(const TurnActionRecord& action) override
    {
        executed.push_back({getPendingTurn(), action.playerNumber, action.actionType});
        for (int i = 0; i < static_cast<int>(action.params[0]); ++i)
            syncedRandomInt(0, 9);
        if (doomed && action.actionType == 9)
            doomed->removeFromTerrain();
        return true;
    }
    void receiveMessage(int32_t sender, int32_t code, const uint8_t*, int32_t) override
    {
        received.push_back({sender, code});
    }
    std::vector<Executed> executed;
    std::vector<std::pair<int32_t, int32_t>> received; // sender, code
    Block* doomed = nullptr;
};

std::vector<std::string> describe(const std::vector<NotingController::Executed>& list)
{
    std::vector<std::string> lines;
    for (const auto& e : list)
        lines.push_back(std::to_string(e.turn) + ":" + std::to_string(e.player) + ":" + std::to_string(e.type));
    return lines;
}

class TurnLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(5);
        setGameNetwork(nullptr);
    }
    void TearDown() override
    {
        setActionController(nullptr);
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        deleteQueuedBlocks();
        flushReleasedObjects();
    }
};

TEST_F(TurnLoopTest, SinglePlayRunsOneTurnAFrameWithTheActionsQueuedBeforeIt)
{
    auto* controller = new NotingController();
    setActionController(controller);
    TurnLoop loop;
    std::vector<int32_t> done;
    loop.onTurnDone = [&done](int32_t turn) { done.push_back(turn); };

    queueTurnAction(2, false);
    EXPECT_EQ(loop.runFrame(), 1);
    queueTurnAction(3, false);
    queueTurnAction(4, false);
    EXPECT_EQ(loop.runFrame(), 1);
    EXPECT_EQ(loop.runFrame(), 1);
    EXPECT_EQ(done, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(describe(controller->executed), (std::vector<std::string>{"0:0:2", "1:0:3", "1:0:4"}));
    EXPECT_EQ(getPendingTurn(), 3);
    EXPECT_EQ(getLocalTurn(), 3);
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
        queueTurnAction(7, false, 3.0f);
        loop.runFrame();
    }
    EXPECT_EQ(srands, 15);
    EXPECT_EQ(checksums, (std::vector<int32_t>{0, 3, 9, 18, 30}));
    EXPECT_EQ(std::vector<int32_t>(getChecksumHistory().begin(), getChecksumHistory().end()), checksums);
}

TEST_F(TurnLoopTest, BlocksMarkedInATurnAreDeletedBeforeItEnds)
{
    auto* controller = new NotingController();
    setActionController(controller);
    Terrain* terrain = new Terrain(4, 4, 4);
    Block* block = createBlock(terrain, 24, 0, -1);
    block->moveToCell(1, 1, 1);
    terrain->setCellBlock(block, 1, 1, 1);
    controller->doomed = block;
    TurnLoop loop;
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
    EXPECT_EQ(loop.runFrame(), 0);
    EXPECT_EQ(getPendingTurn(), 0);
}

// Two players in one process: an engine, a network, a controller and a loop each,
// joined through a hub that is pumped after every frame of both.
class TwoPlayerTurnLoopTest : public TurnLoopTest {
protected:
    struct Player {
        explicit Player(int32_t number) : network(number, "p" + std::to_string(number))
        {
            loop.setEngine(&engine);
            loop.attachNetwork(&network);
        }
        ~Player()
        {
            TurnEngineState* before = setCurrentTurnEngine(&engine);
            setActionController(nullptr);
            setCurrentTurnEngine(before);
        }
        TurnEngineState engine;
        LoopbackGameNetwork network;
        TurnLoop loop;
        NotingController* controller = new NotingController();
        std::vector<int32_t> checksums;
        int32_t turnsInOneFrame = 0;
    };

    void SetUp() override
    {
        TurnLoopTest::SetUp();
        for (int32_t number : {0, 1})
            players.push_back(std::make_unique<Player>(number));
        players[0]->network.addJoinedPlayer(1, "p1");
        players[1]->network.addJoinedPlayer(0, "p0");
        for (auto& player : players) {
            hub.join(&player->network);
            Player* p = player.get();
            p->loop.onTurnDone = [p](int32_t) { p->checksums.push_back(getSyncChecksum()); };
            p->loop.sendOutgoing = [p] { p->network.sendOutgoing(); };
            use(*p, [p] {
                setActionController(p->controller);
                setSyncLogging(true);
                setSyncLogLineLimit(3000);
            });
        }
        for (auto& player : players)
            player->network.startGame();
    }

    void TearDown() override
    {
        players.clear();
        TurnLoopTest::TearDown();
    }

    template <class F>
    void use(Player& player, F call)
    {
        TurnEngineState* engineBefore = setCurrentTurnEngine(&player.engine);
        IGameNetwork* networkBefore = currentGameNetwork;
        setGameNetwork(&player.network);
        call();
        setCurrentTurnEngine(engineBefore);
        setGameNetwork(networkBefore);
    }

    // One frame for each player that runs, then the hub delivers.
    void frame(bool firstRuns = true, bool secondRuns = true)
    {
        const bool runs[] = {firstRuns, secondRuns};
        for (size_t i = 0; i < players.size(); ++i)
            if (runs[i]) {
                int32_t ran = players[i]->loop.runFrame();
                EXPECT_LE(ran, 2);
                if (ran == 2)
                    ++players[i]->turnsInOneFrame;
            }
        hub.pump();
    }

    float extraDelayOf(Player& player)
    {
        float value = 0;
        use(player, [&value] { value = getExtraDelay(); });
        return value;
    }

    LoopbackHub hub;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(TwoPlayerTurnLoopTest, BothRunTheSameActionsInTheSameTurnsAndOrder)
{
    for (int f = 0; f < 40; ++f) {
        if (f % 7 == 3 || f == 20)
            use(*players[1], [] { queueTurnAction(5, false); });
        if (f % 5 == 1 || f == 20)
            use(*players[0], [] { queueTurnAction(6, false); });
        frame();
    }
    const auto first = describe(players[0]->controller->executed);
    EXPECT_EQ(first, describe(players[1]->controller->executed));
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
            EXPECT_LE(a.player, b.player);
        }
    }
    EXPECT_GE(sharedTurns, 1);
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
            if (line.rfind(">> start turn", 0) == 0)
                starts.push_back(line);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts[0], ">> start turn 0 (srands = 3, checksum = 0)");
        EXPECT_EQ(starts[1], ">> start turn 1 (srands = 3, checksum = 3)");
    });
}

TEST_F(TwoPlayerTurnLoopTest, WaitingRaisesTheExtraDelayAndRunningTurnsLowersIt)
{
    // Player 1's messages are lost: player 0 soon waits every frame.
    hub.setFilter([](const LoopbackHub::Message& m) { return m.from == 1 ? -1 : 0; });
    for (int f = 0; f < 30; ++f)
        frame();
    EXPECT_FLOAT_EQ(extraDelayOf(*players[0]), TurnLoop::kMaxExtraDelay);
    const size_t stalledAt = players[0]->checksums.size();

    hub.setFilter(nullptr);
    frame();
    frame();
    ASSERT_GT(players[0]->checksums.size(), stalledAt);
    const size_t ran = players[0]->checksums.size() - stalledAt;
    EXPECT_NEAR(extraDelayOf(*players[0]), TurnLoop::kMaxExtraDelay - 0.05f * static_cast<float>(ran), 1e-4f);
}

TEST_F(TwoPlayerTurnLoopTest, AFarBehindPlayerCatchesUpTwoTurnsAFrame)
{
    for (int f = 0; f < 10; ++f)
        frame();
    // Player 0 keeps sending but runs no turns for a while; player 1 goes on.
    players[0]->loop.setTurnLimit(static_cast<int32_t>(players[0]->checksums.size()));
    for (int f = 0; f < 20; ++f)
        frame();
    players[0]->loop.setTurnLimit(-1);
    for (int f = 0; f < 20; ++f)
        frame();
    EXPECT_GT(players[0]->turnsInOneFrame, 0);
    EXPECT_EQ(players[1]->turnsInOneFrame, 0);
    const auto& mine = players[0]->checksums;
    const auto& theirs = players[1]->checksums;
    const size_t common = std::min(mine.size(), theirs.size());
    EXPECT_EQ(std::vector<int32_t>(mine.begin(), mine.begin() + common),
              std::vector<int32_t>(theirs.begin(), theirs.begin() + common));
}

TEST_F(TwoPlayerTurnLoopTest, ALostReliableMessageIsResentOnceASecondOfFrames)
{
    int dropped = 0;
    hub.setFilter([&dropped](const LoopbackHub::Message& m) {
        int32_t code = 0;
        if (m.bytes.size() >= 4)
            std::memcpy(&code, m.bytes.data(), 4);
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
    for (int f = 0; f < 31; ++f)
        frame();
    EXPECT_EQ(players[1]->controller->received.size(), 1u) << "acknowledged, so not delivered again";
}

} // namespace
