/*
 * Moves characters and projectiles at a door that fills x 250 to 300 of a corridor and measures
 * how far they get. The fixture builds the world and the door; run() steps the door and a
 * character together, while the shot test sets the door by hand and steps only the projectiles.
 * Shots hold pointers to the terrain and the gun, so the teardown removes them before either.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DoorBlockTestWorld.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/DoorBlock.h"
#include "game/blocks/Projectile.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// A door across a corridor of a 10 x 6 x 10 built world: what an open door
// lets through and a closed one stops, for characters and for shots.
class DoorBlockPassageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(99);
        network.startGame();
        setGameNetwork(&network);
        doorworld::layFloorAndBuild(*terrain);
        // The cast keeps a null result null, so a refused placement shows up in the assertion that
        // opens each test.
        door = static_cast<DoorBlock*>(terrain->createBlockAt(DoorBlock::kDoorType, 5, 1, 5, 1, 0));
    }

    void TearDown() override
    {
        // Projectiles go first and are flushed at once, while the terrain and the gun they were
        // built with still exist. The blocks queued by the world's destruction are deleted after
        // it.
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        flushReleasedObjects();
        world.reset();
        if (gun)
            gun->release(1);
        deleteQueuedBlocks();
        flushReleasedObjects();
        setGameNetwork(nullptr);
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    // Runs toward +x through the door's lower cell, airborne; the furthest x
    // its body's leading edge reached within a few turns.
    float run(TerrainCharacter* runner)
    {
        float furthest = runner->x;
        for (int turn = 0; turn < 6 && runner->isAirborne(); ++turn) {
            // The door is updated before the character moves, so a friend in reach finds it open
            // in the same turn.
            door->updateTurn();
            terrain->updateCharacterPhysics(runner);
            runner->updateCell();
            furthest = std::max(furthest, runner->x);
        }
        // x is the middle of the body; adding the radius gives its front, which is what meets the
        // door.
        return furthest + runner->boundingRadius;
    }

    // Compares addresses only and never reads through p, so it may be asked about a shot that has
    // already been deleted.
    static bool isActive(const WeaponProjectile* p)
    {
        const auto& list = activeProjectiles();
        return std::find(list.begin(), list.end(), p) != list.end();
    }

    LoopbackGameNetwork network{1};
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(10, 6, 10);
    // Must be declared after world, because members are initialised in order of declaration. It
    // does not own the terrain and dangles once world is reset.
    Terrain* terrain = world.get();
    DoorBlock* door = nullptr;
    GameWeapon* gun = nullptr;
};

TEST_F(DoorBlockPassageTest, AFriendWalksThroughTheDoorItOpensAndAnEnemyIsStopped)
{
    ASSERT_NE(door, nullptr);
    const float doorX = door->corner.x; // 250
    struct Case {
        const char* what;
        int team;
        bool through;
    };
    const Case cases[] = {{"a player", 1, true}, {"an enemy", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainCharacter* runner = doorworld::characterAt(*terrain, c.team, doorX - 25.0f, 60.0f, door->center.z);
        // run() stops as soon as the character is not airborne, so without this it would not move
        // at all.
        runner->airborne = true;
        runner->velocity = {45.0f, 0.0f, 0.0f};
        const float reached = run(runner);
        if (c.through)
            EXPECT_GT(reached, doorX + 50.0f) << "out on the far side";
        else
            EXPECT_LE(reached, doorX) << "held at the closed door";
        // Off the terrain's list before the release, so the next door update no longer sees the
        // character and closes. The assertion matters because an open door would let the enemy of
        // the next case through.
        terrain->characters.remove(runner);
        runner->release(1);
        flushReleasedObjects();
        door->updateTurn();
        ASSERT_FALSE(door->isOpen());
    }
}

TEST_F(DoorBlockPassageTest, ShotsFlyThroughAnOpenDoorAndHitAClosedOne)
{
    ASSERT_NE(door, nullptr);
    BlockStructure* column = door->structure;
    gun = new GameWeapon();
    // Equal bounds leave no spread in the damage, so the closed door must lose exactly 10.
    gun->minDamage = gun->maxDamage = 10.0f;
    gun->range = gun->maxTravel = 999999.0f;
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        // Set directly on every member; the top ignores open(). The door's own turn update is not
        // run in this test, so nothing closes it again during the flight.
        for (Block* member : column->blocks)
            open ? static_cast<DoorBlock*>(member)->open() : static_cast<DoorBlock*>(member)->close();
        const float hpBefore = column->hp;
        auto* shot = new WeaponProjectile(terrain, ProjectileWarhead, gun, 2);
        shot->setLaunchPoint(-1, 100.0f, 75.0f, door->center.z);
        shot->setTargetPoint(450.0f, 75.0f, door->center.z);
        terrain->addChild(shot);
        float lastX = shot->x;
        for (int turn = 0; turn < 40 && isActive(shot); ++turn) {
            // Saved before the update, since the flush below can delete a shot that has hit and
            // its x could not be read afterwards.
            lastX = shot->x;
            updateProjectiles();
            TurnClock::get().advance();
            flushReleasedObjects();
        }
        if (open) {
            EXPECT_GT(lastX, door->corner.x + 50.0f) << "flown past the door";
            EXPECT_FLOAT_EQ(column->hp, hpBefore);
        } else {
            EXPECT_LT(lastX, door->corner.x + 50.0f);
            EXPECT_FLOAT_EQ(column->hp, hpBefore - 10.0f) << "the whole door takes the hit";
        }
    }
}

} // namespace
