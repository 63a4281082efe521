#include <benchmark/benchmark.h>

#include <vector>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"

namespace {

// Draw preparation of a 2D layer with 10,000 sprites, a tenth of them moved
// each frame: the validation pass, the walk (world matrices, culling) and
// each drawn sprite's preparation and submission into the layer's queue.
void BM_Layer2DDrawPreparation(benchmark::State& state)
{
    constexpr int kSprites = 10000;
    constexpr int kMoved = kSprites / 10;
    auto* layer = new Layer2D();
    std::vector<Sprite*> sprites;
    sprites.reserve(kSprites);
    for (int i = 0; i < kSprites; ++i) {
        auto* sprite = new Fill(0x336699, 16.0f, 16.0f, 1.0f);
        // Some start off screen, so culling has work on both sides.
        sprite->setPosition(randomFloat(-100.0f, 580.0f), randomFloat(-100.0f, 420.0f), 0.0f);
        layer->addChild(sprite);
        sprites.push_back(sprite);
    }
    DisplayObject::validateInvalidatedObjects();
    int next = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMoved; ++i) {
            Sprite* sprite = sprites[static_cast<size_t>(next)];
            next = (next + 1) % kSprites;
            sprite->translate(randomFloat(-2.0f, 2.0f), randomFloat(-2.0f, 2.0f), 0.0f);
        }
        ++frameCounter;
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        benchmark::ClobberMemory();
        // As the end of every frame does.
        layer->clearRenderQueues();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    delete layer;
    flushReleasedObjects();
}
BENCHMARK(BM_Layer2DDrawPreparation)->Unit(benchmark::kMicrosecond);

}  // namespace
