/*
 * Checks how a computer-controlled character attacks, with hitscan guns and with melee weapons, on
 * a short strip of ground with one wall. The ranged tests call attack() by hand and compare srands
 * before and after, because the number and order of synced random draws is part of what they pin
 * down. The melee tests first let the attacker reach the wall along its path and then run whole
 * turns, since a blow is scheduled on the turn clock and lands some turns after the swing starts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NPCTestWorld.h"
#include "game/items/GameWeapon.h"

using namespace handbuilt;

namespace {

// Counts the attack effects it would show.
class CountingNPC : public TerrainNPC {
public:
    using TerrainNPC::TerrainNPC;
    // Counts and then passes the call on, so the base class still does its own work and the tally
    // is the sole difference.
    void createAttackEffect(GameWeapon* weapon, float x, float y, float z) override
    {
        ++effects;
        TerrainNPC::createAttackEffect(weapon, x, y, z);
    }
    int effects = 0;
};

// Ground along x at z = 2 with one more ground block at (2, 0, 3); a wall
// block of team 1 at (3, 1, 2) whose -x face the ground at (2, 0, 2) reaches.
class NPCAttackTest : public NPCWorldTest {
protected:
    // The ground block at (2, 0, 3) stays outside the linked strip; melee victims are placed
    // there, 50 units from an attacker at (2, 0, 2). The claim grid comes last because it is built
    // from the finished terrain.
    void SetUp() override
    {
        NPCWorldTest::SetUp();
        groundStrip(5, 5);
        put(*terrain, kGround, 2, 0, 3);
        wall = put(*terrain, kBuilding, 3, 1, 2, 1);
        // A single attack here does 10 damage, so the wall survives a whole test and a hit shows
        // as a drop in its hit points.
        wall->maxHp = wall->hp = 1000.0f;
        // This link is what lets the path made in swinger() step from the ground to the side of
        // the wall.
        topFace(*terrain, 2, 0, 2)->link(wall->getFace(FaceMinusX), true);
        buildGoalClaimGrid(terrain);
    }

    // The argument ends up as the weapon's range. Equal minimum and maximum damage fix a hit at
    // 10, yet the damage roll still takes a draw from the synced random numbers.
    static GameWeapon* gun(float accuracyRange = 500.0f)
    {
        auto* w = new GameWeapon();
        w->range = accuracyRange;
        w->attackKind = 1;
        w->minDamage = w->maxDamage = 10.0f;
        return w;
    }

    // Its range of 60 lies below the 75 that a blow reaches at the least, so 75 is the distance
    // that counts for this weapon.
    static GameWeapon* club(float attackDelay, float coolDown)
    {
        auto* w = new GameWeapon();
        w->melee = true;
        w->range = 60.0f;
        w->minDamage = w->maxDamage = 10.0f;
        w->attackDelay = attackDelay;
        w->coolDownDuration = coolDown;
        return w;
    }

    // Starts at 100 hit points, the value turnsUntilHit() compares against to notice the first
    // blow.
    TerrainNPC* target(int x, int y, int z)
    {
        TerrainNPC* t = standingOn(x, y, z);
        t->maxHp = t->hp = 100.0f;
        return t;
    }

    // Enters the attack state facing the target, ready to fire.
    static void aimAt(TerrainNPC* shooter)
    {
        // Turning to the heading at once saves the turns of rotation; attack() holds its shot
        // while the character faces too far from targetHeading.
        shooter->setState(TerrainCharacter::kStateAttacking);
        shooter->rotationY = shooter->targetHeading;
    }

    Block* wall = nullptr;
};

TEST_F(NPCAttackTest, AHitscanShotAtACharacterDrawsInTheOrderOfItsRules)
{
    TerrainNPC* shooter = standingOn(1, 0, 2);
    TerrainNPC* victim = target(6, 0, 2);
    shooter->weapon = gun();

    // accuracy 1: aim (three floats), the hit chance, the damage roll
    shooter->accuracy = 1.0f;
    shooter->setTargetCharacter(victim);
    aimAt(shooter);
    for (int shot = 1; shot <= 3; ++shot) {
        const int32_t before = srands;
        shooter->attack(nullptr);
        EXPECT_EQ(srands - before, 5);
        EXPECT_FLOAT_EQ(victim->hp, 100.0f - 10.0f * shot) << "every shot hits";
    }

    // accuracy 0.5: a seed whose hit chance fails, worked out from the rule
    shooter->accuracy = 0.5f;
    // The seed is searched for instead of written down: it must give three aim floats and then a
    // failed 0.5 chance, the same order in which attack() draws them.
    int missSeed = -1;
    for (int seed = 1; seed < 200 && missSeed < 0; ++seed) {
        seedSyncedRandom(seed);
        for (int i = 0; i < 3; ++i)
            syncedRandomFloat(-5.0f, 5.0f);
        if (!syncedRandomChance(0.5f))
            missSeed = seed;
    }
    ASSERT_GE(missSeed, 0);
    seedSyncedRandom(missSeed);
    const Vec3 c = victim->getCenterPosition();
    Vec3 expected{c.x + syncedRandomFloat(-5.0f, 5.0f), 0.0f, 0.0f};
    expected.y = c.y + syncedRandomFloat(-5.0f, 5.0f);
    expected.z = c.z + syncedRandomFloat(-5.0f, 5.0f);
    syncedRandomChance(0.5f);
    // With accuracy 0.5 the spread is 12.5, so a miss shifts each axis by 6.25 to 12.5 units, up
    // or down.
    const float spread = 0.5f * 25.0f;
    for (float* axis : {&expected.x, &expected.y, &expected.z}) {
        // The float gets a statement of its own because C++ does not fix which operand of a
        // product is evaluated first, and it has to be drawn before the sign.
        const float s = syncedRandomFloat(spread / 2.0f, spread);
        *axis += s * syncedRandomSign();
    }

    // Working out the expected point used up the sequence, so the seed is set again before the
    // real shot.
    seedSyncedRandom(missSeed);
    const float hpBefore = victim->hp;
    const int32_t before = srands;
    shooter->attack(nullptr);
    EXPECT_EQ(srands - before, 10) << "aim, chance, then float and sign per axis";
    EXPECT_FLOAT_EQ(victim->hp, hpBefore) << "a miss";
    EXPECT_FLOAT_EQ(shooter->aimPoint.x, expected.x);
    EXPECT_FLOAT_EQ(shooter->aimPoint.y, expected.y);
    EXPECT_FLOAT_EQ(shooter->aimPoint.z, expected.z);
}

// Against a block there is no hit chance: three draws for the aim and one for the damage. A shot
// that is held back or blocked has still made the three aim draws, so the count stays predictable.
TEST_F(NPCAttackTest, ARangedShotAtABlockDrawsItsAimBeforeAnythingCanFail)
{
    struct Case {
        const char* what;
        bool coolingDown;
        bool obstacle;
        int draws;
        bool damaged;
        bool stillAttacking;
    };
    const Case cases[] = {
        {"fires", false, false, 4, true, true},
        {"the weapon is cooling down", true, false, 3, false, true},
        {"a block in the line of sight", false, true, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block* obstacle = c.obstacle ? put(*terrain, kGround, 5, 1, 2) : nullptr;
        TerrainNPC* shooter = standingOn(8, 0, 2);
        shooter->weapon = gun();
        shooter->weapon->checksLineOfSight = true;
        // Using the weapon once starts its five-second cool-down, so the attack() below finds it
        // not ready. The shooter then waits with its target kept, unlike the blocked shot, which
        // ends the attack.
        if (c.coolingDown) {
            shooter->weapon->coolDownDuration = 5.0f;
            ASSERT_TRUE(shooter->weapon->use());
        }
        shooter->setTargetBlockRecord(wall);
        aimAt(shooter);
        const float hp = wall->hp;
        const int32_t before = srands;
        shooter->attack(nullptr);
        EXPECT_EQ(srands - before, c.draws);
        EXPECT_EQ(wall->hp < hp, c.damaged);
        EXPECT_NEAR(shooter->aimPoint.x, wall->center.x, 10.0f);
        EXPECT_NEAR(shooter->aimPoint.y, wall->center.y, 10.0f);
        EXPECT_EQ(shooter->getState() == TerrainCharacter::kStateAttacking, c.stillAttacking);
        EXPECT_EQ(shooter->hasTargetBlock(), c.stillAttacking);
        if (obstacle) {
            terrain->setCellBlock(nullptr, 5, 1, 2);
            delete obstacle;
        }
        shooter->release(1);
    }
}

TEST_F(NPCAttackTest, AnInvalidTargetBlockEndsTheRangedAttack)
{
    TerrainNPC* shooter = standingOn(8, 0, 2);
    shooter->weapon = gun();
    shooter->setTargetBlockRecord(wall);
    aimAt(shooter);
    // The recorded id no longer matches the block in the cell, as if the wall had been replaced.
    // The check comes before the aim, hence no draws at all.
    shooter->targetBlockId += 1;
    const int32_t before = srands;
    shooter->attack(nullptr);
    EXPECT_EQ(srands - before, 0);
    EXPECT_EQ(shooter->getState(), TerrainCharacter::kStateIdle);
    EXPECT_FALSE(shooter->hasTargetBlock());
}

TEST_F(NPCAttackTest, AimingTakesTheAttackTimerAndTheShotWaitsForTheHeading)
{
    TerrainNPC* shooter = standingOn(8, 0, 2);
    shooter->weapon = gun();
    shooter->attackTimer = 0.1f; // three turns at 30 a second
    shooter->setTargetBlockRecord(wall);
    aimAt(shooter);
    const float hp = wall->hp;
    for (int turn = 0; turn < 3; ++turn)
        shooter->attack(nullptr);
    EXPECT_FLOAT_EQ(wall->hp, hp);
    // Five off the target heading holds the shot and two lets it go, so the tolerance lies between
    // them. The timer has already run out by now.
    shooter->rotationY = shooter->targetHeading + 5.0f;
    shooter->attack(nullptr);
    EXPECT_FLOAT_EQ(wall->hp, hp) << "not facing the target yet";
    shooter->rotationY = shooter->targetHeading + 2.0f;
    shooter->attack(nullptr);
    EXPECT_LT(wall->hp, hp);
}

// A swing at a character standing beside the wall the attacker reached.
class MeleeTest : public NPCAttackTest {
protected:
    CountingNPC* swinger(GameWeapon* weapon)
    {
        auto* npc = standingOn<CountingNPC>(2, 0, 2);
        npc->weapon = weapon;
        EXPECT_TRUE(npc->moveTo(3, 1, 2, -1, true, 0));
        // The wall is one link away, so a single turn completes the path; a swing needs that
        // finished path.
        runTurns(npc, 1);
        EXPECT_TRUE(npc->path->finished);
        return npc;
    }

    // Turns from the first swing until the target loses hit points, 0 when it never does.
    int turnsUntilHit(TerrainNPC* npc, TerrainNPC* victim, int limit)
    {
        for (int turn = 1; turn <= limit; ++turn) {
            runTurns(npc, 1);
            if (victim->hp < 100.0f)
                return turn;
        }
        return 0;
    }
};

// At 30 turns a second 0.5 s is 15 turns. Without a delay it is 0.4 of the cool-down, 0.4 x 0.5 =
// 0.2 s or 6 turns, and 0.4 x 2.0 = 0.8 s is capped at 0.4 s or 12 turns.
TEST_F(MeleeTest, TheBlowLandsAfterTheDelayOnTheTurnClock)
{
    struct Case {
        const char* what;
        float attackDelay, coolDown;
        bool slowed;
        int turns;
    };
    const Case cases[] = {
        {"the attack delay", 0.5f, 1.0f, false, 15},
        {"no delay: 0.4 of a short cool-down", 0.0f, 0.5f, false, 6},
        {"no delay: at most 0.4 s", 0.0f, 2.0f, false, 12},
        {"slowed: the delay is stretched", 0.5f, 1.0f, true, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingNPC* npc = swinger(club(c.attackDelay, c.coolDown));
        TerrainNPC* victim = target(2, 0, 3);
        npc->setTargetCharacter(victim);
        if (c.slowed)
            npc->slow(10.0f);
        npc->setState(TerrainCharacter::kStateAttacking);
        EXPECT_EQ(turnsUntilHit(npc, victim, 60), c.turns);
        EXPECT_FLOAT_EQ(victim->hp, 90.0f);
        EXPECT_EQ(npc->effects, 1);
        npc->release(1);
        victim->release(1);
        flushReleasedObjects();
        // Both characters are already gone, so they must leave the list before TearDown walks it.
        // The clock and the claim grid start afresh for the next case.
        characters.clear();
        TurnClock::get().reset();
        buildGoalClaimGrid(terrain);
    }
}

TEST_F(MeleeTest, ATargetThatWalkedAwayTakesNoBlowButTheSwingStillShows)
{
    CountingNPC* npc = swinger(club(0.5f, 1.0f));
    TerrainNPC* victim = target(2, 0, 3);
    npc->setTargetCharacter(victim);
    npc->setState(TerrainCharacter::kStateAttacking);
    // One turn starts the swing, and the victim moves while the blow is pending; the distance is
    // judged again when it lands.
    runTurns(npc, 1);
    place(victim, 6, 0, 2); // 200 away, beyond max(range 60, 75)
    const int32_t before = srands;
    EXPECT_EQ(turnsUntilHit(npc, victim, 20), 0);
    EXPECT_EQ(npc->effects, 1);
    EXPECT_EQ(srands - before, 0) << "no damage roll for a blow that misses";
}

TEST_F(MeleeTest, ASwingAtTheWallHitsTheWallAndLeavingTheAttackCancelsIt)
{
    CountingNPC* npc = swinger(club(0.5f, 1.0f));
    npc->setState(TerrainCharacter::kStateAttacking);
    const float hp = wall->hp;
    runTurns(npc, 15);
    EXPECT_LT(wall->hp, hp);

    const float hurt = wall->hp;
    const FunctorWrapper blow(npc, &TerrainNPC::endAttack);
    int turns = 0;
    // Bounded at 40 turns, which leaves room for the one-second cool-down of 30 turns.
    while (!turnCalls().isScheduled(blow, -1) && turns++ < 40)
        runTurns(npc, 1); // the cool-down ends and the next swing starts
    ASSERT_TRUE(turnCalls().isScheduled(blow, -1));
    npc->applyVelocity(true, 0.0f, 5.0f, 0.0f); // airborne before the blow lands
    EXPECT_FALSE(turnCalls().isScheduled(blow, -1));
    // Twenty turns exceed the 15 of the delay, so a blow still pending would have landed by now.
    runTurns(npc, 20);
    EXPECT_FLOAT_EQ(wall->hp, hurt) << "the pending blow was cancelled";
}

TEST_F(MeleeTest, AWallOfTheAttackersOwnTeamIsNotSwungAt)
{
    CountingNPC* npc = swinger(club(0.5f, 1.0f));
    // The team changes only after the wall was reached, so it is the attack that turns the goal
    // down, not the walk.
    npc->team = 1;
    npc->setState(TerrainCharacter::kStateAttacking);
    runTurns(npc, 1);
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
    EXPECT_FALSE(npc->hasGoal());
}

} // namespace
