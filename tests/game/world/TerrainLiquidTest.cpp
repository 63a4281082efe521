#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/game/world/TerrainUpdateFixture.h"

namespace {

class LiquidTest : public TerrainTurnTest {
protected:
    void SetUp() override
    {
        TerrainTurnTest::SetUp();
        layFloor();
    }

    Block* water(int32_t x, int32_t y, int32_t z, uint8_t height, int32_t type = kWater)
    {
        Block* block = lay(type, x, y, z);
        block->setHeight(height);
        return block;
    }

    int heightAt(int32_t x, int32_t y, int32_t z) const
    {
        const Block* block = terrain->getBlockAt(x, y, z);
        return block ? block->height : -1;
    }
};

TEST_F(LiquidTest, WaterOverAGapPoursDownFirstAndOnWaterOnlyFillsIt)
{
    // (3, 2) over an empty (3, 1): one block below, nothing sideways.
    lay(kWood, 2, 1, 2);
    water(3, 2, 3, 35);
    terrain->liquidFlowQueue.clear();
    terrain->flowLiquidAt(3, 2, 3);
    EXPECT_EQ(typeAt(3, 1, 3), kWater);
    EXPECT_EQ(heightAt(3, 1, 3), 50);
    EXPECT_EQ(typeAt(4, 2, 3), -1);
    // The new block queued its own step.
    ASSERT_EQ(terrain->liquidFlowQueue.size(), 1u);
    EXPECT_EQ(terrain->liquidFlowQueue[0].y, 1.0f);

    // Resting on water: the water below becomes full and that is all.
    terrain->getBlockAt(3, 1, 3)->setHeight(35);
    terrain->flowLiquidAt(3, 2, 3);
    EXPECT_EQ(heightAt(3, 1, 3), 50);
    EXPECT_EQ(typeAt(4, 2, 3), -1);
}

TEST_F(LiquidTest, SpreadingFillsTheEightCellsAroundInTheTablesOrder)
{
    water(3, 1, 3, 35);
    terrain->flowLiquidAt(3, 1, 3);

    const std::vector<std::pair<int, int>> order = {{4, 3}, {4, 4}, {4, 2}, {2, 3},
                                                    {2, 2}, {2, 4}, {3, 4}, {3, 2}};
    int32_t previousId = -1;
    for (const auto& [x, z] : order) {
        SCOPED_TRACE(testing::Message() << x << "," << z);
        const Block* block = terrain->getBlockAt(x, 1, z);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getTypeId(), kWater);
        EXPECT_EQ(block->height, 35);
        EXPECT_GT(block->objectId, previousId);
        previousId = block->objectId;
    }
}

TEST_F(LiquidTest, ABlockedDirectionSkipsItsDiagonals)
{
    struct Case {
        const char* what;
        int32_t type;
        uint8_t height;
    };
    // In the +x and +z directions: (4, 4) is a diagonal of both and stays dry.
    for (const Case c : {Case{"wood", kWood, 50}, Case{"same water as high", kWater, 35},
                         Case{"other water", kDarkWater, 10}}) {
        SCOPED_TRACE(c.what);
        water(3, 1, 3, 35);
        for (auto [x, z] : {std::pair{4, 3}, std::pair{3, 4}}) {
            Block* block = lay(c.type, x, 1, z);
            block->setHeight(c.height);
        }
        terrain->flowLiquidAt(3, 1, 3);
        EXPECT_EQ(typeAt(4, 1, 4), -1);
        EXPECT_EQ(typeAt(4, 1, 2), kWater); // the -z direction's diagonal
        EXPECT_EQ(typeAt(2, 1, 4), kWater); // the -x direction's diagonal
        TearDown();
        SetUp();
    }

    // Lower water of the same type is raised to the source's level.
    water(3, 1, 3, 35);
    water(4, 1, 3, 10);
    terrain->flowLiquidAt(3, 1, 3);
    EXPECT_EQ(heightAt(4, 1, 3), 35);
}

TEST_F(LiquidTest, LevelZeroOnlyFallsAndTheWorldEdgeStillTriesDiagonals)
{
    // Level 0 over a gap still pours down ...
    lay(kWood, 2, 1, 3);
    water(3, 2, 3, 0);
    terrain->flowLiquidAt(3, 2, 3);
    EXPECT_EQ(typeAt(3, 1, 3), kWater);
    // ... but on a floor it spreads nowhere.
    water(5, 1, 5, 0);
    terrain->flowLiquidAt(5, 1, 5);
    for (auto [x, z] : {std::pair{6, 5}, std::pair{4, 5}, std::pair{5, 6}, std::pair{5, 4}})
        EXPECT_EQ(typeAt(x, 1, z), -1);

    // At the world's +x edge the +x cell is refused, the -x direction and its
    // diagonal inside the world fill, and +z fills.
    water(7, 1, 0, 35);
    terrain->flowLiquidAt(7, 1, 0);
    EXPECT_EQ(typeAt(6, 1, 0), kWater);
    EXPECT_EQ(typeAt(6, 1, 1), kWater);
    EXPECT_EQ(typeAt(7, 1, 1), kWater);
}

TEST_F(LiquidTest, AnEmptyCellFillsOnlyOnAFloorFromWaterOrIceBesideIt)
{
    // From ice: type 5 at the ice's height.
    lay(kIce, 4, 1, 3);
    terrain->flowLiquidAt(3, 1, 3);
    EXPECT_EQ(typeAt(3, 1, 3), kWater);
    EXPECT_EQ(heightAt(3, 1, 3), 42);

    // From dark water: its own type and level.
    water(6, 1, 1, 20, kDarkWater);
    terrain->flowLiquidAt(5, 1, 1);
    EXPECT_EQ(typeAt(5, 1, 1), kDarkWater);
    EXPECT_EQ(heightAt(5, 1, 1), 20);

    // No floor: nothing runs sideways into the hole, nor from above.
    water(1, 3, 1, 35);
    water(2, 2, 1, 35);
    terrain->flowLiquidAt(1, 2, 1);
    EXPECT_EQ(typeAt(1, 2, 1), -1);
}

TEST_F(LiquidTest, RemovingAWallLetsTheWaterInAtOnce)
{
    water(2, 1, 3, 35);
    lay(kWood, 3, 1, 3);
    terrain->removeBlockAt(3, 1, 3);
    EXPECT_EQ(typeAt(3, 1, 3), kWater);
    EXPECT_EQ(heightAt(3, 1, 3), 35);
}

TEST_F(LiquidTest, DrainsRemoveTheirTypeAndCarryItOn)
{
    struct Case {
        int32_t type;
        bool otherTypeStays;
        float firstQueuedX;
    };
    for (const Case& c : {Case{kDarkWater, true, 2.0f}, Case{-1, false, 4.0f}}) {
        SCOPED_TRACE(c.type);
        water(2, 1, 3, 35, kDarkWater);
        water(4, 1, 3, 35, kWater);
        water(3, 1, 3, 35, kDarkWater); // the call's own cell stays
        terrain->drainLiquidAround(3, 1, 3, c.type);
        EXPECT_EQ(typeAt(3, 1, 3), kDarkWater);
        EXPECT_EQ(typeAt(2, 1, 3), -1);
        EXPECT_EQ(typeAt(4, 1, 3) == kWater, c.otherTypeStays);
        ASSERT_FALSE(terrain->liquidDrainQueue.empty());
        EXPECT_EQ(terrain->liquidDrainQueue[0].x, c.firstQueuedX);
        for (const auto& entry : terrain->liquidDrainQueue)
            EXPECT_EQ(entry.type, static_cast<float>(c.type));
        // Liquid that goes starts no flow into its cell.
        EXPECT_TRUE(terrain->liquidFlowQueue.empty());
        TearDown();
        SetUp();
    }

    // A drain runs on by itself, one step a turn along a channel.
    for (int32_t x = 0; x < 8; ++x)
        water(x, 1, 5, 35, kDarkWater);
    terrain->drainLiquidAround(0, 1, 4, kDarkWater);
    EXPECT_EQ(typeAt(0, 1, 5), -1);
    for (int32_t turn = 1; turn < 8; ++turn) {
        terrain->updateTurn();
        EXPECT_EQ(typeAt(turn, 1, 5), -1) << turn;
        if (turn < 7) {
            EXPECT_EQ(typeAt(turn + 1, 1, 5), kDarkWater) << turn;
        }
    }
}

TEST_F(LiquidTest, EachQueueRunsTwentyStepsATurnFromTheFront)
{
    // Thirty steps that find no water take two turns: 20, then 10.
    for (int i = 0; i < 30; ++i) {
        terrain->liquidFlowQueue.push_back(CellCoords{static_cast<float>(i % 8), 5.0f, 1.0f});
        terrain->liquidDrainQueue.push_back(Terrain::LiquidDrain{static_cast<float>(i % 8), 5.0f, 1.0f, -1.0f});
    }
    terrain->liquidFlowQueue[20] = CellCoords{7.0f, 7.0f, 7.0f};
    terrain->liquidDrainQueue[20].z = 6.0f;
    terrain->updateTurn();
    ASSERT_EQ(terrain->liquidFlowQueue.size(), 10u);
    EXPECT_EQ(terrain->liquidFlowQueue[0].y, 7.0f);
    ASSERT_EQ(terrain->liquidDrainQueue.size(), 10u);
    EXPECT_EQ(terrain->liquidDrainQueue[0].z, 6.0f);
    terrain->updateTurn();
    EXPECT_TRUE(terrain->liquidFlowQueue.empty());
    EXPECT_TRUE(terrain->liquidDrainQueue.empty());

    // A step queued during a turn waits for the next one: a pour goes one cell a turn.
    lay(kWood, 2, 3, 3);
    water(3, 4, 3, 35);
    terrain->liquidFlowQueue.assign(1, CellCoords{3.0f, 4.0f, 3.0f});
    terrain->updateTurn();
    EXPECT_EQ(typeAt(3, 3, 3), kWater);
    EXPECT_EQ(typeAt(3, 2, 3), -1);
    terrain->updateTurn();
    EXPECT_EQ(typeAt(3, 2, 3), kWater);
}

}  // namespace
