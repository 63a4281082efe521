/*
 * Holds the state of the running match and moves it from set-up through build and battle to game
 * over. A reset returns the shared globals to defaults, rebuilds the player list and catalogues,
 * applies the preset of the chosen mode, and then derives starting resources and catalogue state
 * from the flags that preset left. That order matters, because the later steps read what the
 * earlier ones wrote. Phase changes and pausing are announced through one dispatcher, which other
 * code joins with the listener functions. Player records, values and statistics are looked up by
 * player number.
 */
#include "game/world/GameSession.h"

#include <algorithm>
#include <cstring>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/characters/EnemyPlayer.h"
#include "game/effects/Effect.h"
#include "game/items/BehaviorRegistry.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/LoadGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

bool paused = false;
int32_t difficulty = DifficultyNormal;
bool lumberRuns = false;
bool freeBuild = false;
// Mode 2 switches on the cost override in setStartingResources; the presets here use only 0 and 2.
int32_t resourceMode = 0;
bool showMiniMapCompass = false;
bool hidePowerCounter = false;
bool quitInsteadOfPause = false;
bool randomStartPositions = false;
bool restoreCharacterHealth = false;
bool restoreBarracks = false;
bool buildsModeMaps = false;
// The preset writes this default, and resetGame copies it into floatingBlocks once the preset is
// applied.
bool floatingBlocksDefault = false;
bool floatingBlocks = false;
bool christmasTheme = false;

int32_t currentLevel = 0;
float levelTimeLimit = 0.0f;
float levelTimer = 0.0f;
float waveEndDelay = 0.0f;
float waveIdleTimer = 0.0f;
float battleTime = 0.0f;
float attackTime = 0.0f;
bool matchOver = false;
int32_t levelKills = 0;
int32_t totalKills = 0;
int32_t levelBlocksLost = 0;
int32_t totalBlocksLost = 0;
int32_t blocksBuilt = 0;
int32_t enemiesAlive = 0;
int32_t localTeamCharacters = 0;

// The front record is the local player's; syncLocalPlayerRecord and negative lookups rely on that.
// Pointers to records hold until buildPlayersList clears the list.
std::list<PlayerRecord> playersList;
std::map<int32_t, std::map<std::string, int32_t>> playerValues;
EnemyPlayer* opponent = nullptr;
Controls* currentControls = nullptr;
Environment* currentEnvironment = nullptr;
TerrainCharacter* currentLocalCharacter = nullptr;
Barracks* currentBarracks = nullptr;
std::string currentSaveId;
std::string pendingMapKey;
std::string pendingMapName;
std::string pendingMapImage;
EventDispatcher gameDispatcher;

bool gameScreenShown = false;
// Dropped on a change to any phase but GamePhaseLoaded. While set, it makes co-op starting
// resources subtract what was already spent.
bool savedGamePending = false;

namespace {

std::map<int32_t, std::map<std::string, float>> playerStats;

// The amounts live as long as the program: created once on first use.
GameCurrencyAmount& moduleAmount(int index)
{
    // Each of the four getters below passes its own index, so the amounts never mix. A reset
    // clears their contents but keeps the objects, so references to them stay good.
    static GameCurrencyAmount* amounts[4] = {new GameCurrencyAmount(), new GameCurrencyAmount(),
                                             new GameCurrencyAmount(), new GameCurrencyAmount()};
    return *amounts[index];
}

// Copies the text into a fixed field, cut to fit and always terminated.
template <size_t N>
void copyField(char (&field)[N], const char* text, size_t length)
{
    // One byte is kept for the terminator: 40 characters into a 32-byte field copy 31 and leave
    // one zero. The fill also wipes whatever a longer earlier text left behind.
    size_t n = std::min(length, N - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, N - n);
}

template <size_t N>
void copyField(char (&field)[N], const std::string& text)
{
    copyField(field, text.data(), text.size());
}

template <size_t N>
void copyReceivedField(char (&field)[N], const char (&received)[N])
{
    // The length search stops at the field's size, so it does not depend on the sender having
    // written a terminator.
    copyField(field, received, strnlen(received, N));
}

PlayerRecord defaultPlayerRecord(int32_t playerNumber)
{
    PlayerRecord record;
    record.playerNumber = playerNumber;
    // Co-op puts everyone on team 1. In other modes the number gives each player a separate team,
    // for example 102 for player 2.
    record.team = gameState.gameMode == GameModeCoOp ? 1 : playerNumber + 100;
    return record;
}

// The flags of the mode presets, all cleared before a preset is applied.
void clearPresetFlags()
{
    // Presets set only the flags they care about, so a flag left out here would leak from one mode
    // into the next.
    restoreCharacterHealth = restoreBarracks = false;
    showMiniMapCompass = false;
    freeBuild = false;
    resourceMode = 0;
    floatingBlocksDefault = false;
    buildsModeMaps = false;
    hidePowerCounter = randomStartPositions = quitInsteadOfPause = false;
    gameState.miningRuns = lumberRuns = gameState.foodGrows = false;
}

void setProductionFlags(bool mining, bool lumber, bool food)
{
    gameState.miningRuns = mining;
    lumberRuns = lumber;
    gameState.foodGrows = food;
}

void applyModePreset()
{
    switch (gameState.gameMode) {
    case GameModeSurvival:
        restoreCharacterHealth = restoreBarracks = true;
        showMiniMapCompass = true;
        setProductionFlags(false, false, false);
        break;
    case GameModeQuickstart:
        gameState.baseLevel = 3;
        showMiniMapCompass = true;
        setProductionFlags(false, false, false);
        break;
    case GameModeSandbox:
        gameState.baseLevel = 3;
        freeBuild = true;
        resourceMode = 2;
        floatingBlocksDefault = true;
        setProductionFlags(false, false, true);
        break;
    case GameModeCoOp:
        gameState.baseLevel = 3;
        showMiniMapCompass = true;
        buildsModeMaps = true;
        gameState.respawnDelay = 60.0f;
        gameState.miningIntervalFactor = 0.5f;
        setProductionFlags(true, true, true);
        break;
    case GameModeArena:
        gameState.baseLevel = 3;
        resourceMode = 2;
        floatingBlocksDefault = true;
        buildsModeMaps = true;
        gameState.respawnDelay = 0.0f;
        gameState.noEdgeBuilding = gameState.barracksGame = false;
        gameState.botsAllowed = gameState.ownModsApply = false;
        gameState.fixedCharacterLevel = 1;
        gameState.characterHealthFactor = 0.5f;
        hidePowerCounter = randomStartPositions = quitInsteadOfPause = true;
        gameState.destructibleTerrain = false;
        // Difficulty has to be settled before this point. A reset with a new set-up has just made
        // it normal, so the refund comes on only when a reset keeps a hard difficulty.
        fullRefund = difficulty == DifficultyHard;
        setProductionFlags(false, false, true);
        break;
    default:
        // A mode without a preset keeps the defaults and skips the level change, so it stays at
        // level 0 from the reset.
        return;
    }
    setCurrentLevel(1);
}

void resetCatalogueObjects()
{
    // The catalogue has its own copy of the flag, so a changed freeBuild does not reach it by
    // itself. Both resetGame and setStartType call this after setting the flag.
    BuildableObjectCatalogue::get().freeBuild = freeBuild;
    resetBuildableObjects(true);
}

// Every player's table is dropped, one is made for each joined network
// player, and the local table carries the local player's number.
void rebuildCatalogues()
{
    clearBuildableObjects();
    for (GNPlayer* player : currentGameNetwork->getJoinedPlayers())
        if (player)
            createBuildableObjects(player->playerNumber);
    int32_t local = getNetworkLocalPlayerNumber();
    for (BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable()) {
        if (!object)
            continue;
        object->playerNumber = local;
        // The weapon stores its owner separately from the object, so both numbers must be changed
        // together.
        if (object->weapon)
            object->weapon->ownerPlayer = local;
    }
}

void setApplicationPaused(int32_t value)
{
    if (!velmarApplication)
        return;
    velmarApplication->addIntProperty("paused", 0, false);
    velmarApplication->setIntProperty("paused", value);
}

// The HUD's and the world layer's scheduled calls and tweens, on both clocks.
void pauseLayer(const Object* layer, bool pause)
{
    if (!layer)
        return;
    // Both branches must cover the same four systems; a call or tween paused in one and not
    // resumed in the other would stay stopped.
    if (pause) {
        pauseScheduledCallsOf(layer, -1);
        turnCalls().pauseCallsOf(layer, -1);
        pauseAnimationsOf(layer);
        turnTweens().pauseAnimationsOf(layer);
    } else {
        resumeScheduledCallsOf(layer, -1);
        turnCalls().resumeCallsOf(layer, -1);
        resumeAnimationsOf(layer);
        turnTweens().resumeAnimationsOf(layer);
    }
}

void reportGameOverScore()
{
    // Scores count only at normal difficulty. Co-op and quickstart report the battle time with its
    // fraction dropped, so 125.9 becomes 125, while survival reports the level reached on the
    // board for its terrain.
    if (difficulty != DifficultyNormal)
        return;
    switch (gameState.gameMode) {
    case GameModeCoOp:
    case GameModeQuickstart:
        currentGameNetwork->reportScoreDefault(truncateToInt32(battleTime), "");
        break;
    case GameModeSurvival:
        currentGameNetwork->reportScore(currentLevel, getLeaderboardId());
        break;
    default:
        break;
    }
}

} // namespace

GameCurrencyAmount& getWaveLoot()
{
    return moduleAmount(0);
}

GameCurrencyAmount& getWaveBonus()
{
    return moduleAmount(1);
}

GameCurrencyAmount& getGameRewards()
{
    return moduleAmount(2);
}

GameCurrencyAmount& getSpentResources()
{
    return moduleAmount(3);
}

// ---- modes, phases, pausing ----

void startNewGame(int32_t mode)
{
    // The mode and start type must be in place before the reset, which picks the preset, the teams
    // and the resources from them.
    gameState.gameMode = mode;
    gameState.startType = StartTypeOrdinary;
    resetGame(true);
}

void resetGame(bool newSetUp)
{
    // Nothing the previous game scheduled may fire in the new one.
    TurnClock::get().reset();
    // If the phase really changes, listeners run here, while the previous game's controls,
    // environment and opponent are still set. The change also frees a loaded game and drops
    // savedGamePending, so the resources computed below are the full start amount.
    setGamePhase(GamePhaseReset);
    gameState.objectIdCounter = 100;
    currentSaveId.clear();
    gameState.attackState = -1;

    // Neutral values come first, because the preset further down overrides only some of them.
    gameState.noEdgeBuilding = gameState.barracksGame = gameState.botsAllowed = true;
    gameState.ownModsApply = gameState.destructibleTerrain = true;
    gameState.fixedCharacterLevel = -1;
    gameState.characterHealthFactor = 1.0f;
    gameState.respawnDelay = -1.0f;
    gameState.miningIntervalFactor = 1.0f;
    clearPresetFlags();
    fullRefund = false;

    currentControls = nullptr;
    currentEnvironment = nullptr;
    currentLocalCharacter = nullptr;
    currentBarracks = nullptr;
    // These texts are cleared before the player list is built, since building it copies them into
    // the local record.
    pendingMapKey.clear();
    pendingMapName.clear();
    pendingMapImage.clear();
    playedSharedFortressKey.clear();

    gameState.localTeam = 1;
    buildPlayersList();
    playerValues.clear();
    std::fill(std::begin(gameState.optionResults), std::end(gameState.optionResults), -1);
    clearPlayerStats();

    rebuildCatalogues();

    // The module holds one opponent at a time and gives up its reference to the old one before
    // making the next.
    if (opponent)
        opponent->release(1);
    gameState.enemyCap = 50;
    opponent = new EnemyPlayer(0);
    opponent->idle = true;
    opponent->planLevels();
    // The layer pointers were cleared above, so the layer part is skipped here; effects, behaviors
    // and sounds still resume if the last game ended paused.
    unpauseGame();

    // Without a new set-up, the difficulty and the terrain, bot and theme choices survive, so a
    // match can start again with the same settings. floatingBlocks takes the preset's value below
    // either way.
    if (newSetUp) {
        difficulty = DifficultyNormal;
        gameState.chosenTerrainType = -1;
        floatingBlocks = false;
        gameState.chosenBotId = -1;
        christmasTheme = false;
    }

    // This must come before the preset, which raises the base level to 3 in most modes and moves
    // to level 1.
    gameState.baseLevel = 1;
    currentLevel = 0;
    levelTimeLimit = levelTimer = waveEndDelay = waveIdleTimer = battleTime = attackTime = 0.0f;
    matchOver = false;
    levelKills = totalKills = levelBlocksLost = totalBlocksLost = blocksBuilt = 0;
    enemiesAlive = localTeamCharacters = 0;
    getWaveLoot().clear();
    getWaveBonus().clear();
    getGameRewards().clear();
    getSpentResources().clear();
    getBuiltValue().clear();
    placedThisBuildPhase.clear();
    gameState.hudTool = 13;

    applyModePreset();

    floatingBlocks = floatingBlocksDefault;
    // The resource mode chosen by the preset decides the cost override here, so this cannot move
    // above applyModePreset.
    setStartingResources();

    resetCatalogueObjects();
    if (gameState.ownModsApply)
        applyAllModifications();
    else
        removeAllModifications();

    // This repeats the resource and catalogue steps on purpose, because the start type can change
    // the flags they were derived from. A negative start type leaves the preset as it is.
    if (gameState.startType >= 0)
        setStartType(gameState.startType);
}

void setStartType(int32_t type)
{
    gameState.startType = type;
    // Building a map in arena mode undoes part of the arena preset: the power counter shows again
    // and building becomes free. Other modes have no special case.
    if (type == StartTypeMapBuilding) {
        if (gameState.gameMode == GameModeCoOp) {
            showMiniMapCompass = false;
        } else if (gameState.gameMode == GameModeArena) {
            freeBuild = true;
            resourceMode = 2;
            hidePowerCounter = randomStartPositions = quitInsteadOfPause = false;
        }
    }
    setStartingResources();
    resetCatalogueObjects();
}

void setStartingResources()
{
    setCostOverride(resourceMode == 2);

    // Owned by this function until the release at its end, so an early return added in between
    // would leak it.
    GameCurrencyAmount* start = new GameCurrencyAmount();
    switch (gameState.gameMode) {
    case GameModeSurvival:
        start->add("gold", 150);
        start->add("minerals", 75);
        break;
    case GameModeQuickstart:
        start->add("gold", 2500);
        start->add("minerals", 2000);
        break;
    case GameModeCoOp:
        start->add("gold", 1800);
        start->add("minerals", 1200);
        break;
    default:
        // The zero entries matter: the loop below writes only names that are present, so without
        // them the amounts of an earlier game would stay in place.
        start->add("gold", 0);
        start->add("minerals", 0);
        break;
    }

    if (gameState.gameMode == GameModeCoOp) {
        if (savedGamePending) {
            // Only what the fortress cost; wood is not part of the start amount.
            const GameCurrencyAmount& spent = getSpentResources();
            // The clamp keeps a negative spent amount from raising the start amount.
            for (const char* name : {"gold", "minerals"})
                start->subtract(name, std::max(spent.get(name), 0));
        }
        // Shared between the players, rounded up.
        int32_t players = static_cast<int32_t>(currentGameNetwork->getJoinedPlayers().size()) + 1;
        // Iterates over a copy, because set changes the entries being walked. With 1700 gold left
        // and 3 players, 1700 / 3 is 566 with a remainder of 2, so each gets 567.
        for (const auto& [name, n] : std::map<std::string, int32_t>(start->getEntries()))
            start->set(name, n / players + (n % players > 0 ? 1 : 0));
    }

    // A single player's resources are the global amounts; a network game
    // gives every player a wallet of its own.
    for (const auto& [name, n] : start->getEntries())
        setCurrencyAmount(name, n, CurrencyOwner::kCurrentWallet);
    // The wallets start from the amount after the co-op split, so each player receives a share and
    // not the whole. A single-player game drops wallets left from a network game.
    if (isMultiplayerGame())
        createPlayerWallets(*start);
    else
        clearWallets();
    start->release(1);
}

void setGamePhase(int32_t phase)
{
    // Setting the current phase again does nothing, so rewards are not paid twice and listeners
    // are not called.
    if (gameState.gamePhase == phase)
        return;
    // Stored before the effects below, so that code they call, including a nested phase change,
    // already sees the new phase.
    gameState.gamePhase = phase;

    if (phase != GamePhaseLoaded) {
        savedGamePending = false;
        freeLoadedGame();
    }

    if (phase == GamePhaseGameOver) {
        // Rewards go into the wallet and are saved before the score is reported. They are not
        // cleared here; the next reset does that.
        if (!getGameRewards().isEmpty()) {
            addAmount(getGameRewards(), CurrencyOwner::kCurrentWallet);
            saveCurrentPlayer();
        }
        reportGameOverScore();
    } else if (phase == GamePhaseBattle) {
        // An arena match goes into battle with attack state 1, while building an arena map starts
        // at 0 like the other modes.
        bool arenaMatch = gameState.gameMode == GameModeArena && gameState.startType != StartTypeMapBuilding;
        setAttackState(arenaMatch ? 1 : 0);
    } else if (phase == GamePhaseBuild) {
        // Without barracks there is no build phase, so the game passes straight on to battle. The
        // nested call sends its own event and the one below follows, so listeners hear two changes
        // and see battle both times.
        if (gameState.barracksGame)
            setAttackState(0);
        else
            setGamePhase(GamePhaseBattle);
    }

    gameDispatcher.dispatchEvent(GameEventPhaseChanged);
}

void pauseGame()
{
    // A running network game cannot be paused, as the other players' games would go on. The paused
    // check makes repeated calls harmless.
    if (paused || currentGameNetwork->isInGame())
        return;
    paused = true;
    setApplicationPaused(1);
    pauseEffects(true, true);
    pauseAllBehaviors();
    pauseDelayedSounds();
    pauseLayer(currentControls, true);
    pauseLayer(currentEnvironment, true);
    gameDispatcher.dispatchEvent(GameEventPaused);
}

void unpauseGame()
{
    // Resuming has no network check, so a pause taken before a network game began can still be
    // lifted. Each system stopped in pauseGame needs its counterpart here.
    if (!paused)
        return;
    paused = false;
    setApplicationPaused(0);
    resumeEffects(true, true);
    resumeAllBehaviors();
    resumeDelayedSounds();
    pauseLayer(currentControls, false);
    pauseLayer(currentEnvironment, false);
    gameDispatcher.dispatchEvent(GameEventResumed);
}

// ---- players ----

void buildPlayersList()
{
    playersList.clear();
    playersList.push_back(defaultPlayerRecord(getNetworkLocalPlayerNumber()));
    // The team must be read from the new record before the sync, because the sync writes
    // gameState.localTeam back into that record.
    gameState.localTeam = playersList.front().team;
    syncLocalPlayerRecord();
    for (GNPlayer* player : currentGameNetwork->getJoinedPlayers())
        if (player)
            playersList.push_back(defaultPlayerRecord(player->playerNumber));
}

void syncLocalPlayerRecord()
{
    if (playersList.empty())
        return;
    // The record is a snapshot: later changes to the profile, team, bot, terrain or map choice
    // show up only after another sync. Option votes are left as they are.
    PlayerRecord& record = playersList.front();
    const PlayerProfile& profile = currentPlayerProfile();
    record.present = 1;
    record.playerNumber = getNetworkLocalPlayerNumber();
    record.team = gameState.localTeam;
    record.characterLevel = profile.characterLevel;
    std::copy(std::begin(profile.colors), std::end(profile.colors), std::begin(record.colors));
    record.chosenBotId = gameState.chosenBotId;
    record.chosenTerrainType = gameState.chosenTerrainType;
    copyField(record.pendingMapKey, pendingMapKey);
    copyField(record.pendingMapName, pendingMapName);
    copyField(record.pendingMapImage, pendingMapImage);
}

void updatePlayerRecord(const PlayerRecord& received)
{
    PlayerRecord* record = getPlayerRecord(received.playerNumber);
    // A negative number would find the local player's record, so it is turned away here. Numbers
    // not in the list are ignored, and no record is added for them.
    if (!record || received.playerNumber < 0)
        return;
    record->team = received.team;
    record->characterLevel = received.characterLevel;
    std::copy(std::begin(received.colors), std::end(received.colors), std::begin(record->colors));
    record->chosenBotId = received.chosenBotId;
    record->chosenTerrainType = received.chosenTerrainType;
    std::copy(std::begin(received.optionVotes), std::end(received.optionVotes), std::begin(record->optionVotes));
    // A peer's text may come unterminated: it is cut to its field.
    copyReceivedField(record->pendingMapKey, received.pendingMapKey);
    copyReceivedField(record->pendingMapName, received.pendingMapName);
    copyReceivedField(record->pendingMapImage, received.pendingMapImage);
    record->present = 1;
}

PlayerRecord* getPlayerRecord(int32_t playerNumber)
{
    if (playersList.empty())
        return nullptr;
    // Any negative number stands for the local player, whose record is at the front.
    if (playerNumber < 0)
        return &playersList.front();
    for (PlayerRecord& record : playersList)
        if (record.playerNumber == playerNumber)
            return &record;
    return nullptr;
}

int32_t getPlayerCount()
{
    return static_cast<int32_t>(playersList.size());
}

bool isMultiplayerGame()
{
    // A session counts even before anyone else has joined, so a host alone already gets player
    // wallets.
    return playersList.size() > 1 || currentGameNetwork->isInSession();
}

// ---- per-player values ----

void setPlayerValue(int32_t player, const std::string& key, int32_t value)
{
    playerValues[player][key] = value;
}

float getPlayerValue(int32_t player, const std::string& key)
{
    // Lookups use find, so asking for a value does not create an entry. The result is a float, so
    // integers beyond 16777216 may be rounded.
    auto values = playerValues.find(player);
    if (values == playerValues.end())
        return -1.0f;
    auto value = values->second.find(key);
    return value == values->second.end() ? -1.0f : static_cast<float>(value->second);
}

bool hasPlayerValue(int32_t player, const std::string& key)
{
    // Absence is reported as -1, so a stored negative value also counts as not set, while a stored
    // 0 counts as set.
    return getPlayerValue(player, key) >= 0.0f;
}

bool allPlayersHaveValue(const std::string& key)
{
    // Only players in the list are counted; values kept for other numbers make no difference. With
    // an empty list this is true, as 0 equals 0.
    return countPlayersWithValue(key) == getPlayerCount();
}

int32_t countPlayersWithValue(const std::string& key)
{
    int32_t count = 0;
    for (const PlayerRecord& record : playersList)
        if (hasPlayerValue(record.playerNumber, key))
            ++count;
    return count;
}

void clearPlayerValue(const std::string& key)
{
    // Removes one key from every player and leaves their other values alone.
    for (auto& [player, values] : playerValues)
        values.erase(key);
}

// ---- statistics ----

void addPlayerStat(int32_t player, const std::string& name, float amount)
{
    // A missing statistic is created at 0 first, so the first call stores the amount itself.
    playerStats[player][name] += amount;
}

float getPlayerStat(int32_t player, const std::string& name)
{
    auto stats = playerStats.find(player);
    if (stats == playerStats.end())
        return 0.0f;
    auto stat = stats->second.find(name);
    return stat == stats->second.end() ? 0.0f : stat->second;
}

void clearPlayerStats()
{
    playerStats.clear();
}

// ---- listeners and identifiers ----

void addGameListener(int32_t eventType, const FunctorWrapper& listener)
{
    gameDispatcher.addEventListener(eventType, listener);
}

void removeGameListener(int32_t eventType, const FunctorWrapper& listener)
{
    gameDispatcher.removeEventListener(eventType, listener);
}

int32_t getCurrentTerrainType()
{
    // The map actually in play wins over the choice made in set-up. If any link is still null, the
    // choice is used, which can be -1 for none.
    if (currentEnvironment && currentEnvironment->terrain && currentEnvironment->terrain->generator)
        return currentEnvironment->terrain->generator->mapType;
    return gameState.chosenTerrainType;
}

std::string getLeaderboardId()
{
    // Co-op boards are split by the number of players, not by terrain, so two players report to
    // the one ending in "_2".
    if (gameState.gameMode == GameModeCoOp)
        return "grp.CINDER_COOP_" + std::to_string(playersList.size());
    // The position in this table is the terrain type's number, so reordering or inserting entries
    // would send scores to other boards. Type 3 in survival ends in "ROCKY_MOUNTAINS_SURVIVAL".
    static const char* const kTerrainWords[] = {"ROLLING_HILLS",   "LUSH_MOUNTAINS", "SNOWY_MOUNTAINS",
                                                "ROCKY_MOUNTAINS", "TIDAL_FLATS",    "COASTAL_CLIFFS",
                                                "FLAT_PLAINS",     "SWAMP",          "FROZEN_TUNDRA"};
    int32_t type = getCurrentTerrainType();
    // A type outside the table, including -1 for no choice, gives an empty identifier.
    if (type < 0 || type >= static_cast<int32_t>(std::size(kTerrainWords)))
        return "";
    std::string id = std::string("grp.CINDER_") + kTerrainWords[type];
    if (gameState.gameMode == GameModeQuickstart)
        id += "_QUICKSTART";
    else if (gameState.gameMode == GameModeSurvival)
        id += "_SURVIVAL";
    return id;
}

std::map<int32_t, bool> placedThisBuildPhase;
bool fullRefund = false;

GameCurrencyAmount& getBuiltValue()
{
    // Created on first use and kept for the whole run; resetGame empties it and does not replace
    // it.
    static GameCurrencyAmount* value = new GameCurrencyAmount();
    return *value;
}
