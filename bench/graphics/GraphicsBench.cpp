// Variant lookup, render-state application through the GL caches and the
// render queues' batching, on a headless Mesa context.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/io/Files.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

// One context and graphics object for the whole run.
struct Rig {
    // Brings up the context first, then the graphics objects that need it, then a 64 x 64 view
    // framebuffer. A failure to get a current context returns early with ready still false, and
    // the benchmarks check that flag before they touch GL.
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
        // The framebuffer name belongs to this struct: it is generated here, handed to the
        // graphics object as its view, and deleted in the destructor.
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
        // Without a current context nothing below was created, so there is nothing to destroy.
        if (!ready)
            return;
        // GL objects can only be deleted while their context is current, so releasing it comes
        // last. The context object itself goes after this body, when the members are destroyed.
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
    // Built on the first call and kept until the program exits. State that one benchmark leaves in
    // the GL caches is still there when the next one starts.
    static Rig instance;
    return instance;
}

constexpr uint64_t bit(int n)
{
    // The 64-bit one matters: the keys use bits 43 and 51, which a shift of a plain int could not
    // reach. n must lie between 0 and 63.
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
        // Steps through the four keys as 0, 1, 2, 3, 0, so that two lookups in a row never ask for
        // the same variant.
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
    // Each pass asks for the same values as the one before, so after the first pass no call
    // changes any state, and the figure is the cost of redundant requests.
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
    // Both get the same shader, controller and flags; only the colour and the additive flag set
    // below tell them apart. Applying them in turn makes each call follow the other material,
    // never its own.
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

// GL draw calls of the frame, counted through the GL table.
struct DrawCounter {
    // GL entry points are plain functions with no object to reach, so the saved pointers and the
    // count are static. Only one counter may live at a time: a second would save the counting
    // functions as the real ones, and they would then call themselves without end.
    static inline decltype(gl.drawElements) realElements = nullptr;
    static inline decltype(gl.drawArrays) realArrays = nullptr;
    static inline int64_t calls = 0;
    static void GL_APIENTRY elements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        // Counts, then forwards the call unchanged, so the drawing still takes place.
        ++calls;
        realElements(mode, count, type, indices);
    }
    static void GL_APIENTRY arrays(GLenum mode, GLint first, GLsizei count)
    {
        ++calls;
        realArrays(mode, first, count);
    }
    DrawCounter()
    {
        // The real entry points must be saved before the table is overwritten, as the counting
        // functions call through them.
        realElements = gl.drawElements;
        realArrays = gl.drawArrays;
        gl.drawElements = &elements;
        gl.drawArrays = &arrays;
        // The library may run a benchmark function several times to settle on an iteration count,
        // so each run starts from zero.
        calls = 0;
    }
    ~DrawCounter()
    {
        // Puts the real functions back, so later benchmarks draw without the detour.
        gl.drawElements = realElements;
        gl.drawArrays = realArrays;
    }
};

// 2,000 sprites of one state in a 2D layer's ordered queue: the queue joins
// them into one batch, copies them into its dynamic buffers in world space
// and draws them. Timed: the queue's render alone (batching, the copy and
// the draw); the walk that fills the queue runs outside the timing.
void BM_QueueBatchingOf2000Sprites(benchmark::State& bench)
{
    if (!rig().ready) {
        bench.SkipWithError("no headless GL context");
        return;
    }
    constexpr int kSprites = 2000;
    auto* layer = new Layer2D();
    for (int i = 0; i < kSprites; ++i) {
        auto* sprite = new Fill(0x336699, 8.0f, 8.0f, 1.0f);
        sprite->setPosition(randomFloat(0.0f, 470.0f), randomFloat(0.0f, 310.0f), 0.0f);
        layer->addChild(sprite);
    }
    RenderQueue* queue = layer->findRenderQueue(Layer2D::kQueue);
    graphics->getViewFramebuffer()->bind(true);
    DrawCounter draws;
    int64_t frames = 0;
    int64_t items = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        // Empties the queue of the last frame's sprites before the walk fills it again, so that
        // each render gets 2,000 sprites and not a growing number.
        layer->clearRenderQueues();
        ++frameCounter;
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        bench.ResumeTiming();
        queue->render(graphics->getViewFramebuffer());
        ++frames;
        bench.PauseTiming();
        // Waits until GL has finished the frame, outside the timing, so that leftover work does
        // not slow the next frame's timed part.
        glFinish();
        bench.ResumeTiming();
    }
    items = frames * kSprites;
    // A value of 1.0 means that all 2,000 sprites went out in a single draw call; 10 frames with
    // 30 calls would give 3.0. The test for zero frames avoids a division by zero.
    bench.counters["GLDrawsPerFrame"] = frames > 0 ? static_cast<double>(DrawCounter::calls) / static_cast<double>(frames) : 0.0;
    bench.SetItemsProcessed(items);
    // The last frame's entries are still queued after the loop, so they are cleared before the
    // layer is deleted.
    layer->clearRenderQueues();
    delete layer;
    flushReleasedObjects();
}
BENCHMARK(BM_QueueBatchingOf2000Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace
