/*
 * Turns a filled G-buffer into a picture: it sums the lights, fills the background with fog, draws
 * the forward buckets and copies the result to the target. getTarget hands out the G-buffer,
 * rebuilding it when a setter or the need for a depth texture has changed its layout, so it has to
 * run before process or finish composes from it. With framebuffer fetch the lighting happens
 * inside the G-buffer itself. Without it the light goes straight into a target of equal size, or
 * into a scratch buffer that is then stretched over the target. Lights, fog and buckets keep that
 * order because the later ones draw over the earlier.
 */
#include "velmar/engine/graphics/RenderPassOpDeferredLighting.h"

#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/BlurWeights.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassDeferredLighting.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

// Colour formats of the frame buffers.
constexpr int kRgb8 = 3;
constexpr int kRgba8 = 5;
constexpr int kRgba8ui = 6;
constexpr int kRg16f = 7;

// Key bits of the material shader.
constexpr int kTextureEnabledBit = 6;
constexpr int kGlobalColorBit = 7;
constexpr int kSkipTransformBit = 51;
constexpr int kGBufferFetchBit = 59;
// Key bits of the deferred-light shaders.
constexpr int kHqNormalsBit = 7;
constexpr int kFetchBit = 8;
constexpr int k24BitDepthBit = 9;
constexpr int kAmbientOcclusionBit = 15;
// Key bits of the blur shader.
constexpr int kBlurXBit = 9;
constexpr int kBlurYBit = 10;
constexpr int kDofBit = 12;
constexpr int kDofLinearDepthBit = 13;

// Gives the typed pass by comparing against the global pointer, so no cast is needed. A null or
// different pass gives null, which callers read as no post-processing.
RenderPassDeferredLighting* deferredPassOf(RenderPass* pass)
{
    return pass != nullptr && pass == deferredLightingPass ? deferredLightingPass : nullptr;
}

// Works on whatever is bound for reading and drawing; the two arguments supply only the sizes.
// GL_NEAREST is required, as GL rejects a depth blit with any other filter.
void blit(const FrameBuffer& from, const FrameBuffer& to, GLbitfield mask)
{
    ::glBlitFramebuffer(0, 0, from.getWidth(), from.getHeight(), 0, 0, to.getWidth(), to.getHeight(), mask,
                        GL_NEAREST);
}

}  // namespace

RenderPassOpDeferredLighting::RenderPassOpDeferredLighting(int w, int h, uint32_t name, bool hqNormals)
    : RenderPassOpTexture(w, h, name), highQualityNormals(hqNormals ? 1 : 0)
{
    halfFloatColorBuffers = hasGLExtension("GL_EXT_color_buffer_half_float") ? 1 : 0;
    depthMode = kDepthTexture;
}

// The blur buffers wrap textures of the G-buffer, so deleting them detaches those textures without
// freeing them. This body runs before the base class destructor.
RenderPassOpDeferredLighting::~RenderPassOpDeferredLighting()
{
    deleteScratch();
    for (FrameBuffer*& buffer : blur) {
        delete buffer;
        buffer = nullptr;
    }
}

void RenderPassOpDeferredLighting::setFramebufferFetch(bool on)
{
    // Compared as truth values, so setting the same state again does not force a rebuild of the
    // G-buffer.
    if ((framebufferFetch != 0) == on)
        return;
    framebufferFetch = on ? 1 : 0;
    dirty = 1;
}

void RenderPassOpDeferredLighting::setHighQualityNormals(bool on)
{
    if ((highQualityNormals != 0) == on)
        return;
    highQualityNormals = on ? 1 : 0;
    dirty = 1;
}

bool RenderPassOpDeferredLighting::needsDepthTexture() const
{
    if (framebufferFetch == 0 || graphics == nullptr)
        return false;
    return graphics->getRenderFlags()->ambientOcclusion != 0 || graphics->shadowMode == 2;
}

// The layout is rebuilt lazily: setters only mark it dirty, while a change of ambient occlusion or
// shadow mode is noticed here by comparing the need with the one the buffer was built for. The old
// target is released before the formats change, and prepareTarget then runs on each call, changed
// or not.
FrameBuffer* RenderPassOpDeferredLighting::getTarget()
{
    const uint8_t need = needsDepthTexture() ? 1 : 0;
    if (need != depthTextureNeeded || dirty != 0) {
        depthTextureNeeded = need;
        dirty = 0;
        releaseTarget();
        const int normals = highQualityNormals != 0 ? kRg16f : kRgba8;
        if (framebufferFetch != 0) {
            // The fourth attachment collects the light sum, which shaders read and write in place.
            // Without fetch the lights draw into another buffer, so three are enough.
            colorAttachmentCount = 4;
            colorFormats[0] = need != 0 ? kRgba8ui : kRgba8;
            colorFormats[1] = kRgba8;
            colorFormats[2] = normals;
            colorFormats[3] = kRgb8;
        } else {
            colorAttachmentCount = 3;
            colorFormats[0] = kRgba8;
            colorFormats[1] = kRgba8;
            colorFormats[2] = normals;
            colorFormats[3] = 0;
        }
        depthMode = kDepthTexture;
    }
    prepareTarget();
    return frameBuffer;
}

// When another operation follows, the picture goes into that operation's target. Without one, or
// when it has no target to offer, nothing is drawn here.
void RenderPassOpDeferredLighting::process()
{
    if (next == nullptr)
        return;
    if (FrameBuffer* target = next->getTarget())
        compose(target);
}

void RenderPassOpDeferredLighting::finish(FrameBuffer* target)
{
    if (renderPass == nullptr || renderPass != mainRenderPass || target == nullptr)
        return;
    compose(target);
}

// Built from the current settings at each call, so a change of shadow mode or ambient occlusion
// reaches the lights without any cached key to reset. The 24-bit depth bit needs both framebuffer
// fetch and shadow mode 2, one of the cases in which needsDepthTexture also holds.
ShaderFeatureKey RenderPassOpDeferredLighting::lightPassKey() const
{
    ShaderFeatureKey key = ShaderFeatureKey::ofKind(5);
    key.setBit(kHqNormalsBit, highQualityNormals != 0);
    key.setBit(kFetchBit, framebufferFetch != 0);
    key.setBit(k24BitDepthBit, framebufferFetch != 0 && graphics != nullptr && graphics->shadowMode == 2);
    key.setBit(kAmbientOcclusionBit, graphics != nullptr && graphics->getRenderFlags()->ambientOcclusion != 0);
    return key;
}

void RenderPassOpDeferredLighting::drawLights()
{
    if (layer3D == nullptr)
        return;
    const ShaderFeatureKey key = lightPassKey();
    const bool fetch = framebufferFetch != 0;
    // Depth is passed in both modes, unlike the colour attachments, which are null with
    // framebuffer fetch.
    const TextureIds* depth = &frameBuffer->getDepthTexture();
    // With framebuffer fetch the lights read the colour attachments in place.
    const TextureIds* colour = fetch ? nullptr : &frameBuffer->getColorTexture(1);
    const TextureIds* normals = fetch ? nullptr : &frameBuffer->getColorTexture(2);
    const TextureIds* packed = fetch ? nullptr : &frameBuffer->getColorTexture(0);
    // A copy: a light may leave its layer while it draws.
    const std::vector<Light*> lights = layer3D->getLightList();
    bool first = true;
    for (Light* light : lights) {
        // Only the first light of the list gets the first flag set. The last argument follows
        // depthTextureNeeded, so it matches the format getTarget chose for attachment 0.
        light->renderDeferredLight(colour, normals, packed, depth, key, first, fetch, fetch && depthTextureNeeded != 0);
        first = false;
    }
    // Turned off once after the loop, so that a stencil test a light leaves on cannot cut into the
    // fog and the buckets that follow.
    if (graphicsDriver != nullptr)
        graphicsDriver->disableStencilTest();
}

// Draws a single quad in the fog colour over the background. It is skipped when fog is off or when
// the layer holds a fog-free object.
void RenderPassOpDeferredLighting::drawFog()
{
    if (layer3D == nullptr || graphics == nullptr || graphicsDriver == nullptr)
        return;
    if (graphics->getRenderFlags()->fogOn == 0 || layer3D->isFogFreeObjectPresent())
        return;
    ShaderFeatureKey key;
    key.setBit(kSkipTransformBit, true);
    key.setBit(kGlobalColorBit, true);
    key.setBit(kGBufferFetchBit, framebufferFetch != 0);
    Shader* program = getShaderVariantByName("FL_PBR", key);
    if (program == nullptr)
        return;
    graphicsDriver->enableDepthTest();
    // The quad has the same depth as a cleared pixel, so a strict less-than test would reject it
    // everywhere. Depth writes are off to leave the scene depth as it is for the buckets drawn
    // next.
    graphicsDriver->setDepthFunc(GL_LEQUAL);
    graphicsDriver->disableDepthWrite();
    graphicsDriver->disableBlending();
    graphics->globalColor = Vec4{graphics->fogColor.x, graphics->fogColor.y, graphics->fogColor.z, 1.0f};
    // At the far plane: only pixels without geometry take the fog colour.
    graphics->drawScreenQuad(program, false, 1.0f);
}

// The caller binds the target first; depth test and blending are off, so the quad replaces every
// pixel inside the viewport.
void RenderPassOpDeferredLighting::drawTexture(uint32_t texture)
{
    ShaderFeatureKey key;
    key.setBit(kSkipTransformBit, true);
    key.setBit(kTextureEnabledBit, true);
    Shader* program = getShaderVariantByName("FL_PBR", key);
    if (program == nullptr)
        return;
    graphicsDriver->disableDepthTest();
    graphicsDriver->disableBlending();
    // White replaces the fog colour that drawFog may have left in this shared value.
    graphics->globalColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    graphics->useProgram(program);
    graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), texture);
    graphics->drawScreenQuad(program, true, 0.0f);
}

// The first queue of the first bucket stands for the whole pass; null when there is no such queue.
const Camera* RenderPassOpDeferredLighting::firstQueueCamera() const
{
    if (renderPass == nullptr || renderPass->getBuckets().empty() || renderPass->getBuckets()[0].empty())
        return nullptr;
    return renderPass->getBuckets()[0][0]->camera;
}

// Projects a point at view-space z of minus the distance and divides by w, using column-major
// elements. With near 1 and far 3, p[10] is -2, p[14] is -3 and p[11] is -1: distance 1 gives (-3
// + 2) / 1 = -1 and distance 3 gives (-3 + 6) / 3 = 1. The distance must not be zero, and p[15] is
// left out, so this suits perspective projections only.
float RenderPassOpDeferredLighting::normalizedDeviceDepth(const Camera& camera, float z)
{
    const float* p = camera.projection.m;
    return (p[14] - p[10] * z) / (p[11] * -z);
}

void RenderPassOpDeferredLighting::compose(FrameBuffer* target)
{
    if (graphics == nullptr || graphicsDriver == nullptr || frameBuffer->getName() == 0)
        return;
    if (framebufferFetch != 0)
        composeWithFetch(target);
    else
        composeWithoutFetch(target);
}

void RenderPassOpDeferredLighting::composeWithFetch(FrameBuffer* target)
{
    RenderPassDeferredLighting* pass = deferredPassOf(renderPass);
    // Bound without a clear, since the lights read what the geometry has just written.
    frameBuffer->bind(false);
    drawLights();
    drawFog();
    renderPass->renderQueues(frameBuffer, 1, 1);
    uint32_t result = 0;
    const bool postProcess = pass != nullptr && pass->postProcess != 0;
    if (postProcess) {
        // The blur still samples the depth texture, so false is passed here, where the branch
        // without post-processing passes true.
        graphicsDriver->discardDrawFramebuffer(false, 3);
        blurByDepth();
        result = blur[1] != nullptr ? blur[1]->getColorTexture(0).textureId : 0;
    } else {
        renderPass->renderQueues(frameBuffer, 2, 1);
        graphicsDriver->discardDrawFramebuffer(true, 3);
        result = frameBuffer->getColorTexture(3).textureId;
    }
    target->bind(true);
    drawTexture(result);
    // The top bucket is drawn after the blurred picture has been copied, so it stays sharp.
    if (postProcess)
        renderPass->renderQueues(target, 2, 1);
    // Framebuffer fetch needs no scratch buffer; one left from the other path is freed here.
    deleteScratch();
}

// Blurs attachment 3 in two steps and reuses attachments 1 and 2 as the destinations, as their
// contents are no longer needed once the lights are done. Step 0 blurs along x from attachment 3
// into 1, step 1 along y from 1 into 2, so the result ends up in blur[1].
void RenderPassOpDeferredLighting::blurByDepth()
{
    RenderPassDeferredLighting* pass = deferredPassOf(renderPass);
    if (pass == nullptr)
        return;
    const int w = frameBuffer->getWidth();
    const int h = frameBuffer->getHeight();
    for (int i = 0; i < 2; ++i) {
        const uint32_t wrapped = frameBuffer->getColorTexture(1 + i).textureId;
        if (blur[i] == nullptr)
            blur[i] = new FrameBuffer(0u);
        FrameBuffer* buffer = blur[i];
        // Wrapped again when the G-buffer has new textures or a new size. If the G-buffer released
        // its textures, FrameBuffer::releaseAttachments has already emptied this wrapper, and the
        // next test attaches the new one.
        if (buffer->hasColorAttachment0() &&
            (buffer->getColorTexture(0).textureId != wrapped || buffer->getWidth() != w || buffer->getHeight() != h))
            buffer->releaseAttachments(false);
        if (!buffer->hasColorAttachment0()) {
            buffer->setSize(w, h, false);
            buffer->createFramebuffer();
            buffer->attachColor(kRgba8, true, wrapped, 0);
        }
    }
    const int kernel = static_cast<int>(pass->blurValue);
    std::vector<float> weights;
    std::vector<float> offsets;
    buildBlurWeights(kernel, weights, offsets);
    copyBlurWeightsToGraphics(*graphics, weights, offsets);
    const Camera* camera = firstQueueCamera();
    if (pass->depthOfFieldMode == 0 && camera != nullptr) {
        const float nearDepth = normalizedDeviceDepth(*camera, pass->nearFocus);
        const float farDepth = normalizedDeviceDepth(*camera, pass->farFocus);
        // Stores the start of the focus range and the inverse of its length, so (d - x) * y runs
        // from 0 at the near focus to 1 at the far one. Depths -1 and 1 give {-1, 0.5}. The two
        // focus depths must differ because of the division.
        graphics->dofFocus = Vec2{nearDepth, 1.0f / (farDepth - nearDepth)};
    }
    for (int i = 0; i < 2; ++i) {
        ShaderFeatureKey key = ShaderFeatureKey::ofKind(4);
        // The low eight bits of the key carry the kernel size, so each size selects its own shader
        // variant.
        ShaderFeatureKey::setField(key.word0, 0, 8, static_cast<uint64_t>(kernel & 0xFF));
        key.setBit(kDofBit, true);
        key.setBit(kDofLinearDepthBit, pass->depthOfFieldMode != 0);
        key.setBit(i == 0 ? kBlurXBit : kBlurYBit, true);
        Shader* program = getShaderVariantByName("Blur", key);
        // Bound and cleared before the program is checked, so a missing variant leaves a cleared
        // buffer and not last frame's image.
        blur[i]->bind(true);
        if (program == nullptr)
            continue;
        graphicsDriver->disableDepthTest();
        graphicsDriver->disableBlending();
        graphics->useProgram(program);
        const uint32_t source =
            i == 0 ? frameBuffer->getColorTexture(3).textureId : blur[0]->getColorTexture(0).textureId;
        graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), source);
        graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDepthMap),
                                      frameBuffer->getDepthTexture().textureId);
        graphics->drawScreenQuad(program, true, 0.0f);
    }
}

// Lights sample the G-buffer as textures and so must draw elsewhere. Wherever they draw, the scene
// depth has to be present first, because the fog and the buckets test against it.
void RenderPassOpDeferredLighting::composeWithoutFetch(FrameBuffer* target)
{
    const bool sameSize = frameBuffer->getWidth() == target->getWidth() && frameBuffer->getHeight() == target->getHeight();
    if (sameSize) {
        target->bind(false);
        target->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        target->clear(true, true, true);
        // clear has bound the target for reading as well, so the G-buffer must be bound for
        // reading again before the depth is copied.
        graphics->bindReadFramebuffer(frameBuffer);
        graphics->bindDrawFramebuffer(target);
        blit(*frameBuffer, *target, GL_DEPTH_BUFFER_BIT);
        graphics->bindReadFramebuffer(target);
        deleteScratch();
    } else {
        const uint32_t depthName = frameBuffer->getDepthTexture().textureId;
        const bool borrowDepth = halfFloatColorBuffers != 0;
        // Made again when the G-buffer changed under it.
        if (scratch != nullptr &&
            (scratch->getWidth() != frameBuffer->getWidth() || scratch->getHeight() != frameBuffer->getHeight() ||
             (borrowDepth && scratch->getDepthTexture().textureId != depthName)))
            deleteScratch();
        if (scratch == nullptr) {
            scratch = new FrameBuffer();
            scratch->setSize(frameBuffer->getWidth(), frameBuffer->getHeight(), false);
            scratch->attachColor(kRgb8, true, 0, 0);
            if (borrowDepth) {
                // attachDepthStencil works on the bound frame buffer and does not bind one itself.
                // The depth is passed as not owned, so deleting the scratch buffer leaves the
                // G-buffer's texture alive.
                graphics->bindReadFramebuffer(scratch);
                graphics->bindDrawFramebuffer(scratch);
                scratch->attachDepthStencil(depthName, depthName, true, true, false);
            } else {
                scratch->createDepthStencilAttachments(true, true, true);
            }
        }
        scratch->bind(false);
        // Scissor and write masks limit glClear too, so they are opened first. Depth is left out
        // of the clear: when borrowed it is the scene depth itself, and otherwise the blit below
        // fills it.
        graphicsDriver->disableScissorTest();
        graphicsDriver->enableColorWrite();
        graphicsDriver->setStencilMask(0xFFFFFFFFu);
        graphicsDriver->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        scratch->stencilMask = nullptr;
        if (!borrowDepth) {
            graphics->bindReadFramebuffer(frameBuffer);
            blit(*frameBuffer, *scratch, GL_DEPTH_BUFFER_BIT);
        }
        graphics->bindReadFramebuffer(scratch);
    }
    drawLights();
    drawFog();
    renderPass->renderQueues(graphics->getDrawFramebuffer(), 1, 1);
    // The top bucket draws last over the lit scene, as with framebuffer fetch.
    renderPass->renderQueues(graphics->getDrawFramebuffer(), 2, 1);
    // Here the picture is still in the scratch buffer at G-buffer size; the full-screen quad
    // scales it to the target.
    if (!sameSize && scratch != nullptr) {
        graphicsDriver->discardDrawFramebuffer(true, 0);
        target->bind(true);
        drawTexture(scratch->getColorTexture(0).textureId);
    }
}

void RenderPassOpDeferredLighting::deleteScratch()
{
    delete scratch;
    scratch = nullptr;
}
