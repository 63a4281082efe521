/*
 * Tests the ranged enemies: the settings each kind is built with, the tinkerer's lightning, the
 * medic's periodic stimpack, firing with cool-down and line of sight, and the point a shot leaves
 * from. Enemies are placed idle on a flat field, and runTurns then drives one character at a time
 * together with the shared turn clock, so the others stay as they were placed. Derived fixtures
 * add a medic, a captain or a folder of small models with known points. Timings assume 30 turns a
 * second unless a test sets another rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <list>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "ScratchModelFolder.h"
#include "game/blocks/Block.h"
#include "game/characters/AOEEffect.h"
#include "game/characters/Enemy.h"
#include "game/characters/NPCAI.h"
#include "game/characters/ShooterEnemy.h"
#include "game/effects/AuraEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"

using namespace handbuilt;

namespace {

constexpr float kFeet = 101.0f; // on ground one block high

// Ranged enemies on a flat 24 x 24 field of ground at 30 turns a second.
class ShooterEnemyTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        gameState.barracksGame = true;
        terrain = new Terrain(24, 8, 24);
        fillGround(*terrain, 0, 0, 23, 23, 1);
    }

    void TearDown() override
    {
        // The list is copied because releasing a character may take it out of terrain->characters
        // while the loop is still running.
        const std::list<TerrainCharacter*> left = terrain->characters;
        for (TerrainCharacter* c : left)
            c->release(1);
        // Released characters are flushed while the terrain they were built with still exists; it
        // is deleted only after that.
        flushReleasedObjects();
        // The clock is shared by all tests, so it goes back to its start for the next one.
        TurnClock::get().reset();
        delete terrain;
        WorldTest::TearDown();
    }

    // Standing on the top face of the ground block under (x, z), idle (AI
    // type 0) so that only the behaviour under test moves anything. (AI type 0) so that only the behaviour under test moves anything.
    template <class T>
    T* place(T* enemy, float x, float z)
    {
        terrain->addChild(enemy);
        enemy->setPosition(x, kFeet, z);
        enemy->updateCell();
        // With the previous position equal to the current one, the first turn sees no movement
        // left over from the placing.
        enemy->previousPosition = Vec3{x, kFeet, z};
        // Cell y 1 spans 50 to 100, so feet at 101 stand 1 unit above its top face. x and z become
        // cell numbers by dividing by 50 and cutting off the fraction: 275 gives 5.
        enemy->setOccupiedCell(FaceTop, std::trunc(x / 50.0f), 1.0f, std::trunc(z / 50.0f));
        // The test must happen at compile time, because place also takes a plain TerrainCharacter,
        // for which the ai member need not exist.
        if constexpr (std::is_base_of_v<TerrainNPC, T>)
            if (enemy->ai)
                enemy->ai->aiType = 0;
        return enemy;
    }

    Enemy* enemyAt(int32_t id, float x, float z) { return place(createEnemy(terrain, id), x, z); }

    // The turn clock runs the weapons' cool-downs and the stuns.
    static void runTurns(TerrainCharacter* c, int turns)
    {
        // Only the given character is updated, but the clock moves on for all. Updating without
        // advancing would leave cool-downs and stuns standing still.
        for (int i = 0; i < turns; ++i) {
            c->updateTurn();
            TurnClock::get().advance();
        }
    }

    Terrain* terrain = nullptr;
};

// ---- class settings -------------------------------------------------------------------------------

TEST_F(ShooterEnemyTest, EveryRangedKindGetsTheClassSettingsThenItsOwnRow)
{
    struct Row {
        int32_t asked;     // given to the constructor
        int32_t id;        // the kind it becomes
        const char* className;
        const char* walk;
        const char* idle;
        const char* weaponModel;  // the gun whose muzzle shots leave, or none
        float range;              // from the kind's row
    };
    // An asked id of -1 lets the class choose its own kind. The first two rows show that the
    // default and the explicit id lead to the same enemy.
    const Row rows[] = {
        {-1, 5617, "ShooterEnemy", "ranged_walk", "ranged_idle", "zizedir_equip_mg.vqb2", 400},
        {5617, 5617, "ShooterEnemy", "ranged_walk", "ranged_idle", "zizedir_equip_mg.vqb2", 400},
        {5618, 5618, "ShooterEnemy", "ranged_walk", "ranged_idle", nullptr, 1000},
        {5619, 5619, "ShooterEnemy", "ranged_walk", "ranged_idle", "zizedir_equip_laser.vqb2", 2000},
        {5620, 5620, "ShooterEnemy", "ranged_walk", "ranged_idle", nullptr, 500},
        // The general's row puts the plain animations back.
        {5621, 5621, "ShooterEnemy", "walk", "idle", nullptr, 500},
        {-1, 5629, "DoctorEnemy", "ranged_walk", "ranged_idle", nullptr, 500},
        {-1, 5630, "TechEnemy", "ranged_walk", "ranged_idle", nullptr, 500},
    };
    // The game mode only changes the AI type, 4 with a barracks and 8 without; the other settings
    // have to come out the same in both passes.
    for (bool barracks : {true, false}) {
        gameState.barracksGame = barracks;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.asked) + " -> " + std::to_string(row.id) +
                         (barracks ? " with a barracks" : " without"));
            ShooterEnemy* e = nullptr;
            if (row.id == 5629)
                e = new DoctorEnemy(terrain, row.asked);
            else if (row.id == 5630)
                e = new TechEnemy(terrain, row.asked);
            else
                e = new ShooterEnemy(terrain, row.asked);
            EXPECT_EQ(e->getClassName(), row.className);
            EXPECT_EQ(e->objectType, row.id);
            EXPECT_EQ(e->team, 2);
            EXPECT_EQ(e->characterKind, 131);
            ASSERT_NE(e->ai, nullptr);
            EXPECT_EQ(e->ai->aiType, barracks ? 4 : 8);
            EXPECT_TRUE(e->ai->orbiting);
            ASSERT_NE(e->weapon, nullptr);
            EXPECT_FALSE(e->weapon->melee);
            EXPECT_TRUE(e->weapon->checksLineOfSight);
            EXPECT_FLOAT_EQ(e->weapon->maxAimAngle, 35.0f);
            EXPECT_FLOAT_EQ(e->weapon->range, row.range);
            EXPECT_EQ(e->walkAnimation, row.walk);
            EXPECT_EQ(e->idleAnimation, row.idle);
            if (row.weaponModel) {
                ASSERT_NE(e->weaponModel, nullptr);
                EXPECT_EQ(e->weaponModel->name, row.weaponModel);
            } else {
                EXPECT_EQ(e->weaponModel, nullptr);
            }
        }
    }
}

// An additional draw while building a ranged enemy would shift every later result of the shared
// generator, so each kind must use exactly as many as a plain enemy.
TEST_F(ShooterEnemyTest, TheRangedClassesDrawNothingBeyondThePlainEnemy)
{
    const int32_t before = srands;
    // Built and deleted only to measure how many draws a plain enemy takes.
    delete new Enemy(terrain, 5609);
    const int32_t plain = srands - before;
    ASSERT_GT(plain, 0) << "the enemy's scale at least";
    for (int32_t id : {5617, 5618, 5619, 5620, 5621, 5629, 5630}) {
        const int32_t start = srands;
        Enemy* e = createEnemy(terrain, id);
        EXPECT_EQ(srands - start, plain) << id;
        delete e;
    }
}

TEST_F(ShooterEnemyTest, TheMedicsClockStartsAtFortyPercentOfItsMinuteAtEitherRate)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* medic = new DoctorEnemy(terrain);
        // The clock counts up to a 60 second interval and starts at 36 seconds, leaving 24 to go.
        // At 30 turns a second that is 1080 of 1800, so the first stimpack is 720 turns away; at
        // 60 it is 2160 of 3600.
        EXPECT_EQ(medic->stimCounter, fps * 36) << fps;
        EXPECT_FLOAT_EQ(medic->stimRange, 400.0f);
        EXPECT_FLOAT_EQ(medic->stimInterval, 60.0f);
    }
    // The frame rate is shared state, and the other tests count in turns of a thirtieth of a
    // second.
    setFrameRate(30);
}

TEST_F(ShooterEnemyTest, TheTinkererKeepsItsLightningAsAChildThatStaysAlive)
{
    auto* tech = new TechEnemy(terrain);
    ASSERT_NE(tech->lightning, nullptr);
    EXPECT_EQ(tech->lightning->getParent(), tech);
    EXPECT_TRUE(tech->lightning->keepAlive);
    EXPECT_EQ(tech->lightning->recursionDepth, 3);
    EXPECT_EQ(tech->lightning->verticalBias, 0);
    EXPECT_TRUE(tech->lightning->emitting) << "started";
    // (161, 255, 245) at a brightness of 0.9 to 1.
    const EffectColor& c = tech->lightning->color1;
    // Green is the channel at full 255, so it shows the brightness directly: 0.9 * 255 = 229.5 at
    // the least. The two ratios below do not depend on the brightness, so they check the hue
    // whatever was drawn.
    EXPECT_GE(c.green, 0.9f * 255.0f - 0.01f);
    EXPECT_LE(c.green, 255.0f + 0.01f);
    EXPECT_NEAR(c.red / c.green, 161.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(c.blue / c.green, 245.0f / 255.0f, 1e-3f);
}

// ---- the tinkerer's zaps ------------------------------------------------------------------------

TEST_F(ShooterEnemyTest, TheTinkerersZapsOnlyShowAndKeepTheWorldsOrientation)
{
    auto* tech = place(new TechEnemy(terrain), 300, 300);
    // The heading and the wanted heading are set together so that the enemy has no reason to turn.
    // Angles other than 0 are needed, or the opposite angles expected of the lightning would prove
    // nothing.
    tech->rotationY = tech->targetHeading = 70.0f;
    tech->rotationX = 5.0f;
    // A fixed seed makes the zaps the same on every run, while srands shows that the counted
    // generator is left alone.
    freeRandomGenerator.seed(99);
    const int32_t draws = srands;
    const float hp = tech->hp;
    const Vec3 where = tech->getPosition();
    int bolts = 0;
    for (int turn = 0; turn < 300; ++turn) {
        const int32_t before = tech->lightning->getParticleCount();
        tech->updateTurn();
        // A zap shows only as growth in the particle count, so one that coincides with old
        // particles running out can be missed. The limits of 10 and 80 leave wide room around the
        // 300 / 9, or about 33, that are expected.
        if (tech->lightning->getParticleCount() > before)
            ++bolts;
    }
    // About one zap in nine turns at 30 turns a second.
    EXPECT_GT(bolts, 10);
    EXPECT_LT(bolts, 80);
    EXPECT_EQ(srands, draws) << "zaps use the free generator only";
    EXPECT_FLOAT_EQ(tech->hp, hp);
    EXPECT_EQ(tech->getPosition().x, where.x);
    ASSERT_NE(tech->rotationY, 0.0f);
    // The lightning is a child and would turn with the enemy; the opposite angles cancel that, so
    // a bolt keeps its direction in the world.
    EXPECT_FLOAT_EQ(tech->lightning->rotationY, -tech->rotationY);
    EXPECT_FLOAT_EQ(tech->lightning->rotationX, -tech->rotationX);
    ASSERT_NE(tech->auraEffect, nullptr) << "each zap leaves a spark in the aura";
    EXPECT_GT(tech->auraEffect->getParticleCount(), 0);
    // The length of the last bolt, from its start at half the enemy's height to its end, has to
    // lie between 35 and 40.
    const float reach = std::sqrt(std::pow(tech->lightning->toPoint.x - tech->lightning->fromPoint.x, 2.0f) +
                                  std::pow(tech->lightning->toPoint.y - tech->lightning->fromPoint.y, 2.0f) +
                                  std::pow(tech->lightning->toPoint.z - tech->lightning->fromPoint.z, 2.0f));
    EXPECT_GE(reach, 35.0f - 1e-3f);
    EXPECT_LE(reach, 40.0f + 1e-3f);
    EXPECT_FLOAT_EQ(tech->lightning->fromPoint.y, tech->height / 2.0f);
    EXPECT_FLOAT_EQ(tech->lightning->displacement, 30.0f);
    EXPECT_GE(tech->lightning->boltWidth, 3.0f);
    EXPECT_LE(tech->lightning->boltWidth, 5.0f);
}

// ---- the medic's stimpack -----------------------------------------------------------------------

class StimpackTest : public ShooterEnemyTest {
protected:
    void SetUp() override
    {
        ShooterEnemyTest::SetUp();
        medic = place(new DoctorEnemy(terrain), 600, 600);
    }

    // The medic's buff takes in whoever stands in it now.
    void scanBuff()
    {
        // A medic without its effect ends the helper here, before the pointer is used.
        ASSERT_NE(medic->aoeEffect, nullptr);
        // The effect is moved to the medic by hand and scanned at once. Characters placed later
        // are not members until the next scan, so a test has to call this after placing them.
        medic->aoeEffect->centre = medic->getCenterPosition();
        medic->aoeEffect->scan();
    }

    struct Looks {
        float speedFactor, hp, maxHp, damageFactor;
    };
    static Looks looks(const TerrainCharacter* c)
    {
        // A character without a weapon reports a damage factor of 0, so it can be compared like
        // the others.
        return {c->speedFactor, c->hp, c->maxHp, c->weapon ? c->weapon->damageFactor : 0.0f};
    }

    DoctorEnemy* medic = nullptr;
};

TEST_F(StimpackTest, ComesAfter720TurnsThenEvery1800ToTeamMatesWithinReach)
{
    // The three team mates lie on either side of the 400 unit reach, two of them only 5 units from
    // it. The stranger is just 50 away, so only its team can keep it out.
    Enemy* warrior = enemyAt(5610, 900, 600);    // 300 away
    Enemy* shooter = enemyAt(5617, 600, 995);    // 395 away
    Enemy* far = enemyAt(5610, 600, 1005);       // 405 away
    auto* stranger = place(new TerrainCharacter(terrain), 650, 600);
    stranger->team = 1;
    scanBuff();
    ASSERT_EQ(medic->aoeEffect->getMemberCount(), 3) << "the medic, the warrior and the shooter";
    const Looks w0 = looks(warrior), s0 = looks(shooter), f0 = looks(far), m0 = looks(medic);
    const float stranger0 = stranger->speedFactor;
    const int32_t draws = srands;

    // The clock starts at 1080, so 719 turns bring it to 1799, one short of the stimpack. The next
    // turn reaches 1800, hands it out and sets the clock back to 0.
    runTurns(medic, 719);
    EXPECT_FLOAT_EQ(warrior->speedFactor, w0.speedFactor) << "not yet";
    EXPECT_EQ(medic->stimCounter, 1799);
    runTurns(medic, 1);
    EXPECT_FLOAT_EQ(warrior->speedFactor, w0.speedFactor + 0.25f) << "turn 720";
    EXPECT_EQ(medic->stimCounter, 0);
    runTurns(medic, 1799);
    EXPECT_FLOAT_EQ(warrior->speedFactor, w0.speedFactor + 0.25f);
    runTurns(medic, 1);
    EXPECT_FLOAT_EQ(warrior->speedFactor, w0.speedFactor + 0.5f) << "1800 turns later";
    // Brings the total to 720 + 1800 + 1800 turns and so to the third stimpack.
    runTurns(medic, 1800);

    // Three stimpacks add up and never wear off.
    const Looks w = looks(warrior), s = looks(shooter), f = looks(far), m = looks(medic);
    // One stimpack adds 0.25 speed, 20 health, 20 maximum health and, for a melee weapon, 0.2
    // damage. The values below are three times that.
    EXPECT_FLOAT_EQ(w.speedFactor, w0.speedFactor + 0.75f);
    EXPECT_FLOAT_EQ(w.hp, w0.hp + 60.0f);
    EXPECT_FLOAT_EQ(w.maxHp, w0.maxHp + 60.0f);
    EXPECT_FLOAT_EQ(w.damageFactor, w0.damageFactor + 0.6f) << "a melee weapon hits harder";
    EXPECT_FLOAT_EQ(s.speedFactor, s0.speedFactor + 0.75f);
    EXPECT_FLOAT_EQ(s.hp, s0.hp + 60.0f);
    EXPECT_FLOAT_EQ(s.maxHp, s0.maxHp + 60.0f);
    EXPECT_FLOAT_EQ(s.damageFactor, s0.damageFactor) << "a gun does not";
    EXPECT_FLOAT_EQ(f.speedFactor, f0.speedFactor) << "out of reach";
    EXPECT_FLOAT_EQ(f.maxHp, f0.maxHp);
    EXPECT_FLOAT_EQ(m.speedFactor, m0.speedFactor) << "never itself";
    EXPECT_FLOAT_EQ(m.maxHp, m0.maxHp);
    EXPECT_FLOAT_EQ(stranger->speedFactor, stranger0) << "another team";
    EXPECT_EQ(srands, draws) << "the stimpack draws nothing";

    ASSERT_NE(warrior->auraEffect, nullptr);
    EXPECT_TRUE(warrior->auraEffect->hasAura("supersoldier"));
    EXPECT_TRUE(shooter->auraEffect != nullptr && shooter->auraEffect->hasAura("supersoldier"));
    // An enemy out of reach may have no aura effect at all, so a null pointer counts as having no
    // such aura.
    EXPECT_TRUE(far->auraEffect == nullptr || !far->auraEffect->hasAura("supersoldier"));
}

TEST_F(StimpackTest, ALoneMedicWaitsWithAFullClockAndStimsOnceAnotherJoins)
{
    scanBuff();
    ASSERT_EQ(medic->aoeEffect->getMemberCount(), 1);
    runTurns(medic, 730);
    // 1080 + 730 = 1810, past the 1800 at which a stimpack is due. Only handing one out resets the
    // clock, so a medic with nobody to help stays ready.
    EXPECT_EQ(medic->stimCounter, 1810) << "the clock runs on and is not reset";

    Enemy* warrior = enemyAt(5610, 700, 600);
    const float speed = warrior->speedFactor;
    runTurns(medic, 1);
    EXPECT_FLOAT_EQ(warrior->speedFactor, speed) << "not a member until a scan takes it in";
    // Now the warrior is a member and the clock is long past due, so a single turn is enough.
    scanBuff();
    runTurns(medic, 1);
    EXPECT_FLOAT_EQ(warrior->speedFactor, speed + 0.25f);
    EXPECT_EQ(medic->stimCounter, 0);
}

TEST_F(StimpackTest, TheClockStandsStillWhileTheMedicIsStunnedOrDead)
{
    enemyAt(5610, 700, 600);
    scanBuff();
    const int32_t start = medic->stimCounter;
    runTurns(medic, 5);
    EXPECT_EQ(medic->stimCounter, start + 5);
    // The stun lasts far longer than the five turns that follow, so it cannot run out in between;
    // endStun lifts it early.
    medic->stun(10.0f);
    ASSERT_TRUE(medic->isStunned());
    runTurns(medic, 5);
    EXPECT_EQ(medic->stimCounter, start + 5) << "stunned";
    medic->endStun();
    ASSERT_FALSE(medic->isStunned());
    runTurns(medic, 1);
    EXPECT_EQ(medic->stimCounter, start + 6);
    // Comes last, because the stunned and recovered states have to be checked on a living medic.
    medic->kill();
    runTurns(medic, 5);
    EXPECT_EQ(medic->stimCounter, start + 6) << "dead";
}

// ---- firing ---------------------------------------------------------------------------------------

// A captain (sure shot, 25-35 a hit, every 2.5 s) on the ground of column
// (5, 5), facing +x toward what it shoots at; its own decisions held off.
class FiringTest : public ShooterEnemyTest {
protected:
    void SetUp() override
    {
        ShooterEnemyTest::SetUp();
        captain = static_cast<ShooterEnemy*>(enemyAt(5620, 275, 275));
        // Set far below zero so that no decision of its own comes due within a test and replaces
        // the target or state that the test has set.
        captain->decisionCounter = -1000000;
        captain->rotationY = 90.0f;
        // The angle is written straight to the field, so the flag that marks the object as turned
        // has to be set by hand as well.
        captain->flags |= Object3D::kRotatedY;
    }

    TerrainCharacter* target(float x)
    {
        auto* c = place(new TerrainCharacter(terrain), x, 275);
        c->team = 1;
        // Two hits of at most 35 take 70, so a target with 500 lives through every test and its
        // loss of health can be read off.
        c->maxHp = c->hp = 500.0f;
        return c;
    }

    // Placed the way the game builds, faces and all: the line of sight sees it.
    Block* wall(int x, int y, int z)
    {
        return terrain->addBlockAt(createBlock(terrain, kBuilding, 1, -1), x, y, z);
    }

    ShooterEnemy* captain = nullptr;
};

TEST_F(FiringTest, ACaptainShootsAWallBlockOfTheOtherTeam)
{
    // The local variable hides the method of the same name, so the call needs this->.
    Block* wall = this->wall(9, 2, 5);
    ASSERT_NE(wall, nullptr);
    const float hp = wall->hp;
    captain->setTargetCell(9, 2, 5);
    ASSERT_TRUE(captain->hasTargetBlock());
    captain->setState(TerrainCharacter::kStateAttacking);
    runTurns(captain, 10);
    EXPECT_LT(wall->hp, hp) << "one shot within the first turns";
    const float afterOne = wall->hp;
    // The cool-down of 2.5 s is 75 turns. Only 70 have run by the end of this stretch, so no
    // second shot can have come yet.
    runTurns(captain, 60);
    EXPECT_FLOAT_EQ(wall->hp, afterOne) << "cooling down for 2.5 s";
    // The first shot fell within turn 10, so the second is due by about turn 85; running to turn
    // 100 covers it.
    runTurns(captain, 30);
    EXPECT_LT(wall->hp, afterOne) << "the second shot";
}

TEST_F(FiringTest, ACaptainHitsACharacterInSightEveryShot)
{
    TerrainCharacter* victim = target(475);
    captain->setTargetCharacter(victim);
    captain->setState(TerrainCharacter::kStateAttacking);
    runTurns(captain, 10);
    const float lost = 500.0f - victim->hp;
    EXPECT_GE(lost, 25.0f);
    EXPECT_LE(lost, 35.0f);
    // Turn 90 lies after the second shot, due by about turn 85, and well before a third, which
    // needs two cool-downs or 150 turns. The loss is therefore two hits of 25 to 35.
    runTurns(captain, 80);
    const float lostTwice = 500.0f - victim->hp;
    EXPECT_GE(lostTwice, 50.0f);
    EXPECT_LE(lostTwice, 70.0f);
    EXPECT_EQ(captain->getTargetCharacter(), victim);
}

TEST_F(FiringTest, AWallBetweenDropsTheCharacterUnhurt)
{
    TerrainCharacter* victim = target(575);
    // The block fills x from 400 to 450 and y from 100 to 150, between the captain at 275 and the
    // victim at 575 and at the height of their bodies.
    wall(8, 2, 5);
    captain->setTargetCharacter(victim);
    captain->setState(TerrainCharacter::kStateAttacking);
    runTurns(captain, 30);
    EXPECT_FLOAT_EQ(victim->hp, 500.0f);
    EXPECT_EQ(captain->getTargetCharacter(), nullptr) << "a shooter needs its line of sight";
}

// ---- launch points ------------------------------------------------------------------------------

// Models with named points written to a scratch resource folder under the
// names the enemy table loads. The body's right hand rises 10 units from its
// rest frame 0 to frame 10.
class LaunchPointTest : public ShooterEnemyTest {
protected:
    // The models are written and mounted before the base SetUp, so that whatever loads one finds
    // these files and not an earlier cached model.
    void SetUp() override
    {
        models.open("/tmp/cv_shooter_models");
        // Each point lists six numbers per stored frame, the position first, for frame 0 and then
        // frame 10.
        write("zizedir_creep.vqb2", {{"right hand", {8, 20, -2, 0, 0, 0, 8, 30, -2, 0, 0, 0}},
                                     {"attack", {0, 30, -6, 0, 0, 0, 0, 40, -6, 0, 0, 0}}});
        // No "shoot": the second name of the list comes before the third.
        write("zizedir_equip_mg.vqb2", {{"shoot1", {0, 0, -5, 0, 0, 0, 0, 0, -5, 0, 0, 0}},
                                        {"shoot2", {0, 0, -12, 0, 0, 0, 0, 0, -12, 0, 0, 0}}});
        // Has no named points on purpose; it stands for a gun without a muzzle.
        write("zizedir_equip_laser.vqb2", {});
        write("goblin_special_addons.vqb2", {{"attack", {0, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}},
                                             {"plasma pistol shoot", {7.5f, 12, -8, 0, 0, 0, 7.5f, 12, -8, 0, 0, 0}}});
        write("goblin_pistol.vqb2", {{"shoot", {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0}}});
        write("zizedir_hero_gunner.vqb2", {});
        models.mount();
        ShooterEnemyTest::SetUp();
    }

    // Runs in the opposite order to SetUp: the enemies go first, because closing the folder clears
    // the model cache they were loaded through.
    void TearDown() override
    {
        ShooterEnemyTest::TearDown();
        models.close();
    }

    void write(const std::string& name, std::vector<ModelSourceDummy> dummies) const
    {
        models.write(name, std::move(dummies));
    }

    static void expectNear(const Vec3& a, const Vec3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }

    // The cast holds only for ids that createEnemy builds as a ShooterEnemy or a class derived
    // from it, such as the medic.
    ShooterEnemy* shooter(int32_t id) { return static_cast<ShooterEnemy*>(enemyAt(id, 200, 300)); }

    ScratchModelFolder models;
};

TEST_F(LaunchPointTest, AShooterFiresFromItsGunsSecondNamedPointAtTheRestFrame)
{
    ShooterEnemy* e = shooter(5617);
    ASSERT_NE(e->weaponModel, nullptr);
    const float s = e->modelScale;
    // Hand (8, 20, -2) plus the gun's "shoot2" (0, 0, -12), scaled with the enemy.
    expectNear(e->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 8 * s, kFeet + 20 * s, 300 - 14 * s});
    // The point is both returned and kept in launchPoint, so the two have to agree.
    expectNear(e->launchPoint, Vec3{200 + 8 * s, kFeet + 20 * s, 300 - 14 * s});

    {
        SCOPED_TRACE("the shown frame does not move a shot");
        // At frame 10 the hand is at 30 instead of 20. The expected point keeps 20, so what an
        // enemy is showing does not decide where its shots start.
        e->setFrame(10.0f);
        expectNear(e->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 8 * s, kFeet + 20 * s, 300 - 14 * s});
    }

    {
        SCOPED_TRACE("nor does the spawn pop's scale tween");
        // Only modelScale and size enter the launch point. If the drawn scale did too, this call
        // would shrink the offset to a fifth.
        e->setScale(0.2f, 0.2f, 0.2f);
        expectNear(e->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 8 * s, kFeet + 20 * s, 300 - 14 * s});
    }

    // Turned a quarter about y: local -z points along +x.
    e->rotationY = 90.0f;
    e->flags |= Object3D::kRotatedY;
    // The offset before turning is (8, 20, -14). A quarter turn carries the -14 on z to +14 on x
    // and the 8 on x to +8 on z, while the height stays.
    expectNear(e->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 14 * s, kFeet + 20 * s, 300 + 8 * s});

    // Shrunk: the size scales the point with the body.
    e->size = 0.5f;
    // Half the size halves every part of the turned offset: 14, 20 and 8 become 7, 10 and 4.
    expectNear(e->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 7 * s, kFeet + 10 * s, 300 + 4 * s});
}

TEST_F(LaunchPointTest, AGunWithoutMuzzleKeepsTheLastPointButOtherModelsFallBackToTheCentre)
{
    ShooterEnemy* laser = shooter(5619);
    ASSERT_NE(laser->weaponModel, nullptr);
    // A made-up point that no calculation here would give, so finding it again proves that the gun
    // without a muzzle left it alone.
    laser->launchPoint = Vec3{1, 2, 3};
    expectNear(laser->updateAimPoint(nullptr, 0, 0, 0), Vec3{1, 2, 3});
    expectNear(laser->launchPoint, Vec3{1, 2, 3});

    // The general's own model has no point either: its centre.
    ShooterEnemy* general = shooter(5621);
    general->launchPoint = Vec3{1, 2, 3};
    // The general has no gun model, so its body is searched instead; nothing is found there, and
    // the centre replaces the made-up point.
    expectNear(general->updateAimPoint(nullptr, 0, 0, 0), general->getCenterPosition());
    expectNear(general->launchPoint, general->getCenterPosition());
}

TEST_F(LaunchPointTest, ACaptainShootsFromItsOwnModelAndTheMedicFromItsAddOn)
{
    // No gun model of its own and no add-on: the body's "attack" point.
    ShooterEnemy* captain = shooter(5620);
    ASSERT_EQ(captain->weaponModel, nullptr);
    ASSERT_EQ(captain->addOnModel, nullptr);
    const float c = captain->modelScale;
    EXPECT_FLOAT_EQ(c, 1.1f);
    // With a scale of 1.1 the body's "attack" point (0, 30, -6) becomes (0, 33, -6.6), measured
    // from the feet at (200, 101, 300).
    expectNear(captain->updateAimPoint(nullptr, 0, 0, 0), Vec3{200, kFeet + 30 * c, 300 - 6 * c});

    // The add-on's "plasma pistol shoot" comes before its "attack"; the
    // body's "shoot" is not looked at once there is an add-on.
    ShooterEnemy* medic = shooter(5629);
    ASSERT_NE(medic->addOnModel, nullptr);
    const float m = medic->modelScale;
    // The add-on's two points lie far apart, (7.5, 12, -8) against (0, 5, 0), so taking the wrong
    // one could not pass within the tolerance.
    expectNear(medic->updateAimPoint(nullptr, 0, 0, 0), Vec3{200 + 7.5f * m, kFeet + 12 * m, 300 - 8 * m});
}

} // namespace
