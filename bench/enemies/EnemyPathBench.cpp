// Turns per second of a battle: 50, 200 or 500 enemies enter a generated
// 80 x 30 x 80 survival world from its four edges and search and walk their
// paths toward the barracks in its middle. Each benchmark iteration is one
// game turn (the terrain's turn update, the barracks and the turn clock), over
// the first 300 turns after the spawn, so every figure covers the same stretch
// of the battle: ten decision rounds of every enemy, with their path searches.
// The counters also say how many enemies walk to a goal and how many cells the
// wave came toward the barracks on average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/Enemy.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kSize = 80;
constexpr int32_t kHeight = 30;
constexpr int32_t kTurns = 300;
constexpr int32_t kWarrior = 5610;

struct Battle {
    Terrain* terrain = nullptr;
    Barracks* barracks = nullptr;

    explicit Battle(int32_t enemies)
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        gameState.barracksGame = true;
        gameState.gamePhase = GamePhaseBattle;
        gameState.attackState = 1;
        seedSyncedRandom(1234);
        rebuildBuildableObjectTemplates();
        TurnClock::get().reset();
        terrain = new Terrain(kSize, kHeight, kSize);
        terrain->generateWorld(6, 1234, 6);
        // In the middle, on the ground of its centre column.
        const int32_t x = kSize / 2 - 1, z = kSize / 2 - 1;
        const Block* ground = terrain->findBlockBelow(x + 1, kHeight - 1, z + 1);
        const int32_t y = ground ? static_cast<int32_t>(ground->getCell().y) + 1 : 0;
        barracks = new Barracks(terrain);
        if (!terrain->placeStructureAt(barracks, x, y, z, true)) {
            barracks->destroyWithBlocks();
            barracks = nullptr;
            return;
        }
        barracks->stopPulse();
        currentBarracks = barracks;
        const Vec3 goal = barracks->getAnchorCell();
        // Round the four edges in turn, spread evenly along each.
        for (int32_t i = 0; i < enemies; ++i) {
            const int32_t side = i % 4;
            const int32_t along = 2 + (i / 4) * (kSize - 4) / ((enemies + 3) / 4);
            const int32_t ex = side == 2 ? kSize - 1 : side == 3 ? 0 : along;
            const int32_t ez = side == 0 ? kSize - 1 : side == 1 ? 0 : along;
            Enemy* enemy = createEnemy(terrain, kWarrior);
            enemy->commandCell = goal;
            enemy->commandFace = -1;
            terrain->placeCharacterAt(enemy, ex, kHeight, ez);
            terrain->addChild(enemy);
            starts[enemy->objectId] = std::hypot(static_cast<float>(ex) - goal.x, static_cast<float>(ez) - goal.z);
        }
    }

    ~Battle()
    {
        currentBarracks = nullptr;
        delete terrain;
        deleteQueuedBlocks();
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
    }

    double startDistance(int32_t id) const
    {
        const auto found = starts.find(id);
        return found == starts.end() ? 0.0 : found->second;
    }

    // Distance from the barracks' anchor column at the spawn, by object id.
    std::map<int32_t, double> starts;

    void turn()
    {
        terrain->updateTurn();
        if (barracks)
            barracks->update();
        TurnClock::get().advance();
        deleteQueuedBlocks();
        flushReleasedObjects();
    }
};

void BM_EnemiesToBarracks(benchmark::State& state)
{
    Battle battle(static_cast<int32_t>(state.range(0)));
    if (!battle.barracks) {
        state.SkipWithError("the barracks does not fit the world");
        return;
    }
    int64_t turns = 0;
    for (auto _ : state) {
        battle.turn();
        ++turns;
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["enemies"] = static_cast<double>(battle.terrain->countCharacters(2));
    // What the turns were spent on: enemies with a goal and a searched path,
    // and how far the wave came toward the barracks on average, in cells.
    const Vec3 goal = battle.barracks->getAnchorCell();
    double walking = 0.0, gained = 0.0;
    for (TerrainCharacter* character : battle.terrain->characters) {
        auto* enemy = dynamic_cast<Enemy*>(character);
        if (!enemy)
            continue;
        walking += enemy->hasGoal() ? 1.0 : 0.0;
        const Vec3 cell = enemy->getCellPosition();
        const double now = std::hypot(cell.x - goal.x, cell.z - goal.z);
        gained += battle.startDistance(enemy->objectId) - now;
    }
    state.counters["with-goal"] = walking;
    state.counters["cells-gained"] = gained / std::max(1.0, static_cast<double>(battle.starts.size()));
}

BENCHMARK(BM_EnemiesToBarracks)->Arg(50)->Arg(200)->Arg(500)->Iterations(kTurns)->Unit(benchmark::kMillisecond);

} // namespace
