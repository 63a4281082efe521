/*
 * Advances the game by one turn and carries it from level to level. updateGame counts the
 * characters, then runs the world, the projectiles, the mode's timer, the opponent and the clocks
 * in a fixed order. When the timer finds a level over, completeWave pays the rewards and, outside
 * the arena, setCurrentLevel prepares the next level. In survival that also ends the running
 * attack through setAttackState, which leaves the opponent idle between waves. The steps share
 * gameState and the session's module variables, so several of them rely on what an earlier step of
 * the same turn has set.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/Projectile.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/progress/Achievement.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr float kWaveIdleSeconds = 30.0f;
constexpr float kFullRepair = 10000.0f;

Terrain* currentTerrain()
{
    return currentEnvironment ? currentEnvironment->terrain : nullptr;
}

Barracks* barracksOfGame()
{
    if (currentBarracks)
        return currentBarracks;
    return currentEnvironment ? currentEnvironment->barracks : nullptr;
}

// A game without an opponent counts as inactive, which holds the survival, quickstart and co-op
// timers still and stops production outside the sandbox.
bool opponentActive()
{
    return opponent && !opponent->idle;
}

bool isMapBuildingGame()
{
    return gameState.startType == StartTypeMapBuilding;
}

// Only a battle moves on to the next level; a wave reached in another phase
// (after the game is over) would otherwise complete, pay and report again on
// every turn.
void completeWaveInBattle()
{
    if (gameState.gamePhase == GamePhaseBattle)
        completeWave();
}

// Every character of a team other than nobody's and the local one dies.
void killEnemyCharacters()
{
    Terrain* terrain = currentTerrain();
    if (!terrain)
        return;
    // A death may change the list.
    const std::vector<TerrainCharacter*> characters(terrain->characters.begin(), terrain->characters.end());
    for (TerrainCharacter* character : characters)
        if (character->team != 0 && character->team != gameState.localTeam && !character->dead)
            character->kill();
}

// Returns a copy, so the caller's loop holds no iterators into the terrain's own list. Looking the
// team up with find avoids creating an empty entry for a team without blocks.
std::vector<Block*> localTeamBlocks(Terrain* terrain)
{
    auto team = terrain->blocksByTeam.find(gameState.localTeam);
    if (team == terrain->blocksByTeam.end())
        return {};
    return {team->second.begin(), team->second.end()};
}

bool isProductionBlock(const Block* block)
{
    return block->getKind() == BlockKindMining || block->getKind() == BlockKindLumber;
}

bool belongsToBarracks(const Block* block)
{
    Barracks* barracks = barracksOfGame();
    return barracks && block->structure == barracks;
}

// A full repair of the fortress; survival waves also gather what the
// production blocks hold into the wave's loot.
void repairLocalTeam(bool collectProduction)
{
    Terrain* terrain = currentTerrain();
    if (!terrain)
        return;
    for (Block* block : localTeamBlocks(terrain)) {
        // Blocks of the barracks structure are left out of the repair; in a game without barracks
        // every block of the team is healed.
        if (!belongsToBarracks(block))
            block->heal(kFullRepair);
        if (!collectProduction || !isProductionBlock(block))
            continue;
        GameCurrencyAmount* taken = block->collect(nullptr);
        if (!taken)
            continue;
        if (currentLevel >= 16)
            taken->reduceBy(std::min(static_cast<float>(currentLevel) / 15.0f - 1.0f, 0.05f));
        getWaveLoot().addAll(*taken);
        // The collected amount is released only after its contents are in the wave loot.
        taken->release(1);
    }
}

std::string currentRareMineral()
{
    return getRareMineralForTerrainType(getCurrentTerrainType());
}

void addRareMineral(GameCurrencyAmount& amount, int32_t n)
{
    std::string mineral = currentRareMineral();
    if (!mineral.empty())
        amount.add(mineral, n);
}

int32_t survivalGoldBonus(int32_t baseLevel)
{
    if (baseLevel < 1)
        return 0;
    return baseLevel == 1 ? 125 : baseLevel == 2 ? 175 : 250;
}

// Pays for the wave while currentLevel still names it, and raises the level only afterwards. Loot
// and bonus are not cleared here in survival, so they stay readable until the next attack starts.
void completeSurvivalWave()
{
    const int32_t completedWave = currentLevel;
    GameCurrencyAmount& bonus = getWaveBonus();
    bonus.add("minerals", 0);
    if (int32_t gold = survivalGoldBonus(gameState.baseLevel))
        bonus.add("gold", gold);
    resetBuildableObjects(true);
    // Must come before the payout below, because it adds the production blocks' contents to the
    // wave loot that is paid.
    repairLocalTeam(true);
    // Integer division makes steps: wave 7 gives 7 / 5 = 1 and so 2 rare minerals, but on the
    // easier difficulty 7 / 10 = 0 and so 1. The cap of 3 is reached at wave 10, or at wave 20 on
    // the easier one.
    int32_t q = difficulty == DifficultyEasier ? currentLevel / 10 : currentLevel / 5;
    addRareMineral(bonus, std::min(q + 1, 3));
    for (int32_t owner : {CurrencyOwner::kCurrentWallet, CurrencyOwner::kEveryWallet}) {
        addAmount(getWaveLoot(), owner);
        addAmount(bonus, owner);
    }
    saveCurrentPlayer();
    if (gameState.gamePhase == GamePhaseBattle)
        setCurrentLevel(currentLevel + 1);
    if (difficulty == DifficultyNormal) {
        // The wave just completed, not the one that follows.
        static constexpr int32_t kWaveAchievements[] = {3, 4, 5};
        unlockAchievementsReached(kWaveAchievements, 3, completedWave);
        currentGameNetwork->reportScore(currentLevel, getLeaderboardId());
    }
}

// Runs a wave in three stages: the time limit counts up while the opponent is active, then the
// remaining enemies get up to 30 seconds, then a short end delay passes before the wave completes.
void advanceSurvivalTimer(float step)
{
    if (levelTimer < levelTimeLimit) {
        if (!matchOver && opponentActive())
            levelTimer += step;
        return;
    }
    // On the first turn past the limit the opponent is still active, so the idle timer is set to
    // its full 30 seconds. The opponent is made idle just below, and from the next turn on the
    // timer counts down.
    waveIdleTimer = opponentActive() ? kWaveIdleSeconds : waveIdleTimer - step;
    levelTimer = levelTimeLimit;
    if (opponent)
        opponent->idle = true;
    if (enemiesAlive != 0 && waveIdleTimer > 0.0f)
        return;
    if (enemiesAlive > 0) {
        killEnemyCharacters();
        // The count was taken at the start of the turn, so it is corrected by hand for whatever
        // reads it later in this turn.
        enemiesAlive = 0;
    }
    if (waveEndDelay > 0.0f)
        waveEndDelay -= step;
    else
        completeWaveInBattle();
}

void advanceModeTimer(float step)
{
    switch (gameState.gameMode) {
    case GameModeSurvival:
        advanceSurvivalTimer(step);
        break;
    case GameModeQuickstart:
    case GameModeCoOp:
        if (gameState.gameMode == GameModeCoOp && isMapBuildingGame())
            break;
        // These modes don't wait for living enemies: the level ends on time alone, and
        // setCurrentLevel puts the timer back to 0.
        if (levelTimer >= levelTimeLimit)
            completeWaveInBattle();
        else if (opponentActive())
            levelTimer += step;
        break;
    case GameModeArena:
        if (isMapBuildingGame() || matchOver)
            break;
        levelTimer += step;
        // Needs no battle check to pay only once, since completeWave sets matchOver here and the
        // test above then stops the timer.
        if (levelTimer >= levelTimeLimit)
            completeWave();
        break;
    default:
        break;
    }
}

// attackTime starts again with each attack, while battleTime runs on across attacks except in the
// sandbox.
void countBattleTime(float step)
{
    if (gameState.attackState != 1)
        return;
    attackTime += step;
    float before = battleTime;
    battleTime += step;
    // Achievements are looked at only when a whole second is crossed: a step from 59.99 to 60.01
    // passes, one from 60.01 to 60.03 returns here.
    if (std::floor(before) == std::floor(battleTime))
        return;
    if (gameState.gameMode == GameModeQuickstart && difficulty == DifficultyNormal) {
        static constexpr int32_t kTimeAchievements[] = {7, 8, 9};
        unlockAchievementsReached(kTimeAchievements, 3, static_cast<int32_t>(battleTime));
    }
}

// A level's kills, lost blocks, loot and bonus count from nothing.
void clearLevelCounts()
{
    levelKills = levelBlocksLost = 0;
    getWaveLoot().clear();
    getWaveBonus().clear();
}

void playLoopedMusic(const std::string& name, float volume)
{
    playMusic(name, true, 0.0f, 0.0f, 0.0f, NonPositionalDistance, volume);
}

} // namespace

void updateGame()
{
    int32_t phase = gameState.gamePhase;
    // The phases from build to game over are updated, so the world keeps moving after the game has
    // ended.
    if (!gameScreenShown || phase < GamePhaseBuild || phase > GamePhaseGameOver)
        return;
    // A pause stops the turn only outside a network session; within one the game runs on.
    if (paused && !currentGameNetwork->isInGame())
        return;

    Terrain* terrain = currentTerrain();
    // Both counts are taken before anything moves. An enemy that dies later in this turn still
    // holds the wave open until the next one.
    localTeamCharacters = terrain ? terrain->countCharacters(gameState.localTeam) : 0;
    enemiesAlive = terrain ? terrain->countCharacters(2) : 0;

    bool producing = gameState.gameMode == GameModeSandbox || opponentActive();
    // Written anew on every turn, so a value set elsewhere lasts only until the next update.
    gameState.miningRuns = lumberRuns = gameState.foodGrows = producing;

    if (currentEnvironment) {
        if (terrain)
            terrain->updateTurn();
        if (Barracks* barracks = barracksOfGame())
            barracks->update();
    }

    writeSyncLog("projectiles update - %d", srands);
    updateProjectiles();
    writeSyncLog("opponent update - %d", srands);

    float step = frameSeconds;
    // The timer comes before the opponent's update, so an opponent made idle by the end of a wave
    // is already idle when it updates. A survival attack that ends here is also no longer counted
    // by countBattleTime below.
    advanceModeTimer(step);
    if (opponent)
        opponent->update();
    writeSyncLog("timer update - %d", srands);

    countBattleTime(step);

    // The time of day and the light it gives count turns.
    if (currentEnvironment && currentEnvironment->hasBuiltScene())
        currentEnvironment->advanceDayClock(step);

    // Every delayed game call and tween counts this turn.
    TurnClock::get().advance();

    // The HUD's placement and attack countdowns change the game: they count turns.
    if (currentControls)
        currentControls->updateCountdowns(step);

    // A finished round ends the game in this turn on every device.
    if (currentEnvironment)
        currentEnvironment->checkRoundOver();
}

// Levels below 1 become 1. Outside a battle the values are set without sending the level event.
void setCurrentLevel(int32_t level)
{
    currentLevel = std::max(level, 1);
    switch (gameState.gameMode) {
    case GameModeSurvival:
        levelTimer = 0.0f;
        // Waves up to 20 last 120 seconds. Wave 21 gives 210 - 200 = 10 more, so 130, and from
        // wave 32 on the limit stays at 240.
        levelTimeLimit = currentLevel < 21 ? 120.0f : static_cast<float>(std::min(10 * currentLevel - 200, 120) + 120);
        waveEndDelay = 1.0f;
        if (opponent)
            opponent->setLevel(currentLevel);
        // Survival returns to building after each wave. The test for a running attack keeps a
        // level set during a build phase from touching the attack state.
        if (gameState.gamePhase == GamePhaseBattle && gameState.attackState == 1)
            setAttackState(0);
        break;
    case GameModeQuickstart:
    case GameModeSandbox:
    case GameModeCoOp:
        levelTimer = 0.0f;
        levelTimeLimit = gameState.gameMode == GameModeQuickstart ? 120.0f
                         : gameState.gameMode == GameModeCoOp    ? 60.0f
                                                                 : 0.0f;
        clearLevelCounts();
        // The opponent starts well ahead of the shown level: level 1 sets it to 10.
        if (opponent)
            opponent->setLevel(currentLevel + 9);
        break;
    case GameModeArena:
        levelTimeLimit = 180.0f;
        clearLevelCounts();
        break;
    default:
        break;
    }
    if (gameState.gamePhase == GamePhaseBattle)
        gameDispatcher.dispatchEvent(GameEventLevelChanged);
}

void completeWave()
{
    // Recorded first, because the cases below may raise currentLevel.
    recordBestLevel(gameState.gameMode, difficulty, currentLevel);
    switch (gameState.gameMode) {
    case GameModeSurvival:
        completeSurvivalWave();
        break;
    case GameModeQuickstart:
        addRareMineral(getGameRewards(), std::min(currentLevel / 5 + 1, 3));
        if (gameState.gamePhase == GamePhaseBattle)
            setCurrentLevel(currentLevel + 1);
        if (difficulty == DifficultyNormal)
            currentGameNetwork->reportScoreDefault(truncateToInt32(battleTime), "");
        break;
    case GameModeCoOp:
        addRareMineral(getGameRewards(), std::min(currentLevel / 10 + 1, 3));
        if (gameState.gamePhase == GamePhaseBattle)
            setCurrentLevel(currentLevel + 1);
        break;
    case GameModeArena: {
        const PlayerRecord* first = getPlayerRecord(-1);
        float kills = first ? getPlayerStat(first->playerNumber, "player_kills") : 0.0f;
        // A statistic may hold any float: it is bounded before it counts.
        addRareMineral(getGameRewards(), std::clamp(truncateToInt32(kills), 0, INT32_MAX - 1) + 1);
        matchOver = true;
        break;
    }
    default:
        break;
    }
}

// Switches between building (0) and attack (1). Setting the state it already has does nothing, so
// the siren, the clearing and the event come once for each change. Another value, such as -1, is
// stored and announced without further effect.
void setAttackState(int32_t state)
{
    if (gameState.attackState == state)
        return;
    gameState.attackState = state;
    // Blocks placed before the change lose their full refund as newly placed ones.
    placedThisBuildPhase.clear();

    if (state == 0) {
        if (currentTerrain()) {
            playLoopedMusic(getAmbientSoundForTerrainType(getCurrentTerrainType()), 0.6f);
            killEnemyCharacters();
            if (opponent)
                opponent->idle = true;
            if (gameState.gameMode == GameModeSandbox) {
                repairLocalTeam(false);
                if (currentLocalCharacter)
                    currentLocalCharacter->heal(kFullRepair);
            }
        }
    } else if (state == 1) {
        attackTime = 0.0f;
        clearLevelCounts();
        if (gameState.gameMode == GameModeSandbox) {
            // Each sandbox attack starts over at level 1, with battle time and total kills at 0.
            setCurrentLevel(1);
            battleTime = 0.0f;
            totalKills = 0;
        }
        if (opponent)
            opponent->idle = false;
        // Only the music track differs between devices.
        playLoopedMusic("in_game" + std::to_string(randomInt(1, 5)) + ".caf", 0.4f);
        playSound("sfx_siren.wav");
    }

    // Sent last, so listeners find the opponent, counters and music already switched.
    gameDispatcher.dispatchEvent(GameEventAttackChanged);
}

// Gives the remaining enemies of a survival wave another 30 seconds. It matters only once the time
// limit is reached, since the timer is set afresh at that moment.
void resetWaveIdleTimer()
{
    waveIdleTimer = kWaveIdleSeconds;
}
