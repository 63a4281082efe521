// Variant lookup and render-state application through the GL caches, on a
// headless Mesa context.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/Files.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

// One context and graphics object for the whole run.
struct Rig {
    Rig()
    {
        PlatformOptions options;
        options.headless = true;
        options.width = options.height = 64;
        context = GLContext::create(options, nullptr);
        if (!context || !context->makeCurrent())
            return;
        setResourceRoot(CV_BENCH_RESOURCE_DIR);
        orientationFlags = 6;
        glContextVersion = context->apiVersion();
        setDrawableStorageCallbacks(&GLContext::drawableStorageCallback, context.get());
        createGraphics();
        createShaderControllers();
        glGenFramebuffers(1, &viewName);
        graphics->createViewFramebuffer(viewName);
        FrameBuffer* view = graphics->getViewFramebuffer();
        view->setDisplayBacked();
        view->setSize(64, 64, false);
        view->attachColor(9, false, 0, 0);
        view->createDepthStencilAttachments(true, true, false);
        graphics->init();
        graphics->setPendingSize(64, 64);
        graphics->applyPendingResize();
        ready = true;
    }
    ~Rig()
    {
        if (!ready)
            return;
        destroyShaders();
        destroyGraphics();
        glDeleteFramebuffers(1, &viewName);
        context->releaseCurrent();
    }
    std::unique_ptr<GLContext> context;
    GLuint viewName = 0;
    bool ready = false;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

constexpr uint64_t bit(int n)
{
    return 1ull << n;
}

void BM_VariantLookup(benchmark::State& bench)
{
    if (!rig().ready) {
        bench.SkipWithError("no headless GL context");
        return;
    }
    // A handful of keys a frame's queues ask for, all compiled beforehand.
    const std::vector<ShaderFeatureKey> keys = {
        ShaderFeatureKey(bit(6) | bit(51), 0),
        ShaderFeatureKey(bit(6) | bit(8) | bit(51), 0),
        ShaderFeatureKey(2 | bit(5) | bit(6) | bit(4), 0),
        ShaderFeatureKey(1 | bit(5) | bit(6) | bit(43), 0),
    };
    Shader* base = getShaderType(0);
    for (const ShaderFeatureKey& key : keys)
        base->getVariant(key);
    size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(base->getVariant(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_VariantLookup);

void BM_RedundantStateThroughTheDriver(benchmark::State& bench)
{
    if (!rig().ready) {
        bench.SkipWithError("no headless GL context");
        return;
    }
    GL2ESGraphicsDriver& d = *graphicsDriver;
    for (auto _ : bench) {
        d.setViewport(0, 0, 64, 64);
        d.setScissor(0, 0, 64, 64);
        d.enableDepthTest();
        d.setDepthFunc(GL_LESS);
        d.enableDepthWrite();
        d.disableBlending();
        d.bindTexture2D(0, 0);
        d.disableCulling();
    }
}
BENCHMARK(BM_RedundantStateThroughTheDriver);

void BM_ApplyRenderStateAlternating(benchmark::State& bench)
{
    if (!rig().ready) {
        bench.SkipWithError("no headless GL context");
        return;
    }
    // Two materials drawn in turn: half of the state differs between them.
    RenderData opaque;
    RenderData translucent;
    for (RenderData* data : {&opaque, &translucent}) {
        data->renderState.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
        data->renderState.setSkipTransform(true);
        data->renderState.setVertexColorsEnabled(true);
    }
    translucent.renderState.setColor(0xFFFFFF80);
    translucent.renderState.setDrawFlag(RenderState::kDrawAdditive, true);
    for (auto _ : bench) {
        graphics->applyRenderState(&opaque.renderState, nullptr);
        graphics->applyRenderState(&translucent.renderState, nullptr);
    }
}
BENCHMARK(BM_ApplyRenderStateAlternating);

}  // namespace
