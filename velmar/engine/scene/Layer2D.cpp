/*
 * Runs a flat screen layer with its windows and the single backdrop button they share. Windows are
 * registered first, at alpha 0, and then opened and closed; their stacking is read from the child
 * order, not from the order of registration. Opening, closing, raising or removing a window moves
 * the backdrop under the topmost open window whose modal type wants one, or fades it out. Clicks
 * on the backdrop come back through handleEvent() and may hide the top window. For drawing,
 * prepareDraw() refreshes the camera, then the lights, then walks the render list.
 */
#include "velmar/engine/scene/Layer2D.h"

#include <algorithm>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LayoutManager.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr float kBackdropFade = 0.2f;

bool bringsBackdrop(int32_t modalType)
{
    // A range test: every modal type numbered between the two ends brings the backdrop too.
    return modalType >= Layer2D::kModalDark && modalType <= Layer2D::kModalInvisibleTapCloses;
}

// A window opened or closed without its transition: the alpha it ends at,
// with any fade still running on it stopped so that it does not undo that.
void showAtOnce(Window* window, float alpha)
{
    stopAnimationsOfField(window, &window->alpha, false);
    window->alpha = alpha;
    appendCumulativeInvalidated(window);
}

}  // namespace

Layer2D::Layer2D()
{
    className = "Layer2D";
    setTouchEnabled(true);
    // Created before the queues, since addNamedQueue() hands them the current camera pointer.
    camera = new Camera(this);
    camera->setScreenSize(width, height);
    for (const char* queueName : {kQueue, kTopQueue}) {
        auto* queue = new RenderQueueOrderedBatch(queueName);
        queue->setShaderType(0, 0);
        queue->clearDepthFirst = true;
        addNamedQueue(queue);
    }
    // Not passed to addNamedQueue(), so findRenderQueue() does not know it, attachQueuesToPasses()
    // does not add it, and this class has to set its camera and delete it itself.
    tempAlphaQueue = new RenderQueueSortedBatch(kTempAlphaQueue);
    tempAlphaQueue->setShaderType(0, 0);
    tempAlphaQueue->camera = camera;
    // Black at half alpha, shown only under a modal window.
    backdrop = new Button();
    backdrop->setPartColorAlpha(kPartBackground, 0, 0.5f, width, height);
    backdrop->alpha = 0.0f;
    appendCumulativeInvalidated(backdrop);
    backdrop->disable();
    backdrop->addAnyEventListener(FunctorWrapper(static_cast<DisplayObject*>(this), &DisplayObject::handleEvent));
    addChildAt(backdrop, 0);
    layoutManager = new LayoutManager(std::string(), this);
    layoutManager->setTarget(std::string(), this);
}

Layer2D::~Layer2D()
{
    // First: it lets go of the components it places, which are still children.
    delete layoutManager;
    layoutManager = nullptr;
    // The base destructor deletes the named queues, so the passes let go of them here.
    detachQueuesFromPasses();
    if (backdrop != nullptr) {
        backdrop->removeListenersOfObject(this);
        removeChildAndRelease(backdrop);
        // With the pointer null, addChild(), updateBackdrop() and handleEvent() leave the backdrop
        // alone while the windows are taken down.
        backdrop = nullptr;
    }
    detachAllWindows(true);
    // The pending call is bound to this object and would otherwise fire after it is gone.
    cancelScheduledCall(FunctorWrapper(this, &Layer2D::allowWindowClosing), -1);
    delete camera;
    // The base destructor deletes camera as well; the null keeps that from being a second delete.
    camera = nullptr;
    delete tempAlphaQueue;
    tempAlphaQueue = nullptr;
}

void Layer2D::setSize(float newWidth, float newHeight)
{
    Layer::setSize(newWidth, newHeight);
    if (backdrop != nullptr)
        backdrop->setPartColor(kPartBackground, 0, newWidth, newHeight);
}

bool Layer2D::isBackdropEnabled() const
{
    return backdrop != nullptr && backdrop->isEnabled();
}

Button* Layer2D::getBackdrop() const
{
    return backdrop;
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
    // Compares pointers, not text, which works because queueNameFor() returns this very constant.
    if (queueName == kTempAlphaQueue)
        return tempAlphaQueue;
    return findRenderQueue(queueName);
}

const char* Layer2D::queueNameFor(uint32_t queueFlags)
{
    // Tested first, so the on-top flag wins even when both temporary alpha flags are set.
    if (queueFlags & RenderData::kQueueOnTop)
        return kTopQueue;
    const uint32_t tempAlpha = RenderData::kQueueTranslucent | RenderData::kQueueTemporaryAlpha;
    // Both bits are required: a queue flag set with translucency alone still goes to kQueue.
    if ((queueFlags & tempAlpha) == tempAlpha)
        return kTempAlphaQueue;
    return kQueue;
}

void Layer2D::prepareDraw()
{
    // A layer that is invisible or empty also keeps its old lastRenderedFrame.
    if (alpha <= 0.0f || !hasChildren())
        return;
    lastRenderedFrame = frameCounter;
    if (graphics != nullptr) {
        graphics->setCamera(camera);
        graphics->setCurrentLayer2D(this);
    }
    camera->updateMatrices();
    // Taken after updateMatrices(), so that the walk below works with this frame's view and not
    // the previous one.
    currentViewVolume = camera->worldFrustum;
    prepareLights();
    drawWalk();
}

void Layer2D::flashScreen(int32_t rgb, float flashAlpha, float duration, float delay)
{
    auto* flash = new Fill(rgb, width, height, flashAlpha);
    // With a window open, addChild() puts the backdrop and the top window back above the flash.
    addChild(flash);
    // The fade runs to alpha 0 and then releases the fill, so nothing here keeps a pointer to it.
    if (Animation* fade = tweenAlpha(flash, 0, &flash->alpha, true, duration, 0.0f, delay))
        fade->releaseTargetOnFinish = true;
}

void Layer2D::suspendWindowClosing(float seconds)
{
    windowClosingAllowed = false;
    FunctorWrapper allow(this, &Layer2D::allowWindowClosing);
    // A new suspension replaces the running one instead of adding to it: 5 seconds, followed one
    // second later by a call with 2, ends 3 seconds after the first call.
    cancelScheduledCall(allow, -1);
    scheduleCall(allow, nullptr, seconds);
}

void Layer2D::allowWindowClosing()
{
    windowClosingAllowed = true;
    // Drops a call still pending when closing is allowed early by a direct call.
    cancelScheduledCall(FunctorWrapper(this, &Layer2D::allowWindowClosing), -1);
}

// ---- children and events -------------------------------------------------------

DisplayObject* Layer2D::addChild(DisplayObject* child)
{
    DisplayObject* added = Layer::addChild(child);
    if (backdrop != nullptr && child != backdrop && hasOpenWindow(false)) {
        // Keeps the new child beneath the open window. The order of the two moves matters: with 6
        // children the backdrop goes to index 5, then the window takes 5 and pushes the backdrop
        // to 4.
        setChildIndex(backdrop, getNumChildren() - 1);
        if (Window* top = getTopOpenWindow())
            setChildIndex(top, getNumChildren() - 1);
    }
    return added;
}

void Layer2D::handleEvent(Event* event)
{
    if (event == nullptr || backdrop == nullptr || event->type != kButtonClick)
        return;
    // The target is an untyped pointer, and the EventDispatcher part of a button may lie at
    // another address than the button itself, so both addresses are accepted.
    if (event->target != static_cast<void*>(static_cast<EventDispatcher*>(backdrop)) &&
        event->target != static_cast<void*>(backdrop))
        return;
    Window* top = getTopOpenWindow();
    if (top != nullptr && (top->modalType == kModalDarkTapCloses || top->modalType == kModalInvisibleTapCloses))
        top->hide(true);
}

// ---- windows -------------------------------------------------------------------

bool Layer2D::isRegistered(const Window* window) const
{
    return window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end();
}

void Layer2D::eraseWindow(Window* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void Layer2D::addWindow(Window* window)
{
    // A window that already has a layer is ignored; it must be removed from that one first.
    if (window == nullptr || window->layer != nullptr)
        return;
    window->layer = this;
    window->addAnyEventListener(FunctorWrapper(static_cast<DisplayObject*>(this), &DisplayObject::handleEvent));
    window->alpha = 0.0f;
    appendCumulativeInvalidated(window);
    addChild(window);
    windows.push_back(window);
}

void Layer2D::removeWindow(Window* window)
{
    if (!isRegistered(window))
        return;
    // Read before the removal, while the backdrop is updated after it, when the window no longer
    // counts among the open ones.
    const bool wasOpen = window->isOpen();
    eraseWindow(window);
    window->removeListenersOfObject(this);
    removeChild(window);
    window->layer = nullptr;
    if (wasOpen)
        updateBackdrop();
}

void Layer2D::removeAndReleaseWindow(Window* window)
{
    if (!isRegistered(window))
        return;
    // Read now because the window may no longer exist once it has been released.
    const bool wasOpen = window->isOpen();
    eraseWindow(window);
    window->removeListenersOfObject(this);
    removeChildAndRelease(window);
    if (wasOpen)
        updateBackdrop();
}

void Layer2D::detachAllWindows(bool releaseThem)
{
    std::vector<Window*> all;
    // Empties the registry first, so searches for open windows made during the removals find none.
    all.swap(windows);
    for (Window* window : all) {
        window->removeListenersOfObject(this);
        window->layer = nullptr;
        if (releaseThem)
            removeChildAndRelease(window);
        else
            removeChild(window);
    }
}

void Layer2D::removeAllWindows()
{
    detachAllWindows(false);
    updateBackdrop();
}

void Layer2D::releaseAllWindows()
{
    detachAllWindows(true);
    updateBackdrop();
}

Window* Layer2D::getTopOpenWindow() const
{
    Window* top = nullptr;
    int32_t topIndex = -1;
    for (Window* window : windows) {
        if (!window->isOpen())
            continue;
        const int32_t index = getChildIndex(window);
        // The highest child index wins: with open windows at 3 and 5 and a closed one at 7, the
        // result is the one at 5.
        if (index > topIndex) {
            topIndex = index;
            top = window;
        }
    }
    return top;
}

bool Layer2D::hasOpenWindow(bool alsoPending) const
{
    for (const Window* window : windows)
        if (window->isOpen() || (alsoPending && window->isShowScheduled()))
            return true;
    return false;
}

void Layer2D::bringWindowToFront(Window* window)
{
    if (!isRegistered(window) || !window->isOpen())
        return;
    setChildIndex(window, getNumChildren() - 1);
    updateBackdrop();
}

Window* Layer2D::findWindowByName(const std::string& text) const
{
    for (Window* window : windows)
        if (window->name == text)
            return window;
    return nullptr;
}

// Finds the open window with the highest child index under the given one. For open windows at 2, 4
// and 6, asking with the one at 6 gives 4, and asking with the one at 2 gives null.
// updateBackdrop() uses it to step down the stack.
Window* Layer2D::getWindowBelow(Window* window) const
{
    if (window == nullptr || !window->isOpen())
        return nullptr;
    const int32_t limit = getChildIndex(window);
    Window* below = nullptr;
    int32_t belowIndex = -1;
    for (Window* other : windows) {
        if (other == window || !other->isOpen())
            continue;
        const int32_t index = getChildIndex(other);
        if (index < limit && index > belowIndex) {
            belowIndex = index;
            below = other;
        }
    }
    return below;
}

void Layer2D::showBackdrop(int32_t modalType)
{
    backdrop->enable();
    backdrop->alpha = std::max(backdrop->alpha, 0.001f);
    appendCumulativeInvalidated(backdrop);
    const bool dark = modalType == kModalDark || modalType == kModalDarkTapCloses;
    // The target of 1 is the button's own alpha; the half-transparent look comes from the 0.5
    // given to its background in the constructor. The invisible modal types stop at 0.001, so the
    // backdrop never fades fully to 0 while in use.
    tweenAlpha(backdrop, 0, &backdrop->alpha, true, kBackdropFade, dark ? 1.0f : 0.001f, 0.0f);
}

void Layer2D::hideBackdrop()
{
    // Disabled at once, so isBackdropEnabled() is already false while the fade still runs.
    backdrop->disable();
    tweenAlpha(backdrop, 0, &backdrop->alpha, true, kBackdropFade, 0.0f, 0.0f);
}

void Layer2D::openWindow(Window* window, int32_t modalType, bool animate)
{
    if (window == nullptr || window->isOpen() || !isRegistered(window))
        return;
    // A negative type means the window's own. The result is stored back because updateBackdrop()
    // and handleEvent() read it from the window later.
    if (modalType < 0)
        modalType = window->modalType;
    window->modalType = modalType;
    if (bringsBackdrop(modalType) && backdrop != nullptr) {
        setChildIndex(backdrop, getNumChildren() - 1);
        showBackdrop(modalType);
    }
    window->onOpen();
    // onOpen() can leave the window closed; the backdrop raised for it above then has to go back
    // to the window that needs it, or fade out.
    if (!window->isOpen()) {
        updateBackdrop();
        return;
    }
    // Last of the moves, so the window ends up directly above the backdrop placed earlier.
    setChildIndex(window, getNumChildren() - 1);
    if (animate) {
        window->playOpenAnimation();
    } else {
        // Registration left it at alpha 0 and no transition brings it in.
        showAtOnce(window, 1.0f);
        if (window->focusEnabled)
            FocusManager::showFocusCursor();
    }
    dispatchEvent(kWindowOpenedEvent);
}

void Layer2D::closeWindow(Window* window, bool animate)
{
    if (window == nullptr || !window->isOpen() || !isRegistered(window) || !windowClosingAllowed)
        return;
    window->onClose();
    // A window still open after onClose() stays as it is, with no animation, backdrop change or
    // event.
    if (window->isOpen())
        return;
    if (animate) {
        window->playCloseAnimation();
    } else {
        // No transition takes it away: a closed window is not left on screen.
        showAtOnce(window, 0.0f);
        if (window->focusEnabled)
            FocusManager::showFocusCursor();
    }
    // The window no longer counts as open, so the backdrop drops to the next modal window below or
    // fades out.
    updateBackdrop();
    dispatchEvent(kWindowClosedEvent);
}

void Layer2D::closeAllWindows()
{
    // A copy, because a listener of the closed event may add or remove windows and so change the
    // member list.
    const std::vector<Window*> all = windows;
    for (Window* window : all) {
        if (!window->isOpen())
            continue;
        window->onClose();
        window->playCloseAnimation();
        dispatchEvent(kWindowClosedEvent);
    }
    if (backdrop != nullptr)
        hideBackdrop();
}

// Steps down the open windows from the top and stops at the first that wants a backdrop, so open
// windows without one may lie above it.
void Layer2D::updateBackdrop()
{
    if (backdrop == nullptr)
        return;
    for (Window* window = getTopOpenWindow(); window != nullptr; window = getWindowBelow(window)) {
        if (!bringsBackdrop(window->modalType))
            continue;
        const int32_t windowIndex = getChildIndex(window);
        const int32_t backdropIndex = getChildIndex(backdrop);
        // Moving the backdrop shifts the window's index. From 1 with the window at 4, taking it
        // out drops the window to 3, so inserting at 3 lands just below it; from 6, inserting at 4
        // pushes the window up to 5.
        setChildIndex(backdrop, backdropIndex < windowIndex ? windowIndex - 1 : windowIndex);
        showBackdrop(window->modalType);
        return;
    }
    // Reached when no open window wants the backdrop. With nothing open and the backdrop already
    // disabled, no further fade is started.
    if (getTopOpenWindow() != nullptr || backdrop->isEnabled())
        hideBackdrop();
}
