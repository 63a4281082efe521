/*
 * Checks where a lumber mill may be built and what it then pays. A mill takes the place of a
 * trunk, trickles wood into both wallets as its turns run, and hands out a separate amount through
 * collect. Both kinds of income stop when it has no power.
 */
#include <cstdlib>

#include "MiningTestWorld.h"
#include "game/blocks/LumberBlock.h"
#include "game/world/GameSession.h"

namespace {

constexpr int32_t kMill = LumberBlock::kLumberMillType;

using LumberTest = ProductionTest;

TEST_F(LumberTest, AMillIsBuiltOnlyIntoATrunkStandingOnNaturalGround)
{
    struct Case {
        const char* what;
        int32_t below; // 0: nothing
        int32_t here;  // 0: nothing
        bool built;
    };
    // Both cells count: the one being built into must hold a trunk and the one below natural
    // ground. The rows that fail break one condition at a time, so a trunk on a trunk is refused
    // although the cell itself would do.
    const Case cases[] = {
        {"trunk on grass", kGrass, kTrunk, true},
        {"trunk on a deposit", kDeposit, 20, true},
        {"trunk on a trunk", kTrunk, kTrunk, false},
        {"trunk on a building block", kWoodBlock, kTrunk, false},
        {"leaves on grass", kGrass, kLeaves, false},
        {"empty cell over grass", kGrass, 0, false},
        {"trunk over nothing", 0, kTrunk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWorld();
        if (c.below)
            putDirect(c.below, 3, 1, 3);
        if (c.here)
            putDirect(c.here, 3, 2, 3);
        // Something solid to hold the cell up, away from the rule's cells.
        putDirect(kWoodBlock, 4, 2, 3);
        auto* mill = build<LumberBlock>(kMill, 3, 2, 3);
        EXPECT_EQ(mill != nullptr, c.built);
        if (mill) {
            EXPECT_EQ(terrain->getBlockAt(3, 2, 3), mill);
        }
        deleteQueuedBlocks();
    }
}

TEST_F(LumberTest, APoweredMillTricklesTenWoodEveryTenSeconds)
{
    putDirect(kGrass, 3, 0, 3);
    putDirect(kTrunk, 3, 1, 3);
    auto* mill = build<LumberBlock>(kMill, 3, 1, 3);
    ASSERT_NE(mill, nullptr);
    EXPECT_EQ(mill->getKind(), BlockKindLumber);
    EXPECT_EQ(mill->maxHp, 20.0f);
    // The limit is twice the expected wait, so a late payment shows up as a wrong count and a
    // missing one as -1. One turn either way is tolerated.
    const int32_t first = turnsToNextPayment(mill, "wood", 20 * kTurnsPerSecond);
    EXPECT_LE(std::abs(first - 10 * kTurnsPerSecond), 1) << first;
    EXPECT_EQ(getWallet(0)->get("wood"), LumberBlock::kTrickleWood);
    EXPECT_EQ(getWallet(1)->get("wood"), LumberBlock::kTrickleWood);
    const int32_t second = turnsToNextPayment(mill, "wood", 20 * kTurnsPerSecond);
    EXPECT_LE(std::abs(second - 10 * kTurnsPerSecond), 1) << second;

    GameCurrencyAmount* paid = mill->collect(nullptr);
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->get("wood"), 100);
    // Collected amounts belong to the caller, who has to release them.
    paid->release(1);

    // Stopped, unpowered: nothing either way.
    lumberRuns = false;
    mill->updateTurn();
    // The baseline is read after one stopped turn, so the later comparison covers only turns in
    // which nothing may be paid.
    const int32_t wood = getWallet(0)->get("wood");
    EXPECT_EQ(turnsToNextPayment(mill, "wood", 20 * kTurnsPerSecond), -1);
    lumberRuns = true;
    // Running is switched back on first, so the missing power alone has to hold the payment back.
    mill->powerObject->setReceived(0.0f);
    EXPECT_EQ(turnsToNextPayment(mill, "wood", 20 * kTurnsPerSecond), -1);
    EXPECT_EQ(getWallet(0)->get("wood"), wood);
    EXPECT_EQ(mill->collect(nullptr), nullptr);
}

} // namespace
