// Turns per second of a co-op game of four players, each with two bots,
// during an attack by a wave of 200 enemies: each benchmark iteration is one
// game update (the turn's world, characters, bots, enemies and turn clock) on
// an 80 x 30 x 80 plains world with the barracks in the middle. The other
// players' characters stand beside it as a peer's would; the wave enters on
// the four sides and walks to the barracks. The counters say how much of the
// fight the turns held.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <memory>

#include "game/app/Controls.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/Bot.h"
#include "game/characters/Enemy.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/tools/ReplayEnvironment.h"
#include "game/tools/ToolWorldTeardown.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kPlayers = 4;
constexpr int32_t kEnemies = 200;
constexpr int32_t kTurns = 900; // 30 seconds of game time
constexpr int32_t kWorld = 80, kHeight = 30;
constexpr int32_t kFlatPlains = 6;
// Two bots of different kinds per player: a shooter and a melee bot.
constexpr int32_t kBotTypes[2] = {300, 305};
constexpr int32_t kEnemyKinds[] = {5610, 5611, 5617, 5612, 5613, 5618, 5620};

int32_t groundTop(const Terrain& terrain, int32_t x, int32_t z)
{
    for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
        if (terrain.getBlockAt(x, y, z))
            return y + 1;
    return 0;
}

void BM_CoOpWave(benchmark::State& state)
{
    setFrameRate(30);
    gameState = GameStateRecord{};
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    seedSyncedRandom(1234);
    auto network = std::make_unique<LoopbackGameNetwork>(1);
    for (int32_t p = 2; p <= kPlayers; ++p)
        network->addJoinedPlayer(p);
    setGameNetwork(network.get());
    setActionController(new CVGameActionController());
    network->startGame();
    startNewGame(GameModeCoOp);
    resetTurnEngine();

    auto controls = std::make_unique<Controls>();
    auto environment = std::make_unique<ReplayEnvironment>();
    auto* terrain = new Terrain(kWorld, kHeight, kWorld);
    environment->setTerrain(terrain);
    terrain->generateWorld(kFlatPlains, 1234, 6);
    setGamePhase(GamePhaseWorldReady);
    setGamePhase(GamePhaseBuild);
    const int32_t bx = kWorld / 2 - 1, bz = kWorld / 2 - 1;
    const int32_t ground = groundTop(*terrain, bx + 1, bz + 1);
    auto* barracks = new Barracks(terrain);
    if (!terrain->placeStructureAt(barracks, bx, ground, bz, true)) {
        barracks->destroyWithBlocks();
        state.SkipWithError("the barracks does not fit");
        tearDownToolWorld(environment, controls);
        return;
    }
    barracks->stopPulse();
    environment->barracks = barracks;
    currentBarracks = barracks;
    setGamePhase(GamePhaseBattle);
    environment->addPlayerCharacters(1);
    // The game screen is up: the game update runs. Everyone is out in the world.
    gameScreenShown = true;
    for (TerrainCharacter* c : terrain->characters)
        if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(c))
            player->setPlayState(TerrainPlayerCharacter::kInWorld);
    for (int32_t p = 1; p <= kPlayers; ++p)
        for (int32_t slot = 0; slot < 2; ++slot)
            environment->setPlayerBot(kBotTypes[slot], p, slot);

    // The attack: the wave along the four sides, 6 cells in from the edges.
    setAttackState(1);
    for (int32_t i = 0; i < kEnemies; ++i) {
        const int32_t side = i % 4, along = 8 + (i / 4) * (kWorld - 16) / (kEnemies / 4);
        const int32_t x = side == 0 ? 6 : side == 1 ? kWorld - 7 : along;
        const int32_t z = side == 2 ? 6 : side == 3 ? kWorld - 7 : along;
        Enemy* enemy = createEnemy(terrain, kEnemyKinds[static_cast<size_t>(i) % std::size(kEnemyKinds)]);
        enemy->commandCell = barracks->getAnchorCell();
        enemy->commandFace = -1;
        terrain->placeCharacterAt(enemy, x, groundTop(*terrain, x, z), z);
        terrain->addChild(enemy);
    }

    int32_t playersAtStart = 0;
    for (const TerrainCharacter* c : terrain->characters)
        playersAtStart += dynamic_cast<const TerrainPlayerCharacter*>(c) && !c->dead ? 1 : 0;
    state.counters["players"] = playersAtStart;
    int64_t turns = 0;
    for (auto _ : state) {
        updateGame();
        ++turns;
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    int32_t enemies = 0, bots = 0, players = 0;
    for (const TerrainCharacter* c : terrain->characters) {
        if (c->dead || c->isReleased())
            continue;
        enemies += dynamic_cast<const Enemy*>(c) ? 1 : 0;
        bots += dynamic_cast<const Bot*>(c) ? 1 : 0;
        players += dynamic_cast<const TerrainPlayerCharacter*>(c) ? 1 : 0;
    }
    state.counters["enemies-alive"] = enemies;
    state.counters["bots-alive"] = bots;
    state.counters["players-alive"] = players;
    tearDownToolWorld(environment, controls);
}

BENCHMARK(BM_CoOpWave)->Iterations(kTurns)->Unit(benchmark::kMillisecond);

} // namespace
