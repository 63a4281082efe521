#include "velmar/engine/scene/Layer2D.h"

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"

Layer2D::Layer2D()
{
    className = "Layer2D";
    setTouchEnabled(true);
    camera = new Camera(this);
    camera->setScreenSize(width, height);
    for (const char* queueName : {kQueue, kTopQueue}) {
        auto* queue = new RenderQueueOrderedBatch(queueName);
        queue->setShaderType(0, 0);
        queue->clearDepthFirst = true;
        addNamedQueue(queue);
    }
    tempAlphaQueue = new RenderQueueSortedBatch(kTempAlphaQueue);
    tempAlphaQueue->setShaderType(0, 0);
    tempAlphaQueue->camera = camera;
}

Layer2D::~Layer2D()
{
    detachQueuesFromPasses();
    cancelScheduledCall(FunctorWrapper(this, &Layer2D::allowWindowClosing), -1);
    delete camera;
    camera = nullptr;
    delete tempAlphaQueue;
    tempAlphaQueue = nullptr;
}

void Layer2D::attachQueuesToPasses()
{
    RenderPass* pass = graphics != nullptr ? graphics->getPass2D() : nullptr;
    if (pass == nullptr)
        return;
    pass->addQueue(0, findRenderQueue(kQueue));
    pass->addQueue(0, findRenderQueue(kTopQueue));
}

RenderQueue* Layer2D::getRenderQueueFor(DisplayObject*, uint32_t queueFlags)
{
    const char* queueName = queueNameFor(queueFlags);
    if (queueName == kTempAlphaQueue)
        return tempAlphaQueue;
    return findRenderQueue(queueName);
}

const char* Layer2D::queueNameFor(uint32_t queueFlags)
{
    if (queueFlags & RenderData::kQueueOnTop)
        return kTopQueue;
    const uint32_t tempAlpha = RenderData::kQueueTranslucent | RenderData::kQueueTemporaryAlpha;
    if ((queueFlags & tempAlpha) == tempAlpha)
        return kTempAlphaQueue;
    return kQueue;
}

void Layer2D::prepareDraw()
{
    if (alpha <= 0.0f || !hasChildren())
        return;
    lastRenderedFrame = frameCounter;
    if (graphics != nullptr) {
        graphics->setCamera(camera);
        graphics->setCurrentLayer2D(this);
    }
    camera->updateMatrices();
    currentViewVolume = camera->worldFrustum;
    prepareLights();
    drawWalk();
}

void Layer2D::flashScreen(int32_t rgb, float flashAlpha, float duration, float delay)
{
    auto* flash = new Fill(rgb, width, height, flashAlpha);
    addChild(flash);
    if (Animation* fade = tweenAlpha(flash, 0, &flash->alpha, true, duration, 0.0f, delay))
        fade->releaseTargetOnFinish = true;
}

void Layer2D::suspendWindowClosing(float seconds)
{
    windowClosingAllowed = false;
    FunctorWrapper allow(this, &Layer2D::allowWindowClosing);
    cancelScheduledCall(allow, -1);
    scheduleCall(allow, nullptr, seconds);
}

void Layer2D::allowWindowClosing()
{
    windowClosingAllowed = true;
    cancelScheduledCall(FunctorWrapper(this, &Layer2D::allowWindowClosing), -1);
}
