// The world layer's build and the world start: the scene, the characters at
// their start points, and the end of the game when the local side has lost.
#include <algorithm>
#include <vector>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/BloodEffects.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/effects/SunEffect.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameTutorialWindow.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kFrameEndEvent = 15;
constexpr int32_t kSessionEndedEvent = 22;
constexpr int32_t kPlayerLeftEvent = 24;
constexpr int32_t kCharacterLeftEvent = 3555;
constexpr int32_t kStartTutorial = 31;
constexpr int32_t kBuildTutorial = 3;
constexpr int32_t kPlayTutorial = 4;
constexpr int32_t kGameScreen = -99;
constexpr float kWaterScale = 2.0f;

bool isPlayerSpawn(const Block* block)
{
    return block && block->getTypeId() == Environment::kPlayerSpawnBlockType;
}

} // namespace

// Starts every mode from 80 x 30 x 80, then narrows the arena or sizes the sandbox by device
// performance. The three values are plain outputs, so what the caller passed in is overwritten.
void Environment::chooseWorldSize(int32_t mode, int32_t performance, bool desktop, bool savedPending, int32_t& x,
                                  int32_t& y, int32_t& z)
{
    x = 80, y = 30, z = 80;
    if (mode == GameModeArena) {
        x = 70, y = 30, z = 70;
    } else if (mode == GameModeSandbox) {
        if (performance < kSandboxMidPerformance)
            x = 80, y = 30, z = 80;
        else if (performance < kSandboxHighPerformance)
            x = 100, y = 50, z = 100;
        else
            x = 120, y = 50, z = 120;
        // A desktop sandbox with no saved game waiting gets a wide world, while the height keeps
        // its performance tier: a device below kSandboxMidPerformance ends with 200 x 30 x 200, a
        // faster one with 200 x 50 x 200.
        if (!savedPending && desktop)
            x = z = 200;
    }
}

// Clamps the three axes in place and returns false if one or more had to change, which lets
// buildContent report a saved size that was cut.
bool Environment::boundWorldSize(int32_t& x, int32_t& y, int32_t& z)
{
    bool inRange = true;
    for (int32_t* axis : {&x, &y, &z}) {
        const int32_t bounded = std::clamp(*axis, kMinWorldSize, kMaxWorldSize);
        // The comparison has to come before the write below, because afterwards the axis equals
        // the bounded value and a cut would go unnoticed.
        inRange = inRange && bounded == *axis;
        *axis = bounded;
    }
    return inRange;
}

void Environment::buildContent()
{
    // The phase change starts the world, also when the build waits for a
    // game that is still loading.
    listenToGame(true);
    // A second call does nothing once the terrain exists. While the game is still loading only the
    // listeners are set up, and startGame calls this method again when the phase becomes
    // GamePhaseLoaded.
    if (gameState.gamePhase == GamePhaseLoading || terrain)
        return;
    dayNightRuns = true;
    createEffectManagers();

    // Both the buffer and the headers must be there; with just one of them the world is treated as
    // new, here and in applyLoadedState.
    const bool savedPending = loadedGameBuffer && loadedGameHeaders;
    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    chooseWorldSize(gameState.gameMode, devicePerformanceValue, deviceClass == 2, savedPending, sizeX, sizeY, sizeZ);
    // The size in the save replaces the one chosen for this device, and it is bounded before the
    // Terrain is created from it.
    if (savedPending) {
        const savedgame::SavedWorldHeader world{loadedGameHeaders->data()};
        getSavedWorldSize(world, sizeX, sizeY, sizeZ);
        if (!boundWorldSize(sizeX, sizeY, sizeZ))
            logError(__FILE__, __func__, __LINE__, "the saved world size is cut to %d x %d x %d", sizeX, sizeY, sizeZ);
    }
    // The terrain comes first because the characters, the water and the barracks below are built
    // from it.
    auto* world = new Terrain(sizeX, sizeY, sizeZ);
    world->floatingBlocks = floatingBlocks;
    setTerrain(world);

    createCharacters();
    // Levels and bots that were stored by object id before the characters existed can be applied
    // now.
    refreshCharacters();
    createSky();
    createWater();
    createSunAndMoon();
    createBarracks();
    if (camera) {
        camera->setNearDistance(1.0f);
        camera->setFarDistance(500000.0f);
    }
}

// Puts each effect manager in two places: among the children of this environment, and in a shared
// slot through which other code can reach it.
void Environment::createEffectManagers()
{
    auto* blood = new BloodEffects();
    addChild(blood);
    setSharedEffect(SharedEffectSlot::Blood, blood);
    auto* shooting = new ShootingEffects(1.0f);
    addChild(shooting);
    setSharedEffect(SharedEffectSlot::Shooting, shooting);
    auto* particles = new SingleParticleEffects();
    addChild(particles);
    setSharedEffect(SharedEffectSlot::SingleParticles, particles);
    auto* pixels = new PixelExplosionEffect(1.0f);
    pixels->alpha = 0.99f;
    addChild(pixels);
    setSharedEffect(SharedEffectSlot::PixelExplosion, pixels);
}

// Creates one character for a single-player game. For a multiplayer game it first gathers numbers
// and names, sorts them and drops duplicates, and then creates the characters in that order.
void Environment::createCharacters()
{
    const bool multiplayer = isMultiplayerGame();
    const int32_t local = getNetworkLocalPlayerNumber();
    const FunctorWrapper died(this, &Environment::checkGameOver);
    auto add = [&](int32_t number, const std::string& name, int32_t team, int32_t level) {
        auto* character = new TerrainPlayerCharacter(terrain, number);
        character->playerNumber = number;
        character->team = team;
        character->isLocal = number == local;
        if (!name.empty())
            character->name = name;
        character->setupDefaultEquipment();
        // A death leads to checkGameOver. In multiplayer the same functor also hears
        // kCharacterLeftEvent, since a player who leaves can end a co-op game just as a death can.
        character->addEventListener(TerrainCharacter::kKilledEvent, died);
        if (multiplayer) {
            character->addEventListener(kCharacterLeftEvent, died);
            character->setViewMode(character->isLocal && currentPlayerProfile().firstPerson ? 1 : 0);
            // A fixed level of 1 or more beats the player's own level: with a fixed level of 5 a
            // level 12 player gets 5, while a fixed level of 0 or below leaves the 12.
            character->setCharacterLevel(gameState.fixedCharacterLevel >= 1 ? gameState.fixedCharacterLevel : level);
        }
        addPlayerCharacter(character);
    };
    if (!multiplayer) {
        add(local, "", gameState.localTeam, getPlayerCharacterLevel());
    } else {
        // Object ids come from one counter on every device: the characters
        // are made in player-number order, which every device shares (the
        // network's own order starts with each device's local player).
        std::vector<std::pair<int32_t, std::string>> players;
        if (GNPlayer* me = currentGameNetwork ? currentGameNetwork->localPlayer : nullptr)
            players.emplace_back(me->playerNumber, me->name);
        if (currentGameNetwork)
            for (GNPlayer* other : currentGameNetwork->getJoinedPlayers())
                if (other)
                    players.emplace_back(other->playerNumber, other->name);
        // If the network names nobody, the stored player records supply the numbers. Their names
        // are left empty, so the helper above keeps the name the character was constructed with.
        if (players.empty())
            for (const PlayerRecord& record : playersList)
                players.emplace_back(record.playerNumber, std::string());
        // The stable sort keeps entries with equal numbers in the order they were gathered, so the
        // local player's own entry stays ahead of a repeated one.
        std::stable_sort(players.begin(), players.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // std::unique removes just neighbouring duplicates and therefore depends on the sort
        // above. For example (3, A), (1, B), (3, C) becomes (1, B), (3, A).
        players.erase(std::unique(players.begin(), players.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      players.end());
        for (const auto& [number, name] : players) {
            const PlayerRecord* record = getPlayerRecord(number);
            // A player without a record joins the local team at level 1.
            add(number, name, record ? record->team : gameState.localTeam, record ? record->characterLevel : 1);
        }
    }
    if (localCharacter) {
        // Tells every device the level and the bot to give this player.
        queueTurnAction(ActionChosenBot, true, static_cast<float>(localCharacter->objectId),
                        static_cast<float>(getPlayerCharacterLevel()), static_cast<float>(gameState.chosenBotId),
                        0.0f, 0.0f);
    }
}

// Draws from the synced generator. A quarter of the draws take sky 1 outright and the rest pick
// from the range starting at 1, so sky 1 comes up more often than the others. Sky 3 would load
// sky3.pvr.
void Environment::createSky()
{
    const int32_t sky = syncedRandomChance(0.25f) ? 1 : syncedRandomInt(1, 4);
    setSky(sky);
    skyBox = new SkyBox("sky" + std::to_string(sky) + ".pvr");
    skyBox->setIgnoreFog(true, false);
    skyBox->setPosition(0.0f, -0.1f, 0.0f);
    addChild(skyBox);
}

// Lays one flat sheet under the whole world, centred on it at height 0.
void Environment::createWater()
{
    const float width = static_cast<float>(terrain->getSizeX()) * Terrain::kBlockSize;
    const float depth = static_cast<float>(terrain->getSizeZ()) * Terrain::kBlockSize;
    // The sprite is made at half the world's size and then scaled by 2, which gives the full size
    // again: an 80-block side makes a sprite 40 blocks long that covers 80. Changing kWaterScale
    // alone leaves the covered area as it is.
    water = new Sprite("block_water1.pvr", width / kWaterScale, depth / kWaterScale);
    water->setScale(kWaterScale, kWaterScale, kWaterScale);
    water->setUnlit(true);
    water->setRegistrationAlignment(6, 6, 6);
    water->setRotationVector({90.0f, 0.0f, 0.0f});
    water->setPosition(width * 0.5f, 0.0f, depth * 0.5f);
    addChild(water);
}

// Creates both discs whatever the sky is, so sunDisc and moonDisc can be used afterwards without
// regard to the sky; they are shown just for sky 1. This needs createSky to have run before.
void Environment::createSunAndMoon()
{
    sun = new SunEffect(10.0f, 0.75f);
    sun->setColor(0xFFFFDD, 0.9f);
    addChild(sun);
    const bool discs = skyNumber == 1;
    sunDisc = new Fill(0xFFFFDD, 6000.0f, 6000.0f, 1.0f);
    moonDisc = new Fill(0xFFFFF4, 5000.0f, 5000.0f, 1.0f);
    for (Fill* disc : {sunDisc, moonDisc}) {
        disc->setBillboardMode(1);
        disc->setUnlit(true);
        disc->setIgnoreFog(true, true);
        disc->setRegistrationAlignment(6, 6, 6);
        disc->setVisible(discs ? 1 : 0);
        addChild(disc);
    }
    // The moon starts fully transparent, which is separate from the visibility set in the loop
    // above.
    moonDisc->alpha = 0.0f;
    // Two glows, 10000 and 40000 units wide, hang on the moon disc as its children and so follow
    // it.
    for (float times : {2.0f, 8.0f}) {
        auto* glow = new Sprite("gradient_radial.png", 5000.0f * times, 5000.0f * times);
        glow->alpha = 0.15f;
        glow->setRegistrationAlignment(6, 6, 6);
        glow->setUnlit(true);
        moonDisc->addChild(glow);
    }
}

// Leaves barracks untouched outside a barracks game. The same object is also published through
// currentBarracks, so code that drops it has to clear both pointers.
void Environment::createBarracks()
{
    if (!gameState.barracksGame)
        return;
    barracks = new Barracks(terrain);
    currentBarracks = barracks;
    barracks->addEventListener(Barracks::kKilledEvent, FunctorWrapper(this, &Environment::onBarracksLost));
}

bool Environment::isBarracksPlaced() const
{
    if (!barracks || !barracks->anchorBlock || !terrain)
        return false;
    const Block* anchor = barracks->anchorBlock;
    // Compares pointers, not block types: the barracks count as placed while their own anchor
    // block is the one in the terrain at its cell. Another block in that cell gives false.
    return terrain->getBlockAt(anchor->cellX, anchor->cellY, anchor->cellZ) == anchor;
}

void Environment::dropUnplacedBarracks()
{
    if (!barracks || isBarracksPlaced())
        return;
    Barracks* unplaced = barracks;
    // The listener goes before the destruction below, so that a kill event raised by it can't
    // reach onBarracksLost and end the game.
    unplaced->removeListenersOfObject(this);
    // Both pointers are cleared before destroyWithBlocks, so code that runs during the destruction
    // doesn't find half-destroyed barracks through them.
    barracks = nullptr;
    if (currentBarracks == unplaced)
        currentBarracks = nullptr;
    unplaced->destroyWithBlocks();
}

// Adds or removes the listeners as one set. The listening flag makes a repeated call with the same
// value harmless, which buildContent relies on because it can run twice.
void Environment::listenToGame(bool on)
{
    if (on == listening)
        return;
    listening = on;
    // The functors are built anew on every call, so removal depends on the same object and method
    // pairs that were used for adding. A listener added below needs its counterpart in the removal
    // part.
    const FunctorWrapper paused(this, &Environment::pauseTerrain);
    const FunctorWrapper resumed(this, &Environment::resumeTerrain);
    const FunctorWrapper phase(this, &Environment::startGame);
    const FunctorWrapper frame(this, &Environment::onFrameEnd);
    const FunctorWrapper left(this, &Environment::onPlayerLeftEvent);
    const FunctorWrapper ended(this, &Environment::updatePlayers);
    if (on) {
        addGameListener(GameEventPaused, paused);
        addGameListener(GameEventResumed, resumed);
        addGameListener(GameEventPhaseChanged, phase);
        addGlobalEventListener(kFrameEndEvent, frame);
        if (currentGameNetwork && isMultiplayerGame()) {
            currentGameNetwork->addEventListener(kPlayerLeftEvent, left);
            currentGameNetwork->addEventListener(kSessionEndedEvent, ended);
        }
        return;
    }
    removeGameListener(GameEventPaused, paused);
    removeGameListener(GameEventResumed, resumed);
    removeGameListener(GameEventPhaseChanged, phase);
    removeGlobalEventListener(kFrameEndEvent, frame);
    if (currentGameNetwork)
        currentGameNetwork->removeListenersOfObject(this);
    // The characters and the barracks got their listeners in createCharacters and createBarracks,
    // not here, but turning listening off detaches those too.
    for (TerrainCharacter* character : playerCharacters)
        character->removeListenersOfObject(this);
    if (barracks)
        barracks->removeListenersOfObject(this);
}

void Environment::onFrameEnd(Event* event)
{
    // The camera first, then the day and night it looks at.
    smoothCameraDistance(event);
}

// ---- the world start ----------------------------------------------------------

bool Environment::applyLoadedState()
{
    const bool saved = loadedGameBuffer && loadedGameHeaders;
    // A new world is generated into an existing terrain, so without a terrain or a save there is
    // nothing to start, and loaded stays false for a later try.
    if (!saved && !terrain)
        return false;
    // Set before the work begins, so that a phase change raised further down doesn't make
    // startGame enter this method again. It also stays set when loading the save fails.
    loaded = true;
    int32_t phase = gameState.barracksGame ? GamePhaseBuild : GamePhaseBattle;
    if (saved) {
        // The save decides the phase to go on with. A negative value means failure and stops here,
        // before characters are placed or a phase is set.
        phase = loadSavedWorld();
        if (phase < 0)
            return false;
    } else {
        currentHour = 16.0f;
        targetHour = 16;
        // Loading draws a number of times that depends on each device's
        // frames: a shared world must start from the session's seed itself.
        if (isMultiplayerGame())
            seedSyncedRandom(getSyncedRandomSeed());
        terrain->generateWorld(gameState.chosenTerrainType, -1, -1);
        buildGoalClaimGrid(terrain);
    }
    // Added after the world has been generated or loaded, so the changes made while filling it
    // don't arrive as events.
    terrain->addEventListener(Terrain::kWalkabilityChangedEvent, FunctorWrapper(this, &Environment::onWorldReady));
    // Needs the finished blocks, because start heights and spawn points are read from them.
    placeCharactersAtStart(phase);
    if (christmasTheme && !isMultiplayerGame() && localCharacter)
        setPlayerBot(kCompanionBotType, localCharacter->playerNumber, 0);
    // Two steps: GamePhaseWorldReady lets startGame schedule the start tutorial, and the second
    // call then moves on to the build or battle phase.
    setGamePhase(GamePhaseWorldReady);
    setGamePhase(phase);
    return true;
}

// Tries the spawn blocks first where they apply; a player who gets none is put above a column near
// the middle of the world or near the barracks. Random picks come from the synced generator, so
// the order of draws and of players matters between devices.
void Environment::placeCharactersAtStart(int32_t phaseToStart)
{
    if (!terrain)
        return;
    const int32_t sizeX = terrain->getSizeX(), sizeY = terrain->getSizeY(), sizeZ = terrain->getSizeZ();
    int32_t columnX = sizeX / 2, columnZ = sizeZ / 2;
    if (phaseToStart == GamePhaseBattle && barracks && barracks->getBarracksModel()) {
        const Vec3 anchor = barracks->getAnchorCell();
        // A negative x means the anchor has no cell yet, and the middle of the world remains the
        // start column.
        if (anchor.x >= 0.0f) {
            columnX = static_cast<int32_t>(anchor.x);
            columnZ = static_cast<int32_t>(anchor.z);
        }
    }
    // The player spawn blocks, in cell order.
    std::vector<Vec3> spawns;
    // Spawn blocks count only without barracks, outside the sandbox and below hard difficulty. The
    // stored point lies 1 unit above the block's top face: centre plus half a block plus 1.
    if (!barracks && gameState.gameMode != GameModeSandbox && difficulty != DifficultyHard)
        for (int32_t x = 0; x < sizeX; ++x)
            for (int32_t z = 0; z < sizeZ; ++z)
                for (int32_t y = 0; y < sizeY; ++y)
                    if (const Block* block = terrain->getBlockAt(x, y, z); isPlayerSpawn(block))
                        spawns.push_back({block->center.x, block->center.y + Terrain::kBlockSize * 0.5f + 1.0f,
                                          block->center.z});

    // The terrain's list order, bots and enemies left out.
    std::vector<TerrainPlayerCharacter*> players;
    for (TerrainCharacter* character : terrain->characters)
        if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(character); player && !player->isNonPlayer())
            players.push_back(player);

    static constexpr int32_t kOffsets[4][2] = {{3, 3}, {3, -3}, {-3, -3}, {-3, 3}};
    std::vector<std::pair<TerrainPlayerCharacter*, Vec3>> byColumn; // placed cell x, z and the column's y
    // One height is shared by all players placed by column, and it can only rise during the loop.
    int32_t startHeight = -1;
    for (TerrainPlayerCharacter* player : players) {
        if (!spawns.empty()) {
            const int32_t first = syncedRandomInt(0, static_cast<int32_t>(spawns.size()) - 1);
            bool placed = false;
            for (size_t i = 0; i < spawns.size() && !placed; ++i) {
                // Starts at a random spawn and wraps around so that each is tried once: with 4
                // spawns and a first index of 2 the order is 2, 3, 0, 1.
                const size_t at = (static_cast<size_t>(first) + i) % spawns.size();
                const Vec3 p = spawns[at];
                if (player->fitsAt(p.x, p.y, p.z)) {
                    player->setPosition(p.x, p.y, p.z);
                    // A used spawn leaves the list, so no later player is put on it. If none fits,
                    // the player falls through to the column placement.
                    spawns.erase(spawns.begin() + static_cast<std::ptrdiff_t>(at));
                    placed = true;
                }
            }
            if (placed)
                continue;
        }
        int32_t x = columnX, z = columnZ;
        if (randomStartPositions) {
            x = syncedRandomInt(kStartColumnInset, sizeX - kStartColumnInset);
            z = syncedRandomInt(kStartColumnInset, sizeZ - kStartColumnInset);
        }
        // Counts just the players placed by column, so those on spawn blocks use up no offset.
        // Around column 40, 40 the first lands on 43, 43 and the second on 43, 37; from the fifth
        // on the offsets are random.
        const size_t index = byColumn.size();
        if (index < 4) {
            x += kOffsets[index][0];
            z += kOffsets[index][1];
        } else {
            x += syncedRandomInt(-4, 4);
            z += syncedRandomInt(-4, 4);
        }
        // Always a column of the world, whatever the offsets gave.
        x = std::clamp(x, 0, sizeX - 1);
        z = std::clamp(z, 0, sizeZ - 1);
        int32_t height = 10;
        // Scans from the top down and stops at the highest block: a block at y 12 gives a height
        // of 20. A column with no blocks keeps 10.
        for (int32_t y = sizeY - 1; y >= 0; --y)
            if (terrain->getBlockAt(x, y, z)) {
                height = y + 8;
                break;
            }
        // A higher column lifts those already placed. With columns of 20, 25 and 15, the first
        // player is moved from 20 to 25 and the third starts at 25 as well.
        if (height > startHeight) {
            startHeight = height;
            for (auto& [placedPlayer, cell] : byColumn)
                placedPlayer->placeAtCell(static_cast<int32_t>(cell.x), startHeight, static_cast<int32_t>(cell.z));
        }
        player->placeAtCell(x, startHeight, z);
        byColumn.emplace_back(player, Vec3{static_cast<float>(x), static_cast<float>(startHeight), static_cast<float>(z)});
    }
}

void Environment::refreshCharacters()
{
    // Loops over a copy, so that a call such as setPlayerBot may change playerCharacters without
    // breaking the iteration.
    for (TerrainCharacter* character : std::vector<TerrainCharacter*>(playerCharacters)) {
        auto* player = dynamic_cast<TerrainPlayerCharacter*>(character);
        if (!player)
            continue;
        const int32_t id = player->objectId;
        // A fixed level takes precedence, and a level override for the same character then stays
        // stored.
        if (gameState.fixedCharacterLevel >= 1) {
            player->setCharacterLevel(gameState.fixedCharacterLevel);
        } else if (auto level = levelOverrides.find(id); level != levelOverrides.end()) {
            player->setCharacterLevel(level->second);
            levelOverrides.erase(level);
        }
        if (auto bot = botOverrides.find(id); bot != botOverrides.end()) {
            const int32_t type = bot->second;
            // The type is copied out first because erasing invalidates the iterator. Erasing also
            // means that an override is applied once.
            botOverrides.erase(bot);
            setPlayerBot(type, player->playerNumber, 1);
        }
    }
}

// Reacts to phase changes. Loaded builds whatever buildContent had to put off and starts the world
// once; the later phases handle the tutorials.
void Environment::startGame(Event*)
{
    switch (gameState.gamePhase) {
    case GamePhaseLoaded:
        if (!terrain)
            buildContent();
        if (!loaded)
            applyLoadedState();
        break;
    case GamePhaseWorldReady:
        scheduleCall(FunctorWrapper(this, &Environment::showStartTutorial), nullptr, 0.2f);
        break;
    case GamePhaseBuild:
        scheduleCall(FunctorWrapper(this, &Environment::showBuildTutorial), nullptr, 0.2f);
        break;
    case GamePhaseBattle:
        clearTutorialPrompts();
        showTutorialOnce(kPlayTutorial, false);
        break;
    default:
        break;
    }
}

void Environment::showStartTutorial()
{
    showTutorialOnce(kStartTutorial, false);
}

void Environment::showBuildTutorial()
{
    showTutorialOnce(kBuildTutorial, false);
}

void Environment::onWorldReady(Event*)
{
    onWorldReadyHook();
}

void Environment::onWorldReadyHook() {}

void Environment::onBarracksLost(Event*)
{
    if (barracks)
        barracks->removeListenersOfObject(this);
    barracks = nullptr;
    // The shared pointer is cleared only if this environment is the current one, so one being
    // replaced doesn't wipe the barracks of its successor.
    if (currentBarracks && currentEnvironment == this)
        currentBarracks = nullptr;
    if (gameState.barracksGame)
        endGame();
}

// Runs after a death or a departure and looks at the whole state again instead of at the event.
// Multiplayer modes other than co-op aren't ended here.
void Environment::checkGameOver(Event*)
{
    if (gameEnded || !terrain)
        return;
    if (isMultiplayerGame()) {
        if (gameState.gameMode != GameModeCoOp)
            return;
        for (TerrainCharacter* character : terrain->characters) {
            auto* player = dynamic_cast<TerrainPlayerCharacter*>(character);
            // One human player who is neither dead nor gone keeps a co-op game running; bots and
            // enemies don't count. With two players dead and a third gone, the loop finds nobody
            // and the game ends.
            if (player && !player->isNonPlayer() && !player->dead && player->getPlayState() != TerrainPlayerCharacter::kGone)
                return;
        }
        endGame();
        return;
    }
    // A respawn delay of 0 or more means the player comes back, so death doesn't end the game.
    // With a negative delay it ends once the local character is dead or missing.
    if (gameState.respawnDelay >= 0.0f || (localCharacter && !localCharacter->dead))
        return;
    endGame();
}

void Environment::onPlayerLeftEvent(Event*) {}

// When the network session ends, the other human players are marked as gone, which checkGameOver
// counts as out of the game. The local character and the bots play on.
void Environment::updatePlayers(Event*)
{
    if (!terrain || !velmarApplication || velmarApplication->getState() != kGameScreen)
        return;
    for (TerrainCharacter* character : terrain->characters)
        if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(character); player && player != localCharacter &&
                                                                            !player->isNonPlayer())
            player->setPlayState(TerrainPlayerCharacter::kGone);
}

void Environment::pauseTerrain(Event*)
{
    if (terrain)
        terrain->pause();
}

void Environment::resumeTerrain(Event*)
{
    if (terrain)
        terrain->resume();
}

void Environment::endGame()
{
    if (gameEnded)
        return;
    // Set before the phase change, so that a listener which calls back into endGame or
    // checkGameOver returns at once.
    gameEnded = true;
    setGamePhase(GamePhaseGameOver);
}
