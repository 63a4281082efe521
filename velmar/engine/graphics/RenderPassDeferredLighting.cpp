/*
 * Draws the first bucket into the buffer of a deferred lighting operation and lets the operation
 * chain finish the picture. prepare has to come first: it fits the buffer to the scaled size,
 * publishes the values that turn depth back into distance, and sets the content flag that
 * renderOffscreen tests. A global pointer names the latest pass constructed.
 */
#include "velmar/engine/graphics/RenderPassDeferredLighting.h"

#include <cmath>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPassOpDeferredLighting.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"

RenderPassDeferredLighting* deferredLightingPass = nullptr;

RenderPassDeferredLighting::RenderPassDeferredLighting(bool clearColour, bool clearDepth)
    : RenderPass(clearColour, clearDepth)
{
    deferredLightingPass = this;
    // While this is set, enableMSAA adds no operation to a pass.
    deferredLightingSwitch = 1;
    deferredOp = new RenderPassOpDeferredLighting(screenMetrics.targetBasisWidth, screenMetrics.targetBasisHeight, 0,
                                                  highQualityNormals != 0);
    deferredOp->setFramebufferFetch(framebufferFetch != 0);
    deferredOp->setHighQualityNormals(highQualityNormals != 0);
    addOp(deferredOp);
}

RenderPassDeferredLighting::~RenderPassDeferredLighting()
{
    // A pass constructed later may have taken the pointer over, and it must keep it.
    if (deferredLightingPass == this)
        deferredLightingPass = nullptr;
}

void RenderPassDeferredLighting::setResolutionScale(float scale)
{
    // Compared with the last accepted scale, so small steps add up: from 1.0, 0.995 is ignored but
    // 0.985 is taken.
    if (std::fabs(scale - resolutionScale) < 0.01f)
        return;
    resolutionScale = scale;
}

bool RenderPassDeferredLighting::needsDepthBuffer() const
{
    return deferredOp != nullptr && deferredOp->needsDepthTexture();
}

void RenderPassDeferredLighting::prepare()
{
    const int width = static_cast<int>(static_cast<float>(screenMetrics.targetBasisWidth) * resolutionScale);
    const int height = static_cast<int>(static_cast<float>(screenMetrics.targetBasisHeight) * resolutionScale);
    if (deferredOp != nullptr && (deferredOp->getWidth() != width || deferredOp->getHeight() != height))
        deferredOp->resize(width, height);

    // The first queue of bucket 0 supplies the camera; without one the values published earlier
    // stay in place.
    const Camera* camera = !buckets.empty() && !buckets[0].empty() ? buckets[0][0]->camera : nullptr;
    if (camera != nullptr && graphics != nullptr) {
        const float p10 = camera->projection.m[10];
        const float p14 = camera->projection.m[14];
        const float n = camera->getNearDistance();
        const float d = camera->getFarDistance() - n;
        graphics->cameraDepthProjParams = Vec2{p14, 1.0f - p10};
        // Scale and offset from clip depth to a 0 to 1 range. An orthographic GL projection with
        // near 1 and far 3 has p10 -1 and p14 -2, giving 0.5 and 0.5, so -1 maps to 0 and 1 to 1.
        graphics->depthNonPerspectiveClipSpaceToNormalizedLinearParams =
            Vec2{-1.0f / (p10 * d), p14 / (p10 * d) - n / d};
        // Multiplying by d and adding n leads back to distance: with near 1 and far 3, 0 gives 1
        // and 1 gives 3.
        graphics->depthNormalizedLinearToActualParams = Vec2{d, n};
    }
    RenderPass::prepare();
}

void RenderPassDeferredLighting::renderOffscreen()
{
    if (content == 0 || firstOp == nullptr)
        return;
    FrameBuffer* target = firstOp->getTarget();
    if (target == nullptr)
        return;
    if (ownClearColorFlag != 0 || this != mainRenderPass) {
        target->setClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    } else {
        target->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    target->bind(true);
    // The other buckets are drawn by the operation, over the lit picture.
    renderQueues(target, 0, 1);
    for (RenderPassOp* op = firstOp; op != nullptr; op = op->next)
        op->process();
}
