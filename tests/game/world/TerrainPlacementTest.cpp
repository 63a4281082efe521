/*
 * Drives a real 6x6x6 Terrain through placing, replacing, moving and removing blocks, then whole
 * structures, and checks the cell contents, the dispatched events and the terrain's lists and
 * queues. The fixture subscribes one EventLog to both block events; lay() sets up a scene
 * silently, after which the calls under test run with notBuilt at 0 unless a test raises it.
 * Deletion is deferred: a removed block is marked and stays readable until deleteQueuedBlocks(),
 * so tests can still inspect it. A block from make() that addBlockAt refuses stays with the test,
 * which has to mark it for deletion itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <list>
#include <tuple>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"

namespace {

constexpr int32_t kGrass = 9;
constexpr int32_t kWater = 5;
// Removing a block of this type leaves a kWater block in its cell, so a single removal dispatches
// two events.
constexpr int32_t kIce = 8;
constexpr int32_t kWood = 24;
// Listed under BlockKindNatural when placed, whereas kGrass is left out of the lists.
constexpr int32_t kDeposit = 80;

// One placement or removal event as the terrain dispatched it.
struct Heard {
    int32_t type;
    // The block's objectId, not its type id, so two blocks of the same type can be told apart.
    int32_t blockId;
    // Cell coordinates; all three are -1 when the removed block was falling and stood in no cell.
    int32_t x, y, z;
    // Memberwise equality lets EXPECT_EQ compare whole vectors, which checks the order and number
    // of events as well as their contents.
    bool operator==(const Heard&) const = default;
};

struct EventLog : public Object {
    std::vector<Heard> events;
    void heard(Event* e)
    {
        // The cast is unchecked, so this handler may only be attached to events dispatched as
        // DataEvent.
        auto* data = static_cast<DataEvent*>(e);
        events.push_back({e->type, data->intValues["blockId"], data->intValues["x"], data->intValues["y"],
                          data->intValues["z"]});
    }
};

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        terrain = new Terrain(6, 6, 6);
        // With notBuilt at 0 the terrain tests support and dispatches events; with 1 it does
        // neither.
        terrain->notBuilt = 0;
        terrain->addEventListener(Terrain::kBlockAddedEvent, FunctorWrapper(&log, &EventLog::heard));
        terrain->addEventListener(Terrain::kBlockRemovedEvent, FunctorWrapper(&log, &EventLog::heard));
    }

    void TearDown() override
    {
        // The terrain goes first, while log, a fixture member, is still alive for its listeners.
        // The two flushes follow, so that blocks and objects queued up to then do not carry over
        // into the next test.
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
    }

    // Lays a block as generation does: no support test, no events.
    Block* lay(int32_t type, int32_t x, int32_t y, int32_t z)
    {
        // Raised for this one call and then set to 0, not restored. A test that wants notBuilt at
        // 1 must set it after its last lay().
        terrain->notBuilt = 1;
        Block* block = terrain->createBlockAt(type, x, y, z, 0, 255);
        terrain->notBuilt = 0;
        return block;
    }

    // Creates a block that stands in no cell yet, so its fields can be changed before addBlockAt
    // looks at them.
    Block* make(int32_t type, int32_t team = 0) { return createBlock(terrain, type, team, 255); }

    static bool listed(const std::list<Block*>& list, const Block* block)
    {
        return std::find(list.begin(), list.end(), block) != list.end();
    }

    // True if the block is in either list. EXPECT_FALSE(registered(b)) therefore proves absence
    // from both, while a test that needs presence in a particular list must use listed().
    bool registered(const Block* block)
    {
        return listed(terrain->blocksByTeam[block->getTeam()], block) ||
               listed(terrain->blocksByKind[block->getKind()], block);
    }

    Terrain* terrain = nullptr;
    EventLog log;
};

// Records what the terrain shows a block at the moments it is told about.
class ProbeBlock : public Block {
public:
    ProbeBlock(Terrain* terrain, const EventLog& log) : Block(terrain, kWood), log(log) {}

    void onAddedToTerrain() override
    {
        Block::onAddedToTerrain();
        // Reads cellX, cellY and cellZ, so this also requires the terrain to set the block's cell
        // before calling it.
        inCellWhenAdded = terrain->getBlockAt(cellX, cellY, cellZ) == this;
        eventsWhenAdded = log.events.size();
    }

    void onRemovedFromTerrain() override
    {
        Block::onRemovedFromTerrain();
        // The block must still know its old cell at this point, although the grid no longer points
        // to it.
        cellEmptyWhenRemoved = terrain->getBlockAt(cellX, cellY, cellZ) == nullptr;
        eventsWhenRemoved = log.events.size();
    }

    // A reference, so the callbacks see the log's size at that very moment and not a copy from
    // construction.
    const EventLog& log;
    bool inCellWhenAdded = false;
    bool cellEmptyWhenRemoved = false;
    // 99 differs from the expected counts 0 and 1, so a callback that is never called fails the
    // test. The two flags start false for the same reason.
    size_t eventsWhenAdded = 99;
    size_t eventsWhenRemoved = 99;
};

// The order is deduced from the log size inside each callback. On adding, the probe sees 0 events
// and the log then grows to 1; on removing, it sees that 1 and the log then grows to 2.
TEST_F(PlacementTest, ABlockIsToldAfterTheGridChangesAndBeforeTheEvent)
{
    auto* probe = new ProbeBlock(terrain, log);
    ASSERT_EQ(terrain->addBlockAt(probe, 2, 0, 3), probe);
    EXPECT_TRUE(probe->inCellWhenAdded);
    EXPECT_EQ(probe->eventsWhenAdded, 0u);
    EXPECT_EQ(log.events.size(), 1u);

    terrain->removeBlockAt(2, 0, 3);
    EXPECT_TRUE(probe->cellEmptyWhenRemoved);
    EXPECT_EQ(probe->eventsWhenRemoved, 1u);
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_TRUE(probe->isMarkedForDeletion());
}

TEST_F(PlacementTest, TouchingFacesHoldOnlyWhenBothAttachAtLevelThree)
{
    struct Case {
        int32_t direction;  // where the neighbour stands, seen from the cell
        uint8_t neighbourLevel;
        uint8_t blockLevel;
        bool held;
    };
    // Three cases for each of six directions, 18 in all. The 2/255 and 255/2 pairs show that a
    // high level on one side does not make up for a low one on the other.
    std::vector<Case> cases;
    for (int32_t d = 0; d < 6; ++d) {
        cases.push_back({d, 3, 3, true});
        cases.push_back({d, 2, 255, false});
        cases.push_back({d, 255, 2, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " levels " << int(c.neighbourLevel) << "/"
                                        << int(c.blockLevel));
        FaceOffset o = faceOffset(c.direction);
        // Cell (2, 2, 2) is above the bottom row, so this neighbour is the only thing that can
        // hold the block. lay() can put it in mid-air because it skips the support test.
        Block* neighbour = lay(kWood, 2 + o.dx, 2 + o.dy, 2 + o.dz);
        ASSERT_NE(neighbour, nullptr);
        // The faces that touch are the neighbour's face opposite to the direction and the block's
        // own face in that direction; the other faces keep their levels.
        neighbour->faces[oppositeFace(c.direction)]->attachLevel = c.neighbourLevel;
        Block* block = make(kWood);
        block->faces[c.direction]->attachLevel = c.blockLevel;

        EXPECT_EQ(terrain->findAttachingNeighbour(block, 2, 2, 2), c.held);
        Block* placed = terrain->addBlockAt(block, 2, 2, 2);
        EXPECT_EQ(placed != nullptr, c.held);
        EXPECT_EQ(terrain->getBlockAt(2, 2, 2), c.held ? block : nullptr);

        // A held block is owned by the terrain and removed through it; a refused one was never
        // placed and is marked directly.
        if (c.held)
            terrain->removeBlockAt(2, 2, 2);
        else
            block->markForDeletion(false);
        // The neighbour has to go before the next case, or it could hold a block that should be
        // refused.
        terrain->removeBlock(neighbour);
        deleteQueuedBlocks();
    }
}

TEST_F(PlacementTest, BottomRowAndFloatingOptionNeedNoNeighbour)
{
    // This block at (1, 0, 1) does not touch (3, 1, 3), so the next placement still has no
    // neighbour.
    EXPECT_NE(terrain->createBlockAt(kWood, 1, 0, 1, 0, 255), nullptr);
    EXPECT_EQ(terrain->createBlockAt(kWood, 3, 1, 3, 0, 255), nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 1, 3), nullptr);

    // The same call that was just refused now succeeds, so the option alone makes the difference.
    terrain->floatingBlocks = true;
    EXPECT_NE(terrain->createBlockAt(kWood, 3, 1, 3, 0, 255), nullptr);
}

TEST_F(PlacementTest, LiquidHoldsLiquidAndFloatingBlocks)
{
    // These cases ask findAttachingNeighbour alone and place nothing. An offset of {0, -1, 0} puts
    // the water at (2, 1, 2), directly under the tested cell. A waterPlacement of 2 lets a
    // non-liquid block rest on it, while 1 does not; liquid holds liquid from below, above or the
    // side, even at 0.
    struct Case {
        const char* name;
        FaceOffset water;  // where the water neighbour stands
        bool liquidBlock;
        uint8_t waterPlacement;
        bool held;
    };
    const Case cases[] = {
        {"floating block on water", {0, -1, 0}, false, 2, true},
        {"solid block on water", {0, -1, 0}, false, 1, false},
        {"water on water", {0, -1, 0}, true, 0, true},
        {"water under water", {0, 1, 0}, true, 0, true},
        {"water beside water", {-1, 0, 0}, true, 0, true},
        {"solid block beside water", {0, 0, 1}, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* water = lay(kWater, 2 + c.water.dx, 2 + c.water.dy, 2 + c.water.dz);
        ASSERT_NE(water, nullptr);
        Block* block = make(c.liquidBlock ? kWater : kWood);
        block->waterPlacement = c.waterPlacement;
        EXPECT_EQ(terrain->findAttachingNeighbour(block, 2, 2, 2), c.held);
        block->markForDeletion(false);
        // Leaves the surroundings empty again, so each case has exactly one neighbour.
        terrain->removeBlock(water);
    }
}

TEST_F(PlacementTest, BuildingIntoWater)
{
    // The target is on the bottom row, so support cannot be the reason for a refusal. A
    // waterPlacement of 0 refuses wood and 1 lets it take the cell, while water replaces water
    // even at 0.
    struct Case {
        const char* name;
        int32_t type;
        uint8_t waterPlacement;
        bool accepted;
    };
    const Case cases[] = {
        {"plain block", kWood, 0, false},
        {"block that replaces water", kWood, 1, true},
        {"more water", kWater, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* water = lay(kWater, 1, 0, 1);
        ASSERT_NE(water, nullptr);
        Block* block = make(c.type);
        block->waterPlacement = c.waterPlacement;
        // The log is emptied just before the call under test, so the comparison below covers that
        // call alone.
        log.events.clear();

        Block* placed = terrain->addBlockAt(block, 1, 0, 1);
        EXPECT_EQ(placed != nullptr, c.accepted);
        // A refusal must leave the original water object in place, not a fresh block of the same
        // type.
        EXPECT_EQ(terrain->getBlockAt(1, 0, 1), c.accepted ? block : water);
        if (c.accepted) {
            EXPECT_TRUE(water->isMarkedForDeletion());
            // The old water leaves before the new block arrives, and both events name the same
            // cell.
            std::vector<Heard> expected = {{Terrain::kBlockRemovedEvent, water->objectId, 1, 0, 1},
                                           {Terrain::kBlockAddedEvent, block->objectId, 1, 0, 1}};
            EXPECT_EQ(log.events, expected);
        } else {
            EXPECT_TRUE(log.events.empty());
            block->markForDeletion(false);
        }
        terrain->removeBlockAt(1, 0, 1);
        deleteQueuedBlocks();
    }
}

TEST_F(PlacementTest, BuildingOverAnOccupant)
{
    // A replaceable occupant, or a block that replaces its target, clears the
    // cell first: the removal is announced before the placement.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "replaceable plant" : "block replacing its target");
        Block* occupant = lay(kWood, 2, 0, 2);
        // One flag is set per round: replaceable on the occupant in round 0, replacesTarget on the
        // new block in round 1. Either one is enough to clear the cell.
        Block* block = make(kWood);
        (variant == 0 ? occupant->replaceable : block->replacesTarget) = true;
        log.events.clear();

        EXPECT_EQ(terrain->addBlockAt(block, 2, 0, 2), block);
        std::vector<Heard> expected = {{Terrain::kBlockRemovedEvent, occupant->objectId, 2, 0, 2},
                                       {Terrain::kBlockAddedEvent, block->objectId, 2, 0, 2}};
        EXPECT_EQ(log.events, expected);
        // Frees the cell for the next round, which lays its own occupant there.
        terrain->removeBlockAt(2, 0, 2);
    }

    // Any other occupant refuses; a refused new block goes to the delete queue.
    Block* occupant = lay(kWood, 3, 0, 3);
    log.events.clear();
    EXPECT_EQ(terrain->createBlockAt(kWood, 3, 0, 3, 0, 255), nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 0, 3), occupant);
    EXPECT_TRUE(log.events.empty());
    // createBlockAt returned nullptr, so the back of the delete queue is the test's only way to
    // reach the refused block. It must be the new block and not the occupant.
    ASSERT_FALSE(blockDeleteQueue().empty());
    EXPECT_NE(blockDeleteQueue().back(), occupant);
    EXPECT_TRUE(blockDeleteQueue().back()->isMarkedForDeletion());
}

// The water is already in the cell when the ice's removal is announced, so a listener hears of two
// blocks at (1, 0, 1) before one leaves.
TEST_F(PlacementTest, RemovedIceLeavesWaterAnnouncedFirst)
{
    Block* ice = lay(kIce, 1, 0, 1);
    ASSERT_NE(ice, nullptr);
    log.events.clear();

    terrain->removeBlockAt(1, 0, 1);
    Block* water = terrain->getBlockAt(1, 0, 1);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getTypeId(), kWater);
    std::vector<Heard> expected = {{Terrain::kBlockAddedEvent, water->objectId, 1, 0, 1},
                                   {Terrain::kBlockRemovedEvent, ice->objectId, 1, 0, 1}};
    EXPECT_EQ(log.events, expected);
}

TEST_F(PlacementTest, BuildingOverIceAlsoReplacesTheWaterItLeaves)
{
    Block* ice = lay(kIce, 1, 0, 1);
    Block* block = make(kWood);
    block->replacesTarget = true;
    // A precondition for the steps below: wood's own waterPlacement lets it replace the water that
    // the ice leaves.
    ASSERT_EQ(block->waterPlacement, 1);
    log.events.clear();

    EXPECT_EQ(terrain->addBlockAt(block, 1, 0, 1), block);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), block);
    ASSERT_EQ(log.events.size(), 4u);
    // This water is created and removed inside one addBlockAt call, so its id can only be learned
    // from the first event.
    const int32_t water = log.events[0].blockId;
    // The ice removal runs in full first, adding water and then dropping the ice. Only then is the
    // water removed and the block added, which makes four events for one placement.
    std::vector<Heard> expected = {{Terrain::kBlockAddedEvent, water, 1, 0, 1},
                                   {Terrain::kBlockRemovedEvent, ice->objectId, 1, 0, 1},
                                   {Terrain::kBlockRemovedEvent, water, 1, 0, 1},
                                   {Terrain::kBlockAddedEvent, block->objectId, 1, 0, 1}};
    EXPECT_EQ(log.events, expected);

    // A block that may not stand in water is refused and leaves the water.
    terrain->removeBlockAt(1, 0, 1);
    lay(kIce, 1, 0, 1);
    Block* dry = make(kWood, 1);
    dry->replacesTarget = true;
    dry->waterPlacement = 0;
    // The refusal comes after the ice has gone and is not rolled back: the call returns nullptr,
    // yet the cell has changed from ice to water.
    EXPECT_EQ(terrain->addBlockAt(dry, 1, 0, 1), nullptr);
    ASSERT_NE(terrain->getBlockAt(1, 0, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1)->getTypeId(), kWater);
    EXPECT_FALSE(registered(dry));
    dry->markForDeletion(false);
}

TEST_F(PlacementTest, ReplacingKeepsTheCellAndTakesTheNewBlock)
{
    Block* wall = lay(kWood, 2, 0, 2);
    Block* stone = terrain->replaceBlock(wall, 29);
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(wall->isMarkedForDeletion());
    EXPECT_EQ(terrain->getBlockAt(2, 0, 2), stone);
    // Team 0 and owner 255 are the values the wall was laid with; replaceBlock was given only a
    // type.
    EXPECT_EQ(stone->getTeam(), 0);
    EXPECT_EQ(stone->getOwner(), 255);

    Block* given = make(kWood, 1);
    // This form takes a finished block, so the same object must end up in the cell.
    EXPECT_EQ(terrain->replaceBlockAtWith(given, 2, 0, 2), given);
    EXPECT_TRUE(stone->isMarkedForDeletion());
    EXPECT_EQ(terrain->getBlockAt(2, 0, 2), given);

    // A type without a block empties the cell and places nothing.
    EXPECT_EQ(terrain->replaceBlockAt(105, 2, 0, 2), nullptr);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 2), nullptr);
    EXPECT_EQ(terrain->createBlockAt(0, 2, 0, 2, 0, 255), nullptr);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 2), nullptr);
}

TEST_F(PlacementTest, PlaceholderCellIsEmptiedWithoutDeletingTheSharedBlock)
{
    // One Block object fills several cells here, so emptying one of them must not mark the object
    // while others still point to it.
    Block* shared = make(kGrass);
    shared->placeholder = true;
    terrain->placeholderBlocks[kGrass] = shared;
    // Writes the cell directly, which allows the same block in two cells; addBlockAt is not
    // involved.
    terrain->setCellBlock(shared, 1, 0, 1);
    terrain->setCellBlock(shared, 2, 0, 1);

    terrain->removeBlockAt(1, 0, 1);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 1), shared);
    EXPECT_FALSE(shared->isMarkedForDeletion());
    // Emptying a placeholder cell dispatches no removal event, unlike removing an ordinary block.
    EXPECT_TRUE(log.events.empty());

    // Given as an object, a placeholder is never removed.
    terrain->removeBlock(shared);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 1), shared);
    EXPECT_FALSE(shared->isMarkedForDeletion());
}

TEST_F(PlacementTest, RemovingAFallingBlockAnnouncesNoCell)
{
    Block* block = make(kWood);
    // A falling block is held in fallingBlocks and not in the grid, so the test builds that state
    // by hand without placing the block.
    block->falling = true;
    terrain->fallingBlocks.push_back(block);

    terrain->removeBlock(block);
    EXPECT_TRUE(terrain->fallingBlocks.empty());
    EXPECT_TRUE(block->isMarkedForDeletion());
    // With no cell to report, the event carries -1 for each coordinate, and listeners must not use
    // them as an index.
    std::vector<Heard> expected = {{Terrain::kBlockRemovedEvent, block->objectId, -1, -1, -1}};
    EXPECT_EQ(log.events, expected);
}

TEST_F(PlacementTest, RemovalQueuesSupportAndLightWorkButLiquidDoesNot)
{
    lay(kWood, 1, 0, 1);
    lay(kWater, 3, 0, 3);
    // Both are reset so that what follows is caused by the removals alone.
    terrain->supportQueue.clear();
    terrain->walkabilityChanged = false;

    // The water goes first, while the queue is still empty: its removal reports changed
    // walkability but queues no support work.
    terrain->removeBlockAt(3, 0, 3);
    EXPECT_TRUE(terrain->supportQueue.empty());
    EXPECT_TRUE(terrain->walkabilityChanged);

    terrain->removeBlockAt(1, 0, 1);
    ASSERT_EQ(terrain->supportQueue.size(), 1u);
    // The queue holds the emptied cell as floats. Small whole numbers are exact in a float, so
    // plain equality works.
    EXPECT_EQ(terrain->supportQueue[0].x, 1.0f);
    EXPECT_EQ(terrain->supportQueue[0].y, 0.0f);
    EXPECT_EQ(terrain->supportQueue[0].z, 1.0f);
}

TEST_F(PlacementTest, WaterIsASurfaceUnlessWaterLiesAbove)
{
    Block* top = terrain->createBlockAt(kWater, 2, 0, 2, 0, 255);
    ASSERT_NE(top, nullptr);
    // Open water gets height 35; with water directly above it the height is 50, as checked at the
    // end.
    EXPECT_EQ(top->height, 35);
    ASSERT_EQ(terrain->liquidFlowQueue.size(), 1u);
    EXPECT_EQ(terrain->liquidFlowQueue[0].x, 2.0f);

    // Moved up, the water block leaves room below for more water, which lies
    // under water and so fills its cell.
    ASSERT_TRUE(terrain->moveBlock(top, 2, 1, 2));
    Block* below = terrain->createBlockAt(kWater, 2, 0, 2, 0, 255);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->height, 50);
}

TEST_F(PlacementTest, RegistrationSkipsNaturalGroundButNotDeposits)
{
    Block* grass = terrain->createBlockAt(kGrass, 0, 0, 0, 0, 255);
    Block* deposit = terrain->createBlockAt(kDeposit, 1, 0, 0, 0, 255);
    Block* wall = terrain->createBlockAt(kWood, 2, 0, 0, 1, 255);
    ASSERT_TRUE(grass && deposit && wall);

    // Being absent from the lists does not mean being absent from the grid: the grass was placed,
    // as the check above shows.
    EXPECT_FALSE(registered(grass));
    EXPECT_TRUE(listed(terrain->blocksByKind[BlockKindNatural], deposit));
    // A registered block is in two lists at once, by team and by kind, and removal has to take it
    // out of both.
    EXPECT_TRUE(listed(terrain->blocksByTeam[1], wall));
    EXPECT_TRUE(listed(terrain->blocksByKind[BlockKindBuilding], wall));

    terrain->removeBlock(wall);
    terrain->removeBlock(deposit);
    EXPECT_FALSE(registered(wall));
    EXPECT_FALSE(registered(deposit));
}

TEST_F(PlacementTest, ActiveBlocksAreListedWhilePlaced)
{
    Block* block = make(kWood);
    block->active = true;
    ASSERT_EQ(terrain->addBlockAt(block, 1, 0, 1), block);
    EXPECT_EQ(std::count(terrain->activeBlocks.begin(), terrain->activeBlocks.end(), block), 1);

    ASSERT_TRUE(terrain->moveBlock(block, 2, 0, 1));
    // Counting instead of searching catches a move that adds the block a second time.
    EXPECT_EQ(std::count(terrain->activeBlocks.begin(), terrain->activeBlocks.end(), block), 1);

    terrain->removeBlockAt(2, 0, 1);
    EXPECT_TRUE(terrain->activeBlocks.empty());
}

TEST_F(PlacementTest, MoveBlock)
{
    Block* a = lay(kWood, 1, 0, 1);
    Block* b = lay(kWood, 2, 0, 1);
    // A refused move must leave both cells and the block's own coordinates as they were.
    EXPECT_FALSE(terrain->moveBlock(a, 2, 0, 1));
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), a);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 1), b);
    EXPECT_EQ(a->cellX, 1);

    terrain->supportQueue.clear();
    EXPECT_TRUE(terrain->moveBlock(a, 1, 0, 4));
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 4), a);
    EXPECT_EQ(a->cellZ, 4);
    // The corner is in world units at 50 per cell, so cell z = 4 gives 4 * 50 = 200.
    EXPECT_EQ(a->corner.z, 200.0f);
    ASSERT_EQ(terrain->supportQueue.size(), 1u);
    // The queued cell is the one the block left, z = 1, not its destination at z = 4, because
    // blocks near the gap may have lost their hold.
    EXPECT_EQ(terrain->supportQueue[0].z, 1.0f);
    // A move changes two cells but counts as neither a placement nor a removal.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(PlacementTest, UnbuiltWorldTestsNoSupportAndAnnouncesNothing)
{
    terrain->notBuilt = 1;
    // Four rows up with no neighbour: this would be refused with notBuilt at 0.
    Block* floating = terrain->createBlockAt(kWood, 3, 4, 3, 0, 255);
    EXPECT_NE(floating, nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 4, 3), floating);
    terrain->removeBlockAt(3, 4, 3);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(terrain->supportQueue.empty());
}

TEST_F(PlacementTest, AnOccupiedCellNeverTakesASecondBlock)
{
    // Even where the caller promised an empty cell, the occupant stays and the
    // new block is neither placed nor listed.
    terrain->notBuilt = 1;
    Block* occupant = terrain->createBlockAt(kWood, 1, 0, 1, 1, 255);
    Block* intruder = make(kWood, 1);
    EXPECT_EQ(terrain->addBlockAt(intruder, 1, 0, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), occupant);
    // A block listed without being placed would be found by code that walks the lists although no
    // cell holds it.
    EXPECT_FALSE(registered(intruder));
    intruder->markForDeletion(false);

    // Adding a placed block to its own cell changes nothing either.
    terrain->notBuilt = 0;
    // The occupant must not be treated as a target to clear, since that would delete the very
    // block being added.
    EXPECT_EQ(terrain->addBlockAt(occupant, 1, 0, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), occupant);
    EXPECT_FALSE(occupant->isMarkedForDeletion());
}

TEST_F(PlacementTest, CellsOutsideTheWorldAreRefused)
{
    // Valid coordinates run from 0 to 5, so -1 and 6 are the nearest misses. INT_MIN and INT_MAX
    // cover values where adding or subtracting 1 to reach a neighbour would overflow.
    const int32_t cells[][3] = {{-1, 0, 0}, {6, 0, 0},      {0, 6, 0},      {0, 0, -1},
                                {INT_MIN, 0, 0}, {0, INT_MAX, 0}, {0, INT_MIN, 0}, {1, 1, INT_MAX}};
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        Block* block = make(kWood);
        // The bottom row needs no neighbour, so the support result at y = 0 is not checked;
        // addBlockAt must still refuse those cells.
        if (c[1] != 0) {
            EXPECT_FALSE(terrain->findAttachingNeighbour(block, c[0], c[1], c[2]));
        }
        EXPECT_EQ(terrain->addBlockAt(block, c[0], c[1], c[2]), nullptr);
        EXPECT_FALSE(terrain->moveBlock(block, c[0], c[1], c[2]));
        // Removing outside the world must do nothing, which the empty log at the end confirms.
        terrain->removeBlockAt(c[0], c[1], c[2]);
        block->markForDeletion(false);
    }
    EXPECT_TRUE(log.events.empty());
}

class StructurePlacementTest : public PlacementTest {
protected:
    // A plain structure of blocks at the given offsets from its anchor.
    BlockStructure* column(std::initializer_list<std::array<int32_t, 3>> offsets)
    {
        BlockStructure* s = createStructure(terrain, kStructurePlain);
        s->sizeX = 1.0f;
        // The height is the number of offsets, not of distinct cells: two members in one cell and
        // a third above it still give 3. Tests that need another box overwrite the sizes
        // afterwards.
        s->sizeY = static_cast<float>(offsets.size());
        s->sizeZ = 1.0f;
        for (const auto& o : offsets)
            s->addBlockAt(make(kWood), o[0], o[1], o[2]);
        return s;
    }
};

TEST_F(StructurePlacementTest, AnEmptyStructureCannotBePlaced)
{
    BlockStructure* empty = createStructure(terrain, kStructurePlain);
    EXPECT_FALSE(terrain->canPlaceStructureAt(empty, 1, 0, 1, false));
    EXPECT_EQ(terrain->placeStructureAt(empty, 1, 0, 1, true), nullptr);
    // A refused structure stays with the caller, so the test releases it.
    empty->release(1);
}

TEST_F(StructurePlacementTest, PlacedAtItsAnchorWhenOneMemberIsHeld)
{
    lay(kWood, 2, 0, 2);
    BlockStructure* s = column({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});

    // The last argument says whether the box may be cleared first. Members at y = 2 to 4 touch
    // nothing here. The root at (2, 0, 2) is taken unless clearing is allowed, and an anchor at y
    // = 4 puts the top member at y = 6, past the last row 5. At (2, 1, 2) the root rests on the
    // laid wood, which is enough for all three.
    EXPECT_FALSE(terrain->canPlaceStructureAt(s, 4, 2, 4, false)) << "nothing holds it up there";
    EXPECT_FALSE(terrain->canPlaceStructureAt(s, 2, 0, 2, false)) << "the root cell is taken";
    EXPECT_TRUE(terrain->canPlaceStructureAt(s, 2, 0, 2, true));
    EXPECT_FALSE(terrain->canPlaceStructureAt(s, 2, 4, 2, false)) << "the top member would leave the world";
    ASSERT_TRUE(terrain->canPlaceStructureAt(s, 2, 1, 2, false));

    EXPECT_EQ(terrain->placeStructureAt(s, 2, 1, 2, false), s);
    EXPECT_EQ(s->terrain, terrain);
    EXPECT_EQ(s->cellY, 1.0f);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(terrain->getBlockAt(2, 1 + i, 2), s->blocks[i]);
    // Each member is announced by its own event; there is no single event for the structure.
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(StructurePlacementTest, ClearingEmptiesTheWholeBoxFirst)
{
    Block* inBox = lay(kWood, 1, 1, 1);
    Block* outside = lay(kWood, 2, 0, 1);
    BlockStructure* s = column({{0, 0, 0}, {0, 1, 0}});
    // Makes the box taller than the two members, covering (1, 0, 1) to (1, 2, 1). The wood at (1,
    // 1, 1) lies inside it, and the wood at x = 2 is just beside it.
    s->sizeY = 3.0f;

    ASSERT_EQ(terrain->placeStructureAt(s, 1, 0, 1, true), s);
    EXPECT_TRUE(inBox->isMarkedForDeletion());
    EXPECT_EQ(terrain->getBlockAt(1, 2, 1), nullptr);
    EXPECT_EQ(terrain->getBlockAt(2, 0, 1), outside);
    EXPECT_EQ(terrain->getBlockAt(1, 1, 1), s->blocks[1]);
}

TEST_F(StructurePlacementTest, AMemberRefusedItsCellIsQueuedForDeletion)
{
    // Two members claim one cell: the first takes it, the second is queued
    // and leaves the structure when the queue is flushed.
    BlockStructure* s = column({{0, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    // Saved now, because this member leaves the structure once the queue is flushed.
    Block* second = s->blocks[1];
    ASSERT_EQ(terrain->placeStructureAt(s, 3, 0, 3, false), s);
    EXPECT_EQ(terrain->getBlockAt(3, 0, 3), s->blocks[0]);
    EXPECT_EQ(terrain->getBlockAt(3, 1, 3), s->blocks[2]);
    EXPECT_TRUE(second->isMarkedForDeletion());
    EXPECT_FALSE(registered(second));
    deleteQueuedBlocks();
}

TEST_F(StructurePlacementTest, ABoxReachingPastTheWorldIsClearedOnlyInside)
{
    BlockStructure* s = column({{0, 0, 0}});
    // Unclipped, these sizes would mean about 1e27 cells. From anchor (4, 0, 4) the part inside
    // the world is 2 * 6 * 2 = 24 cells, and (5, 5, 5) is its far corner.
    s->sizeX = 1e9f;
    s->sizeY = 1e9f;
    s->sizeZ = 1e9f;
    lay(kWood, 5, 5, 5);
    ASSERT_EQ(terrain->placeStructureAt(s, 4, 0, 4, true), s);
    EXPECT_EQ(terrain->getBlockAt(5, 5, 5), nullptr);
    EXPECT_EQ(terrain->getBlockAt(4, 0, 4), s->blocks[0]);
}

}  // namespace
