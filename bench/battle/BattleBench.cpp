// Turns per second of the scripted battle with 40 turrets of every kind
// around the barracks and 200 enemies coming in waves: each benchmark
// iteration is one game turn through the turn loop and the game update, over
// the first 900 turns (30 seconds of game time), so every figure covers the
// same stretch of the fight. The counters say how much fighting the turns held.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "game/tools/BattleWorld.h"

namespace {

constexpr int32_t kTurns = 900;

void BM_Battle(benchmark::State& state)
{
    BattleWorld world;
    BattleWorld::Setup setup;
    setup.seed = 1234;
    setup.turrets = static_cast<int32_t>(state.range(0));
    setup.enemies = static_cast<int32_t>(state.range(1));
    std::string error;
    if (!world.build(setup, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t turns = 0;
    for (auto _ : state) {
        world.runTurn();
        ++turns;
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    int32_t shots = 0, kills = 0;
    for (const auto& [type, count] : world.getCounts()) {
        shots += count.shots;
        kills += count.kills;
    }
    double hitPoints = 0.0;
    state.counters["enemies-came"] = world.getSpawned();
    state.counters["enemies-alive"] = world.enemiesAlive(hitPoints);
    state.counters["shot-turns"] = shots;
    state.counters["turret-kills"] = kills;
}

BENCHMARK(BM_Battle)->Args({40, 200})->Iterations(kTurns)->Unit(benchmark::kMillisecond);

} // namespace
