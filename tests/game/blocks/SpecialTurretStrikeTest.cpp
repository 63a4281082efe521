#include <algorithm>
#include <cmath>

#include "SpecialTurretTestWorld.h"
#include "game/blocks/OrbitalLaserTurretBlock.h"
#include "game/blocks/VortexTurretBlock.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/core/FrameRate.h"

namespace {

constexpr int kVortex = 69;
constexpr int kOrbital = 68;

float roll()
{
    return syncedRandomFloat(0.0f, 1.0f);
}

bool inBand(float r, float lo, float hi)
{
    return r >= lo && r < hi;
}

} // namespace

// ---- vortex gun --------------------------------------------------------------

class VortexTest : public SpecialTurretTest {
protected:
    void SetUp() override
    {
        SpecialTurretTest::SetUp();
        flatWorld(8, 8, 8);
        vortex = turret<VortexTurretBlock>(kVortex, 1, 1, 1);
        ASSERT_NE(vortex, nullptr);
        ASSERT_NE(vortex->weapon, nullptr);
    }

    // Sets the vortex over the point and lets it land at once.
    void strikeAt(const Vec3& p)
    {
        vortex->strikePoint = p;
        vortex->strike();
    }

    VortexTurretBlock* vortex = nullptr;
    const Vec3 centre{275.0f, 51.0f, 275.0f};
};

TEST_F(VortexTest, ConstructionSettingsAndFactoryClass)
{
    EXPECT_FLOAT_EQ(vortex->maxHp, 100.0f);
    EXPECT_FLOAT_EQ(vortex->attackDuration, 1.6f);
    EXPECT_FLOAT_EQ(vortex->rangeGrowth, 0.1f);
    EXPECT_FLOAT_EQ(vortex->recoilDistance, 16.0f);
    EXPECT_TRUE(vortex->checksLineOfSight && vortex->turnsX && vortex->turnsY);
    EXPECT_EQ(vortex->attackSound, "turret_void.wav");
    EXPECT_FLOAT_EQ(vortex->weapon->aoe, 200.0f);
    EXPECT_EQ(vortex->getKind(), 5);
}

// Each enemy in the area takes one roll, and the roll picks the outcome.
TEST_F(VortexTest, TheRollPicksTheOutcome)
{
    struct Case {
        const char* what;
        float lo, hi;
        int extraDraws; // beyond the roll
    };
    const Case cases[] = {
        {"kill", 0.0f, 0.2f, 0}, {"slow", 0.2f, 0.4f, 0}, {"teleport", 0.4f, 0.6f, 3},
        {"damage", 0.6f, 0.8f, 1}, {"nothing", 0.8f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainCharacter* enemy = character(centre.x + 60.0f, centre.y, centre.z - 100.0f);
        seedWhere([&] { return inBand(roll(), c.lo, c.hi); });
        strikeAt(centre);
        EXPECT_EQ(srands, 1 + c.extraDraws);
        EXPECT_LT(vortex->strikePoint.x, 0.0f) << "the vortex is spent";
        const std::string what = c.what;
        EXPECT_EQ(enemy->dead != 0, what == "kill");
        EXPECT_EQ(enemy->isSlowed(), what == "slow");
        if (what == "slow") {
            EXPECT_FLOAT_EQ(enemy->slowTimer, 6.0f);
        }
        EXPECT_EQ(enemy->hp < 1000.0f && !enemy->dead, what == "damage");
        const bool moved = enemy->x != centre.x + 60.0f || enemy->z != centre.z - 100.0f;
        EXPECT_EQ(moved, what == "teleport");
        enemy->x = 5000.0f; // out of the way of the next case
    }
}

// The teleport lands 2 to 5 cells above the top block of a random column, at
// the cell's centre, and stops the character.
TEST_F(VortexTest, TeleportLandsAboveTheTopBlockOfARandomColumn)
{
    // A tower in column (6, 5) makes its top row 3.
    for (int y = 1; y <= 3; ++y)
        handbuilt::put(*world, handbuilt::kBuilding, 6, y, 5);
    TerrainCharacter* enemy = character(centre.x, centre.y, centre.z);
    enemy->velocity = {3.0f, 1.0f, -2.0f};
    int drawnY = -1;
    seedWhere([&] {
        if (!inBand(roll(), 0.4f, 0.6f))
            return false;
        if (syncedRandomInt(0, 7) != 6 || syncedRandomInt(0, 7) != 5)
            return false;
        drawnY = syncedRandomInt(5, 7); // rows 3 + 2 up to min(3 + 5, 8 - 1)
        return true;
    });
    strikeAt(centre);
    EXPECT_EQ(srands, 4);
    EXPECT_FLOAT_EQ(enemy->x, 6 * 50.0f + 25.0f);
    EXPECT_FLOAT_EQ(enemy->z, 5 * 50.0f + 25.0f);
    EXPECT_FLOAT_EQ(enemy->y, drawnY * 50.0f + 25.0f);
    EXPECT_GE(drawnY, 5);
    EXPECT_FLOAT_EQ(enemy->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(enemy->velocity.z, 0.0f);
}

// A column without any block: the character stays where it is, and the draws
// are the same three as for a column with blocks, so every device stays in step.
TEST_F(VortexTest, TeleportIntoAnEmptyColumnSkipsTheMoveWithTheSameDraws)
{
    world->removeBlockAt(3, 0, 4);
    ASSERT_EQ(world->getBlockAt(3, 0, 4), nullptr);
    TerrainCharacter* enemy = character(centre.x, centre.y, centre.z);
    const auto teleportTo = [&](int x, int z) {
        return [=] { return inBand(roll(), 0.4f, 0.6f) && syncedRandomInt(0, 7) == x && syncedRandomInt(0, 7) == z; };
    };

    seedWhere(teleportTo(3, 4));
    strikeAt(centre);
    const int emptyColumnDraws = srands;
    EXPECT_FLOAT_EQ(enemy->x, centre.x);
    EXPECT_FLOAT_EQ(enemy->y, centre.y);
    EXPECT_FLOAT_EQ(enemy->z, centre.z);

    seedWhere(teleportTo(3, 5));
    strikeAt(centre);
    EXPECT_EQ(srands, emptyColumnDraws) << "the empty column draws as many numbers as a full one";
    EXPECT_EQ(srands, 4);
    EXPECT_FLOAT_EQ(enemy->x, 3 * 50.0f + 25.0f);
    EXPECT_FLOAT_EQ(enemy->z, 5 * 50.0f + 25.0f);
}

// Five enemies in list order draw five rolls; allies, team 0 and enemies out
// of the area draw nothing and are never touched.
TEST_F(VortexTest, OnlyEnemiesInTheAreaRollInListOrder)
{
    TerrainCharacter* ally = character(centre.x, centre.y, centre.z, 1);
    TerrainCharacter* nobody = character(centre.x + 10.0f, centre.y, centre.z, 0);
    TerrainCharacter* far = character(centre.x + 201.0f, centre.y, centre.z);
    std::vector<TerrainCharacter*> enemies;
    for (int i = 0; i < 5; ++i)
        enemies.push_back(character(centre.x + 30.0f * i, centre.y, centre.z + 20.0f));
    // Rolls that only kill or do nothing, so each enemy draws one number.
    std::vector<float> rolls;
    seedWhere([&] {
        rolls.clear();
        for (int i = 0; i < 5; ++i) {
            const float r = roll();
            if (!(r < 0.2f || r >= 0.8f))
                return false;
            rolls.push_back(r);
        }
        return std::count_if(rolls.begin(), rolls.end(), [](float r) { return r < 0.2f; }) >= 2;
    });
    strikeAt(centre);
    EXPECT_EQ(srands, 5);
    for (size_t i = 0; i < enemies.size(); ++i)
        EXPECT_EQ(enemies[i]->dead != 0, rolls[i] < 0.2f) << "enemy " << i;
    for (TerrainCharacter* spared : {ally, nobody, far}) {
        EXPECT_FALSE(spared->dead);
        EXPECT_FLOAT_EQ(spared->hp, 1000.0f);
        EXPECT_FALSE(spared->isSlowed());
    }
}

TEST_F(VortexTest, NoPendingVortexNoDraws)
{
    character(centre.x, centre.y, centre.z);
    seedSyncedRandom(1);
    vortex->strike();
    EXPECT_EQ(srands, 0);
}

// The attack sets the vortex, which lands attackDuration later, counted in turns.
TEST_F(VortexTest, StrikeLandsAfterItsDelayInTurns)
{
    for (const float fps : {30.0f, 60.0f}) {
        SCOPED_TRACE(fps);
        setFrameRate(fps);
        const int delayTurns = static_cast<int>(std::lround(1.6f * fps));
        TerrainCharacter* enemy = character(centre.x, centre.y, centre.z);
        vortex->attackPoint(centre.x, centre.y, centre.z);
        EXPECT_FLOAT_EQ(vortex->lastAttackPoint.x, centre.x);
        seedWhere([] { return roll() < 0.2f; });
        turns(delayTurns - 1);
        EXPECT_EQ(srands, 0) << "not yet";
        EXPECT_FALSE(enemy->dead);
        turns(1);
        EXPECT_EQ(srands, 1);
        EXPECT_TRUE(enemy->dead);
        turns(2 * delayTurns);
        EXPECT_EQ(srands, 1) << "one strike per attack";
        enemy->x = 5000.0f;
    }
}

// A turret taken off the world before its vortex lands: nothing happens, and
// once it is deleted the pending call is gone with it.
TEST_F(VortexTest, StrikeOfARemovedTurretDoesNothing)
{
    TerrainCharacter* enemy = character(centre.x, centre.y, centre.z);
    vortex->attackPoint(centre.x, centre.y, centre.z);
    world->removeBlock(vortex);
    ASSERT_TRUE(vortex->isMarkedForDeletion());
    seedWhere([] { return roll() < 0.2f; });
    // Past the delay while the removed block still waits for the end of the turn.
    turns(60);
    EXPECT_EQ(srands, 0);
    EXPECT_FALSE(enemy->dead);
    // Even a vortex set by hand on the removed turret lands nowhere.
    vortex->strikePoint = centre;
    vortex->strike();
    EXPECT_EQ(srands, 0);
    deleteQueuedBlocks();
    vortex = nullptr;
    EXPECT_EQ(TurnClock::get().getCalls().getCount(), 0u);
}

// ---- orbital laser -----------------------------------------------------------

class OrbitalLaserTest : public SpecialTurretTest {
protected:
    void SetUp() override
    {
        SpecialTurretTest::SetUp();
        flatWorld(12, 8, 12);
        a = turret<OrbitalLaserTurretBlock>(kOrbital, 2, 1, 2);
        b = turret<OrbitalLaserTurretBlock>(kOrbital, 4, 1, 2);
        c = turret<OrbitalLaserTurretBlock>(kOrbital, 6, 1, 2);
        ASSERT_TRUE(a && b && c);
        enemy = character(500.0f, 51.0f, 400.0f);
    }

    void TearDown() override
    {
        SpecialTurretTest::TearDown();
        EXPECT_TRUE(OrbitalLaserTurretBlock::orbitalLasers.empty()) << "every laser leaves the group";
        EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLeader, nullptr);
    }

    // The laser takes the enemy as its target and attacks.
    void attackWith(OrbitalLaserTurretBlock* laser)
    {
        laser->setTarget(enemy);
        ASSERT_EQ(laser->stateCode, TurretBlock::kStateAttacking);
        laser->startAttack();
    }

    void roof(const Block* laser)
    {
        handbuilt::put(*world, handbuilt::kBuilding, laser->cellX, laser->cellY + 3, laser->cellZ);
    }

    bool fired(const OrbitalLaserTurretBlock* laser) const
    {
        return laser->lastAttackPoint.x == enemy->x && laser->lastAttackPoint.z == enemy->z;
    }

    OrbitalLaserTurretBlock* a = nullptr;
    OrbitalLaserTurretBlock* b = nullptr;
    OrbitalLaserTurretBlock* c = nullptr;
    TerrainCharacter* enemy = nullptr;
};

TEST_F(OrbitalLaserTest, EveryLaserJoinsTheGroupInConstructionOrder)
{
    using L = OrbitalLaserTurretBlock;
    EXPECT_EQ(L::orbitalLasers, (std::vector<L*>{a, b, c}));
    EXPECT_TRUE(a->inLaserList);
    EXPECT_FLOAT_EQ(a->maxHp, 60.0f);
    EXPECT_FALSE(a->checksLineOfSight);
    EXPECT_FALSE(a->turnsY);
    EXPECT_EQ(a->targetMode, kTurretTargetNearestBarracks);
    EXPECT_EQ(a->faces[FaceBottom]->attachLevel, 3);
    EXPECT_EQ(a->faces[FaceTop]->attachLevel, 0);
    EXPECT_EQ(a->faces[FacePlusX]->attachLevel, 0);
    EXPECT_EQ(a->getMountFace(), 0) << "always on the floor";
    // A laser without a terrain stays out of the group.
    Block* detached = createBlock(nullptr, kOrbital, 1, 0);
    ASSERT_NE(detached, nullptr);
    EXPECT_FALSE(static_cast<L*>(detached)->inLaserList);
    EXPECT_EQ(L::orbitalLasers.size(), 3u);
    delete detached;
}

// The ready lasers fire beams spaced by min(1 / ready, 0.1) s times their list
// index, the blast lands one second after the attack, and the whole group
// cools down together.
TEST_F(OrbitalLaserTest, BeamsAreSpacedByListIndexAndRoofedLasersSitOut)
{
    struct Case {
        const char* what;
        int roofed;          // 1 = b, 2 = c
        int secondBeamTurns; // turns after the attack
    };
    const Case cases[] = {{"c under a roof", 2, 3}, {"b under a roof", 1, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OrbitalLaserTurretBlock* roofed = k.roofed == 1 ? b : c;
        OrbitalLaserTurretBlock* second = k.roofed == 1 ? c : b;
        roof(roofed);
        for (OrbitalLaserTurretBlock* laser : {a, b, c}) {
            laser->weapon->cancelCoolDown();
            laser->lastAttackPoint = {};
        }
        attackWith(a);
        EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLeader, a);
        EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 2);
        EXPECT_TRUE(a->laserReady && second->laserReady && !roofed->laserReady);
        for (OrbitalLaserTurretBlock* laser : {a, b, c})
            EXPECT_FALSE(laser->weapon->canUse()) << "one common cool-down";
        EXPECT_EQ(a->attackSound, "turret_orbital.wav");

        turns(1);
        EXPECT_TRUE(fired(a));
        EXPECT_FALSE(fired(second));
        turns(k.secondBeamTurns - 2);
        EXPECT_FALSE(fired(second));
        turns(1);
        EXPECT_TRUE(fired(second));
        EXPECT_FALSE(fired(roofed));

        // The blast one second (30 turns) after the attack: two draws for its
        // scatter, then the damage roll.
        const int before = srands;
        turns(30 - k.secondBeamTurns - 1);
        EXPECT_EQ(srands, before);
        EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 2);
        turns(1);
        EXPECT_GE(srands, before + 3);
        EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 0);
        const Vec3 blast = OrbitalLaserTurretBlock::orbitalStrikePoint;
        EXPECT_LE(std::fabs(blast.x - enemy->x), 50.0f);
        EXPECT_LE(std::fabs(blast.z - enemy->z), 50.0f);
        EXPECT_FLOAT_EQ(blast.y, enemy->y);
        world->removeBlockAt(roofed->cellX, roofed->cellY + 3, roofed->cellZ);
    }
}

// The blast: radius min(30 n, 300) + 50 and damage min(n x D, 100), D the
// leader's roll; scatter x, then z, then the roll, in that order.
TEST_F(OrbitalLaserTest, BlastScalesWithTheNumberOfBeams)
{
    TerrainCharacter* near = character(enemy->x + 10.0f, enemy->y, enemy->z);
    TerrainCharacter* outside = character(enemy->x + 300.0f, enemy->y, enemy->z);
    attackWith(a);
    ASSERT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 3);
    const Vec3 aimed = OrbitalLaserTurretBlock::orbitalStrikePoint;
    seedSyncedRandom(77);
    const float dx = syncedRandomFloat(-50.0f, 50.0f);
    const float dz = syncedRandomFloat(-50.0f, 50.0f);
    const float d = syncedRandomFloat(a->weapon->minDamage, a->weapon->maxDamage);
    seedSyncedRandom(77);
    turns(30);
    const Vec3 blast = OrbitalLaserTurretBlock::orbitalStrikePoint;
    EXPECT_FLOAT_EQ(blast.x, aimed.x + dx);
    EXPECT_FLOAT_EQ(blast.z, aimed.z + dz);
    EXPECT_GT(d, 0.0f);
    // Radius 140 around a point within 50 of the enemy reaches both near ones.
    EXPECT_LT(enemy->hp, 1000.0f);
    EXPECT_LT(near->hp, 1000.0f);
    EXPECT_FLOAT_EQ(outside->hp, 1000.0f);
}

TEST_F(OrbitalLaserTest, UnpoweredOrCoolingLasersAreNotReady)
{
    setPowered(b, false);
    c->weapon->use();
    attackWith(a);
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 1);
    EXPECT_TRUE(a->laserReady);
    EXPECT_FALSE(b->laserReady);
    EXPECT_FALSE(c->laserReady);
}

// Only the leader coordinates; deleting it lets the next laser that attacks lead.
TEST_F(OrbitalLaserTest, TheLeaderStaysUntilItLeavesTheGroup)
{
    attackWith(a);
    ASSERT_EQ(OrbitalLaserTurretBlock::orbitalLeader, a);
    const int ready = OrbitalLaserTurretBlock::orbitalReadyCount;
    b->setTarget(enemy);
    b->startAttack();
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLeader, a);
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, ready) << "a follower's attack does nothing";

    world->removeBlock(a);
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLeader, nullptr);
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLasers, (std::vector<OrbitalLaserTurretBlock*>{b, c}));
    // The pending blast of the removed leader does nothing.
    const int before = srands;
    turns(40);
    EXPECT_EQ(srands, before);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f);

    deleteQueuedBlocks();
    a = nullptr;
    // (The removal ran the power grid, which has no source here.)
    for (OrbitalLaserTurretBlock* laser : {b, c}) {
        laser->weapon->cancelCoolDown();
        setPowered(laser, true);
    }
    b->startAttack();
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalLeader, b);
    EXPECT_EQ(OrbitalLaserTurretBlock::orbitalReadyCount, 2);
}

TEST_F(OrbitalLaserTest, AssigningOneLaserATargetAssignsTheGroup)
{
    b->setAssignedTarget(enemy);
    for (OrbitalLaserTurretBlock* laser : {a, b, c})
        EXPECT_EQ(laser->assignedTarget, enemy);
    c->setAssignedTarget(nullptr);
    for (OrbitalLaserTurretBlock* laser : {a, b, c})
        EXPECT_EQ(laser->assignedTarget, nullptr);
}
