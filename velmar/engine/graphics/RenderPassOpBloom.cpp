/*
 * Adds a glow to the scene: the pass draws into a full-size input buffer, a bright picture is made
 * from it at reduced size, blurred back and forth between two small buffers, and blended with the
 * input into the target. getTarget must have made the input before process runs, and process must
 * have recorded its last buffer before finish can draw. In the middle of a chain, process calls
 * finish itself to hand the picture to the next operation.
 */
#include "velmar/engine/graphics/RenderPassOpBloom.h"

#include <cmath>

#include "velmar/engine/graphics/BlurWeights.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"

namespace {

constexpr int kBlurKind = 4;
// Stage numbers are bit positions in the shader key. They start at 8 because bits 0 to 7 carry the
// kernel size.
constexpr int kStageGenerateBloom = 8;
constexpr int kStageBlurX = 9;
constexpr int kStageBlurY = 10;
constexpr int kStageFinalBlend = 11;
constexpr int kUniformTextureMix2 = 38;
constexpr int kFormatRGB8 = 3;

uint64_t bitOf(int n)
{
    return 1ull << n;
}

// A sampler the program lacks has no unit of its own: binding there would
// replace another sampler's texture.
void bindSource(const Shader* program, int uniformId, uint32_t texture)
{
    if (program->usesUniform(uniformId))
        graphicsDriver->bindTexture2D(program->getUnitOfUniform(uniformId), texture);
}

void viewPixelSize(int& width, int& height)
{
    // Without a view the size is 0 by 0, which getTarget answers with null, so the pass skips its
    // offscreen draw.
    const FrameBuffer* view = graphics != nullptr ? graphics->getViewFramebuffer() : nullptr;
    width = view != nullptr ? view->getWidth() : 0;
    height = view != nullptr ? view->getHeight() : 0;
}

}  // namespace

RenderPassOpBloom::RenderPassOpBloom() : input(new FrameBuffer(0u)), pingPong{new FrameBuffer(0u), new FrameBuffer(0u)}
{
    setRadius(20.0f);
}

RenderPassOpBloom::~RenderPassOpBloom()
{
    delete pingPong[1];
    delete pingPong[0];
    delete input;
}

void RenderPassOpBloom::setRadius(float r)
{
    radius = r;
    // The blur works on reduced buffers, so the radius shrinks with them: 20 at a downscale of 0.5
    // gives a kernel of 10.
    int kernel = static_cast<int>(downscale * r);
    // The kernel goes into the key's low byte: keep it inside the shader's range.
    kernel = kernel < 0 ? 0 : (kernel > kMaxKernel ? kMaxKernel : kernel);
    // The weights depend on the kernel size alone and are rebuilt only when it changes.
    if (kernel == kernelSize)
        return;
    kernelSize = kernel;
    buildBlurWeights(kernelSize, blurWeights, blurOffsets);
}

void RenderPassOpBloom::setDownscale(float s)
{
    s = s < 0.1f ? 0.1f : (s > 1.0f ? 1.0f : s);
    if (std::fabs(s - downscale) < 0.01f)
        return;
    downscale = s;
    // process sees the missing attachments and makes them again at the new size.
    pingPong[0]->releaseAttachments(false);
    pingPong[1]->releaseAttachments(false);
    // The kernel size also depends on the downscale, so the unchanged radius is applied again.
    setRadius(radius);
}

FrameBuffer* RenderPassOpBloom::getTarget()
{
    int width = 0;
    int height = 0;
    viewPixelSize(width, height);
    if (width <= 0 || height <= 0)
        return nullptr;
    const bool resized = input->getWidth() != width || input->getHeight() != height;
    if (!input->hasColorAttachment0() || resized) {
        input->releaseAttachments(false);
        if (resized) {
            // The reduced buffers follow the view's size too.
            pingPong[0]->releaseAttachments(false);
            pingPong[1]->releaseAttachments(false);
        }
        input->setSize(width, height, false);
        input->createFramebuffer();
        input->attachColor(kFormatRGB8, true, 0, 0);
        input->createDepthStencilAttachments(true, true, false);
    }
    return input;
}

// Switches between buffers 0 and 1 on each call, so a step never reads the buffer it is writing.
FrameBuffer* RenderPassOpBloom::bindNextPingPong()
{
    FrameBuffer* buffer = pingPong[nextPingPong];
    nextPingPong ^= 1;
    buffer->bind(true);
    return buffer;
}

void RenderPassOpBloom::drawStage(uint64_t keyBits, uint32_t sourceTexture)
{
    // Without a program for this key the stage draws nothing.
    Shader* program = getShaderVariant(kBlurKind, ShaderFeatureKey(ShaderFeatureKey::ofKind(kBlurKind).word0 | keyBits, 0));
    if (program == nullptr)
        return;
    bindSource(program, Shader::kUniformTextureDiffuse, sourceTexture);
    graphics->drawScreenQuad(program, true, 0.0f);
}

void RenderPassOpBloom::process()
{
    if (graphics == nullptr || graphicsDriver == nullptr || !input->hasColorAttachment0())
        return;
    // The scene's depth and stencil are not needed after its draw.
    graphicsDriver->discardDrawFramebuffer(true, 0);

    int width = 0;
    int height = 0;
    viewPixelSize(width, height);
    int reducedWidth = static_cast<int>(static_cast<float>(width) * downscale);
    int reducedHeight = static_cast<int>(static_cast<float>(height) * downscale);
    // A tiny view could round down to nothing: 5 pixels at 0.1 give 0, raised here to 1.
    reducedWidth = reducedWidth < 1 ? 1 : reducedWidth;
    reducedHeight = reducedHeight < 1 ? 1 : reducedHeight;
    for (FrameBuffer* buffer : pingPong) {
        if (buffer->hasColorAttachment0())
            continue;
        buffer->setSize(reducedWidth, reducedHeight, false);
        buffer->createFramebuffer();
        buffer->attachColor(kFormatRGB8, true, 0, 0);
    }
    // State left over from drawing the scene could otherwise reject or mix the full-screen quads.
    graphicsDriver->disableBlending();
    graphicsDriver->disableDepthWrite();
    graphicsDriver->disableDepthTest();

    FrameBuffer* written = bindNextPingPong();
    drawStage(bitOf(kStageGenerateBloom), input->getColorTexture(0).textureId);
    copyBlurWeightsToGraphics(*graphics, blurWeights, blurOffsets);
    // One pass is a step along X and one along Y, so two passes make four steps. A negative count
    // is taken as 0, which leaves the bright picture unblurred.
    const int steps = 2 * (blurPasses < 0 ? 0 : blurPasses);
    for (int step = 0; step < steps; ++step) {
        // Read before written moves on to the next buffer, since this step's source is the
        // previous step's result.
        const uint32_t source = written->getColorTexture(0).textureId;
        written = bindNextPingPong();
        const uint64_t stage = bitOf(step % 2 == 0 ? kStageBlurX : kStageBlurY);
        // A kernel of 10 in an X step adds 10 | 512 = 522 to the key.
        drawStage(static_cast<uint64_t>(kernelSize) | stage, source);
    }
    // The number of draws is odd, one plus two per pass, so the starting buffer changes with each
    // full run and the last one has to be remembered.
    lastBlurred = written;

    // The pass calls finish only on its last operation, so an earlier one must deliver its picture
    // into the next operation's buffer here.
    if (next != nullptr)
        if (FrameBuffer* following = next->getTarget())
            finish(following);
}

void RenderPassOpBloom::finish(FrameBuffer* target)
{
    if (target == nullptr || lastBlurred == nullptr || graphics == nullptr || graphicsDriver == nullptr)
        return;
    graphics->bloomStrength = strength;
    target->bind(false);
    // The blend writes the whole picture: nothing of the target below shows through.
    graphicsDriver->disableBlending();
    graphicsDriver->disableDepthWrite();
    graphicsDriver->disableDepthTest();
    Shader* program = getShaderVariant(
        kBlurKind, ShaderFeatureKey(ShaderFeatureKey::ofKind(kBlurKind).word0 | bitOf(kStageFinalBlend), 0));
    if (program == nullptr)
        return;
    // The blend needs both pictures, the blurred one and the untouched full-size scene.
    bindSource(program, Shader::kUniformTextureDiffuse, lastBlurred->getColorTexture(0).textureId);
    bindSource(program, kUniformTextureMix2, input->getColorTexture(0).textureId);
    graphics->drawScreenQuad(program, true, 0.0f);
}
