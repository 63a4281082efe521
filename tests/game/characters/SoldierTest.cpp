/*
 * Tests how soldiers are set up by their factory, when their decision clock fires, and how they
 * move, fight and obey commands. The fixture's helpers put them on a strip of ground, and a test
 * then either calls updateTurn itself or lets runTurns advance the turns. CountingSoldier swaps
 * the AI's decision for a record of when it was due, so timing can be checked apart from
 * behaviour. Some tests use the sync log as evidence, so SetUp starts a loopback game before it
 * switches logging on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../world/SyncLogSupport.h"
#include "NPCTestWorld.h"
#include "game/characters/NPCAI.h"
#include "game/characters/Soldier.h"
#include "game/items/GameWeapon.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameAction.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

using namespace handbuilt;

namespace {

// Counts the decisions instead of asking the AI, and the turns they fell on.
class CountingSoldier : public Soldier {
public:
    using Soldier::Soldier;
    // Nothing is passed on to the AI, so no goal or attack disturbs a test that measures only the
    // clock.
    void makeDecision() override { decisionTurns.push_back(turns); }
    void updateTurn() override
    {
        // Counted before the base call, which is where a decision may fall, so entries are
        // one-based: a decision in the eighth update records 8.
        ++turns;
        Soldier::updateTurn();
    }
    int turns = 0;
    std::vector<int> decisionTurns;
};

// Soldiers of player 1 (team 1) on the ground strip of cells x 0-9 at z = 2.
class SoldierTest : public NPCWorldTest {
protected:
    void SetUp() override
    {
        NPCWorldTest::SetUp();
        groundStrip(5, 5);
        buildGoalClaimGrid(terrain);
        // Units decide only while the battle is on.
        gameState.gamePhase = GamePhaseBattle;
        // The trace is kept only in a game.
        network.addJoinedPlayer(2, "Bravo");
        network.startGame();
        setGameNetwork(&network);
        // Tests count matching lines, exactly 70 in the clock test, so the log must start empty
        // and its limit must lie well above what a test writes.
        clearSyncLog();
        setSyncLogLineLimit(100000);
        setSyncLogging(true);
    }

    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of the fixture and dies with it, so the global pointer must be
        // dropped first.
        setGameNetwork(nullptr);
        NPCWorldTest::TearDown();
    }

    // Returns the caller's own type, so a CountingSoldier keeps its decisionTurns within reach.
    // Height and row are fixed at 0 and 2; only the column varies.
    template <class T>
    T* keep(T* soldier, int x)
    {
        place(soldier, x, 0, 2);
        characters.push_back(soldier);
        return soldier;
    }

    Soldier* soldierAt(int32_t type, int x) { return keep(createSoldier(terrain, type, 1, 1), x); }

    LoopbackGameNetwork network{1, "Alpha"};

    // Cells are 50 units wide, so a range of 60 covers the centre of the next cell but not the one
    // after it. Equal minimum and maximum damage make each hit a fixed 10.
    static GameWeapon* club()
    {
        auto* w = new GameWeapon();
        w->melee = true;
        w->range = 60.0f;
        w->minDamage = w->maxDamage = 10.0f;
        w->coolDownDuration = 1.0f;
        return w;
    }

    // Counts lines, not occurrences: a line that holds the text twice still adds one.
    static int linesWith(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : getSyncLog())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(SoldierTest, TheFactoryGivesEachTypeItsClassAndSettingsWithOneDraw)
{
    struct Case {
        int32_t type;
        const char* className;
        float hp, speed;
        int32_t kind;
        float accuracy;
        int32_t soundCount;
    };
    const Case cases[] = {
        {359, "Soldier", 100.0f, 2.5f, 0, 1.0f, 0},
        {360, "MeleeSoldier", 200.0f, 2.75f, 363, 1.0f, 0},
        {361, "ShooterSoldier", 200.0f, 2.5f, 364, 0.75f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Seeding twice with the same number lets the test draw the value the factory will draw
        // first. If r is 7, the new soldier's counter must start at 30 - 7 = 23.
        seedSyncedRandom(77);
        const int32_t r = syncedRandomInt(1, 10);
        seedSyncedRandom(77);
        Soldier* s = createSoldier(terrain, c.type, 3, 2);
        characters.push_back(s);
        EXPECT_EQ(srands, 2) << "the decision counter's start, then the AI's orbit side";
        EXPECT_EQ(s->decisionCounter, 30 - r);
        EXPECT_EQ(s->getClassName(), c.className);
        EXPECT_EQ(s->objectType, c.type);
        EXPECT_EQ(s->team, 3);
        EXPECT_EQ(s->playerNumber, 2);
        EXPECT_FLOAT_EQ(s->hp, c.hp);
        EXPECT_FLOAT_EQ(s->maxHp, c.hp);
        EXPECT_FLOAT_EQ(s->walkSpeed, c.speed);
        EXPECT_FLOAT_EQ(s->currentSpeed, c.speed);
        EXPECT_FLOAT_EQ(s->runSpeed, 4.0f);
        EXPECT_EQ(s->characterKind, c.kind);
        EXPECT_FLOAT_EQ(s->accuracy, c.accuracy);
        EXPECT_EQ(s->attackSoundCount, c.soundCount);
        EXPECT_EQ(s->attackSound, c.soundCount ? "attack_ranged_gunshot.wav" : "");
        EXPECT_EQ(s->ai->aiType, 4);
        EXPECT_EQ(s->path->maxExpansions, 300);
        // Units have no catalogue entry, so no weapon.
        EXPECT_EQ(s->weapon, nullptr);
        EXPECT_EQ(s->secondWeapon, nullptr);
        GameAction* move = s->findGameAction(37);
        // Stops here on a missing action, since the next checks read through the pointer.
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->name, "Move");
        EXPECT_EQ(move->targetingKind, 5);
    }
}

// The counter is logged before it advances. Starting at 23, update 8 logs 30 and decides; the
// counter then runs from 0 to 30, which takes 31 updates, so the next decisions fall on 39 and 70.
// That is why 31 never appears in the log.
TEST_F(SoldierTest, ADecisionFallsOnTheEighthUpdateFromFrameRateLessSevenThenEveryFramePlusOne)
{
    auto* s = keep(new CountingSoldier(terrain, 359), 1);
    s->decisionCounter = 30 - 7;
    for (int i = 0; i < 8 + 2 * 31; ++i)
        s->updateTurn();
    EXPECT_EQ(s->decisionTurns, (std::vector<int>{8, 39, 70}));
    EXPECT_EQ(linesWith("soldier gameupdate: "), 70);
    EXPECT_TRUE(syncLogHas("soldier gameupdate: dead = 0, falling = 0, stunned = 0, decisionThrottle = 23"));
    EXPECT_TRUE(syncLogHas("soldier gameupdate: dead = 0, falling = 0, stunned = 0, decisionThrottle = 30"));
    EXPECT_FALSE(syncLogHas("decisionThrottle = 31"));
}

TEST_F(SoldierTest, ADeadAirborneOrStunnedSoldierWritesItsLineButKeepsItsClock)
{
    // Each case changes one condition through a captureless lambda, which converts to the plain
    // function pointer held here. The stun gets a timer of 100 so that it cannot run out within
    // the two updates.
    struct Case {
        const char* what;
        void (*apply)(Soldier*);
        const char* line;
    };
    const Case cases[] = {
        {"dead", [](Soldier* s) { s->dead = 1; },
         "soldier gameupdate: dead = 1, falling = 0, stunned = 0, decisionThrottle = 30"},
        {"airborne", [](Soldier* s) { s->airborne = true; },
         "soldier gameupdate: dead = 0, falling = 1, stunned = 0, decisionThrottle = 30"},
        {"stunned", [](Soldier* s) { s->stunned = true; s->stunTimer = 100.0f; },
         "soldier gameupdate: dead = 0, falling = 0, stunned = 1, decisionThrottle = 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSyncLog();
        auto* s = keep(new CountingSoldier(terrain, 359), 1);
        // At 30 a fit soldier would decide on the very next update, so an empty list shows that
        // the condition held the decision back, and an unchanged 30 that the clock stood still.
        s->decisionCounter = 30;
        c.apply(s);
        s->updateTurn();
        s->updateTurn();
        EXPECT_EQ(linesWith(c.line), 2);
        EXPECT_TRUE(s->decisionTurns.empty());
        EXPECT_EQ(s->decisionCounter, 30);
    }
}

TEST_F(SoldierTest, AMeleeSoldierRunsOnlyWhileItsPathReachesTheGoal)
{
    Soldier* s = soldierAt(360, 1);
    s->decisionCounter = 0; // no decision during the test
    ASSERT_TRUE(s->moveTo(8, 0, 2, 0, false, 0));
    runTurns(s, 1);
    ASSERT_TRUE(s->hasGoal());
    EXPECT_FLOAT_EQ(s->currentSpeed, 4.0f);
    // A null block clears the goal.
    s->moveToBlock(nullptr, -1, false, 0);
    runTurns(s, 1);
    EXPECT_FLOAT_EQ(s->currentSpeed, 2.75f) << "no goal";
    ASSERT_TRUE(s->moveTo(8, 0, 2, 0, false, 0));
    runTurns(s, 1);
    EXPECT_FLOAT_EQ(s->currentSpeed, 4.0f);
    // A search that stopped short walks.
    s->path->partial = true;
    runTurns(s, 1);
    EXPECT_FLOAT_EQ(s->currentSpeed, 2.75f);
}

// The soldier has no weapon, so its decisions lead only to the command cell. Cell 8 spans x 400 to
// 450 with its centre at 425, and the tolerance accepts 415 to 435. The 40 further turns show that
// it settles instead of setting off again.
TEST_F(SoldierTest, AnUnarmedSoldierWalksToItsCommandCellAndIdlesThere)
{
    Soldier* s = soldierAt(359, 1);
    s->commandCell = {8.0f, 0.0f, 2.0f};
    s->commandFace = 0;
    runTurns(s, 260);
    EXPECT_EQ(static_cast<int>(s->getOccupiedCell().x), 8);
    EXPECT_NEAR(s->x, 8 * 50.0f + 25.0f, 10.0f);
    runTurns(s, 40);
    EXPECT_EQ(s->getState(), TerrainCharacter::kStateIdle);
}

TEST_F(SoldierTest, AnArmedMeleeSoldierHuntsDownAnEnemyBeforeGoingToItsCell)
{
    // Arrived beside its target, the melee kind swings at it.
    Soldier* s = soldierAt(360, 1);
    s->weapon = club();
    // The command cell lies to the left of the start and the enemy to the right, so reaching cell
    // 4 or beyond can only come from the hunt.
    s->commandCell = {0.0f, 0.0f, 2.0f};
    s->commandFace = 0;
    TerrainNPC* enemy = standingOn(6, 0, 2);
    enemy->team = 2;
    enemy->maxHp = enemy->hp = 100.0f;
    int turn = 0;
    // Ends at the first hit, or after 400 turns if none lands, in which case the health check
    // below fails.
    for (; turn < 400 && enemy->hp >= 100.0f; ++turn)
        runTurns(s, 1);
    EXPECT_LT(enemy->hp, 100.0f) << "hit after " << turn << " turns";
    EXPECT_GE(static_cast<int>(s->getOccupiedCell().x), 4) << "it walked to the enemy";
}

TEST_F(SoldierTest, AnIdleMeleeSoldierAttacksAHeldTargetBlockAndShootersFireFromTheirCentre)
{
    // The cast relies on the factory making a MeleeSoldier for type 360.
    auto* melee = static_cast<MeleeSoldier*>(soldierAt(360, 1));
    melee->setIdleState();
    EXPECT_EQ(melee->getState(), TerrainCharacter::kStateIdle);
    Block* wall = put(*terrain, kBuilding, 3, 1, 2, 2);
    melee->setTargetBlockRecord(wall);
    ASSERT_TRUE(melee->hasTargetBlock());
    // The same call that gave the idle state above now starts an attack, because a target block is
    // held.
    melee->setIdleState();
    EXPECT_EQ(melee->getState(), TerrainCharacter::kStateAttacking);

    // In the world the soldier hangs in the terrain's display, as the build command puts it.
    Soldier* shooter = soldierAt(361, 4);
    terrain->addChild(shooter);
    const Vec3 centre = shooter->getCenterPosition();
    // The target coordinates are the origin, far from the soldier in cell 4, so a result at its
    // centre shows that they were not used as the launch point.
    const Vec3 p = shooter->updateAimPoint(nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p.x, centre.x, 0.01f);
    EXPECT_NEAR(p.y, centre.y, 0.01f);
    EXPECT_NEAR(p.z, centre.z, 0.01f);
    EXPECT_EQ(shooter->launchPoint.y, p.y);
}

// No update runs here: the decision comes from inside computePathToGoal, after which the goal is
// gone as well.
TEST_F(SoldierTest, ASoldierAskedForAPathStopsAndDecidesAtOnce)
{
    auto* s = keep(new CountingSoldier(terrain, 359), 1);
    ASSERT_TRUE(s->moveTo(8, 0, 2, 0, false, 0));
    s->computePathToGoal();
    EXPECT_FALSE(s->hasGoal());
    EXPECT_EQ(s->decisionTurns.size(), 1u);
}

TEST_F(SoldierTest, OnlyItsOwnPlayerMovesASoldierAndOnlyWithTheCommandItOffers)
{
    Soldier* s = soldierAt(359, 1);
    BlockFace* top = topFace(*terrain, 8, 0, 2);
    TurnActionRecord move{};
    move.actionType = 37;

    // The soldier belongs to player 1. A refused command must leave the cell at -1, its value
    // while no command is set, and write the reason to the log.
    move.playerNumber = 2;
    EXPECT_FALSE(s->doBuildAction(move, top));
    EXPECT_EQ(s->commandCell.x, -1.0f);
    EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not command unit"));

    move.playerNumber = 1;
    EXPECT_TRUE(s->doBuildAction(move, top));
    EXPECT_EQ(s->commandCell.x, 8.0f);
    EXPECT_EQ(s->commandFace, 0);

    // A soldier offers no "Follow".
    TurnActionRecord follow{};
    follow.actionType = 38;
    follow.playerNumber = 1;
    // Read beforehand to show that a refused action leaves the AI type as it was.
    const int32_t aiType = s->ai->aiType;
    EXPECT_FALSE(s->doGameAction(follow));
    EXPECT_EQ(s->ai->aiType, aiType);
}

} // namespace
