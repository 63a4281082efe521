// One frame of a particle system of 5,000 particles: the update of the
// particles, the cull against the camera and the vertex build of every
// stream, apart and together. No GL: the quads go to plain memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int kParticles = 5000;

// The constructor builds and places the particles once, so the timed loops never pay for creation
// or for growing the buffers.
struct Scene {
    Scene()
    {
        layer = new Layer3D();
        layer->getCamera()->setScreenSize(480.0f, 320.0f);
        layer->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        system = new ParticleSystem();
        layer->addChild(system);
        system->motionMode = 1;
        for (int i = 0; i < kParticles; ++i) {
            Particle* p = system->createParticle();
            const float t = static_cast<float>(i);
            // A cloud in front of the camera, nearly all of it in view.
            p->x = 15.0f * std::sin(t * 0.37f);
            p->y = 10.0f * std::cos(t * 0.23f);
            p->z = -30.0f - 60.0f * std::fabs(std::sin(t * 0.11f));
            // Sizes run from 1.0 to 2.5 in steps of 0.25 and the billboard modes cycle through 0,
            // 1 and 2: particle 13 gets 1.0 + 6 * 0.25 = 2.5 and mode 1.
            p->width = p->height = 1.0f + static_cast<float>(i % 7) * 0.25f;
            p->billboardMode = static_cast<uint8_t>(i % 3);
            p->rotationZ = t;
            p->velocity[8] = 30.0f;
        }
        system->stopFrameUpdates(false);
        DisplayObject::validateInvalidatedObjects();
        system->updateWorldTransform();
        // Room for every particle as a quad of four corners, each with 3 position floats, 2 uv
        // floats, 4 colour bytes and 4 normal bytes. 5,000 particles therefore need 60,000
        // position floats. The build gets bare pointers without sizes, so these factors must match
        // what it writes.
        positions.resize(kParticles * 12);
        uvs.resize(kParticles * 8);
        colors.resize(kParticles * 16);
        normals.resize(kParticles * 16);
    }
    ~Scene()
    {
        // The system leaves the layer before it is deleted, so the layer holds no pointer to a
        // deleted child.
        layer->removeAllChildren();
        delete system;
        delete layer;
    }

    int build()
    {
        return system->buildVertices(positions.data(), uvs.data(), colors.data(), normals.data());
    }

    Layer3D* layer;
    ParticleSystem* system;
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<uint8_t> colors;
    std::vector<int8_t> normals;
};

Scene& scene()
{
    // Built on the first call and shared by every benchmark here, so the particles enter one
    // benchmark in the state the previous one left them.
    static Scene made;
    return made;
}

void ParticleUpdate(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        s.system->update();
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(ParticleUpdate);

void ParticleCull(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.system->isCulled());
    state.counters["visible"] = static_cast<double>(s.system->getVisibleQuadCount());
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(ParticleCull);

void ParticleVertexBuild(benchmark::State& state)
{
    Scene& s = scene();
    // One cull outside the timing, so that the loop measures the vertex build alone.
    s.system->isCulled();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.build());
    // The rate counts visible quads, while the other benchmarks count all 5,000 particles.
    state.SetItemsProcessed(state.iterations() * s.system->getVisibleQuadCount());
}
BENCHMARK(ParticleVertexBuild);

void ParticleFrame(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.system->update();
        s.system->isCulled();
        benchmark::DoNotOptimize(s.build());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(ParticleFrame);

}  // namespace
