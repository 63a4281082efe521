// Frame preparation with 100 explosions going on at once in a 3-D layer, at
// 30 frames per second: the effects' update (every particle advanced and
// updated, the follow step, finished explosions leaving and being deleted),
// the layer's validation and draw walk (culling, render data, queues) and
// the vertex build of every explosion's quads. No GL: the quads go to plain
// memory. An explosion that finishes is replaced by a new one somewhere
// else, so the 100 are of every age.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/effects/ExplosionEffect.h"
#include "tests/game/effects/EffectFrameClock.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int kExplosions = 100;

struct Battle {
    Battle() : clock(30)
    {
        layer = new Layer3D();
        layer->getCamera()->setScreenSize(480.0f, 320.0f);
        layer->getCamera()->setPosition(0.0f, 300.0f, 0.0f);
        layer->getCamera()->setFarDistance(5000.0f);
        topUp();
        // Long enough for the first ones to finish and be replaced.
        for (int i = 0; i < 30 * 8; ++i)
            frame();
    }
    ~Battle()
    {
        layer->removeAllChildren();
        delete layer;
        flushReleasedObjects();
    }

    void topUp()
    {
        while (layer->getNumChildren() < kExplosions) {
            auto* explosion = new ExplosionEffect(0, 1.0f);
            // Spread in front of the camera, most of them in view.
            explosion->setPosition(randomFloat(-1500.0f, 1500.0f), 0.0f, randomFloat(-3000.0f, -300.0f));
            layer->addChild(explosion);
            explosion->start(0.0f);
        }
    }

    int frame()
    {
        clock.step();
        topUp();
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        int quads = 0;
        for (int32_t i = 0; i < layer->getNumChildren(); ++i) {
            auto* system = static_cast<ParticleSystem*>(layer->getChildAt(i));
            const size_t need = static_cast<size_t>(system->getParticleCount());
            if (positions.size() < need * 12) {
                positions.resize(need * 12);
                uvs.resize(need * 8);
                colors.resize(need * 16);
            }
            quads += system->buildVertices(positions.data(), uvs.data(), colors.data(), nullptr);
        }
        layer->clearRenderQueues();
        return quads;
    }

    int particles() const
    {
        int count = 0;
        for (int32_t i = 0; i < layer->getNumChildren(); ++i)
            count += static_cast<ParticleSystem*>(layer->getChildAt(i))->getParticleCount();
        return count;
    }

    EffectFrameClock clock;
    Layer3D* layer = nullptr;
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<uint8_t> colors;
};

void BM_HundredExplosionsFramePreparation(benchmark::State& state)
{
    Battle battle;
    int64_t quads = 0;
    int64_t particles = 0;
    for (auto _ : state) {
        quads += battle.frame();
        particles += battle.particles();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(particles) / frames;
    state.counters["quads"] = static_cast<double>(quads) / frames;
    state.counters["explosions"] = static_cast<double>(battle.layer->getNumChildren());
}
BENCHMARK(BM_HundredExplosionsFramePreparation)->Unit(benchmark::kMicrosecond);

}  // namespace
