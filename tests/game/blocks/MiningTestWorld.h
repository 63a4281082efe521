#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameSessionTestFixture.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

// Keeps the transient messages instead of showing them.
class MessageRecordingTopLayer : public TopLayer {
public:
    LabelBox* showMessageDefault(const std::string& text, int32_t, float) override
    {
        messages.push_back(text);
        return nullptr;
    }
    std::vector<std::string> messages;
};

// A built world of 8 cells a side as the current world layer, empty but for
// a power block of the local team, the game's currencies registered, wallets for players 0 and 1, and the top
// layer recording messages.
class ProductionTest : public GameSessionTest {
protected:
    static constexpr int32_t kGrass = 9;
    static constexpr int32_t kRock = 14;
    static constexpr int32_t kTrunk = 17;
    static constexpr int32_t kLeaves = 21;
    static constexpr int32_t kWoodBlock = 24;
    static constexpr int32_t kPowerBlock = 70;
    static constexpr int32_t kDeposit = 80;
    static constexpr int32_t kTurnsPerSecond = 30;

    void SetUp() override
    {
        GameSessionTest::SetUp();
        freshWorld();
        previousTop = topLayer;
        topLayer = &top;
        lumberRuns = true;
    }

    void TearDown() override
    {
        topLayer = previousTop;
        lumberRuns = false;
        world.reset();
        GameSessionTest::TearDown();
    }

    void freshWorld()
    {
        world.reset();
        deleteQueuedBlocks();
        world = std::make_unique<SessionWorld>(8);
        terrain = world->terrain;
        terrain->notBuilt = 0;
        // A power block of the local team in the corner reaches every cell.
        ground(kGrass, 0, 0);
        terrain->createBlockAt(kPowerBlock, 0, 1, 0, gameState.localTeam, 0);
        clearWallets();
        setWallet(0, nullptr);
        setWallet(1, nullptr);
    }

    // Ground of a type at (x, 0, z); a deposit holding the minerals given.
    Block* ground(int32_t type, int32_t x, int32_t z, int32_t minerals = 300)
    {
        Block* block = terrain->createBlockAt(type, x, 0, z, 0, 255);
        if (auto* deposit = dynamic_cast<TerrainResourceBlock*>(block))
            deposit->setMineralAmount(minerals);
        return block;
    }

    // Straight into the grid, past the placement rules.
    Block* putDirect(int32_t type, int32_t x, int32_t y, int32_t z)
    {
        Block* block = createBlock(terrain, type, 0, 255);
        block->moveToCell(x, y, z);
        terrain->setCellBlock(block, x, y, z);
        return block;
    }

    TerrainResourceBlock* depositAt(int32_t x, int32_t z)
    {
        return dynamic_cast<TerrainResourceBlock*>(terrain->getBlockAt(x, 0, z));
    }

    // Through the placement rules, for the local team (and so on its grid).
    template <class T>
    T* build(int32_t type, int32_t x, int32_t y, int32_t z)
    {
        return dynamic_cast<T*>(terrain->createBlockAt(type, x, y, z, gameState.localTeam, 0));
    }

    static void runTurns(Block* block, int32_t turns)
    {
        for (int32_t i = 0; i < turns; ++i)
            block->updateTurn();
    }

    // Turns until wallet 0 holds more of the currency than it did, at most limit.
    static int32_t turnsToNextPayment(Block* block, const std::string& currency, int32_t limit)
    {
        const int32_t before = getWallet(0)->get(currency);
        for (int32_t turn = 1; turn <= limit; ++turn) {
            block->updateTurn();
            if (getWallet(0)->get(currency) > before)
                return turn;
        }
        return -1;
    }

    std::unique_ptr<SessionWorld> world;
    Terrain* terrain = nullptr;
    MessageRecordingTopLayer top;
    TopLayer* previousTop = nullptr;
};
