/*
 * Drives weapon projectiles turn by turn through small hand-built worlds and checks where they
 * move, what ends them, whom they damage and how many synchronised random numbers they draw. The
 * fixture aims a projectile from one point at another and adds it to the terrain; a turn then
 * steps the active projectiles, advances the turn clock and carries out pending deletions, in that
 * order. The active list, the clock, the sync log and the screen flash are shared by the whole
 * process, so the fixture cleans up around a test. An ended projectile has to be read before the
 * deletions run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../characters/NPCTestWorld.h"
#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/ProjectileMIRV.h"
#include "game/blocks/ProjectileVertical.h"
#include "game/characters/Enemy.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

using namespace handbuilt;

namespace {

// Counts its impacts and impact effects (the camera test never passes
// headless, so a counted effect is one the projectile insisted on).
class CountedProjectile : public WeaponProjectile {
public:
    using WeaponProjectile::WeaponProjectile;
    // Notes the state before handing over to the real impact, so impactAt is the place where the
    // impact was called, whatever the base class does with the position afterwards.
    void impact(bool directHit) override
    {
        ++impacts;
        direct = directHit;
        impactAt = getPositionVector();
        WeaponProjectile::impact(directHit);
    }
    void createImpactEffect() override { ++effects; }
    int impacts = 0;
    int effects = 0;
    bool direct = false;
    Vec3 impactAt;
};

// Counts the hits it takes, whatever they come from.
class Target : public TerrainCharacter {
public:
    using TerrainCharacter::TerrainCharacter;
    // The suppression flag is copied at the moment of the hit because it is down again once the
    // blast is over; a test that looked at the global afterwards could not tell who was silenced.
    void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz) override
    {
        ++hits;
        silenced = deathEffectsSuppressed;
        TerrainCharacter::takeDamageFrom(attacker, damage, dx, dy, dz);
    }
    int hits = 0;
    bool silenced = false;
};

// A character of the team standing with its feet at the point, 100 hit points.
Target* targetAt(Terrain& terrain, float x, float y, float z, int32_t team = 2)
{
    auto* c = new Target(&terrain);
    c->team = team;
    c->setPosition(x, y, z);
    c->maxHp = c->hp = 100.0f;
    return c;
}

// A world that writes down every area blast asked of it.
class RecordingTerrain : public Terrain {
public:
    using Terrain::Terrain;
    struct Blast {
        int32_t team;
        float radius;
        float damage;
    };
    // Records the request first and then forwards it, so a blast is listed even if it reaches
    // nothing, while blocks still take their damage as in a plain Terrain.
    void damageBlocksInRadius(int32_t team, int32_t flags, GameWeapon* attacker, const Vec3& center, float radius,
                              float push, float damage) override
    {
        blasts.push_back({team, radius, damage});
        Terrain::damageBlocksInRadius(team, flags, attacker, center, radius, push, damage);
    }
    std::vector<Blast> blasts;
};

// The defaults describe a shot without a blast whose range and travel limit lie far beyond the 600
// units of the world, so neither ends a flight unless a case overrides it.
struct WeaponSpec {
    float damage = 10.0f;
    float aoe = 0.0f;
    float range = 999999.0f;
    float maxTravel = 999999.0f;
    bool passesThrough = false;
    int32_t id = 222;
};

// An empty 12 x 12 x 12 world at 30 turns a second that traces into the
// sync log; projectiles are stepped the way the game update steps them.
class ProjectileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The worked positions in the tests depend on this rate: 1200 units a second at 30 turns a
        // second make steps of 40.
        setFrameRate(30);
        gameState = GameStateRecord{};
        // A fixed seed makes the drawn values repeat from run to run; the draw counts are still
        // checked as differences of srands, not as totals.
        seedSyncedRandom(2718);
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogLineLimit(3000);
        setSyncLogging(true);
        screenFlashLevel = 0.0f;
    }

    void TearDown() override
    {
        // Tracing stops first, so that the clean-up below adds nothing to the log that is being
        // emptied.
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        // A projectile leaves the active list when it is deleted, and the deletions wait for the
        // flush after the loop, so the list can be walked while its members are released.
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        flushReleasedObjects();
        // The world goes after its projectiles and before the weapons, which the fixture holds
        // until the end.
        world.reset();
        for (GameWeapon* w : weapons)
            w->release(1);
        deleteQueuedBlocks();
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
        screenFlashLevel = 0.0f;
    }

    GameWeapon* weapon(const WeaponSpec& spec = {})
    {
        auto* w = new GameWeapon();
        // Equal bounds give the weapon a single damage value, so a direct hit of the default spec
        // takes exactly 10 points and the tests can compare hit points for equality.
        w->minDamage = w->maxDamage = spec.damage;
        w->aoe = spec.aoe;
        w->range = spec.range;
        w->maxTravel = spec.maxTravel;
        w->passesThrough = spec.passesThrough;
        w->objectId = spec.id;
        // The fixture keeps the weapon until TearDown, so it outlives any resetWorld within a test
        // and callers must not release it themselves.
        weapons.push_back(w);
        return w;
    }

    // Aimed from a point at a point, and in the world.
    template <class P = CountedProjectile>
    P* launch(int32_t kind, GameWeapon* w, int32_t team, Vec3 from, Vec3 to, int32_t launcher = -1)
    {
        auto* p = new P(terrain, kind, w, team);
        p->setLaunchPoint(launcher, from.x, from.y, from.z);
        p->setTargetPoint(to.x, to.y, to.z);
        terrain->addChild(p);
        return p;
    }

    Target* enemyAt(float x, float y, float z, int32_t team = 2) { return targetAt(*terrain, x, y, z, team); }

    // One game turn of the projectiles, then the turn clock, then the end of
    // turn deletions.
    static void turn()
    {
        updateProjectiles();
        TurnClock::get().advance();
        flushReleasedObjects();
    }

    // Only compares addresses and never looks inside the projectile, so it may be asked about one
    // that has already been deleted.
    static bool isActive(const WeaponProjectile* p)
    {
        const auto& list = activeProjectiles();
        return std::find(list.begin(), list.end(), p) != list.end();
    }

    // Starts again from an empty world (the projectiles and blocks of the old one go).
    void resetWorld()
    {
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        flushReleasedObjects();
        world.reset();
        deleteQueuedBlocks();
        flushReleasedObjects();
        world = std::make_unique<Terrain>(12, 12, 12);
        terrain = world.get();
    }

    LoopbackGameNetwork network{1};
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(12, 12, 12);
    // A shortcut to the current world that has to be set again whenever world is replaced. It is
    // declared after world because its initialiser reads it.
    Terrain* terrain = world.get();
    std::vector<GameWeapon*> weapons;
};

// ---- flight and its ends ----------------------------------------------------

TEST_F(ProjectileTest, FlightEndsTableStraightBlocksCharactersEdgeAndLimits)
{
    // Miss is an impact that is not a direct hit, for example at the target point; Removed means
    // that the projectile disappears without any impact.
    enum Outcome { Miss, Direct, Removed };
    struct Case {
        const char* what;
        WeaponSpec spec;
        int32_t team;
        Vec3 from, to;
        // Lays out the world; may name the launcher's object id.
        std::function<void(Terrain&, int32_t& launcher)> setup;
        int endTurn;     // the turn in which it is gone
        Outcome outcome;
        float endX;      // x where it ended
    };
    const auto none = [](Terrain&, int32_t&) {};
    // The warhead moves 40 units a turn, so from x = 100 it stands at 140, 180 and 220. Reaching
    // the target or the range is noticed by the following update: with a range of 80 it stops at
    // 180 after two moves and ends in the third update. Blocks and characters end it in the update
    // that reaches them: cell 5 begins at x = 250, so the fourth move, to 260, is the hit.
    const Case cases[] = {
        {"120 units at 1200/s: 40, 40, 40, then the impact at the start of the fourth update", {}, 2,
         {100, 75, 275}, {220, 75, 275}, none, 4, Miss, 220.0f},
        {"100 units: the last step is cut to stop exactly at the target", {}, 2, {100, 75, 275}, {200, 75, 275}, none,
         4, Miss, 200.0f},
        {"the weapon's range ends a straight flight before its target", {.range = 80.0f}, 2, {100, 75, 275},
         {500, 75, 275}, none, 3, Miss, 180.0f},
        {"the travel limit removes it without an impact", {.maxTravel = 100.0f}, 2, {100, 75, 275}, {500, 75, 275},
         none, 3, Removed, 220.0f},
        {"out of the world on x: gone once its cell is -1", {}, 2, {60, 75, 275}, {-500, 75, 275}, none, 4, Removed,
         -100.0f},
        {"a block of another team ahead is a direct hit", {}, 2, {100, 75, 275}, {500, 75, 275},
         [](Terrain& t, int32_t&) { put(t, kBuilding, 5, 1, 5, 1); }, 4, Direct, 260.0f},
        {"a block of its own team stops it as well", {}, 2, {100, 75, 275}, {500, 75, 275},
         [](Terrain& t, int32_t&) { put(t, kBuilding, 5, 1, 5, 2); }, 4, Direct, 260.0f},
        {"the launching block is flown through", {}, 2, {100, 75, 275}, {400, 75, 275},
         [](Terrain& t, int32_t& launcher) { launcher = put(t, kBuilding, 5, 1, 5, 1)->objectId; }, 9,
         Miss, 400.0f},
        {"water is shot through", {}, 2, {100, 75, 275}, {400, 75, 275},
         [](Terrain& t, int32_t&) { put(t, kWater, 5, 1, 5); }, 9, Miss, 400.0f},
        {"a character of another team is a direct hit", {}, 1, {100, 75, 275}, {500, 75, 275},
         [](Terrain& t, int32_t&) { targetAt(t, 200, 50, 275); }, 2, Direct, 180.0f},
        {"a character of its own team is not hit", {}, 2, {100, 75, 275}, {300, 75, 275},
         [](Terrain& t, int32_t&) { targetAt(t, 200, 50, 275, 2); }, 6, Miss, 300.0f},
        {"a character below the shot is missed", {}, 1, {100, 150, 275}, {300, 150, 275},
         [](Terrain& t, int32_t&) { targetAt(t, 200, 50, 275); }, 6, Miss, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetWorld();
        int32_t launcher = -1;
        // The world is laid out before the launch because the setup may supply the id of the
        // launching block, which the projectile needs from the start.
        c.setup(*terrain, launcher);
        auto* p = launch(ProjectileWarhead, weapon(c.spec), c.team, c.from, c.to, launcher);
        int impacts = 0;
        bool direct = false;
        float lastX = p->x;
        int turns = 0;
        // The cap of 40 turns lets a projectile that never ends fail the turn count instead of
        // hanging the test.
        while (isActive(p) && turns < 40) {
            ++turns;
            updateProjectiles();
            // Results are copied out on each pass since the flush below may delete the projectile,
            // after which p must not be read.
            impacts = p->impacts;
            direct = p->direct;
            // An impact supplies the recorded point; a projectile removed without one supplies its
            // own last position, such as 220 for the travel limit of 100, which is passed only by
            // the third step of 40.
            lastX = p->hasEnded() && p->impacts ? p->impactAt.x : p->x;
            TurnClock::get().advance();
            flushReleasedObjects();
        }
        EXPECT_EQ(turns, c.endTurn);
        EXPECT_EQ(impacts, c.outcome == Removed ? 0 : 1);
        if (c.outcome != Removed) {
            EXPECT_EQ(direct, c.outcome == Direct);
        }
        EXPECT_NEAR(lastX, c.endX, 0.001f);
    }
}

TEST_F(ProjectileTest, StepsAreCappedAtOneBlockAndFollowTheTargetExactly)
{
    // 2000 units a second would be 66.7 a turn: the step is one block.
    auto* fast = launch(ProjectileHeavyPlasma, weapon(), 2, {100, 75, 275}, {575, 75, 275});
    turn();
    EXPECT_FLOAT_EQ(fast->x, 150.0f);
    EXPECT_FLOAT_EQ(fast->travelled, 50.0f);

    // Flies at z = 100, well away from the first shot, which is still in the air and is stepped by
    // the same turns.
    auto* shell = launch(ProjectileWarhead, weapon(), 2, {100, 75, 100}, {220, 75, 100});
    for (float expected : {140.0f, 180.0f, 220.0f}) {
        turn();
        EXPECT_FLOAT_EQ(shell->x, expected);
        EXPECT_FALSE(shell->hasEnded()) << "the impact waits for the next update";
    }
    // Not turn(), because its flush could delete the shell before the two checks below read it.
    updateProjectiles();
    EXPECT_EQ(shell->impacts, 1);
    EXPECT_FLOAT_EQ(shell->x, 220.0f) << "the ending update does not move";
}

TEST_F(ProjectileTest, AnArcMovesAlongLastTurnsDirectionUnderGravityAndFriction)
{
    // A mortar thrown level at 50 units per thirtieth. Worked from the rule:
    // v = (s d.x, s d.y + gravity) x friction, the move uses the old direction.
    auto* shell = new CountedProjectile(terrain, ProjectileMortar, weapon(), 2);
    shell->setLaunchPoint(-1, 100, 300, 300);
    shell->setDirection(50, 0, 0);
    terrain->addChild(shell);
    // The length of the direction vector is the distance per turn: 50 units times 30 turns is 1500
    // a second.
    EXPECT_FLOAT_EQ(shell->speed, 1500.0f);
    // The numbers fit a friction of 0.97 and a gravity of -1.5 a turn. The first velocity is
    // (48.5, -1.455) with length 48.52182; the move still goes along the old level direction, so x
    // grows by that length and y stays at 300. The second is (47.045, -2.86635) with length
    // 47.1322, moved along the first one's slope: x gains 47.111 and y loses 1.413.
    const Vec3 expected[] = {{148.52182f, 300.0f, 300.0f}, {195.63286f, 298.58667f, 300.0f},
                             {241.37781f, 295.79953f, 300.0f}};
    for (const Vec3& e : expected) {
        turn();
        EXPECT_NEAR(shell->x, e.x, 0.001f);
        EXPECT_NEAR(shell->y, e.y, 0.001f);
        EXPECT_FLOAT_EQ(shell->z, e.z);
    }
    // The length of the third velocity, (45.63365, -4.23536), turned back from units per turn into
    // units per second.
    EXPECT_NEAR(shell->speed, 45.829775f * 30.0f, 0.01f);
    EXPECT_LT(shell->direction.y, 0.0f);

    // An arc ignores the target distance and the travel limit: it ends by a hit.
    auto* lob = new CountedProjectile(terrain, ProjectileGrenade, weapon({.maxTravel = 10.0f}), 2);
    lob->setLaunchPoint(-1, 300, 200, 300);
    lob->setTargetPoint(310, 200, 300);
    terrain->addChild(lob);
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_TRUE(isActive(lob));
    EXPECT_GT(lob->travelled, 10.0f);
}

TEST_F(ProjectileTest, AnyPassThroughShotDamagesEveryCharacterItCrossesWithOneImpact)
{
    struct Case {
        const char* what;
        WeaponSpec spec;
        // One hit in all three rows, for different reasons: from the shot itself in the first and
        // third, from the blast alone in the second. A shot that applied both would show two.
        int hitsEach;       // takeDamageFrom calls per character
        bool continues;     // still flying after the hit
    };
    const Case cases[] = {
        {"non-explosive: all three hurt by the shot itself, one impact", {.damage = 10.0f}, 1, false},
        {"explosive: the blast hurts each once, no direct hits", {.damage = 10.0f, .aoe = 100.0f}, 1, false},
        {"piercing: all three hurt, the shot flies on", {.damage = 10.0f, .passesThrough = true}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The three stand within 4 units of each other, so a single step reaches them all.
        Target* group[3] = {enemyAt(200, 50, 275), enemyAt(202, 50, 275), enemyAt(204, 50, 275)};
        auto* p = launch(ProjectileWarhead, weapon(c.spec), 1, {100, 75, 275}, {700, 75, 275});
        turn();
        updateProjectiles();  // at x = 180, 20 to 24 units from their centres
        EXPECT_EQ(p->impacts, 1);
        EXPECT_TRUE(p->direct);
        for (Target* t : group) {
            EXPECT_EQ(t->hits, c.hitsEach);
            EXPECT_LT(t->hp, 100.0f);
        }
        // The explosive row is left out here: for it the test only asks that some hit points are
        // lost, not how many.
        if (c.spec.aoe <= 0.0f) {
            for (Target* t : group)
                EXPECT_FLOAT_EQ(t->hp, 90.0f);
        }
        // Read between the update and the flush, while an ended projectile still exists; the list
        // is checked only after the flush.
        EXPECT_EQ(p->hasEnded(), !c.continues);
        TurnClock::get().advance();
        flushReleasedObjects();
        EXPECT_EQ(isActive(p), c.continues);
        // The piercing shot is still flying and the hurt characters are still standing, so both
        // have to go before the next row is laid out.
        resetWorld();
    }
}

TEST_F(ProjectileTest, BlockHitsDamageOnlyOtherTeamsAndExplosivesStepBackFirst)
{
    struct Case {
        const char* what;
        int32_t blockTeam;
        float aoe;
        // A negative value stands for "not known exactly": the wall is then only required to have
        // lost something.
        float hpLeft;
        float impactX;
    };
    const Case cases[] = {
        {"another team's block takes the shot", 1, 0.0f, 90.0f, 260.0f},
        {"its own team's block is spared", 2, 0.0f, 100.0f, 260.0f},
        {"an explosive steps back 5 units and leaves the damage to the blast", 1, 60.0f, -1.0f, 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block* wall = put(*terrain, kBuilding, 5, 1, 5, c.blockTeam);
        wall->maxHp = wall->hp = 100.0f;
        // The wall has to be vulnerable, or the rows that expect damage would see it keep its 100
        // points.
        wall->invulnerable = false;
        auto* p = launch(ProjectileWarhead, weapon({.aoe = c.aoe}), 2, {100, 75, 275}, {700, 75, 275});
        // Three turns bring the shot to x = 220. The fourth update moves it to 260, inside cell 5,
        // where a plain shot impacts; an explosive one is first set back to 255.
        for (int i = 0; i < 3; ++i)
            turn();
        updateProjectiles();
        EXPECT_EQ(p->impacts, 1);
        EXPECT_TRUE(p->direct);
        EXPECT_FLOAT_EQ(p->impactAt.x, c.impactX);
        if (c.hpLeft >= 0.0f) {
            EXPECT_FLOAT_EQ(wall->hp, c.hpLeft);
        } else {
            EXPECT_LT(wall->hp, 100.0f) << "the blast reached it";
        }
        resetWorld();
    }
}

// ---- splitting, the nuke and the flare ---------------------------------------

TEST_F(ProjectileTest, AMirvSplitsIntoFiveWarheadsTheTurnItStartsToFall)
{
    // Built by the factory, since only it picks the splitting class from the kind.
    WeaponProjectile* mirv = createProjectile(terrain, ProjectileMirv, weapon(), 2);
    ASSERT_NE(dynamic_cast<MIRVProjectile*>(mirv), nullptr);
    mirv->setLaunchPoint(-1, 300, 100, 300);
    mirv->setDirection(3, 6, 0);
    terrain->addChild(mirv);

    int turns = 0;
    while (isActive(mirv) && turns < 60) {
        // Taken before the turn because the MIRV may be deleted in it. A positive value in the
        // turn of the split shows that it was still climbing when that turn began.
        const float rising = mirv->direction.y;
        const int32_t before = srands;
        // Emptied each turn, so the direction lines counted below come from the splitting turn
        // alone.
        clearSyncLog();
        turn();
        ++turns;
        if (isActive(mirv)) {
            EXPECT_EQ(srands, before) << "no draws while it climbs";
            EXPECT_EQ(activeProjectiles().size(), 1u);
            continue;
        }
        EXPECT_GT(rising, 0.0f);
        EXPECT_EQ(srands - before, 15) << "three per warhead";
        int dirLines = 0;
        for (const std::string& line : getSyncLog())
            dirLines += line == "mirv dir";
        EXPECT_EQ(dirLines, 5);
    }
    // Fails here if the 60 turns ran out without a split. The five projectiles that follow are
    // then the warheads only, without their parent.
    ASSERT_FALSE(isActive(mirv));
    ASSERT_EQ(activeProjectiles().size(), 5u);
    for (WeaponProjectile* w : activeProjectiles()) {
        EXPECT_EQ(w->kind, ProjectileMirvWarhead);
        EXPECT_TRUE(w->usesGravity);
        EXPECT_EQ(w->team, 2);
        EXPECT_EQ(w->getParent(), terrain);
    }
}

TEST_F(ProjectileTest, AMirvThatHitsWhileRisingNeverSplits)
{
    // Cell 6 spans 300 to 350 on x and z, so 325 is its middle, and cell 4 begins at y = 200, 50
    // units above the launch. The MIRV therefore meets the block while still moving upwards.
    put(*terrain, kBuilding, 6, 4, 6, 1);  // right above the launch point
    WeaponProjectile* mirv = createProjectile(terrain, ProjectileMirv, weapon(), 2);
    mirv->setLaunchPoint(-1, 325, 150, 325);
    mirv->setDirection(0, 20, 0);
    terrain->addChild(mirv);
    for (int i = 0; i < 10 && isActive(mirv); ++i)
        turn();
    EXPECT_FALSE(isActive(mirv));
    // An empty list proves both that the MIRV is gone and that it left no warheads behind.
    EXPECT_TRUE(activeProjectiles().empty());
}

TEST_F(ProjectileTest, ANukeRisesPastItsApexIsMovedOverTheTargetAndFallsStraightDown)
{
    WeaponProjectile* nuke = createProjectile(terrain, ProjectileNuke, weapon(), 2);
    auto* vertical = dynamic_cast<VerticalProjectile*>(nuke);
    ASSERT_NE(vertical, nullptr);
    nuke->setLaunchPoint(-1, 100, 60, 100);
    EXPECT_FLOAT_EQ(nuke->speed, 600.0f) << "it leaves at 0.3 of its speed";
    nuke->setTargetPoint(400, 50, 420);
    terrain->addChild(nuke);
    // Straight up, although the target lies far to the side: the nuke does not fly towards it but
    // is moved over it later.
    EXPECT_FLOAT_EQ(nuke->direction.y, 1.0f);

    int turns = 0;
    while (nuke->y <= vertical->apexHeight && turns < 200) {
        const int32_t before = srands;
        turn();
        ++turns;
        // Skipped in the turn that passes the apex, because that turn moves the nuke and draws its
        // offsets. Below the apex it must stay on its launch column and draw nothing.
        if (nuke->y <= vertical->apexHeight) {
            EXPECT_EQ(srands, before);
            EXPECT_FLOAT_EQ(nuke->x, 100.0f);
        }
    }
    ASSERT_GT(nuke->y, vertical->apexHeight);
    // The two drawn offsets may shift it by up to 50 units on x and z, so the landing column is
    // checked as a range.
    EXPECT_LE(std::fabs(nuke->x - 400.0f), 50.0f);
    EXPECT_LE(std::fabs(nuke->z - 420.0f), 50.0f);
    EXPECT_FLOAT_EQ(nuke->direction.y, -1.0f);

    // Each turn still above the apex draws two more offsets, then it falls.
    const float above = nuke->y;
    const int32_t before = srands;
    turn();
    // The height is compared after the move: a nuke that this turn has brought down to the apex or
    // below no longer draws.
    EXPECT_EQ(srands - before, nuke->y > vertical->apexHeight ? 2 : 0);
    EXPECT_LT(nuke->y, above);
}

TEST_F(ProjectileTest, AFlareWithoutWeaponEndsAtItsTargetAndFlashesTheScreen)
{
    // Launched without a weapon, the flare still carries one of its own, whose limits are checked
    // next. They are large enough that the target 340 units above is what ends the flight.
    auto* flare = launch(ProjectileFlare, nullptr, -1, {100, 60, 100}, {100, 400, 100});
    EXPECT_FLOAT_EQ(flare->weapon->range, 999999.0f);
    EXPECT_FLOAT_EQ(flare->weapon->maxTravel, 999999.0f);
    int turns = 0;
    while (isActive(flare) && turns < 100) {
        updateProjectiles();
        // Leaves the loop before the flush, so that the flare can still be read by the checks
        // below; the flush that deletes it comes after them.
        if (flare->impacts)
            break;
        TurnClock::get().advance();
        flushReleasedObjects();
        ++turns;
    }
    EXPECT_EQ(flare->impacts, 1);
    EXPECT_EQ(flare->effects, 1) << "its effect plays wherever the camera looks";
    EXPECT_FALSE(flare->direct);
    EXPECT_FLOAT_EQ(flare->impactAt.y, 400.0f) << "at its target point";
    EXPECT_FLOAT_EQ(screenFlashLevel, 30.0f);
    flushReleasedObjects();

    flashScreen(10.0f);
    EXPECT_FLOAT_EQ(screenFlashLevel, 30.0f) << "a weaker flash never lowers the level";
}

// ---- the factory, the turn clock and the draws ---------------------------------

TEST_F(ProjectileTest, TheFactoryTracesPlainKindsAndPicksTheClass)
{
    GameWeapon* gun = weapon({.id = 61});
    clearSyncLog();
    WeaponProjectile* plain = createProjectile(terrain, ProjectileBazooka, gun, 2);
    WeaponProjectile* flare = createProjectile(terrain, ProjectileFlare, nullptr, -1);
    // Neither result is kept, nor is any of the four added to the terrain. They are in the active
    // list all the same, which is how TearDown finds and releases them.
    createProjectile(terrain, ProjectileMirv, gun, 2);
    createProjectile(terrain, ProjectileNuke, gun, 2);
    // The first line holds the kind, the weapon's id and the team. Without a weapon the line is
    // one number shorter.
    const std::vector<std::string> expected = {">> create projectile: 4, 61, 2", ">> create projectile: 13, -1"};
    EXPECT_EQ(getSyncLog(), expected) << "the MIRV and the nuke are not traced";
    EXPECT_EQ(plain->weapon->objectId, 61);
    // A launch can therefore change its own weapon's limits without touching the gun that fired
    // it.
    EXPECT_NE(plain->weapon, gun) << "a private copy";
    EXPECT_EQ(plain->kind, ProjectileBazooka);
    EXPECT_EQ(flare->weapon->objectId, -1);
    EXPECT_EQ(activeProjectiles().size(), 4u);
    EXPECT_EQ(activeProjectiles().front(), plain) << "kept in creation order";

    plain->release(1);
    flushReleasedObjects();
    EXPECT_EQ(activeProjectiles().size(), 3u) << "a deleted projectile leaves the list";
}

TEST_F(ProjectileTest, EachUpdateTracesItsKindWithTheDrawCount)
{
    auto* p = launch(ProjectileWarhead, weapon(), 2, {100, 75, 100}, {500, 75, 100});
    clearSyncLog();
    turn();
    // The count is read after the turn, so the line matches only if nothing is drawn between the
    // trace and the end of the turn.
    const std::vector<std::string> expected = {">> updated projectile type 5 -- srands = " + std::to_string(srands)};
    EXPECT_EQ(getSyncLog(), expected);
    EXPECT_TRUE(isActive(p));
}

TEST_F(ProjectileTest, SpeedRampsRunOnTheTurnClockNotTheFrameClock)
{
    struct Case {
        int32_t kind;
        float start;
        // At 30 turns a second, 6 turns are 0.2 seconds, 18 are 0.6 and 33 are 1.1.
        int turnsToFull;  // turns of the turn clock until full speed
        float full;
    };
    const Case cases[] = {
        {ProjectileRocket, 300.0f, 6, 1000.0f},
        {ProjectileMissilePack, 450.0f, 6, 1500.0f},
        {ProjectileFlare, 600.0f, 18, 2000.0f},
        {ProjectileHeavyPlasmaTurret, 0.0f, 33, 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Never added to the world and never stepped by updateProjectiles, so a change of speed
        // can only come from the clocks advanced below.
        auto* p = new WeaponProjectile(terrain, c.kind, weapon(), 2);
        p->setLaunchPoint(-1, 100, 100, 100);
        EXPECT_FLOAT_EQ(p->speed, c.start);
        for (int i = 0; i < 50; ++i)
            AnimationManager::getDefault().update(0);
        EXPECT_FLOAT_EQ(p->speed, c.start) << "frames do not move it";
        // Stops one turn short, where the speed must still be below full; the single advance after
        // it has to complete the ramp exactly.
        for (int i = 0; i < c.turnsToFull - 1; ++i)
            TurnClock::get().advance();
        EXPECT_LT(p->speed, c.full);
        TurnClock::get().advance();
        EXPECT_FLOAT_EQ(p->speed, c.full);
        p->release(1);
        flushReleasedObjects();
    }
}

TEST_F(ProjectileTest, SynchronisedDrawsOfTheWobblyKindAndOfJitter)
{
    // The number of draws matters as much as their values: one more or one less would shift the
    // random numbers of everything that draws after it.
    int32_t before = srands;
    auto* wobbly = new WeaponProjectile(terrain, ProjectileWobbly, weapon(), 2);
    EXPECT_EQ(srands - before, 1) << "its speed";
    EXPECT_GE(wobbly->speed, 400.0f);
    EXPECT_LE(wobbly->speed, 500.0f);
    wobbly->setLaunchPoint(-1, 100, 100, 100);
    before = srands;
    wobbly->setTargetPoint(300, 100, 100);
    EXPECT_EQ(srands - before, 3) << "x, y and z of the target";
    EXPECT_NE(wobbly->targetPoint.x, 300.0f);
    EXPECT_LE(std::fabs(wobbly->targetPoint.y - 100.0f), 1.0f);

    auto* jittered = new WeaponProjectile(terrain, ProjectileWarhead, weapon(), 2);
    jittered->setLaunchPoint(-1, 100, 100, 100);
    jittered->setTargetPoint(300, 100, 100);
    // Counted afresh here, so that only the jitter itself is measured and not the construction or
    // the aiming.
    before = srands;
    jittered->jitterDirection();
    EXPECT_EQ(srands - before, 9);
    EXPECT_TRUE(jittered->deflected);
    // Copied after the jitter call, so the difference found below comes from the five clock turns
    // alone; the projectile is not updated in between.
    const Vec3 start = jittered->direction;
    for (int i = 0; i < 5; ++i)
        TurnClock::get().advance();
    EXPECT_FALSE(start.x == jittered->direction.x && start.y == jittered->direction.y &&
                 start.z == jittered->direction.z)
        << "the wobble is a turn-clock tween";
    wobbly->release(1);
    jittered->release(1);
    flushReleasedObjects();
}

TEST_F(ProjectileTest, TheGameUpdateStepsEveryProjectileFirstToLast)
{
    // The warhead has the higher kind number but is created first. The log showing 5 before 2
    // therefore proves creation order, not an order by kind.
    auto* first = launch(ProjectileWarhead, weapon(), 2, {100, 75, 100}, {500, 75, 100});
    auto* second = launch(ProjectileRocket, weapon(), 2, {100, 75, 200}, {500, 75, 200});
    clearSyncLog();
    updateProjectiles();
    const std::vector<std::string> log = getSyncLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with(">> updated projectile type 5"));
    EXPECT_TRUE(log[1].starts_with(">> updated projectile type 2"));
    EXPECT_GT(first->travelled, 0.0f);
    EXPECT_GT(second->travelled, 0.0f);
}

// ---- along-path damage and gravity zones ----------------------------------------

TEST_F(ProjectileTest, AlongPathDamageComesInEachNewCellAndGrowsOverItsRadius)
{
    // From x = 130 along +x: the flame's 26.7 units a turn enter a new cell
    // every second turn, the devastator's 50 every turn. The reach is
    // factor x aoe (60), the factor growing with the distance flown at the
    // start of the turn over 200 (flame) or 300 (devastator, factor 0.5).
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<float> radii;
        float damage;
    };
    // The first blast comes in the second turn. The flame has then flown 26.7 units, so its reach
    // is 26.7 / 200 x 60 = 8; two turns later it is 80 / 200 x 60 = 24, until the factor stops at
    // 1 and the reach at 60. The devastator has flown 50: 50 / 300 x 0.5 x 60 = 5, up to at most
    // 30. Its damage is halved too, from 100 to 50.
    const Case cases[] = {
        {"flame", ProjectileFlame, {8.0f, 24.0f, 40.0f, 56.0f, 60.0f}, 100.0f},
        {"devastator", ProjectileDevastator, {5.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f, 30.0f, 30.0f, 30.0f}, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetWorld();
        auto recording = std::make_unique<RecordingTerrain>(12, 12, 12);
        RecordingTerrain* rec = recording.get();
        // Replaces the world that resetWorld has just made, and terrain has to follow, or the
        // launch would use a destroyed world.
        world = std::move(recording);
        terrain = rec;
        auto* p = launch(c.kind, weapon({.damage = 100.0f, .aoe = 60.0f}), 2, {130, 175, 75}, {1000, 175, 75});
        EXPECT_TRUE(p->damagesAlongPath);
        for (int i = 0; i < 10; ++i)
            turn();
        // Only the recording is read from here on, because the projectile may have left the world
        // during the ten turns. The sizes must match before the loop may index both lists.
        ASSERT_EQ(rec->blasts.size(), c.radii.size());
        for (size_t i = 0; i < c.radii.size(); ++i) {
            EXPECT_NEAR(rec->blasts[i].radius, c.radii[i], 0.01f) << i;
            EXPECT_FLOAT_EQ(rec->blasts[i].damage, c.damage) << i;
            EXPECT_EQ(rec->blasts[i].team, 2);
        }
    }
    resetWorld();
}

TEST_F(ProjectileTest, AFlameReachesABlockBesideItsPathOnlyOnceItsReachHasGrown)
{
    // Both blocks stand 50 units to the side of the path. The flame enters
    // cell 3 in its second turn, 53 units from the near block but with a
    // reach of only 8; the far block is passed with the full reach of 60.
    Block* near = put(*terrain, kBuilding, 3, 3, 2, 1);
    Block* far = put(*terrain, kBuilding, 7, 3, 2, 1);
    near->maxHp = near->hp = far->maxHp = far->hp = 1000.0f;
    auto* flame = launch(ProjectileFlame, weapon({.damage = 100.0f, .aoe = 60.0f}), 2, {130, 175, 75},
                         {700, 175, 75});
    for (int i = 0; i < 12; ++i)
        turn();
    // Later blasts do not reach back either: at x = 210 the reach is 24 while the block's centre
    // is about 61 units away.
    EXPECT_FLOAT_EQ(near->hp, 1000.0f);
    // Hit in the tenth turn, when the flame blasts at x = 370, about 50 units from the block's
    // centre at 375 and within its reach of 60. Fewer turns would end the test too early.
    EXPECT_LT(far->hp, 1000.0f);
    EXPECT_TRUE(isActive(flame));
}

TEST_F(ProjectileTest, AGravityGunShotLeavesAGravityZoneWhereItEnds)
{
    auto* shot = launch(ProjectilePlasma, weapon({.damage = 0.0f, .aoe = 120.0f, .id = 219}), 2, {100, 75, 100},
                        {200, 75, 100});
    ASSERT_TRUE(terrain->areaEffects.empty());
    for (int i = 0; i < 5 && isActive(shot); ++i)
        turn();
    ASSERT_EQ(terrain->areaEffects.size(), 1u);
    const AreaEffect& zone = terrain->areaEffects.front();
    // The shot ends at its target, x = 200 and z = 100, which with cells of 50 units is cell 4 and
    // cell 2. The zone takes its radius from the weapon's blast radius.
    EXPECT_EQ(zone.cellX, 4);
    EXPECT_EQ(zone.cellZ, 2);
    EXPECT_FLOAT_EQ(zone.radius, 120.0f);
    EXPECT_FLOAT_EQ(zone.timeLeft, 15.0f);
}

TEST_F(ProjectileTest, OnlyANukesBlastSilencesTheDeathsItCauses)
{
    for (int32_t kind : {ProjectileNuke, ProjectileWarhead}) {
        SCOPED_TRACE(kind);
        Target* victim = enemyAt(200, 50, 275);
        // Since launch makes a CountedProjectile for either kind, the nuke flies level at its
        // victim here instead of climbing first. The two shots thus differ only by their kind.
        launch(kind, weapon({.aoe = 100.0f}), 1, {100, 75, 275}, {700, 75, 275});
        turn();
        turn();
        // The blast leaves the victim alive, as it has 100 points against a damage of 10, so it
        // can still be read after the turns.
        EXPECT_EQ(victim->hits, 1);
        EXPECT_EQ(victim->silenced, kind == ProjectileNuke);
        EXPECT_FALSE(deathEffectsSuppressed) << "the flag is only up during the blast";
        resetWorld();
    }
}

// ---- enemies launch them ------------------------------------------------------

class NPCLaunchTest : public NPCWorldTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the ground and the claim grid are built on its
        // terrain.
        NPCWorldTest::SetUp();
        groundStrip(5, 5);
        buildGoalClaimGrid(terrain);
    }
    void TearDown() override
    {
        // Projectiles have to be gone before the base fixture takes down the world they were added
        // to.
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        flushReleasedObjects();
        NPCWorldTest::TearDown();
    }
};

TEST_F(NPCLaunchTest, ARocketWeaponLaunchesItsProjectileWhichHitsLater)
{
    TerrainNPC* shooter = standingOn(1, 0, 2);
    TerrainNPC* victim = standingOn(7, 0, 2);
    victim->maxHp = victim->hp = 100.0f;
    shooter->team = 2;
    victim->team = 1;
    auto* rocket = new GameWeapon();
    rocket->range = 1000.0f;
    rocket->attackKind = ProjectileRocket;
    rocket->minDamage = rocket->maxDamage = 10.0f;
    rocket->objectId = 5618;
    shooter->weapon = rocket;
    shooter->accuracy = 1.0f;
    shooter->setTargetCharacter(victim);
    shooter->setState(TerrainCharacter::kStateAttacking);
    // Turned to the target by hand, so that the shooter already faces its victim and the single
    // attack call below launches at once.
    shooter->rotationY = shooter->targetHeading;

    ASSERT_TRUE(activeProjectiles().empty());
    shooter->attack(nullptr);
    ASSERT_EQ(activeProjectiles().size(), 1u);
    WeaponProjectile* p = activeProjectiles().front();
    EXPECT_EQ(p->kind, ProjectileRocket);
    EXPECT_EQ(p->team, shooter->team);
    EXPECT_EQ(p->launcherId, -1);
    EXPECT_EQ(p->getParent(), terrain);
    EXPECT_FLOAT_EQ(p->weapon->maxTravel, 1000.0f) << "against a character its travel limit is the range";
    EXPECT_FLOAT_EQ(victim->hp, 100.0f) << "nothing is hit at the launch";

    // The same steps as a fixture turn in ProjectileTest, repeated until the list is empty or 60
    // turns have passed.
    for (int i = 0; i < 60 && !activeProjectiles().empty(); ++i) {
        updateProjectiles();
        TurnClock::get().advance();
        flushReleasedObjects();
    }
    EXPECT_TRUE(activeProjectiles().empty());
    // Exactly one hit of 10 points: the attack itself took nothing, and the rocket struck once.
    EXPECT_FLOAT_EQ(victim->hp, 90.0f);
}

} // namespace
