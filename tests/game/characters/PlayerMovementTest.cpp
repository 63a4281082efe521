/*
 * Checks how a player character moves through a small block world: walking, walls, climbing,
 * jumping, falling, crouching and the recorded move and jump actions. Stick pushes change the
 * position or start a hop or climb, separate physics turns carry an airborne body, and the current
 * cell catches up in its own update. Tests therefore choose which of these stages to run, and the
 * last one runs them together through whole terrain turns. Cells are 50 units wide and the body is
 * 80 high with a radius of 20, which is where most expected positions come from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/characters/PlayerTestWorld.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace handbuilt;

// The helpers run single stages of a turn. Neither walk nor fallUntilLanded calls updateCell, so a
// test that reads currentCell or the held block after moving has to call it first.
class PlayerMovementTest : public PlayerWorldTest {
protected:
    // Steps with the same stick `n` times.
    void walk(int n, float forward, float strafe = 0.0f)
    {
        for (int i = 0; i < n; ++i)
            player->moveInTerrain(forward, strafe);
    }
    // Physics turns until the character stands again (at most `limit`).
    int fallUntilLanded(int limit = 200)
    {
        // The limit keeps a body that never lands from hanging the test. The count returned is
        // then simply the limit, so a caller has to check airborne to know that it landed.
        int turns = 0;
        while (player->airborne && turns < limit) {
            terrain.updateCharacterPhysics(player);
            ++turns;
        }
        return turns;
    }
    // The block fills 50 units from each cell index times 50: wallAt(3, 1, 2) spans x 150 to 200
    // and y 50 to 100. The pointer lets a test lower the block or attach a ladder to it.
    Block* wallAt(int x, int y, int z, int type = kBuilding) { return put(terrain, type, x, y, z); }
};

TEST_F(PlayerMovementTest, PlacedAtACellItStandsOnTheBlockBelowWithItsEyeAtThreeQuartersOfItsHeight)
{
    // Cell (2, 1, 2) becomes its centre in x and z, 2 * 50 + 25 = 125, and its floor in y, 1 * 50
    // = 50.
    EXPECT_FLOAT_EQ(player->x, 125.0f);
    EXPECT_FLOAT_EQ(player->y, 50.0f);
    EXPECT_FLOAT_EQ(player->z, 125.0f);
    EXPECT_EQ(player->currentCell.y, 1.0f);
    // It holds the top face of the ground block under its feet.
    const Vec3 held = player->getOccupiedCell();
    EXPECT_EQ(held.x, 2.0f);
    EXPECT_EQ(held.y, 0.0f);
    EXPECT_EQ(held.z, 2.0f);
    EXPECT_EQ(player->getOccupiedFace(), 0);
    EXPECT_EQ(player->getBlockAtOccupiedCell(), terrain.getBlockAt(2, 0, 2));
    EXPECT_FLOAT_EQ(player->getHeight(), 80.0f);
    EXPECT_FLOAT_EQ(player->getCenterPosition().y, 50.0f + 60.0f);

    // With a terrain, cell 4 would give x = 225, so the 0 shows that placeAtCell left the position
    // alone.
    auto* preview = new TerrainPlayerCharacter(nullptr, 2);
    preview->placeAtCell(4, 1, 4);
    EXPECT_FLOAT_EQ(preview->x, 0.0f) << "without a terrain there is no cell to stand in";
    preview->release(1);
}

TEST_F(PlayerMovementTest, AWalkingStepFollowsTheHeadingAtTheSpeedItsStateAllows)
{
    struct Case {
        const char* what;
        float heading, forward, strafe;
        float dx, dz; // per step at full speed (6 units)
        void (*prepare)(TerrainPlayerCharacter&);
        std::string animation;
    };
    const auto none = [](TerrainPlayerCharacter&) {};
    // A step is the stick value times 6 units times the state's factor: half a push back gives 3,
    // crouching 0.3 * 6 = 1.8, slowed 0.35 * 6 = 2.1. A move bonus joins the six units, 6 + 2 = 8,
    // while a positive speedModifier leaves them at 6.
    const Case cases[] = {
        {"forward at heading 90 goes +x", 90.0f, 1.0f, 0.0f, 6.0f, 0.0f, none, "walk"},
        {"forward at heading 0 goes -z", 0.0f, 1.0f, 0.0f, 0.0f, -6.0f, none, "walk"},
        {"backward at heading 0 goes +z", 0.0f, -0.5f, 0.0f, 0.0f, 3.0f, none, "walk"},
        {"strafing right at heading 0 goes +x", 0.0f, 0.0f, 1.0f, 6.0f, 0.0f, none, "walk_right"},
        {"crouching walks at 0.3", 90.0f, 1.0f, 0.0f, 1.8f, 0.0f,
         [](TerrainPlayerCharacter& c) { c.crouching = true; }, "crouching_walk"},
        {"slowed walks at 0.35", 90.0f, 1.0f, 0.0f, 2.1f, 0.0f, [](TerrainPlayerCharacter& c) { c.slowed = true; },
         "walk"},
        {"a speed bonus adds to the six units", 90.0f, 1.0f, 0.0f, 8.0f, 0.0f,
         [](TerrainPlayerCharacter& c) { c.moveSpeedBonus = 2.0f; }, "walk"},
        {"a speed bonus from armour counts only as a penalty", 90.0f, 1.0f, 0.0f, 6.0f, 0.0f,
         [](TerrainPlayerCharacter& c) { c.speedModifier = 3.0f; }, "walk"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // One character serves the whole table, so each state is put back before prepare sets the
        // one under test. Otherwise the crouch of one case would slow the next.
        player->crouching = false;
        player->slowed = false;
        player->moveSpeedBonus = 0.0f;
        player->speedModifier = 0.0f;
        player->setPosition(225.0f, 50.0f, 225.0f);
        face(test.heading);
        test.prepare(*player);
        player->moveInTerrain(test.forward, test.strafe);
        EXPECT_NEAR(player->x, 225.0f + test.dx, 1e-3f);
        EXPECT_NEAR(player->z, 225.0f + test.dz, 1e-3f);
        EXPECT_FLOAT_EQ(player->y, 50.0f);
        EXPECT_EQ(player->walkAnimation, test.animation);
    }
}

TEST_F(PlayerMovementTest, WalkingIntoTheNextCellMovesTheCellsItHoldsWithoutAnyDraw)
{
    // The same srands value before and after the walk shows that it made no random draw.
    const int32_t draws = srands;
    walk(5, 1.0f); // 125 + 30
    // Five steps of 6 take x from 125 to 155, past the cell border at 150. Cell 2 is still
    // recorded until updateCell turns 155 / 50 into cell 3 and moves the hold to the ground block
    // there.
    EXPECT_FLOAT_EQ(player->x, 155.0f);
    EXPECT_EQ(player->currentCell.x, 2.0f) << "the current cell follows in the turn's cell update";
    player->updateCell();
    EXPECT_EQ(player->currentCell.x, 3.0f);
    EXPECT_EQ(player->getBlockAtOccupiedCell(), terrain.getBlockAt(3, 0, 2));
    EXPECT_GT(player->cameraBobPhase, 0.0f);
    EXPECT_EQ(srands, draws);
}

TEST_F(PlayerMovementTest, WallsStopTheBodyItsRadiusFromTheFaceUnlessTheyAreLowEnoughToStepOver)
{
    struct Case {
        const char* what;
        int wallHeight; // units; 0 none
        float heading, forward;
        float startX, stopX;
    };
    // Ten steps of 6 units would carry the body 60 units on, from 125 to 185. A blocking wall with
    // its face at 150 stops the centre at 150 - 20 - 0.01 = 129.99, and the edge at 0 stops it at
    // 20.01. Heights 15 and 16 sit on either side of the step-over limit.
    const Case cases[] = {
        {"a full block stops it", 50, 90.0f, 1.0f, 125.0f, 150.0f - 20.0f - 0.01f},
        {"a step of 15 does not", 15, 90.0f, 1.0f, 125.0f, 125.0f + 60.0f},
        {"a step of 16 does", 16, 90.0f, 1.0f, 125.0f, 150.0f - 20.0f - 0.01f},
        {"the world's edge stops it", 0, 270.0f, 1.0f, 45.0f, 20.01f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Block* wall = nullptr;
        if (test.wallHeight > 0) {
            wall = wallAt(3, 1, 2);
            wall->setHeight(static_cast<uint8_t>(test.wallHeight));
        }
        player->setPosition(test.startX, 50.0f, 125.0f);
        face(test.heading);
        // Crouching clamps plainly: no climbing, no hop.
        player->crouching = true;
        // The crouch factor applies to the bonus as well: 0.3 * (6 + 14) = 6, the ordinary walking
        // step, so the distances in the table hold.
        player->moveSpeedBonus = 14.0f; // 6 units a step crouched
        walk(10, test.forward);
        EXPECT_NEAR(player->x, test.stopX, 1e-3f);
        EXPECT_FALSE(player->climbing);
        player->crouching = false;
        player->moveSpeedBonus = 0.0f;
        if (wall)
            terrain.removeBlockAt(3, 1, 2);
    }
}

TEST_F(PlayerMovementTest, FacingAWallAndPushingOnClimbsItAndALadderClimbsFaster)
{
    struct Case {
        const char* what;
        float heading;
        int ladderBonus; // -1 no ladder
        bool climbs;
        float rise; // per step
    };
    // Climbing turns a full push into 6 / 2 = 3 units of height a step. The ladder's percentage is
    // added on top: 3 * (1 + 50 / 100) = 4.5.
    const Case cases[] = {
        {"heading 270 climbs face 3 at half the walking speed", 270.0f, -1, true, 3.0f},
        {"a ladder of bonus 50 climbs 1.5 times as fast", 270.0f, 50, true, 4.5f},
        {"heading 200 is not facing it", 200.0f, -1, false, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A wall three blocks high in column (1, 2), on the -x side of the character.
        for (int y = 1; y <= 3; ++y) {
            Block* block = wallAt(1, y, 2);
            if (test.ladderBonus >= 0) {
                BlockFaceAddOn* ladder = block->getFace(FacePlusX)->attachAddOn(BlockFaceAddOn::kLadder, 0, -1);
                ASSERT_NE(ladder, nullptr);
                ladder->moveCostPercent = static_cast<uint8_t>(test.ladderBonus);
            }
        }
        player->setPosition(125.0f, 50.0f, 125.0f);
        face(test.heading);
        // The wall's face is at x = 100, so the first step of 6 from 125 already meets the stop at
        // 120.01. The height is noted only after this approach, so the three steps that follow
        // measure pure climbing.
        walk(2, 1.0f); // up to the wall
        const float before = player->y;
        walk(3, 1.0f);
        EXPECT_EQ(player->climbing, test.climbs);
        EXPECT_EQ(player->isClimbing(), test.climbs);
        EXPECT_NEAR(player->y - before, test.climbs ? 3.0f * test.rise : 0.0f, 1e-3f) << before;
        if (test.climbs) {
            EXPECT_EQ(player->climbedFace, 3);
            EXPECT_NEAR(player->x, 100.0f + 20.01f, 1e-3f);
            // While climbing it holds the wall's cell at head height.
            const Vec3 held = player->getOccupiedCell();
            EXPECT_EQ(held.x, 1.0f);
            // The held cell is found from the head, 80 units above the feet. After a rise of 9
            // from y = 50, for example, (59 + 80) / 50 truncates to cell 2.
            EXPECT_EQ(held.y, std::trunc((player->y + 80.0f) / 50.0f));
            // Pulling back lets go of the wall.
            player->moveInTerrain(-1.0f, 0.0f);
            EXPECT_FALSE(player->climbing);
            EXPECT_EQ(player->climbedFace, -1);
        }
        // Cleared by hand for the case that never climbed as well, so the next one starts without
        // a held face and before the wall is taken down.
        player->climbing = false;
        player->climbedFace = -1;
        for (int y = 1; y <= 3; ++y)
            terrain.removeBlockAt(1, y, 2);
    }
}

TEST_F(PlayerMovementTest, AClimbAlreadyUnderWayHoldsAtAHeadingThatCouldNotStartIt)
{
    for (int y = 1; y <= 3; ++y)
        wallAt(1, y, 2);
    // Heading 200 is tried first from the ground to show that it cannot start a climb. The same
    // heading later keeps one going, so starting and holding follow different angle rules.
    face(200.0f);
    walk(3, 1.0f);
    EXPECT_FALSE(player->climbing);
    player->setPosition(125.0f, 50.0f, 125.0f);
    face(270.0f);
    walk(2, 1.0f);
    ASSERT_TRUE(player->climbing);
    face(200.0f);
    const float y = player->y;
    walk(2, 1.0f);
    EXPECT_TRUE(player->climbing) << "still pushing toward the face it holds";
    EXPECT_EQ(player->climbedFace, 3);
    EXPECT_GT(player->y, y);
}

TEST_F(PlayerMovementTest, ClimbingOverTheTopOfAWallHopsOntoIt)
{
    for (int y = 1; y <= 2; ++y)
        wallAt(1, y, 2);
    face(270.0f);
    walk(2, 1.0f);
    ASSERT_TRUE(player->climbing);
    int steps = 0;
    // The step cap ends the loop if the climb never lets go, and the assertion after it tells that
    // failure from a normal finish at the top.
    while (player->climbing && steps < 100) {
        player->moveInTerrain(1.0f, 0.0f);
        ++steps;
    }
    ASSERT_FALSE(player->climbing) << "the climb ends at the top";
    EXPECT_TRUE(player->isJumping()) << "the ledge below the chest makes it hop";
    EXPECT_TRUE(player->airborne);
    EXPECT_GT(player->velocity.y, 0.0f);
    // Pushing on in the air carries it over the edge onto the wall's top.
    for (int turn = 0; turn < 100 && player->airborne; ++turn) {
        // Push and physics alternate because the stick supplies the movement toward -x and the
        // physics turn the rise and fall. Without the push the body would have nothing to take it
        // over the edge at x = 100.
        player->moveInTerrain(1.0f, 0.0f);
        terrain.updateCharacterPhysics(player);
    }
    EXPECT_FALSE(player->airborne);
    EXPECT_FALSE(player->isJumping());
    // Two blocks on the ground reach y = 150, and a landed body rests one unit above the surface.
    // A placed one stands exactly on it, which is why other tests start at 50 and land at 51.
    EXPECT_FLOAT_EQ(player->y, 151.0f);
    EXPECT_LT(player->x, 100.0f);
}

TEST_F(PlayerMovementTest, AStickPushIntoALowStepHopsTheCharacterUp)
{
    Block* step = wallAt(3, 1, 2);
    step->setHeight(30);
    // The step's face is at 150. From 100, two pushes of at most 6 units leave the front of the
    // body below 150 - 37, or 112 + 20 = 132 with its radius, so the hop starts before contact. A
    // push of 0.64 is too weak for it and a full push is enough.
    player->setPosition(100.0f, 50.0f, 125.0f);
    player->moveInTerrain(0.64f, 0.0f);
    EXPECT_FALSE(player->airborne) << "a gentle push does not hop";
    player->moveInTerrain(1.0f, 0.0f);
    EXPECT_TRUE(player->airborne);
    EXPECT_TRUE(player->isJumping());
}

TEST_F(PlayerMovementTest, AJumpRisesWithItsSizeAndLandsBackOnTheGroundItLeft)
{
    const int32_t draws = srands;
    player->jump();
    EXPECT_TRUE(player->isJumping());
    EXPECT_TRUE(player->airborne);
    EXPECT_FLOAT_EQ(player->velocity.y, 16.0f);
    player->jump();
    EXPECT_FLOAT_EQ(player->velocity.y, 16.0f) << "no second jump in the air";
    const int turns = fallUntilLanded();
    EXPECT_GT(turns, 5);
    EXPECT_FALSE(player->airborne);
    EXPECT_FALSE(player->isJumping());
    EXPECT_FLOAT_EQ(player->y, 51.0f);
    EXPECT_EQ(player->supportBlockId, terrain.getBlockAt(2, 0, 2)->objectId) << "landing checks the block under it";
    EXPECT_EQ(srands, draws);

    // A smaller character jumps lower; an immobilised one not at all.
    player->size = 0.4f;
    player->jump();
    // At size 0.4 the take-off speed is 16 * 0.82 = 13.12, so the jump shrinks far less than the
    // body does.
    EXPECT_NEAR(player->velocity.y, 16.0f * 0.82f, 1e-4f);
    fallUntilLanded();
    player->size = 1.0f;
    player->setImmobilized(true);
    player->jump();
    EXPECT_FALSE(player->airborne);
}

TEST_F(PlayerMovementTest, AHardLandingDipsTheBodyByAtMostTwoUnits)
{
    struct Case {
        float vy;
        float dip;
    };
    // The dips fit a quarter of the falling speed, capped at 2: 4 / 4 = 1, 8 / 4 = 2, and 12 / 4 =
    // 3 is cut to 2. An upward speed gives none. The offset is stored as a negative number.
    const Case cases[] = {{-12.0f, 2.0f}, {-8.0f, 2.0f}, {-4.0f, 1.0f}, {3.0f, 0.0f}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.vy);
        player->heightOffset = 0.0f;
        player->velocity = {0.0f, test.vy, 0.0f};
        player->jumping = true;
        player->onLand();
        EXPECT_FLOAT_EQ(player->heightOffset, -test.dip);
        EXPECT_FALSE(player->isJumping());
    }
}

TEST_F(PlayerMovementTest, AFallFromHighUpLandsOnTheTopFaceWithADip)
{
    wallAt(2, 1, 2);
    // The qualified call runs Object3D's own setPosition and bypasses a version belonging to the
    // character's class. The applyVelocity call then has to make the body airborne, since
    // fallUntilLanded does nothing for one that stands.
    player->Object3D::setPosition(125.0f, 300.0f, 125.0f);
    player->applyVelocity(false, 0.0f, -2.0f, 0.0f);
    fallUntilLanded();
    EXPECT_FALSE(player->airborne);
    EXPECT_FLOAT_EQ(player->y, 101.0f);
    EXPECT_FLOAT_EQ(player->heightOffset, -2.0f);
    player->updateCell();
    EXPECT_EQ(player->getBlockAtOccupiedCell(), terrain.getBlockAt(2, 1, 2));
}

TEST_F(PlayerMovementTest, CrouchingLowersTheBodyOnTheTurnClockAndStandingNeedsRoom)
{
    player->crouch();
    EXPECT_TRUE(player->isCrouching());
    TurnClock::get().advanceSeconds(0.3f);
    EXPECT_FLOAT_EQ(player->crouchFactor, 0.5f);
    EXPECT_EQ(player->walkAnimation, "crouching_walk");

    // A ceiling one block above the floor leaves no room to stand.
    wallAt(2, 2, 2);
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local);
        top.messages.clear();
        player->isLocal = local;
        player->standUp();
        EXPECT_TRUE(player->isCrouching());
        if (local) {
            ASSERT_EQ(top.messages, std::vector<std::string>{"There's not enough room to stand here!"});
            EXPECT_FLOAT_EQ(top.durations.back(), 2.0f);
        } else {
            EXPECT_TRUE(top.messages.empty()) << "only the owner is told";
        }
    }
    terrain.removeBlockAt(2, 2, 2);
    player->standUp();
    EXPECT_FALSE(player->isCrouching());
    // The body's height follows the clock rather than the call: standUp ends the crouch state at
    // once, but crouchFactor is back at 1 only after these 0.3 seconds.
    TurnClock::get().advanceSeconds(0.3f);
    EXPECT_FLOAT_EQ(player->crouchFactor, 1.0f);
    EXPECT_EQ(player->walkAnimation, "walk");

    // Not while airborne or climbing.
    player->airborne = true;
    player->crouch();
    EXPECT_FALSE(player->isCrouching());
    player->airborne = false;
    player->climbing = true;
    player->crouch();
    EXPECT_FALSE(player->isCrouching());
}

TEST_F(PlayerMovementTest, TheBodyFitsWhereNoSolidBlockRisesAboveTheFeetAnywhereUpToTheHead)
{
    wallAt(5, 2, 5); // a block 100 to 150 up in column (5, 5)
    struct Case {
        const char* what;
        float x, y, z;
        bool fits;
    };
    // The block covers x and z 250 to 300 and y 100 to 150. Feet at 50 put the head at 130, inside
    // it. At x = 245 the centre is clear, but the radius reaches 265, so the corner fails. Feet at
    // 150 are level with its top, and a surface at foot height does not block.
    const Case cases[] = {
        {"open ground", 125.0f, 50.0f, 125.0f, true},
        {"under the block with room only up to 50", 275.0f, 50.0f, 275.0f, false},
        {"head in the block", 275.0f, 60.0f, 275.0f, false},
        {"head cell reached only by the top sample", 275.0f, 40.0f, 275.0f, false},
        {"a corner under the block", 245.0f, 50.0f, 275.0f, false},
        {"standing on it", 275.0f, 150.0f, 275.0f, true},
        {"outside the world", -5.0f, 50.0f, 275.0f, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(player->fitsAt(test.x, test.y, test.z), test.fits);
    }
}

TEST_F(PlayerMovementTest, SlidingStopsAtWallsFromTheFeetUpAndBouncesAFlyingBody)
{
    wallAt(3, 1, 2);
    player->velocity = {8.0f, 0.0f, 0.0f};
    // Five moves of 8 would reach 165, so the wall at 150 has to clamp the centre at 129.99.
    for (int i = 0; i < 5; ++i)
        player->moveByVelocity(8.0f, 0.0f);
    EXPECT_NEAR(player->x, 150.0f - 20.0f - 0.01f, 1e-3f);
    EXPECT_FLOAT_EQ(player->velocity.x, 8.0f) << "a walking body keeps its velocity";

    player->setImmobilized(true);
    player->velocity = {8.0f, 0.0f, 0.0f};
    player->moveByVelocity(8.0f, 0.0f);
    // The speed into the wall comes back reversed and at a quarter: 8 becomes -2.
    EXPECT_FLOAT_EQ(player->velocity.x, -2.0f);
}

TEST_F(PlayerMovementTest, AnImmobilisedCharacterShiftsItsCellUntilABlockIsInTheWay)
{
    player->setImmobilized(true);
    EXPECT_EQ(player->getOccupiedCell().x, -1.0f) << "immobilised, it holds no cell";
    wallAt(2, 5, 2);
    player->shiftCellWhileImmobilized(1);
    EXPECT_EQ(player->currentCell.y, 2.0f);
    // The request is refused as a whole. The cell stays at 2 and does not move part of the way to
    // 3.
    player->shiftCellWhileImmobilized(2);
    EXPECT_EQ(player->currentCell.y, 2.0f) << "the block two cells above its head stops it";
    player->shiftCellWhileImmobilized(-1);
    EXPECT_EQ(player->currentCell.y, 1.0f);
    player->shiftCellWhileImmobilized(-1);
    EXPECT_EQ(player->currentCell.y, 1.0f) << "the ground stops it";
    player->setImmobilized(false);
    player->shiftCellWhileImmobilized(1);
    EXPECT_EQ(player->currentCell.y, 1.0f) << "only while immobilised";
}

TEST_F(PlayerMovementTest, ImmobilisedOutsideTheStickSteersTheVelocityInsteadOfTheFeet)
{
    player->setImmobilized(true);
    player->moveInTerrain(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(player->x, 125.0f);
    EXPECT_FLOAT_EQ(player->velocity.x, 6.0f);
    // Together with the first push this makes three, which would add up to 18 without the cap at 2
    // * 6 = 12.
    walk(2, 1.0f);
    EXPECT_FLOAT_EQ(player->velocity.x, 12.0f) << "capped at twice a step";
    // Inside the barracks it walks at double speed instead.
    player->velocity = {};
    player->playState = TerrainPlayerCharacter::kInBarracksActive;
    player->moveInTerrain(1.0f, 0.0f);
    // The steering above changed only the velocity, so x is still 125 and one double step of 12
    // gives 137.
    EXPECT_FLOAT_EQ(player->x, 137.0f);
}

TEST_F(PlayerMovementTest, TheLookDirectionFollowsTheShownPitchAndTheHeading)
{
    struct Case {
        float pitch, heading;
        Vec3 look;
    };
    const Case cases[] = {{0.0f, 90.0f, {1.0f, 0.0f, 0.0f}},
                          {0.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
                          {90.0f, 37.0f, {0.0f, -1.0f, 0.0f}}};
    for (const Case& test : cases) {
        player->shownPitch = test.pitch;
        face(test.heading);
        const Vec3 look = player->getLookDirection();
        EXPECT_NEAR(look.x, test.look.x, 1e-3f);
        EXPECT_NEAR(look.y, test.look.y, 1e-3f);
        EXPECT_NEAR(look.z, test.look.z, 1e-3f);
    }
}

// ---- the move action --------------------------------------------------------

TurnActionRecord moveAction(float dPitch, float dYaw, int8_t steps, int8_t stickX, int8_t stickY,
                            std::vector<uint8_t> items = {})
{
    TurnActionRecord record;
    record.actionType = 9;
    record.params[0] = dPitch;
    record.params[1] = dYaw;
    record.params[2] = 10.0f;
    record.params[3] = 20.0f;
    record.params[4] = 30.0f;
    // The signed values are stored as raw bytes, so a stick of -50 travels as 206 and has to be
    // read back as signed. Despite its name, stickX lands in the byte that drives walking forward
    // and back. Items past the fourth are dropped.
    record.reserved[0] = static_cast<uint8_t>(steps);
    record.reserved[1] = static_cast<uint8_t>(stickX);
    record.reserved[2] = static_cast<uint8_t>(stickY);
    for (size_t i = 0; i < items.size() && i < 4; ++i)
        record.reserved[3 + i] = items[i];
    return record;
}

TEST_F(PlayerMovementTest, TheMoveActionLooksWithAccelerationAndWalksByItsStickBytes)
{
    gameState.gamePhase = GamePhaseBattle;
    EXPECT_TRUE(player->doMoveAction(moveAction(10.0f, 20.0f, 0, 100, 0)));
    EXPECT_EQ(player->viewPoint.x, 10.0f);
    EXPECT_EQ(player->viewPoint.z, 30.0f);
    // The first action turns at only 0.2 of the requested angles: pitch 10 * 0.2 = 2 and yaw 90 +
    // 20 * 0.2 = 94. The walk still gains a full 6 along x, so it follows the old heading of 90
    // and not the new yaw.
    EXPECT_FLOAT_EQ(player->lookAcceleration, 0.2f);
    EXPECT_FLOAT_EQ(player->pitch, 2.0f);
    EXPECT_FLOAT_EQ(player->yaw, 94.0f);
    EXPECT_FLOAT_EQ(player->x, 131.0f) << "byte 43 is the forward stick";

    // The pitch never passes 80 degrees; yaw is not clamped.
    for (int i = 0; i < 20; ++i)
        player->doMoveAction(moveAction(-90.0f, 90.0f, 0, 0, 0));
    EXPECT_FLOAT_EQ(player->pitch, -80.0f);
    EXPECT_GT(player->yaw, 360.0f);
    EXPECT_FLOAT_EQ(player->lookAcceleration, 1.0f);

    // Slowed, the view turns at 0.35 of the speed.
    player->pitch = 0.0f;
    player->slowed = true;
    // This relies on the loop above having brought lookAcceleration to 1, which makes the turn 10
    // * 1 * 0.35 = 3.5.
    player->doMoveAction(moveAction(10.0f, 0.0f, 0, 0, 0));
    EXPECT_FLOAT_EQ(player->pitch, 3.5f);
    player->slowed = false;

    // Negative stick bytes walk back; a rider on a zip line does not walk.
    const float x = player->x;
    player->doMoveAction(moveAction(0.0f, 0.0f, 0, -50, 0));
    EXPECT_FLOAT_EQ(player->x, x - 3.0f);
    player->zipRiding = true;
    player->doMoveAction(moveAction(0.0f, 0.0f, 0, 100, 0));
    EXPECT_FLOAT_EQ(player->x, x - 3.0f);
    player->zipRiding = false;
}

TEST_F(PlayerMovementTest, OutsideTheBattleOrInactiveTheMoveActionStillMovesButUsesNothing)
{
    struct Case {
        const char* what;
        int32_t phase;
        bool active, dead;
        bool handled;
    };
    const Case cases[] = {
        {"battle, active", GamePhaseBattle, true, false, true},
        {"build phase", GamePhaseBuild, true, false, false},
        {"inactive", GamePhaseBattle, false, false, false},
        {"dead", GamePhaseBattle, true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        gameState.gamePhase = test.phase;
        // The active column is written to attackable, the flag that decides here whether the
        // action counts as handled.
        player->attackable = test.active;
        player->dead = test.dead ? 1 : 0;
        // Yaw is never reset between cases, so each one is compared with its own starting value.
        const float yaw = player->yaw;
        EXPECT_EQ(player->doMoveAction(moveAction(0.0f, 5.0f, 0, 0, 0, {200})), test.handled);
        EXPECT_GT(player->yaw, yaw) << "it turns all the same";
    }
    player->dead = 0;
    player->attackable = true;
}

} // namespace

// ---- turns of actions -------------------------------------------------------

TEST_F(PlayerMovementTest, TurnsOfMoveActionsWalkOffALedgeFallOneCellAndWalkOnWithoutADraw)
{
    // A raised shelf over columns x 0-3: the character starts on it at y 100.
    for (int x = 0; x <= 3; ++x)
        for (int z = 0; z <= 11; ++z)
            put(terrain, kGround, x, 1, z);
    // The number matches the playerNumber set in both action records below.
    player->playerNumber = 1;
    player->placeAtCell(2, 2, 2);
    face(90.0f);
    const int32_t draws = srands;
    // This local record hides the fixture's walk() helper for the rest of the test.
    TurnActionRecord walk = moveAction(0.0f, 0.0f, 0, 100, 0);
    walk.playerNumber = 1;
    float highest = player->y;
    bool fell = false;
    // Twenty steps of 6 from x = 125 are enough to pass the shelf's edge at 200 by more than the
    // body's radius. Airborne is sampled every turn because the fall may already be over when the
    // loop ends.
    for (int turn = 0; turn < 20; ++turn) {
        player->doGameAction(walk);
        terrain.updateTurn();
        fell = fell || player->airborne;
        highest = std::max(highest, player->y);
    }
    for (int turn = 0; turn < 60 && player->airborne; ++turn)
        terrain.updateTurn();
    EXPECT_TRUE(fell) << "past the shelf's edge it falls";
    // The shelf's top is at 100 and a landed body rests at 101, so 101.5 allows for that unit but
    // not for a hop.
    EXPECT_LT(highest, 101.5f) << "walking never lifts it";
    EXPECT_FALSE(player->airborne);
    EXPECT_NEAR(player->y, 51.0f, 0.5f);
    EXPECT_GT(player->x, 200.0f + 20.0f);
    EXPECT_EQ(player->currentCell.y, 1.0f);
    EXPECT_EQ(player->currentCell.x, std::trunc(player->x / 50.0f));
    EXPECT_EQ(srands, draws);

    // A jump action lifts it off and it comes down where it stood.
    TurnActionRecord jump;
    jump.actionType = 10;
    jump.playerNumber = 1;
    const float x = player->x;
    player->doGameAction(jump);
    EXPECT_TRUE(player->airborne);
    for (int turn = 0; turn < 60 && player->airborne; ++turn)
        terrain.updateTurn();
    EXPECT_FALSE(player->airborne);
    EXPECT_FLOAT_EQ(player->x, x);
    EXPECT_NEAR(player->y, 51.0f, 0.5f);
}
