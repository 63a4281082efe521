/*
 * Follows shafts, drills and a drill variant from placement through trickle payments to the payout
 * at the end of a wave. A mine keeps its interval, yield and rare chance as cached values and
 * refreshes them in its turn update when gameState.miningLayoutCount differs from its layoutStamp,
 * so most tests run one turn after building before they read or collect. The trickle pays single
 * units into the wallets and draws on the deposit below, while collect returns an amount that the
 * caller must release. In a stack of drills the bottom one does this work for all.
 */
#include <cmath>
#include <cstdlib>

#include "MiningTestWorld.h"
#include "game/blocks/LumberBlock.h"
#include "game/blocks/MiningBlock.h"
#include "game/world/GameSession.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kShaft = MiningBlock::kShaftType;
constexpr int32_t kDrill = MiningBlock::kDrillType;
constexpr int32_t kVariant = MiningBlock::kDrillVariantType;

using MiningTest = ProductionTest;

TEST_F(MiningTest, TricklePaysEveryWalletAtTheRateOfItsGround)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t groundType;
        int32_t minerals;
        float intervalFactor;
        const char* currency;
        float firstSeconds;
        float secondSeconds;
    };
    // Ground without minerals makes the interval five times as long: 18 seconds become 90 for a
    // shaft, and 10 become 50 for a drill. In the row with one mineral, the first payment after 18
    // seconds empties the deposit, so the second already takes 90.
    const Case cases[] = {
        {"shaft on a full deposit", kShaft, kDeposit, 300, 1.0f, "minerals", 18, 18},
        {"shaft on plain grass", kShaft, kGrass, 0, 1.0f, "minerals", 90, 90},
        {"shaft with a halved interval", kShaft, kDeposit, 300, 0.5f, "minerals", 9, 9},
        {"drill on a deposit", kDrill, kDeposit, 300, 1.0f, "minerals", 10, 10},
        {"drill on rock", kDrill, kRock, 0, 1.0f, "minerals", 50, 50},
        {"variant pays gold", kVariant, kDeposit, 300, 1.0f, "gold", 5, 5},
        {"the last mineral slows the shaft", kShaft, kDeposit, 1, 1.0f, "minerals", 18, 90},
        {"an empty deposit is no deposit", kShaft, kDeposit, 0, 1.0f, "minerals", 90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWorld();
        gameState.miningIntervalFactor = c.intervalFactor;
        ground(c.groundType, 3, 3, c.minerals);
        auto* mine = build<MiningBlock>(c.type, 3, 1, 3);
        ASSERT_NE(mine, nullptr);
        // The limit is more than twice the longest interval of 90 seconds, so a slow mine is
        // measured rather than cut off.
        const int32_t limit = 200 * kTurnsPerSecond;
        const int32_t first = turnsToNextPayment(mine, c.currency, limit);
        EXPECT_LE(std::abs(first - static_cast<int32_t>(c.firstSeconds * kTurnsPerSecond)), 1) << first;
        EXPECT_EQ(getWallet(0)->get(c.currency), 1);
        EXPECT_EQ(getWallet(1)->get(c.currency), 1);
        if (TerrainResourceBlock* deposit = depositAt(3, 3)) {
            // A deposit that starts empty still yields a payment but has nothing to give, so its
            // expected amount stops at 0 instead of going to -1.
            EXPECT_EQ(deposit->getMineralAmount(), std::max(c.minerals - 1, 0));
        }
        // Counting restarts at the first payment, so this is the gap between the two and not the
        // total time.
        const int32_t second = turnsToNextPayment(mine, c.currency, limit);
        EXPECT_LE(std::abs(second - static_cast<int32_t>(c.secondSeconds * kTurnsPerSecond)), 1) << second;
        EXPECT_EQ(getWallet(1)->get(c.currency), 2);
    }
}

TEST_F(MiningTest, NothingTricklesUnpoweredStoppedOrHoldingAnItem)
{
    ground(kDeposit, 3, 3);
    auto* mine = build<MiningBlock>(kShaft, 3, 1, 3);
    ASSERT_NE(mine, nullptr);
    // Twenty seconds are just over the shaft's 18-second interval on a deposit: long enough for a
    // payment to show, too short for a second.
    const int32_t enough = 20 * kTurnsPerSecond;

    mine->powerObject->setReceived(0.0f);
    runTurns(mine, enough);
    EXPECT_EQ(getWallet(0)->get("minerals"), 0);
    // Turns without power add no progress, so a mine cannot save them up and pay as soon as power
    // returns.
    EXPECT_EQ(mine->progress, 0.0f);
    EXPECT_EQ(mine->collect(nullptr), nullptr);

    mine->powerObject->setReceived(1.0f);
    gameState.miningRuns = false;
    runTurns(mine, enough);
    EXPECT_EQ(getWallet(0)->get("minerals"), 0);

    gameState.miningRuns = true;
    // An item waiting in the block holds up the trickle until it is cleared, and the deposit is
    // not drawn on meanwhile.
    mine->setProducedItem(new GameCurrencyAmount());
    runTurns(mine, enough);
    EXPECT_EQ(getWallet(0)->get("minerals"), 0);
    EXPECT_EQ(depositAt(3, 3)->getMineralAmount(), 300);

    mine->setProducedItem(nullptr);
    runTurns(mine, enough);
    EXPECT_EQ(getWallet(0)->get("minerals"), 1);
}

TEST_F(MiningTest, WavePayoutTakesFromTheDepositAndNeverLessThanAFifth)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t groundType;
        int32_t minerals;
        int32_t difficulty;
        int32_t paid;
        int32_t left; // -1: no deposit
        float intervalAfter;
    };
    // A shaft's full payout of 20 is limited by what the deposit holds, but does not fall below a
    // fifth. A deposit of 5 therefore pays 5 and is left at 0, and grass pays 4. The easier
    // difficulty raises the full payout to 30, leaving 270 of 300.
    const Case cases[] = {
        {"shaft on a deposit of 5", kShaft, kDeposit, 5, DifficultyNormal, 5, 0, 90},
        {"shaft on a full deposit", kShaft, kDeposit, 300, DifficultyNormal, 20, 280, 18},
        {"drill on plain rock", kDrill, kRock, 0, DifficultyNormal, 5, -1, 50},
        {"shaft on grass", kShaft, kGrass, 0, DifficultyNormal, 4, -1, 90},
        {"shaft on the easier difficulty", kShaft, kDeposit, 300, DifficultyEasier, 30, 270, 18},
        {"variant pays minerals at the wave", kVariant, kDeposit, 300, DifficultyNormal, 50, 250, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWorld();
        difficulty = c.difficulty;
        ground(c.groundType, 2, 2, c.minerals);
        auto* mine = build<MiningBlock>(c.type, 2, 1, 2);
        ASSERT_NE(mine, nullptr);
        // One turn lets the mine work out its yield for this ground before it is collected from.
        runTurns(mine, 1);
        GameCurrencyAmount* paid = mine->collect(nullptr);
        ASSERT_NE(paid, nullptr);
        EXPECT_EQ(paid->get("minerals"), c.paid);
        // The variant trickles gold, but its wave payout is in minerals, so gold stays at 0 for it
        // too.
        EXPECT_EQ(paid->get("gold"), 0);
        paid->release(1);
        if (c.left >= 0) {
            EXPECT_EQ(depositAt(2, 2)->getMineralAmount(), c.left);
        }
        // No turn runs after collect, so the payout itself must refresh the interval: emptying the
        // deposit of 5 moves the shaft to 90 seconds at once.
        EXPECT_FLOAT_EQ(mine->interval, c.intervalAfter);
    }
    difficulty = DifficultyEasier;
    ground(kGrass, 5, 5);
    auto* easier = build<MiningBlock>(kShaft, 5, 1, 5);
    // No turn is run for this shaft, so its base values must already follow the difficulty that
    // was set before it was built.
    ASSERT_NE(easier, nullptr);
    EXPECT_FLOAT_EQ(easier->baseRareChance, 0.025f);
    EXPECT_EQ(easier->baseYield, 30);
}

TEST_F(MiningTest, TheRareMineralIsOneCountedSynchronisedDraw)
{
    gameState.chosenTerrainType = 0;
    const std::string rare = getRareMineralForTerrainType(0);
    ASSERT_FALSE(rare.empty());
    ground(kDeposit, 2, 2);
    ground(kDeposit, 4, 4);
    auto* shaft = build<MiningBlock>(kShaft, 2, 1, 2);
    auto* variant = build<MiningBlock>(kVariant, 4, 1, 4);
    ASSERT_TRUE(shaft && variant);
    // The first turn fills in the rare chance, so it has to come before the cases write their own
    // value over it.
    runTurns(shaft, 1);
    runTurns(variant, 1);

    struct Case {
        MiningBlock* mine;
        float chance; // < 0: the block's own
        int32_t draws;
        int32_t rare; // -1: either
    };
    // A chance of 0 skips the draw, while a chance of 1 still makes one although its outcome is
    // certain. The number of draws matters as much as the result, because one more or fewer shifts
    // every later value of a synchronised sequence.
    const Case cases[] = {{shaft, -1.0f, 1, -1}, {variant, -1.0f, 0, 0}, {shaft, 1.0f, 1, 1}, {shaft, 0.0f, 0, 0}};
    for (const Case& c : cases) {
        if (c.chance >= 0.0f)
            c.mine->rareChance = c.chance;
        // The counter is compared as a difference, since earlier steps may have drawn as well.
        const int32_t before = srands;
        GameCurrencyAmount* paid = c.mine->collect(nullptr);
        ASSERT_NE(paid, nullptr);
        EXPECT_EQ(srands - before, c.draws);
        if (c.rare >= 0) {
            EXPECT_EQ(paid->get(rare), c.rare);
        }
        paid->release(1);
    }

    // The same seed gives the same payouts.
    auto payouts = [&] {
        seedSyncedRandom(99);
        std::vector<int32_t> got;
        for (int i = 0; i < 20; ++i) {
            shaft->rareChance = 0.5f;
            GameCurrencyAmount* paid = shaft->collect(nullptr);
            // Only the rare count is recorded. The deposit runs down across both series, so the
            // mineral amounts could differ even with the same seed.
            got.push_back(paid->get(rare));
            paid->release(1);
        }
        return got;
    };
    const std::vector<int32_t> first = payouts();
    EXPECT_EQ(payouts(), first);
    // Both outcomes must occur, otherwise two equal series would say nothing about the seed.
    EXPECT_GT(std::count(first.begin(), first.end(), 1), 0);
    EXPECT_GT(std::count(first.begin(), first.end(), 0), 0);
}

TEST_F(MiningTest, PlacementRulesAndTheThreeDrillStack)
{
    ground(kGrass, 1, 1);
    ground(kWoodBlock, 2, 2);
    ground(kDeposit, 3, 3);
    ASSERT_NE(build<MiningBlock>(kShaft, 1, 1, 1), nullptr);

    // The stack on the deposit: three drills, and a fourth is refused.
    for (int32_t y = 1; y <= 3; ++y)
        ASSERT_NE(build<MiningBlock>(kDrill, 3, y, 3), nullptr) << y;
    EXPECT_EQ(build<MiningBlock>(kDrill, 3, 4, 3), nullptr);
    deleteQueuedBlocks();

    // These three blocks are never placed. They only answer canBeAddedAt, so the world stays the
    // same for every row.
    auto* probe = static_cast<MiningBlock*>(createBlock(terrain, kDrill, 1, 0));
    auto* shaft = static_cast<MiningBlock*>(createBlock(terrain, kShaft, 1, 0));
    auto* variant = static_cast<MiningBlock*>(createBlock(terrain, kVariant, 1, 0));
    struct Case {
        const char* what;
        MiningBlock* block;
        int32_t x, y, z;
        bool allowed;
    };
    // The rule looks at what lies below and not at whether the cell itself is free: the shaft on
    // the deposit is allowed at (3, 1, 3), where a drill already stands. For drills the height
    // counts as well, so row 3 with two drills beneath is allowed and row 4 with three is not.
    const Case cases[] = {
        {"drill on grass", probe, 1, 1, 1, true},      {"drill on a building block", probe, 2, 1, 2, false},
        {"drill on one drill", probe, 3, 2, 3, true},  {"drill on two drills", probe, 3, 3, 3, true},
        {"drill on three drills", probe, 3, 4, 3, false}, {"drill on a shaft", probe, 1, 2, 1, false},
        {"drill on nothing", probe, 5, 1, 5, false},   {"shaft on a deposit", shaft, 3, 1, 3, true},
        {"shaft on a drill", shaft, 3, 2, 3, false},   {"shaft on a building block", shaft, 2, 1, 2, false},
        {"variant on grass", variant, 1, 1, 1, true},  {"variant on nothing", variant, 6, 3, 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.block->canBeAddedAt(c.x, c.y, c.z), c.allowed) << c.what;
    // The loose blocks sit in no cell, so removing cells would not reach them and they are marked
    // here.
    for (Block* block : {static_cast<Block*>(probe), static_cast<Block*>(shaft), static_cast<Block*>(variant)})
        block->markForDeletion(false);
}

TEST_F(MiningTest, TheBottomDrillWorksForItsStack)
{
    ground(kDeposit, 3, 3);
    MiningBlock* drills[3] = {};
    for (int32_t y = 1; y <= 3; ++y)
        drills[y - 1] = build<MiningBlock>(kDrill, 3, y, 3);
    ASSERT_TRUE(drills[0] && drills[1] && drills[2]);
    MiningBlock* bottom = drills[0];

    // Only the bottom drill takes a turn, yet the values of the two above are checked afterwards,
    // so it must write its results into them.
    runTurns(bottom, 1);
    // A lone drill on a deposit needs 10 seconds; three together bring the interval down to 7.
    EXPECT_FLOAT_EQ(bottom->interval, 7.0f);
    EXPECT_FLOAT_EQ(bottom->yield, 36.4f);
    EXPECT_FLOAT_EQ(bottom->rareChance, 0.15f);
    for (MiningBlock* above : {drills[1], drills[2]}) {
        EXPECT_EQ(above->yield, bottom->yield);
        EXPECT_EQ(above->rareChance, bottom->rareChance);
    }
    GameCurrencyAmount* paid = bottom->collect(nullptr);
    // The yield of 36.4 is paid as a whole number, dropping the fraction.
    EXPECT_EQ(paid->get("minerals"), 36);
    paid->release(1);

    // The upper drills never trickle on their own.
    runTurns(drills[1], 30 * kTurnsPerSecond);
    // Thirty seconds would hold four of the stack's 7-second intervals, so an upper drill that
    // paid on its own would show in the wallet.
    runTurns(drills[2], 30 * kTurnsPerSecond);
    EXPECT_EQ(getWallet(0)->get("minerals"), 0);

    // One unpowered drill above stops the whole stack.
    drills[2]->powerObject->setReceived(0.0f);
    runTurns(bottom, 30 * kTurnsPerSecond);
    EXPECT_EQ(getWallet(0)->get("minerals"), 0);
    drills[2]->powerObject->setReceived(1.0f);
    // A full 7 seconds pass after the power returns, so the stopped turns were not credited to the
    // stack.
    EXPECT_LE(std::abs(turnsToNextPayment(bottom, "minerals", 20 * kTurnsPerSecond) - 7 * kTurnsPerSecond), 1);
}

TEST_F(MiningTest, EveryChangeOfTheMiningLayoutMakesTheBlocksRecomputeOnce)
{
    ground(kDeposit, 3, 3);
    int32_t count = gameState.miningLayoutCount;
    // Whether the count rose since the last look.
    auto rose = [&count] {
        // Each call also moves the remembered count forward, so it reports only changes since the
        // previous call, and the order of the checks below matters.
        const bool up = gameState.miningLayoutCount > count;
        count = gameState.miningLayoutCount;
        return up;
    };
    auto* shaft = build<MiningBlock>(kShaft, 3, 1, 3);
    ASSERT_NE(shaft, nullptr);
    EXPECT_TRUE(rose());
    runTurns(shaft, 1);
    EXPECT_EQ(shaft->layoutStamp, gameState.miningLayoutCount);
    EXPECT_FLOAT_EQ(shaft->interval, 18.0f);

    // The emptied deposit is noticed only when the layout changes.
    depositAt(3, 3)->setMineralAmount(0);
    // Setting the amount from outside does not raise the count, so the cached 18 seconds remain. A
    // mine that takes the last mineral itself slows down at once.
    runTurns(shaft, 1);
    EXPECT_FLOAT_EQ(shaft->interval, 18.0f);
    EXPECT_FALSE(rose());

    ground(kGrass, 6, 6);
    // Laying plain ground leaves the count alone; it is the mine built on it next that raises it.
    EXPECT_FALSE(rose());
    auto* other = build<MiningBlock>(kShaft, 6, 1, 6);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(rose());
    runTurns(shaft, 1);
    // A mine built elsewhere is enough to make this shaft look at its ground again, and now it
    // finds the deposit empty.
    EXPECT_FLOAT_EQ(shaft->interval, 90.0f);
    EXPECT_EQ(shaft->layoutStamp, gameState.miningLayoutCount);

    // Moving and leaving the world count too; a block without a world never does.
    ASSERT_TRUE(terrain->moveBlock(other, 6, 2, 6));
    EXPECT_TRUE(rose());
    terrain->removeBlock(other);
    EXPECT_TRUE(rose());
    deleteQueuedBlocks();
    // The removal has already been counted, so deleting the queued block must not count it a
    // second time.
    EXPECT_FALSE(rose());
    EXPECT_TRUE(hasBlockClass(kShaft));
    EXPECT_FALSE(rose());
}

TEST_F(MiningTest, AShaftWithoutGroundDestroysItselfButADrillWaits)
{
    ground(kGrass, 2, 2);
    ground(kGrass, 4, 4);
    auto* shaft = build<MiningBlock>(kShaft, 2, 1, 2);
    auto* drill = build<MiningBlock>(kDrill, 4, 1, 4);
    ASSERT_TRUE(shaft && drill);
    terrain->removeBlockAt(2, 0, 2);
    terrain->removeBlockAt(4, 0, 4);
    // Both blocks lose their ground in the same way and get one turn each, so the different
    // outcome comes from their type alone.
    runTurns(shaft, 1);
    runTurns(drill, 1);
    EXPECT_TRUE(shaft->dead);
    EXPECT_EQ(terrain->getBlockAt(2, 1, 2), nullptr);
    EXPECT_FALSE(drill->dead);
    EXPECT_EQ(terrain->getBlockAt(4, 1, 4), drill);
}

TEST_F(MiningTest, AnAttackWarnsAtMostEveryNineSeconds)
{
    ground(kGrass, 2, 2);
    auto* shaft = build<MiningBlock>(kShaft, 2, 1, 2);
    ASSERT_NE(shaft, nullptr);
    // The time is static and shared by all mining blocks, so it is reset to keep an earlier
    // warning from silencing the first hit.
    MiningBlock::lastMiningWarningTime = 0;
    shaft->takeDamageAt(0, 10.0f, -1.0f, -1.0f, -1.0f);
    shaft->takeDamageAt(0, 10.0f, -1.0f, -1.0f, -1.0f);
    EXPECT_EQ(shaft->hp, 100.0f);
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "One of your mining blocks is under attack!");
    // Moving the stored time back stands in for waiting, so the next hit falls outside the quiet
    // period.
    MiningBlock::lastMiningWarningTime -= MiningBlock::kWarningSeconds;
    shaft->takeDamageAt(0, 10.0f, -1.0f, -1.0f, -1.0f);
    EXPECT_EQ(top.messages.size(), 2u);
}

TEST_F(MiningTest, TheEndOfASurvivalWaveCollectsFromMinesAndMills)
{
    startNewGame(GameModeSurvival);
    // The new game chose the local team: the world and its grid come after.
    freshWorld();
    gameState.chosenTerrainType = 0;
    gameScreenShown = true;
    ground(kDeposit, 2, 2);
    ground(kGrass, 4, 4);
    ground(kGrass, 6, 6);
    auto* shaft = build<MiningBlock>(kShaft, 2, 1, 2);
    ASSERT_NE(shaft, nullptr);
    // The shaft needs this turn to have its yield ready before the wave ends.
    runTurns(shaft, 1);
    putDirect(kTrunk, 4, 1, 4);
    ASSERT_NE(build<LumberBlock>(LumberBlock::kLumberMillType, 4, 1, 4), nullptr);
    // An unpowered mine of the team pays nothing.
    auto* idle = build<MiningBlock>(kShaft, 6, 1, 6);
    ASSERT_NE(idle, nullptr);
    idle->powerObject->setReceived(0.0f);

    completeWave();
    // The 20 come from the powered shaft alone. The idle one on grass would have added 4, a fifth
    // of the full payout.
    EXPECT_EQ(getWaveLoot().get("minerals"), 20);
    EXPECT_EQ(getWaveLoot().get("wood"), 100);
    // The wave payout is drawn from the deposit like any other collect: 300 less 20 leaves 280.
    EXPECT_EQ(depositAt(2, 2)->getMineralAmount(), 280);
}

} // namespace
