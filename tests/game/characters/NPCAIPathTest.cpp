#include <gtest/gtest.h>

#include "NPCTestWorld.h"
#include "game/characters/NPCAI.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameStateRecord.h"

using namespace handbuilt;

namespace {

// Two stretches of flat ground with no link between them: x 0-9 and x 10-15.
// The enemy (team 2) stands on the first at (8, 0, 5); what lies on the
// second is near but out of its paths' reach.
class NPCAIPathTest : public NPCWorldTest {
protected:
    void SetUp() override
    {
        NPCWorldTest::SetUp();
        gameState.gamePhase = GamePhaseBattle;
        terrain = new Terrain(16, 6, 10);
        fillGround(*terrain, 0, 0, 15, 9, 0);
        linkFlatSurface(*terrain, 0, 0, 9, 9, 0);
        linkFlatSurface(*terrain, 10, 0, 15, 9, 0);
        buildGoalClaimGrid(terrain);
        npc = standingOn(8, 0, 5);
        npc->team = 2;
        npc->weapon = new GameWeapon();
        npc->weapon->melee = true;
    }

    Block* wall(int x, int z, int team)
    {
        Block* block = put(*terrain, kBuilding, x, 1, z, team);
        terrain->registerBlockLists(block);
        BlockFace* covered = topFace(*terrain, x, 0, z);
        covered->unlinkAll();
        covered->blocked = true;
        // Its sides face the ground around it, as the face pass links them.
        const struct {
            int dx, dz;
            FaceDirection side;
        } around[] = {{1, 0, FacePlusX}, {-1, 0, FaceMinusX}, {0, 1, FacePlusZ}, {0, -1, FaceMinusZ}};
        for (const auto& a : around)
            if (BlockFace* ground = topFace(*terrain, x + a.dx, 0, z + a.dz))
                ground->link(block->getFace(a.side), true);
        return block;
    }

    TerrainNPC* npc = nullptr;
};

TEST_F(NPCAIPathTest, TheMeleeBlockSearchTakesTheNearestBlockAPathReaches)
{
    Block* reachable = wall(4, 5, 1);
    wall(11, 5, 1); // nearer in a straight line, out of reach
    npc->ai->aiType = 4;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetBlock(), reachable);
    EXPECT_TRUE(npc->hasGoal());
    EXPECT_EQ(npc->getGoalBlock(), reachable);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
    // The second path is left clean for the next search.
    EXPECT_EQ(npc->searchPath->waypointCount, 0);

    // A hunter goes by straight distance and takes the nearer one.
    npc->moveToBlock(nullptr, -1, false, 0);
    npc->clearTargetBlock();
    npc->ai->aiType = 8;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetBlock(), terrain->getBlockAt(11, 1, 5));
}

TEST_F(NPCAIPathTest, TheMeleeCharacterSearchNeedsAPathExceptForAHunter)
{
    auto* near = new TerrainCharacter(terrain);
    near->team = 1;
    place(near, 11, 0, 5);
    characters.push_back(near);
    auto* far = new TerrainCharacter(terrain);
    far->team = 1;
    place(far, 4, 0, 5);
    characters.push_back(far);

    npc->ai->aiType = 4;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), far);
    EXPECT_EQ(npc->getGoalBlock(), terrain->getBlockAt(4, 0, 5));

    npc->setTargetCharacter(nullptr);
    npc->clearTargetBlock();
    npc->ai->aiType = 8;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), near);
}

TEST_F(NPCAIPathTest, ARepairerWalksToTheNearestDamagedBlockOfItsTeamItCanReach)
{
    npc->ai->aiType = 11;
    npc->weapon->release(1);
    npc->weapon = nullptr;
    Block* whole = wall(7, 5, 2);
    Block* damaged = wall(5, 3, 2);
    Block* cutOff = wall(11, 5, 2);
    Block* theirs = wall(8, 7, 1);
    for (Block* b : {damaged, cutOff, theirs})
        b->hp = b->maxHp - 10.0f;
    (void)whole;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getGoalBlock(), damaged);
    EXPECT_FALSE(npc->hasTargetBlock());
    EXPECT_EQ(npc->searchPath->maxExpansions, 20) << "the search limit is restored";

    // Mended, it leaves nothing to do: the repairer idles.
    damaged->hp = damaged->maxHp;
    npc->moveToBlock(nullptr, -1, false, 0);
    npc->ai->makeDecision();
    EXPECT_FALSE(npc->hasGoal());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
}

TEST_F(NPCAIPathTest, AShooterAttacksAVisibleCharacterInRangeAndDropsItBeyondItsReach)
{
    npc->weapon->melee = false;
    npc->weapon->range = 300.0f;
    npc->weapon->maxAimAngle = 35.0f;
    npc->weapon->checksLineOfSight = true;
    npc->ai->aiType = 4;
    auto* enemy = new TerrainCharacter(terrain);
    enemy->team = 1;
    place(enemy, 5, 0, 5);
    characters.push_back(enemy);
    // A natural pillar hides it.
    put(*terrain, kGround, 6, 1, 5);
    put(*terrain, kGround, 6, 2, 5);

    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), nullptr);
    EXPECT_NE(npc->getState(), TerrainCharacter::kStateAttacking);

    npc->weapon->checksLineOfSight = false;
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), enemy);
    EXPECT_TRUE(npc->hasTargetBlock());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateAttacking);

    // Held while within range + 400; beyond that it is dropped and, with
    // nothing else to do, the shooter idles.
    enemy->setPosition(-250.0f, 51.0f, 275.0f); // 675 units
    npc->setState(TerrainCharacter::kStateIdle);
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), enemy);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle) << "out of weapon range: no shot";
    enemy->setPosition(-300.0f, 51.0f, 275.0f); // 725 units
    npc->ai->makeDecision();
    EXPECT_EQ(npc->getTargetCharacter(), nullptr);
    EXPECT_FALSE(npc->hasTargetBlock());
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
}

} // namespace
