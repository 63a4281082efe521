#include "game/tools/ReplayGame.h"
#include "game/tools/ToolWorldTeardown.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <cinttypes>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "game/app/Controls.h"
#include "game/app/TurnLoop.h"
#include "game/blocks/Barracks.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/Enemy.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "velmar/profile/Currencies.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/tools/ReplayActions.h"
#include "game/tools/ReplayEnvironment.h"
#include "game/tools/ReplayNetwork.h"
#include "game/tools/SaveTool.h"
#include "game/tools/WorldPicture.h"
#include "game/tools/WorldgenReport.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace {

using Clock = std::chrono::steady_clock;

FILE* traceFile = nullptr;

void writeTraceLine(const std::string& line)
{
    if (traceFile) {
        std::fputs(line.c_str(), traceFile);
        std::fputc('\n', traceFile);
    }
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The digest of the worldgen report over the block type id of every cell
// (0 for empty), laid out as the generator's type grid.
uint64_t worldDigest(const Terrain& terrain, int64_t& blocks)
{
    const int32_t sizeX = terrain.getSizeX(), sizeY = terrain.getSizeY(), sizeZ = terrain.getSizeZ();
    std::vector<uint8_t> types(static_cast<size_t>(sizeX) * static_cast<size_t>(sizeY) * static_cast<size_t>(sizeZ));
    blocks = 0;
    size_t index = 0;
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t y = 0; y < sizeY; ++y)
            for (int32_t z = 0; z < sizeZ; ++z, ++index)
                if (const Block* block = terrain.getBlockAt(x, y, z)) {
                    types[index] = static_cast<uint8_t>(block->getTypeId());
                    ++blocks;
                }
    return WorldgenReport::digest(types.data(), sizeX, sizeY, sizeZ);
}

// The first empty cell above the ground of a column.
int32_t groundTop(const Terrain& terrain, int32_t x, int32_t z)
{
    for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
        if (terrain.getBlockAt(x, y, z))
            return y + 1;
    return 0;
}

// Listens to the session's end on the network.
struct SessionWatch {
    bool ended = false;
    int32_t reason = 0;
    void heard(Event* event)
    {
        ended = true;
        if (auto* data = dynamic_cast<DataEvent*>(event))
            reason = data->intValues["reason"];
    }
};

// What the enemies did, looked at after every turn; it only reads the game.
struct EnemyWatch {
    static constexpr int32_t kNearCells = 2;
    static constexpr int16_t kAttacking = 323;

    struct Seen {
        int32_t x = 0, z = 0; // the column it was first seen in: where it spawned
        bool nearBarracks = false;
        bool attackedBarracks = false;
    };
    std::map<int32_t, Seen> enemies; // by object id

    void look(const Terrain& terrain, Barracks* barracks)
    {
        const Vec3 corner = barracks ? barracks->getCell() : Vec3{-1.0f, -1.0f, -1.0f};
        for (TerrainCharacter* character : terrain.characters) {
            auto* enemy = dynamic_cast<Enemy*>(character);
            if (!enemy || enemy->isReleased())
                continue;
            const Vec3 cell = enemy->getCellPosition();
            auto [entry, added] = enemies.try_emplace(enemy->objectId);
            Seen& seen = entry->second;
            if (added) {
                seen.x = static_cast<int32_t>(cell.x);
                seen.z = static_cast<int32_t>(cell.z);
            }
            if (!barracks || enemy->dead)
                continue;
            if (cell.x >= corner.x - kNearCells && cell.x < corner.x + barracks->sizeX + kNearCells &&
                cell.z >= corner.z - kNearCells && cell.z < corner.z + barracks->sizeZ + kNearCells)
                seen.nearBarracks = true;
            const Block* target = enemy->getTargetBlock();
            if (enemy->getState() == kAttacking && target && target->structure == barracks)
                seen.attackedBarracks = true;
        }
    }

    // Enemies first seen within `spread` cells of the edge of an attack
    // direction; one in a corner is near two edges and counts at both.
    int32_t fromEdge(int32_t direction, const Terrain& terrain, int32_t spread) const
    {
        int32_t count = 0;
        for (const auto& [id, seen] : enemies) {
            const int32_t away[4] = {terrain.getSizeZ() - 1 - seen.z, seen.z, terrain.getSizeX() - 1 - seen.x, seen.x};
            count += away[direction] <= spread ? 1 : 0;
        }
        return count;
    }

    int32_t count(bool Seen::*flag) const
    {
        return static_cast<int32_t>(
            std::count_if(enemies.begin(), enemies.end(), [&](const auto& entry) { return entry.second.*flag; }));
    }
};

// Blocks of the player's team below full hit points, the barracks' members aside
// (their hits go to the barracks' pool).
int32_t damagedTeamBlocks(const Terrain& terrain, const Barracks* barracks)
{
    int32_t damaged = 0;
    for (int32_t x = 0; x < terrain.getSizeX(); ++x)
        for (int32_t y = 0; y < terrain.getSizeY(); ++y)
            for (int32_t z = 0; z < terrain.getSizeZ(); ++z) {
                const Block* block = terrain.getBlockAt(x, y, z);
                if (block && block->getTeam() == 1 && (!barracks || block->structure != barracks) &&
                    block->hp < block->maxHp)
                    ++damaged;
            }
    return damaged;
}

// Everything the run sets up, taken down in reverse whatever happens.
struct RunState {
    // Alone, the in-process network; with other processes, the real one.
    std::unique_ptr<LoopbackGameNetwork> loopback;
    std::unique_ptr<ReplayNetwork> session;
    IGameNetwork* network = nullptr;
    std::unique_ptr<ReplayEnvironment> environment;
    std::unique_ptr<Controls> controls; // the HUD hears player actions first; it has nothing to show here
    TurnLoop loop;
    SessionWatch watch;
    EnemyWatch enemies;

    ~RunState()
    {
        loop.detachNetwork();
        if (network)
            network->removeEventListener(kGNSessionEnded, FunctorWrapper(&watch, &SessionWatch::heard));
        setSyncLogSink(nullptr);
        setSyncLogging(false);
        tearDownToolWorld(environment, controls);
        network = nullptr;
        session.reset();
        loopback.reset();
        if (traceFile) {
            std::fclose(traceFile);
            traceFile = nullptr;
        }
    }
};

// Whether the other players are reachable and the game has started; the
// local network without peers otherwise.
bool startNetwork(const ReplayGame::Options& options, const std::string& key, RunState& state, FILE* err,
                  std::string& error)
{
    const int32_t waitMs = options.waitSeconds * 1000;
    if (options.listenPort < 0 && options.connectPort < 0 && options.onlineServer.empty()) {
        state.loopback = std::make_unique<LoopbackGameNetwork>(1);
        state.network = state.loopback.get();
        setGameNetwork(state.network);
        setActionController(new CVGameActionController());
        state.loopback->startGame();
        return true;
    }
    (void)err;
    state.session = std::make_unique<ReplayNetwork>(!options.onlineServer.empty());
    state.network = state.session->network();
    // The turn engine hears the network that is current when its controller comes.
    setActionController(new CVGameActionController());
    // Peers replaying another game have another session id and never meet.
    char sessionId[48];
    std::snprintf(sessionId, sizeof sessionId, "cindervale-replay-%016" PRIx64, fnv1a(key));
    if (!options.onlineServer.empty())
        return state.session->findOnline(options.onlineServer, sessionId, options.onlinePlayers, waitMs, error);
    if (options.listenPort >= 0)
        return state.session->host(static_cast<uint16_t>(options.listenPort), sessionId, options.peers, waitMs, error);
    return state.session->join(static_cast<uint16_t>(options.connectPort), sessionId, options.player, waitMs, error);
}

// The session's number of the player the action file calls `player`.
int32_t sessionNumber(const RunState& state, int32_t player)
{
    if (state.session)
        return state.session->networkNumber(player);
    return state.network->getPlayerByNumber(player, false) ? player : 0;
}

// The saved game's world in place of a new one: the loader makes the terrain
// and the barracks and moves the game to its phase.
bool loadWorld(const std::vector<uint8_t>& file, int32_t localPlayer, RunState& state, std::string& error)
{
    if (!loadSavedGameBytes(file) || !state.environment->applyLoadedState() || !state.environment->terrain) {
        error = loadedGameError.empty() ? "the saved world could not be built" : loadedGameError;
        return false;
    }
    currentBarracks = state.environment->barracks;
    if (Barracks* barracks = state.environment->barracks)
        barracks->stopPulse();
    state.environment->addPlayerCharacters(localPlayer);
    gameScreenShown = true;
    return true;
}

bool buildWorld(const ReplayGame::Options& options, const std::vector<uint8_t>& saved, int32_t localPlayer,
                RunState& state, std::string& error)
{
    state.controls = std::make_unique<Controls>();
    state.environment = std::make_unique<ReplayEnvironment>();
    if (!options.loadPath.empty())
        return loadWorld(saved, localPlayer, state, error);
    auto* terrain = new Terrain(ReplayGame::kWorldSizeX, ReplayGame::kWorldSizeY, ReplayGame::kWorldSizeZ);
    state.environment->setTerrain(terrain);
    terrain->generateWorld(options.type, options.seed, 6);
    if (!terrain->isBuilt()) {
        error = "the world of type " + std::to_string(options.type) + " could not be built";
        return false;
    }
    setGamePhase(GamePhaseWorldReady);
    // The build phase; a mode without a barracks moves on to the battle by itself.
    setGamePhase(GamePhaseBuild);
    if (gameState.barracksGame) {
        // In the middle of the world, on the ground of its centre column.
        const int32_t x = terrain->getSizeX() / 2 - 1, z = terrain->getSizeZ() / 2 - 1;
        const int32_t y = groundTop(*terrain, x + 1, z + 1);
        auto* barracks = new Barracks(terrain);
        if (!terrain->placeStructureAt(barracks, x, y, z, true)) {
            // The structure never owns its unplaced blocks.
            barracks->destroyWithBlocks();
            error = "the barracks does not fit at cell " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                    std::to_string(z);
            return false;
        }
        barracks->stopPulse();
        state.environment->barracks = barracks;
        currentBarracks = barracks;
        // Placing the barracks starts the battle phase.
        setGamePhase(GamePhaseBattle);
    }
    state.environment->addPlayerCharacters(localPlayer);
    gameScreenShown = true;
    return true;
}

// The object id of the block in a cell, as the player's tap would find it; -1 for none.
int32_t blockIdAt(const Terrain& terrain, const uint8_t* cell)
{
    const Block* block = terrain.getBlockAt(cell[0], cell[1], cell[2]);
    return block ? block->objectId : -1;
}

// A player (kind 2) or a player's character (kind 10) is named by the
// file's number and played by the session's.
int32_t sessionObjectId(const RunState& state, int32_t kind, int32_t id)
{
    constexpr int32_t kPlayerKind = 2, kCharacterKind = 10;
    if (!state.session || (kind != kPlayerKind && kind != kCharacterKind))
        return id;
    // Other characters keep their ids.
    const int32_t number = state.session->networkNumber(id);
    return number != 0 ? number : id;
}

// Queues the local player's actions whose turn has come: those the file gives
// to `filePlayer`, run by the session's `localPlayer`.
void queueDueActions(const std::vector<ReplayAction>& actions, size_t& next, int32_t filePlayer,
                     int32_t localPlayer, const RunState& state, const Terrain& terrain)
{
    while (next < actions.size() && actions[next].turn <= getLocalTurn()) {
        const ReplayAction& a = actions[next++];
        if (a.player != filePlayer)
            continue;
        // Scripted actions must not be lost to the turns-ahead limit.
        // Unless given, the owner is the player (kind 2) or its character (kind 10).
        const int32_t ownerId = a.ownerFromCell ? blockIdAt(terrain, a.ownerCell) : a.ownerGiven ? sessionObjectId(state, a.ownerKind, a.ownerId) : localPlayer;
        TurnActionRecord* record = queueTurnActionWithIds(a.type, true, a.ownerKind, ownerId, a.params[0], a.params[1], a.params[2], a.params[3],
                                                          a.params[4]);
        if (!record)
            continue;
        record->targetKind = static_cast<uint8_t>(a.targetKind);
        record->targetId =
            a.targetFromCell ? blockIdAt(terrain, a.targetCell) : sessionObjectId(state, a.targetKind, a.targetId);
        std::memcpy(record->reserved, a.extra, sizeof record->reserved);
        for (int i = 0; i < 3; ++i) {
            record->ownerCell[i] = a.ownerCell[i];
            record->targetCell[i] = a.targetCell[i];
        }
    }
}

// One player's character after a turn: where it is, its play state and its wallet.
void printWatchedPlayer(int32_t player, Terrain& terrain, FILE* out)
{
    const TerrainCharacter* found = terrain.getCharacterById(player);
    const auto* character = dynamic_cast<const TerrainPlayerCharacter*>(found);
    if (!character) {
        std::fprintf(out, "player %d none\n", player);
        return;
    }
    const Vec3 cell = character->getCellPosition();
    std::fprintf(out, "player %d cell %d %d %d pos %.2f %.2f %.2f state %d hp %d dead %d gold %d minerals %d\n",
                 player, static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y), static_cast<int32_t>(cell.z),
                 static_cast<double>(character->x), static_cast<double>(character->y),
                 static_cast<double>(character->z), character->playState,
                 static_cast<int32_t>(std::floor(character->hp)), character->dead ? 1 : 0,
                 getCurrencyAmount("gold", player), getCurrencyAmount("minerals", player));
}

void printSummary(const ReplayGame::Options& options, RunState& state, const SessionWatch& watch, int32_t players,
                  int32_t turnsRun, FILE* out)
{
    int64_t blocks = 0;
    const uint64_t digest = worldDigest(*state.environment->terrain, blocks);
    const ReplayEnvironment& world = *state.environment;
    std::fprintf(out, "mode %d\n", options.mode);
    std::fprintf(out, "type %d\n", options.type);
    std::fprintf(out, "seed %d\n", options.seed);
    std::fprintf(out, "players %d\n", players);
    std::fprintf(out, "turns %d\n", turnsRun);
    std::fprintf(out, "phase %d\n", gameState.gamePhase);
    std::fprintf(out, "level %d\n", currentLevel);
    std::fprintf(out, "placed %d\n", world.placed);
    std::fprintf(out, "removed %d\n", world.removed);
    std::fprintf(out, "explosions %d\n", world.explosions);
    std::fprintf(out, "water %d\n", world.waterReleased);
    std::fprintf(out, "spawned %d\n", world.spawned);
    std::fprintf(out, "refused %d\n", world.refused);
    std::fprintf(out, "explosion-hits %d\n", world.explosionHits);
    int32_t alive = 0;
    double hitPoints = 0.0;
    for (const TerrainCharacter* character : world.terrain->characters)
        if (!character->dead && !character->isReleased()) {
            ++alive;
            hitPoints += static_cast<double>(character->hp);
        }
    std::fprintf(out, "characters %d\n", static_cast<int32_t>(world.terrain->characters.size()));
    std::fprintf(out, "alive %d\n", alive);
    std::fprintf(out, "hit-points %" PRId64 "\n", static_cast<int64_t>(std::floor(hitPoints)));
    const EnemyWatch& enemies = state.enemies;
    int32_t enemiesAlive = 0;
    for (const TerrainCharacter* character : world.terrain->characters)
        if (dynamic_cast<const Enemy*>(character) && !character->dead && !character->isReleased())
            ++enemiesAlive;
    std::fprintf(out, "enemies %d\n", static_cast<int32_t>(enemies.enemies.size()));
    std::fprintf(out, "enemies-alive %d\n", enemiesAlive);
    std::fprintf(out, "kills %d\n", totalKills);
    static const char* const kEdges[] = {"south", "north", "east", "west"};
    for (int32_t direction = 0; direction < 4; ++direction)
        std::fprintf(out, "from-%s %d\n", kEdges[direction],
                     enemies.fromEdge(direction, *world.terrain, ReplayGame::kSpawnSpread));
    std::fprintf(out, "near-barracks %d\n", enemies.count(&EnemyWatch::Seen::nearBarracks));
    std::fprintf(out, "barracks-attackers %d\n", enemies.count(&EnemyWatch::Seen::attackedBarracks));
    const Barracks* barracks = world.barracks;
    std::fprintf(out, "barracks-hp %" PRId64 "\n",
                 barracks ? static_cast<int64_t>(std::floor(static_cast<double>(barracks->hp))) : -1);
    std::fprintf(out, "barracks-max-hp %" PRId64 "\n",
                 barracks ? static_cast<int64_t>(std::floor(static_cast<double>(barracks->maxHp))) : -1);
    std::fprintf(out, "damaged-blocks %d\n", damagedTeamBlocks(*world.terrain, barracks));
    std::fprintf(out, "blocks %" PRId64 "\n", blocks);
    std::fprintf(out, "digest %016" PRIx64 "\n", digest);
    std::fprintf(out, "srands %d\n", srands);
    std::fprintf(out, "cs %d\n", getSyncChecksum());
    if (watch.ended) {
        std::fprintf(out, "session-ended %d\n", watch.reason);
        std::fprintf(out, "desync-turn %d\n", getDesyncTurn());
    }
}

// The world after the last turn seen from above a corner, framed on the
// barracks (the whole world without one), with its characters.
bool drawPicture(const ReplayGame::Options& options, WorldPicture& picture, RunState& state, std::string& error)
{
    Terrain& terrain = *state.environment->terrain;
    if (Barracks* barracks = state.environment->barracks) {
        const Vec3 corner = barracks->getCell();
        const int32_t m = ReplayGame::kPictureMargin;
        picture.setRegion(static_cast<int32_t>(corner.x) - m, static_cast<int32_t>(corner.z) - m,
                          static_cast<int32_t>(corner.x + barracks->sizeX) - 1 + m,
                          static_cast<int32_t>(corner.z + barracks->sizeZ) - 1 + m);
    }
    // The tool draws one frame after the game's last turn.
    return picture.drawGamePng(terrain, options.picturePath, error);
}

} // namespace

int ReplayGame::run(const Options& givenOptions, FILE* out, FILE* err)
{
    std::vector<ReplayAction> actions;
    std::string error;
    Options options = givenOptions;
    // A loaded game's terrain type and seed are the saved ones.
    std::vector<uint8_t> saved;
    if (!options.loadPath.empty()) {
        if (!SaveTool::readFile(options.loadPath, saved, error) ||
            !checkSavedGameBuffer(saved.data(), saved.size(), error)) {
            std::fprintf(err, "cindervale-tool: replay: %s: %s\n", options.loadPath.c_str(), error.c_str());
            return 1;
        }
        const savedgame::SavedWorldHeader world{saved.data()};
        if (saved[0] <= 3) {
            std::fprintf(err, "cindervale-tool: replay: %s: version %d files are loaded by the load command only\n",
                         options.loadPath.c_str(), saved[0]);
            return 1;
        }
        options.type = world.terrainType();
        options.seed = world.seed();
    }
    std::string script;
    if (!options.actionsPath.empty() &&
        !ReplayActions::load(options.actionsPath, options.turns, actions, error)) {
        std::fprintf(err, "cindervale-tool: replay: %s\n", error.c_str());
        return 1;
    }
    if (options.attackTurn >= 0) {
        // Player 1's start-wave button, after the script's actions of that turn.
        ReplayAction start;
        start.turn = options.attackTurn;
        start.player = 1;
        start.type = ActionStartWave;
        start.ownerId = 1;
        actions.insert(std::upper_bound(actions.begin(), actions.end(), start,
                                        [](const ReplayAction& a, const ReplayAction& b) { return a.turn < b.turn; }),
                       start);
    }
    for (const ReplayAction& a : actions) {
        char line[256];
        std::snprintf(line, sizeof line, "%d %d %d %a %a %a %a %a %d %d %d %d\n", a.turn, a.player, a.type,
                      a.params[0], a.params[1], a.params[2], a.params[3], a.params[4], a.ownerKind, a.ownerId,
                      a.targetKind, a.targetId);
        script += line;
    }
    if (!options.tracePath.empty()) {
        traceFile = std::fopen(options.tracePath.c_str(), "w");
        if (!traceFile) {
            std::fprintf(err, "cindervale-tool: replay: cannot write the trace %s: %s\n", options.tracePath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // The game's models hold what its logic reads of them (animation clips,
    // attachment points): every run loads them as the game does, drawn or not.
    if (!options.resourceDir.empty())
        setResourceRoot(options.resourceDir.back() == '/' ? options.resourceDir : options.resourceDir + "/");
    // Started first and stopped last: the world's meshes and the characters'
    // models are made and freed while its context is current.
    WorldPicture picture;
    if (!options.picturePath.empty() &&
        !picture.start(options.resourceDir, kPictureWidth, kPictureHeight, error)) {
        std::fprintf(err, "cindervale-tool: replay: cannot draw headless: %s\n", error.c_str());
        return 1;
    }
    RunState state;
    // The catalogue's template table and the local player's own table over
    // it, as when the game loads its content: the characters build, equip and
    // pay from it.
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    // Peers must agree on everything that shapes the game.
    char key[160];
    std::snprintf(key, sizeof key, "replay mode %d type %d seed %d turns %d actions %016" PRIx64, options.mode,
                  options.type, options.seed, options.turns, fnv1a(script));
    // The shared seed is set before the game starts on the network.
    seedSyncedRandom(options.seed);
    if (!startNetwork(options, key, state, err, error)) {
        std::fprintf(err, "cindervale-tool: replay: %s\n", error.c_str());
        return 1;
    }
    // A session seeds its game from its players' start times; every player
    // of a replay takes the given seed instead, so that a run repeats.
    seedSyncedRandom(options.seed);
    // A new game of the mode, as the menu starts one once the players are
    // known; entering the game screen resets the turn engine.
    startNewGame(options.mode);
    resetTurnEngine();
    state.network->addEventListener(kGNSessionEnded, FunctorWrapper(&state.watch, &SessionWatch::heard));
    const int32_t localPlayer = getNetworkLocalPlayerNumber();
    // Online the file's numbers are the session's.
    const int32_t filePlayer = !options.onlineServer.empty() ? localPlayer
                               : options.connectPort >= 0    ? options.player
                                                             : 1;
    for (const ReplayAction& a : actions)
        if (sessionNumber(state, a.player) == 0) {
            std::fprintf(err, "cindervale-tool: replay: %s: line %d: player %d is not in this game\n",
                         options.actionsPath.c_str(), a.line, a.player);
            return 1;
        }
    if (traceFile) {
        setSyncLogLineLimit(3000);
        setSyncLogSink(writeTraceLine);
        setSyncLogging(true);
    }
    if (!buildWorld(options, saved, localPlayer, state, error)) {
        std::fprintf(err, "cindervale-tool: replay: %s\n", error.c_str());
        return 1;
    }
    // Where a loaded game starts, for comparing its turns with the saved game's.
    if (!options.loadPath.empty())
        std::fprintf(out, "loaded srands %d cs %d\n", srands, getSyncChecksum());

    state.loop.attachNetwork(state.network);
    state.loop.setTurnLimit(options.turns);
    // A slow peer is waited for by --wait, in seconds of the wall clock.
    state.loop.setStallTimeOut(false);
    int32_t turnsRun = 0;
    std::string saveError;
    state.loop.onTurnDone = [&](int32_t turn) {
        ++turnsRun;
        state.enemies.look(*state.environment->terrain, state.environment->barracks);
        std::fprintf(out, "turn %d srands %d cs %d\n", turn, srands, getSyncChecksum());
        if (options.watchPlayer > 0)
            printWatchedPlayer(sessionNumber(state, options.watchPlayer), *state.environment->terrain, out);
        // One draw that only this side makes: the peers drift apart from here.
        if (turn == options.extraDrawTurn)
            syncedRandomInt(0, 1);
        // Between two turns, as a player's save would be.
        if (turn == options.saveAtTurn && saveError.empty()) {
            const std::vector<uint8_t> file = buildSavedGameBuffer();
            if (file.size() < savedgame::kHeaderSize)
                saveError = "the game could not be saved at turn " + std::to_string(turn);
            else
                SaveTool::writeFileReplacing(options.savePath, file, saveError);
        }
    };

    size_t nextAction = 0;
    Clock::time_point lastProgress = Clock::now();
    while (getPendingTurn() < options.turns && !state.watch.ended && saveError.empty()) {
        queueDueActions(actions, nextAction, filePlayer, localPlayer, state, *state.environment->terrain);
        const int32_t ran = state.loop.runFrame();
        // What the frame wrote goes out; between turns the session is polled.
        if (state.session)
            state.session->pump(ran > 0 ? 0 : 2);
        else
            state.network->service();
        if (ran > 0)
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > std::chrono::seconds(options.waitSeconds)) {
            std::fprintf(err, "cindervale-tool: replay: no turn could run for %d seconds (turn %d)\n",
                         options.waitSeconds, getPendingTurn());
            return 1;
        }
    }
    // What the game was when its last turn ran; the others leaving later is no end of it.
    const SessionWatch ended = state.watch;
    const int32_t players = static_cast<int32_t>(state.network->getJoinedPlayers().size()) + 1;
    // The others may still need this side's last turns: keep sending and
    // answering them for a while, or until they have all left.
    if (state.session && !ended.ended) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReplayGame::kFinishGraceMs);
        int32_t iteration = state.loop.getIteration();
        while (!state.watch.ended && Clock::now() < deadline) {
            setTurnLoopIteration(++iteration);
            sendGameMessage(TurnMessageActions, false);
            updateTurnMessages(iteration);
            state.session->pump(5);
        }
    }

    if (!saveError.empty()) {
        std::fprintf(err, "cindervale-tool: replay: %s\n", saveError.c_str());
        return 1;
    }
    if (!options.picturePath.empty() && !drawPicture(options, picture, state, error)) {
        std::fprintf(err, "cindervale-tool: replay: %s\n", error.c_str());
        return 1;
    }
    printSummary(options, state, ended, players, turnsRun, out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "cindervale-tool: replay: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    if (traceFile && (std::fflush(traceFile) != 0 || std::ferror(traceFile))) {
        std::fprintf(err, "cindervale-tool: replay: cannot write the trace %s: %s\n", options.tracePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (ended.ended) {
        const bool outOfSync = ended.reason == kOutOfSyncReason || ended.reason == kEarlyOutOfSyncReason;
        std::fprintf(err, "cindervale-tool: replay: the session ended at turn %d with reason %d%s\n", getPendingTurn(),
                     ended.reason, outOfSync ? " (out of sync)" : "");
        return 1;
    }
    return 0;
}
