#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "game/world/GameStateRecord.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FunctorWrapper.h"

class Barracks;
class Controls;
class EnemyPlayer;
class Environment;
class GameCurrencyAmount;
class TerrainCharacter;

// The game session: free functions over the one GameStateRecord and the
// module variables beside it.

// Sent between players byte for byte (372 bytes, little-endian).
struct PlayerRecord {
    uint8_t present = 1;
    uint8_t reserved[3] = {0, 0, 0};
    int32_t playerNumber = 0;
    int32_t team = 1;
    int32_t characterLevel = 1;
    int32_t colors[3] = {0x333333, 0x444444, 0x555555};
    int32_t chosenBotId = -1;
    int32_t chosenTerrainType = -1;
    int32_t optionVotes[4] = {-1, -1, -1, -1};
    char pendingMapKey[64] = {};
    char pendingMapName[128] = {};
    char pendingMapImage[128] = {};
};
static_assert(sizeof(PlayerRecord) == 372);

enum Difficulty : int32_t {
    DifficultyNormal = 0,
    DifficultyEasier = 1,
    DifficultyHard = 2,
};

enum GameEvent : int32_t {
    GameEventPaused = 78943,
    GameEventResumed = 78944,
    GameEventPhaseChanged = 78945,
    GameEventAttackChanged = 78946,
    GameEventLevelChanged = 78947,
};

// ---- module variables ----
extern bool paused;
extern int32_t difficulty;
extern bool lumberRuns;
extern bool freeBuild;
extern int32_t resourceMode; // 2 unlimited, 0 normal
extern bool showMiniMapCompass;
extern bool hidePowerCounter;
extern bool quitInsteadOfPause;
extern bool randomStartPositions;
extern bool restoreCharacterHealth;
extern bool restoreBarracks;
extern bool buildsModeMaps;
extern bool floatingBlocksDefault;
extern bool floatingBlocks;
extern bool christmasTheme;

extern int32_t currentLevel;
extern float levelTimeLimit;
extern float levelTimer;
extern float waveEndDelay;
extern float waveIdleTimer;
extern float battleTime;
// Seconds since the current attack began.
extern float attackTime;
extern bool matchOver;
extern int32_t levelKills;
extern int32_t totalKills;
extern int32_t levelBlocksLost;
extern int32_t totalBlocksLost;
extern int32_t blocksBuilt;
extern int32_t enemiesAlive;
extern int32_t localTeamCharacters;

extern std::list<PlayerRecord> playersList;
extern std::map<int32_t, std::map<std::string, int32_t>> playerValues;
extern EnemyPlayer* opponent;
extern Controls* currentControls;
extern Environment* currentEnvironment;
extern TerrainCharacter* currentLocalCharacter;
extern Barracks* currentBarracks;
extern std::string currentSaveId;
extern std::string pendingMapKey;
extern std::string pendingMapName;
extern std::string pendingMapImage;
extern EventDispatcher gameDispatcher;

// Set while the game screen is shown; updateGame runs only then.
extern bool gameScreenShown;
// Set while a saved game waits for the world it is loaded into.
extern bool savedGamePending;

GameCurrencyAmount& getWaveLoot();
GameCurrencyAmount& getWaveBonus();
GameCurrencyAmount& getGameRewards();
GameCurrencyAmount& getSpentResources();

// ---- modes, phases, pausing ----
void startNewGame(int32_t mode);
void resetGame(bool newSetUp);
void setStartType(int32_t type);
void setStartingResources();
void setGamePhase(int32_t phase);
void pauseGame();
void unpauseGame();

// ---- players ----
void buildPlayersList();
void syncLocalPlayerRecord();
void updatePlayerRecord(const PlayerRecord& received);
PlayerRecord* getPlayerRecord(int32_t playerNumber);
int32_t getPlayerCount();
// More than one player, or the game network is in a session.
bool isMultiplayerGame();

void setPlayerValue(int32_t player, const std::string& key, int32_t value);
float getPlayerValue(int32_t player, const std::string& key);
bool hasPlayerValue(int32_t player, const std::string& key);
bool allPlayersHaveValue(const std::string& key);
int32_t countPlayersWithValue(const std::string& key);
void clearPlayerValue(const std::string& key);

void addPlayerStat(int32_t player, const std::string& name, float amount);
float getPlayerStat(int32_t player, const std::string& name);
void clearPlayerStats();

void addGameListener(int32_t eventType, const FunctorWrapper& listener);
void removeGameListener(int32_t eventType, const FunctorWrapper& listener);
std::string getLeaderboardId();
// The terrain type of the world being played, else the one chosen for the next world.
int32_t getCurrentTerrainType();

// ---- the per-turn game update, levels and waves ----
void updateGame();
void setCurrentLevel(int32_t level);
void completeWave();
void setAttackState(int32_t state);
void resetWaveIdleTimer();

// ---- building and refunds ----
// The build cost of everything the players have standing.
GameCurrencyAmount& getBuiltValue();
// World object ids of the blocks and add-ons placed since the attack state
// last changed: removing one of them refunds it in full.
extern std::map<int32_t, bool> placedThisBuildPhase;
// Every removal refunds in full (versus games on the harder difficulty).
extern bool fullRefund;
