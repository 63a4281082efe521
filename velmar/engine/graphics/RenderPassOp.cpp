/*
 * Keeps the frame buffer that a pass renders into as part of its operation chain. Attachments are
 * made when the target is asked for, dropped by a resize or release, and made again at the next
 * request. The texture operation processes and finishes nothing, so its result simply stays in the
 * attachments.
 */
#include "velmar/engine/graphics/RenderPassOp.h"

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderTarget.h"

RenderPassOp::RenderPassOp() = default;

RenderPassOp::~RenderPassOp()
{
    // An operation deleted while still linked leaves no dangling pointer in its pass.
    if (renderPass != nullptr)
        renderPass->removeOp(this);
}

RenderPassOpTexture::RenderPassOpTexture(int w, int h, uint32_t name)
    : frameBuffer(new FrameBuffer(0u)), width(w), height(h), textureName(name)
{
}

RenderPassOpTexture::~RenderPassOpTexture()
{
    delete frameBuffer;
}

FrameBuffer* RenderPassOpTexture::getTarget()
{
    prepareTarget();
    return frameBuffer;
}

void RenderPassOpTexture::process() {}

void RenderPassOpTexture::finish(FrameBuffer*) {}

void RenderPassOpTexture::prepareTarget()
{
    FrameBuffer* fb = frameBuffer;
    // The size is set only while no attachment exists, so existing ones keep matching it.
    if (!fb->hasColorAttachment0() && !fb->hasDepth())
        fb->setSize(width, height, false);
    fb->createFramebuffer();
    if (!fb->hasColorAttachment0()) {
        // Clamped to 0 to 4, the length of colorFormats.
        const int count = colorAttachmentCount < 0 ? 0 : (colorAttachmentCount > 4 ? 4 : colorAttachmentCount);
        for (int position = 0; position < count; ++position) {
            const int format = colorFormats[position];
            // A format of 0 leaves its position empty without shifting the later ones.
            if (format == 0)
                continue;
            // Formats 9 and 10 become renderbuffers, for which the given texture name is not
            // passed on.
            const bool renderbuffer = format == 9 || format == 10;
            fb->attachColor(format, !renderbuffer, renderbuffer ? 0 : textureName, position);
        }
    }
    if (fb->hasDepth())
        return;
    if (depthMode == kDepthTexture) {
        fb->createDepthStencilAttachments(true, true, true);
        if (compare && graphicsDriver != nullptr) {
            // The comparison is set on the bound texture, so the new depth texture goes on unit 0
            // and that unit is made active first.
            graphicsDriver->bindTexture2D(0, fb->getDepthTexture().textureId);
            graphicsDriver->setActiveTexture(0);
            graphicsDriver->enableDepthCompare();
        }
    } else if (depthMode == kDepthRenderbuffers) {
        fb->createDepthStencilAttachments(true, true, false);
    }
}

void RenderPassOpTexture::resize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    // prepareTarget makes only what is missing, so the old attachments must go for the new size to
    // take effect.
    frameBuffer->releaseAttachments(false);
    frameBuffer->setSize(width, height, false);
}

void RenderPassOpTexture::releaseTarget()
{
    frameBuffer->releaseAttachments(false);
    frameBuffer->deleteFramebuffer();
}
