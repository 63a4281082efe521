/*
 * Checks the planner that sends enemy waves: its fixed level plan, start directions, squad
 * make-up, enemy strength and random deployments. Each case sets global session state, calls the
 * planner directly, then reads the result from three places: the counter of synced random draws,
 * the sync log and the characters on the terrain. Many cases seed the generator, let the planner
 * act, seed it again with the same number and repeat the expected draws by hand, so the order of
 * draws matters as much as their results. The globals outlive a case, which is why the fixture
 * sets them before and puts them back after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/characters/Enemy.h"
#include "game/characters/EnemyPlayer.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "tests/game/world/GameSessionTestFixture.h"
#include "tests/game/world/WorldTestSupport.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

// Level time gained by one planner update, in seconds: 60 updates make about 2 seconds and 3600
// make about 120.
constexpr float kStep = 1.0f / 30.0f;

// Cells compare as their three coordinates.
std::vector<float> xyz(const Vec3& v)
{
    return {v.x, v.y, v.z};
}

// A planner of the survival mode without a barracks to defend, so that it
// runs whenever it is not idle; a terrain only where a test spawns enemies.
class EnemyPlayerTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        gameState.gameMode = GameModeSurvival;
        gameState.barracksGame = false;
        difficulty = DifficultyNormal;
        currentLevel = 1;
        playersList.clear();
        resetCurrentPlayer();
        planner = new EnemyPlayer();
    }

    // The order matters here. The global opponent is cleared before the planner it may point to is
    // released, and the barracks goes before the terrain it was built on. Logging is switched off
    // before the network it needs is taken away, and the base teardown runs last.
    void TearDown() override
    {
        if (opponent == planner)
            opponent = nullptr;
        planner->release(1);
        // This member is set only by tests that build a barracks themselves. One handed to the
        // terrain through placeStructureAt belongs to the terrain and must stay out of this
        // member, or it would be destroyed twice.
        if (barracks) {
            barracks->destroyWithBlocks();
            barracks = nullptr;
        }
        currentBarracks = nullptr;
        if (terrain)
            terrain->release(1);
        terrain = nullptr;
        // The terrain queues its blocks as it goes; the base then deletes them.
        flushReleasedObjects();
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        difficulty = DifficultyNormal;
        currentLevel = 0;
        playersList.clear();
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    // Replaces the previous terrain, so a loop can call this once per case and start with no
    // characters. Enemy pointers taken from the old terrain must not be used afterwards. It also
    // sets the planner's terrain, so a test that wants a world but no spawning has to null that
    // pointer again after the call.
    Terrain* makeTerrain(int32_t x, int32_t y, int32_t z)
    {
        if (terrain)
            terrain->release(1);
        terrain = new Terrain(x, y, z);
        planner->terrain = terrain;
        return terrain;
    }

    // The sync trace needs a game running on the network.
    void startTrace()
    {
        network.startGame();
        setGameNetwork(&network);
        setSyncLogLineLimit(100000);
        // Drops lines that setup or an earlier step wrote, so that counts taken afterwards start
        // from zero.
        clearSyncLog();
        setSyncLogging(true);
    }

    std::vector<Enemy*> enemies() const
    {
        std::vector<Enemy*> found;
        if (terrain)
            for (TerrainCharacter* character : terrain->characters)
                if (auto* enemy = dynamic_cast<Enemy*>(character))
                    found.push_back(enemy);
        return found;
    }

    // A type with no enemy has no key at all, so comparing the whole map also proves that nothing
    // else was spawned.
    std::map<int32_t, int32_t> enemiesByType() const
    {
        std::map<int32_t, int32_t> counts;
        for (Enemy* enemy : enemies())
            ++counts[enemy->objectType];
        return counts;
    }

    static std::vector<std::string> linesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : getSyncLog())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    // The squad types of the sent squads, in trace order.
    static std::vector<int32_t> sentSquadTypes()
    {
        std::vector<int32_t> types;
        for (const std::string& line : linesStartingWith("send enemy squad - ")) {
            // Stays -1 if the number can't be read, so a changed line format shows up as a wrong
            // type and not as a missing entry.
            int type = -1;
            std::sscanf(line.c_str(), "send enemy squad - %d", &type);
            types.push_back(type);
        }
        return types;
    }

    // Rebuilds the trace line exactly as the planner writes it, flags as 0 or 1. The last number
    // is the count of synced draws at the moment the squad is sent, before the squad makes any
    // draw of its own.
    static std::string sendLine(int type, int spread, bool leader, bool support, bool commander, int draws)
    {
        char line[128];
        std::snprintf(line, sizeof line, "send enemy squad - %d, %d, %d, %d, %d -- %d", type, spread, leader ? 1 : 0,
                      support ? 1 : 0, commander ? 1 : 0, draws);
        return line;
    }

    // The fixture holds one reference to the planner and one to the terrain, and gives both back
    // in TearDown. Terrain and barracks stay null unless a test makes them.
    EnemyPlayer* planner = nullptr;
    Terrain* terrain = nullptr;
    Barracks* barracks = nullptr;
    // A member and not a local, because the global network pointer refers to it until TearDown
    // resets that pointer.
    LoopbackGameNetwork network{1};
};

// ---- the fixed plan ----

TEST_F(EnemyPlayerTest, TheFixedPlanHoldsEveryLevelsSquadsAndDrawsItsFlagsWhenBuilt)
{
    // The counter rises by one for each synced draw and goes back to 0 on seeding. Taking a
    // difference makes the check independent of what was drawn earlier.
    const int32_t before = srands;
    planner->planLevels();
    // Every squad of a row with a leader, support or commander chance above 0
    // draws once per such chance; the rest draw nothing.
    EXPECT_EQ(srands - before, 206);
    const std::vector<LevelAction>& plan = planner->getPlan();
    // The 302 actions are 298 squads and 4 messages. The check has to be an ASSERT because the
    // plan is indexed directly further down.
    ASSERT_EQ(plan.size(), 302u);

    // Entry 0 is level 1. The figures add up to 298 squads; messages are counted apart, so level 3
    // has 11 squads here but 13 actions in total.
    const int32_t squadsPerLevel[19] = {22, 13, 11, 17, 2, 14, 18, 8, 18, 19, 9, 17, 20, 11, 13, 24, 18, 24, 20};
    std::map<int32_t, int32_t> squads;
    std::vector<LevelAction> messages;
    for (const LevelAction& action : plan) {
        if (action.kind == LevelAction::kSquad)
            ++squads[action.level];
        else
            messages.push_back(action);
    }
    for (int32_t level = 1; level <= 19; ++level)
        EXPECT_EQ(squads[level], squadsPerLevel[level - 1]) << "level " << level;

    ASSERT_EQ(messages.size(), 4u);
    const char* gathering = "The enemy is gathering for a massive attack!";
    const struct {
        int32_t level;
        float time;
        const char* text;
    } expectedMessages[] = {{3, 5, gathering}, {3, 12, "Here they come!"}, {5, 12, gathering}, {5, 18, "Here they come!"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(messages[i].level, expectedMessages[i].level);
        EXPECT_EQ(messages[i].time, expectedMessages[i].time);
        EXPECT_EQ(messages[i].text, expectedMessages[i].text);
        EXPECT_EQ(messages[i].squadType, -1);
    }

    // Level 1: a warrior squad every 5 seconds from 1 to 106.
    for (int32_t i = 0; i < 22; ++i) {
        // Relies on the plan's order: level 1 fills the first 22 places, sorted by time, with the
        // last at 1 + 5 * 21 = 106 seconds.
        const LevelAction& a = plan[static_cast<size_t>(i)];
        EXPECT_EQ(a.level, 1);
        EXPECT_EQ(a.squadType, 4);
        EXPECT_EQ(a.time, 1.0f + 5.0f * static_cast<float>(i));
        EXPECT_FALSE(a.leader || a.support || a.commander);
    }
    // A chance of 1 always brings the leader (and support where it is 1).
    for (const LevelAction& a : plan) {
        if (a.level == 8 && a.squadType == 4 && a.time > 1.0f) {
            EXPECT_TRUE(a.leader && !a.support && !a.commander) << a.time;
        }
        if (a.level == 13 && a.squadType == 6) {
            EXPECT_TRUE(a.leader && a.support && !a.commander) << a.time;
        }
    }
    // Level 17 opens with a commanded squad of type 6.
    auto first17 = std::find_if(plan.begin(), plan.end(), [](const LevelAction& a) { return a.level == 17; });
    ASSERT_NE(first17, plan.end());
    EXPECT_EQ(first17->squadType, 6);
    EXPECT_EQ(first17->time, 1.0f);
    EXPECT_TRUE(first17->commander && !first17->leader && !first17->support);
}

TEST_F(EnemyPlayerTest, OnlyTheModesWithWavesGetAPlan)
{
    const struct {
        int32_t mode;
        size_t actions;
    } cases[] = {{GameModeSurvival, 302}, {GameModeQuickstart, 302}, {GameModeSandbox, 0}, {GameModeCoOp, 302},
                 {GameModeArena, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is set before the planner is built and before it plans, so the result can't
        // depend on which of the two steps reads it. A mode without waves must also leave the
        // generator untouched, hence the expected 0 draws.
        gameState.gameMode = c.mode;
        auto* fresh = new EnemyPlayer();
        const int32_t before = srands;
        fresh->planLevels();
        EXPECT_EQ(fresh->getPlan().size(), c.actions);
        EXPECT_EQ(srands - before, c.actions ? 206 : 0);
        fresh->release(1);
    }
}

TEST_F(EnemyPlayerTest, ARowsSquadsDrawLeaderSupportAndCommanderInTurnBelowItsEnd)
{
    // The first row gives squads at 0, 10 and 20 seconds, since 30 is its end, and each draws for
    // three chances: 9 draws. The second row gives squads at 1 and 6 and draws nothing because its
    // chances are 0. The total stays at 9.
    seedSyncedRandom(41);
    planner->addSquadsUntil(2, 9, 0.0f, 10.0f, 30.0f, 0.2f, 0.5f, 0.8f);
    planner->addSquadsUntil(2, 4, 1.0f, 5.0f, 11.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(srands, 9);

    // Going back to the same seed replays the planner's sequence. The three calls in the loop must
    // stay in this order: swapping two of them would use up the same number of draws but test each
    // against the wrong chance.
    seedSyncedRandom(41);
    const std::vector<LevelAction>& plan = planner->getPlan();
    ASSERT_EQ(plan.size(), 5u);
    for (size_t i = 0; i < 3; ++i) {
        const bool leader = syncedRandomChance(0.2f);
        const bool support = syncedRandomChance(0.5f);
        const bool commander = syncedRandomChance(0.8f);
        EXPECT_EQ(plan[i].time, 10.0f * static_cast<float>(i));
        EXPECT_EQ(plan[i].squadType, 9);
        EXPECT_EQ(plan[i].leader, leader) << i;
        EXPECT_EQ(plan[i].support, support) << i;
        EXPECT_EQ(plan[i].commander, commander) << i;
    }
    // The end time itself is not reached.
    EXPECT_EQ(plan[3].time, 1.0f);
    EXPECT_EQ(plan[4].time, 6.0f);
}

// ---- levels and directions ----

TEST_F(EnemyPlayerTest, ALevelKeepsItsPlannedActionsAndAsManyDirectionsAsItAllows)
{
    // The plan has to exist before setLevel, which picks that level's actions out of it.
    planner->planLevels();
    // The rows sit on both sides of each step in the number of directions: one is kept at 9 and
    // two at 10, two at 14 and three at 15, three at 19 and all four at 20. Levels 20 and 33 lie
    // beyond the last planned level, so they have no actions.
    const struct {
        int32_t level;
        size_t kept;
        size_t actions;
    } cases[] = {{1, 1, 22}, {3, 1, 13}, {9, 1, 18}, {10, 2, 19}, {12, 2, 17}, {14, 2, 11},
                 {15, 3, 13}, {19, 3, 20}, {20, 4, 0}, {33, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Moves the clock off zero first; otherwise the later check that setLevel resets the level
        // time would pass even if it did nothing.
        planner->update();
        ASSERT_GT(planner->getLevelTime(), 0.0f);
        seedSyncedRandom(c.level * 7);
        planner->setLevel(c.level);
        const int32_t draws = srands;

        // From the rule: start from south, north, west, east and drop a
        // random entry until few enough are left.
        seedSyncedRandom(c.level * 7);
        // Direction numbers are 0 south, 1 north, 2 east and 3 west, so this list is not in
        // numeric order, and the order decides which entry a draw removes. To keep one, the draws
        // range over 0 to 3, then 0 to 2, then 0 to 1: three draws, which is 4 - 1. Erasing leaves
        // the order of the remaining entries unchanged.
        std::vector<int32_t> expected{0, 1, 3, 2};
        while (expected.size() > c.kept)
            expected.erase(expected.begin() + syncedRandomInt(0, static_cast<int>(expected.size()) - 1));
        EXPECT_EQ(draws, static_cast<int32_t>(4 - c.kept));
        EXPECT_EQ(planner->getDirections(), expected);
        EXPECT_EQ(planner->getLevel(), c.level);
        EXPECT_EQ(planner->getLevelTime(), 0.0f);
        EXPECT_EQ(planner->getNextDeployTime(), 0.0f);
        EXPECT_EQ(planner->getLevelActions().size(), c.actions);
        for (const LevelAction& a : planner->getLevelActions())
            EXPECT_EQ(a.level, c.level);
    }
    planner->nextLevel();
    EXPECT_EQ(planner->getLevel(), 34);
}

TEST_F(EnemyPlayerTest, ASavedGamesDirectionsSkipTheAbsentOnes)
{
    // -1 marks an unused place. The others keep the order in which they were given, so 2 stays
    // ahead of 0.
    planner->setDirections(2, -1, 0, -1);
    EXPECT_EQ(planner->getDirections(), (std::vector<int32_t>{2, 0}));
    planner->setDirections(-1, -1, -1, -1);
    EXPECT_TRUE(planner->getDirections().empty());
    planner->setDirections(0, 1, 2, 3);
    EXPECT_EQ(planner->getDirections(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(EnemyPlayerTest, StartCellsLieOnTheEdgeOfTheirDirection)
{
    EXPECT_EQ(xyz(planner->pickStartPosition(0)), xyz(Vec3{}));
    EXPECT_EQ(srands, 0) << "no terrain: no draw";

    makeTerrain(30, 6, 20);
    // A direction from 0 to 3 is taken as given, even when the planner's own list lacks it, and
    // costs one draw for the cell along the edge. With -1 the direction is drawn from the list
    // first, making two draws, and that draw happens even for a list of one. An empty list, or an
    // unknown number such as 7, costs three draws and may give any edge.
    const struct {
        std::vector<int32_t> directions;
        int32_t direction;
        int32_t draws;
        int32_t edge; // the only edge allowed, -1 any
    } cases[] = {
        {{}, 0, 1, 0},     {{}, 1, 1, 1},       {{}, 2, 1, 2},  {{}, 3, 1, 3},        {{2}, -1, 2, 2},
        {{1, 3}, 0, 1, 0}, {{}, -1, 3, -1},     {{}, 7, 3, -1}, {{0, 1, 3, 2}, -1, 2, -1},
    };
    // The world is 30 by 20 cells, so the last cells are x = 29 and z = 19. South is the high end
    // of z and east the high end of x.
    const auto onEdge = [](const Vec3& p, int32_t edge) {
        switch (edge) {
        case 0:
            return p.z == 19.0f;
        case 1:
            return p.z == 0.0f;
        case 2:
            return p.x == 29.0f;
        case 3:
            return p.x == 0.0f;
        default:
            return p.x == 0.0f || p.x == 29.0f || p.z == 0.0f || p.z == 19.0f;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        std::vector<int32_t> d = c.directions;
        // setDirections takes exactly four values, so short lists are filled up with the mark for
        // an absent direction.
        d.resize(4, -1);
        planner->setDirections(d[0], d[1], d[2], d[3]);
        std::set<float> along;
        for (int32_t seed = 1; seed <= 40; ++seed) {
            seedSyncedRandom(seed);
            const Vec3 p = planner->pickStartPosition(c.direction);
            EXPECT_EQ(srands, c.draws);
            EXPECT_EQ(p.y, 0.0f);
            EXPECT_TRUE(onEdge(p, c.edge)) << p.x << " " << p.z;
            EXPECT_TRUE(p.x >= 0.0f && p.x <= 29.0f && p.z >= 0.0f && p.z <= 19.0f);
            // On the east and west edges x is fixed and z varies; on the other two it is the
            // reverse. Collecting the fixed coordinate would give a single value and fail the
            // check below.
            along.insert(c.edge == 2 || c.edge == 3 ? p.z : p.x);
        }
        EXPECT_GT(along.size(), 5u) << "the cell along the edge is random";
    }
}

TEST_F(EnemyPlayerTest, TheTargetIsTheBarracksAnchorElseTheMiddleOfTheWorld)
{
    // Odd sizes show the rounding: 31 halves down to 15 and 21 to 10. The height of the middle is
    // 1, not 0.
    makeTerrain(31, 6, 21);
    EXPECT_EQ(xyz(planner->getTargetPosition()), xyz(Vec3{15.0f, 1.0f, 10.0f}));

    // Held in a local and not in the fixture's barracks member, because placing it hands it to the
    // terrain, which then also disposes of it.
    auto* placed = new Barracks(terrain);
    ASSERT_NE(terrain->placeStructureAt(placed, 4, 0, 6, true), nullptr);
    currentBarracks = placed; // the terrain's now
    const Vec3 anchor = placed->getAnchorCell();
    // Makes sure that the anchor reflects the placement at x = 4 and isn't a zero cell, which
    // would make the comparison below mean little.
    EXPECT_GE(anchor.x, 4.0f);
    EXPECT_EQ(xyz(planner->getTargetPosition()), xyz(anchor));
}

// ---- squads ----

struct Group {
    // The types share one count, because the planner picks between them at random for each enemy
    // and only their sum is predictable. Both limits are inclusive.
    std::vector<int32_t> types;
    int32_t min, max;
};

struct SquadCase {
    int32_t level;
    int32_t type;
    bool leader, support, commander;
    std::vector<Group> groups; // every enemy falls into one group
};

TEST_F(EnemyPlayerTest, SquadCompositionsByTypeAndLevel)
{
    // A row lists the basic members first and then what the flags add. Type 4 at level 5 with
    // leader and commander gives four 5610, one 5614 and one 5616, six enemies in all. Type 14
    // shows that flags don't always count: leader and commander add nothing there, only support
    // does. Level 0 sends nothing, whatever the flags.
    const SquadCase cases[] = {
        {1, 4, false, false, false, {{{5610}, 1, 1}}},
        {5, 4, true, false, true, {{{5610}, 4, 4}, {{5614}, 1, 1}, {{5616}, 1, 1}}},
        {30, 4, false, false, false, {{{5610}, 8, 8}}},
        {13, 5, true, false, false, {{{5611}, 8, 8}, {{5615}, 1, 1}}},
        {10, 6, false, false, false, {{{5610, 5612}, 7, 7}}},
        {14, 7, false, false, false, {{{5613}, 4, 5}}},
        {15, 7, true, false, false, {{{5613}, 5, 6}, {{5614}, 1, 1}}},
        {19, 8, true, false, false, {{{5624}, 5, 6}, {{5625}, 1, 1}}},
        {20, 9, true, false, true, {{{5626}, 6, 8}, {{5627}, 1, 1}, {{5616}, 1, 1}}},
        {10, 10, false, false, false, {{{5628}, 1, 1}, {{5610, 5612}, 3, 4}}},
        {4, 11, false, false, true, {{{5617}, 4, 4}, {{5621}, 1, 1}}},
        {6, 12, true, false, false, {{{5617, 5618}, 6, 6}, {{5620}, 1, 1}}},
        {9, 12, false, false, false, {{{5617, 5618}, 6, 6}}},
        {2, 12, false, false, false, {{{5617, 5618}, 3, 3}}},
        {10, 13, true, false, true, {{{5618, 5619}, 3, 5}, {{5620}, 1, 1}, {{5621}, 1, 1}}},
        {10, 14, true, true, true, {{{5623}, 1, 1}, {{5629, 5630}, 1, 1}}},
        {10, 15, false, false, false, {{{5622}, 1, 1}}},
        {10, 3, true, true, true, {{{5629, 5630}, 1, 1}}},
        {10, 18, false, true, false, {{{5629, 5630}, 1, 1}}},
        {0, 4, true, true, true, {}},
    };
    // With a spread of 4 the enemies land between 16 and 24 on both axes, well inside the 48 by 48
    // world, so no cell has to be moved back from an edge.
    const Vec3 start{20.0f, 0.0f, 20.0f};
    // Far enough that no kamikaze is already at its goal.
    const Vec3 target{44.0f, 1.0f, 44.0f};
    for (const SquadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level);
        makeTerrain(48, 6, 48);
        planner->setLevel(c.level);
        planner->sendSquad(c.type, 4, c.leader, c.support, c.commander, start, target);
        const std::map<int32_t, int32_t> byType = enemiesByType();
        int32_t grouped = 0;
        for (const Group& g : c.groups) {
            int32_t n = 0;
            for (int32_t type : g.types) {
                auto it = byType.find(type);
                n += it == byType.end() ? 0 : it->second;
            }
            EXPECT_GE(n, g.min) << "first type " << g.types[0];
            EXPECT_LE(n, g.max) << "first type " << g.types[0];
            grouped += n;
        }
        // Each type belongs to at most one group per row, so the grouped sum equals the number of
        // enemies only if every enemy has an expected type.
        EXPECT_EQ(grouped, static_cast<int32_t>(enemies().size())) << "an enemy of an unexpected type";
        for (Enemy* enemy : enemies()) {
            EXPECT_EQ(enemy->team, 2);
            EXPECT_EQ(xyz(enemy->commandCell), xyz(target));
            EXPECT_EQ(enemy->commandFace, -1);
            EXPECT_EQ(enemy->getParent(), terrain);
            const Vec3 cell = enemy->getCellPosition();
            EXPECT_TRUE(std::fabs(cell.x - start.x) <= 4.0f && std::fabs(cell.z - start.z) <= 4.0f)
                << cell.x << " " << cell.z;
        }
    }
}

// Without a terrain nothing is spawned, so the count is the planner's own draws.
TEST_F(EnemyPlayerTest, ASquadsOwnDrawsByTypeAndLevel)
{
    // Where the kind is mixed, each member costs one draw: type 12 at level 6 has six members and
    // six draws. Type 13 needs 4 to 6 draws, which is one for the size and one for each of 3 to 5
    // members. Support costs one draw for its kind, while leader and commander of the ordinary
    // squads cost none.
    const struct {
        int32_t level;
        int32_t type;
        bool leader, support, commander;
        // Worked numbers for the line squads: at level 3 there are 2 draws for the line itself and
        // 2 for each of 19 enemies, which makes 40. From level 11 each enemy takes 3, so 95 is 2 +
        // 31 * 3.
        int32_t min, max;
    } cases[] = {
        {5, 4, false, false, false, 0, 0},  {5, 4, true, true, true, 1, 1},       {1, 6, false, false, false, 1, 1},
        {5, 6, false, false, false, 4, 4},  {12, 6, false, false, false, 8, 8},   {5, 7, false, false, false, 1, 1},
        {5, 8, true, false, false, 1, 1},   {25, 9, false, false, false, 1, 1},   {5, 10, false, false, false, 4, 5},
        {5, 11, true, false, true, 0, 0},   {3, 12, false, false, false, 3, 3},   {6, 12, false, false, false, 6, 6},
        {5, 13, false, false, false, 4, 6}, {5, 14, true, false, true, 0, 0},     {5, 15, false, false, false, 0, 0},
        {0, 6, true, true, true, 0, 0},
        // Line squads: direction, width, then per line enemy an offset and
        // its kind (and, from level 11, its strength); officers and support
        // from levels 13 and 16; commander and support one draw each.
        {3, 16, false, false, false, 40, 40}, {3, 16, true, false, false, 40, 40},
        {3, 17, false, true, true, 42, 42},   {11, 16, false, false, false, 95, 95},
        {13, 16, false, false, false, 110, 110}, {16, 16, false, false, false, 129, 129},
        {20, 16, false, false, false, 136, 136},
    };
    startTrace();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level);
        for (int32_t seed = 1; seed <= 6; ++seed) {
            planner->setDirections(-1, -1, -1, -1);
            planner->setLevel(c.level);
            // Must come after setLevel, whose draws for the directions would otherwise be counted
            // as the squad's.
            seedSyncedRandom(seed);
            clearSyncLog();
            planner->sendSquad(c.type, 4, c.leader, c.support, c.commander, Vec3{}, Vec3{});
            EXPECT_GE(srands, c.min);
            EXPECT_LE(srands, c.max);
            if (c.level < 1)
                EXPECT_TRUE(getSyncLog().empty());
            else
                EXPECT_EQ(getSyncLog(), (std::vector<std::string>{
                                            sendLine(c.type, 4, c.leader, c.support, c.commander, 0)}));
        }
    }
}

TEST_F(EnemyPlayerTest, AMassiveAttackComesInALineAlongOneEdge)
{
    makeTerrain(64, 6, 48);
    planner->setLevel(20);
    // Set after setLevel, which replaces the directions; at level 20 it would leave all four open
    // and the line could appear on any edge.
    planner->setDirections(0, -1, -1, -1);
    // The start cell passed here is the zero corner, yet the enemies are expected along the south
    // edge: a line squad takes its place from the direction and not from this argument.
    planner->sendSquad(16, 4, true, true, true, Vec3{}, Vec3{30.0f, 1.0f, 20.0f});
    const std::map<int32_t, int32_t> t = enemiesByType();
    const auto count = [&t](std::initializer_list<int32_t> types) {
        int32_t n = 0;
        for (int32_t type : types)
            n += t.count(type) ? t.at(type) : 0;
        return n;
    };
    EXPECT_EQ(count({5610, 5612, 5617, 5618}), 40);
    EXPECT_EQ(count({5614, 5620}), 4);
    EXPECT_EQ(count({5629, 5630}), 4) << "three from the line, one support";
    EXPECT_EQ(count({5616, 5621}), 1);
    // The groups above add up to 40 + 4 + 4 + 1 = 49, so no enemy of another type has slipped in.
    EXPECT_EQ(static_cast<int32_t>(enemies().size()), 49);
    float lowX = 64.0f, highX = 0.0f;
    for (Enemy* enemy : enemies()) {
        const Vec3 cell = enemy->getCellPosition();
        // The south edge is z = 47, and a spread of 3 reaches no further in than 44.
        EXPECT_GE(cell.z, 44.0f) << "south edge, spread 3";
        lowX = std::min(lowX, cell.x);
        highX = std::max(highX, cell.x);
        EXPECT_EQ(xyz(enemy->commandCell), xyz(Vec3{30.0f, 1.0f, 20.0f}));
    }
    EXPECT_LE(highX - lowX, 46.0f) << "at most 40 cells wide, spread 3 each side";
}

// Where the world is narrower than the line, the centre's bounds come high
// first; the draw still covers the same interval on every device and moves
// the generator like any other, so the same seed brings the same enemies.
TEST_F(EnemyPlayerTest, ANarrowWorldDrawsTheLineCentreLikeAWideOne)
{
    // Runs the same squad in a world of the given width and returns the enemy types in spawn
    // order, with the draw count in the last parameter. The seed is set after setLevel, so the
    // direction draws of level 3 don't shift the sequence.
    const auto lineTypes = [this](int32_t width, int32_t seed, int32_t& draws) {
        makeTerrain(width, 6, 40);
        planner->setLevel(3);
        planner->setDirections(1, -1, -1, -1);
        seedSyncedRandom(seed);
        planner->sendSquad(16, 4, false, false, false, Vec3{}, Vec3{5.0f, 1.0f, 20.0f});
        draws = srands;
        std::vector<int32_t> types;
        for (Enemy* enemy : enemies()) {
            types.push_back(enemy->objectType);
            const Vec3 cell = enemy->getCellPosition();
            EXPECT_TRUE(cell.x >= 0.0f && cell.x < static_cast<float>(width));
            EXPECT_LE(cell.z, 3.0f);
        }
        return types;
    };
    for (int32_t seed : {3, 8, 21}) {
        SCOPED_TRACE(seed);
        int32_t wideDraws = 0, narrowDraws = 0;
        const std::vector<int32_t> wide = lineTypes(64, seed, wideDraws);
        const std::vector<int32_t> narrow = lineTypes(10, seed, narrowDraws);
        EXPECT_EQ(wide.size(), 19u);
        // Equal lists in equal order show that both runs stayed in step. One draw more or less for
        // the centre would shift every later draw and change the kinds that follow.
        EXPECT_EQ(narrow, wide);
        EXPECT_EQ(narrowDraws, wideDraws);
    }
}

TEST_F(EnemyPlayerTest, NoSquadIsSentWhileTheEnemyCapIsReached)
{
    makeTerrain(24, 6, 24);
    startTrace();
    planner->setLevel(2);
    const Vec3 far{20.0f, 1.0f, 20.0f};
    // Constructing a character on the terrain is enough to register it there. The first one goes
    // to team 1, which leaves 49 on team 2, one below the cap of 50.
    for (int32_t i = 0; i < 50; ++i) {
        auto* stand = new TerrainCharacter(terrain);
        stand->team = i == 0 ? 1 : 2;
    }
    // 49 enemies: one more squad goes out.
    clearSyncLog();
    planner->sendSquad(4, 4, false, false, false, Vec3{}, far);
    EXPECT_EQ(getSyncLog().size(), 1u);
    // The cap is checked once before the squad and not for each enemy: the count is 49, the squad
    // goes out whole with three members, and the total ends at 52, above the cap.
    EXPECT_EQ(terrain->countCharacters(2), 52);

    const int32_t before = srands;
    clearSyncLog();
    planner->sendSquad(6, 4, true, true, true, Vec3{}, far);
    EXPECT_TRUE(getSyncLog().empty());
    // A refused squad leaves the generator as it was, even with all flags set.
    EXPECT_EQ(srands, before);
    EXPECT_EQ(terrain->countCharacters(2), 52);

    // The cap is the session's.
    gameState.enemyCap = 53;
    planner->sendSquad(14, 4, false, false, false, Vec3{}, far);
    EXPECT_EQ(terrain->countCharacters(2), 53);
}

TEST_F(EnemyPlayerTest, AtMostTwoPlannerDecoysAtATime)
{
    makeTerrain(24, 6, 24);
    opponent = planner;
    planner->setLevel(4);
    // The third send finds two decoys already counted and adds none.
    for (int32_t i = 0; i < 3; ++i)
        planner->sendSquad(15, 4, false, false, false, Vec3{}, Vec3{});
    std::vector<Enemy*> decoys = enemies();
    ASSERT_EQ(decoys.size(), 2u);
    EXPECT_EQ(planner->getDecoyCount(), 2);

    // A spawner block's decoy is not the planner's.
    Enemy* other = planner->spawnEnemy(5622, 0, Vec3{}, Vec3{});
    ASSERT_NE(other, nullptr);
    planner->onEnemyRemoved(other);
    EXPECT_EQ(planner->getDecoyCount(), 2);

    // Killed inside the turn, a decoy stops counting once.
    decoys[0]->kill();
    EXPECT_EQ(planner->getDecoyCount(), 1);
    // Reports the same enemy a second time, which must not take the count from 1 to 0, or a third
    // decoy could be sent while two still stand.
    planner->onEnemyRemoved(decoys[0]);
    EXPECT_EQ(planner->getDecoyCount(), 1);
    planner->sendSquad(15, 4, false, false, false, Vec3{}, Vec3{});
    EXPECT_EQ(planner->getDecoyCount(), 2);
    // Four and not three: two from the start, the one spawned directly and the one just sent. The
    // killed decoy is still in the terrain's list, because the terrain hasn't been updated since.
    EXPECT_EQ(enemiesByType()[5622], 4);
}

// ---- one enemy ----

TEST_F(EnemyPlayerTest, ASpawnedEnemyStandsNearItsStartWalkingToTheTarget)
{
    // Without a terrain the call returns null before any draw.
    EXPECT_EQ(planner->spawnEnemy(5610, 4, Vec3{}, Vec3{}), nullptr);
    EXPECT_EQ(srands, 0);

    makeTerrain(24, 6, 24);
    planner->setLevel(1);
    // The enemy's own construction draws, then the two scatter draws.
    const int32_t before = srands;
    // Measures what building such an enemy costs in draws, so that the expectation below doesn't
    // depend on a fixed figure that would change with the enemy class.
    Enemy* reference = createEnemy(terrain, 5617);
    const int32_t constructionDraws = srands - before;
    reference->release(1);

    std::set<float> xs;
    for (int32_t i = 0; i < 30; ++i) {
        const int32_t start = srands;
        // Alternates between two opposite corners, where part of the scatter would fall outside
        // the 24 by 24 world. The result must still lie within 0 to 23 on both axes.
        const Vec3 from = i % 2 ? Vec3{0.0f, 0.0f, 0.0f} : Vec3{23.0f, 0.0f, 23.0f};
        Enemy* enemy = planner->spawnEnemy(5617, i < 28 ? 4 : 0, from, Vec3{12.0f, 1.0f, 12.0f});
        ASSERT_NE(enemy, nullptr);
        // The two scatter draws are made even for the last two enemies, whose spread is 0, so the
        // count of draws doesn't depend on the spread.
        EXPECT_EQ(srands - start, constructionDraws + 2);
        EXPECT_EQ(enemy->objectType, 5617);
        EXPECT_EQ(enemy->getParent(), terrain);
        EXPECT_NE(std::find(terrain->characters.begin(), terrain->characters.end(), enemy), terrain->characters.end());
        EXPECT_EQ(xyz(enemy->commandCell), xyz(Vec3{12.0f, 1.0f, 12.0f}));
        const Vec3 cell = enemy->getCellPosition();
        const float reach = i < 28 ? 4.0f : 0.0f;
        EXPECT_LE(std::fabs(cell.x - from.x), reach);
        EXPECT_LE(std::fabs(cell.z - from.z), reach);
        EXPECT_TRUE(cell.x >= 0.0f && cell.x <= 23.0f && cell.z >= 0.0f && cell.z <= 23.0f);
        xs.insert(cell.x);
    }
    EXPECT_GT(xs.size(), 4u);
    // The survival mode marks the kind as met.
    EXPECT_FALSE(showTutorialOnce(5617, false));
    // The reverse case: in this mode spawning a kind leaves it unmarked, so the first question
    // about 5610 still returns true.
    gameState.gameMode = GameModeQuickstart;
    planner->spawnEnemy(5610, 4, Vec3{}, Vec3{});
    EXPECT_TRUE(showTutorialOnce(5610, false));
}

TEST_F(EnemyPlayerTest, HealthGrowsWithTheLevelAndShrinksOnTheEasierDifficulty)
{
    // The session level sets the easier difficulty's factor and the planner's level sets the
    // other, which is why two rows give them different values. In the rows from 21 to 41 the level
    // factor grows by a tenth per level above 20: 21 gives 1.1, 30 gives 2.0 and 41 gives 3.1. The
    // damage bonus is 0.025 for each level above 40, so 101 gives 61 * 0.025 = 1.525, and 400
    // stops at 3.
    const struct {
        int32_t difficulty;
        int32_t sessionLevel;
        int32_t plannerLevel;
        float easier; // factor of the difficulty, applied first
        float level;  // factor of the level
        float damageBonus;
    } cases[] = {
        {DifficultyNormal, 20, 20, 1.0f, 1.0f, 0.0f},     {DifficultyNormal, 21, 21, 1.0f, 1.1f, 0.0f},
        {DifficultyHard, 12, 21, 1.0f, 1.1f, 0.0f},       {DifficultyNormal, 41, 41, 1.0f, 3.1f, 0.025f},
        {DifficultyNormal, 101, 101, 1.0f, 9.1455f, 1.525f}, {DifficultyNormal, 400, 400, 1.0f, 78.0f, 3.0f},
        {DifficultyEasier, 9, 9, 0.5f, 1.0f, 0.0f},       {DifficultyEasier, 3, 3, 0.3f, 1.0f, 0.0f},
        {DifficultyEasier, 30, 30, 0.8f, 2.0f, 0.0f},     {DifficultyEasier, 2, 11, 0.3f, 1.0f, 0.0f},
    };
    makeTerrain(24, 6, 24);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << " e " << c.sessionLevel << " L " << c.plannerLevel);
        // The reference is made under the same difficulty and session level.
        difficulty = c.difficulty;
        currentLevel = c.sessionLevel;
        // Created without the planner, so it has the plain values for this difficulty and session
        // level. Whatever differs in the spawned enemy comes from the planner. The values are
        // copied out before the reference is released.
        Enemy* reference = createEnemy(terrain, 5610);
        ASSERT_NE(reference->weapon, nullptr);
        const float hp = reference->maxHp;
        const float damageFactor = reference->weapon->damageFactor;
        ASSERT_GT(hp, 0.0f);
        reference->release(1);

        planner->setLevel(c.plannerLevel);
        Enemy* enemy = planner->spawnEnemy(5610, 0, Vec3{}, Vec3{});
        ASSERT_NE(enemy, nullptr);
        float expected = hp;
        if (c.easier != 1.0f)
            expected *= c.easier;
        if (c.level != 1.0f)
            expected *= c.level;
        EXPECT_NEAR(enemy->maxHp, expected, expected * 1e-5f);
        EXPECT_EQ(enemy->hp, enemy->maxHp);
        // The bonus is compared as a difference because it is added to the damage factor, while
        // health is multiplied.
        EXPECT_NEAR(enemy->weapon->damageFactor - damageFactor, c.damageBonus, 1e-5f);
    }
}

// ---- the per-turn step ----

TEST_F(EnemyPlayerTest, PlannedActionsFireOnTheStepThatPassesTheirTime)
{
    startTrace();
    planner->addMessage(1, "Soon", 0.0f);
    // Exactly the level time of the first step: it waits for the second.
    planner->addSquad(1, 4, true, false, false, kStep);
    // Called after the actions are added, since it collects the level's actions from the plan as
    // it stands at that moment.
    planner->setLevel(1);
    // Sets the draw counter back to 0 after setLevel has drawn for the directions; the trace lines
    // below end in that counter.
    seedSyncedRandom(1);

    clearSyncLog();
    planner->update();
    EXPECT_EQ(getSyncLog(), (std::vector<std::string>{"do level action 0 -- 0"}));
    clearSyncLog();
    planner->update();
    EXPECT_EQ(getSyncLog(), (std::vector<std::string>{"do level action 1 -- 0", sendLine(4, 4, true, false, false, 0)}));

    // A level with planned actions has no random deployments.
    clearSyncLog();
    // 600 updates are 20 seconds, longer than the first wait before a random deployment in a level
    // without a plan.
    for (int32_t i = 0; i < 600; ++i)
        planner->update();
    EXPECT_TRUE(getSyncLog().empty());

    // An idle planner doesn't even advance its clock, so nothing comes due during a pause.
    planner->idle = true;
    const float time = planner->getLevelTime();
    planner->update();
    EXPECT_EQ(planner->getLevelTime(), time);
}

TEST_F(EnemyPlayerTest, LevelOneSendsTwentyTwoWarriorsFromItsOneSide)
{
    makeTerrain(40, 6, 32);
    startTrace();
    planner->planLevels();
    planner->setLevel(1);
    ASSERT_EQ(planner->getDirections().size(), 1u);
    const int32_t side = planner->getDirections()[0];

    std::vector<float> firedAt;
    // 3600 turns are 120 seconds, enough to pass the last squad at 106.
    for (int32_t turn = 0; turn < 3600; ++turn) {
        const size_t lines = linesStartingWith("do level action").size();
        planner->update();
        const size_t now = linesStartingWith("do level action").size();
        ASSERT_LE(now - lines, 1u);
        if (now > lines)
            firedAt.push_back(planner->getLevelTime());
    }
    ASSERT_EQ(firedAt.size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        const float time = 1.0f + 5.0f * static_cast<float>(i);
        // An action fires on the first step whose level time is greater than its own, so its time
        // lies less than one step behind, or exactly one. The small extra factor allows for the
        // rounding that builds up in the summed clock.
        EXPECT_LT(time, firedAt[i]) << i;
        EXPECT_GE(time, firedAt[i] - kStep * 1.001f) << i;
    }
    EXPECT_EQ(sentSquadTypes(), std::vector<int32_t>(22, 4));
    EXPECT_EQ(linesStartingWith("send enemy squad - 4, 4, 0, 0, 0 -- ").size(), 22u);
    EXPECT_EQ(enemiesByType(), (std::map<int32_t, int32_t>{{5610, 22}}));
    for (Enemy* enemy : enemies()) {
        const Vec3 cell = enemy->getCellPosition();
        // Only the planner is updated, so the enemies still stand where they were spawned. In a 40
        // by 32 world the south edge is z = 31 and the east edge x = 39; with a spread of 4 the
        // limits become 27 and 35, and 4 on the two low edges.
        switch (side) {
        case 0:
            EXPECT_GE(cell.z, 27.0f);
            break;
        case 1:
            EXPECT_LE(cell.z, 4.0f);
            break;
        case 2:
            EXPECT_GE(cell.x, 35.0f);
            break;
        default:
            EXPECT_LE(cell.x, 4.0f);
            break;
        }
        EXPECT_EQ(xyz(enemy->commandCell), xyz(Vec3{20.0f, 1.0f, 16.0f}));
    }
}

TEST_F(EnemyPlayerTest, NothingIsDeployedWithoutAStandingBarracksButTheClockRuns)
{
    startTrace();
    gameState.barracksGame = true;
    makeTerrain(24, 6, 24);
    Terrain* world = terrain;
    // The world is needed only to build the barracks. With no terrain the planner spawns nothing,
    // and the trace alone shows what it sent.
    planner->terrain = nullptr;
    planner->planLevels();
    planner->setLevel(1);
    // Two seconds cover the squad planned for second 1 but not the next one at 6, so a working
    // planner sends exactly one.
    for (int32_t i = 0; i < 60; ++i)
        planner->update();
    EXPECT_TRUE(getSyncLog().empty());
    EXPECT_NEAR(planner->getLevelTime(), 2.0f, 0.001f);

    barracks = new Barracks(world);
    currentBarracks = barracks;
    // A dead barracks must count like none, even though the global still points to it.
    barracks->dead = true;
    planner->setLevel(1);
    for (int32_t i = 0; i < 60; ++i)
        planner->update();
    EXPECT_TRUE(getSyncLog().empty());

    barracks->dead = false;
    // Starts the level over, so that the squad at second 1 is due again with the barracks
    // standing.
    planner->setLevel(1);
    for (int32_t i = 0; i < 60; ++i)
        planner->update();
    EXPECT_EQ(sentSquadTypes(), std::vector<int32_t>(1, 4));

    // Without a barracks to defend the planner needs none.
    gameState.barracksGame = false;
    currentBarracks = nullptr;
    planner->setLevel(1);
    clearSyncLog();
    for (int32_t i = 0; i < 60; ++i)
        planner->update();
    EXPECT_EQ(sentSquadTypes(), std::vector<int32_t>(1, 4));
}

struct DeployCase {
    int32_t mode;
    int32_t sessionLevel;
    int32_t players;
    // Base wait in seconds until the next deployment, before the addition for large deployments.
    float interval;
    int32_t mostSquads;
    int32_t extraFrom; // squads from which each adds 2 s
};

TEST_F(EnemyPlayerTest, RandomDeploymentsAndTheirIntervalsByModeAndLevel)
{
    // The two quickstart rows differ by 8 levels and 2 seconds, a quarter of a second per level.
    // The survival rows at 25 and 40 share the same 10 seconds, and a second co-op player shortens
    // the wait by 4.
    const DeployCase cases[] = {
        {GameModeSurvival, 5, 1, 14.75f, 2, 2},  {GameModeSurvival, 25, 1, 10.0f, 3, 2},
        {GameModeSurvival, 40, 1, 10.0f, 4, 2},  {GameModeCoOp, 5, 1, 8.75f, 2, 2},
        {GameModeCoOp, 5, 2, 4.75f, 2, 2},       {GameModeCoOp, 30, 1, 8.0f, 4, 2},
        {GameModeQuickstart, 2, 1, 14.5f, 3, 3}, {GameModeQuickstart, 10, 1, 12.5f, 4, 3},
    };
    startTrace();
    for (const DeployCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " e " << c.sessionLevel << " p " << c.players);
        gameState.gameMode = c.mode;
        currentLevel = c.sessionLevel;
        playersList.assign(static_cast<size_t>(c.players), PlayerRecord{});
        if (c.mode == GameModeQuickstart) {
            if (!barracks)
                barracks = new Barracks(makeTerrain(8, 4, 8));
            currentBarracks = barracks;
            // makeTerrain has just pointed the planner at the new terrain. Clearing that keeps
            // enemies from being built, so the draws remain the planner's own and the cap is never
            // reached over 60 seeds.
            planner->terrain = nullptr;
        }
        std::set<int32_t> seen;
        for (int32_t seed = 1; seed <= 60; ++seed) {
            // Planner level 40 has no planned actions, so random deployment takes over, and the
            // reset clock makes the first update deploy at once. The expected intervals follow the
            // session level, not this 40.
            planner->setLevel(40);
            seedSyncedRandom(seed);
            clearSyncLog();
            planner->update();
            int32_t n = 0;
            for (int32_t type : sentSquadTypes())
                n += type != 14 && type != 15;
            seen.insert(n);
            // For example, survival at level 5 with two squads waits 14.75 + 2 = 16.75 seconds,
            // which the trace prints as 17. Quickstart adds nothing for two squads but 4 seconds
            // for three.
            const float extra = n >= c.extraFrom ? static_cast<float>(2 * n - 2) : 0.0f;
            EXPECT_FLOAT_EQ(planner->getNextDeployTime(), c.interval + extra);
            const std::vector<std::string> deploy = linesStartingWith("deploy ");
            if (c.mode == GameModeQuickstart) {
                EXPECT_TRUE(deploy.empty());
                continue;
            }
            char expected[96];
            // The trailing 1 means that only the number of squads has been drawn when this line is
            // written; the types and flags come later.
            std::snprintf(expected, sizeof expected, "deploy %d squads for lvl %d, next at %.0f -- 1", n, c.sessionLevel,
                          static_cast<double>(c.interval + extra));
            ASSERT_EQ(deploy.size(), 1u);
            EXPECT_EQ(deploy[0], expected);
        }
        std::set<int32_t> all;
        for (int32_t n = 1; n <= c.mostSquads; ++n)
            all.insert(n);
        // The sets must be equal, so the seeds have to bring up every count from 1 to the maximum
        // and none above it.
        EXPECT_EQ(seen, all);

        // Nothing more until the next deployment time.
        clearSyncLog();
        // Stops just before the step that would reach the deployment time. Two updates follow
        // because the first may land exactly on that time without passing it.
        while (planner->getLevelTime() + kStep < planner->getNextDeployTime())
            planner->update();
        EXPECT_TRUE(sentSquadTypes().empty());
        planner->update();
        planner->update();
        EXPECT_FALSE(sentSquadTypes().empty());
    }
    currentBarracks = nullptr;
}

// The first squad of a deployment: the type from the first draw, then the
// flags in the order of the mode's table.
TEST_F(EnemyPlayerTest, ARandomSquadDrawsItsTypeThenItsFlags)
{
    struct Case {
        int32_t mode;
        int32_t e;
    };
    const Case cases[] = {{GameModeSurvival, 5},  {GameModeSurvival, 15},  {GameModeSurvival, 24},
                          {GameModeQuickstart, 2}, {GameModeQuickstart, 6}, {GameModeQuickstart, 9}};
    // The limits rise, the first one above r decides, and the list of types is one longer so that
    // its last entry takes the rest. With the first survival table, 0.6 is not below 0.25 or 0.5
    // but is below 0.7, which gives type 6; 0.95 gives type 8.
    const auto typeFor = [](float r, const std::vector<float>& below, const std::vector<int>& types) {
        for (size_t i = 0; i < below.size(); ++i)
            if (r < below[i])
                return types[i];
        return types.back();
    };
    startTrace();
    barracks = new Barracks(makeTerrain(8, 4, 8));
    planner->terrain = nullptr;
    std::set<int32_t> types;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " e " << c.e);
        gameState.gameMode = c.mode;
        currentLevel = c.e;
        currentBarracks = c.mode == GameModeQuickstart ? barracks : nullptr;
        const float e = static_cast<float>(c.e);
        for (int32_t seed = 1; seed <= 25; ++seed) {
            planner->setLevel(40);
            seedSyncedRandom(seed);
            clearSyncLog();
            planner->update();
            const std::vector<std::string> sent = linesStartingWith("send enemy squad - ");
            ASSERT_FALSE(sent.empty());

            // Replays the planner's draws from the same seed. The type draw comes before the flag
            // draws, and its value is kept in r until the table for the mode and level is chosen.
            seedSyncedRandom(seed);
            syncedRandomFloat(0.0f, 1.0f); // the squad count
            const float r = syncedRandomFloat(0.0f, 1.0f);
            // These defaults hold wherever a branch makes no draw for a flag. The leader is
            // therefore certain in survival from level 20 and in all quickstart branches, and
            // costs no draw there.
            bool leader = true, support = false, commander = false;
            int type;
            if (c.mode == GameModeSurvival && c.e < 10) {
                leader = syncedRandomChance(0.1f);
                type = typeFor(r, {0.25f, 0.5f, 0.7f, 0.9f}, {4, 11, 6, 12, 8});
            } else if (c.mode == GameModeSurvival && c.e < 20) {
                // In this branch support is drawn before the leader. At level 15 the chances are
                // 0.3, 0.525 and 0.075.
                support = syncedRandomChance(0.02f * e);
                leader = syncedRandomChance(0.035f * e);
                commander = syncedRandomChance(0.005f * e);
                type = typeFor(r, {0.15f, 0.3f, 0.5f, 0.7f, 0.8f, 0.95f}, {4, 11, 6, 12, 7, 8, 9});
            } else if (c.mode == GameModeSurvival) {
                support = syncedRandomChance(0.75f);
                commander = syncedRandomChance(0.15f);
                type = typeFor(r, {0.05f, 0.1f, 0.2f, 0.25f, 0.4f, 0.55f, 0.7f, 0.9f}, {4, 11, 6, 12, 7, 8, 9, 13, 10});
            } else if (c.e < 4) {
                support = syncedRandomChance(0.04f * e + 0.25f);
                type = typeFor(r, {0.1f, 0.2f, 0.4f, 0.6f, 0.75f, 0.95f}, {4, 11, 6, 12, 7, 8, 10});
            } else if (c.e < 8) {
                support = syncedRandomChance(0.05f * e + 0.25f);
                commander = syncedRandomChance(0.01f * e);
                type = typeFor(r, {0.075f, 0.15f, 0.35f, 0.55f, 0.65f, 0.75f, 0.85f, 0.925f},
                               {4, 11, 6, 12, 7, 8, 9, 13, 10});
            } else {
                support = syncedRandomChance(0.01f * e + 0.6f);
                commander = syncedRandomChance(0.01f * e + 0.1f);
                type = typeFor(r, {0.05f, 0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.75f, 0.85f}, {4, 11, 6, 12, 7, 8, 9, 13, 10});
            }
            // After the replay the counter holds the draws made up to the send: 3 for survival at
            // level 5 and 5 at level 15. A draw too many or too few therefore fails here even when
            // the type and flags happen to agree.
            EXPECT_EQ(sent[0], sendLine(type, 4, leader, support, commander, srands));
            types.insert(type);
        }
    }
    // The tables name nine types in all, so at most one may be missed.
    EXPECT_GE(types.size(), 8u) << "the seeds reach most squad types";
}

// ---- the session around it ----

TEST_F(EnemyPlayerTest, TheWorldLayerPointsThePlannerAtItsTerrain)
{
    // The environment isn't told about the planner; it has to find it through this global.
    opponent = planner;
    {
        auto* environment = new Environment();
        // Kept out of the fixture's terrain member, because the environment takes charge of it and
        // TearDown would otherwise release it again.
        auto* world = new Terrain(16, 4, 16);
        environment->setTerrain(world);
        EXPECT_EQ(planner->terrain, world);
        environment->setTerrain(nullptr);
        EXPECT_EQ(planner->terrain, nullptr) << "a released world is not kept";
        environment->release(1);
    }
    flushReleasedObjects();
}

// Built on the session's fixture because here the session creates the planner itself and the test
// only reads it through the global opponent.
class EnemyPlayerSessionTest : public GameSessionTest {};

TEST_F(EnemyPlayerSessionTest, EachResetMakesAnIdlePlannerWithTheFixedPlanAndTheCap)
{
    // A value unlike the usual one, so that the 50 expected below proves that starting a game sets
    // the cap again.
    gameState.enemyCap = 3;
    startNewGame(GameModeSurvival);
    ASSERT_NE(opponent, nullptr);
    EXPECT_TRUE(opponent->idle);
    EXPECT_EQ(opponent->getPlan().size(), 302u);
    EXPECT_EQ(opponent->getLevel(), currentLevel);
    EXPECT_EQ(gameState.enemyCap, 50);

    // Changing the session's level must reach the planner too: level 3 has 11 squads and 2
    // messages, hence 13 actions, and one direction.
    setCurrentLevel(3);
    EXPECT_EQ(opponent->getLevelActions().size(), 13u);
    EXPECT_EQ(opponent->getDirections().size(), 1u);

    startNewGame(GameModeArena);
    EXPECT_TRUE(opponent->getPlan().empty());
}

} // namespace
