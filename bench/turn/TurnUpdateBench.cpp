// The terrain's turn update on a generated 128 x 64 x 128 world with 200
// characters standing on its ground, spread over a grid of columns.
#include <benchmark/benchmark.h>

#include "game/blocks/BlockFactory.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kCharacters = 200;

void BM_TerrainTurnUpdate(benchmark::State& state)
{
    setFrameRate(30);
    gameState = GameStateRecord{};
    seedSyncedRandom(1234);
    auto* terrain = new Terrain(128, 64, 128);
    terrain->generateWorld(3, 1234, 6);
    // 20 x 10 columns, 6 cells apart, away from the edges.
    for (int32_t i = 0; i < kCharacters; ++i) {
        auto* character = new TerrainCharacter();
        character->terrain = terrain;
        character->team = static_cast<int8_t>(i % 2 == 0 ? 1 : 2);
        character->objectId = 1000 + i;
        terrain->characters.push_back(character);
        terrain->placeCharacterAt(character, 6 + (i % 20) * 6, 63, 6 + (i / 20) * 12);
    }
    int64_t turns = 0;
    for (auto _ : state) {
        terrain->updateTurn();
        deleteQueuedBlocks();
        ++turns;
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["characters"] = static_cast<double>(terrain->characters.size());
    delete terrain;
    deleteQueuedBlocks();
    flushReleasedObjects();
}

BENCHMARK(BM_TerrainTurnUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
