/*
 * Checks how blocks that lose their hold leave the terrain grid, drop, and then land, break or get
 * removed. While a block falls it sits in terrain->fallingBlocks and in no cell: startBlockFalling
 * makes that switch and landFallingBlock puts the block back into a cell. Some tests take the
 * whole path, from removing a support through updateTurn, which checks support, to
 * runUntilSettled. Others place blocks and characters by hand and make a single
 * updateFallingBlocks or landFallingBlock call, so that exact speeds, hit points and cells can be
 * compared. Cells are 50 units wide and downward speeds are negative.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/blocks/BlockStructure.h"
#include "game/characters/TerrainCharacter.h"
#include "tests/game/world/TerrainUpdateFixture.h"

namespace {

class FallingTest : public TerrainTurnTest {
protected:
    // A block laid in the air and already falling, moved by hand to a corner height.
    Block* fallingAt(int32_t x, int32_t y, int32_t z, float speed)
    {
        lay(kWood, x, y, z);
        // The pointer has to be fetched before the fall starts, because starting it empties the
        // cell and a later lookup would return null.
        Block* block = terrain->getBlockAt(x, y, z);
        terrain->startBlockFalling(x, y, z, speed);
        return block;
    }

    // Places a character by hand, with its occupied cell set to match its position, and adds it to
    // the terrain's list. Coordinates are expected to be non-negative, since the cast truncates
    // toward zero: 175 / 50 = 3.5 gives cell 3.
    TerrainCharacter* characterAt(float x, float y, float z)
    {
        auto* character = new TerrainCharacter();
        character->terrain = terrain;
        character->x = x;
        character->y = y;
        character->z = z;
        character->setOccupiedCell(-1, static_cast<float>(static_cast<int>(x / 50)),
                                   static_cast<float>(static_cast<int>(y / 50)), static_cast<float>(static_cast<int>(z / 50)));
        terrain->characters.push_back(character);
        return character;
    }
};

TEST_F(FallingTest, ATowerWithoutItsBaseFallsTopFirstAndLandsOnTheGround)
{
    layFloor();
    layColumn(3, 3, 1, 4);
    std::vector<Block*> tower;
    // Pointers are kept from before the collapse so that the later checks can tell which block
    // landed where, not just that some wood did.
    for (int32_t y = 2; y <= 4; ++y)
        tower.push_back(terrain->getBlockAt(3, y, 3));

    terrain->removeBlockAt(3, 1, 3);
    // The support check waits for the turn.
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    terrain->updateTurn();
    // Started from the last cell the search reached back to the one beside the gap.
    const std::vector<Block*> expected = {tower[2], tower[1], tower[0]};
    EXPECT_EQ(std::vector<Block*>(terrain->fallingBlocks.begin(), terrain->fallingBlocks.end()), expected);
    for (int32_t y = 1; y <= 4; ++y)
        EXPECT_EQ(terrain->getBlockAt(3, y, 3), nullptr) << y;

    runUntilSettled(200);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    // Each block ends exactly one cell lower, in its old order: tower[0] goes from height 2 to 1,
    // tower[2] from 4 to 3. The same objects return to the grid, with the falling flag and speed
    // reset.
    EXPECT_EQ(terrain->getBlockAt(3, 1, 3), tower[0]);
    EXPECT_EQ(terrain->getBlockAt(3, 2, 3), tower[1]);
    EXPECT_EQ(terrain->getBlockAt(3, 3, 3), tower[2]);
    EXPECT_EQ(terrain->getBlockAt(3, 4, 3), nullptr);
    for (const Block* block : tower) {
        EXPECT_FALSE(block->falling);
        EXPECT_EQ(block->fallSpeed, 0.0f);
        EXPECT_FALSE(block->isMarkedForDeletion());
    }
}

TEST_F(FallingTest, WhatHoldsOnToGroundedBlocksStaysAndFloatingWorldsNeverFall)
{
    layFloor();
    // (3, 1) hangs on (4, 1) by its side once its own ground goes.
    lay(kWood, 3, 1, 3);
    lay(kWood, 4, 1, 3);
    // Only the floor cell under (3, 1) goes. The neighbour at (4, 1) still stands on its own floor
    // cell, so support has to pass sideways through it.
    terrain->removeBlockAt(3, 0, 3);
    runTurns(3);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    EXPECT_EQ(typeAt(3, 1, 3), kWood);

    // Set before the column loses its base, since the turns that follow would otherwise bring the
    // two upper blocks down as in the tower test.
    terrain->floatingBlocks = true;
    layColumn(6, 6, 1, 3);
    terrain->removeBlockAt(6, 1, 6);
    runTurns(3);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    EXPECT_EQ(typeAt(6, 2, 6), kWood);
    EXPECT_EQ(typeAt(6, 3, 6), kWood);
}

TEST_F(FallingTest, ALowAttachLevelBelowDoesNotHoldNorLandAndTradesHits)
{
    layFloor();
    Block* target = lay(kWood, 3, 1, 3);
    layColumn(2, 3, 1, 3);
    Block* hanging = lay(kWood, 3, 3, 3);
    // A level of 2 on the bottom face is too low to hold or to land on. The cell below is empty
    // too, so the block drops through height 2 before it meets the target at height 1.
    hanging->getFace(FaceBottom)->attachLevel = 2;
    const float targetHp = target->hp;

    // Its only hold was the column beside it.
    terrain->removeBlockAt(2, 3, 3);
    terrain->updateTurn();
    ASSERT_TRUE(hanging->falling);

    runUntilSettled(200);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    EXPECT_NE(terrain->getBlockAt(3, 2, 3), hanging);
    EXPECT_TRUE(hanging->isMarkedForDeletion());
    EXPECT_TRUE(target->dead || target->hp < targetHp);
}

TEST_F(FallingTest, ABlockFallingIntoAnotherThatDoesNotHoldItTradesHitPoints)
{
    struct Case {
        const char* what;
        float fallingHp, fallingMax, struckMax;
        float fallingHpAfter, struckHpAfter; // -1: destroyed
    };
    // Traced with the struck block at 70: a falling 80 keeps 80 - 70 = 10 and destroys it, while a
    // falling 30 breaks and leaves 70 - 30 = 40. A maximum of 0 marks a block as indestructible:
    // it keeps its hit points unchanged and the other block is destroyed even when it has more, as
    // with 80 against 70.
    for (const Case c : {Case{"each takes the other's hit points", 80.0f, 100.0f, 100.0f, 10.0f, -1.0f},
                         Case{"the weaker falling block breaks", 30.0f, 100.0f, 100.0f, -1.0f, 40.0f},
                         Case{"an indestructible block ends the falling one", 80.0f, 100.0f, 0.0f, -1.0f, 70.0f},
                         Case{"an indestructible falling block ends the other", 30.0f, 0.0f, 100.0f, 30.0f, -1.0f}}) {
        SCOPED_TRACE(c.what);
        layFloor();
        Block* struck = lay(kWood, 3, 1, 3);
        // The low level on the top face rules out a normal landing, which would otherwise put the
        // falling block in the cell above without any exchange of hit points.
        struck->getFace(FaceTop)->attachLevel = 2;
        struck->maxHp = c.struckMax;
        struck->hp = 70.0f;
        Block* falling = fallingAt(3, 4, 3, -5.0f);
        falling->maxHp = c.fallingMax;
        falling->hp = c.fallingHp;
        // Translating by target minus current corner sets an absolute height. 60 / 50 falls in
        // cell 1, where the struck block is.
        falling->translate(0.0f, 60.0f - falling->corner.y, 0.0f); // inside the struck block's cell

        terrain->updateFallingBlocks();
        for (const auto& [block, after] : {std::pair{falling, c.fallingHpAfter}, std::pair{struck, c.struckHpAfter}}) {
            EXPECT_EQ(block->isMarkedForDeletion(), after < 0.0f);
            if (after >= 0.0f) {
                EXPECT_EQ(block->hp, after);
            }
        }
        EXPECT_EQ(terrain->getBlockAt(3, 1, 3) == struck, c.struckHpAfter >= 0.0f);
        EXPECT_NE(terrain->getBlockAt(3, 2, 3), falling);
        // Rebuilds the world by hand so that no case sees blocks left by the one before. The
        // framework's own final TearDown then pairs with the last SetUp. Block pointers from this
        // pass must not be used after this point.
        TearDown();
        SetUp();
    }
}

TEST_F(FallingTest, StartingToFallLeavesTheGridAndPushesTheCharacterInTheCell)
{
    layFloor();
    Block* block = lay(kWood, 3, 2, 3);
    lay(kWood, 3, 1, 3);
    // Heights 100 and 110 both truncate to cell 2, so this character and the pinned one share the
    // block's cell. The one at x = 225 is in column 4 and must stay untouched.
    TerrainCharacter* inCell = characterAt(175.0f, 100.0f, 175.0f);
    TerrainCharacter* pinned = characterAt(175.0f, 110.0f, 175.0f);
    pinned->setImmobilized(true);
    TerrainCharacter* beside = characterAt(225.0f, 100.0f, 175.0f);
    // Laying blocks may already have filled the queue and set the flag, so both are reset to make
    // sure that what is checked below comes from startBlockFalling alone.
    terrain->supportQueue.clear();
    terrain->walkabilityChanged = false;

    terrain->startBlockFalling(3, 2, 3, -7.0f);
    EXPECT_TRUE(block->falling);
    EXPECT_EQ(block->fallSpeed, -7.0f);
    EXPECT_EQ(terrain->getBlockAt(3, 2, 3), nullptr);
    EXPECT_EQ(terrain->fallingBlocks.back(), block);
    EXPECT_TRUE(terrain->walkabilityChanged);
    ASSERT_EQ(terrain->supportQueue.size(), 1u);
    EXPECT_EQ(terrain->supportQueue[0].y, 2.0f);
    EXPECT_EQ(inCell->velocity.y, -7.0f);
    EXPECT_EQ(pinned->velocity.y, 0.0f);
    EXPECT_EQ(beside->velocity.y, 0.0f);

    // Already falling: nothing more happens.
    terrain->startBlockFalling(3, 2, 3, -20.0f);
    EXPECT_EQ(block->fallSpeed, -7.0f);
    EXPECT_EQ(terrain->fallingBlocks.size(), 1u);
}

TEST_F(FallingTest, APlaceholderCellFallsAsABlockOfItsOwn)
{
    Block* shared = terrain->getPlaceholderBlock(kGrass);
    ASSERT_NE(shared, nullptr);
    terrain->setCellBlock(shared, 3, 0, 3);

    // A placeholder is one block object that cells can share, while the falling flag and speed are
    // stored in the block itself. The fall therefore needs a separate block of the same type, and
    // the shared one must stay unchanged.
    terrain->startBlockFalling(3, 0, 3, 0.0f);
    ASSERT_EQ(terrain->fallingBlocks.size(), 1u);
    Block* fallen = terrain->fallingBlocks.front();
    EXPECT_NE(fallen, shared);
    EXPECT_EQ(fallen->getTypeId(), kGrass);
    EXPECT_FALSE(fallen->placeholder);
    EXPECT_FALSE(shared->falling);
    EXPECT_EQ(terrain->getBlockAt(3, 0, 3), nullptr);
}

TEST_F(FallingTest, LandingInWaterNeedsABlockThatReplacesWater)
{
    struct Case {
        uint8_t waterPlacement;
        bool lands;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(static_cast<int>(c.waterPlacement));
        layFloor();
        Block* water = lay(kWater, 3, 1, 3);
        Block* block = fallingAt(3, 5, 3, 0.0f);
        block->waterPlacement = c.waterPlacement;

        // A refused landing must change nothing: the water keeps its cell and the block goes on
        // falling. An accepted one replaces the water and marks it for deletion.
        EXPECT_EQ(terrain->landFallingBlock(block, 3, 1, 3), c.lands);
        EXPECT_EQ(terrain->getBlockAt(3, 1, 3), c.lands ? block : water);
        EXPECT_EQ(block->falling, !c.lands);
        EXPECT_EQ(water->isMarkedForDeletion(), c.lands);
        TearDown();
        SetUp();
    }
}

TEST_F(FallingTest, AttachedNeighboursFallingAtTheSameSpeedLandTogether)
{
    struct Case {
        float neighbourSpeed;
        int attachLevel;
        bool landsWith;
    };
    // The speeds need not be identical: a difference of 0.05 still lands together, while 0.2 does
    // not. The last case has equal speeds but an attach level of 2, which is too weak to carry the
    // neighbour along.
    for (const Case c : {Case{-3.0f, 255, true}, Case{-3.05f, 255, true}, Case{-3.2f, 255, false},
                         Case{-3.0f, 2, false}}) {
        SCOPED_TRACE(c.neighbourSpeed);
        layFloor();
        Block* a = fallingAt(3, 4, 3, -3.0f);
        Block* b = fallingAt(4, 4, 3, c.neighbourSpeed);
        // This is the face of b that looks toward a, as b is one column further along x.
        b->getFace(FaceMinusX)->attachLevel = static_cast<uint8_t>(c.attachLevel);
        Block* above = fallingAt(3, 5, 3, -9.0f); // sits on a: speed does not matter upward

        // Block a drops from height 4 to 1, and whatever lands with it moves by the same three
        // cells: b from 4 to 1, the block above from 5 to 2.
        ASSERT_TRUE(terrain->landFallingBlock(a, 3, 1, 3));
        EXPECT_EQ(terrain->getBlockAt(3, 1, 3), a);
        EXPECT_EQ(terrain->getBlockAt(3, 2, 3), above);
        EXPECT_EQ(terrain->getBlockAt(4, 1, 3) == b, c.landsWith);
        EXPECT_EQ(b->falling, !c.landsWith);
        TearDown();
        SetUp();
    }
}

TEST_F(FallingTest, ARigidStructureFallsAndLandsAsOne)
{
    layFloor();
    Block* a = lay(kWood, 2, 4, 3);
    Block* b = lay(kWood, 5, 5, 3);
    // No turn runs in this test, so no support check brings this block down, although it has
    // nothing below it.
    lay(kWood, 5, 4, 3); // b stands on it: only the structure makes b fall
    BlockStructure* structure = createStructure(terrain, 0);
    structure->addBlock(a);
    structure->addBlock(b);

    terrain->startBlockFalling(2, 4, 3, -2.0f);
    EXPECT_TRUE(structure->falling);
    EXPECT_TRUE(b->falling);
    EXPECT_EQ(b->fallSpeed, -2.0f);

    // Landing one member places the other by the same shift of three cells, so b goes from height
    // 5 to 2 and stays three columns across and one cell above a.
    ASSERT_TRUE(terrain->landFallingBlock(a, 2, 1, 3));
    EXPECT_FALSE(structure->falling);
    EXPECT_EQ(terrain->getBlockAt(2, 1, 3), a);
    EXPECT_EQ(terrain->getBlockAt(5, 2, 3), b);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
}

TEST_F(FallingTest, TheBottomOfTheWorldLandsOrRemovesAFallingBlock)
{
    struct Case {
        float corner;
        float speed;
        const char* outcome; // "landed", "removed" or "falling"
    };
    // No floor is laid, so only the bottom of the world can stop the block. At a corner of -10 the
    // speed decides: -20 lands in cell 0, while -5 keeps falling. At -60 the block is more than a
    // whole cell below zero and is removed.
    for (const Case c : {Case{-10.0f, -20.0f, "landed"}, Case{-10.0f, -5.0f, "falling"},
                         Case{-60.0f, -5.0f, "removed"}}) {
        SCOPED_TRACE(c.outcome);
        Block* block = fallingAt(3, 2, 3, c.speed);
        block->translate(0.0f, c.corner - block->corner.y, 0.0f);

        terrain->updateFallingBlocks();
        const std::string outcome = terrain->getBlockAt(3, 0, 3) == block ? "landed"
                                    : block->isMarkedForDeletion()         ? "removed"
                                                                           : "falling";
        EXPECT_EQ(outcome, c.outcome);
        // The falling flag counts only together with the deletion mark, since a removed block may
        // still carry it.
        EXPECT_EQ(block->falling && !block->isMarkedForDeletion(), outcome == "falling");
        TearDown();
        SetUp();
    }

    // A column outside the world takes the block out at once.
    Block* block = fallingAt(3, 2, 3, -1.0f);
    // Four cells of 50 units take the block from column 3 to column -1.
    block->translate(-200.0f, 0.0f, 0.0f);
    terrain->updateFallingBlocks();
    EXPECT_TRUE(block->isMarkedForDeletion());
    EXPECT_TRUE(terrain->fallingBlocks.empty());
}

TEST_F(FallingTest, BlocksOfOneColumnFallAtTheFasterSpeed)
{
    struct Case {
        float gap; // between the corners
        float upper, lower;
        float upperAfter, lowerAfter;
    };
    // A gap of 50 means the blocks touch, and both take the more negative speed whichever of them
    // had it. At 60 there is space between them and each keeps its own. The comparisons are exact,
    // so a single update must not change the speeds in any other way.
    for (const Case c : {Case{50.0f, -1.0f, -5.0f, -5.0f, -5.0f}, Case{50.0f, -5.0f, -1.0f, -5.0f, -5.0f},
                         Case{60.0f, -1.0f, -5.0f, -1.0f, -5.0f}}) {
        SCOPED_TRACE(c.gap);
        Block* lower = fallingAt(3, 4, 3, c.lower);
        Block* upper = fallingAt(3, 6, 3, c.upper);
        upper->translate(0.0f, lower->corner.y + c.gap - upper->corner.y, 0.0f);

        terrain->updateFallingBlocks();
        EXPECT_EQ(upper->fallSpeed, c.upperAfter);
        EXPECT_EQ(lower->fallSpeed, c.lowerAfter);
        TearDown();
        SetUp();
    }
}

TEST_F(FallingTest, AFallingBlockTradesHitsWithAStandingCharacterAndPushesAnAirborneOne)
{
    layFloor();
    TerrainCharacter* standing = characterAt(175.0f, 50.0f, 175.0f);
    // More hit points than the block has, so the character survives and the block breaks. The
    // assertion on blockHp guards this condition.
    standing->hp = standing->maxHp = 1000.0f;
    TerrainCharacter* flying = characterAt(275.0f, 60.0f, 175.0f);
    flying->airborne = true;
    Block* overStanding = fallingAt(3, 5, 3, -5.0f);
    Block* overFlying = fallingAt(5, 5, 3, -5.0f);
    // Both blocks' bottoms just below the characters' heads.
    overStanding->translate(0.0f, 50.0f + standing->getHeight() - 5.0f - overStanding->corner.y, 0.0f);
    overFlying->translate(0.0f, 60.0f + flying->getHeight() - 5.0f - overFlying->corner.y, 0.0f);
    // Read before the update, because the exchange changes the block's hit points.
    const float blockHp = overStanding->hp;
    ASSERT_LT(blockHp, 1000.0f);

    terrain->updateFallingBlocks();
    EXPECT_EQ(standing->hp, 1000.0f - blockHp);
    EXPECT_TRUE(overStanding->dead);
    EXPECT_TRUE(overStanding->isMarkedForDeletion());
    // The airborne character is pushed down until its head is level with the block's bottom, and
    // the block takes no damage from it.
    EXPECT_EQ(flying->y, overFlying->corner.y - flying->getHeight());
    EXPECT_FALSE(overFlying->dead);
}

}  // namespace
