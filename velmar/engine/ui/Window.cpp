/*
 * Runs a window's life from request to finished transition. show and hide only ask the layer,
 * which calls back onOpen or onClose; these change the flags and the shared count and announce the
 * event, and a transition hook reports its end through openFinished or closeFinished. The shared
 * focus cursor is hidden when a transition starts and shown when it ends, so the finishing methods
 * have to run for it to balance. A screen resize corrects both a resting window and one whose
 * tweens are still running.
 */
#include "velmar/engine/ui/Window.h"

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kScreenResized = 21;

// The top layer's cursor sprite, when there is one.
void setCursorSpriteHidden(bool hidden)
{
    if (mouseCursorSpriteHook != nullptr)
        mouseCursorSpriteHook(hidden);
}

// The end and the change must move together, as the change is the distance from the start: a start
// of 100 with a new end of 260 gives 160.
void retarget(Animation* tween, float newEnd)
{
    tween->endValue = newEnd;
    tween->change = newEnd - tween->startValue;
}

}  // namespace

EventDispatcher& Window::classDispatcher = Window::sharedClassDispatcher();
int32_t Window::openWindowCount = 0;
Window::TransitionHook Window::openTransitionHook = &Window::defaultOpenTransition;
Window::TransitionHook Window::closeTransitionHook = &Window::defaultCloseTransition;

EventDispatcher& Window::sharedClassDispatcher()
{
    // Never destroyed: windows dying during static destruction may still post to it.
    static EventDispatcher* instance = new EventDispatcher();
    return *instance;
}

// The top layer is asked first and its open window decides alone: if that one wants no cursor, the
// answer is false even when a window in the 2D layer wants it.
bool topOpenWindowShowsCursor()
{
    if (velmarApplication == nullptr || topLayer == nullptr || layer2D == nullptr)
        return false;
    Window* top = Window::topOpenWindowOf(topLayer);
    if (top == nullptr)
        top = Window::topOpenWindowOf(layer2D);
    return top != nullptr && top->showsMouseCursor;
}

Window::Window()
{
    className = "Window";
    background = new Sprite();
    background->setUntextured(true);
    addPart(kPartBackground, background);
    title = new TextField(defaultFont, 6, 8, 9);
    addPart(kPartLabel, title);
    closeButton = new Button();
    closeButton->setKey(kKeyEscape, false, false, false);
    closeButton->setGamepadButton(kPadB, false, false, false);
    closeButton->addEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
    addPart(kPartClose, closeButton);
    addGlobalEventListener(kScreenResized, FunctorWrapper(this, &Window::onScreenResize));
}

Window::~Window()
{
    // A window destroyed while open gives back what onOpen took, without announcing it: its place
    // in the count and the activation of its focus manager.
    if (open) {
        --openWindowCount;
        if (currentMouse != nullptr && currentMouse->cursorHidden &&
            (!topOpenWindowShowsCursor() || openWindowCount == 0) && velmarApplication != nullptr)
            setCursorSpriteHidden(true);
        if (focusEnabled) {
            focusManager.deactivate();
            // The transition that would have balanced the hide will not finish.
            if (opening || closing)
                FocusManager::showFocusCursor();
        }
    }
    // The functors hold a pointer to this window; a timer or listener left behind would call into
    // freed memory.
    cancelScheduledCall(FunctorWrapper(this, &Window::showTimerFired), -1);
    cancelScheduledCall(FunctorWrapper(this, &Window::hideTimerFired), -1);
    removeAndReleaseAllChildren();
    removeGlobalEventListener(kScreenResized, FunctorWrapper(this, &Window::onScreenResize));
}

// With a desktopScale of 1.6 and a screenScale of 2 the window gets 0.8. The test for a positive
// screenScale avoids dividing by zero.
float Window::transitionScale() const
{
    if (scaleOnDesktop && deviceClass == 2 && screenScale > 0.0f)
        return desktopScale / screenScale;
    return 1.0f;
}

// ---- the layer's protocol ----------------------------------------------------------

void Window::show(bool animated, int32_t type)
{
    if (layer != nullptr)
        requestOpen(type < 0 ? modalType : type, animated);
}

void Window::hide(bool animated)
{
    if (layer != nullptr)
        requestClose(animated);
}

bool Window::isShowScheduled() const
{
    return showPending;
}

void Window::showAfter(float seconds)
{
    showPending = true;
    // A call scheduled without an event reaches only a member without arguments.
    scheduleCall(FunctorWrapper(this, &Window::showTimerFired), nullptr, seconds);
}

// Forwards to the virtual method, so an override of onShowTimer takes part; the event it gets from
// here is null.
void Window::showTimerFired()
{
    onShowTimer(nullptr);
}

void Window::onShowTimer(Event*)
{
    showPending = false;
    show(true, -1);
}

void Window::hideAfter(float seconds)
{
    scheduleCall(FunctorWrapper(this, &Window::hideTimerFired), nullptr, seconds);
}

void Window::hideTimerFired()
{
    onHideTimer(nullptr);
}

void Window::onHideTimer(Event*)
{
    hide(true);
}

void Window::opened() {}

void Window::closed() {}

void Window::dismiss()
{
    hide(true);
}

// A replacement hook has to lead to openFinished in the end; until then opening stays set and the
// focus cursor stays hidden.
void Window::playOpenAnimation()
{
    if (openTransitionHook != nullptr)
        openTransitionHook(this);
}

void Window::playCloseAnimation()
{
    if (closeTransitionHook != nullptr)
        closeTransitionHook(this);
}

bool Window::isOpen() const
{
    return open;
}

void Window::onOpen()
{
    if (showsMouseCursor && currentMouse != nullptr) {
        currentMouse->windowOpenHook();
        if (currentMouse->cursorHidden) {
            setCursorSpriteHidden(false);
            if (openWindowCount == 1)
                currentMouse->cursorShownHook();
        }
    }
    enable();
    if (!open) {
        // Reopened while the closing transition runs: finishing that first gives back the focus
        // cursor hidden by onClose, before the next hide.
        if (closing)
            closeFinished();
        ++openWindowCount;
        if (focusEnabled) {
            focusManager.activate(true, false);
            FocusManager::hideFocusCursor();
        }
    }
    // Set before opened() and the events, so code they reach finds isOpen and isOpening true.
    open = true;
    opening = true;
    // Stays false under a hook that puts the window elsewhere, so a resize does not pull it to the
    // centre.
    centredByTransition = false;
    opened();
    dispatchEvent(kOpenedEvent);
    if (notifyClassDispatcher)
        classDispatcher.dispatchEvent(kOpenedEvent);
}

void Window::onClose()
{
    if (currentMouse != nullptr && currentMouse->cursorHidden &&
        (!topOpenWindowShowsCursor() || openWindowCount == 0) && velmarApplication != nullptr) {
        setCursorSpriteHidden(true);
        currentMouse->cursorHiddenHook(true);
    }
    disable();
    // A delayed show still waiting would bring the window back after this close.
    if (showPending) {
        showPending = false;
        cancelScheduledCall(FunctorWrapper(this, &Window::showTimerFired), -1);
    }
    if (open) {
        // Closed before the opening transition ended: openFinished shows the focus cursor once to
        // match the hide in onOpen, and the hide below belongs to the closing transition.
        if (opening)
            openFinished();
        --openWindowCount;
        if (focusEnabled) {
            focusManager.deactivate();
            FocusManager::hideFocusCursor();
        }
    }
    open = false;
    closing = true;
    closed();
    dispatchEvent(kClosedEvent);
    if (notifyClassDispatcher)
        classDispatcher.dispatchEvent(kClosedEvent);
}

void Window::openFinished()
{
    opening = false;
    closing = false;
    if (focusEnabled)
        FocusManager::showFocusCursor();
}

void Window::closeFinished()
{
    opening = false;
    closing = false;
    if (focusEnabled)
        FocusManager::showFocusCursor();
    // A window that is open again by now stays registered.
    if (removeWhenClosed && !isOpen() && layer != nullptr)
        detachFromLayer();
}

void Window::onCloseButton(Event*)
{
    hide(true);
}

// What the 2D layer the window is registered with does for it.
void Window::requestOpen(int32_t type, bool animated)
{
    layer->openWindow(this, type, animated);
}

void Window::requestClose(bool animated)
{
    layer->closeWindow(this, animated);
}

void Window::detachFromLayer()
{
    layer->removeAndReleaseWindow(this);
}

Window* Window::topOpenWindowOf(Layer2D* host)
{
    return host != nullptr ? host->getTopOpenWindow() : nullptr;
}

// ---- transitions ---------------------------------------------------------------------

void Window::defaultOpenTransition(Window* window)
{
    const float s = window->transitionScale();
    // Centres the scaled window: a screen width of 1920 and a window width of 400 at scale 1 give
    // 760, plus registrationX.
    const float finalX = window->registrationX + (screenMetrics.screenWidth - s * window->width) * 0.5f;
    const float finalY = window->registrationY + (screenMetrics.screenHeight - s * window->height) * 0.5f;
    const float small = 0.9f * s;
    window->alpha = 0.0f;
    appendCumulativeInvalidated(window);
    window->setScale(small, small, window->scaleZ);
    // Half the size difference is added so that the window grows around its middle: in the same
    // example it starts at 780 and is 360 wide, still centred on 960.
    window->setPosition(finalX + window->width * (s - small) * 0.5f, finalY + window->height * (s - small) * 0.5f,
                        window->z);
    tweenAlpha(window, 2, &window->alpha, true, 0.15f, 1.0f, 0.0f);
    tweenScaleX(window, 5, &window->scaleX, true, 0.2f, s, 0.0f);
    tweenScaleY(window, 5, &window->scaleY, true, 0.2f, s, 0.0f);
    tweenX(window, 5, &window->x, true, 0.2f, finalX, 0.0f);
    // The y tween stands for the whole transition, since none of the others lasts longer than its
    // 0.2 seconds.
    Animation* slide = tweenY(window, 5, &window->y, true, 0.2f, finalY, 0.0f);
    window->centredByTransition = true;
    if (slide != nullptr) {
        slide->addEventListener(Animation::kFinished, FunctorWrapper(window, &Window::onOpenTransitionDone));
    } else {
        // Without a tween no finished event will come, so the opening is ended here.
        window->openFinished();
    }
}

// The window shrinks to 0.9 of its scale while it fades; a screen width of 1920 and a window width
// of 400 at scale 1 give 780 as the target x.
void Window::defaultCloseTransition(Window* window)
{
    const float s = window->transitionScale();
    const float small = 0.9f * s;
    tweenAlpha(window, 2, &window->alpha, true, 0.2f, 0.0f, 0.0f);
    tweenScaleX(window, 5, &window->scaleX, true, 0.2f, small, 0.0f);
    tweenScaleY(window, 5, &window->scaleY, true, 0.2f, small, 0.0f);
    tweenX(window, 5, &window->x, true, 0.2f, (screenMetrics.screenWidth - s * 0.9f * window->width) * 0.5f, 0.0f);
    Animation* slide = tweenY(window, 5, &window->y, true, 0.2f,
                              (screenMetrics.screenHeight - s * 0.9f * window->height) * 0.5f, 0.0f);
    if (slide != nullptr) {
        slide->addEventListener(Animation::kFinished, FunctorWrapper(window, &Window::onCloseTransitionDone));
    } else {
        window->alpha = 0.0f;
        appendCumulativeInvalidated(window);
        window->closeFinished();
    }
}

void Window::onOpenTransitionDone(Event*)
{
    openFinished();
}

void Window::onCloseTransitionDone(Event*)
{
    closeFinished();
}

void Window::onScreenResize(Event*)
{
    const float s = transitionScale();
    // Only a window centred by its transition is moved. A running tween gets a new goal, because a
    // position set directly would be overwritten by its next step.
    if (centredByTransition && open) {
        const float centreX = registrationX + (screenMetrics.screenWidth - s * width) * 0.5f;
        const float centreY = registrationY + (screenMetrics.screenHeight - s * height) * 0.5f;
        if (Animation* tween = findTweenOn(this, &x))
            retarget(tween, centreX);
        else
            setPosition(centreX, y, z);
        if (Animation* tween = findTweenOn(this, &y))
            retarget(tween, centreY);
        else
            setPosition(x, centreY, z);
    }
    if (scaleOnDesktop) {
        float* fields[2] = {&scaleX, &scaleY};
        for (float* field : fields) {
            Animation* tween = findTweenOn(this, field);
            // Without a tween the scale is set at once, even on a closed window. A closed window
            // that still has one is left to finish its closing, which ends at a smaller scale.
            if (tween == nullptr) {
                *field = s;
                setScale(scaleX, scaleY, scaleZ);
            } else if (open) {
                retarget(tween, s);
            }
        }
    }
}

// ---- input and layout -----------------------------------------------------------

int32_t Window::handleTouch(InputEvent* input)
{
    // A registered window that is closed takes no input at all.
    if (layer != nullptr && !open)
        return 1;
    if (UIComponent::handleTouch(input) == 0)
        return 0;
    // Input that nothing inside has stopped is stopped here if it hits the window, so it does not
    // travel on to what lies behind. passTouchesThrough turns that off.
    if (!passTouchesThrough && enabled && open)
        return hitTestPoint(false, input->x, input->y) ? 0 : 1;
    return 1;
}

void Window::updateLayout()
{
    UIComponent::updateLayout();
    // The size is adopted before the placing below, which reads width and height. A background
    // without a positive size leaves the window's own.
    if (sizeFromBackground && background != nullptr && background->width > 0.0f && background->height > 0.0f) {
        width = background->width;
        height = background->height;
        appendDimensionsInvalidated(this);
    }
    if (title != nullptr)
        title->setPosition(marginX + titleOffsetX, height - marginY - title->getTextHeight() + titleOffsetY, title->z);
    if (placeCloseButton && closeButton != nullptr) {
        // Only the part of the button beyond its registration point is subtracted: a window 400
        // wide, a button 40 wide registered at 20, scale 1 and a margin of 10 give 370.
        const float bx = width - (closeButton->width - closeButton->registrationX) * closeButton->scaleX - marginX;
        const float by = height - (closeButton->height - closeButton->registrationY) * closeButton->scaleY - marginY;
        closeButton->setPosition(bx, by, closeButton->z);
    }
}
