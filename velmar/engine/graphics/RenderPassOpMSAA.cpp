/*
 * Gives a render pass a multisampled buffer to draw into and turns the samples into an ordinary
 * image afterwards. getTarget supplies the buffer before the pass draws, process resolves it for
 * the next operation or into a texture, and finish delivers the image to the final target. On the
 * main pass with no following target the texture is skipped and finish resolves directly. Both
 * buffers follow the view's size and are rebuilt on demand, so a resize needs no separate call.
 */
#include "velmar/engine/graphics/RenderPassOpMSAA.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"

namespace {

constexpr int kFormatRGBA8Renderbuffer = 9;
constexpr int kFormatRGBA8Texture = 5;

using BlitFunction = void(GL_APIENTRYP)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);

// The core entry point in a 3.0 context; a 2.0 context needs one of the blit
// extensions.
BlitFunction blitFunction()
{
    if (glContextVersion >= 30)
        return &::glBlitFramebuffer;
    static const char* const kExtensions[][2] = {
        {"GL_NV_framebuffer_blit", "glBlitFramebufferNV"},
        {"GL_ANGLE_framebuffer_blit", "glBlitFramebufferANGLE"},
        {"GL_EXT_framebuffer_blit", "glBlitFramebufferEXT"},
    };
    // An extension counts only if it is both listed and yields an entry point; otherwise the next
    // one is tried. Null means that this context cannot resolve.
    for (const auto& entry : kExtensions)
        if (hasGLExtension(entry[0]))
            if (auto found = reinterpret_cast<BlitFunction>(eglGetProcAddress(entry[1])))
                return found;
    return nullptr;
}

// Gives 0 by 0 without graphics or a view, which callers take as nothing to render.
void viewPixelSize(int& width, int& height)
{
    const FrameBuffer* view = graphics != nullptr ? graphics->getViewFramebuffer() : nullptr;
    width = view != nullptr ? view->getWidth() : 0;
    height = view != nullptr ? view->getHeight() : 0;
}

}  // namespace

// Name 0 delays the GL objects until a size is known; createFramebuffer makes them on first use.
RenderPassOpMSAA::RenderPassOpMSAA() : multisampled(new FrameBuffer(0u)), resolveTarget(new FrameBuffer(0u)) {}

RenderPassOpMSAA::~RenderPassOpMSAA()
{
    delete resolveTarget;
    delete multisampled;
}

bool RenderPassOpMSAA::canResolve()
{
    return graphics != nullptr && blitFunction() != nullptr;
}

bool RenderPassOpMSAA::isOnMainPass() const
{
    return renderPass != nullptr && renderPass == mainRenderPass;
}

// Null without a view. The attachment check also catches a buffer that lost its storage while its
// size stayed the same, as after a GL release.
FrameBuffer* RenderPassOpMSAA::getTarget()
{
    int width = 0;
    int height = 0;
    viewPixelSize(width, height);
    if (width <= 0 || height <= 0)
        return nullptr;
    if (multisampled->getWidth() != width || multisampled->getHeight() != height ||
        !multisampled->hasColorAttachment0()) {
        multisampled->releaseAttachments(false);
        // The size and the multisample flag have to be set before attaching, because the storage
        // is created from them.
        multisampled->setSize(width, height, true);
        multisampled->createFramebuffer();
        multisampled->attachColor(kFormatRGBA8Renderbuffer, false, 0, 0);
        multisampled->createDepthStencilAttachments(true, true, false);
    }
    return multisampled;
}

// Does nothing if no blit exists or the multisampled buffer has no colour yet, so it may be called
// before the first getTarget.
void RenderPassOpMSAA::resolve(FrameBuffer* destination)
{
    const BlitFunction blit = blitFunction();
    if (destination == nullptr || graphics == nullptr || graphicsDriver == nullptr || blit == nullptr ||
        !multisampled->hasColorAttachment0())
        return;
    graphics->bindDrawFramebuffer(destination);
    graphics->bindReadFramebuffer(multisampled);
    // A blit is clipped by the scissor box.
    graphicsDriver->disableScissorTest();
    const int width = multisampled->getWidth();
    const int height = multisampled->getHeight();
    // Source and destination rectangles are identical because GL does not allow a multisampled
    // blit to scale.
    blit(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The samples are of no further use once resolved; this has to come after the blit and while
    // the buffer is still bound for reading.
    graphicsDriver->discardReadFramebuffer(true, 1);
    graphics->bindReadFramebuffer(destination);
    destination->colorCleared = false;
    destination->bind(false);
    // Colour is left out of this clear to keep the image just copied.
    destination->clear(true, false, true);
}

bool RenderPassOpMSAA::prepareResolveTarget()
{
    int width = 0;
    int height = 0;
    viewPixelSize(width, height);
    if (width <= 0 || height <= 0)
        return false;
    if (!resolveTarget->hasColorAttachment0() || resolveTarget->getWidth() != width ||
        resolveTarget->getHeight() != height) {
        resolveTarget->releaseAttachments(false);
        resolveTarget->setSize(width, height, false);
        resolveTarget->createFramebuffer();
        resolveTarget->attachColor(kFormatRGBA8Texture, true, 0, 0);
    }
    return true;
}

// Runs after prepareResolveTarget has succeeded and resolve has filled the texture. Unlike
// resolve, it may scale, since its source has one sample per pixel.
void RenderPassOpMSAA::copyResolvedInto(FrameBuffer* destination)
{
    const BlitFunction blit = blitFunction();
    if (destination == nullptr || blit == nullptr)
        return;
    graphics->bindDrawFramebuffer(destination);
    graphics->bindReadFramebuffer(resolveTarget);
    graphicsDriver->disableScissorTest();
    // A single-sampled blit may change the format.
    blit(0, 0, resolveTarget->getWidth(), resolveTarget->getHeight(), 0, 0, destination->getWidth(),
         destination->getHeight(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    graphicsDriver->discardReadFramebuffer(false, 1);
    graphics->bindReadFramebuffer(destination);
    destination->colorCleared = false;
    destination->bind(false);
    destination->clear(true, false, true);
}

// The next operation's target comes first, even on the main pass. Otherwise the main pass leaves
// the work to finish, and other passes keep their image in the resolve texture.
void RenderPassOpMSAA::process()
{
    if (next != nullptr) {
        if (FrameBuffer* following = next->getTarget()) {
            // A multisampled blit needs the very same colour format on both
            // sides, and the next target's may differ (the bloom input is
            // RGB8): resolve into our RGBA8 texture, then copy from there.
            if (prepareResolveTarget()) {
                resolve(resolveTarget);
                copyResolvedInto(following);
            }
            // Returns even when no view exists, so the paths below are only for passes without a
            // following target.
            return;
        }
    }
    if (isOnMainPass()) {
        // finish resolves straight into the final target.
        if (resolveTarget->hasColorAttachment0())
            resolveTarget->releaseAttachments(false);
        return;
    }
    if (prepareResolveTarget())
        resolve(resolveTarget);
}

void RenderPassOpMSAA::finish(FrameBuffer* target)
{
    if (target == nullptr || graphics == nullptr || graphicsDriver == nullptr)
        return;
    if (isOnMainPass()) {
        resolve(target);
        return;
    }
    // Without a resolved image there is nothing to blend.
    if (!resolveTarget->hasColorAttachment0())
        return;
    target->bind(false);
    // Bits 51 and 6 carry the same numbers as kSkipTransformBit and kTextureEnabledBit in
    // RenderPassOpDeferredLighting.cpp.
    Shader* program = getShaderVariant(0, ShaderFeatureKey((1ull << 51) | (1ull << 6), 0));
    if (program == nullptr)
        return;
    graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse),
                                  resolveTarget->getColorTexture(0).textureId);
    // Blended and not copied, so what the target already shows remains visible through transparent
    // parts.
    graphicsDriver->enableBlending();
    graphicsDriver->setBlendMode(0);
    graphicsDriver->disableDepthWrite();
    graphicsDriver->disableDepthTest();
    graphics->drawScreenQuad(program, true, 0.0f);
}
