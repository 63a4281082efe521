/*
 * Holds the common machinery of a screen layer: it follows the screen size, owns its render queues
 * and lights, and walks the render list to draw. Named queues are emptied and kept, while numbered
 * ones last until clearRenderQueues() deletes them. Lights sit in an owning list, from which
 * prepareLights() rebuilds a linked list sorted by priority. The camera starts out null and is
 * supplied by a subclass such as Layer2D; it has to exist before queues are added, because each
 * queue copies the pointer.
 */
#include "velmar/engine/scene/Layer.h"

#include <algorithm>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Light.h"

Layer::Layer()
{
    className = "Layer";
    width = screenMetrics.screenWidth;
    appendDimensionsInvalidated(this);
    height = screenMetrics.screenHeight;
    appendDimensionsInvalidated(this);
    // autoResize starts out true, so enableAutoResize() would return early here; the constructor
    // registers the listener itself.
    addGlobalEventListener(kScreenResizedEvent, FunctorWrapper(this, &Layer::onScreenResized));
    setLayer(this);
    // A layer's own transform never enters the world matrices below it.
    flags &= ~kLocalTransform;
}

Layer::~Layer()
{
    deleteQueues();
    // The screen listener is bound to this object and must not outlive it.
    disableAutoResize();
    // Fog-free objects (sky boxes) hold on to their layer; they let go here.
    const std::vector<DisplayObject*> told = fogFreeObjects;
    // Walks a copy, because an object that unregisters itself during the call changes
    // fogFreeObjects.
    for (DisplayObject* node : told)
        node->onLayerChanged(nullptr);
    fogFreeObjects.clear();
    fogFreePresent = false;
    clearLights();
    // Layer2D has by now deleted its camera and nulled the pointer, which makes this delete a
    // no-op there.
    delete camera;
    camera = nullptr;
}

void Layer::buildContent() {}

void Layer::resize(float newWidth, float newHeight)
{
    // An explicit size ends auto-resizing, otherwise the next screen change would overwrite it.
    disableAutoResize();
    setSize(newWidth, newHeight);
}

void Layer::enableAutoResize()
{
    if (autoResize)
        return;
    autoResize = true;
    addGlobalEventListener(kScreenResizedEvent, FunctorWrapper(this, &Layer::onScreenResized));
    resizeToScreen();
}

void Layer::disableAutoResize()
{
    if (!autoResize)
        return;
    autoResize = false;
    removeGlobalEventListener(kScreenResizedEvent, FunctorWrapper(this, &Layer::onScreenResized));
}

void Layer::onScreenResized(Event*)
{
    resizeToScreen();
}

void Layer::resizeToScreen()
{
    setSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
}

void Layer::setSize(float newWidth, float newHeight)
{
    width = newWidth;
    appendDimensionsInvalidated(this);
    height = newHeight;
    appendDimensionsInvalidated(this);
    if (camera != nullptr)
        camera->setScreenSize(newWidth, newHeight);
}

// Recomputes whether a registered object ignores fog, and touches the camera only when the answer
// differs from the stored one. Registering a second fog-free object therefore changes nothing
// further.
void Layer::reevaluateFogFree()
{
    bool present = false;
    for (const DisplayObject* node : fogFreeObjects)
        present = present || node->isIgnoringFog();
    if (present == fogFreePresent)
        return;
    fogFreePresent = present;
    // The distance passed back is the one just read; the call is there to make the camera apply it
    // again now that fogFreePresent has flipped.
    if (camera != nullptr)
        camera->setFarDistance(camera->getFarDistance());
}

void Layer::registerFogFreeObject(DisplayObject* node)
{
    if (node == nullptr)
        return;
    fogFreeObjects.push_back(node);
    reevaluateFogFree();
}

void Layer::unregisterFogFreeObject(DisplayObject* node)
{
    // Removes every entry of the node, so one call also undoes a repeated registration.
    fogFreeObjects.erase(std::remove(fogFreeObjects.begin(), fogFreeObjects.end(), node), fogFreeObjects.end());
    reevaluateFogFree();
}

const std::vector<RenderQueue*>& Layer::getRenderQueues() const
{
    return namedQueues;
}

RenderQueue* Layer::findRenderQueue(const std::string& queueName) const
{
    auto it = namedQueueMap.find(queueName);
    return it == namedQueueMap.end() ? nullptr : it->second;
}

RenderQueue* Layer::addNamedQueue(RenderQueue* queue)
{
    // Copies the pointer as it is now; a camera created later would not reach this queue.
    queue->camera = camera;
    namedQueues.push_back(queue);
    // A second queue of the same name takes over the lookup, while namedQueues keeps both and so
    // still deletes both.
    namedQueueMap[queue->getName()] = queue;
    return queue;
}

void Layer::deleteQueues()
{
    for (RenderQueue* queue : namedQueues)
        delete queue;
    // The map only repeats the pointers held in namedQueues, so it is cleared without deleting
    // anything.
    namedQueues.clear();
    namedQueueMap.clear();
    for (auto& entry : numberedQueues)
        delete entry.second;
    numberedQueues.clear();
}

RenderQueue* Layer::getRenderQueue(int32_t index, bool* created)
{
    auto it = numberedQueues.find(index);
    if (it != numberedQueues.end()) {
        if (created != nullptr)
            *created = false;
        return it->second;
    }
    const bool is3D = (flags & kIn3DLayer) != 0;
    auto* queue = new RenderQueueUnorderedBatch("nested");
    queue->forcesDepthTest = is3D;
    queue->hasDepthWriteSetting = is3D;
    queue->camera = camera;
    numberedQueues[index] = queue;
    if (created != nullptr)
        *created = true;
    return queue;
}

// Has to run before the named queues are deleted, or the passes would keep pointers to them.
void Layer::detachQueuesFromPasses()
{
    for (RenderPass* pass = renderPassList.head; pass != nullptr; pass = pass->next)
        for (RenderQueue* queue : namedQueues)
            pass->removeQueue(queue);
}

void Layer::clearRenderQueues()
{
    for (RenderQueue* queue : namedQueues)
        queue->clear();
    // Numbered queues are deleted rather than emptied, so a pointer from getRenderQueue() must not
    // be kept past this call.
    for (auto& entry : numberedQueues)
        delete entry.second;
    numberedQueues.clear();
}

int32_t Layer::transitionIn()
{
    return 0;
}

int32_t Layer::transitionOut()
{
    return 0;
}

void Layer::dispatchTransitionFinishedAfter(float seconds)
{
    scheduleCall(FunctorWrapper(this, &Layer::dispatchTransitionFinished), nullptr, seconds);
}

void Layer::dispatchTransitionFinished()
{
    dispatchEvent(kTransitionFinishedEvent);
}

void Layer::update() {}
void Layer::prepareDraw() {}
void Layer::reservedHook1() {}
void Layer::reservedHook2() {}
void Layer::reservedHook3() {}
void Layer::reservedHook4() {}
void Layer::reservedHook5() {}
void Layer::reservedHook6() {}
void Layer::reservedHook7() {}
void Layer::reservedHook8() {}

void Layer::updateCumulativeState()
{
    // A layer has no parent: its own alpha and scale are the world ones.
    std::copy(ownClipRect, ownClipRect + 4, effectiveClipRect);
    DisplayObject::updateCumulativeState();
}

bool Layer::getCameraRotation(float& cameraX, float& cameraY) const
{
    if (camera == nullptr)
        return false;
    cameraX = camera->rotationX;
    cameraY = camera->rotationY;
    return true;
}

// ---- lights -------------------------------------------------------------------

void Layer::addLight(Light* light)
{
    if (light == nullptr || light->getLayer() == this)
        return;
    // A light listed by two layers would be deleted by the first one to go.
    if (light->getLayer() != nullptr)
        light->getLayer()->removeLight(light);
    lights.push_back(light);
    light->setLayer(this);
    light->enable();
}

void Layer::removeLight(Light* light)
{
    if (light == nullptr || light->getLayer() != this)
        return;
    lights.erase(std::remove(lights.begin(), lights.end(), light), lights.end());
    // The active list must not keep a light that may be deleted next.
    if (light->activeLinked) {
        // The active list is linked one way only, so the walk carries the predecessor along to
        // close the gap.
        Light* previous = nullptr;
        for (Light* l = activeFirst; l; previous = l, l = l->activeNext) {
            if (l != light)
                continue;
            if (previous)
                previous->activeNext = l->activeNext;
            else
                activeFirst = l->activeNext;
            // Removing the tail moves activeLast back one light, or to null if it was the only
            // one.
            if (activeLast == l)
                activeLast = previous;
            --activeCount;
            break;
        }
    }
    light->setLayer(nullptr);
    light->reset();
}

void Layer::deleteLight(Light* light)
{
    if (light == nullptr || light->getLayer() != this)
        return;
    removeLight(light);
    delete light;
}

void Layer::clearLights()
{
    // The active list is threaded through the lights themselves, so it is taken apart while they
    // still exist.
    clearActiveLights();
    std::vector<Light*> doomed;
    // Empties the member list up front, so it holds no light that is about to be deleted.
    doomed.swap(lights);
    for (Light* light : doomed) {
        light->reset();
        light->setLayer(nullptr);
        delete light;
    }
}

void Layer::clearActiveLights()
{
    for (Light* l = activeFirst; l;) {
        // Read before the link is cleared, or the walk would stop after one light.
        Light* next = l->activeNext;
        l->activeNext = nullptr;
        l->activeLinked = false;
        l = next;
    }
    activeFirst = nullptr;
    activeLast = nullptr;
    activeCount = 0;
}

void Layer::addActiveLight(Light* light)
{
    if (light == nullptr || light->activeLinked)
        return;
    Light* previous = nullptr;
    Light* l = activeFirst;
    // Passing over equal priorities keeps them in order of arrival: a new light of priority 2
    // added to 1, 2, 5 goes past the 1 and the 2 and is linked before the 5.
    while (l && l->priority <= light->priority) {
        previous = l;
        l = l->activeNext;
    }
    light->activeNext = l;
    if (previous)
        previous->activeNext = light;
    else
        activeFirst = light;
    // Nothing follows the new light, which also covers an empty list, where it becomes both first
    // and last.
    if (l == nullptr)
        activeLast = light;
    light->activeLinked = true;
    ++activeCount;
}

// ---- drawing ------------------------------------------------------------------

void Layer::prepareLights()
{
    if (lights.empty())
        return;
    clearActiveLights();
    for (Light* light : lights)
        if (light->update())
            addActiveLight(light);
}

void Layer::drawWalk()
{
    for (DisplayObject* node = getRenderListNext(); node;) {
        // A result of 0 skips the node's whole stretch of the render list. With nodes A, B, C, D
        // and C as the last of A, a 0 from A continues at D, while another result continues at B.
        if (node->cullAndRender() == 0)
            node = node->getRenderListLast()->getRenderListNext();
        else
            node = node->getRenderListNext();
    }
}
