/*
 * Tests the ways a player character travels apart from plain walking: hanging from and riding a
 * zip line, being sent between teleporter pads, and meeting a barracks door in co-op, plus the
 * sync log that a walking step leaves. Most cases call one character method and read the
 * character's fields back; others run terrain turns. The fixtures build on one another, each
 * adding state in SetUp that its TearDown takes away again. Several tests compare srands before
 * and after, because travel is expected to draw nothing from the generator it counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/TeleporterBlock.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "tests/game/characters/PlayerTestWorld.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"
#include "velmar/services/IGameNetwork.h"

namespace {

using namespace handbuilt;

float distance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class PlayerTravelTest : public PlayerWorldTest {
protected:
    // Children of the character that are zip-line hooks.
    int hookCount() const
    {
        int n = 0;
        for (int32_t i = 0; i < player->getNumChildren(); ++i) {
            // Counting children by name shows a second hook that zipHook, being a single pointer,
            // could not reveal.
            n += player->getChildAt(i)->name == "zipLineHook" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(PlayerTravelTest, TheHookAttachesOnceAndLetsGo)
{
    player->attachToZipLine(true, Vec3{1.0f, 0.0f, 0.0f});
    TerrainModel* hook = player->zipHook;
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(player->isOnZipLine());
    EXPECT_EQ(hook->getParent(), player);
    EXPECT_FLOAT_EQ(hook->y, 30.0f);
    // The direction differs from the first call, so zipStart.x staying at 1 proves that this call
    // was ignored and did not merely store the same value again.
    player->attachToZipLine(true, Vec3{0.0f, 0.0f, 1.0f});
    EXPECT_EQ(player->zipHook, hook) << "attaching twice makes one hook";
    EXPECT_FLOAT_EQ(player->zipStart.x, 1.0f) << "the second attach changes nothing";
    EXPECT_EQ(hookCount(), 1);

    // Set by hand so that the detach has something to clear; otherwise the isJumping check below
    // could pass without the detach doing anything.
    player->jumping = true;
    player->attachToZipLine(false, Vec3{});
    EXPECT_FALSE(player->isOnZipLine());
    EXPECT_EQ(player->zipHook, nullptr);
    EXPECT_FALSE(player->isJumping());
}

TEST_F(PlayerTravelTest, ARideCarriesTheCharacterAlongTheLineWithTheRopeAndEndsNearItsEnd)
{
    const int32_t draws = srands;
    // The qualified name calls Object3D's setPosition directly, so no override in a derived class
    // runs while the character is put in its starting place.
    player->Object3D::setPosition(125.0f, 300.0f, 125.0f);
    player->attachToZipLine(true, Vec3{1.0f, 0.0f, 0.0f});
    const Vec3 end{475.0f, 300.0f, 125.0f};
    player->setZipLineRiding(true, end);
    EXPECT_TRUE(player->getZipLineState());
    EXPECT_FALSE(player->isOnZipLine()) << "the line carries it: the hook is let go";
    EXPECT_TRUE(player->airborne);
    // The line runs level along +x, so the whole speed of 30 units a turn falls on x.
    EXPECT_NEAR(player->velocity.x, 30.0f, 1e-4f);
    EXPECT_NEAR(player->velocity.y, 0.0f, 1e-4f);
    ASSERT_NE(player->ropeLine, nullptr);
    EXPECT_EQ(player->ropeLine->getParent(), player);
    EXPECT_FLOAT_EQ(player->markerTimer, 0.1f);

    // Walking does not move a rider.
    player->moveInTerrain(0.0f, 0.0f);

    int turns = 0;
    // Each turn moves the character first and then checks for the end, so the check sees the new
    // position. The cap of 100 turns keeps a ride that never ends from hanging the test.
    while (player->getZipLineState() && turns < 100) {
        terrain.updateCharacterPhysics(player);
        player->checkZipLineEnd();
        ++turns;
    }
    EXPECT_FALSE(player->getZipLineState());
    EXPECT_LT(distance(player->getPosition(), end), 20.0f);
    // The ride is 475 - 125 = 350 units long and ends within 20 of the end point, so 330 units
    // have to be covered: 11 turns at 30 a turn, with two more allowed for rounding.
    EXPECT_GE(turns, 11) << "about 30 units a turn over 350";
    EXPECT_LE(turns, 13);
    EXPECT_EQ(player->ropeLine, nullptr) << "the rope goes with the ride";
    EXPECT_EQ(srands, draws);
}

TEST_F(PlayerTravelTest, ARideTowardAnEndWithinTwentyUnitsStopsAtOnce)
{
    player->Object3D::setPosition(125.0f, 300.0f, 125.0f);
    // 144 - 125 is 19, inside the limit of 20, so the ride is over before a single turn has run.
    // The second call below aims 21 units away and does start one, which pins the limit from both
    // sides.
    player->setZipLineRiding(true, Vec3{144.0f, 300.0f, 125.0f});
    EXPECT_FALSE(player->getZipLineState());
    player->setZipLineRiding(true, Vec3{146.0f, 300.0f, 125.0f});
    EXPECT_TRUE(player->getZipLineState());
}

TEST_F(PlayerTravelTest, JumpingLandingAndBeingImmobilisedEndTheRideAndDetachTheHook)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*end)(TerrainPlayerCharacter&);
    };
    const Case cases[] = {
        {"a jump", [](TerrainPlayerCharacter& c) { c.jump(); }},
        {"a landing", [](TerrainPlayerCharacter& c) { c.onLand(); }},
        {"immobilised", [](TerrainPlayerCharacter& c) { c.setImmobilized(true); }},
    };
    // Every way of ending is tried twice, first on a running ride and then on a character that
    // only hangs from the hook, because the two are separate states.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        player->Object3D::setPosition(125.0f, 300.0f, 125.0f);
        player->setZipLineRiding(true, Vec3{475.0f, 300.0f, 125.0f});
        ASSERT_TRUE(player->getZipLineState());
        test.end(*player);
        EXPECT_FALSE(player->getZipLineState());
        EXPECT_EQ(player->ropeLine, nullptr);

        // The immobilised case leaves the character held, so the ride and the hold are both undone
        // before the hook half begins.
        player->setZipLineRiding(false, Vec3{});
        player->setImmobilized(false);
        player->attachToZipLine(true, Vec3{1.0f, 0.0f, 0.0f});
        test.end(*player);
        EXPECT_FALSE(player->isOnZipLine());
        player->setImmobilized(false);
        // The next case starts in the air again, whatever this ending left in the field.
        player->airborne = true;
    }
}

TEST_F(PlayerTravelTest, TheRopeRunsFromTheBodysMiddleToTheTargetAndGoesWhenHidden)
{
    face(0.0f);
    // The target lies exactly 100 above the body's middle, so the expected rope is 100 long and
    // has no tilt. The rope is a child of the character, which is why its y is half the height and
    // not a world position.
    const Vec3 target{player->x, player->y + 0.5f * player->getHeight() + 100.0f, player->z};
    player->showRope(target, 0.5f);
    ASSERT_NE(player->ropeLine, nullptr);
    EXPECT_FLOAT_EQ(player->markerTimer, 0.5f);
    EXPECT_NEAR(player->ropeLine->tubeHeight, 100.0f, 1e-3f);
    EXPECT_NEAR(player->ropeLine->y, 0.5f * player->getHeight(), 1e-3f);
    EXPECT_NEAR(player->ropeLine->rotationX, 0.0f, 1e-3f) << "straight up";
    Tube* rope = player->ropeLine;
    // This target is 40 above the feet, level with the body's middle only while the character is
    // 80 high; another height would tilt the rope and break the check for 90 degrees.
    player->showRope(Vec3{player->x + 100.0f, player->y + 40.0f, player->z}, 0.1f);
    EXPECT_EQ(player->ropeLine, rope) << "one rope, placed again";
    EXPECT_NEAR(rope->rotationX, 90.0f, 1e-3f) << "level";
    EXPECT_NEAR(rope->rotationY, 90.0f, 1e-3f);
    player->hideRope();
    EXPECT_EQ(player->ropeLine, nullptr);
    // Hiding with no rope left must do no harm, since callers may hide it more than once.
    player->hideRope();
}

TEST_F(PlayerTravelTest, StandingOnAnOrdinaryBlockIsNotedAndClearsAnArrival)
{
    Block* ground = terrain.getBlockAt(2, 0, 2);
    player->teleported = true;
    player->useTeleporter(ground);
    EXPECT_EQ(player->supportBlockId, ground->objectId);
    EXPECT_FALSE(player->teleported);
    // With no block given, the last noted block stays, so a character in the air still remembers
    // where it stood.
    player->useTeleporter(nullptr);
    EXPECT_EQ(player->supportBlockId, ground->objectId);
}

TEST_F(PlayerTravelTest, AnImmobilisedCrouchingCharacterStandsUpOnItsNextAreaCheck)
{
    player->crouch();
    player->setImmobilized(true);
    EXPECT_FALSE(player->isCrouching()) << "immobilising stands it up";
    // Writing the field goes round crouch() and makes a character that is held and crouched at
    // once, the state that the area check has to resolve.
    player->crouching = true;
    player->applyAreaEffect();
    EXPECT_FALSE(player->isCrouching());
}

// ---- the lockstep trace of a walking step -----------------------------------

class PlayerTravelTraceTest : public PlayerTravelTest {
protected:
    // The log is cleared and switched on last, after the world is built, so the first line a test
    // reads comes from its own actions.
    void SetUp() override
    {
        PlayerTravelTest::SetUp();
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogLineLimit(3000);
        setSyncLogging(true);
    }
    // The network pointer is taken back here while the network member still exists, since the
    // fixture is destroyed only after TearDown.
    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        PlayerTravelTest::TearDown();
    }

    LoopbackGameNetwork network{1};
};

TEST_F(PlayerTravelTraceTest, AWalkingStepTracesItsInputBoundsAndPositions)
{
    // At heading 90 the forward input moves along +x, so x goes from 125 to 131 while z stays at
    // 125.
    player->rotationY = 90.0f;
    const int32_t draws = srands;
    player->moveInTerrain(1.0f, 0.0f);
    // Each bound is an edge moved inward by the radius of 20 and a gap of 0.01: 600 - 20 - 0.01
    // gives 579.99 at the far side and 0 + 20 + 0.01 gives 20.01 at the near side. The text must
    // match to the last digit.
    const std::vector<std::string> want = {
        ">> move in terrain 1.000000 0.000000 - (pos: 125.000000 50.000000)",
        ">> move bounds 579.989990 20.010000 20.010000 579.989990 (boundingRadius: 20.000000)",
        ">> move position4 131.000000 125.000000",
        ">> final move position 131.000000 125.000000",
    };
    EXPECT_EQ(getSyncLog(), want);
    EXPECT_EQ(srands, draws);

    // Against a wall the clamped side is traced too.
    put(terrain, kBuilding, 3, 1, 2);
    clearSyncLog();
    player->moveInTerrain(1.0f, 0.0f);
    // The wall's cell starts at x = 3 * 50 = 150, so the last bound drops to 150 - 20 - 0.01 =
    // 129.99. The character already stood at 131, so the clamp moves it back a little, and that
    // adds the fifth line.
    ASSERT_EQ(getSyncLog().size(), 5u);
    EXPECT_EQ(getSyncLog()[1], ">> move bounds 579.989990 20.010000 20.010000 129.990005 (boundingRadius: 20.000000)");
    EXPECT_EQ(getSyncLog()[2], ">> move position2 129.990005 125.000000");
}

// ---- teleporter pads --------------------------------------------------------

// Two powered pads that pair by themselves: A in cell (2, 1, 2), B in (8, 1, 8).
class PlayerTeleporterTest : public PlayerTravelTraceTest {
protected:
    void SetUp() override
    {
        PlayerTravelTraceTest::SetUp();
        // The pad list and the id counter outlive a single test, so leftovers could pair a new pad
        // with one from an earlier test.
        teleporters.clear();
        teleporterIdCounter = 0;
        terrain.notBuilt = 0;
        // The first pad can have no partner until the second is put down; the asserts then check
        // that each names the other.
        a = pad(2, 2);
        b = pad(8, 8);
        ASSERT_EQ(a->linkedTeleporterId, b->teleporterId);
        ASSERT_EQ(b->linkedTeleporterId, a->teleporterId);
        // The character starts 1 unit above A's top face, but it is not sent until a test has the
        // pad checked.
        player->setPosition(a->center.x, a->corner.y + a->height + 1.0f, a->center.z);
    }
    void TearDown() override
    {
        PlayerTravelTraceTest::TearDown();
        teleporters.clear();
        teleporterIdCounter = 0;
    }
    TeleporterBlock* pad(int x, int z)
    {
        terrain.removeBlockAt(x, 1, z);
        auto* p = static_cast<TeleporterBlock*>(put(terrain, TeleporterBlock::kType, x, 1, z, 1));
        // Power is written straight into the pad's power object, so the tests need no supply
        // around it.
        p->powerObject->received = 1.0f;
        return p;
    }
    // What the turn update does when the block under the character changes.
    void stepOnto(Block* block)
    {
        if (block->objectId != player->supportBlockId)
            player->useTeleporter(block);
    }

    TeleporterBlock* a = nullptr;
    TeleporterBlock* b = nullptr;
};

TEST_F(PlayerTeleporterTest, APadSendsTheCharacterOnceAndThePadItArrivesOnDoesNotSendItBack)
{
    const int32_t draws = srands;
    const int32_t id = player->objectId;
    stepOnto(a);
    EXPECT_FLOAT_EQ(player->x, b->center.x);
    EXPECT_FLOAT_EQ(player->z, b->center.z);
    EXPECT_TRUE(player->teleported);
    // The noted block is still A although the character now stands on B, so the next step onto B
    // counts as a change and is checked.
    EXPECT_EQ(player->supportBlockId, a->objectId);
    const std::vector<std::string>& log = getSyncLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "player " + std::to_string(id) + " move on top of teleporter " + std::to_string(a->objectId));
    char arrived[128];
    // The line is built with the same six-decimal format from the final position, so it also
    // proves that the trace was written after the move.
    std::snprintf(arrived, sizeof arrived, "player %d teleported to %f %f %f", id, static_cast<double>(player->x),
                  static_cast<double>(player->y), static_cast<double>(player->z));
    EXPECT_EQ(log.back(), arrived);

    // Arriving on B: the next check there only clears the arrival.
    stepOnto(b);
    EXPECT_FLOAT_EQ(player->x, b->center.x) << "no bounce back to A";
    EXPECT_FALSE(player->teleported);
    EXPECT_EQ(player->supportBlockId, b->objectId);

    // Off B and back onto it sends it to A.
    stepOnto(terrain.getBlockAt(7, 0, 8));
    // The ground block has replaced B as the noted block and the arrival flag is clear, so B is
    // checked afresh and sends the character.
    stepOnto(b);
    EXPECT_FLOAT_EQ(player->x, a->center.x);
    EXPECT_TRUE(player->teleported);
    EXPECT_EQ(srands, draws);
}

TEST_F(PlayerTeleporterTest, TurnsOnAPadTeleportOnceAndStayOnThePadArrivedOn)
{
    for (int turn = 0; turn < 10; ++turn)
        terrain.updateTurn();
    EXPECT_FLOAT_EQ(player->x, b->center.x);
    EXPECT_FLOAT_EQ(player->z, b->center.z);
    EXPECT_EQ(player->supportBlockId, b->objectId);
    EXPECT_FALSE(player->teleported);
    // The final position alone is not enough: going to B, back to A and to B again would end in
    // the same place, so the trace lines are counted too.
    int teleports = 0;
    for (const std::string& line : getSyncLog())
        teleports += line.find(" teleported to ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(teleports, 1);
}

TEST_F(PlayerTeleporterTest, LandingOnAPadChecksItAgainUnlessTheCharacterHasJustArrivedOnIt)
{
    stepOnto(a); // to B, teleported
    player->jump();
    // Puts the character in B's cell, so that the landing below is a landing on that pad.
    player->setOccupiedCell(0, 8.0f, 1.0f, 8.0f);
    player->airborne = false;
    player->onLand();
    EXPECT_FLOAT_EQ(player->x, b->center.x) << "the arrival is still set: it stays";
    EXPECT_FALSE(player->teleported);
    // The first landing used up the arrival flag, so this one finds it clear. No change of block
    // is needed, because a landing checks the pad by itself.
    player->jump();
    player->airborne = false;
    player->onLand();
    EXPECT_FLOAT_EQ(player->x, a->center.x) << "a second landing on B sends it to A";
}

TEST_F(PlayerTeleporterTest, APartnerWithoutRoomLeavesTheCharacterInPlaceAndClearsTheArrival)
{
    // A wider body reaches the next columns; a block stands at head height in
    // the one at its corner.
    player->boundingRadius = 30.0f;
    // B's centre is at 8 * 50 + 25 = 425. A radius of 30 reaches down to 395, past the column edge
    // at 400 on both x and z, so this corner block is in the way; a radius of 20 would stop at
    // 405.
    put(terrain, kBuilding, 7, 2, 7);
    stepOnto(a);
    EXPECT_FLOAT_EQ(player->x, a->center.x);
    EXPECT_FALSE(player->teleported);
    EXPECT_EQ(player->supportBlockId, a->objectId);
    // With the block gone the same pad sends it.
    terrain.removeBlockAt(7, 2, 7);
    // Called directly because A is already the noted block and stepOnto would skip it.
    player->useTeleporter(a);
    EXPECT_FLOAT_EQ(player->x, b->center.x);
}

// ---- the barracks door in co-op ---------------------------------------------

// The barracks stands with its corner at (4, 1, 4): its anchor is (5, 1, 5)
// and the wall block facing +x is (6, 1, 5).
class PlayerBarracksDoorTest : public PlayerTravelTest {
protected:
    void SetUp() override
    {
        PlayerTravelTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        terrain.notBuilt = 0;
        barracks = new Barracks(&terrain);
        ASSERT_EQ(terrain.placeStructureAt(barracks, 4, 1, 4, false), barracks);
        currentBarracks = barracks;
        gameState.gameMode = GameModeCoOp;
        gameState.attackState = 1;
        player->isLocal = true;
    }
    void TearDown() override
    {
        // Cleared before the world goes, so that nothing can reach this test's barracks through it
        // afterwards.
        currentBarracks = nullptr;
        PlayerTravelTest::TearDown();
        setResourceRoot("/");
    }

    float doorSpeed(const char* name) const
    {
        auto* door = barracks->getBarracksModel()->getChildByName(name);
        // A missing door gives -99, which matches neither a closed door at 0 nor an opening one at
        // 0.5, so a wrong name fails both kinds of check.
        return door ? door->playSpeed : -99.0f;
    }

    // Steps the character into the cell from afar, facing the heading: the
    // change of cell runs the area check once.
    void standIn(int x, int z, float heading)
    {
        player->rotationY = heading;
        player->setRotationVector({0.0f, heading, 0.0f});
        // Going to cell (0, 0) first makes the next move a change of cell even if the character
        // already stands in the wanted one, as in a row of cases on the same cell.
        player->setPosition(25.0f, 51.0f, 25.0f);
        player->setPosition(static_cast<float>(x) * 50.0f + 25.0f, 51.0f, static_cast<float>(z) * 50.0f + 25.0f);
    }

    Barracks* barracks = nullptr;
};

TEST_F(PlayerBarracksDoorTest, OneCellStraightOutFromADoorFacingTheBarracksOpensItAndAsksTheOwner)
{
    ASSERT_NE(barracks->getBarracksModel(), nullptr);
    // Cell 7 is next to the wall block at 6 on the +x side, and heading 270 looks back along -x
    // toward the door.
    standIn(7, 5, 270.0f);
    EXPECT_FLOAT_EQ(doorSpeed("door4"), 0.5f);
    EXPECT_EQ(top.questions, std::vector<std::string>{"Do you want to enter your barracks?"});
}

TEST_F(PlayerBarracksDoorTest, TheQuestionsOkQueuesTheCharactersPlayStateInTheBarracks)
{
    // Emptied first so that the count of one record below covers only what the question's OK adds.
    resetTurnEngine();
    standIn(7, 5, 270.0f);
    ASSERT_EQ(top.okCallbacks.size(), 1u);
    // The confirm window hands its OK to the callback as the confirmed event.
    Event confirmed(ConfirmWindow::kConfirmedEvent);
    // OK does not change the character's state on the spot; it queues an action in the newest
    // turn, which is what the checks below read.
    top.okCallbacks[0].callEvent(&confirmed);
    const std::list<TurnActionRecord>& records = getTurnList().back().records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().actionType, 7); // the play-state action
    EXPECT_FLOAT_EQ(records.front().params[0], float(TerrainPlayerCharacter::kInBarracksActive));
    EXPECT_EQ(records.front().ownerKind, ActionObjectCharacter);
    resetTurnEngine();
}

TEST_F(PlayerBarracksDoorTest, NoDoorOpensOffTheLineTurnedAwayOutsideCoOpOrWithoutAnAttack)
{
    struct Case {
        const char* what;
        int x, z;
        float heading;
        int32_t mode, attack;
    };
    // Each row differs in one respect from the case that does open the door: cell (7, 5), heading
    // 270, co-op, attack running.
    const Case cases[] = {
        {"diagonally next to the door", 7, 6, 270.0f, GameModeCoOp, 1},
        {"two cells out", 8, 5, 270.0f, GameModeCoOp, 1},
        {"turned away", 7, 5, 90.0f, GameModeCoOp, 1},
        {"survival", 7, 5, 270.0f, GameModeSurvival, 1},
        {"between attacks", 7, 5, 270.0f, GameModeCoOp, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        gameState.gameMode = test.mode;
        gameState.attackState = test.attack;
        standIn(test.x, test.z, test.heading);
        // All rows share one barracks and nothing resets the door between them, so a door opened
        // by one row would also fail the rows after it.
        EXPECT_FLOAT_EQ(doorSpeed("door4"), 0.0f);
        EXPECT_TRUE(top.questions.empty());
    }
}

TEST_F(PlayerBarracksDoorTest, AnotherPlayersCharacterOpensTheDoorWithoutAQuestion)
{
    player->isLocal = false;
    standIn(5, 7, 0.0f); // straight out along +z, facing -z
    EXPECT_FLOAT_EQ(doorSpeed("door3"), 0.5f);
    EXPECT_TRUE(top.questions.empty());
    player->isLocal = true;
    player->setImmobilized(true);
    // The first half left the door opening, so its speed is put back to 0; only a fresh opening
    // could raise it again.
    barracks->getBarracksModel()->getChildByName("door3")->playSpeed = 0.0f;
    standIn(5, 7, 0.0f);
    EXPECT_FLOAT_EQ(doorSpeed("door3"), 0.0f) << "not while immobilised";
}

} // namespace
