// The block world's drawing work on a 128 x 64 x 128 world, as a new game
// builds it: the face pass that meshes the whole world, one block placed and
// removed in a built world, and a lamp's light placed and spread.
#include <benchmark/benchmark.h>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kSizeX = 128;
constexpr int32_t kSizeY = 64;
constexpr int32_t kSizeZ = 128;
constexpr int32_t kSeed = 1234;
constexpr int32_t kWood = 24;

// The generator's output in the grid, not yet built: generateWorld then
// finds its generator present and runs only the build, the face pass.
Terrain* generatedUnbuilt(int32_t type)
{
    gameState = GameStateRecord{};
    auto* terrain = new Terrain(kSizeX, kSizeY, kSizeZ);
    const int32_t gameSeed = getSyncedRandomSeed();
    seedSyncedRandom(kSeed);
    terrain->generator = new TerrainMap(terrain, type, kSeed);
    terrain->generator->generate(6);
    seedSyncedRandom(gameSeed);
    return terrain;
}

Terrain* built(int32_t type)
{
    Terrain* terrain = generatedUnbuilt(type);
    terrain->generateWorld(type, kSeed, 6);
    return terrain;
}

void dispose(Terrain* terrain)
{
    delete terrain;
    deleteQueuedBlocks();
    flushReleasedObjects();
}

int64_t quadsIn(const Terrain& terrain)
{
    int64_t quads = 0;
    for (const TerrainShape* mesh : terrain.meshes)
        quads += static_cast<int64_t>(mesh->indices.size() / 6);
    return quads;
}

// The highest cell of the column holding a solid block.
int32_t surfaceY(const Terrain& terrain, int32_t x, int32_t z)
{
    for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
        if (const Block* block = terrain.getBlockAt(x, y, z))
            if (!block->transparent)
                return y;
    return 0;
}

void BM_MeshWholeWorld(benchmark::State& state)
{
    setFrameRate(30);
    const int32_t type = static_cast<int32_t>(state.range(0));
    int64_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Terrain* terrain = generatedUnbuilt(type);
        state.ResumeTiming();
        terrain->generateWorld(type, kSeed, 6);
        state.PauseTiming();
        faces += quadsIn(*terrain);
        dispose(terrain);
        state.ResumeTiming();
    }
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
    state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
    state.SetLabel(getTerrainTypeName(type));
}

// A wooden block put on the ground and taken away again: the faces it hides
// and shows, the shading around it and the remesh of the chunks it touches.
// Argument 0: a cell inside a chunk; 1: a cell at a corner of four chunks.
void BM_RemeshAfterOneBlockChange(benchmark::State& state)
{
    setFrameRate(30);
    Terrain* terrain = built(0);
    const int32_t x = state.range(0) == 0 ? 64 + 5 : 64;
    const int32_t z = state.range(0) == 0 ? 64 + 5 : 64;
    const int32_t y = surfaceY(*terrain, x, z) + 1;
    int64_t changes = 0;
    for (auto _ : state) {
        if (terrain->createBlockAt(kWood, x, y, z, 0, 255) == nullptr) {
            state.SkipWithError("the block could not be placed");
            break;
        }
        terrain->removeBlockAt(x, y, z);
        ++changes;
        state.PauseTiming();
        deleteQueuedBlocks();
        flushReleasedObjects();
        state.ResumeTiming();
    }
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
    dispose(terrain);
}

// A lamp of intensity 16 and range 400 (8 cells) placed over the ground at
// the world's centre and spread by the turn's light update; taking it away
// again is not timed.
void BM_LampLightUpdate(benchmark::State& state)
{
    setFrameRate(30);
    Terrain* terrain = built(0);
    const int32_t x = 64, z = 64;
    const int32_t y = surfaceY(*terrain, x, z) + 1;
    for (auto _ : state) {
        TerrainLight* light = terrain->addLightAt(16, x, y, z, 400.0f);
        terrain->updateLights();
        if (light == nullptr) {
            state.SkipWithError("no light was made");
            break;
        }
        state.PauseTiming();
        // Taking the light away subtracts what it added.
        light->release(1);
        terrain->updateLights();
        flushReleasedObjects();
        state.ResumeTiming();
    }
    dispose(terrain);
}

// Each iteration generates a whole world untimed first: a few are enough.
BENCHMARK(BM_MeshWholeWorld)->DenseRange(0, 9)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemeshAfterOneBlockChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LampLightUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
