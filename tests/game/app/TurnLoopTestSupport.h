#pragma once

#include <gtest/gtest.h>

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
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace turnlooptest {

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

inline std::vector<std::string> describe(const std::vector<NotingController::Executed>& list)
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
        int32_t lastRan = 0; // turns run in the player's latest frame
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
                players[i]->lastRan = ran;
                EXPECT_LE(ran, 2);
                if (ran == 2)
                    ++players[i]->turnsInOneFrame;
            }
        hub.pump();
    }

    // Player 0 keeps sending but runs no turns for 20 frames while player 1
    // goes on: afterwards it is far behind.
    void leavePlayer0Behind()
    {
        int32_t pending = 0;
        use(*players[0], [&pending] { pending = getPendingTurn(); });
        players[0]->loop.setTurnLimit(pending);
        for (int f = 0; f < 20; ++f)
            frame();
        players[0]->loop.setTurnLimit(-1);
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


} // namespace turnlooptest
