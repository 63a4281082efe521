/*
 * Checks how createBlock turns a type id into a block: which ids give one, which class and kind
 * the type table names, and that team and owner are set before the block's init runs. The last
 * test covers the other end of a block's life, where markForDeletion either queues the block for
 * deleteQueuedBlocks or deletes it at once.
 */
#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BuildingBlock.h"
#include "game/blocks/PlantBlock.h"
#include "game/blocks/TerrainBlock.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/world/Terrain.h"

namespace {

class BlockFactoryTest : public WorldTest {};

TEST_F(BlockFactoryTest, IdsWithoutABlockGiveNull)
{
    // Zero, a negative id, gaps inside the range and ids past its end all have to give null, so
    // callers must check the result.
    for (int32_t id : {0, 105, 123, -1, 255, 1000})
        EXPECT_EQ(createBlock(nullptr, id, 0, -1), nullptr) << id;
}

TEST_F(BlockFactoryTest, ClassAndKindFollowTheTypeTable)
{
    struct Case {
        int32_t typeId;
        const char* className;
        int32_t kind;
    };
    const Case cases[] = {
        {1, "BuildingBlock", 3},   {2, "TerrainBlock", 1},  {5, "TerrainBlock", 1},  {8, "TerrainBlock", 1},
        {16, "TerrainBlock", 1},   {17, "PlantBlock", 2},   {23, "PlantBlock", 2},   {24, "BuildingBlock", 4},
        {55, "BuildingBlock", 4},  {80, "TerrainResourceBlock", 1}, {83, "BuildingBlock", 4},
        {84, "BuildingBlock", 4},  {88, "PlantBlock", 2},   {103, "PlantBlock", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The class name is read from the table only; the cast on glass further down checks a real
        // object's class.
        EXPECT_STREQ(blockTypeInfo(c.typeId).className, c.className);
        Block* block = createBlock(nullptr, c.typeId, 0, -1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getTypeId(), c.typeId);
        EXPECT_EQ(block->getKind(), c.kind);
        block->markForDeletion(false);
    }
    Block* glass = createBlock(nullptr, 83, 0, -1);
    EXPECT_NE(dynamic_cast<BuildingBlock*>(glass), nullptr);
    EXPECT_TRUE(glass->transparent);
    glass->markForDeletion(true);
    // The table names the classes still to come with their kinds.
    EXPECT_STREQ(blockTypeInfo(67).className, "ICBMTurretBlock");
    EXPECT_EQ(blockTypeInfo(86).kind, 0);
    EXPECT_EQ(blockTypeInfo(107).kind, 8);
}

TEST_F(BlockFactoryTest, TeamAndOwnerAreStampedBeforeInit)
{
    Block* local = createBlock(nullptr, 52, 1, 3);
    EXPECT_EQ(local->getTeam(), 1);
    EXPECT_EQ(local->getOwner(), 3);
    // init saw the local team: the paintable block has its Paint and Repaint.
    EXPECT_NE(local->findAction(25), nullptr);
    EXPECT_NE(local->findAction(26), nullptr);
    Block* other = createBlock(nullptr, 52, 0, -1);
    // An owner of -1 reads back as 255, the value for no owner.
    EXPECT_EQ(other->getOwner(), 255);
    // Team 0 is not the local team here, so init gave the block no paint actions.
    EXPECT_EQ(other->findAction(25), nullptr);
    local->markForDeletion(false);
    other->markForDeletion(false);
}

TEST_F(BlockFactoryTest, DeleteQueueHoldsABlockOnce)
{
    Terrain terrain(4, 4, 4);
    Block* block = createBlock(&terrain, 24, 1, 0);
    block->markForDeletion(true);
    block->markForDeletion(true);
    // The second call adds nothing, as a block queued twice would be deleted twice. The count of 1
    // also relies on the queue being empty when the test starts.
    EXPECT_EQ(blockDeleteQueue().size(), 1u);
    EXPECT_TRUE(block->isMarkedForDeletion());
    // The block is cut off from its terrain as soon as it is marked, before the queue deletes it.
    EXPECT_EQ(block->terrain, nullptr);
    deleteQueuedBlocks();
    EXPECT_TRUE(blockDeleteQueue().empty());

    // Deleting at once takes a queued block off the queue.
    Block* again = createBlock(&terrain, 24, 1, 0);
    again->markForDeletion(true);
    // False overrides the earlier queueing. Were the entry left behind, the next
    // deleteQueuedBlocks would reach a block that is already gone.
    again->markForDeletion(false);
    EXPECT_TRUE(blockDeleteQueue().empty());
}

} // namespace
