// One frame's preparation of the world layer for a 128 x 64 x 128 world: the
// day and night step, the chunk culling and the draw walk of the layer's
// queues into a headless GL ES context, from a camera near the ground and
// from one far above the world.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/app/Environment.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/EnemyPlayer.h"
#include "game/progress/PlayerProgress.h"
#include "game/tools/WorldPicture.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

constexpr int32_t kSizeX = 128;
constexpr int32_t kSizeY = 64;
constexpr int32_t kSizeZ = 128;
constexpr int32_t kSeed = 1234;

enum View : int64_t { kNear = 0, kFar = 1 };

// range(0): the camera; range(1): 1 also draws the filled queues into the
// off-screen framebuffer (the renderer's share, on the headless driver).
void BM_WorldLayerFrame(benchmark::State& state)
{
    const bool drawn = state.range(1) != 0;
    setFrameRate(30);
    WorldPicture picture;
    std::string error;
    if (!picture.start(CV_BENCH_RESOURCE_DIR, 640, 480, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    resetCurrentPlayer();
    startNewGame(GameModeSurvival);
    gameState.barracksGame = false;
    gameState.gamePhase = GamePhaseReset;
    seedSyncedRandom(kSeed);
    auto layer = std::make_unique<Environment>();
    layer->buildContent();
    // The size under test in place of the mode's.
    auto* terrain = new Terrain(kSizeX, kSizeY, kSizeZ);
    layer->setTerrain(terrain);
    terrain->generateWorld(0, kSeed, 6);
    layer3D = layer.get();
    layer->attachQueuesToPasses();
    Camera* camera = layer->getCamera();
    camera->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    const float cx = kSizeX * Terrain::kBlockSize * 0.5f, cz = kSizeZ * Terrain::kBlockSize * 0.5f;
    int32_t top = 0;
    for (int32_t y = kSizeY - 1; y >= 0 && top == 0; --y)
        if (terrain->getBlockAt(kSizeX / 2, y, kSizeZ / 2))
            top = y + 1;
    if (state.range(0) == kNear) {
        // A character's eye over the middle of the world, looking across it.
        camera->setPosition(cx, top * Terrain::kBlockSize + 90.0f, cz);
        camera->rotationX = 10.0f;
    } else {
        // High above a corner, the whole world in view.
        camera->setPosition(kSizeX * Terrain::kBlockSize * 1.3f, kSizeY * Terrain::kBlockSize * 2.0f,
                            kSizeZ * Terrain::kBlockSize * 1.3f);
        camera->rotationX = 35.0f;
        camera->rotationY = -45.0f;
        terrain->viewDistance = 20000.0f;
    }
    camera->rotationDirty = true;
    camera->updateMatrices();
    camera->setFarDistance(500000.0f);

    const auto frame = [&] {
        layer->updateDayNight();
        terrain->cullChunks(camera);
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        if (drawn)
            graphics->requestScreenshot(64, 48, 0.0f, 0.0f, screenMetrics.screenWidth, screenMetrics.screenHeight);
        layer->prepareDraw();
        if (drawn)
            graphics->dispatchScreenshot();
    };
    for (auto _ : state) {
        frame();
        layer->clearRenderQueues();
        graphics->clearShadowQueues();
    }
    frame();
    int64_t queued = 0;
    for (const RenderQueue* queue : layer->getRenderQueues())
        queued += queue->isEmpty() ? 0 : 1;
    for (const auto& [index, queue] : layer->getNumberedQueues())
        queued += queue->isEmpty() ? 0 : 1;
    layer->clearRenderQueues();
    graphics->clearShadowQueues();
    // How many of the layer's queues the walk filled (the terrain's chunks,
    // the sky, the water, the sun and the moon).
    state.counters["queues"] = static_cast<double>(queued);
    state.SetLabel(std::string(state.range(0) == kNear ? "near camera" : "far camera") + (drawn ? ", drawn" : ""));

    layer3D = nullptr;
    layer->detachQueuesFromPasses();
    layer.reset();
    flushReleasedObjects();
    deleteQueuedBlocks();
    flushReleasedObjects();
    if (opponent) {
        opponent->release(1);
        opponent = nullptr;
    }
    flushReleasedObjects();
    picture.stop();
}

BENCHMARK(BM_WorldLayerFrame)
    ->Args({kNear, 0})
    ->Args({kFar, 0})
    ->Args({kNear, 1})
    ->Args({kFar, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
