#pragma once

#include <cstdint>

// The rules and counters of the game being played. One global instance; every
// part of the game reads its rules from here rather than asking for the mode.
struct GameStateRecord {
    int32_t objectIdCounter = 100;  // next object id (nextObjectId)
    int32_t chosenBotId = -1;       // catalogue id of the bot chosen on the equipment screen
    int32_t gameMode = -1;          // GameMode; -1 none chosen yet
    int32_t startType = -1;         // -1 an ordinary game, 2 a map-building game
    int32_t gamePhase = 1;          // GamePhase
    int32_t attackState = -1;       // -1 none, 0 no attack running, 1 attack running
    bool noEdgeBuilding = true;     // no building within 4 cells of the x and z edges
    bool barracksGame = true;       // a barracks to defend and a build phase
    bool botsAllowed = true;
    bool ownModsApply = true;       // each player's crafted modifications apply to their objects
    int32_t fixedCharacterLevel = -1;
    float characterHealthFactor = 1.0f;
    float respawnDelay = -1.0f;     // negative: no respawn
    float miningIntervalFactor = 1.0f;
    bool destructibleTerrain = true;
    int32_t localTeam = 1;
    int32_t baseLevel = 1;
    int32_t optionResults[4] = {-1, -1, -1, -1};
    int32_t chosenTerrainType = -1; // -1 random
    int32_t hudTool = 13;
    int32_t miningLayoutCount = 1;
    bool miningRuns = true;
    bool foodGrows = true;          // food blocks grow
    int32_t enemyCap = 50;          // most live enemies; a squad beyond it is not sent
    int32_t chosenWeaponId = -1;    // the hand weapon every player starts with in mode 4; -1 none
};

enum GameMode : int32_t {
    GameModeNone = -1,
    GameModeSurvival = 0,
    GameModeQuickstart = 1,
    GameModeSandbox = 2,
    GameModeCoOp = 3,
    GameModeArena = 4,
};

enum StartType : int32_t {
    StartTypeOrdinary = -1,
    StartTypeMapBuilding = 2,
};

enum GamePhase : int32_t {
    GamePhaseReset = 0,
    GamePhaseLoading = 1,
    GamePhaseLoaded = 2,
    GamePhaseWorldReady = 3,
    GamePhaseBuild = 4,
    GamePhaseBattle = 5,
    GamePhaseGameOver = 6,
};

extern GameStateRecord gameState;

// The current object id, then counts on: blocks, structures, add-ons and
// characters take their ids from here, so a game's ids match on every device.
int32_t nextObjectId();
