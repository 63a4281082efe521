/*
 * Implements the renderer's base object and the functions that create and destroy it.
 * createGraphics builds the object, init resets the drawing state, and setupOptions creates the
 * passes before it declares and applies the options that act on them. In each frame update
 * advances the counters and pushes changed settings to the display nodes, while renderPasses walks
 * the pass list. Unwanted GL names and pass ops are queued under a mutex instead of being deleted
 * on the spot.
 */
#include "velmar/engine/graphics/IGraphics.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassDeferredLighting.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/VolumetricShadowsRenderTarget.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/graphics/ShaderCamera.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/services/Device.h"

// Set by createGraphics and null again after destroyGraphics, so callers such as the option store
// test it first.
IGraphics* graphics = nullptr;
GL2ESGraphicsDriver* graphicsDriver = nullptr;
int32_t glContextVersion = 0;
uint32_t frameCounter = 0;
// Lives outside the graphics object, so the choice outlasts it: setupOptions of a later object
// reads it and starts with the deferred pass.
int32_t deferredLightingSwitch = 0;

namespace {

constexpr int32_t kGraphicsResourcesGoEvent = 4;
constexpr int32_t kFrameTickEvent = 14;
constexpr int32_t kReleaseGLEvent = 23;

std::string extensionsString;
bool extensionsRead = false;

ContextCallback contextCallback = nullptr;
void* contextCallbackData = nullptr;
DrawableStorageCallback drawableStorageCallback = nullptr;
void* drawableStorageCallbackData = nullptr;

// Removal builds a new wrapper instead of keeping the one that was added, so both calls must name
// the same object and method.
void listenForScreenshotDelivery(IGraphics* front, bool on)
{
    const FunctorWrapper listener(front, &IGraphics::dispatchScreenshot);
    if (on)
        addGlobalEventListener(kFrameTickEvent, listener);
    else
        removeGlobalEventListener(kFrameTickEvent, listener);
}

int32_t roundHalfAway(float value)
{
    return static_cast<int32_t>(std::lround(value));
}

const char* const kShadowMapQueueNames[IGraphics::kShadowMapQueueCount] = {"shadow_map0", "shadow_map1",
                                                                          "shadow_map2", "shadow_map3"};

// Calls the action on every live display node; the next one is taken first,
// so an action may unlink the node it is given.
template <class F>
void forEachDisplayObject(F&& action)
{
    for (DisplayObject* node = DisplayObject::allDisplayObjects.getFirst(); node != nullptr;) {
        // Only the node handed to the action may go: unlinking the one after it would leave this
        // saved pointer outside the list.
        DisplayObject* next = DisplayObject::allDisplayObjects.getNext(node);
        action(node);
        node = next;
    }
}

// Shadows need depth textures and a GPU above this performance value.
constexpr int32_t kShadowPerformanceThreshold = 300;
constexpr int32_t kLargeSurfacePixels = 2500000;

}  // namespace

EventDispatcher& getGraphicsModuleDispatcher()
{
    // Allocated once and not deleted, so it can still be used while other static objects are being
    // destroyed at exit.
    static EventDispatcher* dispatcher = new EventDispatcher();
    return *dispatcher;
}

IGraphics::IGraphics()
{
    className = "IGraphics";
    // Filled before the others because modelMatrix points at it and the matrix functions copy it
    // as their fallback.
    setIdentity(identity);
    modelMatrix = &identity;
    setIdentity(modelViewMatrix);
    setIdentity(worldToLocalMatrix);
    setIdentity(pixelLightParams);
    setIdentity(lightViewProjection);
    for (Matrix4& m : cascadeMatrices)
        setIdentity(m);

    defaultFramebuffer = new FrameBuffer(0u);
    setLightMapModifier(2.0f);
    directDrawData = new RenderData();
    directDrawData->resizeBufferRing(1);
    ownVertexArrayBinding = new VertexArrayBinding(0);
    for (int i = 0; i < kShadowMapQueueCount; ++i)
        shadowMapQueues[i] = new RenderQueueUnorderedBatch(kShadowMapQueueNames[i]);
    // The listeners hold this object's address, so the destructor has to remove both; otherwise a
    // later event would call into freed memory.
    addGlobalEventListener(kGraphicsResourcesGoEvent, FunctorWrapper(this, &IGraphics::destroyShadowQueues));
    addGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &IGraphics::releaseGLResources));
}

IGraphics::~IGraphics()
{
    removeGlobalEventListener(kGraphicsResourcesGoEvent, FunctorWrapper(this, &IGraphics::destroyShadowQueues));
    removeGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &IGraphics::releaseGLResources));
    if (screenshot.deliveryScheduled)
        listenForScreenshotDelivery(this, false);
    std::free(screenshot.pixels);
    screenshot.pixels = nullptr;
    // The texture must not keep a record inside a dead graphics object.
    releaseReflectionTexture();
    // Passes go before the shadow-map queues: destroyPasses nulls shadowMapPass, so
    // deleteShadowMapQueues no longer calls removeQueue on it.
    destroyPasses();
    deleteShadowMapQueues();
    delete directDrawData;
    directDrawData = nullptr;
    for (auto& entry : options)
        delete entry.second;
    options.clear();
    delete ownVertexArrayBinding;
    ownVertexArrayBinding = nullptr;
    // Normally gone with global event 4 already; never left dangling. No
    // framebuffer may be rebound from here, so none counts as bound.
    drawFramebuffer = nullptr;
    readFramebuffer = nullptr;
    delete viewFramebuffer;
    viewFramebuffer = nullptr;
    delete defaultFramebuffer;
    defaultFramebuffer = nullptr;
}

void IGraphics::init()
{
    pushedProgram = nullptr;
    currentProgram = nullptr;
    currentLayer3D = nullptr;
    currentLayer2D = nullptr;
    currentRenderQueue = nullptr;
    camera = nullptr;
    for (Vec2& pair : tiling)
        pair = Vec2{1.0f, 1.0f};
    pointSize = 1.0f;
    for (CustomUniformSet& set : customUniforms)
        set = CustomUniformSet{};
    pixelDims = Vec2{};
    halfPixelDims = Vec2{};
    for (int i = 0; i < 3; ++i) {
        blurWeights[i] = Vec4{};
        blurOffsets[i] = Vec4{};
    }
    bloomStrength = 0.0f;
    dofFocus = Vec2{};
}

void IGraphics::releaseGLResources(Event*)
{
    if (directDrawData != nullptr)
        directDrawData->releaseBuffers();
}

void IGraphics::deleteShadowMapQueues()
{
    for (RenderQueueUnorderedBatch*& queue : shadowMapQueues) {
        // The shadow-map pass must not keep a queue that goes.
        if (shadowMapPass != nullptr && queue != nullptr)
            shadowMapPass->removeQueue(queue);
        delete queue;
        queue = nullptr;
    }
}

// Unlinks each pass before deleting it, so the list holds no dead pass. The three named pointers
// refer to passes of that list and are nulled without a second delete. The queued ops come last,
// so ops queued while the passes are destroyed go too.
void IGraphics::destroyPasses()
{
    delete shadowRenderTarget;
    shadowRenderTarget = nullptr;
    while (renderPassList.head != nullptr) {
        RenderPass* pass = renderPassList.head;
        renderPassList.remove(pass);
        delete pass;
    }
    mainRenderPass = nullptr;
    shadowMapPass = nullptr;
    pass2D = nullptr;
    deleteQueuedRenderPassOps();
}

// Claims the list by raising busy, deletes the chain without holding the mutex, then resets the
// list under the mutex. An op's destructor must not queue another op: that call would wait for
// busy to fall, which happens only after this walk.
void IGraphics::deleteQueuedRenderPassOps()
{
    RenderPassOpDeletionList& list = renderPassOpDeletions;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(list.mutex);
            if (!list.busy) {
                list.busy = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Appenders wait while busy, so the chain is stable here.
    RenderPassOp* op = list.head;
    while (op != nullptr) {
        RenderPassOp* next = op->nextToDelete;
        delete op;
        op = next;
    }
    std::lock_guard<std::mutex> guard(list.mutex);
    list.head = list.tail = nullptr;
    list.count = 0;
    list.busy = false;
}

void IGraphics::deleteRenderPassOpLater(RenderPassOp* op)
{
    if (op == nullptr)
        return;
    RenderPassOpDeletionList& list = renderPassOpDeletions;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(list.mutex);
            if (!list.busy) {
                // Tested and set under the mutex, so an op queued twice, even by two threads, is
                // linked once. A second link would break the chain and delete the op twice.
                if (op->queuedForDeletion)
                    return;
                op->queuedForDeletion = true;
                op->nextToDelete = nullptr;
                if (list.tail != nullptr)
                    list.tail->nextToDelete = op;
                else
                    list.head = op;
                list.tail = op;
                ++list.count;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Swaps the main pass for a deferred one at the same place in the list. Without a main pass it
// only raises the switch and returns null, and setupOptions builds the deferred pass later.
// Pointers to the old main pass are dead after the swap.
RenderPassDeferredLighting* IGraphics::enableDeferredLighting()
{
    if (glContextVersion < 30 || supportsPackedDepthStencil == 0)
        return nullptr;
    if (deferredLightingSwitch != 0)
        return dynamic_cast<RenderPassDeferredLighting*>(mainRenderPass);
    deferredLightingSwitch = 1;
    if (mainRenderPass == nullptr)
        return nullptr;
    RenderPass* old = mainRenderPass;
    RenderPass* follower = renderPassList.remove(old);
    mainRenderPass = nullptr;
    delete old;
    auto* pass = new RenderPassDeferredLighting(true, true);
    mainRenderPass = pass;
    renderPassList.insertBefore(follower, pass);
    return pass;
}

RenderPassDeferredLighting* IGraphics::getDeferredLightingPass()
{
    return deferredLightingSwitch != 0 ? dynamic_cast<RenderPassDeferredLighting*>(mainRenderPass) : nullptr;
}

RenderQueueUnorderedBatch* IGraphics::getShadowMapQueue(int index) const
{
    return index >= 0 && index < kShadowMapQueueCount ? shadowMapQueues[index] : nullptr;
}

RenderPass* IGraphics::getMainPass() const
{
    return mainRenderPass;
}

// The static_cast is unchecked, so the first op of the shadow-map pass has to be a texture op. The
// result is null while the pass has no op, and it is borrowed, not owned.
const TextureIds* IGraphics::getShadowMapTexture()
{
    if (shadowMapPass == nullptr || shadowMapPass->getFirstOp() == nullptr)
        return nullptr;
    auto* op = static_cast<RenderPassOpTexture*>(shadowMapPass->getFirstOp());
    return &op->getFrameBuffer()->getDepthTexture();
}

// Runs on global event 4. The member is nulled before the delete, so getDefaultFramebuffer cannot
// hand out the dying object; from then on it returns null.
void IGraphics::destroyShadowQueues(Event*)
{
    deleteShadowMapQueues();
    FrameBuffer* doomed = defaultFramebuffer;
    defaultFramebuffer = nullptr;
    delete doomed;
}

// The tests are independent rather than an else chain, because one framebuffer can fill several
// roles, such as draw and read, at once.
void IGraphics::forgetFramebuffer(FrameBuffer* framebuffer)
{
    if (defaultFramebuffer == framebuffer)
        defaultFramebuffer = nullptr;
    if (viewFramebuffer == framebuffer)
        viewFramebuffer = nullptr;
    if (drawFramebuffer == framebuffer)
        drawFramebuffer = nullptr;
    if (readFramebuffer == framebuffer)
        readFramebuffer = nullptr;
}

void IGraphics::forgetProgram(Shader* program)
{
    if (currentProgram == program)
        currentProgram = nullptr;
    if (pushedProgram == program)
        pushedProgram = nullptr;
}

void IGraphics::setReflectionMap(const std::string& textureName)
{
    if (textureName == reflectionMapName)
        return;
    releaseReflectionTexture();
    reflectionMapName = textureName;
    if (textureName.empty())
        return;
    // A failed acquire leaves the name empty, so the next call with the same name tries again
    // instead of returning early.
    if (TextureData* texture = acquireTexture(textureName))
        texture->linkUser(&reflectionUser);
    else
        reflectionMapName.clear();
    dispatchEvent(kReflectionsChangedEvent);
}

void IGraphics::releaseReflectionTexture()
{
    TextureData* texture = reflectionUser.texture;
    if (texture == nullptr)
        return;
    texture->unlinkUser(&reflectionUser);
    if (texture != emptyTexture())
        releaseTexture(texture);
}

void IGraphics::setClearColor(float r, float g, float b, float a)
{
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

// Works out how large the whole screen must be captured for the region to come out at the
// requested size. For 400 by 300 pixels from a 512 by 384 region of a 1024 by 768 screen, sx and
// sy are 0.5, so the capture is 800 by 600 and the output 400 by 300.
void IGraphics::requestScreenshot(int outputWidth, int outputHeight, float, float, float regionWidth,
                                  float regionHeight)
{
    screenshot.requested = 1;
    const float sx = regionWidth / screenMetrics.screenWidth;
    screenshot.captureWidth = static_cast<int32_t>(static_cast<float>(outputWidth) / sx);
    const float sy = regionHeight / screenMetrics.screenHeight;
    screenshot.captureHeight = static_cast<int32_t>(static_cast<float>(outputHeight) / sy);
    screenshot.outputWidth = static_cast<int32_t>(sx * static_cast<float>(screenshot.captureWidth));
    screenshot.outputHeight = static_cast<int32_t>(sy * static_cast<float>(screenshot.captureHeight));
    const float outputAspect = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
    // Output and region must agree in aspect within 0.01, or the request is withdrawn. The negated
    // comparison also turns down NaN, which a plain "greater or equal" test would let through.
    if (!(std::fabs(outputAspect - regionWidth / regionHeight) < 0.01f))
        screenshot.requested = 0;
}

// Hands the stored pixels to the listeners on a frame tick. They get the raw pointer and must copy
// what they keep, because the buffer is freed right after the dispatch.
void IGraphics::dispatchScreenshot(Event*)
{
    if (screenshot.pixels == nullptr)
        return;
    DataEvent event(kScreenshotEvent);
    event.pointerValues["pixels"] = screenshot.pixels;
    event.floatValues["width"] = static_cast<float>(screenshot.outputWidth);
    event.floatValues["height"] = static_cast<float>(screenshot.outputHeight);
    event.intValues["width"] = screenshot.outputWidth;
    event.intValues["height"] = screenshot.outputHeight;
    getGraphicsModuleDispatcher().dispatchEventObject(&event);
    std::free(screenshot.pixels);
    screenshot.pixels = nullptr;
    screenshot.requested = 0;
    if (screenshot.deliveryScheduled) {
        screenshot.deliveryScheduled = false;
        listenForScreenshotDelivery(this, false);
    }
}

// Takes ownership of the buffer, which must come from malloc because std::free releases it. A new
// capture replaces one not yet delivered, and the flag keeps the tick listener from being added
// twice.
void IGraphics::storeScreenshotPixels(uint8_t* pixels)
{
    std::free(screenshot.pixels);
    screenshot.pixels = pixels;
    if (!screenshot.deliveryScheduled) {
        screenshot.deliveryScheduled = true;
        listenForScreenshotDelivery(this, true);
    }
}

void IGraphics::raiseStateFlag()
{
    reservedFlag = 1;
}

void IGraphics::clearStateFlag()
{
    reservedFlag = 0;
}

// Several calls before the next update lead to a single kShadowsRebuiltEvent there.
void IGraphics::invalidateShadows()
{
    shadowsInvalid = 1;
}

void IGraphics::setShadowMode(int mode)
{
    shadowMode = hasStencilBits != 0 && supportsDepthTextures != 0 ? mode : 0;
}

// Changes the texture bound to GL_TEXTURE_2D on the active unit, so the texture must be bound
// first; the same holds for setTextureRepeat.
void IGraphics::setTextureClamp()
{
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void IGraphics::setTextureRepeat()
{
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Makes no GL call, so it also works on a thread without a current context. Name 0 is dropped
// because GL uses it for "no object". The wait for a busy list sleeps outside the mutex, so the
// thread that holds the list can lock it and finish.
void IGraphics::appendToDeletionList(DeletionList& list, uint32_t name)
{
    if (name == 0)
        return;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(list.mutex);
            if (!list.busy) {
                list.names.push_back(name);
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void IGraphics::deleteTextureLater(uint32_t name)
{
    appendToDeletionList(textureDeletions, name);
}

void IGraphics::deleteBufferLater(uint32_t name)
{
    appendToDeletionList(bufferDeletions, name);
}

void IGraphics::deleteVertexArrayLater(uint32_t name)
{
    appendToDeletionList(vertexArrayDeletions, name);
}

void IGraphics::setAmbientLight(float r, float g, float b)
{
    ambientColor = Vec3{r, g, b};
}

void IGraphics::clearLights()
{
    lightCount = 0;
}

// Colour 0xFF8000 becomes 1, 0.502 and 0. The third parameter is the reciprocal of the range:
// start 10 and end 60 give 1 / 50 = 0.02, so start and end must differ.
void IGraphics::setFogLinear(uint32_t rgb, float start, float end)
{
    fogColor.x = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    fogColor.y = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    fogColor.z = static_cast<float>(rgb & 0xFF) / 255.0f;
    fogColor.w = 1.0f;
    fogParams = Vec3{start, end, 1.0f / (end - start)};
    fogDirty = 1;
    // Nodes and listeners are told only when fog goes from off to on; a new colour or distance
    // raises fogDirty alone.
    if (renderFlags.fogOn == 0) {
        renderFlags.fogOn = 1;
        notifyFogToggled();
    }
}

void IGraphics::setFogExponential(uint32_t rgb, bool squared, float density)
{
    fogColor.x = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    fogColor.y = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    fogColor.z = static_cast<float>(rgb & 0xFF) / 255.0f;
    // The first value is 3 for the squared form and 2 for the plain one, followed by the density;
    // the third stays 0.
    fogParams = Vec3{squared ? 3.0f : 2.0f, density, 0.0f};
    fogDirty = 1;
    if (renderFlags.fogOn == 0) {
        renderFlags.fogOn = 1;
        notifyFogToggled();
    }
}

void IGraphics::disableFog()
{
    if (renderFlags.fogOn == 0)
        return;
    renderFlags.fogOn = 0;
    notifyFogToggled();
}

void IGraphics::notifyFogToggled()
{
    forEachDisplayObject([](DisplayObject* node) { node->refreshFogIfNeeded(); });
    dispatchEvent(kFogToggledEvent);
}

bool IGraphics::isFogEnabled()
{
    return renderFlags.fogOn != 0;
}

void IGraphics::setGlobalColor(int r, int g, int b, float alpha)
{
    globalColor = Vec4{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                       alpha};
}

// Red is in the top byte and alpha in the lowest: 0xFF000080 gives red 1, green and blue 0, and
// alpha 128 / 255 = 0.502. The colour is not multiplied by alpha, unlike in setOverlayColor.
void IGraphics::setGlobalColorPacked(uint32_t rgba)
{
    globalColor = Vec4{static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f};
}

// Stores the pair 1 / x - 1 and x: 0.25 gives 3 and 0.25, while the constructor's 2 gives 0 and 2.
// Raising small inputs to 0.001 keeps the division finite and the first part at about 999 or less.
// Above 0.999 the first part is 0, so it does not turn negative.
void IGraphics::setLightMapModifier(float x)
{
    if (x < 0.001f)
        x = 0.001f;
    lightMapModifier = x <= 0.999f ? Vec2{1.0f / x - 1.0f, x} : Vec2{0.0f, x};
}

void IGraphics::update()
{
    accumulatedTime += frameSeconds;
    // Wraps to 0 one step early, so the counter does not reach kNeverFrame and that value stays
    // distinct from real frames.
    frameCounter = frameCounter >= kNeverFrame - 1 ? 0 : frameCounter + 1;
    // Remembering the last pushed value limits the walk over the display nodes to frames in which
    // the global value changed; the gloss values below work the same way.
    if (globalSpecularIntensity != lastSpecularIntensity) {
        lastSpecularIntensity = globalSpecularIntensity;
        const float intensity = globalSpecularIntensity;
        forEachDisplayObject([intensity](DisplayObject* node) { node->setSpecularIntensity(intensity); });
    }
    if (glossMultiplier != lastGlossMultiplier || glossAddend != lastGlossAddend) {
        lastGlossMultiplier = glossMultiplier;
        lastGlossAddend = glossAddend;
        const float multiplier = glossMultiplier;
        const float addend = glossAddend;
        forEachDisplayObject(
            [multiplier, addend](DisplayObject* node) { node->setGlossParameters(multiplier, addend, multiplier); });
    }
    if (shadowsInvalid != 0) {
        dispatchEvent(kShadowsRebuiltEvent);
        shadowsInvalid = 0;
    }
}

void IGraphics::setCurrentLayer3D(Layer3D* layer)
{
    currentLayer3D = layer;
    if (shadowRenderTarget != nullptr)
        shadowRenderTarget->setCamera(layer != nullptr ? layer->getCamera() : nullptr);
}

void IGraphics::setCurrentLayer2D(Layer2D* layer)
{
    currentLayer2D = layer;
}

void IGraphics::setCamera(ShaderCamera* newCamera)
{
    camera = newCamera;
}

// Remembers a single program, so push and pop pairs do not nest: a second push overwrites the
// program saved by the first.
void IGraphics::pushShader(Shader* program)
{
    pushedProgram = currentProgram;
    currentProgram = program;
}

void IGraphics::popShader()
{
    currentProgram = pushedProgram;
}

void IGraphics::addShaderToWarmUp(const std::string& shaderName, ShaderFeatureKey key)
{
    warmUpList.emplace_back(shaderName, key);
}

void IGraphics::warmUpShaders()
{
    // Copies: a warm-up may add entries.
    const auto entries = warmUpList;
    for (const auto& entry : entries)
        warmUpShader(entry.first, entry.second);
}

// Spreads the warm-up over ten steps, with step held to 0 to 9. Of 23 entries, step 2 takes 2, 12
// and 22, and step 3 takes 3 and 13. All ten steps together cover each entry once, provided the
// list does not change in between.
void IGraphics::warmUpShadersPart(int step)
{
    step = step < 0 ? 0 : (step > 9 ? 9 : step);
    const auto entries = warmUpList;
    for (size_t i = static_cast<size_t>(step); i < entries.size(); i += 10)
        warmUpShader(entries[i].first, entries[i].second);
}

// Covers clip space with two triangles at the given depth. The corners run top left, bottom left,
// bottom right, top right, so both index triples wind counterclockwise, and texture v is 1 at the
// top edge.
void IGraphics::drawScreenQuad(Shader* program, bool withTexCoords, float depth)
{
    if (program == nullptr || directDrawData == nullptr)
        return;
    static const float kTexCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
    const float positions[12] = {-1.0f, 1.0f, depth, -1.0f, -1.0f, depth, 1.0f, -1.0f, depth, 1.0f, 1.0f, depth};
    useProgram(program);
    // Client-memory arrays are drawn through the default vertex array.
    directDrawData->beginDirectDraw(program, 1);
    // Strides are in bytes, 12 for three floats and 8 for two. The positions live on the stack, so
    // the draw must happen before this method returns.
    directDrawData->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, positions);
    if (withTexCoords)
        directDrawData->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, 0, GL_FLOAT, 2, false, 8,
                                                  kTexCoords);
    // A scissor box left over from earlier clipping would cut the quad.
    if (drawFramebuffer != nullptr)
        drawFramebuffer->resetScissor();
    drawElements(directDrawData, GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0, kIndices, 4);
    directDrawData->endDirectDraw();
}

void IGraphics::updateUniforms() {}

FrameBuffer* IGraphics::getDefaultFramebuffer()
{
    return defaultFramebuffer;
}

FrameBuffer* IGraphics::getViewFramebuffer()
{
    return viewFramebuffer;
}

FrameBuffer* IGraphics::getDrawFramebuffer()
{
    return drawFramebuffer;
}

FrameBuffer* IGraphics::getReadFramebuffer()
{
    return readFramebuffer;
}

// Turns a clip rectangle (x, y, width, height in screen units) into viewport pixels and cuts it to
// the viewport. Unrotated, with a 1000 by 500 viewport at 0, 0 and a 500 by 250 screen, the
// rectangle 10, 20, 100, 50 becomes 20, 40, 200, 100.
void IGraphics::toScissorRect(const float rect[4], int16_t& outX, int16_t& outY, uint16_t& outWidth,
                              uint16_t& outHeight)
{
    const float vx = static_cast<float>(screenMetrics.viewportX);
    const float vy = static_cast<float>(screenMetrics.viewportY);
    const int32_t vwInt = screenMetrics.viewportWidth;
    const int32_t vhInt = screenMetrics.viewportHeight;
    const float vw = static_cast<float>(vwInt);
    const float vh = static_cast<float>(vhInt);
    const float W = screenMetrics.screenWidth;
    const float H = screenMetrics.screenHeight;
    const float rotation = interfaceRotation;
    int32_t x, y, w, h;
    // With the interface turned by 90 degrees the viewport width spans the screen height, so x
    // comes from rect[1], and y counts from the far side as W - rect[0] - rect[2]. At -90 degrees
    // x is the flipped one instead.
    if (std::fabs(rotation - 90.0f) < 0.01f) {
        x = roundHalfAway(vx + vw / H * rect[1]);
        y = roundHalfAway(vy + vh / W * (W - rect[0] - rect[2]));
        w = roundHalfAway(vw / H * rect[3]);
        h = roundHalfAway(vh / W * rect[2]);
    } else if (std::fabs(rotation + 90.0f) < 0.01f) {
        x = roundHalfAway(vx + vw / H * (H - rect[3] - rect[1]));
        y = roundHalfAway(vy + vh / W * rect[0]);
        w = roundHalfAway(vw / H * rect[3]);
        h = roundHalfAway(vh / W * rect[2]);
    } else {
        x = roundHalfAway(vx + vw / W * rect[0]);
        y = roundHalfAway(vy + vh / H * rect[1]);
        w = roundHalfAway(vw / W * rect[2]);
        h = roundHalfAway(vh / H * rect[3]);
    }
    // A width of 65535 marks a box that shows nothing. Its other values may be out of range by
    // then, so readers must test the width first.
    auto finish = [&](bool empty) {
        outX = static_cast<int16_t>(x);
        outY = static_cast<int16_t>(y);
        outWidth = empty ? uint16_t(65535) : static_cast<uint16_t>(w);
        outHeight = static_cast<uint16_t>(h);
    };
    // The part left of 0 is cut off: x -30 with width 100 becomes x 0 with width 70, while a width
    // of 30 or less lies wholly outside.
    if (x < 0) {
        if (w <= -x)
            return finish(true);
        w += x;
        x = 0;
    } else if (x > vwInt) {
        return finish(true);
    }
    if (y < 0) {
        if (h <= -y)
            return finish(true);
        h += y;
        y = 0;
        if (h == 0)
            w = 0;
    } else if (y > vhInt) {
        return finish(true);
    }
    if (x + w > vwInt)
        w = vwInt - x;
    if (y + h > vhInt)
        h = vhInt - y;
    // A box cut to no width or height shows nothing: it must not read as
    // "no clipping", which only a rectangle without any size stands for.
    const bool unset = rect[2] == 0.0f && rect[3] == 0.0f;
    finish(!unset && (w <= 0 || h <= 0));
}

const RenderFlags* IGraphics::getRenderFlags()
{
    return &renderFlags;
}

void IGraphics::setCascadeShadowData(int cascade, const Matrix4& matrix, Vec3 a, Vec3 b)
{
    if (cascade < 0 || cascade > 3)
        return;
    cascadeMatrices[cascade] = matrix;
    cascadeProjection1[cascade] = a;
    cascadeProjection2[cascade] = b;
}

// The flags are raised along with the identities, so the getters return these without looking at
// the camera.
void IGraphics::useScreenSpaceMatrices()
{
    matrixMode = kScreenSpaceMatrices;
    modelMatrix = &identity;
    modelViewMatrix = identity;
    worldToLocalMatrix = identity;
    modelViewComputed = true;
    worldToLocalComputed = true;
}

// Copies the view matrix now, so a camera set or moved later does not show until this is called
// again.
void IGraphics::useCameraMatrices()
{
    matrixMode = kCameraMatrices;
    modelMatrix = &identity;
    modelViewMatrix = camera != nullptr ? camera->view : identity;
    worldToLocalMatrix = identity;
    modelViewComputed = true;
    worldToLocalComputed = true;
}

// Keeps the caller's pointer and not a copy, so the matrix must stay alive and unchanged while it
// is in use. Clearing both flags puts off the inverse and the model-view product until a getter
// asks for them.
void IGraphics::useModelMatrix(const Matrix4* model)
{
    matrixMode = kModelMatrices;
    modelMatrix = model != nullptr ? model : &identity;
    modelViewComputed = false;
    worldToLocalComputed = false;
}

void IGraphics::useLightMatrices(const Matrix4& lightMatrix)
{
    lightViewProjection = lightMatrix;
    matrixMode = kLightMatrices;
    modelMatrix = &identity;
    modelViewComputed = false;
    worldToLocalComputed = false;
}

// Leaves matrixMode alone, so an object can be given its own model matrix while, for instance, the
// light matrices stay in force.
void IGraphics::setModelMatrixKeepingMode(const Matrix4* model)
{
    modelMatrix = model != nullptr ? model : &identity;
    modelViewComputed = false;
    worldToLocalComputed = false;
}

// Inverts at most once per model matrix set. A matrix without an inverse, such as one with a zero
// scale, gives the identity.
const Matrix4* IGraphics::getWorldToLocalMatrix()
{
    if (!worldToLocalComputed) {
        if (!invertMatrix4(worldToLocalMatrix, *modelMatrix))
            worldToLocalMatrix = identity;
        worldToLocalComputed = true;
    }
    return &worldToLocalMatrix;
}

// Multiplies on the first request and caches the result. setCamera does not clear that cache, so
// set the camera first and the model matrix after it.
const Matrix4* IGraphics::getModelViewMatrix()
{
    if (!modelViewComputed) {
        matrixMultiply(modelViewMatrix, *modelMatrix, camera != nullptr ? camera->view : identity);
        modelViewComputed = true;
    }
    return &modelViewMatrix;
}

// Stores the colour multiplied by its alpha: 0xFF000080 gives alpha 0.502 and red 1 * 0.502 =
// 0.502, not 1.
void IGraphics::setOverlayColor(uint32_t rgba)
{
    const float a = static_cast<float>(rgba & 0xFF) / 255.0f;
    colorOverlay = Vec4{static_cast<float>((rgba >> 24) & 0xFF) * a / 255.0f,
                        static_cast<float>((rgba >> 16) & 0xFF) * a / 255.0f,
                        static_cast<float>((rgba >> 8) & 0xFF) * a / 255.0f, a};
}

// ---- module level ----

void createGraphics()
{
    // An existing object is kept, and a context version other than 20 or 30 leaves graphics null,
    // so callers have to check the pointer afterwards.
    if (graphics != nullptr || glContextVersion == 0)
        return;
    if (glContextVersion != 30 && glContextVersion != 20)
        return;
    lockGraphics();
    // The global is set before init and setupOptions run, so code they call can already reach the
    // object through it.
    graphics = new Graphics20(glContextVersion);
    graphics->init();
    graphics->setupOptions();
    unlockGraphics();
}

void destroyGraphics()
{
    IGraphics* doomed = graphics;
    // The global is nulled only after the delete, so code that runs during destruction still finds
    // the object through it.
    delete doomed;
    graphics = nullptr;
}

bool hasGLExtension(const std::string& name)
{
    // Asks GL once and keeps the answer. A null answer is kept too, as an empty string, so the
    // first call needs a current context unless setGLExtensionsString has already supplied the
    // list.
    if (!extensionsRead) {
        const char* all = reinterpret_cast<const char*>(gl.getString(GL_EXTENSIONS));
        extensionsString = all != nullptr ? all : "";
        extensionsRead = true;
    }
    return extensionsString.find(name + " ") != std::string::npos;
}

void setGLExtensionsString(const std::string& extensions)
{
    extensionsString = extensions;
    extensionsRead = true;
}

// The data pointer goes back to the callback unchanged and is not owned here, so it must stay
// valid while the callback is set.
void setContextCallbacks(ContextCallback callback, void* data)
{
    contextCallback = callback;
    contextCallbackData = data;
}

void setDrawableStorageCallbacks(DrawableStorageCallback callback, void* data)
{
    drawableStorageCallback = callback;
    drawableStorageCallbackData = data;
}

void makeContextCurrent()
{
    if (contextCallback != nullptr)
        contextCallback(contextCallbackData);
}

// False means either that no callback is set or that the callback reported failure.
bool callDrawableStorage(bool allocate)
{
    return drawableStorageCallback != nullptr && drawableStorageCallback(drawableStorageCallbackData, allocate);
}

// ---- passes and graphics options ----

void IGraphics::setupOptions()
{
    // The null tests keep parts that already exist. The append order, shadow map, main, 2D, is
    // also the order of work, and renderPasses relies on the shadow-map pass coming before the
    // main one.
    if (shadowRenderTarget == nullptr)
        shadowRenderTarget = new VolumetricShadowsRenderTarget();
    if (shadowMapPass == nullptr) {
        shadowMapPass = new RenderPassShadowMap(true, true);
        renderPassList.append(shadowMapPass);
        for (RenderQueueUnorderedBatch* queue : shadowMapQueues)
            if (queue != nullptr)
                shadowMapPass->addQueue(0, queue);
    }
    if (mainRenderPass == nullptr) {
        if (deferredLightingSwitch != 0)
            mainRenderPass = new RenderPassDeferredLighting(true, true);
        else
            mainRenderPass = new RenderPass(true, true);
        renderPassList.append(mainRenderPass);
    }
    if (pass2D == nullptr) {
        pass2D = new RenderPass(false, true);
        renderPassList.append(pass2D);
    }
    // Needs the passes above: applying the shadow resolution resizes the shadow-map op and scales
    // the volumetric target.
    declareOptions();
    applyOptions();
}

// The text values are what gets stored and compared, while setDefaultChoice takes a position in
// the list. Under "shadowmap_cascaded", for example, the choice labelled "3" has value "2" and
// position 2.
void IGraphics::declareOptions()
{
    const bool shadows = supportsDepthTextures != 0 && devicePerformanceValue > kShadowPerformanceThreshold;
    GraphicsOption* option = addOption("shadows_mode", "Shadow Mode");
    if (shadows)
        option->addChoice("Off", "0");
    else
        option->addDisabledChoice("Off", "0", "Your device does not support shadows.");
    option->setDefaultChoice(0);

    option = addOption("shadowmap_resolution", "Shadow Quality");
    option->addChoice("Low", "0");
    option->addChoice("Med", "1");
    option->addChoice("High", "2");
    option->addChoice("Ultra", "3");
    option->setDefaultChoice(2);
    // These two match the "2" row of the size table in applyOptionByKey, the default choice, so
    // change them together.
    shadowMapSize = 1536;
    shadowTargetScale = 0.5f;

    option = addOption("shadowmap_proj", "ShadowMapProj");
    option->addChoice("Square", "0");
    option->addChoice("Trap", "1");
    option->setDefaultChoice(1);
    option->visible = false;

    option = addOption("shadowmap_cascaded", "ShadowMapCascaded");
    option->addChoice("Off", "0");
    option->addChoice("2", "1");
    option->addChoice("3", "2");
    option->addChoice("4", "3");
    option->setDefaultChoice(0);
    option->visible = false;

    option = addOption("shadowmap_blur1", "ShadowMapBlur1");
    // Without shadow samplers the only choice is "0", so a stored "1" is unknown to selectValue
    // and falls back to the default, Off.
    if (supportsShadowSamplers != 0) {
        option->addChoice("Off", "0");
        option->addChoice("On", "1");
    } else {
        option->addDisabledChoice("Off", "0", "Your device does not support shadow blur1.");
    }
    option->setDefaultChoice(0);
    option->visible = false;

    option = addOption("shadowmap_blur2", "ShadowMapBlur2");
    option->addChoice("Off", "0");
    option->addChoice("On", "1");
    option->setDefaultChoice(0);
    option->visible = false;

    option = addOption("lighting", "Lighting");
    option->addChoice("Low", "0");
    option->addChoice("High", "1");
    option->setDefaultChoice(1);

    option = addOption("reflections", "Reflections");
    option->addChoice("Off", "0");
    option->addChoice("Low", "1");
    option->addChoice("High", "2");
    option->setDefaultChoice(2);
    option->visible = false;

    option = addOption("resolution", "Resolution");
    option->addChoice("Low", "0");
    option->addChoice("Med", "1");
    option->addChoice("High", "2");
    option->setDefaultChoice(2);
    option->visible = false;

    option = addOption("ambient_occlusion", "Ambient Occlusion");
    option->addChoice("Off", "0");
    option->addChoice("On", "1");
    option->setDefaultChoice(1);
    option->visible = false;

    option = addOption(kVertexLightOptionKey, "Vertex Light");
    option->addChoice("Off", "0");
    option->addChoice("On", "1");
    option->setDefaultChoice(1);
    option->visible = false;
}

void IGraphics::showAllOptions()
{
    for (auto& entry : options)
        entry.second->visible = true;
}

void IGraphics::hideAllOptions()
{
    for (auto& entry : options)
        entry.second->visible = false;
}

// Goes by the key text, so it also shows the "shadowmap_" options that declareOptions hides.
void IGraphics::showShadowOptions()
{
    for (auto& entry : options)
        if (entry.first.find("shadow") != std::string::npos)
            entry.second->visible = true;
}

void IGraphics::hideShadowOptions()
{
    for (auto& entry : options)
        if (entry.first.find("shadow") != std::string::npos)
            entry.second->visible = false;
}

void IGraphics::showOption(const std::string& key)
{
    if (GraphicsOption* option = getOption(key))
        option->visible = true;
}

void IGraphics::hideOption(const std::string& key)
{
    if (GraphicsOption* option = getOption(key))
        option->visible = false;
}

GraphicsOption* IGraphics::getOption(const std::string& key)
{
    auto it = options.find(key);
    return it != options.end() ? it->second : nullptr;
}

// A new key gets a null slot in the map, which is filled through the reference at once. A known
// key returns its existing option and ignores the title. The map owns the options, and the
// destructor deletes them.
GraphicsOption* IGraphics::addOption(const std::string& key, const std::string& title)
{
    GraphicsOption*& slot = options[key];
    if (slot == nullptr)
        slot = new GraphicsOption(key, title);
    return slot;
}

// Selects the default choice, not the current one, and only marks the option as changed;
// applyOptions carries it out.
void IGraphics::applyOptionValue(const std::string& key)
{
    GraphicsOption* option = getOption(key);
    if (option == nullptr || option->getDefaultChoice() == nullptr)
        return;
    setOptionValue(key, option->getDefaultChoice()->value);
}

void IGraphics::setOptionValue(const std::string& key, const std::string& value)
{
    if (GraphicsOption* option = getOption(key))
        option->selectValue(value);
}

std::string makeOptionConfigKey(const std::string& key, const std::string& value)
{
    return "config|" + key + "|" + value;
}

void IGraphics::saveOptionValue(const std::string& key, const std::string& value)
{
    // An empty key names no option, so this changes nothing.
    setOptionValue(std::string(), makeOptionConfigKey(key, value));
}

// Keyed by title, not by option key, so the result is sorted by title, and of two visible options
// with the same title only the later one remains. The options stay owned by this object.
std::map<std::string, GraphicsOption*> IGraphics::getOptions()
{
    std::map<std::string, GraphicsOption*> visible;
    for (auto& entry : options)
        if (entry.second->visible)
            visible[entry.second->getTitle()] = entry.second;
    return visible;
}

void IGraphics::applyOptions()
{
    // std::map keeps byte order of the keys, so the shadow mode comes last.
    for (auto& entry : options) {
        // The "shadowmap_" keys sort before "shadows_mode" because m precedes s, so the new map
        // size and scale are in place when the shadow mode is applied.
        GraphicsOption* option = entry.second;
        if (!option->changed)
            continue;
        // Lowered before the handler runs, so a selection made by one of its listeners raises the
        // flag again and is not lost.
        option->changed = false;
        const GraphicsOptionChoice* choice = option->getCurrentChoice();
        applyOptionByKey(entry.first, choice != nullptr ? choice->value : std::string());
    }
}

void IGraphics::applyOptionByKey(const std::string& key, const std::string& v)
{
    if (key == kVertexLightOptionKey) {
        // Only "0" turns this off, so empty text means on; ambient occlusion below is the other
        // way round and needs exactly "1".
        renderFlags.vertexLight = v == "0" ? 0 : 1;
    } else if (key == "ambient_occlusion") {
        renderFlags.ambientOcclusion = v == "1" ? 1 : 0;
        dispatchEvent(kAmbientOcclusionChangedEvent);
    } else if (key == "lighting") {
        const bool low = v == "0";
        const uint8_t mark = low ? 1 : 0;
        lightingQualityLow = noNormalMaps = noReflectionMaps = noSpecularity = mark;
        renderFlags.perPixelLighting = low ? 0 : 1;
        // Low updates the display nodes before the models, high the models before the nodes; a new
        // step has to fit both orders.
        if (low) {
            dispatchEvent(kLightingQualityChangedEvent);
            forEachDisplayObject([](DisplayObject* node) { node->applyMaterialQuality(); });
            refreshModelLightingLow();
        } else {
            refreshModelLightingHigh();
            dispatchEvent(kLightingQualityChangedEvent);
            forEachDisplayObject([](DisplayObject* node) { node->applyMaterialQuality(); });
        }
    } else if (key == "reflections") {
        renderFlags.reflectionsLevel = v == "0" ? 0 : (v == "1" ? 1 : 2);
        dispatchEvent(kReflectionsChangedEvent);
    } else if (key == "resolution") {
        const bool large = screenMetrics.surfacePixelCount > kLargeSurfacePixels;
        // Low gives 0.35 on a large surface and 0.5 otherwise, medium 0.6 or 0.75; other values
        // keep full scale. A 1920 by 1080 surface has 2073600 pixels and is not large, one of 2560
        // by 1440 has 3686400 and is.
        float scale = 1.0f;
        if (v == "0")
            scale = large ? 0.35f : 0.5f;
        else if (v == "1")
            scale = large ? 0.6f : 0.75f;
        renderFlags.resolutionScale = scale;
        if (deferredLightingSwitch != 0 && deferredLightingPass != nullptr)
            deferredLightingPass->setResolutionScale(scale);
        dispatchEvent(kResolutionScaleChangedEvent);
        forEachDisplayObject([](DisplayObject* node) {
            // Only nodes that clip: setClipRect would turn clipping on for the others.
            if (node->getOwnClipRect()[2] == 0)
                return;
            // Setting the requested rectangle again has the clip worked out anew after the scale
            // change.
            const AnchoredRect& r = node->getRequestedClipRect();
            node->setClipRect(r.left(), r.bottom(), r.width, r.height);
        });
    } else if (key == "shadowmap_blur1") {
        if (v == "0" || v == "1")
            shadowMapBlur1 = v == "1" ? 1 : 0;
    } else if (key == "shadowmap_blur2") {
        if (v == "0" || v == "1")
            shadowMapBlur2 = v == "1" ? 1 : 0;
    } else if (key == "shadowmap_cascaded") {
        if (v == "0")
            cascadedShadowMaps = 0;
        else if (v == "1" || v == "2" || v == "3")
            cascadedShadowMaps = 1;
        dispatchEvent(kShadowSettingsChangedEvent);
    } else if (key == "shadowmap_proj") {
        if (v == "0" || v == "1")
            trapezoidProjection = v == "1" ? 1 : 0;
    } else if (key == "shadowmap_resolution") {
        static const struct {
            const char* value;
            int32_t size;
            float scale;
        } kSizes[] = {{"0", 512, 0.2f}, {"1", 1024, 0.35f}, {"2", 1536, 0.5f}, {"3", 2048, 0.6f}};
        // A value that matches no row leaves the earlier size and scale in place.
        for (const auto& entry : kSizes) {
            if (v == entry.value) {
                shadowMapSize = entry.size;
                shadowTargetScale = entry.scale;
            }
        }
        if (shadowMapPass != nullptr && shadowMapPass->getTextureOp() != nullptr) {
            RenderPassOpTexture* op = shadowMapPass->getTextureOp();
            op->resize(shadowMapSize, shadowMapSize);
            // In mode 2 the shadow map is in use, so its target is prepared again at the new size
            // and listeners learn that the textures changed.
            if (shadowMode == 2) {
                op->prepareTarget();
                dispatchEvent(kShadowTexturesChangedEvent);
            }
        }
        if (shadowRenderTarget != nullptr)
            shadowRenderTarget->setScale(shadowTargetScale);
    } else if (key == "shadows_mode") {
        const bool capable = supportsDepthTextures != 0 && devicePerformanceValue > kShadowPerformanceThreshold;
        RenderPassOpTexture* op = shadowMapPass != nullptr ? shadowMapPass->getTextureOp() : nullptr;
        // Mode 1 uses the volumetric target and releases the shadow map's, mode 2 does the
        // reverse, and anything else releases both. A mode the device cannot run also ends in the
        // last branch. Stencil bits matter only for mode 1.
        if (v == "1" && capable && hasStencilBits != 0) {
            if (op != nullptr)
                op->releaseTarget();
            shadowMode = 1;
        } else if (v == "2" && capable) {
            if (shadowRenderTarget != nullptr)
                shadowRenderTarget->releaseAttachments(false);
            shadowMode = 2;
        } else {
            shadowMode = 0;
            if (op != nullptr)
                op->releaseTarget();
            if (shadowRenderTarget != nullptr)
                shadowRenderTarget->releaseAttachments(false);
        }
        dispatchEvent(kShadowSettingsChangedEvent);
        invalidateShadows();
    }
}

// ---- the frame ----

void IGraphics::batchGeometry(const uint16_t*, int, VertexAttributeArray* const*, int, RenderQueue*, RenderData*, bool,
                              float)
{
}

bool IGraphics::applyClipMask(DisplayObject*)
{
    return false;
}

void IGraphics::renderPasses()
{
    // Below the minimum scale the volumetric shadows are skipped for the frame. A scale above 1 is
    // lowered in the member itself, so it stays lowered.
    if (shadowMode == 1 && shadowTargetScale >= VolumetricShadowsRenderTarget::kMinimumScale) {
        if (shadowTargetScale > 1.0f)
            shadowTargetScale = 1.0f;
        if (shadowRenderTarget != nullptr) {
            shadowRenderTarget->setScale(shadowTargetScale);
            shadowRenderTarget->render();
        }
    }
    // The whole list is prepared before the first offscreen draw, so a pass can use what a later
    // one sets up.
    for (RenderPass* pass = renderPassList.head; pass != nullptr; pass = pass->next)
        pass->prepare();
    for (RenderPass* pass = renderPassList.head; pass != nullptr; pass = pass->next)
        pass->renderOffscreen();
    RenderPass* main = mainRenderPass;
    if (main == nullptr)
        return;
    FrameBuffer* target = main->getTargetFramebuffer();
    if (target == nullptr)
        return;
    const RenderPassOp* last = main->getLastOp();
    const bool drawsWhole = last != nullptr && last->drawsFinalImage();
    // A last op that draws the whole image makes the clear needless. Otherwise the target is
    // cleared to the fog or background colour, except when the main pass is on screen and has no
    // ops.
    if (!drawsWhole && (main->onScreen == 0 || main->getOpCount() > 0)) {
        float rgba[4];
        RenderPass::getFogOrBackgroundColor(rgba);
        target->bind(false);
        target->setClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        target->clear(true, true, true);
    }
    // Starts at the main pass, so passes ahead of it, such as the shadow map, do not draw into
    // this target.
    for (RenderPass* pass = main; pass != nullptr; pass = pass->next)
        pass->render(target);
    // Not needed when the main pass already drew straight into the view framebuffer.
    if (target != viewFramebuffer)
        main->finishFrame();
}

// Empties the queues but keeps the objects, since the shadow-map pass still refers to them.
void IGraphics::clearShadowQueues()
{
    if (shadowRenderTarget != nullptr)
        shadowRenderTarget->clearQueues();
    for (RenderQueueUnorderedBatch* queue : shadowMapQueues)
        if (queue != nullptr)
            queue->clear();
}
