/*
 * Drives a turret block in a small hand-built world and checks how it picks a target, turns,
 * fires, reloads, reacts to power, leaves the world and is saved. The fixture supplies turrets and
 * enemies; a test then calls updateTarget() to run a search directly, or turn() to let the turret
 * search, aim and fire by itself. Results are read from the turret's fields, the enemy's hp, the
 * draw counter srands and the sync log. Game state, random seed, network, log and turn clock are
 * shared by the whole process, so SetUp puts them in a known state and TearDown clears them.
 * Tables that need a fresh world per case go through restart().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace handbuilt;

// Block type numbers as createBlock takes them; 56 is also the first row of the factory table
// further down, with a turn rate of 6 and a range growth of 0.1.
constexpr int32_t kMachineGun = 56;
constexpr int32_t kGlass = 83;
// The turret stands on the ground at row 1 of column (12, 12); its centre.
constexpr float kCx = 625.0f;
// Cells are 50 units wide, so the centre of row 1 is 1 * 50 + 25 = 75, and that of column 12 is 12
// * 50 + 25 = 625.
constexpr float kCy = 75.0f;
constexpr float kCz = 625.0f;

// A 24 x 12 x 24 world with ground at row 0, an attack running in the battle
// phase, 30 turns a second, tracing into the sync log.
class TurretCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The turn counts expected below depend on this rate: a cool-down of 0.2 s becomes 6 turns
        // only at 30 turns a second.
        setFrameRate(30);
        gameState = GameStateRecord{};
        gameState.attackState = 1;
        gameState.gamePhase = GamePhaseBattle;
        rebuildBuildableObjectTemplates();
        // A fixed seed makes each SetUp start the same sequence of draws, which the test comparing
        // two runs relies on.
        seedSyncedRandom(777);
        network.startGame();
        setGameNetwork(&network);
        // Several tests search the log for lines or compare it whole, so the limit is set high
        // before logging is switched on.
        setSyncLogLineLimit(100000);
        clearSyncLog();
        setSyncLogging(true);
        world = std::make_unique<Terrain>(24, 12, 24);
        terrain = world.get();
        fillGround(*terrain, 0, 0, 23, 23, 0);
    }

    void TearDown() override
    {
        // Logging stops first, so nothing done during the teardown is traced into the log.
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        // Destroying the world comes before emptying the deletion queue and the released objects,
        // so that whatever the world hands over on its way out is cleaned up here and not in the
        // next test.
        world.reset();
        BuildableObjectCatalogue::get().destroyAll();
        deleteQueuedBlocks();
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    // A powered turret of the type standing on the floor at (x, y, z).
    TurretBlock* turret(int32_t type = kMachineGun, int32_t x = 12, int32_t y = 1, int32_t z = 12)
    {
        // Goes through put() so that the block really stands in the terrain; the cast gives null
        // if the type is not a turret, and the check then reports it.
        auto* t = dynamic_cast<TurretBlock*>(put(*terrain, type, x, y, z, 1));
        EXPECT_NE(t, nullptr);
        t->setMountFace(0);
        // Meets the need of 1.0 that the factory test expects of these turrets. With 0 the turret
        // neither searches nor turns, so tests of lost power overwrite this value.
        t->powerObject->received = 1.0f;
        return t;
    }

    // A lit enemy (team 2) with its feet at the point.
    TerrainCharacter* enemy(float x, float y, float z)
    {
        auto* c = new TerrainCharacter(terrain);
        c->team = 2;
        c->lit = true;
        // The hp is set to a known value because tests detect a shot by comparing hp before and
        // after a turn.
        c->maxHp = c->hp = 1000.0f;
        c->setPosition(x, y, z);
        return c;
    }

    // One lockstep turn: the turret, then the turn clock.
    void turn(TurretBlock* t)
    {
        // The clock moves on after the turret has acted, so the turret's first update after SetUp
        // still sees the clock's starting turn.
        t->updateTurn();
        TurnClock::get().advance();
    }

    // Starts over for each case of a table.
    void restart()
    {
        // Calls the fixture's own hooks by hand, so the framework's final TearDown still matches
        // the last SetUp. The old world is destroyed, and turrets or enemies made before this call
        // must not be used afterwards.
        TearDown();
        SetUp();
    }

    // Owns the world; the raw pointer below it only refers to the same object and is set anew by
    // each SetUp.
    std::unique_ptr<Terrain> world;
    Terrain* terrain = nullptr;
    LoopbackGameNetwork network{1};
};

// ---- target choice ----------------------------------------------------------------

struct Candidate {
    // The rows of the table fill these fields by position, so reordering them silently changes the
    // cases. {100, 0} is an ordinary visible enemy 100 units along x, while {50, 0, 2, false,
    // false, false, true, false} is one that is targetable but unlit.
    float dx, dz; // offset from the turret centre, at the centre's height
    int32_t team = 2;
    bool decoy = false;
    bool flagged = false;
    bool cloaked = false;
    bool targetable = true;
    bool lit = true;
};

struct PriorityCase {
    const char* what;
    std::vector<Candidate> candidates;
    // Candidates are created in table order, so the index also tells which one comes earlier in
    // the turret's scan.
    int32_t expected; // index into candidates, -1 none
    bool seesInDark = false;
};

// Decoys rank above flagged targets, and those above plain ones. Distance decides only among plain
// ones: with decoys at 100 and 300 and a plain enemy at 200, the expected index is 1, the decoy at
// 300, because the later eligible decoy replaces the earlier one. Cloaked, untargetable or
// out-of-range candidates do not take part, whatever their rank.
TEST_F(TurretCoreTest, TargetPriorityRules)
{
    // The machine gun reaches 400 units.
    const PriorityCase cases[] = {
        {"equal distance: the earlier in the list", {{100, 0}, {0, 100}}, 0},
        {"the nearer wins", {{200, 0}, {0, 100}}, 1},
        {"a decoy anywhere in range beats nearer ones", {{50, 0}, {350, 0, 2, true}, {0, 60}}, 1},
        {"a flagged target beats a nearer plain one", {{50, 0}, {300, 0, 2, false, true}}, 1},
        {"a decoy beats a flagged target", {{300, 0, 2, false, true}, {0, 350, 2, true}}, 1},
        {"among decoys the last eligible wins", {{100, 0, 2, true}, {300, 0, 2, true}, {0, 200}}, 1},
        {"among flagged the last eligible wins", {{100, 0, 2, false, true}, {300, 0, 2, false, true}}, 1},
        {"cloaked is skipped", {{50, 0, 2, false, false, true}, {300, 0}}, 1},
        {"untargetable is skipped", {{50, 0, 2, false, false, false, false}, {300, 0}}, 1},
        {"own team and nobody are skipped", {{50, 0, 1}, {60, 0, 0}}, -1},
        {"unlit is skipped", {{50, 0, 2, false, false, false, true, false}, {300, 0}}, 1},
        {"unlit is found with the detector", {{50, 0, 2, false, false, false, true, false}, {300, 0}}, 0, true},
        {"beyond the range nothing", {{401, 0}, {0, 450}}, -1},
        {"a cloaked decoy does not win", {{300, 0, 2, true, false, true}, {100, 0}}, 1},
    };
    // SetUp has already run for the first case, so only the later cases need a fresh world.
    bool first = true;
    for (const PriorityCase& c : cases) {
        if (!first)
            restart();
        first = false;
        TurretBlock* t = turret();
        t->seesInDark = c.seesInDark;
        std::vector<TerrainCharacter*> made;
        for (const Candidate& k : c.candidates) {
            TerrainCharacter* e = enemy(kCx + k.dx, kCy, kCz + k.dz);
            e->team = k.team;
            e->isDecoy = k.decoy;
            e->flagged = k.flagged;
            e->setCloaked(k.cloaked);
            e->targetable = k.targetable;
            e->lit = k.lit;
            made.push_back(e);
        }
        // Runs one search without a turn, so neither aiming nor firing can disturb the result.
        t->updateTarget();
        TerrainCharacter* want = c.expected < 0 ? nullptr : made[c.expected];
        EXPECT_EQ(t->target, want) << c.what;
        // The state code has to follow the target: 'R' while there is one, 'P' when the search
        // ends with none.
        EXPECT_EQ(t->stateCode, want ? 'R' : 'P') << c.what;
    }
}

// The held target is the mark that candidates after it in the list have to beat; those before it
// get no second chance. This keeps a turret from switching back and forth between enemies at
// similar distances.
TEST_F(TurretCoreTest, TheCurrentTargetStaysUnlessALaterOneIsStrictlyNearer)
{
    TurretBlock* t = turret();
    TerrainCharacter* nearEarly = enemy(kCx + 100, kCy, kCz);
    TerrainCharacter* current = enemy(kCx + 200, kCy, kCz);
    TerrainCharacter* sameLater = enemy(kCx, kCy, kCz + 200);
    t->setTarget(current);
    t->updateTarget();
    EXPECT_EQ(t->target, current) << "an earlier nearer one and a later equal one do not take over";
    (void)nearEarly;
    (void)sameLater;

    // Created last and 150 units away against 200, so it takes over. The early enemy at 100 is
    // still nearer than both and still does not win.
    enemy(kCx, kCy, kCz + 150);
    t->updateTarget();
    EXPECT_NE(t->target, current);
    EXPECT_FLOAT_EQ(t->target->z, kCz + 150);
}

TEST_F(TurretCoreTest, AnEligibleAssignedTargetWinsOutright)
{
    // The assigned enemy stands at 380, just inside the range of 400, with another at 50, so
    // distance alone would choose the other one.
    TurretBlock* t = turret();
    enemy(kCx + 50, kCy, kCz);
    TerrainCharacter* far = enemy(kCx + 380, kCy, kCz);
    TurnActionRecord action;
    action.actionType = ActionTarget;
    EXPECT_TRUE(t->doCharacterTargetAction(action, far));
    EXPECT_EQ(t->assignedTarget, far);
    EXPECT_EQ(t->target, far);

    // Released: the assignment goes and its search finds the near one.
    far->release(1);
    EXPECT_EQ(t->assignedTarget, nullptr);
    // Stops the test here on null, since the next line reads through the pointer.
    ASSERT_NE(t->target, nullptr);
    EXPECT_FLOAT_EQ(t->target->x, kCx + 50);
}

// At 90 units the held target is closer than the minimum of 100. One call to updateTarget() must
// both drop it and settle on the enemy at 300, without waiting for a later turn.
TEST_F(TurretCoreTest, ATargetInsideTheMinimumRangeIsDroppedAndTheSearchRunsAgain)
{
    TurretBlock* t = turret();
    t->weapon->minRange = 100.0f;
    TerrainCharacter* close = enemy(kCx + 90, kCy, kCz);
    TerrainCharacter* outer = enemy(kCx + 300, kCy, kCz);
    t->setTarget(close);
    // Setting up may have logged searches of its own; clearing here leaves only those of the next
    // call to be counted.
    clearSyncLog();
    t->updateTarget();
    EXPECT_EQ(t->target, outer);
    int searches = 0;
    for (const std::string& line : getSyncLog())
        searches += line.find("update target -- srands") != std::string::npos ? 1 : 0;
    // One line comes from the search that drops the close target and one from the repeat that
    // finds the outer one.
    EXPECT_EQ(searches, 2) << "the search started again at once";
}

// The reach is 400 * (1 + 0.1 * rows), held at twice the base: 4 rows give 560, so 540 is found
// and 580 is not, and 10 rows give 800, so 780 is found and 820 is not.
TEST_F(TurretCoreTest, RangeGrowsWithTheRowsBelowTheTurretUpToDouble)
{
    struct Case {
        int32_t rowsBelow;
        float reach; // horizontal distance
        bool found;
    };
    // rangeGrowth 0.1, range 400: 4 rows below reach 560, 10 or more 800.
    const Case cases[] = {
        {4, 540.0f, true}, {4, 580.0f, false}, {10, 780.0f, true},
        {10, 820.0f, false}, {0, 410.0f, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        if (!first)
            restart();
        first = false;
        // Row 11 is the top row of the 12-row world, which leaves room for an enemy 10 rows down
        // at row 1, just above the ground.
        TurretBlock* t = turret(kMachineGun, 12, 11, 12);
        t->xAngleLimit = -1.0f; // only the range is under test here
        const float turretY = 11 * 50.0f + 25.0f;
        const float y = (11 - c.rowsBelow) * 50.0f + 10.0f;
        const float dy = y - turretY;
        // The table's reach is the straight-line distance, so the height difference is taken out
        // to get the offset along x. For 4 rows and 540, y is 360 and dy is -215, which leaves
        // about 495. The max keeps the root from a negative number if dy were larger than the
        // reach.
        const float horizontal = std::sqrt(std::max(c.reach * c.reach - dy * dy, 0.0f));
        enemy(kCx + horizontal, y, kCz);
        t->updateTarget();
        EXPECT_EQ(t->target != nullptr, c.found) << c.rowsBelow << " rows below at " << c.reach;
    }
}

// The enemies stay in the world from step to step. Each step first shows that the earlier ones are
// ignored, so the last search must pass over two of them to reach the open one.
TEST_F(TurretCoreTest, TargetsBehindBlocksOrOutsideTheTiltAreIgnored)
{
    TurretBlock* t = turret();
    // Straight overhead: an x angle of -90 against a limit of 45.
    enemy(kCx, kCy + 300, kCz);
    t->updateTarget();
    EXPECT_EQ(t->target, nullptr);

    // Behind a pane of glass two cells away: transparent blocks hide too.
    put(*terrain, kGlass, 14, 1, 12);
    enemy(kCx + 200, kCy, kCz);
    t->updateTarget();
    EXPECT_EQ(t->target, nullptr);

    // As far away as the one behind the glass, but on the other side, so the difference lies in
    // the line of sight and not in the distance.
    TerrainCharacter* open = enemy(kCx - 200, kCy, kCz);
    t->updateTarget();
    EXPECT_EQ(t->target, open);
}

// ---- aiming ---------------------------------------------------------------------------

TEST_F(TurretCoreTest, AimAnglesPerMountFace)
{
    // Each offset has length 100 with 50 along the mounting axis, and asin(50 / 100) is 30
    // degrees. The axis is y for faces 0 and 1, x for 2 and 3, and z for 4 and 5; the sign flips
    // between the two faces of a pair.
    TurretBlock* t = turret();
    struct Case {
        int32_t face;
        Vec3 offset;
        float x;
    };
    // 30 degrees: an offset of half the distance along the face's axis.
    const Case cases[] = {
        {0, {0, 50, 86.60254f}, -30}, {1, {0, 50, 86.60254f}, 30},  {2, {50, 0, 86.60254f}, 30},
        {3, {50, 0, 86.60254f}, -30}, {4, {86.60254f, 0, 50}, 30}, {5, {86.60254f, 0, 50}, -30},
    };
    for (const Case& c : cases) {
        t->setMountFace(c.face);
        EXPECT_NEAR(t->computeAimAngles(kCx + c.offset.x, kCy + c.offset.y, kCz + c.offset.z, 0.0f), c.x, 1e-3f)
            << "face " << c.face;
    }
    // A point at the centre has no direction.
    EXPECT_EQ(t->computeAimAngles(kCx, kCy, kCz, 0.0f), 0.0f);

    // The base turns the short way round.
    t->setMountFace(0);
    // The wanted angle may exceed 360 so that plain stepping takes the shorter way: from 350 to
    // 450 is 100 degrees, while going back to 90 would be 260.
    t->currentYAngle = 350.0f;
    t->aimAt(kCx + 100, kCy, kCz);
    // Along +x is 90, which lies within 180 of 350 as 450.
    EXPECT_NEAR(t->wantedYAngle, 450.0f, 1e-3f);
}

TEST_F(TurretCoreTest, TheGunTurnsAtItsRateAndFiresOnlyWithinTwoDegrees)
{
    TurretBlock* t = turret();
    // Along +z: the base must turn to 180 at 6 degrees a turn.
    TerrainCharacter* e = enemy(kCx, kCy, kCz + 300);
    t->updateTarget();
    ASSERT_EQ(t->target, e);
    t->aimAt(e->x, e->y, e->z);
    EXPECT_NEAR(t->wantedYAngle, 180.0f, 1e-3f);
    const float hp = e->hp;
    int firstShot = -1;
    for (int i = 1; i <= 40 && firstShot < 0; ++i) {
        // Emptied before each turn so that the message checked below belongs to that turn and not
        // to an earlier one.
        clearSyncLog();
        turn(t);
        if (e->hp < hp)
            firstShot = i;
        else
            EXPECT_TRUE(syncLogHas(">> out of y angle")) << "turn " << i;
        // The angle grows by 6 per turn and must stop exactly at 180 without overshooting. Since
        // the first shot is expected on turn 30, the turn that completes the rotation also fires.
        EXPECT_LE(std::fabs(t->currentYAngle - std::min(6.0f * i, 180.0f)), 1e-3f) << "turn " << i;
    }
    // After 30 turns the gun stands at 180; at 29 it is 6 degrees short.
    EXPECT_EQ(firstShot, 30);
}

TEST_F(TurretCoreTest, AGunTiltedToItsLimitRefusesAndDropsATargetBeyondIt)
{
    TurretBlock* t = turret();
    // 60 degrees up along -z: the search would refuse it, so set it by hand.
    TerrainCharacter* e = enemy(kCx, kCy + 300.0f * std::sin(60.0f / 57.29578f), kCz - 300.0f * 0.5f);
    t->setTarget(e);
    const float hp = e->hp;
    bool dropped = false;
    for (int i = 1; i <= 40 && !dropped; ++i) {
        clearSyncLog();
        turn(t);
        EXPECT_GE(t->currentXAngle, -45.0f) << "turn " << i;
        EXPECT_EQ(e->hp, hp) << "turn " << i;
        dropped = syncLogHas("out of firing range");
        // Tilting 45 degrees at 6 a turn takes 8 turns (7.5 rounded up), so from turn 9 the gun
        // rests at its limit and must report the x angle until it gives the target up.
        if (!dropped && i > 8) {
            EXPECT_TRUE(syncLogHas(">> out of x angle")) << "turn " << i;
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(t->target, nullptr);
    EXPECT_FLOAT_EQ(t->currentXAngle, -45.0f);
}

// ---- firing and reloading ----------------------------------------------------------

TEST_F(TurretCoreTest, ShotsComeOnceEveryCoolDownInTurns)
{
    TurretBlock* t = turret();
    // Along -z: the base's initial y angle already points there.
    TerrainCharacter* e = enemy(kCx, kCy, kCz - 300);
    t->updateTarget();
    ASSERT_EQ(t->target, e);
    std::vector<int> shots;
    float hp = e->hp;
    for (int i = 1; i <= 40; ++i) {
        turn(t);
        if (e->hp < hp)
            shots.push_back(i);
        // Updated each turn, so a drop marks a shot in exactly that turn.
        hp = e->hp;
    }
    // Three shots give at least two gaps to compare; with fewer, the loop below could pass without
    // checking anything.
    ASSERT_GE(shots.size(), 3u);
    // The machine gun cools down 0.2 s: 6 turns at 30 turns a second.
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(shots[i] - shots[i - 1], 6) << i;
}

TEST_F(TurretCoreTest, AnEmptyMagazineStopsTheTurretUntilAPaidReload)
{
    TurretBlock* t = turret();
    // With a single round, the first shot empties the magazine and the next turn shows the
    // reaction.
    t->magazineSize = 1;
    t->roundsLeft = 1;
    TerrainCharacter* e = enemy(kCx, kCy, kCz - 300);
    t->updateTarget();
    const float hp = e->hp;
    turn(t);
    EXPECT_LT(e->hp, hp);
    EXPECT_EQ(t->getAmmo(), 0);
    EXPECT_TRUE(t->needsReload());

    turn(t);
    EXPECT_EQ(t->target, nullptr);
    const float x = t->currentXAngle;
    const float y = t->currentYAngle;
    // Angles and draw count are taken after the target is dropped, as the base line for the idle
    // turns. The gun must stand still, yet the idle timers must keep drawing, or the synchronised
    // random sequence would shift.
    const int32_t draws = srands;
    for (int i = 0; i < 90; ++i)
        turn(t);
    EXPECT_EQ(t->target, nullptr);
    EXPECT_EQ(t->currentXAngle, x) << "idle without turning";
    EXPECT_EQ(t->currentYAngle, y);
    EXPECT_GT(srands, draws) << "the idle timers still draw";

    // The reload is free here (an empty cost): the magazine is full again.
    TurnActionRecord reload;
    reload.actionType = ActionReload;
    EXPECT_TRUE(t->doGameAction(reload));
    EXPECT_EQ(t->getAmmo(), 1);
    EXPECT_FALSE(t->needsReload());
}

// Unlike an empty magazine, lost power stops the idle timers too: srands must not move during the
// 60 turns. A direct call to updateTarget() is refused as well.
TEST_F(TurretCoreTest, AnUnpoweredTurretNeverSearchesTurnsOrFires)
{
    TurretBlock* t = turret();
    t->powerObject->received = 0.0f;
    TerrainCharacter* e = enemy(kCx + 300, kCy, kCz);
    const float hp = e->hp;
    const int32_t draws = srands;
    for (int i = 0; i < 60; ++i)
        turn(t);
    EXPECT_EQ(t->target, nullptr);
    EXPECT_EQ(e->hp, hp);
    EXPECT_EQ(t->currentYAngle, 0.0f);
    EXPECT_EQ(srands, draws);
    t->updateTarget();
    EXPECT_EQ(t->target, nullptr);

    // Once the grid gives it power it finds the enemy at its next search.
    t->powerObject->received = 1.0f;
    // No search is called by hand here; 35 turns, a little over a second, must be enough for the
    // turret's own timer to start one.
    for (int i = 0; i < 35; ++i)
        turn(t);
    EXPECT_EQ(t->target, e);
}

TEST_F(TurretCoreTest, NoAttackRunningMeansNoTargetAndPhaseSixFreezesTheAngles)
{
    TurretBlock* t = turret();
    TerrainCharacter* e = enemy(kCx + 300, kCy, kCz);
    t->updateTarget();
    ASSERT_EQ(t->target, e);
    gameState.attackState = 0;
    turn(t);
    EXPECT_EQ(t->target, nullptr);
    t->updateTarget();
    EXPECT_EQ(t->target, nullptr);

    gameState.gamePhase = GamePhaseGameOver;
    t->currentXAngle = 5.0f;
    // Current and idle angle lie 10 degrees apart, so the gun has something to turn through and an
    // unchanged 5 shows that the phase holds it.
    t->idleXAngle = -5.0f;
    for (int i = 0; i < 10; ++i)
        turn(t);
    EXPECT_EQ(t->currentXAngle, 5.0f);
}

// ---- removal ------------------------------------------------------------------------

TEST_F(TurretCoreTest, ARemovedTurretIsNoLongerFoundAndForgetsItsTargets)
{
    TurretBlock* t = turret();
    TerrainCharacter* e = enemy(kCx, kCy, kCz - 300);
    t->updateTarget();
    ASSERT_EQ(t->target, e);
    // Copied while the turret exists, because the id is looked up again after the block has been
    // deleted.
    const int32_t id = t->objectId;
    EXPECT_EQ(TurretBlock::findLive(id), t);

    terrain->removeBlockAt(12, 1, 12);
    EXPECT_EQ(TurretBlock::findLive(id), nullptr);
    // Reading t is still valid here: removal only queues the block, and deleteQueuedBlocks() frees
    // it. After that call only the saved id may be used.
    EXPECT_EQ(t->target, nullptr);
    deleteQueuedBlocks();
    // The released enemy has no listener of the deleted turret left.
    e->release(1);
    EXPECT_EQ(TurretBlock::findLive(id), nullptr);
}

TEST_F(TurretCoreTest, AReleasedTargetIsDroppedAndAnotherFound)
{
    TurretBlock* t = turret();
    TerrainCharacter* first = enemy(kCx, kCy, kCz - 100);
    TerrainCharacter* second = enemy(kCx, kCy, kCz - 300);
    t->updateTarget();
    ASSERT_EQ(t->target, first);
    first->release(1);
    // No turn or search runs in between, so the release itself must make the turret drop the first
    // enemy and look for the next.
    EXPECT_EQ(t->target, second);
}

// ---- construction, types and saved games ----------------------------------------------

TEST_F(TurretCoreTest, TheFactoryMakesTheSixPlainTurretsWithTheirSettings)
{
    struct Case {
        int32_t type;
        float hp;
        float rate;
        float growth;
        float hitDelay;
        bool loops;
    };
    const Case cases[] = {
        {56, 50, 6, 0.1f, 0.1f, false}, {57, 60, 4, 0.1f, 0, false}, {58, 80, 2, 0.1f, 0, false},
        {59, 60, 2, 0, 0, true},        {60, 50, 6, 0.1f, 0, false}, {61, 80, 2, 0.1f, 0, false},
    };
    for (const Case& c : cases) {
        // Taken anew for each type, because the two draws per turret are part of the synchronised
        // sequence and a change in their number would shift all later draws.
        const int32_t before = srands;
        Block* block = createBlock(terrain, c.type, 1, -1);
        auto* t = dynamic_cast<TurretBlock*>(block);
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(srands, before + 2) << "two idle-timer draws";
        EXPECT_EQ(t->getKind(), BlockKindTurret);
        EXPECT_FLOAT_EQ(t->maxHp, c.hp) << c.type;
        EXPECT_FLOAT_EQ(t->xAngleRate, c.rate) << c.type;
        EXPECT_FLOAT_EQ(t->rangeGrowth, c.growth) << c.type;
        EXPECT_FLOAT_EQ(t->hitDelay, c.hitDelay) << c.type;
        EXPECT_EQ(!t->loopSound.empty(), c.loops) << c.type;
        ASSERT_NE(t->weapon, nullptr);
        EXPECT_EQ(t->weapon->attackKind, c.type == 61 ? 11 : 1) << c.type;
        EXPECT_NE(t->findAction(ActionTarget), nullptr) << "the local team's target action";
        EXPECT_FLOAT_EQ(t->powerObject->need, 1.0f);
        block->markForDeletion(false);
    }
    // Detached: nothing drawn.
    const int32_t before = srands;
    // A block without a terrain must leave the shared random sequence alone. It was never placed
    // in a world, so the test owns it and deletes it directly.
    Block* probe = createBlock(nullptr, kMachineGun, 1, -1);
    EXPECT_EQ(srands, before);
    delete probe;
}

TEST_F(TurretCoreTest, MountFaceAndRoundsSurviveTheSavedRecord)
{
    TurretBlock* t = turret();
    t->setMountFace(3);
    // A negative count shows that the sign survives the record as well.
    t->roundsLeft = -7;
    uint8_t record[Block::kSaveRecordSize] = {};
    t->writeSaveRecord(record);
    EXPECT_EQ(record[24], 3);
    EXPECT_EQ(record[25], 0);

    // The helper mounts this one on face 0 with its base at 0 degrees, so the face of 3, the angle
    // of 90 and the attach level on face 2 can only come from reading the record.
    TurretBlock* copy = turret(kMachineGun, 5, 1, 5);
    copy->readSaveRecord(record);
    EXPECT_EQ(copy->getMountFace(), 3);
    EXPECT_EQ(copy->roundsLeft, -7);
    EXPECT_FLOAT_EQ(copy->currentYAngle, 90.0f);
    EXPECT_EQ(copy->faces[2]->attachLevel, 3);
    EXPECT_EQ(copy->faces[0]->attachLevel, 0);
}

TEST_F(TurretCoreTest, TwoRunsMakeTheSameDrawsAndChecksum)
{
    auto run = [this]() {
        TurretBlock* t = turret();
        enemy(kCx + 200, kCy, kCz + 100);
        enemy(kCx - 150, kCy, kCz - 250);
        for (int i = 0; i < 120; ++i)
            turn(t);
        // Returns a copy of the lines, since restart() clears the log before the second run.
        return std::vector<std::string>(getSyncLog().begin(), getSyncLog().end());
    };
    const std::vector<std::string> first = run();
    const int32_t draws = srands;
    restart();
    const std::vector<std::string> second = run();
    EXPECT_EQ(srands, draws);
    EXPECT_EQ(first, second);
    // Two empty logs would also compare equal, so this makes sure that something was traced.
    EXPECT_FALSE(first.empty());
}

} // namespace
