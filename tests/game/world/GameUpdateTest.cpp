/*
 * Drives a game turn by turn through updateGame and checks what the turns do to levels, timers,
 * enemies, production, rewards and achievements. A turn is a thirtieth of a second. Most tests
 * start a game in some mode, push a global timer to just before a limit, run the few turns that
 * cross it and read the global state back. Others call completeWave, setCurrentLevel or
 * setAttackState directly where the clock does not matter. Since the state is global, tests depend
 * on the base fixture resetting it and set by hand what they need beyond that.
 */
#include <cmath>

#include "GameSessionTestFixture.h"
#include "HandBuiltWorld.h"
#include "game/blocks/Block.h"
#include "game/characters/TerrainCharacter.h"
#include "game/progress/Achievement.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/SyncLog.h"

namespace {

// An id that is not in the list reads as locked. A check that an achievement is still locked
// therefore means something only after createGameAchievements has filled the list, as SetUp does.
bool isAchievementUnlocked(int32_t id)
{
    const GameAchievement* achievement = findAchievement(id);
    return achievement != nullptr && achievement->unlocked != 0;
}

class GameUpdateTest : public GameSessionTest {
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        createGameAchievements();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the achievements go while the base fixture is
        // still up.
        clearAchievements();
        GameSessionTest::TearDown();
    }

    // A game of the mode on the game screen with its attack running.
    void startBattle(int32_t mode)
    {
        // The new game comes first because the lines after it adjust the state it sets up. The
        // game then passes through the build phase before the battle phase, and setAttackState(1)
        // comes last, so the opponent is no longer idle when the first turn runs.
        startNewGame(mode);
        gameState.chosenTerrainType = 0; // rare_green
        gameScreenShown = true;
        setGamePhase(GamePhaseBuild);
        setGamePhase(GamePhaseBattle);
        setAttackState(1);
    }

    static void runTurns(int32_t turns)
    {
        for (int32_t i = 0; i < turns; ++i)
            updateGame();
    }

    static TerrainCharacter* addCharacter(Terrain* terrain, int32_t team)
    {
        // Goes straight into the terrain's list without being spawned. The team is narrowed to a
        // signed byte, so callers must stay below 128.
        auto* character = new TerrainCharacter();
        character->terrain = terrain;
        character->team = static_cast<int8_t>(team);
        terrain->characters.push_back(character);
        return character;
    }

    // A block of the terrain's team lists, as placement registers it.
    static Block* addTeamBlock(Terrain* terrain, Block* block, int32_t team)
    {
        // Fills in the team and the team list but not the grid. A test that also wants the block
        // in a cell puts it there first with handbuilt::put.
        block->typeWord.team = static_cast<uint8_t>(team);
        terrain->blocksByTeam[team].push_back(block);
        return block;
    }

    // Turns run until the condition holds, at most limit.
    template <class Condition>
    static int32_t turnsUntil(Condition condition, int32_t limit)
    {
        // The condition is tested before each turn, so one that already holds gives 0. A result
        // equal to the limit can mean that it never held, which is why callers check for an upper
        // bound well below their limit.
        int32_t turns = 0;
        while (!condition() && turns < limit) {
            updateGame();
            ++turns;
        }
        return turns;
    }

    // Rounds instead of cutting off, so a product that lands just under a whole number, such as
    // 44.99999 for 1.5 seconds, still gives 45 turns.
    static int32_t turnsFor(float seconds) { return static_cast<int32_t>(std::lround(seconds * 30.0f)); }
};

// A production block holding a fixed amount until collected.
class ProducingBlock : public Block {
public:
    explicit ProducingBlock(Terrain* terrain) : Block(terrain, handbuilt::kBuilding)
    {
        // The base constructor gets an ordinary building type; the kind is overwritten afterwards,
        // so it alone marks this block as a producer next to a plain wall of the same type.
        typeWord.kind = BlockKindMining;
    }
    GameCurrencyAmount* collect(TerrainCharacter*) override
    {
        // Pays the same 100 gold on each call and counts the calls, so a test can tell one
        // collection from two even when the paid sum has been reduced.
        ++collected;
        auto* amount = new GameCurrencyAmount();
        amount->add("gold", 100);
        return amount;
    }
    int collected = 0;
};

TEST_F(GameUpdateTest, RunsOnlyOnTheGameScreenInPlayPhasesAndWhenNotPaused)
{
    // Phases 4, 5 and 6 count as play, 0 and 3 do not. The last two rows differ only in the
    // network game: a pause stops a local game, but a game shared with other players runs on.
    const struct {
        bool screen;
        int32_t phase;
        bool paused;
        bool networkGame;
        bool runs;
    } cases[] = {
        {true, 4, false, false, true},  {true, 5, false, false, true}, {true, 6, false, false, true},
        {true, 3, false, false, false}, {true, 0, false, false, false}, {false, 5, false, false, false},
        {true, 5, true, false, false},  {true, 5, true, true, true},
    };
    SessionTestNetwork network(1, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << c.phase << c.paused << c.networkGame);
        // The network is taken away before each new game and put back after it, so the rows start
        // alike and differ only in the values set below.
        setGameNetwork(nullptr);
        startNewGame(GameModeQuickstart);
        network.inGame = c.networkGame;
        setGameNetwork(&network);
        // An idle opponent's clock stands still even when it is updated, so without this the
        // opponent check would fail in the rows that run.
        opponent->idle = false;
        gameScreenShown = c.screen;
        gameState.gamePhase = c.phase;
        paused = c.paused;
        updateGame();
        EXPECT_EQ(opponent->getLevelTime() > 0.0f, c.runs);
        EXPECT_EQ(levelTimer > 0.0f, c.runs);
        // The flag is global and would otherwise carry over into the next row's startNewGame.
        paused = false;
    }
}

TEST_F(GameUpdateTest, TheTurnClockAdvancesOncePerUpdate)
{
    startBattle(GameModeQuickstart);
    EventCounter fired;
    // One second is 30 turns: the first 29 leave the call waiting, the ten paused turns add
    // nothing, and the single turn after them makes it fire.
    turnCalls().schedule(FunctorWrapper(&fired, &EventCounter::onEvent), new Event(1), 1.0f);
    runTurns(29);
    EXPECT_EQ(fired.count, 0);
    // Paused turns do not count.
    pauseGame();
    runTurns(10);
    unpauseGame();
    EXPECT_EQ(fired.count, 0);
    runTurns(1);
    EXPECT_EQ(fired.count, 1);

    // A new game starts with none of the old game's calls.
    turnCalls().schedule(FunctorWrapper(&fired, &EventCounter::onEvent), new Event(1), 0.5f);
    // The call scheduled above was due after 15 turns, so running 30 in the new game shows that it
    // was dropped and not merely delayed.
    startBattle(GameModeQuickstart);
    runTurns(30);
    EXPECT_EQ(fired.count, 1);
}

TEST_F(GameUpdateTest, EachUpdateTracesItsStepsWithTheDrawCount)
{
    SessionTestNetwork network(1, {2});
    network.inGame = true;
    setGameNetwork(&network);
    startBattle(GameModeQuickstart);
    setSyncLogging(true);
    setSyncLogLineLimit(3000);
    clearSyncLog();
    // Seeded after the battle has started, so draws made during the start do not matter. The two
    // draws that follow bring the draw count to 2 before the traced turn.
    seedSyncedRandom(5);
    syncedRandomInt(0, 9);
    syncedRandomInt(0, 9);
    updateGame();
    // The lines are copied out before the log is cleared.
    std::vector<std::string> lines = getSyncLog();
    setSyncLogging(false);
    clearSyncLog();
    // Both the order of the steps and the number count. The 2 on each line shows that neither of
    // the first two steps drew a synced number before the next one was traced.
    EXPECT_EQ(lines, (std::vector<std::string>{"projectiles update - 2", "opponent update - 2", "timer update - 2"}));
}

TEST_F(GameUpdateTest, LevelLimitsAndOpponentLevelsByMode)
{
    // In mode 0 the limit stays at 120 seconds up to level 20, then grows by ten seconds a level
    // and stops at 240: level 31 gives 120 + 11 * 10 = 230. The opponent's level equals the level
    // there, while in the rows of modes 1 to 3 it is nine higher, so level 4 gives 13. Levels
    // below 1 are raised to 1.
    const struct {
        int32_t mode;
        int32_t level;
        int32_t expectedLevel;
        float limit;
        int32_t opponentLevel;
    } cases[] = {
        {0, 0, 1, 120.0f, 1},    {0, 20, 20, 120.0f, 20}, {0, 21, 21, 130.0f, 21}, {0, 31, 31, 230.0f, 31},
        {0, 32, 32, 240.0f, 32}, {0, 50, 50, 240.0f, 50}, {1, 4, 4, 120.0f, 13},   {2, -3, 1, 0.0f, 10},
        {3, 2, 2, 60.0f, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " level " << c.level);
        startNewGame(c.mode);
        // Timer and loot get values other than their empty state first, so that a reset by
        // setCurrentLevel can be seen.
        levelTimer = 5.0f;
        getWaveLoot().add("gold", 3);
        setCurrentLevel(c.level);
        EXPECT_EQ(currentLevel, c.expectedLevel);
        EXPECT_EQ(levelTimeLimit, c.limit);
        EXPECT_EQ(levelTimer, 0.0f);
        EXPECT_EQ(opponent->getLevel(), c.opponentLevel);
        // Only the modes with endless attacks empty the loot with a new level.
        EXPECT_EQ(getWaveLoot().isEmpty(), c.mode != GameModeSurvival);
    }

    // The arena's match clock keeps running across levels.
    startNewGame(GameModeArena);
    levelTimer = 5.0f;
    setCurrentLevel(3);
    EXPECT_EQ(levelTimeLimit, 180.0f);
    EXPECT_EQ(levelTimer, 5.0f);
    EXPECT_EQ(opponent->getLevel(), 0);
}

TEST_F(GameUpdateTest, LevelChangesAreAnnouncedOnlyInTheBattlePhase)
{
    GameEventCount levels(GameEventLevelChanged);
    startNewGame(GameModeQuickstart);
    setCurrentLevel(2);
    EXPECT_EQ(levels.count(), 0);
    // Assigned directly instead of through setGamePhase, so nothing that entering a phase does can
    // add to the count.
    gameState.gamePhase = GamePhaseBattle;
    setCurrentLevel(3);
    EXPECT_EQ(levels.count(), 1);
}

TEST_F(GameUpdateTest, ASurvivalWaveWithoutEnemiesCompletesASecondAfterItsLimit)
{
    ScoreRecordingNetwork network;
    setGameNetwork(&network);
    startBattle(GameModeSurvival);
    SessionWorld world;
    EXPECT_FALSE(opponent->idle);
    // Half a second is 15 turns. The bounds below leave two turns of room for rounding in the
    // summed turn length and for the turn that notices the limit.
    levelTimer = levelTimeLimit - 0.5f;

    // Half a second of attack, then the limit stops the squads.
    int32_t attackTurns = turnsUntil([] { return opponent->idle; }, 100);
    EXPECT_GE(attackTurns, 15);
    EXPECT_LE(attackTurns, 17);
    EXPECT_EQ(levelTimer, levelTimeLimit);
    EXPECT_EQ(waveIdleTimer, 30.0f);
    // The wave ends one second of turns later.
    int32_t endTurns = turnsUntil([] { return currentLevel == 2; }, 100);
    EXPECT_GE(endTurns, 30);
    EXPECT_LE(endTurns, 32);

    // The next level waits for the player to start the attack.
    EXPECT_EQ(gameState.attackState, 0);
    EXPECT_EQ(levelTimer, 0.0f);
    // The delay is back at its full length, ready for the next wave.
    EXPECT_EQ(waveEndDelay, 1.0f);
    // The best level is the one completed, not the one now waiting to start.
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyNormal), 1);
    // Base level 1 pays 125 gold; the first levels one rare mineral.
    EXPECT_EQ(getCurrencyAmount("gold", -1), 150 + 125);
    EXPECT_EQ(getCurrencyAmount("rare_green", -1), 1);
    EXPECT_GE(getPlayerSaveCount(), 1);
    ASSERT_EQ(network.scores.size(), 1u);
    // The reported score is the level just reached, 2, although the best level is recorded as 1.
    EXPECT_EQ(network.scores[0], std::make_pair(2, std::string("grp.CINDER_ROLLING_HILLS_SURVIVAL")));
    runTurns(turnsFor(10.0f));
    EXPECT_EQ(currentLevel, 2);
    EXPECT_EQ(levelTimer, 0.0f);
}

TEST_F(GameUpdateTest, AWaveReachedAfterTheGameIsOverPaysNothingMore)
{
    ScoreRecordingNetwork network;
    setGameNetwork(&network);
    for (int32_t mode : {GameModeSurvival, GameModeQuickstart, GameModeCoOp}) {
        SCOPED_TRACE(mode);
        startBattle(mode);
        setGamePhase(GamePhaseGameOver);
        // Scores, saves and gold are taken as they stand after the phase change, so whatever
        // entering the game-over phase pays, saves or reports is not counted against the turns
        // below.
        network.scores.clear();
        int32_t saves = getPlayerSaveCount();
        int32_t gold = getCurrencyAmount("gold", -1);
        // The time limit is reached and the end delay used up, which leaves the game-over phase as
        // the reason why no wave completes.
        levelTimer = levelTimeLimit;
        waveEndDelay = 0.0f;
        runTurns(turnsFor(3.0f));
        EXPECT_EQ(currentLevel, 1);
        EXPECT_TRUE(getGameRewards().isEmpty());
        EXPECT_TRUE(getWaveBonus().isEmpty());
        EXPECT_EQ(getCurrencyAmount("gold", -1), gold);
        EXPECT_EQ(getPlayerSaveCount(), saves);
        EXPECT_TRUE(network.scores.empty());
    }
}

TEST_F(GameUpdateTest, SurvivalEnemiesThatStopActingDieAfterThirtySeconds)
{
    startBattle(GameModeSurvival);
    SessionWorld world;
    // Of these four, only the team 2 character is counted in enemiesAlive. The thirty-second limit
    // reaches further and also ends team 7, but spares team 0 and the local team.
    TerrainCharacter* enemy = addCharacter(world.terrain, 2);
    TerrainCharacter* stranger = addCharacter(world.terrain, 7);
    TerrainCharacter* neutral = addCharacter(world.terrain, 0);
    TerrainCharacter* ours = addCharacter(world.terrain, gameState.localTeam);
    levelTimer = levelTimeLimit;

    runTurns(turnsFor(15.0f));
    EXPECT_EQ(enemiesAlive, 1);
    EXPECT_EQ(localTeamCharacters, 1);
    // An enemy acting keeps the wave going.
    resetWaveIdleTimer();
    // Fifteen seconds had already passed, so without the reset the enemy would die halfway through
    // these 29.
    runTurns(turnsFor(29.0f));
    EXPECT_FALSE(enemy->dead);
    EXPECT_EQ(currentLevel, 1);
    // This brings the time since the reset to 30.5 seconds, half a second past the limit. The
    // enemies are dead, but the end delay still holds the level at 1.
    runTurns(turnsFor(1.5f));
    EXPECT_TRUE(enemy->dead);
    EXPECT_TRUE(stranger->dead);
    EXPECT_FALSE(neutral->dead);
    EXPECT_FALSE(ours->dead);
    EXPECT_EQ(currentLevel, 1);
    // Half a second of the delay has gone by already, so one more second is enough to complete the
    // wave.
    runTurns(turnsFor(1.0f));
    EXPECT_EQ(currentLevel, 2);
}

TEST_F(GameUpdateTest, QuickstartLevelsCompleteWhileTheAttackGoesOn)
{
    ScoreRecordingNetwork network;
    setGameNetwork(&network);
    startBattle(GameModeQuickstart);
    battleTime = 300.4f;
    // One turn adds about 0.033, which gives 120.02 and passes the limit. The level still changes
    // only on the turn after that.
    levelTimer = 119.99f;
    runTurns(1);
    EXPECT_EQ(currentLevel, 1);
    runTurns(1);
    EXPECT_EQ(currentLevel, 2);
    EXPECT_EQ(gameState.attackState, 1);
    EXPECT_FALSE(opponent->idle);
    // Nine above the new level 2.
    EXPECT_EQ(opponent->getLevel(), 11);
    EXPECT_EQ(getGameRewards().get("rare_green"), 1);
    ASSERT_EQ(network.scores.size(), 1u);
    // The score here is the battle time in whole seconds: 300.4 plus two turns is still 300.
    EXPECT_EQ(network.scores[0], std::make_pair(300, std::string("default")));

    // Rewards grow with the level, three at most.
    for (int32_t level : {4, 9, 20}) {
        getGameRewards().clear();
        // Set directly and not through setCurrentLevel, so nothing but completeWave acts on the
        // level. Levels 4, 9 and 20 give 1, 2 and 5, and the last is cut to 3.
        currentLevel = level;
        completeWave();
        EXPECT_EQ(getGameRewards().get("rare_green"), std::min(level / 5 + 1, 3)) << level;
    }
}

TEST_F(GameUpdateTest, QuickstartTimeAchievementsAreCheckedAsEachSecondPasses)
{
    startBattle(GameModeQuickstart);
    // One turn takes the time from 599.99 to about 600.02, across a whole second, and that
    // crossing triggers the check.
    battleTime = 599.99f;
    runTurns(1);
    EXPECT_TRUE(isAchievementUnlocked(7));
    EXPECT_FALSE(isAchievementUnlocked(8));

    // Past the target but within a second: not checked yet.
    battleTime = 1200.5f;
    runTurns(1);
    EXPECT_FALSE(isAchievementUnlocked(8));
    // From 1200.98 the turn crosses into second 1201. The target was passed earlier, so the check
    // must accept a time beyond it as well.
    battleTime = 1200.98f;
    runTurns(1);
    EXPECT_TRUE(isAchievementUnlocked(8));

    difficulty = DifficultyHard;
    // The turn crosses 3600 seconds, yet on the hard difficulty the achievement stays locked.
    battleTime = 3599.99f;
    runTurns(1);
    EXPECT_FALSE(isAchievementUnlocked(9));

    // Battle time counts only while the attack runs.
    setAttackState(0);
    battleTime = 10.0f;
    runTurns(3);
    EXPECT_EQ(battleTime, 10.0f);
}

TEST_F(GameUpdateTest, TheArenaMatchEndsOnceAfterItsTime)
{
    startNewGame(GameModeArena);
    gameState.chosenTerrainType = 0;
    gameScreenShown = true;
    setGamePhase(GamePhaseBuild);
    // In the arena the attack already runs on entering the build phase; no call to setAttackState
    // is needed.
    ASSERT_EQ(gameState.attackState, 1);
    addPlayerStat(getPlayerRecord(-1)->playerNumber, "player_kills", 4.0f);
    levelTimer = 179.99f;
    runTurns(1);
    EXPECT_TRUE(matchOver);
    // Four kills pay 5 here, against the base reward of 1 that the next game pays.
    EXPECT_EQ(getGameRewards().get("rare_green"), 5);
    // Thirty more turns must neither move the clock nor pay again, although the timer still stands
    // past the limit.
    float timer = levelTimer;
    runTurns(30);
    EXPECT_EQ(levelTimer, timer);
    EXPECT_EQ(getGameRewards().get("rare_green"), 5);

    // A kill count that is no number pays the base reward.
    startNewGame(GameModeArena);
    gameState.chosenTerrainType = 0;
    // A NaN has no defined conversion to an integer, so the kill count has to be recognised as
    // unusable before a reward is worked out from it.
    addPlayerStat(getPlayerRecord(-1)->playerNumber, "player_kills", std::nanf(""));
    completeWave();
    EXPECT_EQ(getGameRewards().get("rare_green"), 1);

    // A map-building arena game has no match clock.
    startNewGame(GameModeArena);
    // The start type is set before the build phase, because entering that phase is what starts the
    // attack in the arena game above.
    setStartType(StartTypeMapBuilding);
    gameScreenShown = true;
    setGamePhase(GamePhaseBuild);
    runTurns(30);
    EXPECT_EQ(levelTimer, 0.0f);
}

TEST_F(GameUpdateTest, ProductionRunsWhileAnAttackRunsOrAlwaysInSandbox)
{
    for (int32_t mode : {GameModeSurvival, GameModeCoOp, GameModeSandbox}) {
        SCOPED_TRACE(mode);
        startNewGame(mode);
        gameScreenShown = true;
        setGamePhase(GamePhaseBuild);
        // Set by hand so that the result does not depend on what starting the mode did to the
        // flag. Production follows the opponent's idle flag here; the attack state is not touched.
        opponent->idle = true;
        runTurns(1);
        bool expected = mode == GameModeSandbox;
        EXPECT_EQ(gameState.miningRuns, expected);
        EXPECT_EQ(lumberRuns, expected);
        EXPECT_EQ(gameState.foodGrows, expected);
        opponent->idle = false;
        runTurns(1);
        EXPECT_TRUE(gameState.miningRuns && lumberRuns && gameState.foodGrows);
    }
}

TEST_F(GameUpdateTest, StoppingTheAttackEndsTheEnemiesAndRepairsTheSandbox)
{
    startNewGame(GameModeSandbox);
    SessionWorld world;
    gameScreenShown = true;
    GameEventCount attacks(GameEventAttackChanged);

    // Leftovers of an earlier attack, given values that differ from a fresh start so that their
    // reset can be seen.
    battleTime = 50.0f;
    totalKills = 4;
    currentLevel = 6;
    getWaveLoot().add("gold", 9);
    setAttackState(1);
    // Starting an attack that already runs changes nothing, so the event count stays at 1.
    setAttackState(1);
    EXPECT_EQ(attacks.count(), 1);
    EXPECT_FALSE(opponent->idle);
    EXPECT_EQ(currentLevel, 1);
    EXPECT_EQ(battleTime, 0.0f);
    EXPECT_EQ(totalKills, 0);
    EXPECT_TRUE(getWaveLoot().isEmpty());

    TerrainCharacter* enemy = addCharacter(world.terrain, 2);
    TerrainCharacter* ours = addCharacter(world.terrain, gameState.localTeam);
    ours->maxHp = 200.0f;
    ours->hp = 20.0f;
    currentLocalCharacter = ours;
    Block* wall = handbuilt::put(*world.terrain, handbuilt::kBuilding, 1, 1, 1, gameState.localTeam);
    addTeamBlock(world.terrain, wall, gameState.localTeam);
    wall->hp = 1.0f;
    // A damaged block of team 2 next to the player's own: the repair must leave it at 1 hit point.
    Block* theirs = handbuilt::put(*world.terrain, handbuilt::kBuilding, 2, 1, 1, 2);
    addTeamBlock(world.terrain, theirs, 2);
    theirs->hp = 1.0f;

    setAttackState(0);
    EXPECT_EQ(attacks.count(), 2);
    EXPECT_TRUE(opponent->idle);
    EXPECT_TRUE(enemy->dead);
    EXPECT_FALSE(ours->dead);
    EXPECT_EQ(ours->hp, 200.0f);
    EXPECT_EQ(wall->hp, wall->maxHp);
    EXPECT_EQ(theirs->hp, 1.0f);
}

TEST_F(GameUpdateTest, ASurvivalWaveRepairsTheFortressAndGathersItsProduction)
{
    startNewGame(GameModeSurvival);
    SessionWorld world;
    gameScreenShown = true;
    gameState.chosenTerrainType = 0;
    gameState.gamePhase = GamePhaseBattle;
    gameState.baseLevel = 3;

    Block* wall = handbuilt::put(*world.terrain, handbuilt::kBuilding, 1, 1, 1, gameState.localTeam);
    addTeamBlock(world.terrain, wall, gameState.localTeam);
    // The wall stands both in the grid and in the team list, while the mine below is only in the
    // team list. That is enough for the wave to collect from it.
    wall->hp = 1.0f;
    auto* mine = new ProducingBlock(world.terrain);
    addTeamBlock(world.terrain, mine, gameState.localTeam);

    // From level 16 on the gathered production loses a twentieth.
    currentLevel = 16;
    completeWave();
    EXPECT_EQ(wall->hp, wall->maxHp);
    EXPECT_EQ(mine->collected, 1);
    // 100 gold less a twentieth, 5, leaves 95.
    EXPECT_EQ(getWaveLoot().get("gold"), 95);
    // Loot, a base-level-3 bonus of 250 and min(16 / 5 + 1, 3) rare minerals.
    EXPECT_EQ(getCurrencyAmount("gold", -1), 150 + 95 + 250);
    EXPECT_EQ(getCurrencyAmount("rare_green", -1), 3);
    EXPECT_EQ(currentLevel, 17);
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyNormal), 16);
    EXPECT_TRUE(isAchievementUnlocked(3));
    EXPECT_FALSE(isAchievementUnlocked(5));

    // Easier waves pay fewer rare minerals and unlock nothing; a lower level
    // keeps the best one.
    createGameAchievements();
    difficulty = DifficultyEasier;
    getWaveLoot().clear();
    getWaveBonus().clear();
    currentLevel = 12;
    completeWave();
    // Level 12 would give 12 / 5 + 1 = 3 minerals by the formula above; this difficulty pays 2.
    EXPECT_EQ(getCurrencyAmount("rare_green", -1), 3 + 2);
    EXPECT_FALSE(isAchievementUnlocked(3));
    // Best levels are kept for each difficulty, so 12 here does not touch the 16 reached on
    // normal.
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyEasier), 12);
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyNormal), 16);

    // Without a base level there is no gold bonus.
    world.terrain->blocksByTeam.clear();
    gameState.baseLevel = 0;
    int32_t gold = getCurrencyAmount("gold", -1);
    getWaveLoot().clear();
    getWaveBonus().clear();
    completeWave();
    EXPECT_EQ(getCurrencyAmount("gold", -1), gold);
    // The mine was never put in a grid cell and the team lists were emptied above, so the test
    // deletes it itself.
    delete mine;
}

// The wave achievements count the wave just completed, not the next one.
TEST_F(GameUpdateTest, WaveAchievementsUnlockWhenTheirWaveIsCompletedOnNormal)
{
    struct Case {
        int32_t difficulty, completed;
        bool unlocked;
    };
    // Wave 10 on normal is the first that unlocks achievement 3. Wave 30 on hard is well past that
    // number, so it is the difficulty that keeps it locked there.
    for (Case c : {Case{DifficultyNormal, 9, false}, Case{DifficultyNormal, 10, true},
                   Case{DifficultyEasier, 10, false}, Case{DifficultyHard, 30, false}}) {
        createGameAchievements();
        startNewGame(GameModeSurvival);
        SessionWorld world;
        gameState.gamePhase = GamePhaseBattle;
        // Set after startNewGame, so the row's difficulty is the one in force when the wave
        // completes.
        difficulty = c.difficulty;
        currentLevel = c.completed;
        completeWave();
        EXPECT_EQ(isAchievementUnlocked(3), c.unlocked) << c.difficulty << " " << c.completed;
        EXPECT_FALSE(isAchievementUnlocked(4));
    }
}

TEST_F(GameUpdateTest, TheEnemySideIdlesUntilAnAttackAndRestartsItsClockEachLevel)
{
    EnemyPlayer* enemy = new EnemyPlayer(4);
    EXPECT_EQ(enemy->getLevel(), 4);
    enemy->update();
    enemy->idle = true;
    enemy->update();
    // Two updates but one turn of time: the first ran while the enemy was active, the second while
    // it was idle.
    EXPECT_FLOAT_EQ(enemy->getLevelTime(), 1.0f / 30.0f);
    enemy->setLevel(9);
    EXPECT_EQ(enemy->getLevel(), 9);
    EXPECT_EQ(enemy->getLevelTime(), 0.0f);
    enemy->release(1);
}

} // namespace
