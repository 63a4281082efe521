/*
 * Drives enemy characters of the melee family through hand-built situations and checks shields,
 * jumps, explosions, decoy decisions and speed against exact numbers. Each test builds its scene
 * on a small flat terrain, sets the fields that matter directly, calls one entry point or runs
 * turns, then reads back health, velocity, flags and the sync log. The tests share process-wide
 * state: the game state record, the synchronised generator with its draw counter, the current
 * network, the sync log and the turn clock. The fixture sets or clears that state around each
 * test, so expected values hold whatever order the tests run in. Random results are predicted by
 * peeking at the coming draws before the call that uses them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "game/characters/MeleeEnemy.h"
#include "game/characters/NPCAI.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace handbuilt;

// A 24 x 12 x 24 world of natural ground with its top at y = 50 (row 0), at
// 30 turns a second, tracing into the sync log.
class MeleeEnemyTest : public ::testing::Test {
protected:
    // The fixed seed makes each run draw the same numbers. The log is cleared before logging is
    // switched on, so a test starts with no lines from an earlier one.
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(4242);
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogging(true);
        fillGround(terrain, 0, 0, 23, 23, 0);
    }

    // Logging stops first, so tearing the world down adds no lines. The world is destroyed before
    // the block queue and the released objects are flushed, so that whatever its destruction puts
    // there goes too. From then on the reference `terrain` dangles and must not be used.
    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        world.reset();
        deleteQueuedBlocks();
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    // Stands on the ground at the centre of column (cx, cz), facing -z.
    template <class T>
    T* standing(int32_t id, int32_t cx, int32_t cz)
    {
        // The enemy goes into row 1, the cell above the ground blocks of row 0. Its rotation is
        // written straight into the field, so the changed flag has to be raised by hand. Tests
        // that turn an enemy later do the same.
        auto* enemy = new T(&terrain, id);
        terrain.placeCharacterAt(enemy, cx, 1, cz);
        enemy->rotationY = 0.0f;
        enemy->flags |= Object3D::kRotationYChanged;
        return enemy;
    }

    // The next draws of the synchronised generator, without using them up.
    template <class F>
    static auto peekDraws(F&& draw)
    {
        // Both the generator and its draw counter are put back, because tests compare the counter
        // before and after a call. The callback must draw in the same order and with the same
        // ranges as the code being predicted, otherwise the values do not match.
        const RandomGenerator saved = syncedRandomGenerator;
        const int32_t count = srands;
        auto result = draw();
        syncedRandomGenerator = saved;
        srands = count;
        return result;
    }

    // Declared before the reference below it, since members are initialised in declaration order
    // and `terrain` binds to the object this pointer owns.
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(24, 12, 24);
    Terrain& terrain = *world;
    LoopbackGameNetwork network{1};
};

// ---- class settings ------------------------------------------------------------

TEST_F(MeleeEnemyTest, EachClassTakesItsIdAndItsOwnSettings)
{
    // An asked id of -1 makes the class choose its own, for example 5610 for MeleeEnemy, while an
    // explicit id such as 5613 is kept. A path limit of -1 marks a class whose limit is not
    // checked.
    struct Case {
        const char* className;
        int32_t askedId, id, kind, aiWithBarracks, aiWithout;
        bool decoy, cloaked, notAboveGoal;
        int32_t pathLimit;
    };
    const Case cases[] = {
        {"MeleeEnemy", -1, 5610, 130, 4, 8, false, false, true, -1},
        {"MeleeEnemy", 5613, 5613, 130, 4, 8, false, false, true, -1},
        {"JumpPackEnemy", -1, 5624, 130, 4, 8, false, false, true, -1},
        {"ShadowEnemy", -1, 5626, 130, 4, 8, false, true, true, 600},
        {"ShadowEnemy", 5627, 5627, 130, 4, 8, false, true, true, 600},
        {"KamikazeeEnemy", -1, 5623, 0, 2, 8, false, false, false, 600},
        {"DecoyEnemy", -1, 5622, 0, 1, 1, true, false, false, 500},
    };
    // The barracks flag has to be set before the enemies are built, because the AI type compared
    // below is already fixed when the constructor returns. DecoyEnemy gets type 1 both ways.
    for (const bool barracks : {true, false}) {
        gameState.barracksGame = barracks;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.askedId) +
                         (barracks ? " with a barracks" : " without"));
            Enemy* enemy = nullptr;
            const std::string name = c.className;
            if (name == "MeleeEnemy")
                enemy = new MeleeEnemy(&terrain, c.askedId);
            else if (name == "JumpPackEnemy")
                enemy = new JumpPackEnemy(&terrain, c.askedId);
            else if (name == "ShadowEnemy")
                enemy = new ShadowEnemy(&terrain, c.askedId);
            else if (name == "KamikazeeEnemy")
                enemy = new KamikazeeEnemy(&terrain, c.askedId);
            else
                enemy = new DecoyEnemy(&terrain, c.askedId);
            EXPECT_EQ(enemy->getClassName(), name);
            EXPECT_EQ(enemy->objectType, c.id);
            EXPECT_EQ(enemy->characterKind, c.kind);
            ASSERT_NE(enemy->ai, nullptr);
            EXPECT_EQ(enemy->ai->aiType, barracks ? c.aiWithBarracks : c.aiWithout);
            EXPECT_EQ(enemy->isDecoy, c.decoy);
            EXPECT_EQ(enemy->isCloaked(), c.cloaked);
            EXPECT_EQ(enemy->path->notAboveGoal, c.notAboveGoal);
            EXPECT_EQ(enemy->searchPath->notAboveGoal, c.notAboveGoal);
            if (c.pathLimit > 0) {
                EXPECT_EQ(enemy->path->maxExpansions, c.pathLimit);
            }
            // An enemy may come without a weapon here, so the melee check applies just to those
            // that have one.
            if (c.kind == 130 && enemy->weapon) {
                EXPECT_TRUE(enemy->weapon->melee);
            }
            enemy->release(1);
        }
    }
}

TEST_F(MeleeEnemyTest, ShadowsStayHiddenWhileBlockSearchesPassBuildingBlocksOver)
{
    auto* shadow = standing<ShadowEnemy>(-1, 5, 5);
    ASSERT_NE(shadow->ai, nullptr);
    EXPECT_EQ(shadow->ai->excludedKind, 4);
    EXPECT_FLOAT_EQ(shadow->ai->blockSearchRange, 300.0f);
    // The block search gets a much smaller budget than the walking path, 40 expansions against the
    // 600 checked for this class above.
    EXPECT_EQ(shadow->searchPath->maxExpansions, 40);
    EXPECT_EQ(shadow->movementKind, 0);
    // Cloaking is a request counter: another source ending leaves it hidden.
    shadow->setCloaked(true);
    // The shadow starts with one request of its own. The call above raises the count to two and
    // this one lowers it to one, which still hides it. A plain flag would be cleared here and
    // reveal the enemy.
    shadow->setCloaked(false);
    EXPECT_TRUE(shadow->isCloaked());
    // The mask drops the top byte, so the test pins the grey tint and says nothing about the
    // remaining eight bits.
    EXPECT_EQ(shadow->getColor() & 0xFFFFFF, 0x888888u);
}

// ---- shields -------------------------------------------------------------------

TEST_F(MeleeEnemyTest, ShieldsTakeFivePercentOfBlowsFromTheirFrontArcOnly)
{
    // Facing -z; a blow travelling +z comes from the front.
    struct Case {
        // The pair dx, dz is the direction the blow travels, not where it comes from. With the
        // model facing -z, (0.9, 1.0) is about 42 degrees off straight-on and is shielded, while
        // (1.0, 0.3) is about 73 degrees off and is not, so the edge of the arc lies between them.
        // The lost value is out of a blow of 100, so 5 means the shield let five percent through.
        const char* what;
        int32_t id;
        float dx, dz;
        bool climbing, airborne;
        float lost;
    };
    const Case cases[] = {
        {"elite, from the front", 5613, 0.0f, 1.0f, false, false, 5.0f},
        {"elite, from behind", 5613, 0.0f, -1.0f, false, false, 100.0f},
        {"elite, from the side", 5613, 1.0f, 0.0f, false, false, 100.0f},
        {"elite, just inside the arc", 5613, 0.9f, 1.0f, false, false, 5.0f},
        {"elite, just outside the arc", 5613, 1.0f, 0.3f, false, false, 100.0f},
        {"elite, climbing", 5613, 0.0f, 1.0f, true, false, 100.0f},
        {"elite, in the air", 5613, 0.0f, 1.0f, false, true, 100.0f},
        {"warrior has no shield", 5610, 0.0f, 1.0f, false, false, 100.0f},
        {"decoy, from the front", 5622, 0.0f, 1.0f, false, false, 5.0f},
        {"decoy, from behind", 5622, 0.0f, -1.0f, false, false, 100.0f},
        {"decoy climbing, from the front", 5622, 0.0f, 1.0f, true, false, 100.0f},
        {"decoy climbing, from behind", 5622, 0.0f, -1.0f, true, false, 5.0f},
        {"decoy in the air keeps its shield", 5622, 0.0f, 1.0f, false, true, 5.0f},
        {"a hit without direction", 5613, 0.0f, 0.0f, false, false, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enemy* enemy = c.id == 5622 ? static_cast<Enemy*>(standing<DecoyEnemy>(c.id, 5, 5))
                                    : static_cast<Enemy*>(standing<MeleeEnemy>(c.id, 5, 5));
        // Armour is zeroed and the damage factor set to one, so the shield is the one thing left
        // that can change the loss. With 1000 hit points no case comes near death.
        enemy->percentArmor = 0.0f;
        enemy->armor = enemy->meleeArmor = enemy->rangedArmor = 0.0f;
        enemy->damageTakenFactor = 1.0f;
        enemy->maxHp = enemy->hp = 1000.0f;
        // A side face stands for climbing. It takes the elite's shield away, but turns the decoy's
        // round: the blow from behind now costs 5 and the one from the front 100.
        if (c.climbing)
            enemy->occupiedFace = 3;
        enemy->airborne = c.airborne;
        enemy->takeDamageFrom(nullptr, 100.0f, c.dx, 0.0f, c.dz);
        EXPECT_NEAR(1000.0f - enemy->hp, c.lost, 0.001f);
        // The hand-set airborne and climbing states are undone before the enemy is released, so it
        // leaves the terrain as an ordinary standing character.
        enemy->airborne = false;
        enemy->occupiedFace = -1;
        enemy->release(1);
    }
}

TEST_F(MeleeEnemyTest, TheShieldTurnsWithTheModel)
{
    auto* elite = standing<MeleeEnemy>(5613, 5, 5);
    elite->percentArmor = 0.0f;
    elite->maxHp = elite->hp = 1000.0f;
    elite->rotationY = 180.0f; // now facing +z
    elite->flags |= Object3D::kRotationYChanged;
    elite->takeDamageFrom(nullptr, 100.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(1000.0f - elite->hp, 100.0f, 0.001f) << "that side is now its back";
    elite->takeDamageFrom(nullptr, 100.0f, 0.0f, 0.0f, -1.0f);
    // The loss is cumulative: 100 from the unshielded blow above plus 5 from this one, which now
    // meets the shield.
    EXPECT_NEAR(1000.0f - elite->hp, 105.0f, 0.001f);
}

// ---- jump pack -----------------------------------------------------------------

TEST_F(MeleeEnemyTest, AJumpHeadsForTheCommandCellWithASpeedFromItsDistance)
{
    struct Case {
        const char* what;
        // Cells are 50 units wide and the jumper stands at x = 250, so column 9 is 200 units away
        // and column 45 is 2000. Column 45 lies outside the 24-column world, which does not matter
        // because a jump needs just a direction and a distance.
        int32_t commandX; // command cell column x, on row z = 5
        bool forced;
        float cooldown;
        int draws;
    };
    const Case cases[] = {
        {"a near goal always gives the smallest jump", 9, false, 0.0f, 2},
        {"a far goal", 45, false, 0.0f, 2},
        {"a forced jump off cool-down draws no hop", 45, true, 0.0f, 2},
        {"a forced jump during the cool-down only hops", 45, true, 3.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSyncLog();
        auto* jumper = standing<JumpPackEnemy>(-1, 5, 5);
        jumper->commandCell = {static_cast<float>(c.commandX), 1.0f, 5.0f};
        jumper->jumpCooldown = c.cooldown;
        const float dx = static_cast<float>(c.commandX) * 50.0f - jumper->x;
        const float dz = 250.0f - jumper->z;
        const float dist = std::sqrt(dx * dx + dz * dz);
        struct Draws {
            float heading, factor, hop;
        };
        // Three draws are peeked in each case, although most jumps use two. The named locals keep
        // heading, factor and hop in the order startJump draws them. The spare third value is
        // ignored unless the case expects a hop.
        const Draws next = peekDraws([] {
            const float heading = syncedRandomFloat(-45.0f, 45.0f);
            const float factor = syncedRandomFloat(0.5f, 1.5f);
            return Draws{heading, factor, syncedRandomFloat(24.0f, 28.0f)};
        });
        const int before = srands;
        jumper->startJump(c.forced);
        // The number of draws is part of the contract: one draw more or less would shift each
        // later value of the synchronised generator.
        EXPECT_EQ(srands - before, c.draws);

        // A near goal gives 200 * 0.05 = 10, at most 15 after the factor, so the lower bound of 24
        // decides. For the far goal 2000 * 0.05 = 100, and a factor of 0.55 would give 55, while
        // 0.8 gives 80, cut to 60.
        float speed = std::clamp(dist * 0.05f * next.factor, 24.0f, 60.0f);
        // A forced jump during the cool-down still makes the first two draws, then replaces the
        // distance speed with the third. The heading draw stays in use.
        if (c.draws == 3)
            speed = next.hop;
        if (c.commandX == 9) {
            EXPECT_FLOAT_EQ(speed, 24.0f) << "200 units away";
        }
        // The drawn heading is in degrees and is turned into radians here. The check on
        // targetHeading goes back to degrees and adds 90, because a model at heading 0 faces -z,
        // which atan2 reports as -90.
        const float angle = std::atan2(dz, dx) + next.heading * 0.0174533f;
        EXPECT_TRUE(jumper->jumping);
        EXPECT_TRUE(jumper->rising);
        EXPECT_FALSE(jumper->impactDone);
        EXPECT_TRUE(jumper->isAirborne());
        EXPECT_FLOAT_EQ(jumper->velocity.y, speed);
        EXPECT_NEAR(jumper->velocity.x, speed * 0.6f * std::cos(angle), 1e-3f);
        EXPECT_NEAR(jumper->velocity.z, speed * 0.6f * std::sin(angle), 1e-3f);
        EXPECT_NEAR(jumper->targetHeading, angle * 57.2958f + 90.0f, 1e-3f);
        // std::to_string prints a float with six decimals, so column 9 must appear in the log as
        // 450.000000.
        EXPECT_TRUE(syncLogHas("jumppack jump - to = " + std::to_string(c.commandX * 50.0f)));
        EXPECT_TRUE(jumper->commandCell.x == static_cast<float>(c.commandX)) << "the command cell stays";
        jumper->release(1);
    }
}

TEST_F(MeleeEnemyTest, AFarGoalGivesTheFullJumpUnlessTheFactorIsSmall)
{
    // 2000 units: 100 x f, clamped to 60 from f = 0.6 on.
    for (int attempt = 0; attempt < 12; ++attempt) {
        auto* jumper = standing<JumpPackEnemy>(-1, 5, 5);
        // The position is pinned to exactly 250 so that the distance is 2000 without placement
        // rounding. Each pass meets a new factor, because the jump before it really used up its
        // two draws.
        jumper->x = 250.0f;
        jumper->z = 250.0f;
        jumper->commandCell = {45.0f, 1.0f, 5.0f};
        const float factor = peekDraws([] {
            syncedRandomFloat(-45.0f, 45.0f);
            return syncedRandomFloat(0.5f, 1.5f);
        });
        jumper->startJump(false);
        // Factors start at 0.5, so the unclamped speed is at least 50 and the lower bound of 24
        // does not come into play at this distance.
        EXPECT_FLOAT_EQ(jumper->velocity.y, factor >= 0.6f ? 60.0f : std::max(100.0f * factor, 24.0f));
        jumper->release(1);
    }
}

TEST_F(MeleeEnemyTest, NoJumpWithoutHeadRoomDuringTheCoolDownOrInMidJump)
{
    struct Case {
        const char* what;
        // The jumper stands in row 1, so a value of 3 puts the roof in row 4 and blocks the jump,
        // while 4 puts it in row 5 and leaves enough room.
        int32_t blockAbove; // rows above the standing cell, 0 for none
        float cooldown;
        bool alreadyJumping, jumps;
    };
    const Case cases[] = {
        {"a block three rows up", 3, 0.0f, false, false},
        {"a block four rows up", 4, 0.0f, false, true},
        {"a running cool-down", 0, 0.5f, false, false},
        {"already jumping", 0, 0.0f, true, false},
    };
    int32_t column = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        column += 4; // a column of its own, away from the others' roofs
        auto* jumper = standing<JumpPackEnemy>(-1, column, 7);
        jumper->commandCell = {static_cast<float>(column), 1.0f, 20.0f};
        if (c.blockAbove > 0)
            put(terrain, kBuilding, column, 1 + c.blockAbove, 7, 1);
        jumper->jumpCooldown = c.cooldown;
        jumper->jumping = c.alreadyJumping;
        const int before = srands;
        jumper->startJump(false);
        // A refused jump must leave the generator untouched. The refusal therefore has to come
        // before the heading and factor draws.
        EXPECT_EQ(srands - before, c.jumps ? 2 : 0);
        EXPECT_EQ(jumper->isAirborne(), c.jumps);
        jumper->release(1);
    }
}

TEST_F(MeleeEnemyTest, ALandingShakesOtherTeamsBlocksOnceAndStartsTheCoolDown)
{
    auto* jumper = standing<JumpPackEnemy>(-1, 10, 10);
    // With the goal at its own cell the distance is about zero, so the jump gets the minimum speed
    // of 24.
    jumper->commandCell = {10.0f, 1.0f, 10.0f}; // straight up: lands where it stood
    Block* wall = put(terrain, kBuilding, 11, 1, 10, 1);
    Block* ownWall = put(terrain, kBuilding, 10, 1, 11, 2);
    Block* ground = terrain.getBlockAt(10, 0, 9);
    Block* far = put(terrain, kBuilding, 14, 1, 10, 1);
    const float wallHp = wall->hp, ownHp = ownWall->hp, groundHp = ground->hp, farHp = far->hp;

    jumper->startJump(false);
    // Even the smallest jump moves sideways at 0.6 of its upward speed in a random direction.
    // Clearing that part makes the jumper come down in its own cell, which keeps the distances to
    // the walls exact.
    jumper->velocity.x = jumper->velocity.z = 0.0f;
    int turns = 0;
    // Each turn runs the character first and then the physics, as long as it is still in the air.
    // The cap of 400 turns ends the loop if it does not land, and the assertion after it reports
    // that.
    while (jumper->isAirborne() && turns++ < 400) {
        jumper->updateTurn();
        if (jumper->isAirborne())
            terrain.updateCharacterPhysics(jumper);
    }
    ASSERT_FALSE(jumper->isAirborne());
    EXPECT_FALSE(jumper->jumping);
    EXPECT_FALSE(jumper->rising);
    EXPECT_FALSE(jumper->impactDone);
    EXPECT_FLOAT_EQ(jumper->jumpCooldown, 5.0f);
    // One shock of 30 falling off to half at one cell's distance.
    EXPECT_FLOAT_EQ(wallHp - wall->hp, 15.0f) << "a block of the other team one cell away";
    EXPECT_EQ(ownWall->hp, ownHp) << "its own team's block";
    EXPECT_EQ(ground->hp, groundHp) << "natural ground";
    EXPECT_EQ(far->hp, farHp) << "four cells away";

    // On the ground the cool-down runs down by a turn's time.
    jumper->updateTurn();
    EXPECT_FLOAT_EQ(jumper->jumpCooldown, 5.0f - frameSeconds);
}

TEST_F(MeleeEnemyTest, LandingOnAFaceThatCannotBeStoodOnHopsAtOnce)
{
    auto* jumper = standing<JumpPackEnemy>(-1, 10, 10);
    jumper->commandCell = {10.0f, 1.0f, 10.0f};
    // All nine cells around the landing point are made unstandable, one more in each direction
    // than a straight drop needs.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz)
            terrain.getBlockAt(10 + dx, 0, 10 + dz)->getFace(FaceTop)->attachLevel = 0;
    jumper->startJump(false);
    jumper->velocity.x = jumper->velocity.z = 0.0f;
    int turns = 0;
    // Just the physics runs here, not updateTurn, so nothing counts the cool-down and it stays at
    // exactly zero until the landing sets it. That makes it the sign of landing, which isAirborne
    // cannot be, since the jumper is back in the air at once.
    while (jumper->jumpCooldown == 0.0f && turns++ < 400)
        terrain.updateCharacterPhysics(jumper);
    ASSERT_FLOAT_EQ(jumper->jumpCooldown, 5.0f) << "it landed";
    EXPECT_TRUE(jumper->jumping) << "and took off again";
    EXPECT_TRUE(jumper->isAirborne());
    // The landing has already started the cool-down, so the new take-off is a forced hop whose
    // speed is drawn from 24 to 28.
    EXPECT_GE(jumper->velocity.y, 24.0f) << "a short hop keeps its speed through the landing";
    EXPECT_LE(jumper->velocity.y, 28.0f);
}

TEST_F(MeleeEnemyTest, AWalkThatFallsShortOfItsGoalEndsInAJumpTowardIt)
{
    // The surface is linked only west of x = 16, more faces than an enemy's
    // search may open: no path reaches the goal at x = 20, the walk ends
    // short of it and the pack carries it on.
    linkFlatSurface(terrain, 0, 0, 15, 23, 0);
    // The grid is built before the first moveTo and dropped again after the last turn. Dropping it
    // ahead of the closing assertions keeps it from outliving this test when one of them fails.
    buildGoalClaimGrid(&terrain);
    gameState.gamePhase = 5;
    auto* jumper = standing<JumpPackEnemy>(-1, 2, 10);
    jumper->commandCell = {20.0f, 0.0f, 10.0f};
    ASSERT_TRUE(jumper->moveTo(20.0f, 0.0f, 10.0f, -1, false, 0));
    ASSERT_TRUE(jumper->path->partial);
    const float startX = jumper->x;

    bool jumped = false, landed = false;
    // The limit is 900 turns, thirty seconds of game time. A landing counts only once a jump has
    // been seen, because a walking jumper is also neither jumping nor airborne.
    for (int turn = 0; turn < 30 * 30 && !landed; ++turn) {
        terrain.updateCharacters();
        TurnClock::get().advance();
        jumped = jumped || jumper->jumping;
        landed = jumped && !jumper->jumping && !jumper->isAirborne();
    }
    buildGoalClaimGrid(nullptr);
    ASSERT_TRUE(syncLogHas("jumppack newblock"));
    // The logged goal is the command cell times the cell size: 20 * 50 = 1000 and 10 * 50 = 500.
    ASSERT_TRUE(syncLogHas("jumppack jump - to = 1000.000000, 0.000000, 500.000000"));
    ASSERT_TRUE(landed);
    EXPECT_GT(jumper->x, startX + 100.0f) << "toward the goal";
    // The loop stops on the turn of the landing, so hardly any of the 5 seconds has run off.
    EXPECT_GT(jumper->jumpCooldown, 4.0f);
    EXPECT_FALSE(jumper->impactDone);
}

TEST_F(MeleeEnemyTest, ANewPathStepJumpsOnlyOffAPathThatFallsShort)
{
    struct Case {
        const char* what;
        int32_t waterLevel;
        bool failed, partial, climbing, jumping;
        // A refused jump draws nothing and a forced one in the cool-down draws three times, so the
        // single draw expected for a partial or failed path is the step's own. Full paths, water
        // and climbing rule the jump out before that draw but still write the log line, while in
        // mid-jump not even that happens.
        int draws;
        bool logged;
    };
    const Case cases[] = {
        {"partial path", 0, false, true, false, false, 1, true},
        {"failed path", 0, true, false, false, false, 1, true},
        {"full path", 0, false, false, false, false, 0, true},
        {"water in the world", 1, false, true, false, false, 0, true},
        {"climbing", 0, false, true, true, false, 0, true},
        {"in mid-jump", 0, false, true, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSyncLog();
        auto* jumper = standing<JumpPackEnemy>(-1, 5, 5);
        jumper->commandCell = {15.0f, 1.0f, 5.0f};
        jumper->jumpCooldown = 1.0f; // an unforced jump would be refused
        terrain.waterLevel = c.waterLevel;
        jumper->path->failed = c.failed;
        jumper->path->partial = c.partial;
        jumper->occupiedFace = c.climbing ? 3 : 0;
        jumper->jumping = c.jumping;
        const int before = srands;
        jumper->onNewPathStep();
        EXPECT_EQ(srands - before, c.draws);
        EXPECT_EQ(syncLogHas("jumppack newblock"), c.logged);
        jumper->occupiedFace = -1;
        jumper->jumping = false;
        jumper->release(1);
    }
    terrain.waterLevel = 0;
}

TEST_F(MeleeEnemyTest, TheTopOfTheArcEndsTheRiseAndASecondRiseCountsAsALanding)
{
    auto* jumper = standing<JumpPackEnemy>(-1, 5, 5);
    jumper->jumping = true;
    jumper->rising = true;
    jumper->airborne = true;
    // No physics runs in this test, so the vertical speed is whatever the test writes and each
    // turn sees exactly one phase of the arc.
    jumper->velocity = {0.0f, 10.0f, 0.0f};
    jumper->jumpCooldown = 2.0f;
    jumper->updateTurn();
    EXPECT_TRUE(jumper->rising);
    EXPECT_FLOAT_EQ(jumper->jumpCooldown, 2.0f) << "no cool-down in the air";

    jumper->velocity.y = -1.0f;
    jumper->updateTurn();
    EXPECT_FALSE(jumper->rising);
    EXPECT_FALSE(jumper->impactDone);

    Block* wall = put(terrain, kBuilding, 6, 1, 5, 1);
    const float hp = wall->hp;
    // The rise has already ended, so an upward speed now can only mean that the jumper bounced off
    // something, and the turn counts it as the impact.
    jumper->velocity.y = 5.0f;
    jumper->updateTurn();
    EXPECT_TRUE(jumper->impactDone);
    const float shaken = wall->hp;
    EXPECT_LT(shaken, hp);
    jumper->updateTurn();
    // One turn is subtracted, not two: the turn of the impact itself did not count. The jumper is
    // still marked airborne, so it is the impact that lets the countdown run.
    EXPECT_FLOAT_EQ(jumper->jumpCooldown, 2.0f - frameSeconds) << "after the impact it counts down";

    // The real landing that follows does not shake a second time.
    jumper->airborne = false;
    jumper->onLand();
    EXPECT_EQ(wall->hp, shaken);
    EXPECT_FALSE(jumper->jumping);
    // The landing restarts the full cool-down even though the time since the impact had already
    // been running down.
    EXPECT_FLOAT_EQ(jumper->jumpCooldown, 5.0f);
}

// ---- kamikaze ------------------------------------------------------------------

class KamikazeeTest : public MeleeEnemyTest {
protected:
    KamikazeeEnemy* bomber(int32_t cx, int32_t cz)
    {
        auto* k = standing<KamikazeeEnemy>(-1, cx, cz);
        // A weapon is supplied when the enemy has none. The blast numbers are then fixed in either
        // case, so the tests do not depend on item data.
        if (!k->weapon)
            k->weapon = new GameWeapon();
        k->weapon->minDamage = 100.0f;
        k->weapon->maxDamage = 120.0f;
        k->weapon->aoe = 200.0f;
        k->weapon->force = 4.0f;
        return k;
    }
};

TEST_F(KamikazeeTest, ItsDeathBlastsEveryTeamsBlocksAndTheGroundOnce)
{
    auto* k = bomber(10, 10);
    // One block per team at the same distance of one cell, so a filter by team would show up as
    // one of them staying whole.
    Block* ownSide = put(terrain, kBuilding, 11, 1, 10, 2);
    Block* player = put(terrain, kBuilding, 10, 1, 11, 1);
    Block* raised = put(terrain, kGround, 9, 1, 10); // the bottom row is never damaged
    const float ownHp = ownSide->hp, playerHp = player->hp, raisedHp = raised->hp;

    k->kill();
    EXPECT_TRUE(k->dead);
    const float ownLost = ownHp - ownSide->hp;
    EXPECT_GT(ownLost, 0.0f) << "its own side's block";
    // Staying below the weapon's maximum of 120 shows that the blast weakens with distance.
    EXPECT_LT(ownLost, 120.0f);
    EXPECT_GT(playerHp - player->hp, 0.0f);
    EXPECT_GT(raisedHp - raised->hp, 0.0f) << "natural terrain";

    const float own = ownSide->hp;
    // The counter is compared as well as the health, because a second blast that hit nothing could
    // still use up draws.
    const int before = srands;
    k->kill();
    k->takeDamageFrom(nullptr, 50.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ownSide->hp, own) << "a corpse does not explode again";
    EXPECT_EQ(srands, before);
}

TEST_F(KamikazeeTest, DyingFromDamageExplodesToo)
{
    auto* k = bomber(10, 10);
    Block* wall = put(terrain, kBuilding, 11, 1, 10, 1);
    const float hp = wall->hp;
    k->maxHp = k->hp = 10.0f;
    k->percentArmor = 0.0f;
    k->takeDamageFrom(nullptr, 50.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(k->dead);
    EXPECT_LT(wall->hp, hp);
}

TEST_F(KamikazeeTest, TheFuseRunsOutAfterSixtySeconds)
{
    auto* k = bomber(10, 10);
    // At 30 turns a second this is 1770 turns, or 59 seconds, and the bomber must still live. The
    // next loop allows two more seconds, which absorbs the rounding of adding up 1/30 so many
    // times.
    for (int turn = 0; turn < 59 * 30; ++turn)
        k->updateTurn();
    EXPECT_FALSE(k->dead);
    for (int turn = 0; turn < 2 * 30 && !k->dead; ++turn)
        k->updateTurn();
    EXPECT_TRUE(k->dead);
    EXPECT_LE(k->fuse, 0.0f);
}

TEST_F(KamikazeeTest, StoppingAnywhereBlowsItUp)
{
    auto* k = bomber(10, 10);
    k->setIdleState();
    EXPECT_TRUE(k->dead);
}

TEST_F(KamikazeeTest, EnteringACellWithinThreeCellsOfItsGoalBlowsItUp)
{
    struct Case {
        float offset; // from the goal corner along x, centre height equal
        bool explodes;
    };
    for (const Case c : {Case{149.0f, true}, Case{150.0f, true}, Case{151.0f, false}}) {
        SCOPED_TRACE(c.offset);
        auto* k = bomber(4, 4);
        k->commandCell = {4.0f, 1.0f, 4.0f};
        k->x = 200.0f + c.offset;
        // The centre sits 32.5 above y, so this puts it at 50, the height of the goal corner at
        // row 1. With z equal too, the distance is the offset alone. Three cells are 150 units,
        // and exactly 150 still explodes.
        k->y = 50.0f - 32.5f;
        k->z = 200.0f;
        k->applyAreaEffect();
        EXPECT_EQ(k->dead, c.explodes);
        k->release(1);
    }
    auto* lost = bomber(0, 0);
    // Taken as a real cell, -1 would put the corner at -50 on each axis, about 88 units from this
    // position and well inside the range. Only the check for a missing command cell keeps the
    // bomber alive.
    lost->commandCell = {-1.0f, -1.0f, -1.0f};
    lost->x = lost->z = 10.0f;
    lost->y = -60.0f;
    lost->applyAreaEffect();
    EXPECT_FALSE(lost->dead) << "without a command cell there is nothing to reach";
}

// ---- decoy ---------------------------------------------------------------------

TEST_F(MeleeEnemyTest, ADecoyAskedToAttackDecidesAgainInstead)
{
    gameState.gamePhase = 5;
    auto* decoy = standing<DecoyEnemy>(-1, 5, 5);
    Block* wall = put(terrain, kBuilding, 6, 1, 5, 1);
    const float hp = wall->hp;
    decoy->setTargetBlockRecord(wall);
    decoy->setState(TerrainCharacter::kStateAttacking);
    // Cleared after the state change, so the decision found below must come from the attack call
    // or the turns after it.
    clearSyncLog();
    decoy->attack(nullptr);
    // Two seconds of turns give a delayed blow time to land, so the unchanged wall shows that none
    // was scheduled.
    for (int turn = 0; turn < 60; ++turn)
        TurnClock::get().advance();
    EXPECT_TRUE(syncLogHas("make decision1 (ai = 1)"));
    EXPECT_EQ(wall->hp, hp);
}

TEST_F(MeleeEnemyTest, ADecoyNeverStandsIdle)
{
    gameState.gamePhase = 5;
    auto* decoy = standing<DecoyEnemy>(-1, 5, 5);
    clearSyncLog();
    const int before = srands;
    decoy->setIdleState();
    EXPECT_TRUE(syncLogHas("make decision1 (ai = 1)"));
    EXPECT_GE(srands - before, 2) << "its wandering goal";
}

// ---- melee behaviour -----------------------------------------------------------

TEST_F(MeleeEnemyTest, ItRunsOnlyTowardAGoalItsPathReaches)
{
    struct Case {
        const char* what;
        bool goal, partial;
        bool runs;
    };
    const Case cases[] = {
        {"a goal it reaches", true, false, true},
        {"a goal it falls short of", true, true, false},
        {"no goal", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* runner = standing<MeleeEnemy>(5611, 5, 5);
        // The two speeds are set apart by hand, so the current speed tells which gait the turn
        // chose.
        runner->walkSpeed = 4.0f;
        runner->runSpeed = 5.0f;
        runner->goalSet = c.goal;
        runner->path->partial = c.partial;
        runner->updateTurn();
        EXPECT_FLOAT_EQ(runner->currentSpeed, c.runs ? 5.0f : 4.0f);
        runner->release(1);
    }
}

// Keeps the states it is given.
class WatchedWarrior : public MeleeEnemy {
public:
    using MeleeEnemy::MeleeEnemy;
    // Records the request before passing it on, so a state appears even if the base class refuses
    // it, and states set from within that call come after it.
    bool setState(int16_t state) override
    {
        states.push_back(state);
        return MeleeEnemy::setState(state);
    }
    std::vector<int16_t> states;
};

TEST_F(MeleeEnemyTest, IdleItAttacksTheBlockItHoldsAsTarget)
{
    auto* warrior = standing<WatchedWarrior>(5610, 5, 5);
    // Placing the warrior may already have set states, so the list is emptied before the call
    // under test.
    warrior->states.clear();
    warrior->setIdleState();
    EXPECT_EQ(warrior->states, std::vector<int16_t>{TerrainCharacter::kStateIdle});

    Block* wall = put(terrain, kBuilding, 6, 1, 5, 1);
    warrior->setTargetBlockRecord(wall);
    ASSERT_EQ(warrior->getTargetBlock(), wall);
    warrior->states.clear();
    warrior->setIdleState();
    ASSERT_FALSE(warrior->states.empty());
    // Just the first state is compared, since starting an attack may lead to further state changes
    // within the same call.
    EXPECT_EQ(warrior->states.front(), TerrainCharacter::kStateAttacking);
}

} // namespace
