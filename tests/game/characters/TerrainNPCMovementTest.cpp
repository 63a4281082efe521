/*
 * Checks how a TerrainNPC plans a path to a goal, remembers its goal and targets, and follows the
 * path turn by turn. Three of the four fixtures lay linked ground and build the goal claim grid
 * before a test makes a character. moveTo then searches over those links and, when it succeeds,
 * stores the goal as a cell plus a block id and normally starts the walk. Turns run by updateTurn
 * or runTurns move the body from there. The tests read and write fields directly, so they rely on
 * -1 meaning no goal cell, no block id and no saved limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "NPCTestWorld.h"
#include "game/characters/NPCAI.h"
#include "game/items/GameWeapon.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/Event.h"

using namespace handbuilt;

namespace {

// Lays no terrain itself, because its test needs one character built with a null terrain before it
// creates a terrain for the others.
class TerrainNPCMovementTest : public NPCWorldTest {};

// srands rises with the synced draws, so differences in it count what a constructor consumes. The
// extra draw belongs to the synced sequence: moving or dropping it would shift each synced number
// drawn afterwards.
TEST_F(TerrainNPCMovementTest, TheDecisionCounterStartsWithOneDrawOnlyWithATerrain)
{
    seedSyncedRandom(99);
    // Only the difference matters here. The draws made without a terrain become the baseline that
    // the loop below compares against, so the test does not fix how many draws the base
    // construction makes.
    const int32_t before = srands;
    auto* loose = new TerrainNPC(nullptr, 7);
    const int32_t withoutTerrain = srands - before;
    EXPECT_EQ(loose->decisionCounter, 0);
    EXPECT_EQ(loose->objectType, 7);
    EXPECT_EQ(loose->getState(), TerrainCharacter::kStateIdle);
    EXPECT_EQ(loose->getClassName(), "TerrainNPC");
    loose->release(1);

    terrain = new Terrain(4, 3, 4);
    for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(seed);
        seedSyncedRandom(seed);
        const int expected = syncedRandomInt(1, 10);
        // Seeding again with the same value rewinds the generator, so the constructor's first draw
        // must equal the one just taken. A first draw of 4 gives a counter of 26; draws of 1 to 10
        // keep it within 29 to 20. A draw inserted ahead of it in the constructor would break the
        // equality.
        seedSyncedRandom(seed);
        const int32_t start = srands;
        auto* npc = new TerrainNPC(terrain, 7);
        characters.push_back(npc);
        EXPECT_EQ(srands - start, withoutTerrain + 1) << "one draw more than without a terrain";
        EXPECT_EQ(npc->decisionCounter, 30 - expected) << "the first draw of the construction";
        EXPECT_GE(npc->decisionCounter, 20);
        EXPECT_LE(npc->decisionCounter, 29);
        EXPECT_EQ(npc->searchPath->maxExpansions, 20);
        EXPECT_EQ(npc->path->maxExpansions, 6000);
    }
}

// A flat square of ground too large for a search of 5000 steps, and a lone
// block beyond its far edge that no path reaches: every search ends partial.
class WideningTest : public NPCWorldTest {
protected:
    // 72 x 72 gives 5184 ground blocks, just above the 5000 steps of the widest search. A smaller
    // square could be exhausted before the limit is reached.
    static constexpr int kSide = 72;
    // Row 75, while the ground ends at row 71. Rows 72 to 74 stay empty, so the goal block exists
    // and can be named as a goal, yet no link leads to it. The terrain is 76 deep to make room for
    // it.
    static constexpr int kGoalZ = kSide + 3;

    void SetUp() override
    {
        NPCWorldTest::SetUp();
        terrain = new Terrain(kSide, 2, kSide + 4);
        fillGround(*terrain, 0, 0, kSide - 1, kSide - 1, 0);
        linkFlatSurface(*terrain, 0, 0, kSide - 1, kSide - 1, 0);
        put(*terrain, kGround, kSide / 2, 0, kGoalZ);
        buildGoalClaimGrid(terrain);
    }

    // The fifth argument is true, and moveTo then accepts a path that stops short of the goal.
    // GoalTest passes false and is refused for an unreachable cell.
    bool moveToGoal(TerrainNPC* npc) { return npc->moveTo(kSide / 2, 0, kGoalZ, -1, true, 0); }
};

// When a partial path ends no closer to the goal than the character already stands, the search
// limit climbs from 300 to 1000 to 5000, and after that the character gives up with a limit of
// 200. The limit in force before the first widening is saved, so it can be restored once a path
// makes progress again.
TEST_F(WideningTest, APathThatGetsNoCloserWidensTheSearchThenGivesUp)
{
    struct Case {
        const char* what;
        int limit;
        int saved;
        bool gaveUp;
        bool armedWithExcludedKind;
        // From row 71 the nearest reachable cell is the one it stands on, 4 rows from the goal.
        // From row 63 a path can still shorten the distance from 12 rows to 4, which counts as
        // progress.
        int standZ;        // the far edge gets no closer; further back it does
        int limitAfter;
        int savedAfter;
        bool gaveUpAfter;
        int excludedAfter;
        int16_t stateAfter;
    };
    constexpr int16_t kIdle = TerrainCharacter::kStateIdle;
    constexpr int16_t kWalking = TerrainCharacter::kStateWalking;
    constexpr int edge = kSide - 1;
    // A saved limit is written only when none is held: 300 with -1 saves 300, but 1000 with 300
    // already saved goes to 5000 and still keeps 300. Overwriting it would make recovery return to
    // a widened limit. Recovery also needs the give-up flag: 200 with the flag set returns to 300
    // and clears the saved value, whereas 1000 without the flag stays at 1000.
    const Case cases[] = {
        {"300 widens to 1000", 300, -1, false, false, edge, 1000, 300, false, 4, kWalking},
        {"999 widens to 1000", 999, -1, false, false, edge, 1000, 999, false, 4, kWalking},
        {"1000 widens to 5000, keeping the first saved limit", 1000, 300, false, false, edge, 5000, 300, false, 4,
         kWalking},
        {"4999 widens to 5000", 4999, -1, false, false, edge, 5000, 4999, false, 4, kWalking},
        {"5000 gives up at 200", 5000, 300, false, false, edge, 200, 300, true, 4, kIdle},
        {"after giving up it stays idle", 200, 300, true, false, edge, 200, 300, true, 4, kIdle},
        {"armed with an excluded kind: the filter goes, the limit stays", 300, -1, false, true, edge, 300, 300,
         false, -1, kWalking},
        {"progress restores the saved limit", 200, 300, true, false, edge - 8, 300, -1, false, 4, kWalking},
        {"progress without a give-up keeps the widened limit", 1000, 300, false, false, edge - 8, 1000, 300, false,
         4, kWalking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new character is made for each row, so limits and flags from one case cannot leak into
        // the next.
        TerrainNPC* npc = standingOn(kSide / 2, 0, c.standZ);
        npc->path->maxExpansions = c.limit;
        npc->savedPathLimit = c.saved;
        npc->pathGaveUp = c.gaveUp;
        npc->ai->excludedKind = 4;
        // With both a weapon and an excluded kind, the first remedy is to drop the exclusion,
        // turning 4 into -1, and to search again at the same limit. The other rows also have the
        // exclusion set but no weapon, and there it must survive.
        if (c.armedWithExcludedKind)
            npc->weapon = new GameWeapon();

        // Giving up is not a refusal: moveTo still returns true and the goal is kept. Only the
        // idle state and pathGaveUp tell the two outcomes apart, so callers cannot rely on the
        // return value for that.
        EXPECT_TRUE(moveToGoal(npc));
        EXPECT_TRUE(npc->path->partial);
        EXPECT_TRUE(npc->hasGoal());
        EXPECT_EQ(npc->path->maxExpansions, c.limitAfter);
        EXPECT_EQ(npc->savedPathLimit, c.savedAfter);
        EXPECT_EQ(npc->pathGaveUp, c.gaveUpAfter);
        EXPECT_EQ(npc->ai->excludedKind, c.excludedAfter);
        EXPECT_EQ(npc->getState(), c.stateAfter);
    }
}

// Both characters stand on the far edge with a limit of 300, where the check would otherwise widen
// it to 1000. An unchanged 300 therefore shows that the check did not run.
TEST_F(WideningTest, OrbitingOrPlanningOnlySkipsTheProgressCheck)
{
    TerrainNPC* orbiting = standingOn(kSide / 2, 0, kSide - 1);
    orbiting->ai->orbiting = true;
    orbiting->path->maxExpansions = 300;
    EXPECT_TRUE(moveToGoal(orbiting));
    EXPECT_EQ(orbiting->path->maxExpansions, 300);
    EXPECT_EQ(orbiting->getState(), TerrainCharacter::kStateWalking);

    TerrainNPC* planner = standingOn(kSide / 2 + 1, 0, kSide - 1);
    // With pathOnly set, moveTo stores the goal and the path but leaves the state idle, so a
    // caller can inspect a route without setting the character in motion.
    planner->pathOnly = true;
    planner->path->maxExpansions = 300;
    EXPECT_TRUE(moveToGoal(planner));
    EXPECT_TRUE(planner->hasGoal());
    EXPECT_EQ(planner->path->maxExpansions, 300);
    EXPECT_EQ(planner->getState(), TerrainCharacter::kStateIdle) << "only the path is planned";
}

// Ground along x at z = 2, linked; a second strip at z = 0 that nothing links to.
class GoalTest : public NPCWorldTest {
protected:
    void SetUp() override
    {
        NPCWorldTest::SetUp();
        groundStrip(4, 4);
        put(*terrain, kGround, 5, 0, 0);
        buildGoalClaimGrid(terrain);
    }
};

// Each case breaks one precondition of moveTo. The last two have cells inside the world: one holds
// a block that no link reaches, the other holds no block. With the fifth argument false, neither
// may settle for a partial path.
TEST_F(GoalTest, MoveToRefusesWithoutChangingTheGoal)
{
    struct Case {
        const char* what;
        float x, y, z;
        bool dead, airborne;
    };
    const Case cases[] = {
        {"outside the world", 10, 0, 2, false, false},
        {"below the world", 3, -1, 2, false, false},
        {"dead", 7, 0, 2, true, false},
        {"airborne", 7, 0, 2, false, true},
        {"no path there", 5, 0, 0, false, false},
        {"an empty cell", 5, 2, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainNPC* npc = standingOn(2, 0, 2);
        npc->dead = c.dead;
        npc->airborne = c.airborne;
        EXPECT_FALSE(npc->moveTo(c.x, c.y, c.z, -1, false, 0));
        EXPECT_FALSE(npc->hasGoal());
        EXPECT_EQ(npc->goalCell.x, -1.0f);
        // A refusal must not start a walk. The check rules out only the walking state and does not
        // demand idle.
        EXPECT_NE(npc->getState(), TerrainCharacter::kStateWalking);
    }
}

// The goal is stored twice over, as a cell and as the id of the block found there. The cell finds
// the block again, and the id shows whether it is still the same one.
TEST_F(GoalTest, MoveToStoresTheGoalAndWalksClearGoalForgetsIt)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    const Block* goal = terrain->getBlockAt(7, 0, 2);
    ASSERT_TRUE(npc->moveTo(7, 0, 2, -1, false, 0));
    EXPECT_TRUE(npc->hasGoal());
    EXPECT_EQ(npc->goalCell.x, 7.0f);
    EXPECT_EQ(npc->goalFace, -1);
    EXPECT_FALSE(npc->goalFlag);
    EXPECT_EQ(npc->goalBlockId, goal->objectId);
    EXPECT_EQ(npc->getGoalBlock(), goal);
    EXPECT_TRUE(npc->isGoalValid());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
    EXPECT_TRUE(npc->pathPassesThroughCell(5, 0, 2));
    EXPECT_FALSE(npc->pathPassesThroughCell(5, 0, 0));
    // Near includes diagonal neighbours: (5, 1, 1) is one step off the path cell (5, 0, 2) in both
    // y and z.
    EXPECT_TRUE(npc->pathPassesNearCell(5, 1, 1));
    // The current waypoint is still the starting cell at x = 2, so 3 is within one cell on each
    // axis and 4 is two away.
    EXPECT_TRUE(npc->isCurrentWaypointNear(3, 1, 3));
    EXPECT_FALSE(npc->isCurrentWaypointNear(4, 0, 2));

    // A repath request left pending would survive into a state with no goal, so clearGoal has to
    // drop it together with the path and the ids.
    npc->setRepathRequested();
    npc->clearGoal();
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_FALSE(npc->repathRequested);
    EXPECT_EQ(npc->goalBlockId, -1);
    EXPECT_TRUE(npc->goalFlag);
    EXPECT_EQ(npc->goalCell.z, -1.0f);
    EXPECT_EQ(npc->path->waypointCount, 0);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_EQ(npc->getGoalBlock(), nullptr);
    // Validity alone does not prove that there is a goal, so code that needs one must also ask
    // hasGoal.
    EXPECT_TRUE(npc->isGoalValid()) << "no goal is a valid goal";
    EXPECT_FALSE(npc->pathPassesThroughCell(5, 0, 2));
    EXPECT_FALSE(npc->isCurrentWaypointNear(2, 0, 2));
}

// The path to its own cell is accepted and not refused as empty. The walk then ends within one
// turn, with the body at the cell's centre: 4 * 50 + 25 = 225 and 2 * 50 + 25 = 125.
TEST_F(GoalTest, AGoalAtTheCharactersOwnCellArrivesOnTheFirstTurn)
{
    TerrainNPC* npc = standingOn(4, 0, 2);
    ASSERT_TRUE(npc->moveTo(4, 0, 2, -1, false, 0));
    EXPECT_TRUE(npc->hasGoal());
    npc->updateTurn();
    EXPECT_TRUE(npc->path->finished);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_NEAR(npc->x, 225.0f, 0.01f);
    EXPECT_NEAR(npc->z, 125.0f, 0.01f);
}

TEST_F(GoalTest, AReplacedOrRemovedGoalBlockIsNoLongerValid)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    ASSERT_TRUE(npc->moveTo(7, 0, 2, -1, false, 0));
    Block* goal = terrain->getBlockAt(7, 0, 2);
    goal->dead = 1;
    EXPECT_FALSE(npc->isGoalValid());
    goal->dead = 0;
    EXPECT_TRUE(npc->isGoalValid());
    // Changing the remembered id has the same effect as a new block appearing in the cell: the
    // cell lookup still finds a block, but the ids no longer match.
    npc->goalBlockId = goal->objectId + 1;
    EXPECT_FALSE(npc->isGoalValid()) << "another block in the same cell";
}

// A null block is more than a refusal. The call returns false, but it also clears the earlier goal
// and the target character and leaves the walker idle.
TEST_F(GoalTest, MoveToBlockWithoutABlockDropsGoalAndTargetCharacter)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    TerrainNPC* other = standingOn(6, 0, 2);
    ASSERT_TRUE(npc->moveToBlock(terrain->getBlockAt(7, 0, 2), -1, false, 0));
    EXPECT_EQ(npc->goalCell.x, 7.0f);
    npc->setTargetCharacter(other);
    EXPECT_FALSE(npc->moveToBlock(nullptr, -1, false, 0));
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_FALSE(npc->hasTargetCharacter());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
}

TEST_F(GoalTest, ARepathRequestRunsFromIdleAndRepathWithoutGoalClears)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    ASSERT_TRUE(npc->moveTo(7, 0, 2, -1, false, 0));
    // Idle state and an empty path leave only the stored goal, so the walking state and new
    // waypoints after the turn can come only from the request.
    npc->setState(TerrainCharacter::kStateIdle);
    npc->path->reset();
    npc->requestRepath();
    npc->updateTurn();
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
    EXPECT_GT(npc->path->waypointCount, 0);

    npc->clearGoal();
    // A stray block id without a goal cell is an inconsistent record. repathToGoal must find no
    // goal and clear it, not search for block 3.
    npc->goalBlockId = 3;
    npc->repathToGoal(0);
    EXPECT_EQ(npc->goalBlockId, -1);
    EXPECT_FALSE(npc->hasGoal());
}

// ---- targets ----------------------------------------------------------------

TEST_F(GoalTest, TheTargetBlockIsHeldByCellAndObjectId)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    Block* block = terrain->getBlockAt(5, 0, 2);
    npc->setTargetBlockRecord(block);
    EXPECT_TRUE(npc->hasTargetBlock());
    EXPECT_EQ(npc->targetCell.x, 5.0f);
    EXPECT_EQ(npc->targetBlockId, block->objectId);
    EXPECT_EQ(npc->getTargetBlock(), block);
    EXPECT_TRUE(npc->isTargetBlockValid());

    block->markedForDeletion = true;
    EXPECT_FALSE(npc->isTargetBlockValid());
    block->markedForDeletion = false;
    npc->targetBlockId = block->objectId + 100;
    EXPECT_FALSE(npc->isTargetBlockValid()) << "a block replaced in that cell";

    npc->setTargetCell(5, 2, 2);
    EXPECT_FALSE(npc->hasTargetBlock()) << "an empty cell clears the target";
    EXPECT_EQ(npc->targetCell.x, -1.0f);
    EXPECT_TRUE(npc->isTargetBlockValid());

    npc->setTargetCell(5, 0, 2);
    npc->setTargetBlockRecord(nullptr);
    EXPECT_FALSE(npc->hasTargetBlock());

    // The command cell is separate from the target. getCommandBlock looks up whatever block is in
    // that cell.
    npc->commandCell = {5.0f, 0.0f, 0.0f};
    EXPECT_EQ(npc->getCommandBlock(), terrain->getBlockAt(5, 0, 0));
}

// The character stands on the block at y = 0 with its body in the cell above, so the target cell
// has y = 1. targetBlockId then holds the character's object id, not a block's.
TEST_F(GoalTest, ATargetCharacterSetsTheTargetCellFromItsBody)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    TerrainNPC* other = standingOn(6, 0, 2);
    npc->setTargetCellFromCharacter(other);
    EXPECT_EQ(npc->targetCell.x, 6.0f);
    EXPECT_EQ(npc->targetCell.y, 1.0f);
    EXPECT_EQ(npc->targetBlockId, other->objectId);
    npc->setTargetCellFromCharacter(nullptr);
    EXPECT_FALSE(npc->hasTargetBlock());
}

TEST_F(GoalTest, TheTargetCharacterIsDroppedWhenItLeavesTheTerrain)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    TerrainNPC* first = standingOn(6, 0, 2);
    TerrainNPC* second = standingOn(7, 0, 2);
    npc->setTargetCharacter(first);
    // Switching targets must also stop listening to the first one. Otherwise releasing it would
    // clear a target that by now is the second character.
    npc->setTargetCharacter(second);
    first->release(1);
    EXPECT_EQ(npc->getTargetCharacter(), second) << "the old target is no longer heard";
    second->release(1);
    EXPECT_FALSE(npc->hasTargetCharacter());
    EXPECT_EQ(npc->getTargetCharacter(), nullptr);
}

// The first row passes all four conditions and each later row breaks exactly one, so a failure
// points at a single condition. Having no target is valid, as with goals and blocks.
TEST_F(GoalTest, TargetCharacterValidity)
{
    struct Case {
        const char* what;
        bool dead, attackable, cloaked, targetable;
        bool valid;
    };
    const Case cases[] = {
        {"healthy", false, true, false, true, true},
        {"dead", true, true, false, true, false},
        {"not attackable", false, false, false, true, false},
        {"cloaked", false, true, true, true, false},
        {"not targetable", false, true, false, false, false},
    };
    TerrainNPC* npc = standingOn(2, 0, 2);
    EXPECT_TRUE(npc->isTargetCharacterValid()) << "no target";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainNPC* other = standingOn(6, 0, 2);
        other->dead = c.dead;
        other->attackable = c.attackable;
        other->cloakCount = c.cloaked ? 1 : 0;
        other->targetable = c.targetable;
        npc->setTargetCharacter(other);
        EXPECT_EQ(npc->isTargetCharacterValid(), c.valid);
        npc->clearTargetCharacter();
    }
}

// Goal and target character are coupled: clearing the target also cancels a goal set by a separate
// moveTo, even one that does not lead to the target. Callers that want to keep walking must set
// the goal afterwards.
TEST_F(GoalTest, ClearingTheTargetCharacterWhileAGoalIsSetDropsTheGoal)
{
    TerrainNPC* npc = standingOn(2, 0, 2);
    TerrainNPC* other = standingOn(6, 0, 2);
    npc->setTargetCharacter(other);
    ASSERT_TRUE(npc->moveTo(7, 0, 2, -1, false, 0));
    npc->clearTargetCharacter();
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
}

} // namespace

namespace {

// Ground along x at z = 2; at x = 4 a wall one block high, climbed by its -x
// face and left over its top onto the ground beyond.
class PathFollowingTest : public NPCWorldTest {
protected:
    void SetUp() override
    {
        NPCWorldTest::SetUp();
        groundStrip(5, 5);
        // the wall stands on the ground at x = 4: no walking across its foot
        topFace(*terrain, 3, 0, 2)->unlink(topFace(*terrain, 4, 0, 2), true);
        topFace(*terrain, 4, 0, 2)->unlink(topFace(*terrain, 5, 0, 2), true);
        wall = put(*terrain, kBuilding, 4, 1, 2, 1);
        BlockFace* side = wall->getFace(FaceMinusX);
        BlockFace* top = wall->getFace(FaceTop);
        // With the ground links at the foot cut, these three links are the way from x = 3 to x =
        // 5: side face, top face, ground beyond. If the cut links remained, the path could run
        // straight through and no climb would be seen.
        topFace(*terrain, 3, 0, 2)->link(side, true);
        side->link(top, true);
        top->link(topFace(*terrain, 5, 0, 2), true);
        buildGoalClaimGrid(terrain);
    }

    // Turns until the character stops walking, at most the limit.
    int walk(TerrainNPC* npc, int limit)
    {
        int turns = 0;
        // The limit keeps a walker that never arrives from hanging the test, and a released
        // character ends the loop too. A result equal to the limit means it was still walking.
        while (turns < limit && npc->getState() == TerrainCharacter::kStateWalking && !npc->isReleased()) {
            runTurns(npc, 1);
            ++turns;
            // highest and states gather over each call to walk in a test and are not reset between
            // calls.
            highest = std::max(highest, npc->y);
            // Negative values stand for no movement in progress and are left out of the record.
            if (npc->movementState >= 0)
                states.push_back(npc->movementState);
        }
        return turns;
    }

    Block* wall = nullptr;
    float highest = 0.0f;
    std::vector<int32_t> states;
};

TEST_F(PathFollowingTest, AWalkerClimbsTheWallAndArrivesAtItsGoal)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    ASSERT_TRUE(npc->moveTo(8, 0, 2, -1, false, 0));
    const int turns = walk(npc, 600);
    EXPECT_LT(turns, 600) << "still walking";
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_TRUE(npc->path->finished);
    EXPECT_NEAR(npc->x, 425.0f, 1.0f);
    EXPECT_NEAR(npc->z, 125.0f, 1.0f);
    EXPECT_NEAR(npc->y, 51.0f, 1.0f) << "back on the ground";
    // The wall block at y = 1 has its top at 2 * 50 = 100, while a body on the ground stands at
    // 51. A height above 100 is therefore reached only by going over.
    EXPECT_GT(highest, 100.0f) << "went over the wall";
    EXPECT_NE(std::find(states.begin(), states.end(), TerrainNPC::kMoveClimbUp), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), TerrainNPC::kMoveWalk), states.end());
    EXPECT_EQ(npc->getOccupiedCell().x, 8.0f) << "it holds the face it stands on";
    EXPECT_EQ(npc->getOccupiedFace(), FaceTop);
}

// The goal is checked again during the walk, not just when it is set. The wall begins at x = 4 *
// 50 = 200, so ending below that shows the walk was cut short and not finished.
TEST_F(PathFollowingTest, ARemovedGoalBlockStopsTheWalk)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    ASSERT_TRUE(npc->moveTo(8, 0, 2, -1, false, 0));
    runTurns(npc, 3);
    ASSERT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
    npc->goalBlockId += 1000; // as if another block now stood there
    walk(npc, 100);
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_LT(npc->x, 200.0f) << "stopped before the wall";
}

// Leaving the occupied cell takes away the face the character stands on. The next turn finds no
// support and makes it airborne, unless its movementKind is 3.
TEST_F(PathFollowingTest, ACharacterWithoutGroundFalls)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    npc->leaveOccupiedCell();
    runTurns(npc, 1);
    EXPECT_TRUE(npc->isAirborne());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateAirborne);

    TerrainNPC* hovering = standingOn(2, 0, 2);
    hovering->leaveOccupiedCell();
    hovering->movementKind = 3;
    runTurns(hovering, 1);
    EXPECT_FALSE(hovering->isAirborne()) << "kind 3 is not dropped";
}

TEST_F(PathFollowingTest, ACharacterOutsideTheWorldIsReleased)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    // Kind 3 keeps the falling rule from the test above out of the way, so only the position
    // decides what happens.
    npc->movementKind = 3;
    // The column comes from dividing by 50 and dropping the fraction: -30 gives -0.6 and so 0, -80
    // gives -1.6 and so -1. Height is stricter, as the case below shows: a y of -1 is already
    // outside.
    npc->setPosition(-30.0f, 51.0f, 125.0f);
    runTurns(npc, 1);
    EXPECT_FALSE(npc->isReleased()) << "-30 still lies in column 0";
    npc->setPosition(-80.0f, 51.0f, 125.0f);
    runTurns(npc, 1);
    EXPECT_TRUE(npc->isReleased());

    TerrainNPC* sunk = standingOn(2, 0, 2);
    sunk->movementKind = 3;
    sunk->setPosition(125.0f, -1.0f, 125.0f);
    runTurns(sunk, 1);
    EXPECT_TRUE(sunk->isReleased()) << "below the world";
}

// The step length is measured before, during and after the slow, at the same point of the walk, so
// the comparison does not depend on a fixed speed.
TEST_F(PathFollowingTest, SlowedWalkingAndCoolDownComeBackWhenTheSlowEnds)
{
    struct Case {
        const char* what;
        bool invulnerable;
        float coolDownWhileSlowed;
    };
    const Case cases[] = {
        {"a slow takes hold", false, 2.5f},
        {"an invulnerable character shrugs it off", true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainNPC* npc = standingOn(0, 0, 2);
        npc->weapon = new GameWeapon();
        npc->weapon->coolDownDuration = 1.0f;
        npc->invulnerable = c.invulnerable;
        ASSERT_TRUE(npc->moveTo(3, 0, 2, -1, false, 0));
        // Two turns pass first, so that the third measures steady walking. The same two turns
        // precede the last measurement, which keeps the two steps comparable.
        runTurns(npc, 2);
        float before = npc->x;
        runTurns(npc, 1);
        const float step = npc->x - before;
        const float playSpeed = npc->playSpeed;
        ASSERT_GT(step, 0.0f);

        npc->slow(1.0f);
        // The stretch is applied once: a cool-down of 1.0 becomes 2.5 and must not become 6.25 on
        // the second call, or the recovery would not return to 1.0.
        npc->slow(0.5f); // renewed: stretches nothing more
        EXPECT_FLOAT_EQ(npc->weapon->coolDownDuration, c.coolDownWhileSlowed);
        before = npc->x;
        runTurns(npc, 1);
        if (!c.invulnerable) {
            EXPECT_NEAR(npc->x - before, step * npc->slowFactor, 1e-3f);
        }

        runTurns(npc, 30);
        EXPECT_FALSE(npc->isSlowed());
        EXPECT_FLOAT_EQ(npc->weapon->coolDownDuration, 1.0f);
        npc->clearGoal();
        // Position and occupied face are put back together. Moving only the body would leave the
        // character holding a face it no longer stands on.
        npc->setPosition(25.0f, 51.0f, 125.0f);
        npc->setOccupiedCell(FaceTop, 0, 0, 2);
        ASSERT_TRUE(npc->moveTo(3, 0, 2, -1, false, 0));
        runTurns(npc, 2);
        before = npc->x;
        runTurns(npc, 1);
        EXPECT_NEAR(npc->x - before, step, 1e-3f);
        EXPECT_FLOAT_EQ(npc->playSpeed, playSpeed);
        npc->clearGoal();
    }
}

// The path keeps its own body size, which must follow the shrink or searches would use the wrong
// clearance. It is scaled once, so the second call may not multiply 1.5 by the factor twice.
TEST_F(PathFollowingTest, ShrinkingTwiceAndRecoveringRestoresThePathBodySize)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    npc->path->bodySize = 1.5f;
    npc->shrink(0.5f);
    EXPECT_FLOAT_EQ(npc->path->bodySize, 1.5f * npc->shrinkFactor);
    npc->shrink(1.0f);
    EXPECT_FLOAT_EQ(npc->path->bodySize, 1.5f * npc->shrinkFactor) << "a second shrink only extends the time";
    // After 20 turns the character is still shrunk and after 35 it is not, which places the end of
    // the longer duration between the two.
    runTurns(npc, 20);
    EXPECT_TRUE(npc->isShrunk()) << "the longer time holds";
    runTurns(npc, 15);
    EXPECT_FALSE(npc->isShrunk());
    EXPECT_FLOAT_EQ(npc->path->bodySize, 1.5f);
    // Recovering a character that is not shrunk must do nothing. Undoing the factor again would
    // make the body larger than 1.5.
    npc->unshrink();
    EXPECT_FLOAT_EQ(npc->path->bodySize, 1.5f) << "no second recovery";
}

TEST_F(PathFollowingTest, ACharacterStuckInsideBlocksIsLiftedOntoTheColumn)
{
    put(*terrain, kBuilding, 1, 1, 2, 1);
    put(*terrain, kBuilding, 1, 2, 2, 1);
    // The feet are at 51, inside the block that spans 50 to 100. The turn lifts the character to
    // the top of the column, 3 * 50 + 1 = 151, and drops the goal, whose path started from the old
    // place.
    TerrainNPC* npc = standingOn(1, 0, 2); // feet inside the block at y = 1
    ASSERT_TRUE(npc->moveTo(8, 0, 2, -1, false, 0));
    runTurns(npc, 1);
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_EQ(npc->getOccupiedCell().y, 2.0f) << "the top block of the column";
    EXPECT_EQ(npc->getOccupiedFace(), FaceTop);
    EXPECT_NEAR(npc->y, 151.0f, 0.01f);

    runTurns(npc, 1);
    EXPECT_NEAR(npc->y, 151.0f, 0.01f) << "standing, not stuck any more";
    EXPECT_FALSE(npc->isAirborne());
}

// Commands arrive in two ways: those without a place through doGameAction, the move command with a
// face through doBuildAction. Action 36 is neither, and it must leave the AI type alone.
TEST_F(PathFollowingTest, CommandsSetTheAITypeAndTheMoveCommandTheCommandCell)
{
    struct Case {
        int action;
        int aiType;
    };
    const Case cases[] = {{38, 6}, {39, 9}, {40, 8}, {41, 10}, {42, 11}};
    TerrainNPC* npc = standingOn(1, 0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(c.action);
        EXPECT_TRUE(npc->doGameAction(record));
        EXPECT_EQ(npc->ai->aiType, c.aiType);
    }
    TurnActionRecord other;
    other.actionType = 36;
    npc->ai->aiType = 0;
    npc->doGameAction(other);
    EXPECT_EQ(npc->ai->aiType, 0);

    TurnActionRecord move;
    move.actionType = 37;
    // Sets up a character that has given up, as in the widening tests. A new move command restores
    // the saved limit, 200 to 300, and clears the flag, so an old failure does not cramp the new
    // search.
    npc->savedPathLimit = 300;
    npc->pathGaveUp = true;
    npc->path->maxExpansions = 200;
    EXPECT_TRUE(npc->doBuildAction(move, wall->getFace(FaceMinusX)));
    EXPECT_EQ(npc->commandCell.x, 4.0f);
    EXPECT_EQ(npc->commandCell.y, 1.0f);
    EXPECT_EQ(npc->commandFace, FaceMinusX);
    EXPECT_EQ(npc->ai->aiType, 3);
    EXPECT_EQ(npc->path->maxExpansions, 300);
    EXPECT_EQ(npc->savedPathLimit, -1);
    EXPECT_FALSE(npc->pathGaveUp);

    move.actionType = 36;
    EXPECT_FALSE(npc->doBuildAction(move, wall->getFace(FaceTop)));
}

// No turn runs between kill and the checks, so release, goal and target must be settled inside the
// call. The fields are still read afterwards, so the release marks the object and does not free it
// on the spot.
TEST_F(PathFollowingTest, KillingReleasesTheCharacterInsideTheTurn)
{
    TerrainNPC* npc = standingOn(1, 0, 2);
    npc->setTargetBlockRecord(wall);
    ASSERT_TRUE(npc->moveTo(8, 0, 2, -1, false, 0));
    npc->kill();
    EXPECT_TRUE(npc->isReleased());
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_FALSE(npc->hasTargetBlock());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateDead);
}

} // namespace
