/*
 * Checks what happens when an item is used in a hand-built world: who is hit, for how much, in
 * which turn and at what cost in uses. A test places characters in front of the holder, makes an
 * item with held(), sets the values it needs and calls attack() or use(). Effects that take time
 * move on in two ways, through the item's own updateItem() or through the shared TurnClock, and a
 * test has to drive the one its item depends on. Damage is read as the hit points missing from
 * 1000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/blocks/Projectile.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/AutoAttackEquipmentObject.h"
#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/FlameThrowerEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/JumpPackEquipmentObject.h"
#include "game/items/MinigunEquipmentObject.h"
#include "game/items/ShotgunEquipmentObject.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

// A holder of team 1 standing in an empty world, looking along -z, with
// characters placed around it; the item is held directly (no slots yet).
class EquipmentTest : public WorldTest {
protected:
    // The terrain has to exist first, since each character is built on it. The holder is the first
    // entry in characters and is released with the others.
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(12, 8, 12);
        holder = character(1, 300.0f, 100.0f, 500.0f);
    }

    // Goes from the dependent to the depended on. The items point at their holder, so they go
    // first; the released characters are flushed while their terrain still exists; and the clock
    // shared by all tests is reset before the next one starts.
    void TearDown() override
    {
        for (CharacterEquipmentObject* item : items)
            delete item;
        items.clear();
        for (TerrainCharacter* c : characters)
            c->release(1);
        characters.clear();
        flushReleasedObjects();
        TurnClock::get().reset();
        delete terrain;
        terrain = nullptr;
        WorldTest::TearDown();
    }

    // Makes a character with 1000 hit points, plenty for the damage dealt here, so that the full
    // loss can be read. It is entered in characters, whose entries TearDown releases.
    TerrainCharacter* character(int32_t team, float x, float y, float z)
    {
        auto* c = new TerrainCharacter(terrain);
        c->team = team;
        c->maxHp = 1000.0f;
        c->hp = 1000.0f;
        c->setPosition(x, y, z);
        characters.push_back(c);
        return c;
    }

    // An instant-hit gun with a fixed damage and no cool-down.
    template <class T = CharacterEquipmentObject>
    T* held(int32_t id, float damage = 2.0f, int32_t kind = 1)
    {
        // The constructor is called directly, without the catalogue, so the caller names the class
        // and sets what the catalogue would, such as maxTargets or groupSize.
        auto* item = new T(id);
        item->weapon = new GameWeapon();
        item->weapon->attackKind = kind;
        item->weapon->range = 1000.0f;
        // Equal minimum and maximum leave the damage roll one possible result, which lets the
        // tests expect exact losses.
        item->weapon->minDamage = damage;
        item->weapon->maxDamage = damage;
        item->weapon->coolDownDuration = 0.0f;
        item->holder = holder;
        // The fixture owns the item from here on and deletes it in TearDown; tests must not delete
        // it themselves.
        items.push_back(item);
        return item;
    }

    // Holds for characters made by character(), which start at 1000.
    static float lost(const TerrainCharacter* c) { return 1000.0f - c->hp; }

    Terrain* terrain = nullptr;
    TerrainCharacter* holder = nullptr;
    std::vector<TerrainCharacter*> characters;
    std::vector<CharacterEquipmentObject*> items;
};

TEST_F(EquipmentTest, AnInstantHitDamagesTheFirstEnemyInTheSightsOnly)
{
    struct Case {
        const char* what;
        int32_t team;      // of the character in front
        bool blocksOnly;   // the weapon hits blocks only
        bool wall;         // a block of team 2 between
        float expectedLoss;
    };
    const Case cases[] = {
        {"an enemy in front", 2, false, false, 7.0f},
        {"an ally in front", 1, false, false, 0.0f},
        {"a weapon that hits blocks only", 2, true, false, 0.0f},
        {"a wall in between", 2, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainCharacter* target = character(c.team, 300.0f, 100.0f, 200.0f);
        // The cell 6, 2, 7 lies on the straight line from the holder at z 500 to the target at z
        // 200.
        Block* wall = c.wall ? handbuilt::put(*terrain, handbuilt::kBuilding, 6, 2, 7, 2) : nullptr;
        auto* gun = held(200, 7.0f);
        gun->weapon->hitsBlocksOnly = c.blocksOnly;
        // True says that the weapon was fired, not that it hit: it is expected in all four cases,
        // three of which do no damage.
        EXPECT_TRUE(gun->attack());
        EXPECT_FLOAT_EQ(lost(target), c.expectedLoss);
        // Without an attack delay the hit is settled inside attack(), and nothing waits for
        // updateItem().
        EXPECT_FALSE(gun->attackPending);
        // The target and the wall go after each round; otherwise they would stand in the line of
        // fire of the next case.
        target->release(1);
        if (wall)
            terrain->removeBlockAt(6, 2, 7);
    }
}

TEST_F(EquipmentTest, EveryHitStepDrawsFourSpreadNumbersEvenWithoutSpread)
{
    auto* gun = held(200);
    gun->weapon->range = 300.0f;  // nothing in reach: no damage roll
    // srands counts the random numbers drawn. The four belong to the hit step itself, so the count
    // must stay the same when the spread is zero.
    const int before = srands;
    gun->attack();
    EXPECT_EQ(srands - before, 4);
}

TEST_F(EquipmentTest, ADelayedHitLandsWhenTheItemsUpdateHasCountedTheDelayDown)
{
    TerrainCharacter* target = character(2, 300.0f, 100.0f, 200.0f);
    auto* gun = held(205, 5.0f);
    gun->weapon->attackDelay = 0.1f;  // three turns at 30 a second
    ASSERT_TRUE(gun->attack());
    EXPECT_TRUE(gun->attackPending);
    // Two turns take 0.067 of the 0.1 seconds, so the hit is still waiting.
    for (int turn = 1; turn <= 2; ++turn) {
        gun->updateItem();
        EXPECT_FLOAT_EQ(lost(target), 0.0f) << turn;
    }
    // Two updates follow, not one: taking 1/30 from 0.1 three times in floats need not end at
    // exactly zero, so the hit may land in the third or the fourth turn.
    gun->updateItem();
    gun->updateItem();
    EXPECT_FLOAT_EQ(lost(target), 5.0f);
    EXPECT_FALSE(gun->attackPending);
}

TEST_F(EquipmentTest, AMeleeSwingHitsEveryEnemyInItsConeAndRange)
{
    // From the holder at z 500 the three in front are about 40, 51 and 46 away, inside the range
    // of 80. The one behind is just as near, at 40, but outside the cone; the last is in front,
    // but 200 away.
    TerrainCharacter* ahead = character(2, 300.0f, 100.0f, 460.0f);
    TerrainCharacter* aheadLeft = character(2, 290.0f, 100.0f, 450.0f);
    TerrainCharacter* ahead2 = character(2, 310.0f, 100.0f, 455.0f);
    TerrainCharacter* behind = character(2, 300.0f, 100.0f, 540.0f);
    TerrainCharacter* far = character(2, 300.0f, 100.0f, 300.0f);
    auto* hammer = held(225, 3.0f, 0);
    hammer->weapon->melee = true;
    hammer->weapon->range = 80.0f;
    ASSERT_TRUE(hammer->attack());
    EXPECT_FLOAT_EQ(lost(ahead), 3.0f);
    EXPECT_FLOAT_EQ(lost(aheadLeft), 3.0f);
    EXPECT_FLOAT_EQ(lost(ahead2), 3.0f);
    EXPECT_FLOAT_EQ(lost(behind), 0.0f);
    EXPECT_FLOAT_EQ(lost(far), 0.0f);
}

TEST_F(EquipmentTest, AProjectileGunLaunchesOneShotLimitedToItsRangeAndArchesHigher)
{
    struct Case {
        int32_t kind;
        bool arches;
    };
    for (const Case c : {Case{ProjectileBazooka, false}, Case{ProjectileGrenade, true}}) {
        SCOPED_TRACE(c.kind);
        auto* gun = held(207, 5.0f, c.kind);
        gun->weapon->range = 400.0f;
        // The list of projectiles is shared, so the test counts from what was there before. The
        // ASSERT on the size also protects the call to back().
        const size_t before = activeProjectiles().size();
        ASSERT_TRUE(gun->attack());
        ASSERT_EQ(activeProjectiles().size(), before + 1);
        WeaponProjectile* shot = activeProjectiles().back();
        EXPECT_EQ(shot->kind, c.kind);
        EXPECT_EQ(shot->team, holder->team);
        // The range of the gun becomes the greatest distance its shot may travel.
        EXPECT_FLOAT_EQ(shot->weapon->maxTravel, 400.0f);
        EXPECT_EQ(shot->usesGravity, c.arches);
        // Level sights: a straight shot aims level from the camera, an arching one above it.
        const float camY = holder->getCenterPosition().y;
        if (c.arches)
            EXPECT_GT(shot->targetPoint.y, camY + 50.0f);
        else
            EXPECT_NEAR(shot->targetPoint.y, camY, 1e-3f);
        // The shot is taken out of the world and freed here, so that the next round and the
        // terrain's removal find none in flight.
        shot->removeFromParent();
        shot->release(1);
        flushReleasedObjects();
    }
}

TEST_F(EquipmentTest, AShrunkHoldersHitIsScaledAndTheWeaponKeepsItsValues)
{
    TerrainCharacter* target = character(2, 300.0f, 100.0f, 200.0f);
    auto* gun = held(200, 10.0f);
    // The factor is lifted to 0.1, so a hit of 10 does 1 and not 0.5.
    holder->damageDealtFactor = 0.05f;  // below the floor of 0.1
    gun->attack();
    EXPECT_NEAR(lost(target), 1.0f, 1e-4f);
    // The scaling belongs to this one hit. If it stayed in the weapon, each further shot would
    // shrink the damage again.
    EXPECT_FLOAT_EQ(gun->weapon->minDamage, 10.0f);
    EXPECT_FLOAT_EQ(gun->weapon->maxDamage, 10.0f);
}

TEST_F(EquipmentTest, AShotgunFiresFifteenPelletsForOneUse)
{
    auto* shotgun = held<ShotgunEquipmentObject>(203, 2.0f);
    shotgun->weapon->attackSounds = {"attack_shotgun1.wav"};
    shotgun->weapon->maxUses = 10.0f;
    shotgun->weapon->setUses(10, true);

    // Nothing in reach: four spread draws a pellet and nothing else.
    shotgun->weapon->range = 300.0f;
    int before = srands;
    ASSERT_TRUE(shotgun->attack());
    // 15 pellets with four draws each make 60. A damage roll would add to that, which is why the
    // range is kept short of any target.
    EXPECT_EQ(srands - before, ShotgunEquipmentObject::kPellets * 4);
    // The whole volley costs a single use, 10 to 9.
    EXPECT_EQ(shotgun->weapon->getUses(), 9);
    EXPECT_FALSE(shotgun->volleyRunning);
    EXPECT_EQ(shotgun->weapon->attackSounds.size(), 1u);  // given back after the volley

    // An enemy in front takes every pellet of a tight spread.
    TerrainCharacter* target = character(2, 300.0f, 100.0f, 300.0f);
    shotgun->weapon->range = 1000.0f;
    shotgun->weapon->spread = 1.0f;
    ASSERT_TRUE(shotgun->attack());
    // 15 pellets of 2 make 30, and the second volley again costs one use.
    EXPECT_FLOAT_EQ(lost(target), 2.0f * ShotgunEquipmentObject::kPellets);
    EXPECT_EQ(shotgun->weapon->getUses(), 8);
}

TEST_F(EquipmentTest, AShotgunPelletsSpreadApart)
{
    // A wide spread with a narrow target: some pellets miss, some hit.
    TerrainCharacter* target = character(2, 300.0f, 100.0f, -100.0f);
    auto* shotgun = held<ShotgunEquipmentObject>(203, 1.0f);
    shotgun->weapon->spread = 60.0f;  // up to 4.8 degrees each way
    shotgun->attack();
    EXPECT_GT(lost(target), 0.0f);
    EXPECT_LT(lost(target), 1.0f * ShotgunEquipmentObject::kPellets);
}

TEST_F(EquipmentTest, TheMinigunFiresOnlyAfterItsSpinUpAndSpinsDownOnRelease)
{
    TerrainCharacter* target = character(2, 300.0f, 100.0f, 200.0f);
    auto* minigun = held<MinigunEquipmentObject>(209, 1.0f);
    // Holds the trigger down: one attack and one step of the clock per turn. It returns the first
    // turn in which the target lost hit points, or -1 after 40 turns. The loss is read after the
    // clock has moved, so a hit made by either call counts for the same turn.
    const auto turnsToFirstShot = [&] {
        for (int turn = 1; turn <= 40; ++turn) {
            const float before = lost(target);
            minigun->attack();
            TurnClock::get().advance();
            if (lost(target) > before)
                return turn;
        }
        return -1;
    };
    // 0.6 s at 30 turns a second: 18 turns of spin-up, then the shots.
    const int first = turnsToFirstShot();
    // The first shot may come in turn 19 at the earliest; turn 20 is allowed because the countdown
    // in floats can need one turn more.
    EXPECT_GE(first, 19);
    EXPECT_LE(first, 20);

    // Released after 0.3 s of a new spin-up: the next attack needs the full time again.
    minigun->releaseAttack();
    for (int turn = 0; turn < 9; ++turn)
        minigun->attack();
    minigun->releaseAttack();
    // Letting go gives back the full spin-up time at once, with no credit for the part already
    // run. The second count must therefore match the first.
    EXPECT_FLOAT_EQ(minigun->spinUpLeft, minigun->spinUpTime);
    EXPECT_EQ(turnsToFirstShot(), first);
}

TEST_F(EquipmentTest, AJumpPackUsedOnceStandingStillLaunchesStraightUpAfterThreeCoolDowns)
{
    // The launch wait is in seconds and the velocity is per turn, so both depend on the frame rate
    // and are tried at two rates.
    for (int fps : {30, 60}) {
        SCOPED_TRACE(fps);
        setFrameRate(fps);
        auto* pack = held<JumpPackEquipmentObject>(214);
        pack->groupSize = 50.0f;
        pack->maxUses = 0.0f;
        pack->setUses(50, true);
        // Three cool-downs of 0.2 make the 0.6 seconds, which are 18 turns at 30 a second and 36
        // at 60.
        pack->coolDownDuration = 0.2f;  // the launch waits 0.6 s
        holder->velocity = Vec3{};
        ASSERT_TRUE(pack->use());
        // Rounding keeps a product just under a whole number from losing a turn.
        const int turns = static_cast<int>(std::lround(0.6f * fps));
        // Stops one turn short of the launch, so that each turn before it can be checked for no
        // lift.
        for (int turn = 0; turn < turns - 1; ++turn) {
            TurnClock::get().advance();
            ASSERT_FLOAT_EQ(holder->velocity.y, 0.0f) << turn;
        }
        // Steps over the launch with 0.1 seconds to spare, so the exact turn may shift a little.
        TurnClock::get().advanceSeconds(0.1f);
        // One use charges 0.02, which gives 130 x 0.02 = 2.6 per turn at 30 turns a second. At 60
        // it is 1.3 per turn, the same speed over a second.
        EXPECT_NEAR(holder->velocity.y, 130.0f * 0.02f * (30.0f / fps), 1e-4f);
        EXPECT_FLOAT_EQ(holder->velocity.x, 0.0f);
        EXPECT_FLOAT_EQ(holder->velocity.z, 0.0f);
        EXPECT_FLOAT_EQ(pack->charge, 0.0f);
        EXPECT_GT(pack->trailIntensity, 0.0f);
    }
}

TEST_F(EquipmentTest, AFullyChargedJumpPackSpendsNoUse)
{
    auto* pack = held<JumpPackEquipmentObject>(214);
    pack->groupSize = 50.0f;
    pack->setUses(50, true);
    pack->charge = 1.0f;
    const int groupUses = pack->getGroupUses();
    // A use at full charge succeeds without adding charge or taking from the group.
    EXPECT_TRUE(pack->use());
    EXPECT_EQ(pack->getGroupUses(), groupUses);
}

TEST_F(EquipmentTest, AJumpPackWhoseUsesRunOutLaunchesAtOnceAndForwardByItsMove)
{
    auto* pack = held<JumpPackEquipmentObject>(214);
    // A group of two is empty after the second use. The launch must then come from that call
    // itself, with no step of the clock in between.
    pack->groupSize = 2.0f;
    pack->reloadDuration = 15.0f;
    pack->autoReload = true;
    pack->setUses(2, true);
    ASSERT_TRUE(pack->use());
    holder->setPosition(310.0f, 100.0f, 500.0f);  // moved 10 along x during the charge
    // Set to zero after the move, so the sideways velocity below can only come from the change of
    // position.
    holder->velocity = Vec3{};
    ASSERT_TRUE(pack->use());  // the group ran empty: launched now
    // Two uses charge 0.04: upwards 130 x 0.04 = 5.2, and along x 15 x 10 x 0.04 = 6 for the 10
    // units moved since charging began.
    EXPECT_NEAR(holder->velocity.y, 130.0f * 0.04f, 1e-4f);
    EXPECT_NEAR(holder->velocity.x, 15.0f * 10.0f * 0.04f, 1e-3f);
    EXPECT_FLOAT_EQ(pack->charge, 0.0f);
}

TEST_F(EquipmentTest, TheMissilePackLocksOnRepeatedlyAndFiresOneMissileAtATime)
{
    TerrainCharacter* a = character(2, 300.0f, 100.0f, 200.0f);
    TerrainCharacter* b = character(2, 305.0f, 100.0f, 100.0f);
    character(2, 600.0f, 100.0f, 200.0f);  // outside the cone
    auto* pack = held<AutoTargetEquipmentObject>(216, 4.0f);
    pack->maxTargets = 10;
    pack->lockCone = 0.035f;
    pack->fireInterval = 0.1f;
    pack->acquireTargets();
    // Two enemies in the cone fill ten places, because the search goes round again until
    // maxTargets is reached. Each pass takes the nearer one first, so even places hold a and odd
    // places b.
    ASSERT_EQ(pack->lockedTargets.size(), 10u);
    for (size_t i = 0; i < pack->lockedTargets.size(); ++i)
        EXPECT_EQ(pack->lockedTargets[i], (i % 2 == 0 ? a : b)->objectId) << i;

    // The attack fires one missile itself and leaves nine to updateItem(), one per fireInterval.
    ASSERT_TRUE(pack->attack());
    EXPECT_FLOAT_EQ(lost(a), 4.0f);  // the first missile at once
    EXPECT_FLOAT_EQ(lost(b), 0.0f);
    EXPECT_EQ(pack->lockedTargets.size(), 9u);
    // Nine missiles at 0.1 seconds, three turns each, need about 27 turns. The limit of 60 keeps
    // the test from hanging if attackPending is never cleared.
    for (int turn = 0; turn < 60 && pack->attackPending; ++turn)
        pack->updateItem();
    EXPECT_FALSE(pack->attackPending);
    // The ten locks split evenly: five missiles of 4 for each enemy.
    EXPECT_FLOAT_EQ(lost(a), 20.0f);
    EXPECT_FLOAT_EQ(lost(b), 20.0f);
    EXPECT_TRUE(pack->lockedTargets.empty());
}

TEST_F(EquipmentTest, TheMissilePackWithNothingInItsConeSpendsNothing)
{
    character(2, 600.0f, 100.0f, 200.0f);
    auto* pack = held<AutoTargetEquipmentObject>(216);
    pack->maxTargets = 10;
    pack->lockCone = 0.035f;
    pack->weapon->maxUses = 5.0f;
    pack->weapon->setUses(5, true);
    // With no target the attack is refused before a use is spent, so the count stays at 5.
    EXPECT_FALSE(pack->attack());
    EXPECT_EQ(pack->weapon->getUses(), 5);
}

TEST_F(EquipmentTest, TheGunDroneChoosesDecoysThenPriorityTargetsThenTheNearest)
{
    struct Case {
        const char* what;
        bool nearDecoy, nearFlagged, farDecoy, farFlagged;
        bool choosesFar;
    };
    // A decoy outranks a flagged enemy, and a flagged enemy outranks a nearer one. Distance
    // decides between equals, as in the first case.
    const Case cases[] = {
        {"plain: the nearer", false, false, false, false, false},
        {"a far decoy over a near enemy", false, false, true, false, true},
        {"a far priority target over a near enemy", false, false, false, true, true},
        {"a near decoy over a far priority target", true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainCharacter* near = character(2, 300.0f, 100.0f, 400.0f);
        TerrainCharacter* far = character(2, 300.0f, 100.0f, 200.0f);
        near->isDecoy = c.nearDecoy;
        near->flagged = c.nearFlagged;
        far->isDecoy = c.farDecoy;
        far->flagged = c.farFlagged;
        auto* drone = held<AutoAttackEquipmentObject>(223);
        // Lets the drone take enemies that nobody has spotted; without it the next test finds no
        // target until revealed is set.
        drone->anyEnemy = true;
        drone->dronePosition = Vec3{300.0f, 135.0f, 500.0f};
        drone->acquireTarget();
        EXPECT_EQ(drone->target, c.choosesFar ? far : near);
        EXPECT_EQ(drone->getState(), 1);
        // The drone outlives this round, so it lets go of its target before that character is
        // released.
        drone->setTarget(nullptr);
        near->release(1);
        far->release(1);
    }
}

TEST_F(EquipmentTest, TheGunDroneRefusesUnspottedOutOfPitchAndRemovedTargets)
{
    // 535 below the drone and 20 ahead is a pitch of about 88 degrees, more than the 75 a new
    // drone allows.
    TerrainCharacter* below = character(2, 300.0f, -400.0f, 480.0f);  // steeply below the drone
    TerrainCharacter* enemy = character(2, 300.0f, 100.0f, 300.0f);
    auto* drone = held<AutoAttackEquipmentObject>(223);
    drone->dronePosition = Vec3{300.0f, 135.0f, 500.0f};
    drone->acquireTarget();
    EXPECT_EQ(drone->target, nullptr);  // nobody spotted
    enemy->revealed = true;
    below->revealed = true;
    drone->acquireTarget();
    EXPECT_EQ(drone->target, enemy);
    // The target must be dropped by the release itself, with no further search, or the drone would
    // keep a pointer to a character that is gone.
    enemy->release(1);  // removed from the game: dropped at once
    EXPECT_EQ(drone->target, nullptr);
    EXPECT_EQ(drone->getState(), 0);
}

TEST_F(EquipmentTest, TheGunDroneNeverFiresWhileItsAnglesAreOffByMoreThanTwoDegrees)
{
    TerrainCharacter* enemy = character(2, 300.0f, 100.0f, 300.0f);
    auto* drone = held<AutoAttackEquipmentObject>(223, 3.0f);
    drone->anyEnemy = true;
    drone->setTarget(enemy);
    // Set after setTarget(), so that the difference is exactly the one tested: 10 - 7.5 = 2.5
    // degrees refuses, 10 - 8.5 = 1.5 fires.
    drone->targetYaw = 10.0f;
    drone->yaw = 7.5f;
    EXPECT_FALSE(drone->attack());
    drone->yaw = 8.5f;
    EXPECT_TRUE(drone->attack());
    EXPECT_FLOAT_EQ(lost(enemy), 3.0f);
}

TEST_F(EquipmentTest, TheRiotShieldStopsFrontalHitsOnly)
{
    // Both items have the same class here, so the id alone makes 221 a shield.
    auto* shield = held(221);
    auto* pistol = held(200);
    // Looking along -z: a hit travelling along +z comes from in front.
    EXPECT_FLOAT_EQ(shield->blockDamage(100.0f, Vec3{0.0f, 0.0f, 1.0f}), 5.0f);
    // blockDamage returns what gets through: 5 of 100 from the front, all of it from behind, and
    // all of it for an item that is no shield.
    EXPECT_FLOAT_EQ(shield->blockDamage(100.0f, Vec3{0.0f, 0.0f, -1.0f}), 100.0f);
    EXPECT_FLOAT_EQ(pistol->blockDamage(100.0f, Vec3{0.0f, 0.0f, 1.0f}), 100.0f);
}

TEST_F(EquipmentTest, AShrinkGunHitShrinksEveryoneAroundItsHolderIncluded)
{
    TerrainCharacter* enemy = character(2, 300.0f, 100.0f, 460.0f);
    TerrainCharacter* farAway = character(2, 300.0f, 100.0f, 100.0f);
    auto* gun = held(220);
    gun->weapon->aoe = 80.0f;
    const int before = srands;
    // The centre at z 480 has the holder and the enemy 20 away on either side, inside the 80,
    // while the third character is 380 away. Team plays no part, so the holder is shrunk as well.
    gun->createAttackEffect(nullptr, nullptr, Vec3{300.0f, 100.0f, 480.0f});
    EXPECT_TRUE(holder->isShrunk());
    EXPECT_TRUE(enemy->isShrunk());
    EXPECT_FALSE(farAway->isShrunk());
    EXPECT_EQ(srands - before, 2);  // one duration per character shrunk
}

TEST_F(EquipmentTest, ACloakingDeviceCountsOneCloakRequestWhileOn)
{
    auto* cloak = held(222);
    cloak->activeWhileCoolingDown = true;
    cloak->coolDownDuration = 0.1f;
    ASSERT_TRUE(cloak->use());
    // A second activation while already on must not count again, since switching off takes back
    // just one request.
    cloak->activate();
    EXPECT_EQ(holder->cloakCount, 1);
    // The cool-down of 0.1 seconds is over after about three turns; ten leave room. The device
    // then switches itself off and withdraws its request.
    for (int turn = 0; turn < 10; ++turn)
        cloak->updateItem();
    EXPECT_FALSE(cloak->isActive());
    EXPECT_EQ(holder->cloakCount, 0);
}

TEST_F(EquipmentTest, AFlameThrowerShowsItsFlameOnlyWhileItCanFireOrCoolsDown)
{
    auto* flamer = held<FlameThrowerEquipmentObject>(227, 1.0f, 17);
    flamer->weapon->maxUses = 1.0f;
    flamer->weapon->setUses(0, true);  // out of uses
    // A refused attack must leave the direction at zero, so no flame is drawn.
    EXPECT_FALSE(flamer->attack());
    EXPECT_FLOAT_EQ(flamer->flameDirection.z, 0.0f);

    flamer->weapon->setUses(1, true);
    // Changed to the instant-hit kind, so the use is settled within the call.
    flamer->weapon->attackKind = 1;
    EXPECT_TRUE(flamer->attack());
    EXPECT_LT(flamer->flameDirection.z, -0.9f);  // drawn along the look, -z
}

TEST_F(EquipmentTest, ATeleportRelayMarksOnOneUseAndReturnsOnTheNext)
{
    handbuilt::fillGround(*terrain, 0, 0, 11, 11, 0);
    // The relay is tried on a player character, which character() does not make, so the test
    // builds it and enters it in the list to be released.
    auto* player = new TerrainPlayerCharacter(terrain);
    player->team = 1;
    player->setPosition(125.0f, 51.0f, 125.0f);
    characters.push_back(player);
    auto* relay = new CharacterEquipmentObject(218);
    items.push_back(relay);
    relay->holder = player;
    relay->groupSize = 2.0f;
    // The group holds two uses: the first marks the place, the second returns to it.
    relay->setUses(2, true);
    relay->coolDownDuration = 0.0f;

    ASSERT_TRUE(relay->use());
    EXPECT_EQ(relay->lastMessage, "Teleport location marked.");
    player->setPosition(425.0f, 51.0f, 425.0f);
    // Refilling before the second use starts a new pair, so the next use marks 425 instead of
    // returning to 125.
    relay->reload(true);
    relay->use();  // the first of a fresh group marks again
    player->setPosition(125.0f, 51.0f, 125.0f);
    ASSERT_TRUE(relay->use());
    // The player comes back to the newer mark, which shows that marking again replaces the old
    // one.
    EXPECT_FLOAT_EQ(player->getPosition().x, 425.0f);
    EXPECT_FLOAT_EQ(player->getPosition().z, 425.0f);

    // No room at the mark: refused with its message, the holder stays.
    relay->reload(true);
    // The player still stands at 425 from the return above, so that place is marked once more
    // before it is blocked.
    relay->use();
    // The two blocks, one on the other, fill the space above the ground at the mark.
    handbuilt::put(*terrain, handbuilt::kBuilding, 8, 1, 8, 1);
    handbuilt::put(*terrain, handbuilt::kBuilding, 8, 2, 8, 1);
    player->setPosition(125.0f, 51.0f, 125.0f);
    relay->use();
    EXPECT_EQ(relay->lastMessage, "There's not enough room to teleport back to the marked location!");
    EXPECT_FLOAT_EQ(player->getPosition().x, 125.0f);
}

}  // namespace
