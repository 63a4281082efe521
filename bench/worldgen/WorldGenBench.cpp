// World generation of a 128 x 64 x 128 world per terrain type, as a new game
// builds it: the generator, the blocks, deposits, trees and plants.
#include <benchmark/benchmark.h>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/Object.h"

namespace {

void BM_GenerateWorld(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    int64_t blocks = 0;
    for (auto _ : state) {
        gameState = GameStateRecord{};
        auto* terrain = new Terrain(128, 64, 128);
        terrain->generateWorld(type, 1234, 6);
        state.PauseTiming();
        for (uint8_t cell : terrain->generator->typeGrid)
            blocks += cell != 0 ? 1 : 0;
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
        state.ResumeTiming();
    }
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
    state.SetLabel(getTerrainTypeName(type));
}

BENCHMARK(BM_GenerateWorld)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

} // namespace
