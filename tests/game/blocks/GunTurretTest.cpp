/*
 * Checks the turret blocks on a small flat world: their construction settings, how each kind aims,
 * picks victims and deals damage, and finally each listed kind playing through whole turns. The
 * tests work at two levels. Some call a single step such as fireProjectile(), startAttack() or
 * attackPoint() directly, while others run turn() until the turret has searched, aimed and fired
 * by itself. Damage and launch speeds come from the shared synced random generator, so exact
 * expectations are made by seeding it, drawing the same numbers in the test and seeding it again.
 * Terrain, characters and flying projectiles are released by the fixture between tests.
 */
#include <cmath>
#include <list>
#include <vector>

#include "WorldTestSupport.h"
#include "game/blocks/ArchingTurretBlock.h"
#include "game/blocks/BarracksTurretBlock.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/FlameThrowerTurretBlock.h"
#include "game/blocks/FreezeTurretBlock.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/ZapperTurretBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/GameAction.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace {

constexpr int32_t kGround = 9;
constexpr int32_t kWall = 24;
constexpr int32_t kPowerBlock = 70;
constexpr int32_t kOwnTeam = 1;
constexpr int32_t kEnemyTeam = 2;

// Listens to a weapon's attack-begin event, which lets a test count how many uses a single attack
// makes.
class UseCounter : public Object {
public:
    void onUse(Event*) { ++uses; }
    int32_t uses = 0;
};

// A 24 x 6 x 24 world with ground at y 0, the catalogue of player 0 and an
// attack running, so that turrets search and fire.
class GunTurretTest : public WorldTest {
protected:
    // The resource root is set before the templates are rebuilt, and the catalogue is filled
    // before the first block is created.
    void SetUp() override
    {
        WorldTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        terrain = new Terrain(24, 6, 24);
        for (int32_t x = 0; x < 24; ++x)
            for (int32_t z = 0; z < 24; ++z)
                terrain->createBlockAt(kGround, x, 0, z, 0, -1);
        terrain->notBuilt = 0;
        gameState.localTeam = kOwnTeam;
        gameState.gamePhase = 5;
        gameState.attackState = 1;
    }

    // Projectiles are children of the terrain and characters were built with a pointer to it, so
    // both go before the terrain is deleted. The clock, the catalogue, the frame rate and the
    // resource root outlive the fixture and are put back for the next test.
    void TearDown() override
    {
        dropProjectiles();
        for (TerrainCharacter* c : made)
            c->release(1);
        delete terrain;
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        setFrameRate(30);
        WorldTest::TearDown();
        setResourceRoot("/");
    }

    // Builds at y 1, on top of the ground layer. The checks here do not stop the test, because
    // GoogleTest's fatal assertions need a void function; a wrong type or a failed creation gives
    // null, which the caller has to check before using the result.
    template <class T>
    T* place(int32_t typeId, int32_t x, int32_t z, int32_t team = kOwnTeam)
    {
        Block* block = terrain->createBlockAt(typeId, x, 1, z, team, 0);
        EXPECT_NE(block, nullptr) << "type " << typeId;
        auto* turret = dynamic_cast<T*>(block);
        EXPECT_NE(turret, nullptr) << "type " << typeId;
        return turret;
    }

    // Everyone starts with exactly 1000 hit points, so a test can read 1000 as unhurt and anything
    // lower as hit. The fixture keeps the pointer in made and releases it in TearDown, so a test
    // must not release it.
    TerrainCharacter* character(float x, float y, float z, int32_t team = kEnemyTeam)
    {
        auto* c = new TerrainCharacter(terrain);
        c->team = team;
        c->lit = true;
        c->hp = c->maxHp = 1000.0f;
        c->setPosition(x, y, z);
        c->updateCell();
        made.push_back(c);
        return c;
    }

    // A power block beside the cell (on its -z side) powers what is placed there.
    void powerFor(int32_t x, int32_t z)
    {
        // Uses the cell at z - 1, so z must be at least 1 and that cell must be free. A failure
        // here leaves only this helper; the calling test runs on.
        ASSERT_NE(terrain->createBlockAt(kPowerBlock, x, 1, z - 1, kOwnTeam, 0), nullptr);
    }

    static void dropProjectiles()
    {
        // Works on a copy of the list, so the loop stays valid if removing or releasing a
        // projectile changes the live one.
        std::list<WeaponProjectile*> flying = activeProjectiles();
        for (WeaponProjectile* p : flying) {
            p->removeFromParent();
            p->release(1);
        }
    }

    // One lockstep turn of a turret, with the turn clock.
    static void turn(Block* block)
    {
        // The clock moves one step for each update. Cool-downs are measured on that clock, so
        // calling updateTurn() alone would leave the weapon waiting.
        block->updateTurn();
        TurnClock::get().advance();
    }

    Terrain* terrain = nullptr;
    std::vector<TerrainCharacter*> made;
};

// ---- construction settings, one row per kind ----

struct KindRow {
    int32_t typeId;
    float hitPoints;
    // Expected for both the x and the y angle rate.
    float angleRate;
    float xAngleLimit;
    bool checksLineOfSight;
    // Expected for both turnsX and turnsY.
    bool turns;
    float rangeGrowth;
    float recoilDistance;
    const char* attackSound;
    const char* loopSound;
};

TEST_F(GunTurretTest, EachKindIsMadeByTheFactoryWithItsSettings)
{
    const KindRow rows[] = {
        {3, 100, 2, 55, true, false, 0.0f, 0, "turret_mg.wav", ""},
        {62, 80, 2, 45, false, true, 0.1f, 0, "turret_mortar.wav", ""},
        {63, 100, 2, 45, false, true, 0.1f, 0, "turret_mirv.wav", ""},
        {104, 100, 2, 45, false, true, 0.1f, 0, "attack_ranged_gas_canister.wav", ""},
        {64, 200, 2, 45, true, false, 0.0f, 0, "", ""},
        {65, 80, 4, 45, true, true, 0.0f, 16, "turret_freeze.wav", ""},
        {66, 200, 3, 45, true, true, 0.0f, 0, "", "turret_flame_thrower.wav"},
    };
    int32_t x = 2;
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.typeId);
        auto* turret = place<TurretBlock>(row.typeId, x, 2);
        // Seven rows from x = 2 in steps of 2 end at x = 14, inside the 24 cells, with a free cell
        // between neighbours.
        x += 2;
        ASSERT_NE(turret, nullptr);
        EXPECT_EQ(turret->hp, row.hitPoints);
        EXPECT_EQ(turret->maxHp, row.hitPoints);
        EXPECT_EQ(turret->xAngleRate, row.angleRate);
        EXPECT_EQ(turret->yAngleRate, row.angleRate);
        EXPECT_EQ(turret->xAngleLimit, row.xAngleLimit);
        EXPECT_EQ(turret->checksLineOfSight, row.checksLineOfSight);
        EXPECT_EQ(turret->turnsX, row.turns);
        EXPECT_EQ(turret->turnsY, row.turns);
        EXPECT_EQ(turret->rangeGrowth, row.rangeGrowth);
        EXPECT_EQ(turret->recoilDistance, row.recoilDistance);
        EXPECT_EQ(turret->attackSound, row.attackSound);
        EXPECT_EQ(turret->loopSound, row.loopSound);
        EXPECT_EQ(turret->getKind(), row.typeId == 3 ? 3 : 5);
        // Only the barracks guns go without a model; only the freeze gun and
        // the flamer carry a gun on the base.
        EXPECT_EQ(turret->model == nullptr, row.typeId == 3);
        EXPECT_EQ(turret->gunModel != nullptr, row.typeId == 65 || row.typeId == 66);
    }
}

// ---- barracks guns ----

TEST_F(GunTurretTest, BarracksGunMuzzleSitsOnTheRoofRimTowardTheTarget)
{
    auto* gun = place<BarracksTurretBlock>(3, 10, 10);
    ASSERT_NE(gun, nullptr);
    const Vec3 c = gun->centerPoint();
    // The muzzle height is the same for every row: 50 above the block's corner, wherever the
    // target stands.
    const float top = gun->corner.y + 50.0f;
    // The larger of the two offsets is carried to 32.5 with its sign kept, and the other is scaled
    // by the same ratio. For (100, 30) that gives 32.5 * 30 / 100, about 9.75. Distance has no
    // effect: a target only 50 away still puts the muzzle on the rim.
    struct Row {
        float dx, dz;      // target offset from the centre
        float mx, mz;      // muzzle offset expected
    } rows[] = {
        {200, 0, 32.5f, 0},            // east
        {200, 200, 32.5f, 32.5f},      // north-east at 45 degrees
        {-300, 0, -32.5f, 0},          // west
        {0, -50, 0, -32.5f},           // along -z
        // 16.7 degrees: x is held at 32.5 and z shrinks with it.
        {100, 30, 32.5f, 9.7491f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dx);
        gun->updateMuzzlePoint(false, c.x + row.dx, c.y, c.z + row.dz);
        EXPECT_NEAR(gun->muzzlePoint.x, c.x + row.mx, 1e-3f);
        EXPECT_EQ(gun->muzzlePoint.y, top);
        EXPECT_NEAR(gun->muzzlePoint.z, c.z + row.mz, 1e-3f);
    }
}

TEST_F(GunTurretTest, BarracksGunNeedsNoPowerAndCarriesTheUpgradeActionUntilTheTopLevel)
{
    // The level is set before each gun is placed. At level 2 the local team's gun offers the
    // upgrade and team 3's does not; at level 3 the local team's gun no longer does.
    gameState.baseLevel = 2;
    auto* own = place<BarracksTurretBlock>(3, 4, 4);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->powerObject, nullptr);
    // No power block has been placed, so the gun has to report power by itself.
    EXPECT_TRUE(own->powerObject->isPowered());
    EXPECT_NE(own->findAction(ActionUpgrade), nullptr);

    auto* other = place<BarracksTurretBlock>(3, 6, 4, 3);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->findAction(ActionUpgrade), nullptr);

    gameState.baseLevel = 3;
    auto* top = place<BarracksTurretBlock>(3, 8, 4);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->findAction(ActionUpgrade), nullptr);
}

TEST_F(GunTurretTest, BarracksGunFiresInTheTurnItsSearchPicksATargetWithoutTurning)
{
    auto* gun = place<BarracksTurretBlock>(3, 10, 10);
    ASSERT_NE(gun, nullptr);
    // 300 units south-east, in range (400) and in sight.
    TerrainCharacter* enemy = character(gun->centerPoint().x + 200.0f, 50.0f, gun->centerPoint().z + 200.0f);
    // Kept to show after the loop that the gun fired without changing either angle.
    const float x0 = gun->currentXAngle;
    const float y0 = gun->currentYAngle;
    bool found = false;
    // The search need not find the enemy on the first turn, so up to 60 are allowed. Until a
    // target is set the enemy must be untouched, and in the very turn it is set the hit points
    // must already have dropped, which rules out a turn of delay between search and shot.
    for (int32_t i = 0; i < 60 && !found; ++i) {
        const float before = enemy->hp;
        turn(gun);
        if (gun->target) {
            found = true;
            EXPECT_EQ(gun->target, enemy);
            EXPECT_LT(enemy->hp, before) << "turn " << i;
        } else {
            EXPECT_EQ(enemy->hp, before);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(gun->currentXAngle, x0);
    EXPECT_EQ(gun->currentYAngle, y0);
}

// ---- arching turrets ----

struct LaunchRow {
    const char* what;
    int32_t fps;
    float drop;   // how far the target stands below the turret centre
    // The rows fit 1 - drop / 2500 with a floor of 0.7: 250 below gives 0.9, 750 gives 0.7 and
    // 2000 stays at 0.7. A target above the turret loses nothing.
    float factor; // the launch speed's share left for the drop
};

TEST_F(GunTurretTest, ArchingLaunchSpeedGrowsWithDistanceWithinItsDrawnRange)
{
    const LaunchRow rows[] = {
        {"level, 30 fps", 30, 0.0f, 1.0f},
        {"level, 60 fps", 60, 0.0f, 1.0f},
        {"250 below", 30, 250.0f, 0.9f},
        {"750 below", 30, 750.0f, 0.7f},
        {"2000 below", 30, 2000.0f, 0.7f},
        {"above", 30, -300.0f, 1.0f},
    };
    auto* mortar = place<ArchingTurretBlock>(62, 10, 10);
    ASSERT_NE(mortar, nullptr);
    const Vec3 c = mortar->centerPoint();
    // With the muzzle on the centre, the offsets passed to fireProjectile() are also the distances
    // from the muzzle.
    mortar->muzzlePoint = c;
    for (const LaunchRow& row : rows) {
        SCOPED_TRACE(row.what);
        setFrameRate(row.fps);
        // The launch draw is the first of the operation.
        seedSyncedRandom(99);
        // Draws the share the launch is about to use; seeding again with 99 then makes
        // fireProjectile() repeat it. This works only while the launch speed is its first draw
        // from the same range.
        const float share = syncedRandomFloat(0.044f, 0.054f);
        seedSyncedRandom(99);
        // 300 east and 400 south: 500 away on the ground plane.
        WeaponProjectile* p = mortar->fireProjectile(c.x + 300.0f, c.y - row.drop, c.z + 400.0f);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->usesGravity);
        EXPECT_EQ(p->launcherId, mortar->objectId);
        EXPECT_EQ(p->getParent(), terrain);
        // Divides by 30 in every row, the 60 fps one included, so the higher launch speed at that
        // rate shows up as the factor 1.25 below.
        const float vy = p->direction.y * p->speed / 30.0f;
        const float vx = p->direction.x * p->speed / 30.0f;
        const float vz = p->direction.z * p->speed / 30.0f;
        const float boost = row.fps > 30 ? 1.25f : 1.0f;
        EXPECT_NEAR(vy, 500.0f * share * row.factor * boost, 1e-3f);
        if (row.factor == 1.0f) {
            // The limits are the ends of the drawn range at distance 500: 500 * 0.044 = 22 and 500
            // * 0.054 = 27.
            EXPECT_GE(vy, 22.0f * boost - 1e-3f);
            EXPECT_LE(vy, 27.0f * boost + 1e-3f);
        }
        // The ground speed is tied to the climb speed, so a longer shot rises faster and travels
        // faster in the same proportion. The next check confirms the heading, 4 along z for every
        // 3 along x.
        EXPECT_NEAR(std::sqrt(vx * vx + vz * vz), 0.82f * vy, 1e-3f);
        EXPECT_NEAR(vz / vx, 400.0f / 300.0f, 1e-4f);
    }
}

TEST_F(GunTurretTest, ArchingTurretStandsOnlyOnAFloorAndTargetsAreasOfEveryTeam)
{
    auto* mortar = place<ArchingTurretBlock>(62, 10, 10);
    ASSERT_NE(mortar, nullptr);
    for (int32_t i = 0; i < Block::kFaceCount; ++i)
        EXPECT_EQ(mortar->getFace(i)->attachLevel, i == FaceBottom ? 3 : 0) << "face " << i;
    // Asking for another face must leave the mount face at 0.
    mortar->setMountFace(3);
    EXPECT_EQ(mortar->getMountFace(), 0);
    EXPECT_EQ(mortar->getFace(FacePlusX)->attachLevel, 0);
    ASSERT_NE(mortar->model, nullptr);
    EXPECT_EQ(mortar->model->rotationOrder, 8);

    // An area target of any team, in place of the core's enemy target.
    GameAction* target = mortar->findAction(TurretBlock::kTargetAction);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->target1, 1);
    EXPECT_EQ(target->target2, -1);
}

TEST_F(GunTurretTest, MortarLaunchesOverAWallAtATargetItCannotSee)
{
    // Unlike the barracks gun, the mortar is given a power block before it is placed.
    powerFor(10, 10);
    auto* mortar = place<ArchingTurretBlock>(62, 10, 10);
    ASSERT_NE(mortar, nullptr);
    // A wall two blocks high between the mortar and an enemy 500 east.
    for (int32_t y = 1; y <= 2; ++y)
        ASSERT_NE(terrain->createBlockAt(kWall, 13, y, 10, kOwnTeam, 0), nullptr);
    character(mortar->centerPoint().x + 500.0f, 50.0f, mortar->centerPoint().z);
    bool launched = false;
    // Only the launch is of interest. updateProjectiles() is not called, so the shot does not fly
    // on and stays in the list for the check.
    for (int32_t i = 0; i < 400 && !launched; ++i) {
        turn(mortar);
        launched = !activeProjectiles().empty();
    }
    EXPECT_TRUE(launched);
}

// ---- zapper ----

class ZapperTest : public GunTurretTest {
protected:
    // Power comes first, then the turret, then the three enemies. A fatal failure in SetUp keeps
    // GoogleTest from running the test body, so the tests use zapper without a null check.
    void SetUp() override
    {
        GunTurretTest::SetUp();
        powerFor(10, 10);
        zapper = place<ZapperTurretBlock>(64, 10, 10);
        ASSERT_NE(zapper, nullptr);
        const Vec3 c = zapper->centerPoint();
        // In list order: north in sight, east behind a wall, west in sight.
        north = character(c.x, 50.0f, c.z + 200.0f);
        ASSERT_NE(terrain->createBlockAt(kWall, 13, 1, 10, kOwnTeam, 0), nullptr);
        hidden = character(c.x + 250.0f, 50.0f, c.z);
        west = character(c.x - 200.0f, 50.0f, c.z);
        // Counts every use of the weapon, which is how the tests tell hits and the closing use
        // apart from a refused attack.
        zapper->weapon->addEventListener(GameWeapon::kAttackBeginEvent, FunctorWrapper(&counter, &UseCounter::onUse));
    }

    ZapperTurretBlock* zapper = nullptr;
    TerrainCharacter* north = nullptr;
    TerrainCharacter* hidden = nullptr;
    TerrainCharacter* west = nullptr;
    UseCounter counter;
};

TEST_F(ZapperTest, OneAttackHitsEveryEnemyInSightOnceThenWaitsOneCoolDown)
{
    // Setting the target by hand and calling startAttack() skips the search, so the result depends
    // only on the attack itself. The target is west, yet north must be hit as well.
    zapper->setTarget(west);
    zapper->startAttack();
    EXPECT_LT(north->hp, 1000.0f);
    EXPECT_LT(west->hp, 1000.0f);
    EXPECT_EQ(hidden->hp, 1000.0f);
    EXPECT_TRUE(north->isSlowed());
    EXPECT_TRUE(west->isSlowed());
    EXPECT_FALSE(hidden->isSlowed());
    // Two hits and the closing use that starts the attack's cool-down.
    EXPECT_EQ(counter.uses, 3);
    EXPECT_EQ(zapper->target, west);
    EXPECT_EQ(zapper->stateCode, TurretBlock::kStateAttacking);
    EXPECT_EQ(zapper->attackLightning, nullptr);
    EXPECT_EQ(zapper->weapon->coolDownDuration, 2.0f);

    EXPECT_FALSE(zapper->weapon->canUse());
    // The two steps straddle the cool-down of 2.0 seconds: after 1.9 the weapon is still blocked,
    // and after 2.1 it is ready.
    TurnClock::get().advanceSeconds(1.9f);
    EXPECT_FALSE(zapper->weapon->canUse());
    TurnClock::get().advanceSeconds(0.2f);
    EXPECT_TRUE(zapper->weapon->canUse());
}

TEST_F(ZapperTest, AnAttackWhoseTargetDiedEndsWithoutATarget)
{
    // With one hit point left, west dies from its hit. The attack must still damage north, then
    // drop the dead target and return to idle instead of staying in the attacking state.
    west->hp = 1.0f;
    zapper->setTarget(west);
    zapper->startAttack();
    EXPECT_TRUE(west->dead);
    EXPECT_LT(north->hp, 1000.0f);
    EXPECT_EQ(zapper->target, nullptr);
    EXPECT_EQ(zapper->stateCode, TurretBlock::kStateIdle);
}

TEST_F(ZapperTest, NoAttackWithoutATargetOrWhileCoolingDown)
{
    // Three calls in order: without a target there is no use; with one there are three, for north,
    // west and the closing use; during the cool-down the count and north's hit points stay put.
    zapper->startAttack();
    EXPECT_EQ(counter.uses, 0);
    zapper->setTarget(north);
    zapper->startAttack();
    EXPECT_EQ(counter.uses, 3);
    const float hp = north->hp;
    zapper->startAttack();
    EXPECT_EQ(counter.uses, 3);
    EXPECT_EQ(north->hp, hp);
}

// ---- freeze gun ----

class FreezeTest : public GunTurretTest {
protected:
    void SetUp() override
    {
        GunTurretTest::SetUp();
        powerFor(10, 10);
        freeze = place<FreezeTurretBlock>(65, 10, 10);
        ASSERT_NE(freeze, nullptr);
        freeze->muzzlePoint = freeze->centerPoint();
        // The point lies 400 east of the muzzle at y 50, the top of the ground layer, where the
        // characters stand.
        p = Vec3{freeze->muzzlePoint.x + 400.0f, 50.0f, freeze->muzzlePoint.z};
    }

    FreezeTurretBlock* freeze = nullptr;
    Vec3 p; // the attack point
};

TEST_F(FreezeTest, AnAttackStunsAndDamagesEveryEnemyAroundThePoint)
{
    // The area has a radius of 200 around the point. These four stand 0, 150, 199 and about 141
    // away, and the enemy at 201 is just outside, so 199 and 201 pin the edge from both sides.
    std::vector<TerrainCharacter*> area = {
        character(p.x, p.y, p.z),
        character(p.x + 150.0f, p.y, p.z),
        character(p.x, p.y, p.z - 199.0f),
        character(p.x - 100.0f, p.y, p.z + 100.0f),
    };
    TerrainCharacter* outside = character(p.x + 201.0f, p.y, p.z);
    TerrainCharacter* own = character(p.x + 10.0f, p.y, p.z, kOwnTeam);
    // Team 0 is spared like the turret's own team, although it stands only 10 from the point.
    TerrainCharacter* nobody = character(p.x + 10.0f, p.y, p.z, 0);
    freeze->attackPoint(p.x, p.y, p.z);
    for (TerrainCharacter* hit : area) {
        EXPECT_TRUE(hit->isStunned());
        EXPECT_LT(hit->hp, 1000.0f);
    }
    for (TerrainCharacter* spared : {outside, own, nobody}) {
        EXPECT_FALSE(spared->isStunned());
        EXPECT_EQ(spared->hp, 1000.0f);
    }
}

TEST_F(FreezeTest, AnAttackDrawsOneChanceForEachEnemyInItsArea)
{
    std::vector<TerrainCharacter*> area = {character(p.x, p.y, p.z), character(p.x + 100.0f, p.y, p.z),
                                           character(p.x, p.y, p.z + 100.0f)};
    // Neither the enemy 300 away nor the own character on the point may cost a draw, so the count
    // must stay at three.
    character(p.x + 300.0f, p.y, p.z);
    character(p.x, p.y, p.z, kOwnTeam);
    // With next to no chance to stun, each draw fails and nothing else is drawn.
    freeze->weapon->stunChance = 1e-7f;
    // srands counts the draws. Its value is taken right before the attack, so draws made during
    // set-up do not matter.
    const int32_t before = srands;
    freeze->attackPoint(p.x, p.y, p.z);
    EXPECT_EQ(srands - before, 3);
    for (TerrainCharacter* hit : area) {
        EXPECT_FALSE(hit->isStunned());
        // A failed stun draw also means no damage; the two effects come together or not at all.
        EXPECT_EQ(hit->hp, 1000.0f);
    }
}

// ---- flamer ----

class FlamerTest : public GunTurretTest {
protected:
    void SetUp() override
    {
        GunTurretTest::SetUp();
        powerFor(10, 10);
        flamer = place<FlameThrowerTurretBlock>(66, 10, 10);
        ASSERT_NE(flamer, nullptr);
        c = flamer->centerPoint();
        // The barrel points east, 20 units out of the centre.
        flamer->muzzlePoint = Vec3{c.x + 20.0f, c.y, c.z};
    }

    // A seed whose first draw passes (or fails) the flamer's 0.35 chance.
    static int32_t seedWhereChance(bool passes)
    {
        // Trying a seed uses up its first draw, so the generator is already one step on when this
        // returns. Callers must seed it again with the result before attacking.
        for (int32_t seed = 1; seed < 1000; ++seed) {
            seedSyncedRandom(seed);
            if (syncedRandomChance(0.35f) == passes)
                return seed;
        }
        ADD_FAILURE() << "no seed";
        return 1;
    }

    // At distance l from the muzzle, deg degrees off the barrel's axis.
    TerrainCharacter* at(float l, float deg, int32_t team = kEnemyTeam)
    {
        // Angles run from +x toward +z, and the character is put at the muzzle's height, so the
        // angle off the barrel lies wholly in the ground plane.
        const float a = deg * 3.14159265f / 180.0f;
        const Vec3& m = flamer->muzzlePoint;
        return character(m.x + l * std::cos(a), m.y, m.z + l * std::sin(a), team);
    }

    FlameThrowerTurretBlock* flamer = nullptr;
    Vec3 c;
};

TEST_F(FlamerTest, AFailedChanceBurnsNobody)
{
    TerrainCharacter* ahead = at(125.0f, 0.0f);
    seedSyncedRandom(seedWhereChance(false));
    const int32_t before = srands;
    // Wherever the target stands, the flame goes out of the barrel.
    flamer->attackPoint(c.x, c.y, c.z + 200.0f);
    // The single draw is the chance itself; when it fails, no damage is drawn for anyone.
    EXPECT_EQ(srands - before, 1);
    EXPECT_EQ(ahead->hp, 1000.0f);
    // The flame ends 250 beyond the muzzle along +x, although the attack point was 200 away along
    // +z.
    EXPECT_NEAR(flamer->lastAttackPoint.x, flamer->muzzlePoint.x + 250.0f, 1e-3f);
    EXPECT_EQ(flamer->lastAttackPoint.z, c.z);
}

TEST_F(FlamerTest, TheConeNarrowsWithDistanceAndDamageScalesWithTheSquaredCosine)
{
    // In list order.
    TerrainCharacter* ahead = at(125.0f, 0.0f);          // dot 1
    TerrainCharacter* ownAhead = at(100.0f, 0.0f, kOwnTeam);
    // The cosine of the angle must exceed a limit that rises with distance from the muzzle. Both
    // limits noted here fit 0.6 + 0.3 * l / 250: 0.75 at 125 and 0.876 at 230, so the same 40
    // degrees is a hit near the muzzle and a miss further out.
    TerrainCharacter* offNear = at(125.0f, 40.0f);       // 0.766 > 0.75
    // About 246 from the turret's centre, still within 250, so it is the cone and not the range
    // that spares it.
    TerrainCharacter* offFar = at(230.0f, 40.0f);        // 0.766 < 0.876
    TerrainCharacter* behind = at(100.0f, 180.0f);
    TerrainCharacter* beyond = at(260.0f, 0.0f);         // past the range from the centre

    const int32_t seed = seedWhereChance(true);
    seedSyncedRandom(seed);
    ASSERT_TRUE(syncedRandomChance(0.35f));
    // Repeats the attack's draws in order: the chance, then one damage value for each victim in
    // list order, ahead first and offNear second. The characters must therefore be created in that
    // order.
    const float first = syncedRandomFloat(5.0f, 10.0f);
    const float second = syncedRandomFloat(5.0f, 10.0f);
    seedSyncedRandom(seed);
    flamer->attackPoint(c.x, c.y, c.z - 100.0f);
    // One chance and two damage draws. No earlier value is subtracted, so this relies on seeding
    // setting srands back to 0.
    EXPECT_EQ(srands, 3);

    const float cos40 = std::cos(40.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(1000.0f - ahead->hp, first, 1e-3f);
    // The squared cosine of 40 degrees is about 0.587, so a draw of 10 would cost this enemy about
    // 5.87 hit points, while the one straight ahead pays its draw in full.
    EXPECT_NEAR(1000.0f - offNear->hp, cos40 * cos40 * second, 1e-2f);
    for (TerrainCharacter* spared : {ownAhead, offFar, behind, beyond})
        EXPECT_EQ(spared->hp, 1000.0f);
}

} // namespace

// ---- each kind in play: search, turn and fire through the turret core ----

struct InPlayRow {
    int32_t typeId;
    float distance; // east of the turret, on the ground
};

TEST_F(GunTurretTest, EachKindSearchesTurnsAndHurtsAnEnemyInRange)
{
    const InPlayRow rows[] = {{3, 200.0f}, {62, 500.0f}, {64, 200.0f}, {65, 300.0f}, {66, 150.0f}};
    for (const InPlayRow& row : rows) {
        SCOPED_TRACE(row.typeId);
        // The barracks gun reports power without a power block, so only the other kinds get one.
        if (row.typeId != 3)
            powerFor(10, 10);
        auto* turret = place<TurretBlock>(row.typeId, 10, 10);
        ASSERT_NE(turret, nullptr);
        const Vec3 c = turret->centerPoint();
        TerrainCharacter* enemy = character(c.x + row.distance, 50.0f, c.z + 25.0f);
        // Stops at the first damage, or after 600 turns if none comes. Projectiles are moved in
        // every turn because the mortar hurts its target only through the shot it launches.
        for (int32_t i = 0; i < 600 && enemy->hp == 1000.0f; ++i) {
            turn(turret);
            updateProjectiles();
        }
        EXPECT_LT(enemy->hp, 1000.0f);
        EXPECT_EQ(turret->target, enemy);

        dropProjectiles();
        // Frees the turret's cell and the power cell at z 9, so the next row can build in the same
        // place.
        terrain->removeBlockAt(10, 1, 10);
        terrain->removeBlockAt(10, 1, 9);
        // The old enemy stays in made until TearDown, so it is marked dead to keep the next turret
        // from choosing it.
        enemy->dead = 1;
        TurnClock::get().reset();
    }
}
