/*
 * Exercises the global game session: resets, mode presets, phase changes, pausing, the player list
 * with its values and statistics, starting money, leaderboard ids and game over. The state under
 * test is global, so the tests call startNewGame() to apply a mode's preset and then read the
 * globals back. Tests that need several players in the list install a network before starting the
 * game, because the list is built from it during the start. Event counters show how often a change
 * is announced, which catches repeated or missing notifications.
 */
#include <cstring>

#include "GameSessionTestFixture.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"

namespace {

TEST_F(GameSessionTest, ObjectIdsRestartAtAHundredOnEveryReset)
{
    startNewGame(GameModeSurvival);
    // The counter belongs to the game, not to a phase: it runs on to 102 across two phase changes
    // and falls back to 100 on a reset. An id is therefore unique only between two resets.
    EXPECT_EQ(nextObjectId(), 100);
    EXPECT_EQ(nextObjectId(), 101);
    setGamePhase(GamePhaseBuild);
    setGamePhase(GamePhaseBattle);
    EXPECT_EQ(nextObjectId(), 102);
    resetGame(false);
    EXPECT_EQ(nextObjectId(), 100);
    EXPECT_EQ(gameState.gamePhase, GamePhaseReset);
    // The reset value -1 differs from the 0 and 1 that the phase changes set later.
    EXPECT_EQ(gameState.attackState, -1);
}

// One row per game mode. Some columns stand for several globals: restore covers characters and
// barracks, arenaFlags covers three switches, and barracksGame also covers noEdgeBuilding,
// botsAllowed and ownModsApply. A mode that sets these apart needs new columns.
struct PresetCase {
    int32_t mode;
    int32_t baseLevel;
    bool compass, freeBuild, unlimited, floating, modeMaps, restore;
    float respawn, miningFactor;
    bool barracksGame, destructible;
    int32_t fixedLevel;
    float healthFactor;
    bool arenaFlags;
    bool mining, lumber, food;
};

TEST_F(GameSessionTest, EachModeAppliesItsPresetOverTheDefaults)
{
    // The rows follow the mode numbers: 0 Survival, 1 Quickstart, 2 Sandbox, 3 Co-Op, 4 Arena.
    const PresetCase cases[] = {
        {0, 1, true, false, false, false, false, true, -1.0f, 1.0f, true, true, -1, 1.0f, false, false, false, false},
        {1, 3, true, false, false, false, false, false, -1.0f, 1.0f, true, true, -1, 1.0f, false, false, false, false},
        {2, 3, false, true, true, true, false, false, -1.0f, 1.0f, true, true, -1, 1.0f, false, false, false, true},
        {3, 3, true, false, false, false, true, false, 60.0f, 0.5f, true, true, -1, 1.0f, false, true, true, true},
        {4, 3, false, false, true, true, true, false, 0.0f, 1.0f, false, false, 1, 0.5f, true, false, false, true},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Start from the most different mode so that every flag has to be reset.
        startNewGame(c.mode == GameModeArena ? GameModeSandbox : GameModeArena);
        startNewGame(c.mode);
        EXPECT_EQ(gameState.gameMode, c.mode);
        EXPECT_EQ(gameState.startType, -1);
        EXPECT_EQ(gameState.baseLevel, c.baseLevel);
        EXPECT_EQ(showMiniMapCompass, c.compass);
        EXPECT_EQ(freeBuild, c.freeBuild);
        // Unlimited resources show in two places, resource mode 2 and the cost override, and the
        // two have to agree.
        EXPECT_EQ(resourceMode == 2, c.unlimited);
        EXPECT_EQ(isCostOverride(), c.unlimited);
        EXPECT_EQ(floatingBlocksDefault, c.floating);
        EXPECT_EQ(floatingBlocks, c.floating);
        EXPECT_EQ(buildsModeMaps, c.modeMaps);
        EXPECT_EQ(restoreCharacterHealth, c.restore);
        EXPECT_EQ(restoreBarracks, c.restore);
        EXPECT_EQ(gameState.respawnDelay, c.respawn);
        EXPECT_EQ(gameState.miningIntervalFactor, c.miningFactor);
        EXPECT_EQ(gameState.barracksGame, c.barracksGame);
        EXPECT_EQ(gameState.noEdgeBuilding, c.barracksGame);
        EXPECT_EQ(gameState.botsAllowed, c.barracksGame);
        EXPECT_EQ(gameState.ownModsApply, c.barracksGame);
        EXPECT_EQ(gameState.destructibleTerrain, c.destructible);
        EXPECT_EQ(gameState.fixedCharacterLevel, c.fixedLevel);
        EXPECT_EQ(gameState.characterHealthFactor, c.healthFactor);
        EXPECT_EQ(hidePowerCounter, c.arenaFlags);
        EXPECT_EQ(randomStartPositions, c.arenaFlags);
        EXPECT_EQ(quitInsteadOfPause, c.arenaFlags);
        EXPECT_EQ(gameState.miningRuns, c.mining);
        EXPECT_EQ(lumberRuns, c.lumber);
        EXPECT_EQ(gameState.foodGrows, c.food);
        EXPECT_EQ(currentLevel, 1);
        EXPECT_EQ(gameState.hudTool, 13);
        ASSERT_NE(opponent, nullptr);
        EXPECT_TRUE(opponent->idle);
    }
}

TEST_F(GameSessionTest, MapBuildingStartTypeChangesArenaAndCoOpRules)
{
    startNewGame(GameModeArena);
    // The start type is applied on top of the mode's preset. In the arena it turns free building
    // on and the three arena switches off, while the cost override stays on.
    setStartType(StartTypeMapBuilding);
    EXPECT_EQ(gameState.startType, 2);
    EXPECT_TRUE(freeBuild);
    EXPECT_TRUE(isCostOverride());
    EXPECT_FALSE(quitInsteadOfPause);
    EXPECT_FALSE(hidePowerCounter);
    EXPECT_FALSE(randomStartPositions);
    // Still the arena's combat rules.
    EXPECT_EQ(gameState.fixedCharacterLevel, 1);
    EXPECT_FALSE(gameState.destructibleTerrain);

    startNewGame(GameModeCoOp);
    EXPECT_TRUE(showMiniMapCompass);
    setStartType(StartTypeMapBuilding);
    EXPECT_FALSE(showMiniMapCompass);
    // Free building comes with map building in the arena only; in Co-Op the start type hides the
    // compass and leaves building restricted.
    EXPECT_FALSE(freeBuild);

    // A reset keeps the start type and applies it again.
    resetGame(false);
    EXPECT_EQ(gameState.startType, 2);
    EXPECT_FALSE(showMiniMapCompass);
}

TEST_F(GameSessionTest, NewSetUpClearsTheChoicesOfThePreviousGame)
{
    startNewGame(GameModeSurvival);
    difficulty = DifficultyHard;
    gameState.chosenTerrainType = 4;
    gameState.chosenBotId = 301;
    christmasTheme = true;
    // The argument tells a restart from a new set-up: false keeps the player's choices for another
    // round, true puts them back to normal difficulty, no theme and -1 for nothing chosen.
    resetGame(false);
    EXPECT_EQ(difficulty, DifficultyHard);
    EXPECT_EQ(gameState.chosenTerrainType, 4);
    EXPECT_EQ(gameState.chosenBotId, 301);
    EXPECT_TRUE(christmasTheme);
    resetGame(true);
    EXPECT_EQ(difficulty, DifficultyNormal);
    EXPECT_EQ(gameState.chosenTerrainType, -1);
    EXPECT_EQ(gameState.chosenBotId, -1);
    EXPECT_FALSE(christmasTheme);
}

TEST_F(GameSessionTest, PhaseChangesStartAndStopTheAttack)
{
    GameEventCount phases(GameEventPhaseChanged);
    GameEventCount attacks(GameEventAttackChanged);

    // Without a barracks the build phase moves straight on to the battle:
    // the nested change and the outer one both announce themselves.
    startNewGame(GameModeArena);
    // The counters run from their construction, so they are zeroed after startNewGame() to keep
    // the events of the reset out of the counts.
    phases.zero();
    setGamePhase(GamePhaseBuild);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    EXPECT_EQ(phases.count(), 2);
    EXPECT_EQ(gameState.attackState, 1);
    EXPECT_FALSE(opponent->idle);

    // An unchanged phase does nothing.
    setGamePhase(GamePhaseBattle);
    EXPECT_EQ(phases.count(), 2);

    startNewGame(GameModeSurvival);
    phases.zero();
    attacks.zero();
    setGamePhase(GamePhaseBuild);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBuild);
    // With a barracks the build phase lasts, so there is one announcement here where the arena had
    // two.
    EXPECT_EQ(phases.count(), 1);
    EXPECT_EQ(gameState.attackState, 0);
    setGamePhase(GamePhaseBattle);
    EXPECT_EQ(gameState.attackState, 0);
    // One event covers both phase changes: the attack state is 0 after the first and remains 0
    // after the second.
    EXPECT_EQ(attacks.count(), 1);

    // A map-building arena game has no match.
    startNewGame(GameModeArena);
    setStartType(StartTypeMapBuilding);
    setGamePhase(GamePhaseBuild);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    EXPECT_EQ(gameState.attackState, 0);

    // A stopped counter keeps its value but hears no further events, even when a new game starts.
    phases.stop();
    int before = phases.count();
    startNewGame(GameModeSurvival);
    EXPECT_EQ(phases.count(), before);
}

TEST_F(GameSessionTest, LeavingTheLoadedPhaseDropsAPendingSavedGame)
{
    startNewGame(GameModeSurvival);
    setGamePhase(GamePhaseLoading);
    // The flag survives the step into the loaded phase and is cleared on the step out of it, so a
    // saved game has to be taken up while that phase lasts.
    savedGamePending = true;
    setGamePhase(GamePhaseLoaded);
    EXPECT_TRUE(savedGamePending);
    setGamePhase(GamePhaseWorldReady);
    EXPECT_FALSE(savedGamePending);
}

TEST_F(GameSessionTest, PausingIsSingleFlightAndRefusedInANetworkGame)
{
    GameEventCount pausedEvents(GameEventPaused);
    GameEventCount resumedEvents(GameEventResumed);

    startNewGame(GameModeSurvival);
    pauseGame();
    // The second call of each pair must change nothing, otherwise listeners would see more pauses
    // than resumes or the reverse.
    pauseGame();
    EXPECT_TRUE(paused);
    EXPECT_EQ(pausedEvents.count(), 1);
    unpauseGame();
    unpauseGame();
    EXPECT_FALSE(paused);
    EXPECT_EQ(resumedEvents.count(), 1);

    // A reset resumes a paused game.
    pauseGame();
    startNewGame(GameModeSurvival);
    EXPECT_FALSE(paused);
    EXPECT_EQ(resumedEvents.count(), 2);

    SessionTestNetwork network(1, {2});
    network.inGame = true;
    setGameNetwork(&network);
    pauseGame();
    EXPECT_FALSE(paused);
    // The two pauses counted here are the earlier ones; the refused call announces nothing.
    EXPECT_EQ(pausedEvents.count(), 2);
    setGameNetwork(nullptr);
}

TEST_F(GameSessionTest, PlayersListHasTheLocalPlayerFirstThenTheNetworkOrder)
{
    playersList.clear();
    // The number -1 asks for the local player. With an empty list even that gives null, so a
    // caller has to check before using the record.
    EXPECT_EQ(getPlayerRecord(-1), nullptr);
    EXPECT_EQ(getPlayerRecord(0), nullptr);
    EXPECT_EQ(getPlayerCount(), 0);

    SessionTestNetwork network(3, {7, 1});
    setGameNetwork(&network);
    pendingMapKey = "key";
    startNewGame(GameModeSurvival);
    ASSERT_EQ(getPlayerCount(), 3);
    std::vector<int32_t> numbers;
    std::vector<int32_t> teams;
    for (const PlayerRecord& record : playersList) {
        numbers.push_back(record.playerNumber);
        teams.push_back(record.team);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 7, 1}));
    // Outside Co-Op each player gets a team of their own, 100 plus the player number, so player 7
    // is in team 107. In Co-Op all of them share team 1.
    EXPECT_EQ(teams, (std::vector<int32_t>{103, 107, 101}));
    EXPECT_EQ(gameState.localTeam, 103);
    EXPECT_EQ(getPlayerRecord(-1)->playerNumber, 3);
    EXPECT_EQ(getPlayerRecord(1)->team, 101);
    EXPECT_EQ(getPlayerRecord(5), nullptr);
    // The reset clears the pending map before the local record is synced.
    EXPECT_STREQ(getPlayerRecord(3)->pendingMapKey, "");
    EXPECT_TRUE(isMultiplayerGame());

    startNewGame(GameModeCoOp);
    for (const PlayerRecord& record : playersList)
        EXPECT_EQ(record.team, 1);
    EXPECT_EQ(gameState.localTeam, 1);
}

TEST_F(GameSessionTest, LocalRecordTakesTheProfileAndCutsLongTexts)
{
    startNewGame(GameModeSurvival);
    currentPlayerProfile().characterLevel = 42;
    currentPlayerProfile().colors[1] = 0x123456;
    gameState.chosenBotId = 303;
    gameState.chosenTerrainType = 5;
    // Both texts are longer than the record's fixed arrays. They are cut to leave room for the
    // terminator: 100 characters become 63 and 300 become 127.
    pendingMapKey = std::string(100, 'k');
    pendingMapName = "Keep";
    pendingMapImage = std::string(300, 'i');
    syncLocalPlayerRecord();
    const PlayerRecord& local = playersList.front();
    EXPECT_EQ(local.characterLevel, 42);
    EXPECT_EQ(local.colors[0], 0xFF0000);
    EXPECT_EQ(local.colors[1], 0x123456);
    EXPECT_EQ(local.chosenBotId, 303);
    EXPECT_EQ(local.chosenTerrainType, 5);
    EXPECT_EQ(std::string(local.pendingMapKey), std::string(63, 'k'));
    EXPECT_STREQ(local.pendingMapName, "Keep");
    EXPECT_EQ(std::string(local.pendingMapImage), std::string(127, 'i'));

    // Syncing only fills an existing record. With an empty list it must neither add one nor touch
    // a first element that is not there.
    playersList.clear();
    syncLocalPlayerRecord();
    EXPECT_TRUE(playersList.empty());
}

TEST_F(GameSessionTest, ReceivedRecordsUpdateOnlyKnownPlayersAndStayTerminated)
{
    SessionTestNetwork network(1, {2});
    setGameNetwork(&network);
    startNewGame(GameModeArena);
    PlayerRecord received;
    received.playerNumber = 9;
    received.team = 55;
    updatePlayerRecord(received);
    // Number 9 matches nobody in the list, so its team 55 must reach neither player.
    EXPECT_EQ(getPlayerRecord(2)->team, 102);
    EXPECT_EQ(getPlayerRecord(1)->team, 101);

    received.playerNumber = 2;
    received.present = 0;
    received.characterLevel = 12;
    received.optionVotes[2] = 7;
    // Filling the whole array leaves no terminator, as received bytes might. The update has to end
    // the text itself, which leaves 63 and 127 characters; without that, reading the text would
    // run past the array.
    std::memset(received.pendingMapKey, 'x', sizeof received.pendingMapKey);
    std::memset(received.pendingMapName, 'y', sizeof received.pendingMapName);
    std::strcpy(received.pendingMapImage, "img");
    // Both the stored and the received record say absent, yet the result is present: receiving an
    // update is itself what marks the player as there.
    getPlayerRecord(2)->present = 0;
    updatePlayerRecord(received);
    const PlayerRecord* record = getPlayerRecord(2);
    EXPECT_EQ(record->present, 1);
    EXPECT_EQ(record->team, 55);
    EXPECT_EQ(record->characterLevel, 12);
    EXPECT_EQ(record->optionVotes[2], 7);
    EXPECT_EQ(std::string(record->pendingMapKey), std::string(63, 'x'));
    EXPECT_EQ(std::string(record->pendingMapName), std::string(127, 'y'));
    EXPECT_STREQ(record->pendingMapImage, "img");
}

TEST_F(GameSessionTest, PlayerValuesAndStatistics)
{
    SessionTestNetwork network(1, {2, 4});
    setGameNetwork(&network);
    startNewGame(GameModeCoOp);

    // A missing value reads as -1, which keeps it apart from a stored 0. Zero counts as a value,
    // as the checks on player 2 show.
    EXPECT_EQ(getPlayerValue(2, "ready"), -1.0f);
    EXPECT_FALSE(hasPlayerValue(2, "ready"));
    setPlayerValue(1, "ready", 1);
    setPlayerValue(2, "ready", 0);
    setPlayerValue(9, "ready", 1); // not a player of the game
    setPlayerValue(4, "vote", 3);
    EXPECT_EQ(getPlayerValue(2, "ready"), 0.0f);
    EXPECT_TRUE(hasPlayerValue(2, "ready"));
    // Players 1 and 2 are counted, the latter with 0. Number 9 is left out because it is not in
    // the list, and player 4 has only voted.
    EXPECT_EQ(countPlayersWithValue("ready"), 2);
    EXPECT_FALSE(allPlayersHaveValue("ready"));
    setPlayerValue(4, "ready", -1); // negative values count as none
    EXPECT_FALSE(allPlayersHaveValue("ready"));
    setPlayerValue(4, "ready", 2);
    // The three players now hold 1, 0 and 2: the values need not match, they only have to be zero
    // or more.
    EXPECT_TRUE(allPlayersHaveValue("ready"));
    clearPlayerValue("ready");
    EXPECT_EQ(countPlayersWithValue("ready"), 0);
    // Clearing removes one name for all players and leaves their other values alone.
    EXPECT_EQ(getPlayerValue(4, "vote"), 3.0f);

    // Statistics add up, 1 + 2.5 = 3.5, and an unknown name or player reads as 0, not as -1 like
    // the values above.
    addPlayerStat(2, "enemy_kills", 1.0f);
    addPlayerStat(2, "enemy_kills", 2.5f);
    EXPECT_EQ(getPlayerStat(2, "enemy_kills"), 3.5f);
    EXPECT_EQ(getPlayerStat(2, "player_deaths"), 0.0f);
    EXPECT_EQ(getPlayerStat(7, "enemy_kills"), 0.0f);

    // A reset forgets both.
    startNewGame(GameModeCoOp);
    EXPECT_EQ(getPlayerValue(4, "vote"), -1.0f);
    EXPECT_EQ(getPlayerStat(2, "enemy_kills"), 0.0f);

    playersList.clear();
    // With no players the condition holds trivially, so code that waits for everybody would go on
    // at once.
    EXPECT_TRUE(allPlayersHaveValue("ready"));
}

TEST_F(GameSessionTest, SinglePlayerStartResourcesAreTheGlobalAmounts)
{
    const struct {
        int32_t mode;
        int32_t gold, minerals;
    } cases[] = {{0, 150, 75}, {1, 2500, 2000}, {3, 1800, 1200}, {2, 0, 0}, {4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        setCostOverride(false);
        // This leftover must be replaced by the start amount, not added to it.
        setCurrencyAmount("gold", 9999, -1);
        startNewGame(c.mode);
        // Sandbox and Arena switch the override on, and amounts then read as unlimited. It has to
        // be off again before the stored amount, 0 in those modes, can be seen.
        setCostOverride(false);
        EXPECT_EQ(getCurrencyAmount("gold", -1), c.gold);
        EXPECT_EQ(getCurrencyAmount("minerals", -1), c.minerals);
        // Single play has no wallets: the amounts are global and are addressed with -1 instead of
        // a player number.
        EXPECT_EQ(getWallet(0), nullptr);
    }
}

TEST_F(GameSessionTest, CoOpWalletsShareTheStartAmountRoundedUp)
{
    SessionTestNetwork network(1, {2, 3});
    setGameNetwork(&network);
    startNewGame(GameModeCoOp);
    for (int32_t player : {1, 2, 3}) {
        ASSERT_NE(getWallet(player), nullptr) << player;
        // The Co-Op start amounts of 1800 gold and 1200 minerals are split among three players,
        // which gives 600 and 400 each.
        EXPECT_EQ(getCurrencyAmount("gold", player), 600);
        EXPECT_EQ(getCurrencyAmount("minerals", player), 400);
    }
    EXPECT_EQ(getWallet(4), nullptr);

    // Three players in all: 1000 / 3 rounds up to 334.
    getSpentResources().set("gold", 800);
    getSpentResources().set("minerals", -50);
    getSpentResources().set("wood", 70);
    savedGamePending = true;
    // With a saved game pending, what was already spent is taken off before sharing: 1800 - 800
    // leaves 1000 gold. A negative entry adds nothing, so minerals stay at 1200 / 3 = 400 and do
    // not become 417. Wood has no start amount and stops at 0 instead of turning into a debt.
    setStartingResources();
    EXPECT_EQ(getCurrencyAmount("gold", 2), 334);
    EXPECT_EQ(getCurrencyAmount("minerals", 2), 400);
    EXPECT_EQ(getCurrencyAmount("wood", 2), 0);

    // Other modes do not share.
    startNewGame(GameModeQuickstart);
    EXPECT_EQ(getCurrencyAmount("gold", 3), 2500);
}

TEST_F(GameSessionTest, UnlimitedResourcesPayWithoutTaking)
{
    startNewGame(GameModeSandbox);
    GameCurrencyAmount* price = new GameCurrencyAmount();
    price->add("gold", 5000);
    EXPECT_TRUE(canAffordAmount(*price, -1));
    EXPECT_TRUE(payAmount(*price, -1));
    // The purchase succeeds and the balance still reads as the unlimited constant, not as that
    // constant less 5000.
    EXPECT_EQ(getCurrencyAmount("gold", -1), GameCurrencyAmount::kUnlimitedAmount);

    startNewGame(GameModeSurvival);
    // The price of 5000 is far above the 150 in hand. A refused payment takes nothing, not even a
    // part.
    EXPECT_FALSE(payAmount(*price, -1));
    EXPECT_EQ(getCurrencyAmount("gold", -1), 150);
    // A negative price would pay the payer: refused, in a bag or alone.
    price->set("gold", -100);
    EXPECT_FALSE(payAmount(*price, -1));
    EXPECT_FALSE(payCurrency("gold", -100, -1));
    EXPECT_EQ(getCurrencyAmount("gold", -1), 150);
    price->release(1);
}

TEST_F(GameSessionTest, LeaderboardIdsByModeAndTerrainType)
{
    SessionTestNetwork network(1, {2, 3});
    setGameNetwork(&network);
    startNewGame(GameModeCoOp);
    // The Co-Op id depends on the number of players, so it is read while the network is still
    // installed.
    EXPECT_EQ(getLeaderboardId(), "grp.CINDER_COOP_3");
    setGameNetwork(nullptr);

    // Survival and Quickstart add their name to the terrain's, while Sandbox and Arena use the
    // terrain alone. A terrain type without a board, such as 9 or -1, gives an empty id. Co-Op
    // ignores the terrain, so type 9 still works there, and without a network it counts one
    // player.
    const struct {
        int32_t mode;
        int32_t type;
        const char* id;
    } cases[] = {
        {0, 0, "grp.CINDER_ROLLING_HILLS_SURVIVAL"}, {1, 8, "grp.CINDER_FROZEN_TUNDRA_QUICKSTART"},
        {2, 6, "grp.CINDER_FLAT_PLAINS"},            {4, 3, "grp.CINDER_ROCKY_MOUNTAINS"},
        {0, 9, ""},                                  {1, -1, ""},
        {3, 9, "grp.CINDER_COOP_1"},
    };
    for (const auto& c : cases) {
        startNewGame(c.mode);
        gameState.chosenTerrainType = c.type;
        EXPECT_EQ(getLeaderboardId(), c.id) << c.mode << " " << c.type;
    }

    // The world being played wins over the choice for the next one.
    startNewGame(GameModeSurvival);
    gameState.chosenTerrainType = 0;
    SessionWorld world(4);
    world.terrain->generator = new TerrainMap(world.terrain, 7, 1);
    // The choice of 0 would lead to the rolling hills board; the generator of the live terrain
    // decides instead.
    EXPECT_EQ(getLeaderboardId(), "grp.CINDER_SWAMP_SURVIVAL");
}

TEST_F(GameSessionTest, GameOverPaysTheRewardsAndReportsTheScore)
{
    ScoreRecordingNetwork network;
    setGameNetwork(&network);

    startNewGame(GameModeSurvival);
    gameState.chosenTerrainType = 1;
    // In Survival the level reached is the score, so 7 is what the network must receive.
    currentLevel = 7;
    getGameRewards().add("rare_green", 2);
    setGamePhase(GamePhaseGameOver);
    EXPECT_EQ(getCurrencyAmount("rare_green", -1), 2);
    // Paying out a reward also saves the player, once per game over.
    EXPECT_EQ(getPlayerSaveCount(), 1);
    ASSERT_EQ(network.scores.size(), 1u);
    EXPECT_EQ(network.scores[0], std::make_pair(7, std::string("grp.CINDER_LUSH_MOUNTAINS_SURVIVAL")));

    // Quickstart and Co-Op report whole seconds of battle to the default board.
    for (int32_t mode : {GameModeQuickstart, GameModeCoOp}) {
        network.scores.clear();
        startNewGame(mode);
        // The fraction is dropped, not rounded: 95.9 seconds are reported as 95.
        battleTime = 95.9f;
        setGamePhase(GamePhaseGameOver);
        ASSERT_EQ(network.scores.size(), 1u);
        EXPECT_EQ(network.scores[0], std::make_pair(95, std::string("default")));
    }
    EXPECT_EQ(getPlayerSaveCount(), 1); // no rewards, no save

    // Only normal difficulty reports; sandbox and arena never do.
    network.scores.clear();
    startNewGame(GameModeSurvival);
    difficulty = DifficultyHard;
    setGamePhase(GamePhaseGameOver);
    startNewGame(GameModeSandbox);
    setGamePhase(GamePhaseGameOver);
    EXPECT_TRUE(network.scores.empty());
    setGameNetwork(nullptr);
}

} // namespace
