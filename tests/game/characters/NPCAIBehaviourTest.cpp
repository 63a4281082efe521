/*
 * Runs single behaviours of NPCAI on a character in a small hand-built world. Each test sets up
 * the character, its weapon and the fields of its AI, places characters, blocks or items around it
 * and calls the behaviour directly. A subclass of the character logs requests to walk or to target
 * a block before passing them on, so results are read from these logs, from the character's target
 * or from its command cell. Several tests call the AI repeatedly on one character, so target, walk
 * and logs have to be reset in between. Cells are 50 units wide, which ties cell numbers to
 * distances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/characters/NPCAI.h"
#include "game/characters/TerrainNPC.h"
#include "game/items/GameWeapon.h"
#include "game/items/TerrainItem.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

using namespace handbuilt;

namespace {

constexpr int kCrate = 109; // a block of another kind than the building blocks

// Records what the AI asks of its character, then does it.
class WatchedNPC : public TerrainNPC {
public:
    using TerrainNPC::TerrainNPC;

    bool moveToBlock(Block* block, int32_t face, bool flag, int32_t extra) override
    {
        // Logged before the call is forwarded, so a request that the base class turns down still
        // shows, and so does a null block, which is how a walk is stopped. The fourth argument is
        // not kept.
        walks.push_back(Walk{block, face, flag});
        return TerrainNPC::moveToBlock(block, face, flag, extra);
    }
    void setTargetBlockRecord(Block* block) override
    {
        targetedBlocks.push_back(block);
        TerrainNPC::setTargetBlockRecord(block);
    }
    Block* lastTargetedBlock() const { return targetedBlocks.empty() ? nullptr : targetedBlocks.back(); }

    struct Walk {
        Block* block;
        int32_t face;
        bool flag;
    };
    std::vector<Walk> walks;
    std::vector<Block*> targetedBlocks;
};

// An enemy of team 2 standing on flat ground (the top at y = 1, feet at 100)
// in the middle of a 24 x 24 world, in the playing phase.
class NPCAIBehaviourTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        gameState.gamePhase = GamePhaseBattle;
        terrain = new Terrain(24, 12, 24);
        fillGround(*terrain, 0, 0, 23, 23, 1);
        npc = new WatchedNPC(terrain, 5610);
        npc->team = 2;
        // 600 / 50 = 12 on both axes and the feet rest on top of the ground, so the cell is (12,
        // 2, 12). The point is the cell's low corner, not its centre: along x, the centre of the
        // next column east is 75 units away, that of the next column west 25.
        npc->setPosition(600.0f, 100.0f, 600.0f);
        npc->updateCell();
    }

    void TearDown() override
    {
        // Items and character were built with a pointer to the terrain, so they are let go before
        // it is deleted.
        for (TerrainItem* item : items)
            item->release(1);
        npc->release(1);
        delete terrain;
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    GameWeapon* arm(bool melee, float range)
    {
        npc->weapon = new GameWeapon();
        npc->weapon->melee = melee;
        npc->weapon->range = range;
        return npc->weapon;
    }

    // A character standing on the ground of cell column (cx, cz).
    TerrainCharacter* standing(int cx, int cz, int32_t team = 1)
    {
        auto* c = new TerrainCharacter(terrain);
        c->team = team;
        c->setPosition(cx * 50.0f + 25.0f, 100.0f, cz * 50.0f + 25.0f);
        c->updateCell();
        // The occupied cell is the ground block at y = 1, one below the cell of the feet.
        // Following walks to the block of this cell, so a height of 2 would point at an empty
        // cell.
        c->setOccupiedCell(0, static_cast<float>(cx), 1.0f, static_cast<float>(cz));
        return c;
    }

    // A block of the team on the terrain's lists as placement would file it.
    Block* filed(int typeId, int x, int y, int z, int team)
    {
        Block* block = put(*terrain, typeId, x, y, z, team);
        terrain->registerBlockLists(block);
        return block;
    }

    TerrainItem* item(float x, float y, float z)
    {
        auto* it = new TerrainItem(terrain, "");
        it->setPosition(x, y, z);
        if (std::find(terrain->items.begin(), terrain->items.end(), it) == terrain->items.end())
            terrain->items.push_back(it);
        items.push_back(it);
        return it;
    }

    Terrain* terrain = nullptr;
    WatchedNPC* npc = nullptr;
    std::vector<TerrainItem*> items;
};

TEST_F(NPCAIBehaviourTest, TheCharacterSearchTakesTheNearestEligibleCandidateAndPrefersFlaggedOnesOnRequest)
{
    struct Candidate {
        int dx; // cells east of the hunter
        int32_t team;
        // The table below fills these by position. {3, 1, false, false, false, true} is thus an
        // enemy three cells east that cannot be attacked.
        bool flagged = false, cloaked = false, untargetable = false, unattackable = false, dead = false;
    };
    struct Case {
        const char* what;
        bool preferFlagged;
        std::vector<Candidate> candidates;
        int winner; // index, -1 none
    };
    // Order in the list matters once flags are preferred: a flagged candidate replaces a nearer
    // unflagged one before it, but a later unflagged one that is nearer replaces a flagged one. In
    // the last row the search meets 6 flagged, 3 flagged and 1 unflagged, each nearer than the one
    // before, and ends with index 2.
    const Case cases[] = {
        {"the nearest wins", false, {{5, 1}, {2, 1}, {4, 1}}, 1},
        {"a tie keeps the first", false, {{3, 1}, {3, 1}}, 0},
        {"team 0 and the own team are never targets", false, {{1, 0}, {2, 2}, {6, 1}}, 2},
        {"cloaked, untargetable, unattackable and dead ones are skipped", false,
         {{1, 1, false, true}, {2, 1, false, false, true}, {3, 1, false, false, false, true},
          {4, 1, false, false, false, false, true}, {7, 3}},
         4},
        {"nobody to fight", false, {{1, 0}, {2, 2}}, -1},
        {"flags count for nothing unless preferred", false, {{2, 1}, {5, 1, true}}, 0},
        {"a flagged one beats a nearer unflagged one before it", true, {{2, 1}, {5, 1, true}}, 1},
        {"a nearer unflagged one after the flagged one displaces it", true, {{5, 1, true}, {2, 1}}, 1},
        {"between flagged ones the nearest wins", true, {{6, 1, true}, {3, 1, true}, {1, 1}}, 2},
    };
    arm(true, 0.0f);
    NPCAI& ai = *npc->ai;
    ai.aiType = 8; // no path search for characters
    ai.seekBlocks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai.preferFlagged = c.preferFlagged;
        std::vector<TerrainCharacter*> made;
        for (const Candidate& k : c.candidates) {
            TerrainCharacter* t = standing(12 + k.dx, 12, k.team);
            t->flagged = k.flagged;
            t->cloakCount = k.cloaked ? 1 : 0;
            t->targetable = !k.untargetable;
            t->attackable = !k.unattackable;
            t->dead = k.dead ? 1 : 0;
            made.push_back(t);
        }
        ai.pursueTarget();
        TerrainCharacter* expected = c.winner < 0 ? nullptr : made[static_cast<size_t>(c.winner)];
        EXPECT_EQ(npc->getTargetCharacter(), expected);
        if (expected) {
            ASSERT_FALSE(npc->walks.empty());
            EXPECT_EQ(npc->walks.back().block, terrain->getBlockAt(12 + c.candidates[c.winner].dx, 1, 12));
            EXPECT_TRUE(npc->walks.back().flag);
        }
        // A candidate left standing could win the next row, so the characters go too. The target
        // is dropped first, so that the hunter does not point at a character released below.
        npc->setTargetCharacter(nullptr);
        npc->clearTargetBlock();
        npc->walks.clear();
        for (TerrainCharacter* t : made)
            t->release(1);
        flushReleasedObjects();
    }
}

TEST_F(NPCAIBehaviourTest, TheMeleeBlockSearchScansItsBoxAndKeepsToTheKindFilters)
{
    arm(true, 0.0f);
    NPCAI& ai = *npc->ai;
    ai.aiType = 8; // straight distances: no path search
    ai.seekCharacters = false;
    // The hunter's cell is (12, 2, 12).
    Block* wall = put(*terrain, kBuilding, 13, 2, 12, 1);
    Block* crate = put(*terrain, kCrate, 12, 2, 15, 1);
    ASSERT_EQ(wall->getKind(), 4);
    ASSERT_NE(crate->getKind(), 4);
    ASSERT_FALSE(crate->passable);
    ASSERT_TRUE(crate->attackable);
    put(*terrain, kBuilding, 11, 2, 12, 0);  // nobody's
    put(*terrain, kBuilding, 12, 2, 11, 2);  // its own team's
    put(*terrain, kBuilding, 12, 5, 12, 1);  // 3 cells up: outside the box
    put(*terrain, kBuilding, 7, 2, 12, 1);   // 5 cells west: outside the box
    Block* goneWall = put(*terrain, kBuilding, 12, 2, 13, 1);
    // This wall and the next two stand beside the hunter and belong to an enemy team, so their
    // state alone has to rule them out.
    goneWall->markForDeletion(true);
    Block* pass = put(*terrain, kBuilding, 13, 2, 13, 1);
    pass->passable = true;
    Block* tough = put(*terrain, kBuilding, 11, 2, 11, 1);
    tough->attackable = false;

    struct Case {
        const char* what;
        // A value of -1 switches a filter off. With kind 4 excluded the wall drops out and the
        // crate three cells away is next; kind 9 matches no block, so the call reports that it
        // handled nothing.
        int32_t excluded, required;
        Block* winner;
    };
    const Case cases[] = {
        {"the nearest enemy block", -1, -1, wall},
        {"building blocks excluded", 4, -1, crate},
        {"only the required kind", -1, crate->getKind(), crate},
        {"a required kind nobody has", -1, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai.excludedKind = c.excluded;
        ai.requiredKind = c.required;
        npc->targetedBlocks.clear();
        npc->walks.clear();
        const bool handled = ai.pursueTarget();
        EXPECT_EQ(handled, c.winner != nullptr);
        if (c.winner) {
            EXPECT_EQ(npc->lastTargetedBlock(), c.winner);
            ASSERT_FALSE(npc->walks.empty());
            EXPECT_EQ(npc->walks.back().block, c.winner);
            EXPECT_EQ(npc->walks.back().face, -1);
        } else {
            EXPECT_FALSE(npc->hasTargetBlock());
        }
        npc->clearTargetBlock();
        // Stops the walk before the next row. The override logs this stop too, which is why each
        // row empties the logs before calling the AI.
        npc->moveToBlock(nullptr, -1, false, 0);
    }

    // A wider reach: 6 cells across and 3 up.
    ai.excludedKind = ai.requiredKind = -1;
    // The default range of 200 left out both the block 3 cells up and the one 5 cells west. At 300
    // both are in the box, and with wall and crate made unattackable the one overhead is nearest.
    ai.blockSearchRange = 300.0f;
    wall->attackable = false;
    crate->attackable = false;
    npc->targetedBlocks.clear();
    EXPECT_TRUE(ai.pursueTarget());
    EXPECT_EQ(npc->lastTargetedBlock(), terrain->getBlockAt(12, 5, 12));
}

TEST_F(NPCAIBehaviourTest, ARangedSearchShootsTheNearestVisibleBlockAndLeavesBuildingBlocksForLast)
{
    GameWeapon* gun = arm(false, 400.0f);
    gun->maxAimAngle = 35.0f;
    NPCAI& ai = *npc->ai;
    ai.aiType = 4;
    ai.seekCharacters = false;
    // The wall is 2 cells away and the crate 5, so picking the crate shows that kind goes before
    // distance.
    Block* wall = filed(kBuilding, 14, 2, 12, 1);
    Block* crate = filed(kCrate, 12, 2, 17, 1);
    filed(kBuilding, 12, 2, 11, 2); // its own
    filed(kCrate, 12, 2, 21, 1);     // out of range (450 units)

    EXPECT_TRUE(ai.fightAtRange());
    EXPECT_EQ(npc->lastTargetedBlock(), crate);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateAttacking);

    // Without the other kind, the building block is shot.
    crate->markForDeletion(true);
    npc->clearTargetBlock();
    npc->setState(TerrainCharacter::kStateIdle);
    npc->targetedBlocks.clear();
    EXPECT_TRUE(ai.fightAtRange());
    EXPECT_EQ(npc->lastTargetedBlock(), wall);

    // Too steep: a block 5 cells up and 2 across is beyond 35 degrees.
    wall->markForDeletion(true);
    // Five up over two across is atan(2.5), about 68 degrees, which lies between the two limits
    // tried here, 35 and 80.
    Block* high = filed(kCrate, 14, 7, 12, 1);
    npc->clearTargetBlock();
    npc->targetedBlocks.clear();
    EXPECT_FALSE(ai.fightAtRange());
    EXPECT_TRUE(npc->targetedBlocks.empty());
    gun->maxAimAngle = 80.0f;
    EXPECT_TRUE(ai.fightAtRange());
    EXPECT_EQ(npc->lastTargetedBlock(), high);
}

TEST_F(NPCAIBehaviourTest, ARangedSearchNeedsFootingAndAClearLineWhenTheWeaponChecksIt)
{
    GameWeapon* gun = arm(false, 400.0f);
    gun->maxAimAngle = 35.0f;
    NPCAI& ai = *npc->ai;
    ai.aiType = 4;
    ai.seekCharacters = false;
    // This block is 4 cells off and the other 7, both inside the range of 400, so the one that is
    // shot tells whether the pillar counted.
    Block* near = filed(kCrate, 16, 2, 12, 1);
    Block* far = filed(kCrate, 12, 2, 19, 1);
    // A natural pillar between the shooter and the nearer block.
    put(*terrain, kGround, 14, 2, 12);
    put(*terrain, kGround, 14, 3, 12);
    // The shot leaves from the body centre, in the open.
    auto shoot = [&] {
        // The launch point is a stored position that does not follow from setPosition here, so it
        // is set again before each shot; the last two are tried 200 units higher.
        npc->launchPoint = npc->getCenterPosition();
        return ai.fightAtRange();
    };

    EXPECT_TRUE(shoot());
    EXPECT_EQ(npc->lastTargetedBlock(), near);

    // With the check on, the pillar at x = 14 blocks the line to x = 16, and the search goes on to
    // the farther block instead of giving up.
    gun->checksLineOfSight = true;
    npc->clearTargetBlock();
    EXPECT_TRUE(shoot());
    EXPECT_EQ(npc->lastTargetedBlock(), far);

    // In the air, nothing is shot.
    gun->checksLineOfSight = false;
    npc->clearTargetBlock();
    npc->targetedBlocks.clear();
    npc->setPosition(600.0f, 300.0f, 600.0f);
    EXPECT_FALSE(shoot());
    EXPECT_TRUE(npc->targetedBlocks.empty());
    // Unless it always moves at full speed.
    npc->alwaysFullSpeed = true;
    gun->maxAimAngle = 0.0f; // no limit
    EXPECT_TRUE(shoot());
}

TEST_F(NPCAIBehaviourTest, ARangedCharacterSearchKeepsToReachElevationAndTeams)
{
    GameWeapon* gun = arm(false, 200.0f);
    gun->maxAimAngle = 35.0f;
    NPCAI& ai = *npc->ai;
    ai.aiType = 4; // reach = range + 400 = 600 units
    ai.seekBlocks = false;
    // Both 576 units away, within the reach; the first in the list wins.
    TerrainCharacter* beyond = standing(12, 0);
    TerrainCharacter* farther = standing(0, 12);
    // The teammate and the character of team 0 are the two nearest, so a search that ignored teams
    // would take one of them.
    TerrainCharacter* friendOf = standing(13, 12, 2);
    TerrainCharacter* nobody = standing(12, 13, 0);
    (void)friendOf;
    (void)nobody;
    // At 576 units the target is beyond the weapon's 200, so either answer of the call is accepted
    // as long as a target was taken.
    EXPECT_TRUE(ai.fightAtRange() || npc->hasTargetCharacter());
    EXPECT_EQ(npc->getTargetCharacter(), beyond);
    npc->setTargetCharacter(nullptr);
    beyond->setPosition(625.0f, 100.0f, -30.0f); // 655 units
    farther->setPosition(-30.0f, 100.0f, 625.0f);
    ai.fightAtRange();
    EXPECT_EQ(npc->getTargetCharacter(), nullptr);

    // A hunter reaches anyone; one beyond its weapon's range needs no aim.
    ai.aiType = 8;
    // Now 350 units up and 575 across, about 674 away, which the reach of 600 would refuse. The
    // other one is some 900 away, so this one is nearest.
    beyond->setPosition(625.0f, 450.0f, 25.0f);
    farther->setPosition(-300.0f, 100.0f, 625.0f);
    ai.fightAtRange();
    EXPECT_EQ(npc->getTargetCharacter(), beyond);
    npc->setTargetCharacter(nullptr);
    // Within range, the same height difference is too steep to aim at.
    beyond->setPosition(625.0f, 250.0f, 575.0f);
    // The first character is now 150 units up and about 35 across, some 77 degrees against a limit
    // of 35. The search passes on to this one, 400 units away, which is past the weapon's 200.
    farther->setPosition(1000.0f, 100.0f, 625.0f);
    ai.fightAtRange();
    EXPECT_EQ(npc->getTargetCharacter(), farther);
}

TEST_F(NPCAIBehaviourTest, FollowingWalksToTheFollowedCharacterOnlyBeyondTheFollowDistance)
{
    NPCAI& ai = *npc->ai;
    TerrainCharacter* leader = standing(17, 12, 2);
    leader->objectId = 4;
    EXPECT_FALSE(ai.followPlayer()) << "nobody to follow";
    // The leader is looked up by object id. It stands 275 units east, beyond the follow distance
    // of 200.
    ai.followedId = 4;

    EXPECT_TRUE(ai.followPlayer());
    ASSERT_EQ(npc->walks.size(), 1u);
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(17, 1, 12));
    EXPECT_EQ(npc->walks[0].face, 0);
    EXPECT_TRUE(npc->walks[0].flag);

    // Closer than 200 units: it stops and leaves the decision to the next test.
    leader->setPosition(700.0f, 100.0f, 625.0f);
    npc->walks.clear();
    // The leader's position is now 100 units away although its occupied cell is still column 17,
    // so the distance comes from the position. The walk with a null block is the stop, and the
    // false answer lets a decision go on.
    EXPECT_FALSE(ai.followPlayer());
    ASSERT_EQ(npc->walks.size(), 1u);
    EXPECT_EQ(npc->walks[0].block, nullptr);

    // Off its cell, the block under the character is the one to walk to.
    leader->setPosition(325.0f, 100.0f, 325.0f);
    leader->leaveOccupiedCell();
    npc->walks.clear();
    EXPECT_TRUE(ai.followPlayer());
    ASSERT_EQ(npc->walks.size(), 1u);
    // 325 / 50 gives column 6 on both axes; with no occupied cell left, the block is found from
    // the position.
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(6, 1, 6));

    leader->dead = 1;
    EXPECT_FALSE(ai.followPlayer()) << "the dead are not followed";
}

TEST_F(NPCAIBehaviourTest, CollectingWalksToTheNearestCollectableItemLyingOnABlock)
{
    NPCAI& ai = *npc->ai;
    // A collector of a player, among coins (a bot takes nothing else).
    npc->playerNumber = 1;
    EXPECT_FALSE(ai.collectNearestItem());
    TerrainItem* far = item(925.0f, 110.0f, 625.0f);
    TerrainItem* taken = item(675.0f, 110.0f, 625.0f);
    taken->collectable = false;
    // Hangs about 310 units off, nearer than the 326 of the far coin, so it loses for lack of a
    // block right under it and not because of distance.
    TerrainItem* floating = item(625.0f, 400.0f, 675.0f);
    for (TerrainItem* coin : {far, taken, floating})
        coin->kind = TerrainItem::kCoin;
    EXPECT_TRUE(ai.collectNearestItem());
    ASSERT_EQ(npc->walks.size(), 1u);
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(18, 1, 12));
    EXPECT_EQ(npc->walks[0].face, 0);
    EXPECT_FALSE(npc->walks[0].flag);

    taken->collectable = true;
    npc->walks.clear();
    EXPECT_TRUE(ai.collectNearestItem());
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(13, 1, 12));
}

TEST_F(NPCAIBehaviourTest, MinersSeekTheNearestUncoveredDepositThatStillHoldsMinerals)
{
    NPCAI& ai = *npc->ai;
    auto deposit = [&](int x, int z, int amount) {
        terrain->getBlockAt(x, 1, z)->markForDeletion(true); // the ground it replaces
        auto* block = dynamic_cast<TerrainResourceBlock*>(filed(80, x, 1, z, 0));
        block->setMineralAmount(amount);
        return block;
    };
    EXPECT_FALSE(ai.seekNearestResourceBlock());
    deposit(13, 12, 0);          // empty
    deposit(12, 13, 50);         // covered below
    put(*terrain, kGround, 12, 2, 13);
    // Ten minerals are enough: 4 cells beat 7 although the farther deposit holds 300, so the
    // amount does not outweigh the distance.
    deposit(16, 12, 10);
    deposit(19, 12, 300);

    EXPECT_TRUE(ai.seekNearestResourceBlock());
    EXPECT_EQ(npc->commandCell.x, 16.0f);
    EXPECT_EQ(npc->commandCell.y, 1.0f);
    EXPECT_EQ(npc->commandCell.z, 12.0f);
    EXPECT_EQ(npc->commandFace, -1);
}

TEST_F(NPCAIBehaviourTest, WalkingToTheGoalUsesTheCommandBlockOrTheGroundBelowTheCommandCell)
{
    NPCAI& ai = *npc->ai;
    npc->commandCell = Vec3{30.0f, 1.0f, 3.0f};
    EXPECT_FALSE(ai.walkToGoal()) << "outside the world";
    EXPECT_TRUE(npc->walks.empty());

    npc->commandCell = Vec3{3.0f, 1.0f, 4.0f};
    npc->commandFace = 3;
    EXPECT_TRUE(ai.walkToGoal());
    ASSERT_EQ(npc->walks.size(), 1u);
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(3, 1, 4));
    EXPECT_EQ(npc->walks[0].face, 3);
    EXPECT_FALSE(npc->walks[0].flag);

    // An empty command cell: the ground below it, face 0.
    npc->commandCell = Vec3{5.0f, 6.0f, 4.0f};
    npc->commandFace = -1;
    npc->walks.clear();
    npc->moveToBlock(nullptr, -1, false, 0);
    // The stop above logged a walk of its own; without this second clearing the count below would
    // be 2.
    npc->walks.clear();
    EXPECT_TRUE(ai.walkToGoal());
    ASSERT_EQ(npc->walks.size(), 1u);
    EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(5, 1, 4));
    EXPECT_EQ(npc->walks[0].face, 0);
}

TEST_F(NPCAIBehaviourTest, AnOrbitingShooterWithinRangeWalksToAStandPointOffToItsSide)
{
    GameWeapon* gun = arm(false, 400.0f);
    NPCAI& ai = *npc->ai;
    npc->commandCell = Vec3{12.0f, 1.0f, 18.0f}; // its centre 331 units away
    npc->commandFace = -1;
    struct Case {
        const char* what;
        bool orbiting;
        float angleDegrees, range;
        int x, z;
    };
    // m = min(400, max(min(331, 320), 200)) = 320 units, 6.4 cells from the goal.
    const Case cases[] = {
        {"the left side", true, 60.0f, 400.0f, 17, 14},
        {"the right side", true, -60.0f, 400.0f, 6, 15},
        {"not orbiting: the goal itself", false, 60.0f, 400.0f, 12, 18},
        {"out of range: the goal itself", true, 60.0f, 300.0f, 12, 18},
        {"a short weapon never orbits", true, 60.0f, 100.0f, 12, 18},
    };
    // The stand point is 6.4 cells from the goal, on the line from goal to hunter turned by the
    // orbit angle. The hunter is at x = 600 and the goal's centre at 625, so that line leans
    // slightly west. For 60 degrees the offset is about +5.3 and -3.6 cells, which takes (12.5,
    // 18.5) to (17.8, 14.9), cell (17, 14). For -60 it is -5.8 and -2.8, giving (6.7, 15.7), cell
    // (6, 15). With a range of 300 the goal, 331 units away, is too far to orbit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai.orbiting = c.orbiting;
        ai.orbitAngle = c.angleDegrees * 3.14159265f / 180.0f;
        gun->range = c.range;
        npc->walks.clear();
        EXPECT_TRUE(ai.walkToGoal());
        ASSERT_EQ(npc->walks.size(), 1u);
        EXPECT_EQ(npc->walks[0].block, terrain->getBlockAt(c.x, 1, c.z));
        EXPECT_TRUE(npc->walks[0].flag);
        npc->moveToBlock(nullptr, -1, false, 0);
    }
}

} // namespace
