/*
 * Builds the layer's render queues from a table of settings, sends items to them by flag bits and
 * hands them to the main and 2D passes in drawing order. Queues are found by name everywhere after
 * construction, so the name strings tie the tables, the flag lookup and the pass lists together.
 * Each frame prepareDraw sets up the camera, the view volume and the lights before it walks the
 * display tree. With deferred lighting the queues also carry shader key bits, which are worked out
 * when the queues are attached and again when the graphics settings change.
 */
#include "velmar/engine/scene/Layer3D.h"

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Light.h"

// These strings are lookup keys. The lists further down repeat them as literals and skip a name
// that is not found, so a queue renamed here alone would silently drop out of drawing. The order
// must match kQueueSettings, as the constructor pairs the two by index.
const char* const Layer3D::kQueueNames[Layer3D::kQueueCount] = {
    "l3dBottom",       "l3dOpaqueFirst",    "l3dOpaqueObscured", "l3dOpaque", "l3dOrderedOpaque",
    "l3dSkybox",       "l3dDiscreteAlpha",  "l3dSkyboxAlpha",    "l3dAlpha",  "l3dTop",
    "l3dTopUi",        "l3dDlAfter",        "l3dManualShader",
};

namespace {

enum class QueueKind { ordered, unordered, sorted, obscured };
// leftToItems means the queue has no say about depth writes; on and off make it impose its own
// choice.
enum class DepthWrites { leftToItems, on, off };

struct QueueSetting {
    QueueKind kind;
    bool forcesDepthTest;
    DepthWrites depthWrites;
};

// In the order of kQueueNames.
constexpr QueueSetting kQueueSettings[Layer3D::kQueueCount] = {
    {QueueKind::ordered, false, DepthWrites::leftToItems},  // l3dBottom
    {QueueKind::unordered, true, DepthWrites::on},          // l3dOpaqueFirst
    {QueueKind::obscured, true, DepthWrites::off},          // l3dOpaqueObscured
    {QueueKind::unordered, true, DepthWrites::on},          // l3dOpaque
    {QueueKind::sorted, true, DepthWrites::on},             // l3dOrderedOpaque
    {QueueKind::ordered, true, DepthWrites::on},            // l3dSkybox
    {QueueKind::unordered, true, DepthWrites::on},          // l3dDiscreteAlpha
    {QueueKind::ordered, true, DepthWrites::off},           // l3dSkyboxAlpha
    {QueueKind::sorted, true, DepthWrites::off},            // l3dAlpha
    {QueueKind::ordered, false, DepthWrites::leftToItems},  // l3dTop
    {QueueKind::ordered, false, DepthWrites::leftToItems},  // l3dTopUi
    {QueueKind::unordered, true, DepthWrites::on},          // l3dDlAfter
    {QueueKind::unordered, true, DepthWrites::on},          // l3dManualShader
};

// The switch covers all of QueueKind, so queue is set before it is used. A new kind needs a case
// here, or the lines below would write through null.
RenderQueue* makeQueue(const char* queueName, const QueueSetting& setting)
{
    RenderQueue* queue = nullptr;
    switch (setting.kind) {
    case QueueKind::ordered:
        queue = new RenderQueueOrderedBatch(queueName);
        break;
    case QueueKind::unordered:
        queue = new RenderQueueUnorderedBatch(queueName);
        break;
    case QueueKind::sorted:
        queue = new RenderQueueSortedBatch(queueName);
        break;
    case QueueKind::obscured:
        queue = new RenderQueueObscuredObjects(queueName);
        break;
    }
    // Queues start with type 0; attachQueuesToPasses raises six of them to type 1 when deferred
    // lighting is on.
    queue->setShaderType(0, 0);
    queue->forcesDepthTest = setting.forcesDepthTest;
    // Two flags encode three states. l3dAlpha (off) gets a setting and no writes, l3dOpaque (on)
    // gets a setting with writes, and l3dTop (leftToItems) gets false for both.
    queue->hasDepthWriteSetting = setting.depthWrites != DepthWrites::leftToItems;
    queue->noDepthWrites = setting.depthWrites == DepthWrites::off;
    return queue;
}

}  // namespace

Layer3D::Layer3D()
{
    className = "Layer3D";
    setTouchEnabled(true);
    flags |= kIn3DLayer;
    // The layer owns this camera and deletes it in the destructor.
    camera = new Camera(this);
    camera->is3D = true;
    camera->setScreenSize(width, height);
    for (int32_t i = 0; i < kQueueCount; ++i)
        addNamedQueue(makeQueue(kQueueNames[i], kQueueSettings[i]));
    // Comes last because the event handlers look up the queues created above.
    listenToGraphics(true);
}

Layer3D::~Layer3D()
{
    // Listening stops first, so no graphics event can call a handler on a layer that is being torn
    // down.
    listenToGraphics(false);
    delete camera;
    // Cleared so that later teardown steps do not see a dangling pointer.
    camera = nullptr;
    detachQueuesFromPasses();
}

RenderQueue* Layer3D::getRenderQueueFor(DisplayObject*, uint32_t queueFlags)
{
    // The node itself plays no part; the flags alone decide.
    return findRenderQueue(queueNameFor(queueFlags));
}

void Layer3D::attachQueuesToPasses()
{
    if (graphics == nullptr)
        return;
    RenderPass* main = graphics->getMainPass();
    RenderPass* pass2D = graphics->getPass2D();
    // Queues are added in the order of the list, which sets their order within the bucket. A null
    // pass or an unknown name is passed over.
    auto give = [this](RenderPass* pass, int bucket, std::initializer_list<const char*> names) {
        if (pass == nullptr)
            return;
        for (const char* queueName : names)
            if (RenderQueue* queue = findRenderQueue(queueName))
                pass->addQueue(bucket, queue);
    };
    // Deferred lighting splits the main pass in three: bucket 0 for the queues with shader type 1,
    // bucket 1 for the remaining scene queues and bucket 2 for the top queue. l3dDiscreteAlpha
    // therefore comes before the skybox here but after it in the forward order.
    if (deferredLightingSwitch != 0) {
        for (const char* queueName : {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                      "l3dOrderedOpaque", "l3dDiscreteAlpha"})
            if (RenderQueue* queue = findRenderQueue(queueName))
                queue->setShaderType(1, 1);
        refreshQueueShaderState();
        give(main, 0, {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque", "l3dOrderedOpaque",
                       "l3dDiscreteAlpha"});
        give(main, 1, {"l3dDlAfter", "l3dManualShader", "l3dSkybox", "l3dSkyboxAlpha", "l3dAlpha"});
        give(main, 2, {"l3dTop"});
    } else {
        give(main, 0, {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque", "l3dOrderedOpaque",
                       "l3dDlAfter", "l3dManualShader", "l3dSkybox", "l3dDiscreteAlpha", "l3dSkyboxAlpha",
                       "l3dAlpha", "l3dTop"});
    }
    // Drawn over the whole 3D scene with the 2D content.
    give(pass2D, 0, {"l3dTopUi"});
}

void Layer3D::listenToGraphics(bool on)
{
    // The second test makes repeated calls with the same value harmless, so listeners are not
    // added or removed twice.
    if (graphics == nullptr || on == listeningToGraphics)
        return;
    listeningToGraphics = on;
    // Removal passes freshly built wrappers, so both branches must name the same object and method
    // for an event.
    const FunctorWrapper event7(this, &Layer3D::handleGraphicsEvent7);
    const FunctorWrapper event2(this, &Layer3D::handleGraphicsEvent2);
    const FunctorWrapper event6(this, &Layer3D::handleGraphicsEvent6);
    if (on) {
        graphics->addEventListener(IGraphics::kAmbientOcclusionChangedEvent, event7);
        graphics->addEventListener(IGraphics::kShadowSettingsChangedEvent, event2);
        graphics->addEventListener(IGraphics::kLightingQualityChangedEvent, event6);
    } else {
        graphics->removeEventListener(IGraphics::kAmbientOcclusionChangedEvent, event7);
        graphics->removeEventListener(IGraphics::kShadowSettingsChangedEvent, event2);
        graphics->removeEventListener(IGraphics::kLightingQualityChangedEvent, event6);
    }
}

// The tests run in order of priority and the first match wins. An item that is both translucent
// and unlit goes to l3dAlpha, while skybox with translucent gives l3dSkyboxAlpha because the
// skybox test comes earlier. Bits that no test knows end in l3dOpaque.
const char* Layer3D::queueNameFor(uint32_t queueFlags)
{
    if (queueFlags == 0)
        return "l3dOpaque";
    if (queueFlags & RenderData::kQueueOnTop)
        return "l3dTop";
    if (queueFlags & RenderData::kQueueOnTopUi)
        return "l3dTopUi";
    if (queueFlags & RenderData::kQueueBottom)
        return "l3dBottom";
    if (queueFlags & RenderData::kQueueObscured)
        return "l3dOpaqueObscured";
    if (queueFlags & RenderData::kQueueSkybox)
        return (queueFlags & RenderData::kQueueTranslucent) ? "l3dSkyboxAlpha" : "l3dSkybox";
    if (queueFlags & RenderData::kQueueTranslucent)
        return "l3dAlpha";
    if (queueFlags & RenderData::kQueueOrderedOpaque)
        return "l3dOrderedOpaque";
    if (queueFlags & RenderData::kQueueOpaqueFirst)
        return "l3dOpaqueFirst";
    if (queueFlags & RenderData::kQueueUnlit)
        return "l3dDlAfter";
    if (queueFlags & RenderData::kQueueDiscreteAlpha)
        return "l3dDiscreteAlpha";
    if (queueFlags & RenderData::kQueueManualShader)
        return "l3dManualShader";
    return "l3dOpaque";
}

void Layer3D::prepareDraw()
{
    // Stamped before the early return, so a hidden or empty layer carries the current frame number
    // too.
    lastRenderedFrame = frameCounter;
    if (getVisibleCount() < 1 || alpha <= 0.001f || !hasChildren())
        return;
    if (graphics != nullptr && graphics->shadowMode == 2) {
        // The range includes kSharedId, the id that lights get once the own ids are used up. Ids
        // without a light are skipped.
        for (int32_t id = 1; id <= Light::kSharedId; ++id)
            if (Light* light = Light::getLight(id))
                light->updateShadowCascades();
    }
    if (graphics != nullptr) {
        graphics->setCamera(camera);
        graphics->setCurrentLayer3D(this);
    }
    // The frustum is copied after the camera has updated its matrices, and is in place before the
    // lights are prepared and the tree is walked.
    camera->updateMatrices();
    currentViewVolume = camera->worldFrustum;
    prepareLights();
    drawWalk();
    // Runs after the walk, because the capture renders this frame's queues. A layer that returned
    // early above takes no screenshot.
    if (graphics != nullptr && graphics->getScreenshotRequest().requested != 0)
        captureScreenshot();
}

void Layer3D::captureScreenshot()
{
    ::captureScreenshot([this]() {
        // A temporary pass takes the queues in the forward order, all in bucket 0, even when the
        // main pass is split for deferred lighting. graphics must be set, which prepareDraw checks
        // before calling.
        RenderPass pass(true, true);
        for (const char* queueName : {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                      "l3dOrderedOpaque", "l3dDlAfter", "l3dManualShader", "l3dSkybox",
                                      "l3dDiscreteAlpha", "l3dSkyboxAlpha", "l3dAlpha", "l3dTop"})
            if (RenderQueue* queue = findRenderQueue(queueName))
                pass.addQueue(0, queue);
        pass.prepare();
        FrameBuffer* target = graphics->getDrawFramebuffer();
        if (target != nullptr) {
            float rgba[4];
            RenderPass::getFogOrBackgroundColor(rgba);
            target->setClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
            target->clear(true, true, true);
        }
        pass.renderQueues(target, -1, -1);
    });
}

void Layer3D::refreshQueueShaderState()
{
    // Two keys are built because the queues differ: features, with technique merged in, goes to
    // the six queues of deferred bucket 0, while technique alone goes to the others. l3dTopUi gets
    // neither. When rendering forward both stay empty, so the calls below hand out empty keys.
    ShaderFeatureKey features;
    ShaderFeatureKey technique;
    // Only the deferred renderer takes these bits; forward items find their
    // shadow receiving in their own render states.
    if (graphics != nullptr && deferredLightingSwitch != 0) {
        if (const RenderFlags* flags = graphics->getRenderFlags()) {
            features.setBit(kAmbientOcclusionBit, flags->ambientOcclusion != 0);
            // Level 1 sets the reflection bit alone; level 2 sets the Fresnel bit as well.
            features.setBit(kReflectionsBit, flags->reflectionsLevel >= 1);
            features.setBit(kReflectionFresnelBit, flags->reflectionsLevel == 2);
        }
        // The bits a shadow receiver takes in this shadow mode.
        if (graphics->shadowMode == 2) {
            technique.setBit(kShadowMapSamplerBit, graphics->shadowMapBlur1 != 0);
            technique.setBit(kShadowMapBlurBit, graphics->shadowMapBlur2 != 0);
            ShaderFeatureKey::setField(technique.word0, kShadowCascadeFirstBit, 3,
                                       graphics->cascadedShadowMaps == 0 ? 1 : 0);
            // Set on features and not on technique, so the queues outside deferred bucket 0 do not
            // receive this bit.
            features.setBit(kShadowMapBit, true);
        } else if (graphics->shadowMode != 0) {
            technique.setBit(kShadowVolumetricBit, true);
        }
        features = features | technique;
    }
    for (const char* queueName : {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                  "l3dOrderedOpaque", "l3dDiscreteAlpha"})
        if (RenderQueue* queue = findRenderQueue(queueName))
            queue->setOwnerData(features);
    for (const char* queueName : {"l3dDlAfter", "l3dManualShader", "l3dSkybox", "l3dSkyboxAlpha", "l3dAlpha", "l3dTop"})
        if (RenderQueue* queue = findRenderQueue(queueName))
            queue->setOwnerData(technique);

    // Every item chooses its queue again, so the new shader words reach it.
    DisplayObject* end = getDisplayListLast();
    // The walk starts with the layer itself and tests for the end after the call, so the last node
    // is also cleared before the loop stops.
    for (DisplayObject* n = this; n; n = n->getDisplayListNext()) {
        n->forgetCachedQueues();
        if (n == end)
            break;
    }
}

// The event is not read, since the refresh takes the current settings from graphics. The same
// holds for the two handlers below.
void Layer3D::handleGraphicsEvent7(Event*)
{
    refreshQueueShaderState();
}

void Layer3D::handleGraphicsEvent2(Event*)
{
    refreshQueueShaderState();
}

void Layer3D::handleGraphicsEvent6(Event*)
{
    refreshQueueShaderState();
}
