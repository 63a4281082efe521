/*
 * Every way of scrolling (touch, wheel, focus moves, direct calls) ends in scrollToX and
 * scrollToY, which clamp the target, store it and then place or tween the content. The targets
 * scrollX and scrollY are shared state, so a tween's goal is known before the content arrives. The
 * frame tick spends the momentum left by drags and the wheel, then refreshes the clip rectangle
 * and the scroll bars. The ranges used for clamping come from updateLayout, which has to run again
 * after the content or the pane changes size.
 */
#include "velmar/engine/ui/ScrollPane.h"

#include <cmath>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
constexpr float kScrollBarShownAlpha = 0.6f;
constexpr float kScrollBarShowTime = 0.2f;
constexpr float kScrollBarHideTime = 0.4f;
// Scroll distance per unit of wheel delta: a delta of 2 moves the content by 5.
constexpr float kWheelStep = 2.5f;
constexpr int32_t kPinchPhaseFirst = 22;
constexpr int32_t kPinchPhaseLast = 23;
// Records of this source are passed on untouched.
constexpr int32_t kPassedOnSource = 28;

// Runs from the frame tick, so a bar that is already invisible returns early and is not
// invalidated again. A fade still running is stopped first, as it would go on writing alpha after
// the 0 set here.
void hideNow(Fill* bar)
{
    if (bar->alpha <= 0.0f)
        return;
    stopAnimationsOf(bar, true);
    bar->alpha = 0.0f;
    appendCumulativeInvalidated(bar);
}

}  // namespace

ScrollPane::ScrollPane(float paneWidth, float paneHeight)
{
    className = "ScrollPane";
    background = static_cast<Sprite*>(addPart(kPartBackground, new Sprite()));
    overlay = static_cast<Sprite*>(addPart(kPartOverlay, new Sprite()));
    verticalScrollBar = static_cast<Fill*>(addPart(kPartVerticalScrollBar, new Fill(0x000000, 4.0f, 10.0f, 0.0f)));
    horizontalScrollBar =
        static_cast<Fill*>(addPart(kPartHorizontalScrollBar, new Fill(0x000000, 10.0f, 4.0f, 0.0f)));
    parts[kPartContent] = nullptr;
    // Both listeners call into this object, so the destructor has to remove them with the same
    // object and method pairs.
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &ScrollPane::tick));
    focusManager.addEventListener(FocusManager::kScrollMovedEvent, FunctorWrapper(this, &ScrollPane::onFocusMoved));
    setSize(paneWidth, paneHeight);
}

ScrollPane::~ScrollPane()
{
    // The content is also a child, so its listener comes off while the pointer is still good,
    // before the children are released.
    if (content != nullptr)
        content->removeEventListener(EventDispatcher::kAnyEvent, FunctorWrapper(this, &DisplayObject::handleEvent));
    parts.clear();
    removeAndReleaseAllChildren();
    content = nullptr;
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &ScrollPane::tick));
    focusManager.removeEventListener(FocusManager::kScrollMovedEvent,
                                     FunctorWrapper(this, &ScrollPane::onFocusMoved));
}

bool ScrollPane::isDragging() const
{
    return dragging;
}

DisplayObject* ScrollPane::setContent(DisplayObject* object)
{
    if (content != nullptr) {
        content->removeEventListener(EventDispatcher::kAnyEvent, FunctorWrapper(this, &DisplayObject::handleEvent));
        content->setClipping(false);
        removeChild(content);
    }
    content = object;
    parts[kPartContent] = object;
    if (object != nullptr) {
        object->removeFromParent();
        object->addAnyEventListener(FunctorWrapper(this, &DisplayObject::handleEvent));
        object->setClipping(clipContent);
        addChildAt(object, 1);
        // The ranges may still be those of the previous content, but 0 is valid in any range. The
        // updateLayout call after it measures the new content and places it again with the right
        // maxScrollY.
        scrollTo(0.0f, 0.0f, 0.0f);
        updateLayout();
    }
    return content;
}

DisplayObject* ScrollPane::getContent() const
{
    return content;
}

// A locked axis reports a range of 0, so each clamped target on it becomes 0 while the measured
// maxScrollX stays intact for unlocking.
float ScrollPane::getMaxScrollX() const
{
    return content == nullptr || lockX ? 0.0f : maxScrollX;
}

float ScrollPane::getMaxScrollY() const
{
    return content == nullptr || lockY ? 0.0f : maxScrollY;
}

float ScrollPane::getScrollX() const
{
    return content == nullptr ? 0.0f : scrollX;
}

float ScrollPane::getScrollY() const
{
    return content == nullptr || getMaxScrollY() <= 0.0f ? 0.0f : scrollY;
}

float ScrollPane::getVisibleScrollX() const
{
    if (content == nullptr || getMaxScrollX() <= 0.0f)
        return 0.0f;
    return std::fabs(content->x);
}

// Derived from the content's position, not from the target. With content 500 high, a pane of 200
// and content y at -200, the result is 500 - 200 - 200 = 100.
float ScrollPane::getVisibleScrollY() const
{
    if (content == nullptr || getMaxScrollY() <= 0.0f)
        return 0.0f;
    return content->height + content->y - height;
}

// scrollX takes the clamped target at once, even for a tween; only content->x lags behind.
void ScrollPane::scrollToX(float toX, float duration)
{
    if (content == nullptr)
        return;
    scrollX = std::max(0.0f, std::min(toX, getMaxScrollX()));
    if (duration > 0.0f) {
        // Leftover momentum would make the next tick scroll with duration 0, which stops the
        // tween.
        momentumX = 0.0f;
        tweenX(content, scrollEasing, &content->x, true, duration, -scrollX, 0.0f);
    } else {
        // A tween still running on this field would overwrite the position set next.
        stopAnimationsOfField(content, &content->x, true);
        content->setPosition(-scrollX, content->y, content->z);
    }
}

// Content y runs from -maxScrollY at the top to 0 at the bottom. With content 500 high in a pane
// of 200, scroll 0 gives y = -300 and scroll 300 gives y = 0. Content only 120 high gets y = 80. A
// locked axis takes that same branch, so tall content rests at its top.
void ScrollPane::scrollToY(float toY, float duration)
{
    if (content == nullptr)
        return;
    const float range = getMaxScrollY();
    scrollY = std::max(0.0f, std::min(toY, range));
    // A short content stays aligned to the top.
    const float target = range > 0.0f ? scrollY - maxScrollY : height - content->height;
    if (duration > 0.0f) {
        momentumY = 0.0f;
        tweenY(content, scrollEasing, &content->y, true, duration, target, 0.0f);
    } else {
        stopAnimationsOfField(content, &content->y, true);
        content->setPosition(content->x, target, content->z);
    }
}

void ScrollPane::scrollTo(float toX, float toY, float duration)
{
    scrollToX(toX, duration);
    scrollToY(toY, duration);
}

// The object's position is read in content coordinates, so it should be a direct child of the
// content. Its y counts up from the bottom while scroll counts down from the top, hence the
// subtraction from the content height. Centring example: content 500, pane 200, object y 300,
// height 40, registrationY 0 gives 200 - 100 - 20 = 80. The scroll is still clamped, so an object
// near an edge may end up off centre.
void ScrollPane::scrollToObject(DisplayObject* object, int32_t alignment, float duration, float offsetX,
                                float offsetY)
{
    if (content == nullptr || object == nullptr)
        return;
    float toX = object->x;
    float toY = content->height - object->y;
    if (alignment == 6) {
        toX = object->x - width * 0.5f + (object->width * 0.5f - object->registrationX);
        toY = (content->height - object->y) - height * 0.5f + (object->registrationY - object->height * 0.5f);
    }
    scrollTo(toX + offsetX, toY + offsetY, duration);
}

// Adds to the target, not to the position shown, so two tweened calls of 50 in quick succession
// end 100 further on.
void ScrollPane::scrollBy(float dx, float dy, float duration)
{
    scrollTo(getScrollX() + dx, getScrollY() + dy, duration);
}

// Leaves a running tween alone, and skips the rounding to whole pixels that tick does when a fling
// dies out.
void ScrollPane::stopMomentum()
{
    momentumX = 0.0f;
    momentumY = 0.0f;
}

// Hook for subclasses, called when the dragging finger lifts: dragging is already false and
// kDragEndedEvent has not been sent yet.
void ScrollPane::onDragEnded() {}

// The jump is clamped like any scroll: with height 200 and 1.5 pages it starts at 300, or at 250
// if that is the whole range. The horizontal scroll goes back to 0 as well.
void ScrollPane::scrollInFromPageY(float duration, float pages)
{
    scrollTo(0.0f, height * pages, 0.0f);
    scrollTo(0.0f, 0.0f, duration);
}

void ScrollPane::scrollInFromPageX(float duration, float pages)
{
    scrollTo(width * pages, 0.0f, 0.0f);
    scrollTo(0.0f, 0.0f, duration);
}

// Starts the given number of pages before the end, or at 0 if the range is shorter. A range of
// 300, height 200 and one page runs from 100 to 300.
void ScrollPane::scrollInToEndY(float duration, float pages)
{
    scrollTo(0.0f, getMaxScrollY() - height * pages, 0.0f);
    scrollTo(0.0f, getMaxScrollY(), duration);
}

void ScrollPane::scrollInToEndX(float duration, float pages)
{
    scrollTo(getMaxScrollX() - width * pages, 0.0f, 0.0f);
    scrollTo(getMaxScrollX(), 0.0f, duration);
}

// Compares the current sizes instead of the stored ranges, so the answer holds even before
// updateLayout has run.
bool ScrollPane::canScroll() const
{
    if (content == nullptr)
        return false;
    return (!lockX && content->width > width) || (!lockY && content->height > height);
}

// Moves the bars and hides those with nothing to scroll; it does not show any, as that belongs to
// the fade at a press. The range checks also keep the divisions below from dividing by 0.
void ScrollPane::updateScrollBars()
{
    if (!showScrollBars || content == nullptr) {
        hideNow(verticalScrollBar);
        hideNow(horizontalScrollBar);
        return;
    }
    const float rangeY = getMaxScrollY();
    if (rangeY > 0.0f) {
        Fill* bar = verticalScrollBar;
        const float bx = width - bar->width - scrollBarMargin + scrollBarOffsetX;
        // From the top at scroll 0 down to twice the margin above the bottom at the range.
        const float by = (height - bar->height - scrollBarMargin) -
                         (scrollBarOffsetY +
                          getScrollY() / rangeY * (height - 3.0f * scrollBarMargin - bar->height));
        bar->setPosition(bx, by, bar->z);
    } else {
        hideNow(verticalScrollBar);
    }
    const float rangeX = getMaxScrollX();
    if (rangeX > 0.0f) {
        Fill* bar = horizontalScrollBar;
        const float bx = scrollBarMargin + getScrollX() / rangeX * (width - 3.0f * scrollBarMargin - bar->width) +
                         scrollBarOffsetX;
        bar->setPosition(bx, scrollBarMargin + scrollBarOffsetY, bar->z);
    } else {
        hideNow(horizontalScrollBar);
    }
}

// Clipping is set in global coordinates, so the pane's size is multiplied by the scales met on the
// way up the tree. An ancestor at alpha 0 ends the walk early, and unless it is a window on a
// layer or one of the three layers, the old rectangle stays.
void ScrollPane::updateClipRect()
{
    if (content == nullptr || !clipContent)
        return;
    float sx = 1.0f;
    float sy = 1.0f;
    DisplayObject* node = this;
    while (node->alpha > 0.0f && node->getParent() != nullptr) {
        sx *= node->scaleX;
        sy *= node->scaleY;
        node = node->getParent();
    }
    // A window still at alpha 0 ends the walk; the layer it opens on stands for it.
    if (auto* window = dynamic_cast<Window*>(node)) {
        if (window->layer == nullptr)
            return;
        node = window->layer;
    }
    // Off the screen's trees the rectangle would mean nothing.
    if (node != static_cast<DisplayObject*>(topLayer) && node != static_cast<DisplayObject*>(layer2D) &&
        node != static_cast<DisplayObject*>(layer3D))
        return;
    // The padding is not scaled and counts on both sides: width 200 at scale 0.5 with padding 10
    // gives 120.
    const Vec2 corner = localToGlobal2D(true, 0.0f, 0.0f);
    content->setClipRect(corner.x - clipPaddingX, corner.y - clipPaddingY, 2.0f * clipPaddingX + sx * width,
                         2.0f * clipPaddingY + sy * height);
}

void ScrollPane::tick(Event*)
{
    // With friction 0.1 a momentum of 20 falls to 18, then 16.2, and is cut to 0 once below 0.1.
    // It also decays during a drag without moving anything, so a finger held still before lifting
    // leaves little or no fling.
    if (momentumX != 0.0f || momentumY != 0.0f) {
        momentumX -= friction * momentumX;
        momentumY -= friction * momentumY;
        if (std::fabs(momentumX) < 0.1f)
            momentumX = 0.0f;
        if (std::fabs(momentumY) < 0.1f)
            momentumY = 0.0f;
        if (!dragging) {
            // The fling has died out: rest on whole pixels.
            if (momentumX == 0.0f && momentumY == 0.0f)
                scrollTo(std::round(scrollX), std::round(scrollY), 0.0f);
            else
                scrollBy(momentumX, momentumY, 0.0f);
        }
    }
    // Follows the scrolling above, so the clip and the bars match this frame's position.
    if (updateClipEveryFrame)
        updateClipRect();
    updateScrollBars();
}

void ScrollPane::onFocusMoved(Event*)
{
    scrollTo(focusManager.scrollX, focusManager.scrollY, 0.0f);
}

void ScrollPane::showScrollBarsForDrag()
{
    if (!showScrollBars)
        return;
    if (getMaxScrollY() > 0.0f)
        tweenAlpha(verticalScrollBar, 0, &verticalScrollBar->alpha, true, kScrollBarShowTime, kScrollBarShownAlpha,
                   0.0f);
    if (getMaxScrollX() > 0.0f)
        tweenAlpha(horizontalScrollBar, 0, &horizontalScrollBar->alpha, true, kScrollBarShowTime,
                   kScrollBarShownAlpha, 0.0f);
}

// Fades both bars whatever the ranges are now, so a bar shown at the press also goes if its range
// or showScrollBars changed during the drag.
void ScrollPane::hideScrollBarsAfterDrag()
{
    tweenAlpha(verticalScrollBar, 0, &verticalScrollBar->alpha, true, kScrollBarHideTime, 0.0f, 0.0f);
    tweenAlpha(horizontalScrollBar, 0, &horizontalScrollBar->alpha, true, kScrollBarHideTime, 0.0f, 0.0f);
}

// Offsets count from the drag's start, not from the last move, so the content stays tied to the
// finger after an overshoot. From scroll 50, an offset of -80 clamps to 0 and coming back to -40
// gives 10. Momentum is measured after clamping, so pushing against an edge leaves none.
void ScrollPane::scrollFromDragStart(float dx, float dy)
{
    const float oldY = getScrollY();
    const float oldX = getScrollX();
    if (!dragScrollsX)
        dx = 0.0f;
    if (!dragScrollsY)
        dy = 0.0f;
    scrollTo(dragStartScrollX + dx, dragStartScrollY + dy, 0.0f);
    momentumX = getScrollX() - oldX;
    momentumY = getScrollY() - oldY;
}

bool ScrollPane::hitsPane(float px, float py)
{
    return hitTestPoint(false, px, py);
}

// Returns 1 to let the record go on and 0 to keep it. A drag belongs to the finger in dragTouchId,
// and a new press inside the pane takes it over. Moves and releases of that finger count even
// outside the pane.
int32_t ScrollPane::handleTouch(InputEvent* input)
{
    if (input == nullptr || !isTouchEnabled())
        return 1;
    switch (input->phase) {
    case InputEvent::kPress:
        if (!hitsPane(input->x, input->y))
            return 1;
        dragTouchId = input->code;
        dragging = true;
        pressX = input->x;
        pressY = input->y;
        if (content != nullptr) {
            // The target becomes what is shown, so a tween cut short does not jump.
            stopAnimationsOfField(content, &content->x, true);
            stopAnimationsOfField(content, &content->y, true);
            // Inverts the placement done by scrollToX and scrollToY: with a range of 300 and
            // content y at -200, the vertical target becomes 100.
            scrollToX(-content->x, 0.0f);
            if (getMaxScrollY() <= 0.0f)
                scrollToY(height - content->height, 0.0f);
            else
                scrollToY(maxScrollY + content->y, 0.0f);
        }
        momentumX = momentumY = 0.0f;
        // Read only after the targets were reset above; earlier values could be the goal of a
        // tween that was just cut short.
        dragStartScrollY = getScrollY();
        dragStartScrollX = getScrollX();
        showScrollBarsForDrag();
        dispatchEvent(kDragStartedEvent);
        break;
    case InputEvent::kTapRelease:
    case InputEvent::kRelease:
        if (dragging && input->code == dragTouchId) {
            // The momentum is kept on purpose of the fling: once dragging is false, the next tick
            // starts to move the content with it.
            dragging = false;
            dragTouchId = -1;
            hideScrollBarsAfterDrag();
            onDragEnded();
            dispatchEvent(kDragEndedEvent);
        } else if (!hitsPane(input->x, input->y)) {
            return 1;
        }
        break;
    case InputEvent::kMove:
        if (dragging && input->code == dragTouchId)
            scrollFromDragStart(pressX - input->x, input->y - pressY);
        break;
    case InputEvent::kWheel:
        if (currentMouse != nullptr && hitsPane(currentMouse->x, currentMouse->y)) {
            // The wheel borrows the drag code with the current scroll as its start, so each step
            // also leaves momentum and obeys dragScrollsX and dragScrollsY.
            dragStartScrollY = getScrollY();
            dragStartScrollX = getScrollX();
            float dx = kWheelStep * input->deltaX;
            float dy = -kWheelStep * input->deltaY;
            // A pane that cannot scroll vertically takes the vertical wheel sideways.
            if (getMaxScrollY() <= 0.01f && std::fabs(dx) <= 0.01f) {
                dx = -kWheelStep * input->deltaY;
                dy = 0.0f;
            }
            scrollFromDragStart(dx, dy);
            return 0;
        }
        break;
    default:
        break;
    }
    UIComponent::handleTouch(input);
    const int32_t phase = input->phase;
    // Checked after the base class has handled the record, so these cases change only the result.
    if (phase == kPinchPhaseFirst || phase == kPinchPhaseLast || !hitsPane(input->x, input->y) ||
        input->type == kPassedOnSource)
        return 1;
    switch (phase) {
    case InputEvent::kPress:
        return passThroughPress ? 1 : 0;
    case InputEvent::kTapRelease:
        return passThroughTap ? 1 : 0;
    case InputEvent::kMove:
        return passThroughMove ? 1 : 0;
    case InputEvent::kRelease:
        return passThroughRelease ? 1 : 0;
    default:
        return 0;
    }
}

void ScrollPane::setFocused(bool on)
{
    if (on == isFocused())
        return;
    UIComponent::setFocused(on);
    if (on)
        focusManager.activate(false, false);
    else
        focusManager.deactivate();
}

// Being attached can put the pane on a screen layer for the first time, and updateClipRect sets
// nothing until it is on one.
void ScrollPane::setParent(DisplayObject* newParent)
{
    UIComponent::setParent(newParent);
    if (newParent != nullptr)
        updateLayout();
}

// The order matters: text height feeds the ranges, the ranges feed the clamping in scrollTo, and
// the focus manager then receives the clamped scroll.
void ScrollPane::updateLayout()
{
    if (content == nullptr) {
        maxScrollX = maxScrollY = 0.0f;
    } else {
        if (content->getClassName() == "TextField") {
            content->height = static_cast<TextField*>(content)->getTextHeight();
            appendDimensionsInvalidated(content);
        }
        content->setClipping(clipContent);
        maxScrollY = std::max(0.0f, content->height - height);
        maxScrollX = std::max(0.0f, content->width - width);
        // The bars show the visible share of the pane's length less 12 with the default margin.
        if (maxScrollY > 0.0f) {
            // With a pane of 200, content of 400 and margin 4, the bar is 0.5 * 188 = 94 long.
            verticalScrollBar->height = height / content->height * (height - 2.0f * scrollBarMargin - 4.0f);
            appendDimensionsInvalidated(verticalScrollBar);
        }
        if (maxScrollX > 0.0f) {
            horizontalScrollBar->width = width / content->width * (width - 2.0f * scrollBarMargin - 4.0f);
            appendDimensionsInvalidated(horizontalScrollBar);
        }
        // Pulls the scroll back into a range that has shrunk, for example from 300 to 100, and
        // ends any running scroll tween because the duration is 0.
        scrollTo(scrollX, scrollY, 0.0f);
        focusManager.width = content->width;
        focusManager.height = content->height;
        appendDimensionsInvalidated(&focusManager);
        focusManager.scrollTo(true, getScrollX(), getScrollY());
    }
    // Also reached without content, where updateScrollBars hides both bars.
    updateClipRect();
    updateScrollBars();
}

void ScrollPane::setSize(float newWidth, float newHeight)
{
    UIComponent::setSize(newWidth, newHeight);
}
