/*
 * Checks structures, the groups of blocks that stand, take damage and fall together. Blocks join
 * through addBlock or addBlockAt, and a structure may pool their hit points; when a block leaves,
 * the structure breaks up, splits into connected groups or is released, depending on its kind and
 * on what remains. StructureTest uses blocks that have cells but are not placed in the terrain,
 * while PlacedStructureTest puts whole columns into the world and reaches them through damage,
 * removal, killing and moving. Structures and queued blocks are only marked during a test and go
 * for good in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/TreeStructure.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kWood = 24;

// Gives each test a small terrain and ways to make members and structures. Blocks from member()
// are in no terrain cell, so the test must hand them back through deleteDetached().
class StructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        terrain = new Terrain(8, 8, 8);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        // The terrain goes first, so that blocks and objects its deletion puts in the two queues
        // are cleared by the calls after it.
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
    }

    // A detached member at a cell, with its own hit points.
    Block* member(int32_t x, int32_t y, int32_t z, float hp = 100.0f, float maxHp = 100.0f)
    {
        Block* block = createBlock(terrain, kWood, 0, 255);
        // The cell is written straight into the block and the terrain is not told. That is enough
        // for grouping, which goes by the members' cells, but getBlockAt would not find the block.
        block->cellX = static_cast<int16_t>(x);
        block->cellY = static_cast<int16_t>(y);
        block->cellZ = static_cast<int16_t>(z);
        block->hp = hp;
        block->maxHp = maxHp;
        detached.push_back(block);
        return block;
    }

    BlockStructure* structure(int32_t kind, bool shares, std::initializer_list<std::array<int32_t, 3>> cells)
    {
        BlockStructure* s = createStructure(terrain, kind);
        // Replaces the choice the factory made for this kind, before the first member joins.
        s->sharesHitPoints = shares;
        for (const auto& c : cells)
            s->addBlock(member(c[0], c[1], c[2]));
        return s;
    }

    // Blocks a test made without placing them are its own to delete.
    void deleteDetached()
    {
        // Blocks the code under test has already marked are left alone. The list is emptied
        // afterwards, so that a test looping over cases can call this once per case.
        for (Block* block : detached)
            if (!block->isMarkedForDeletion())
                block->markForDeletion(true);
        detached.clear();
    }

    Terrain* terrain = nullptr;
    std::vector<Block*> detached;
};

TEST_F(StructureTest, FactoryMakesPlainTreeAndDoorStructuresOnly)
{
    struct Case {
        int32_t kind;
        bool made;
        bool shares;
    };
    // Kinds 0, 2 and 3 are made and others give null. Trees (2) are the ones that do not pool hit
    // points.
    const Case cases[] = {{0, true, true}, {2, true, false}, {3, true, true}, {1, false, false},
                          {4, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BlockStructure* s = createStructure(terrain, c.kind);
        ASSERT_EQ(s != nullptr, c.made);
        // A null result was expected for this kind and there is nothing more to check.
        if (!s)
            continue;
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->sharesHitPoints, c.shares);
        EXPECT_TRUE(s->rigid);
        EXPECT_EQ(s->getBlockCount(), 0);
        // Hit points start at zero because they come from the members that join.
        EXPECT_EQ(s->hp, 0.0f);
        EXPECT_EQ(s->maxHp, 0.0f);
        EXPECT_EQ(s->getState(), 4);
        EXPECT_EQ(c.kind == 2, dynamic_cast<TreeStructure*>(s) != nullptr);
        s->release(1);
    }
}

TEST_F(StructureTest, ObjectIdComesFromTheGameCounterOnlyWithATerrain)
{
    // Asking for an id uses one up, so the next structure made with a terrain must get the one
    // after it.
    int32_t next = nextObjectId() + 1;
    BlockStructure* placed = createStructure(terrain, kStructurePlain);
    BlockStructure* loose = createStructure(nullptr, kStructurePlain);
    EXPECT_EQ(placed->objectId, next);
    EXPECT_EQ(loose->objectId, -1);
    placed->release(1);
    loose->release(1);
}

TEST_F(StructureTest, JoiningPoolsHitPointsAndKeepsMembersToOneStructure)
{
    BlockStructure* door = createStructure(terrain, kStructureDoor);
    BlockStructure* other = createStructure(terrain, kStructurePlain);
    Block* a = member(1, 1, 1, 40.0f, 100.0f);
    Block* b = member(1, 2, 1, 25.0f, 50.0f);
    EXPECT_EQ(door->addBlock(a), a);
    EXPECT_EQ(door->addBlock(b), b);
    EXPECT_EQ(a->structure, door);
    // 40 + 25 = 65 of 100 + 50 = 150: current and maximum hit points are added up separately.
    EXPECT_EQ(door->hp, 65.0f);
    EXPECT_EQ(door->maxHp, 150.0f);

    // A member of one structure cannot join another, nor be removed by it.
    EXPECT_EQ(other->addBlock(a), nullptr);
    // Has to do nothing, since the block belongs to the door.
    other->removeBlock(a);
    EXPECT_EQ(a->structure, door);
    EXPECT_EQ(door->getBlockCount(), 2);
    EXPECT_EQ(other->getBlockCount(), 0);

    // A block joining twice is listed once.
    door->addBlock(a);
    EXPECT_EQ(door->getBlockCount(), 2);

    door->releaseBlocks();
    other->release(1);
    deleteDetached();
}

TEST_F(StructureTest, AddBlockAtGivesOnlyAnUnplacedBlockItsCell)
{
    BlockStructure* s = createStructure(terrain, kStructurePlain);
    Block* unplaced = createBlock(terrain, kWood, 0, 255);
    Block* placed = member(3, 4, 5);
    // Made without member(), so it is listed by hand to be cleaned up with the rest.
    detached.push_back(unplaced);
    s->addBlockAt(unplaced, -1, 2, 7);
    s->addBlockAt(placed, 0, 0, 0);
    // A negative cellX marks a block as not placed. This one therefore takes the cell it is given,
    // even one whose x is itself negative, while the block at (3, 4, 5) ignores the 0, 0, 0.
    EXPECT_EQ(unplaced->cellX, -1) << "a negative x still reads as not placed";
    EXPECT_EQ(unplaced->cellY, 2);
    EXPECT_EQ(unplaced->cellZ, 7);
    EXPECT_EQ(placed->cellX, 3);
    EXPECT_EQ(placed->cellY, 4);
    EXPECT_EQ(placed->cellZ, 5);
    EXPECT_EQ(s->getBlockCount(), 2);
    s->releaseBlocks();
    deleteDetached();
}

TEST_F(StructureTest, LeavingASharingStructureFreesEveryMemberWithAShare)
{
    struct Case {
        float pooled;
        float maxHp;
        float each;
    };
    // The pool is divided by the three members and cut to a whole number, then kept between 1 and
    // the member's maximum: 100 / 3 gives 33, 2 / 3 gives 0 and so 1, 500 / 3 gives 166 and so
    // 100. Even an empty pool leaves each member 1.
    const Case cases[] = {{100.0f, 100.0f, 33.0f}, {2.0f, 100.0f, 1.0f}, {500.0f, 100.0f, 100.0f},
                          {0.0f, 100.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pooled);
        BlockStructure* door = structure(kStructureDoor, true, {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}});
        // A copy, because removeBlock empties the structure's own list.
        std::vector<Block*> members = door->blocks;
        for (Block* block : members)
            block->maxHp = c.maxHp;
        // Set after the members joined, as joining adds their hit points to the pool.
        door->hp = c.pooled;

        // One block is taken out, but a structure that pools hit points cannot go on without it:
        // all three are freed and the structure is released.
        door->removeBlock(members[1]);
        for (Block* block : members) {
            EXPECT_EQ(block->structure, nullptr);
            EXPECT_EQ(block->hp, c.each);
        }
        EXPECT_EQ(door->getBlockCount(), 0);
        EXPECT_TRUE(door->isReleased());
        deleteDetached();
    }
}

TEST_F(StructureTest, CuttingARigidColumnSplitsOffTheBottom)
{
    BlockStructure* column = structure(kStructurePlain, false, {{2, 1, 2}, {2, 2, 2}, {2, 3, 2}});
    Block* bottom = column->blocks[0];
    Block* middle = column->blocks[1];
    Block* top = column->blocks[2];

    // Top and bottom no longer touch. The bottom joined first, so its group is found first and
    // moves to a new structure; the group found last keeps the old one.
    column->removeBlock(middle);
    EXPECT_EQ(middle->structure, nullptr);
    EXPECT_EQ(top->structure, column);
    ASSERT_NE(bottom->structure, nullptr);
    EXPECT_NE(bottom->structure, column);
    EXPECT_EQ(bottom->structure->kind, kStructurePlain);
    EXPECT_EQ(column->blocks, std::vector<Block*>{top});
    EXPECT_FALSE(column->isReleased());
    // The split made this second structure, and it must be emptied as well before its block is
    // deleted.
    bottom->structure->releaseBlocks();
    column->releaseBlocks();
    deleteDetached();
}

TEST_F(StructureTest, SplitGroupsLeaveInTheOrderFoundWithTheirShare)
{
    // Three groups: {a1, a2}, {b}, {c1, c2}; the members joined interleaved.
    BlockStructure* s = createStructure(terrain, kStructurePlain);
    Block* a1 = member(0, 1, 0);
    Block* b = member(4, 1, 4);
    Block* c1 = member(6, 1, 0);
    Block* a2 = member(0, 1, 1);
    Block* c2 = member(6, 2, 0);
    for (Block* block : {a1, b, c1, a2, c2})
        s->addBlock(block);
    s->hp = 50.0f;  // pooled 500 before the damage; a share is 50 / 5 = 10

    // Groups are found by walking the members in joining order: a1 leads to a2, then b, then c1 to
    // c2. Every group but the last moves out.
    s->splitDisconnected();
    BlockStructure* first = a1->structure;
    BlockStructure* second = b->structure;
    ASSERT_NE(first, s);
    ASSERT_NE(second, s);
    ASSERT_NE(first, second);
    // Within a group the joining order is kept, although b and c1 joined between these two.
    EXPECT_EQ(first->blocks, (std::vector<Block*>{a1, a2}));
    EXPECT_EQ(second->blocks, std::vector<Block*>{b});
    EXPECT_EQ(s->blocks, (std::vector<Block*>{c1, c2}));
    EXPECT_EQ(a1->hp, 10.0f);
    // Two members at the share of 10 each.
    EXPECT_EQ(first->hp, 20.0f);
    EXPECT_EQ(second->hp, 10.0f);
    EXPECT_EQ(s->hp, 20.0f);
    // What is left for c1 and c2: 2 * 100 at most, and 2 * 10 in the pool.
    EXPECT_EQ(s->maxHp, 200.0f);
    EXPECT_EQ(c1->hp, 100.0f) << "members that stay keep their own values";

    first->releaseBlocks();
    second->releaseBlocks();
    s->releaseBlocks();
    deleteDetached();
}

TEST_F(StructureTest, JoinedStructuresAreLeftWhole)
{
    // Diagonal neighbours do not join; a plus shape and a single block do.
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 3>> cells;
        size_t groups;
    };
    const Case cases[] = {
        {"one block", {{1, 1, 1}}, 1},
        {"plus shape joined through its centre",
         {{3, 3, 3}, {2, 3, 3}, {4, 3, 3}, {3, 2, 3}, {3, 4, 3}, {3, 3, 2}, {3, 3, 4}},
         1},
        {"diagonal pair", {{1, 1, 1}, {2, 2, 1}}, 2},
        {"a cell apart", {{1, 1, 1}, {3, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockStructure* s = createStructure(terrain, kStructurePlain);
        // Without pooling, the members' hit points play no part and only the shape decides.
        s->sharesHitPoints = false;
        for (const auto& cell : c.cells)
            s->addBlock(member(cell[0], cell[1], cell[2]));
        // Copied first, since a split takes members out of the list.
        std::vector<Block*> before = s->blocks;
        s->splitDisconnected();
        // Collects the different structures the blocks ended up in; their number is the number of
        // groups.
        std::vector<BlockStructure*> seen;
        for (Block* block : before)
            if (std::find(seen.begin(), seen.end(), block->structure) == seen.end())
                seen.push_back(block->structure);
        EXPECT_EQ(seen.size(), c.groups);
        for (BlockStructure* each : seen)
            each->releaseBlocks();
        deleteDetached();
    }
}

TEST_F(StructureTest, TheLastBlockLeavingReleasesTheStructure)
{
    BlockStructure* s = structure(kStructurePlain, false, {{1, 1, 1}});
    Block* only = s->blocks[0];
    // Even without pooled hit points a structure does not outlive its last member.
    s->removeBlock(only);
    EXPECT_EQ(only->structure, nullptr);
    EXPECT_TRUE(s->isReleased());
    deleteDetached();
}

// Adds columns that really occupy terrain cells, so that changes to the world reach the structure
// and the other way round.
class PlacedStructureTest : public StructureTest {
protected:
    // A door-like column standing on ground, placed in the world.
    BlockStructure* placeColumn(int32_t kind, int32_t x, int32_t z)
    {
        // Set only while the ground block is made, then put back to the 0 from SetUp for the
        // column itself.
        terrain->notBuilt = 1;
        terrain->createBlockAt(kWood, x, 0, z, 0, 255);
        terrain->notBuilt = 0;
        BlockStructure* s = createStructure(terrain, kind);
        s->sizeX = 1.0f;
        s->sizeY = 3.0f;
        s->sizeZ = 1.0f;
        // Member cells count from the structure's corner, so 0, 1 and 2 end up at world heights 1,
        // 2 and 3, on top of the ground at 0.
        for (int32_t y = 0; y < 3; ++y)
            s->addBlockAt(createBlock(terrain, kWood, 1, 255), 0, y, 0);
        EXPECT_EQ(terrain->placeStructureAt(s, x, 1, z, false), s);
        return s;
    }
};

TEST_F(PlacedStructureTest, APooledHitThatEmptiesTheDoorTakesAllOfIt)
{
    BlockStructure* door = placeColumn(kStructureDoor, 2, 2);
    // Three members at 100 each.
    ASSERT_EQ(door->hp, 300.0f);
    // The list is copied because the door's own is emptied when it falls.
    std::vector<Block*> members = door->blocks;

    // The hit is more than the block's own 100, yet the block stands: the damage comes off the
    // pool, 300 - 120 = 180.
    EXPECT_TRUE(members[2]->takeDamage(0, 120.0f, 0.0f));
    EXPECT_EQ(door->hp, 180.0f);
    EXPECT_EQ(terrain->getBlockAt(2, 3, 2), members[2]);

    // 500 is more than the 180 left, so the hit on one block brings down all three.
    EXPECT_TRUE(members[0]->takeDamage(0, 500.0f, 0.0f));
    EXPECT_EQ(door->dead, 1);
    for (int32_t y = 1; y <= 3; ++y)
        EXPECT_EQ(terrain->getBlockAt(2, y, 2), nullptr);
    for (Block* block : members) {
        EXPECT_TRUE(block->isMarkedForDeletion());
        EXPECT_EQ(block->structure, nullptr);
    }
    EXPECT_TRUE(door->isReleased());
}

TEST_F(PlacedStructureTest, RemovingADoorBlockFromTheWorldFreesTheRest)
{
    BlockStructure* door = placeColumn(kStructureDoor, 2, 2);
    std::vector<Block*> members = door->blocks;
    // Leaves 100 / 3, cut to 33, for each member when the door breaks up.
    door->hp = 100.0f;
    terrain->removeBlockAt(2, 2, 2);
    EXPECT_TRUE(door->isReleased());
    EXPECT_EQ(members[0]->structure, nullptr);
    EXPECT_EQ(members[0]->hp, 33.0f);
    EXPECT_EQ(members[2]->hp, 33.0f);
    // The freed blocks stay where they are in the world; only the structure around them is gone.
    EXPECT_EQ(terrain->getBlockAt(2, 3, 2), members[2]);
}

TEST_F(PlacedStructureTest, DestroyingWithBlocksEmptiesTheirCells)
{
    BlockStructure* s = placeColumn(kStructurePlain, 3, 3);
    std::vector<Block*> members = s->blocks;
    s->destroyWithBlocks();
    for (int32_t y = 1; y <= 3; ++y)
        EXPECT_EQ(terrain->getBlockAt(3, y, 3), nullptr);
    for (Block* block : members)
        EXPECT_TRUE(block->isMarkedForDeletion());
    EXPECT_TRUE(s->isReleased());
    // The ground block under the column was never a member and must survive.
    EXPECT_EQ(terrain->getBlockAt(3, 0, 3)->isMarkedForDeletion(), false);
}

TEST_F(PlacedStructureTest, KillingTwiceEndsTheMembersOnce)
{
    BlockStructure* s = placeColumn(kStructureDoor, 1, 1);
    s->kill();
    EXPECT_EQ(s->dead, 1);
    EXPECT_EQ(terrain->getBlockAt(1, 2, 1), nullptr);
    // Counted after the first kill, so that the second one can be seen to queue nothing more.
    size_t queued = blockDeleteQueue().size();
    s->kill();
    EXPECT_EQ(blockDeleteQueue().size(), queued);
}

TEST_F(PlacedStructureTest, CuttingATreesTrunkPartsTheCrownFromTheRoot)
{
    // A fixed seed gives the same trunk and crown on every run.
    seedSyncedRandom(77);
    auto* tree = new TreeStructure(terrain, 0);
    tree->generate();
    const int32_t trunkHeight = tree->trunkHeight;
    terrain->notBuilt = 1;
    terrain->createBlockAt(kWood, 4, 0, 4, 0, 255);
    terrain->notBuilt = 0;
    ASSERT_EQ(terrain->placeStructureAt(tree, 4, 1, 4, false), tree);
    Block* root = terrain->getBlockAt(4, 1, 4);
    // The root stands at height 1, and the trunk's top is trunkHeight cells above it.
    Block* top = terrain->getBlockAt(4, 1 + trunkHeight, 4);
    ASSERT_EQ(root->structure, tree);
    const size_t members = tree->blocks.size();

    // The crown holds the first member, so it is found first and leaves for a
    // tree of its own; the root, found last, stays. The new tree draws its
    // trunk height like any other.
    const int32_t before = srands;
    // Takes out the trunk block just above the root, which is then left with no neighbour in the
    // tree.
    terrain->removeBlockAt(4, 2, 4);
    EXPECT_EQ(srands, before + 1);
    ASSERT_NE(top->structure, nullptr);
    EXPECT_NE(top->structure, tree);
    EXPECT_EQ(top->structure->kind, kStructureTree);
    EXPECT_NE(dynamic_cast<TreeStructure*>(top->structure), nullptr);
    EXPECT_EQ(tree->blocks, std::vector<Block*>{root});
    // All members but the block cut out and the root.
    EXPECT_EQ(top->structure->blocks.size(), members - 2);
    EXPECT_EQ(root->hp, 100.0f) << "a tree keeps its members' own hit points";
}

TEST_F(PlacedStructureTest, MoveByShiftsEveryMemberButNotTheAnchor)
{
    BlockStructure* s = placeColumn(kStructurePlain, 1, 1);
    // The column goes from (1, y, 1) to (3, y, 2). The old cells must be empty and the members
    // must keep their order in the list.
    s->moveBy(2, 0, 1);
    for (int32_t y = 1; y <= 3; ++y) {
        EXPECT_EQ(terrain->getBlockAt(1, y, 1), nullptr);
        EXPECT_EQ(terrain->getBlockAt(3, y, 2), s->blocks[y - 1]);
    }
    // An offset that would wrap around moves nothing.
    s->moveBy(INT32_MAX, 0, 0);
    // The members' heights are positive, but adding INT32_MIN would still put them far below the
    // world, so no member may move.
    s->moveBy(0, INT32_MIN, 0);
    for (int32_t y = 1; y <= 3; ++y)
        EXPECT_EQ(terrain->getBlockAt(3, y, 2), s->blocks[y - 1]);

    // The structure's own cell is still where it was placed, though its blocks are now two cells
    // further along x.
    Vec3 cell = s->getCell();
    EXPECT_EQ(cell.x, 1.0f);
    EXPECT_EQ(cell.y, 1.0f);
    Vec3 world = s->getWorldPosition();
    // One cell times 50 units, from the unmoved cell and not from the blocks.
    EXPECT_EQ(world.x, 50.0f);
    EXPECT_EQ(world.y, 50.0f);
    EXPECT_EQ(world.z, 50.0f);
}

}  // namespace
