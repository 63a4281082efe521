/*
 * Checks which behaviours a decision tries, in what order, and what it leaves behind when none
 * succeeds. A subclass of the AI replaces the behaviours by stubs that log their names and succeed
 * for one scripted name, so the log spells out the chain for an AI type and a weapon. The tests
 * also count the draws from the shared random generator and compare the sync trace, which carries
 * that counter. Further tests cover the values set at construction and the random goal of type 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/characters/NPCAI.h"
#include "game/characters/TerrainNPC.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

using namespace handbuilt;

namespace {

// An AI whose behaviour tests only report: each records its name and answers
// as the case says, so the decision's chain shows in the order of the calls.
class ScriptedAI : public NPCAI {
public:
    ScriptedAI(TerrainNPC* npc, int32_t type, std::string handles) : NPCAI(npc, type), handled(std::move(handles)) {}

    bool pursueTarget() override { return answer("pursue"); }
    bool fightAtRange() override { return answer("range"); }
    bool walkToGoal() override { return answer("walk"); }
    bool followPlayer() override { return answer("follow"); }
    bool collectNearestItem() override { return answer("collect"); }
    bool seekNearestResourceBlock() override { return answer("resource"); }
    bool seekDamagedTeamBlock() override { return answer("repair"); }

    std::string calls;

private:
    bool answer(const std::string& test)
    {
        calls += calls.empty() ? test : " " + test;
        // An empty script matches no name, so the chain then runs to its end.
        return handled == test;
    }
    std::string handled;
};

std::string line(const char* format, int a, int b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A computer-controlled character on flat ground in the playing phase of a
// networked game, with the sync trace on.
class NPCAIDecisionTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogging(true);
        gameState.gamePhase = GamePhaseBattle;
        terrain = new Terrain(12, 6, 20);
        fillGround(*terrain, 0, 0, 11, 19, 1);
        npc = new TerrainNPC(terrain, 5610);
        npc->setPosition(300.0f, 100.0f, 300.0f);
        // Starts in a state other than idle, so that a change to idle can be put down to the
        // decision.
        npc->setState(TerrainCharacter::kStateWalking);
    }

    void TearDown() override
    {
        npc->release(1);
        delete terrain;
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of the fixture, so the global pointer to it is dropped before
        // the fixture goes away.
        setGameNetwork(nullptr);
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    void arm(bool melee)
    {
        npc->weapon = new GameWeapon();
        npc->weapon->melee = melee;
        npc->weapon->range = melee ? 0.0f : 500.0f;
    }

    LoopbackGameNetwork network{1};
    Terrain* terrain = nullptr;
    TerrainNPC* npc = nullptr;
};

TEST_F(NPCAIDecisionTest, EachAITypeRunsItsChainUntilATestHandlesTheDecision)
{
    struct Case {
        int32_t type;
        const char* weapon; // "melee", "ranged" or "none"
        const char* handles;
        const char* calls;
        // Type 1 draws 2 numbers for its random goal whether or not the walk then succeeds; the
        // other types draw none. In the types that fight, a melee weapon puts pursue in the chain
        // and a ranged one range, while no weapon leaves the fight out, as the rows of type 3
        // show.
        int draws; // during the decision
    };
    const Case cases[] = {
        {0, "melee", "", "", 0},
        {1, "none", "walk", "walk", 2},
        {1, "none", "", "walk", 2},
        {2, "melee", "", "walk", 0},
        {3, "melee", "", "walk pursue", 0},
        {3, "ranged", "range", "walk range", 0},
        {3, "none", "", "walk", 0},
        {3, "melee", "walk", "walk", 0},
        {4, "melee", "pursue", "pursue", 0},
        {4, "ranged", "", "range walk", 0},
        {4, "none", "walk", "walk", 0},
        {5, "melee", "", "follow", 0},
        {6, "melee", "", "follow pursue", 0},
        {6, "ranged", "follow", "follow", 0},
        {7, "ranged", "", "range follow", 0},
        {7, "none", "follow", "follow", 0},
        {8, "melee", "", "pursue", 0},
        {8, "ranged", "range", "range", 0},
        {8, "none", "", "", 0},
        {9, "melee", "", "collect pursue follow", 0},
        {9, "melee", "collect", "collect", 0},
        {10, "ranged", "", "resource range follow", 0},
        {10, "none", "follow", "resource follow", 0},
        {11, "melee", "", "repair follow", 0},
        {11, "ranged", "repair", "repair", 0},
        {12, "melee", "", "", 0},
        {-1, "melee", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.weapon + " handled by '" + c.handles + "'");
        if (npc->weapon)
            npc->weapon->release(1);
        npc->weapon = nullptr;
        if (std::string(c.weapon) != "none")
            arm(std::string(c.weapon) == "melee");
        npc->setState(TerrainCharacter::kStateWalking);
        ScriptedAI ai(npc, c.type, c.handles);
        clearSyncLog();
        // Read after the AI is built, since its constructor draws a number that is not part of the
        // decision.
        const int before = srands;
        ai.makeDecision();
        EXPECT_EQ(ai.calls, c.calls);
        EXPECT_EQ(srands - before, c.draws);
        // The first trace line carries the counter from before the goal is drawn, the second the
        // one after. With the counter at 10, an unhandled type 1 logs 10 and then 12; a handled
        // decision logs no second line.
        std::vector<std::string> expected{line("make decision1 (ai = %d) -- %d", c.type, before)};
        if (std::string(c.handles).empty()) {
            expected.push_back(line("make decision2 -- %d", srands));
            EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
        } else {
            EXPECT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
        }
        EXPECT_EQ(getSyncLog(), expected);
    }
}

TEST_F(NPCAIDecisionTest, OutsideThePlayingPhaseADecisionIdlesWithoutDrawOrTrace)
{
    arm(true);
    for (int32_t phase : {GamePhaseBuild, GamePhaseGameOver, GamePhaseWorldReady}) {
        SCOPED_TRACE(phase);
        gameState.gamePhase = phase;
        for (int32_t type : {1, 4, 8}) {
            npc->setState(TerrainCharacter::kStateWalking);
            // The walk would succeed for types 1 and 4 if it were tried, so the empty call log
            // shows that the phase is checked before the chain starts.
            ScriptedAI ai(npc, type, "walk");
            clearSyncLog();
            const int before = srands;
            ai.makeDecision();
            EXPECT_EQ(ai.calls, "");
            EXPECT_EQ(srands, before);
            EXPECT_TRUE(getSyncLog().empty());
            EXPECT_EQ(npc->getState(), TerrainCharacter::kStateIdle);
        }
    }
}

TEST_F(NPCAIDecisionTest, ADeadOrAirborneCharacterDecidesNothing)
{
    ScriptedAI ai(npc, 4, "");
    npc->airborne = true;
    ai.makeDecision();
    npc->airborne = false;
    npc->dead = 1;
    npc->setState(TerrainCharacter::kStateWalking);
    ai.makeDecision();
    EXPECT_EQ(ai.calls, "");
    EXPECT_TRUE(getSyncLog().empty());
    // The state stays as it was, unlike outside the playing phase, where the character is set to
    // idle.
    EXPECT_EQ(npc->getState(), TerrainCharacter::kStateWalking);
}

TEST_F(NPCAIDecisionTest, TheAIDrawsItsOrbitSideOnceAtConstruction)
{
    const int before = srands;
    NPCAI ai(npc, 3);
    EXPECT_EQ(srands - before, 1);
    // The draw picks the sign; the size is fixed at 60 degrees, about 1.047 in radians.
    EXPECT_FLOAT_EQ(std::fabs(ai.orbitAngle), 60.0f * 3.14159265f / 180.0f);
    EXPECT_EQ(ai.blockSearchRange, 200.0f);
    EXPECT_EQ(ai.characterSearchRange, 400.0f);
    EXPECT_EQ(ai.followedId, -1);
    EXPECT_TRUE(ai.seekCharacters && ai.seekBlocks);

    // Both signs come up.
    bool seen[2] = {false, false};
    for (int i = 0; i < 40; ++i)
        seen[NPCAI(npc, 3).orbitAngle > 0.0f] = true;
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(NPCAIDecisionTest, TheWanderersRandomGoalIsTheSurfaceOfAColumnInTheMiddleHalf)
{
    // A tower in the middle makes the surface differ from column to column.
    for (int y = 2; y <= 4; ++y)
        put(*terrain, kGround, 5, y, 10);
    // Built once outside the loop, so each pass counts just the 2 draws of the goal.
    ScriptedAI ai(npc, 1, "walk");
    bool sawTower = false;
    for (int i = 0; i < 200; ++i) {
        const int before = srands;
        ai.makeDecision();
        ASSERT_EQ(srands - before, 2);
        const Vec3 goal = npc->commandCell;
        // trunc(0.25 x 12) = 3 to trunc(0.75 x 12) = 9; 5 to 15 in depth.
        ASSERT_GE(goal.x, 3.0f);
        ASSERT_LE(goal.x, 9.0f);
        ASSERT_GE(goal.z, 5.0f);
        ASSERT_LE(goal.z, 15.0f);
        const bool tower = goal.x == 5.0f && goal.z == 10.0f;
        sawTower = sawTower || tower;
        // The goal's height is that of the topmost block: 4 in the tower's column, where blocks 2
        // to 4 stand on the ground, and 1 elsewhere.
        ASSERT_EQ(goal.y, tower ? 4.0f : 1.0f);
    }
    EXPECT_TRUE(sawTower);
}

TEST_F(NPCAIDecisionTest, TheRandomGoalOfAOneCellWideWorldKeepsItsBoundsInOrder)
{
    // With one column, trunc(0.25 x 1) and trunc(0.75 x 1) are both 0, so the range holds a single
    // value; the two draws are made all the same.
    Terrain narrow(1, 4, 1);
    fillGround(narrow, 0, 0, 0, 0, 0);
    auto* walker = new TerrainNPC(&narrow, 5622);
    walker->setPosition(25.0f, 50.0f, 25.0f);
    ScriptedAI ai(walker, 1, "walk");
    const int before = srands;
    ai.makeDecision();
    EXPECT_EQ(srands - before, 2);
    EXPECT_EQ(walker->commandCell.x, 0.0f);
    EXPECT_EQ(walker->commandCell.y, 0.0f);
    EXPECT_EQ(walker->commandCell.z, 0.0f);
    // The walker points to a terrain local to this test, so it has to be gone before the terrain
    // is destroyed at the end of the scope.
    walker->release(1);
    flushReleasedObjects();
}

} // namespace
