/*
 * Shows rows in a single scrolling line, vertical for orientation 0 and horizontal for 1, on top
 * of ScrollPane. The rows are held twice, in items and as children of the content Layout, and both
 * must keep the same order because one index is used for both. Changes to the rows lead to
 * updateLayout, which configures and arranges the Layout, restores the focus and then lets the
 * pane compute its scrolling. Touches go to the pane for free scrolling or, once paging is
 * enabled, through pagingStep and trackReversal, which move one row per swipe. Snapping, focus
 * moves and paging all end in scrollToItem, which turns a row and an alignment code into a scroll
 * position.
 */
#include "velmar/engine/ui/List.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr float kWheelStep = 2.0f;
constexpr float kFocusScrollTime = 0.25f;
constexpr float kSnapTime = 0.3f;
// Starting value for the nearest-row search in onDragEnded. A row at this distance or farther is
// not chosen.
constexpr float kNoDistance = 99999.0f;

}  // namespace

// The pane starts at a placeholder 200 by 200, and setSize applies the requested size once init
// has created the content layout. Rows snap to the top in a vertical list and to the centre
// otherwise.
List::List(int32_t orientationCode, float listWidth, float listHeight)
    : ScrollPane(200.0f, 200.0f), orientation(orientationCode), snapAlignment(orientationCode == 0 ? 0 : 6)
{
    init();
    setSize(listWidth, listHeight);
    // The window dispatcher is shared by the whole class and outlives this list, so the destructor
    // has to remove this listener with a matching functor.
    Window::classDispatcher.addEventListener(Window::kOpenedEvent, FunctorWrapper(this, &List::onWindowOpened));
}

void List::init()
{
    className = "List";
    layout = new Layout(0, 0.0f, 0.0f);
    setContent(layout);
    layout->focusEnabled = true;
    layout->getFocusManager().addEventListener(FocusManager::kFocusMovedEvent,
                                               FunctorWrapper(this, &List::onFocusMoved));
}

// releaseRemovedItems decides who owns the rows: when it is set they are released with the list,
// otherwise they are only detached and the caller must still dispose of them.
List::~List()
{
    Window::classDispatcher.removeEventListener(Window::kOpenedEvent, FunctorWrapper(this, &List::onWindowOpened));
    // Turned off first so that taking the rows out does not arrange a layout that is about to go
    // away.
    layout->autoArrange = false;
    if (releaseRemovedItems)
        layout->removeAndReleaseAllChildren();
    else
        layout->removeAllChildren();
    layout->getFocusManager().removeEventListener(FocusManager::kFocusMovedEvent,
                                                  FunctorWrapper(this, &List::onFocusMoved));
    items.clear();
}

// The index is not checked here or in getItemSize and scrollToItemIndex, so the caller must keep
// it from 0 to count() - 1. getItem is the variant that accepts a bad index and returns null.
Vec2 List::getItemPosition(int32_t index) const
{
    const DisplayObject* item = items[static_cast<size_t>(index)];
    return Vec2{item->x, item->y};
}

Vec2 List::getItemSize(int32_t index) const
{
    const DisplayObject* item = items[static_cast<size_t>(index)];
    return Vec2{item->width, item->height};
}

void List::onWindowOpened(Event*)
{
    // Only a modal window, seen by an enabled backdrop on either layer, ends the drag. Other
    // windows leave it running.
    const bool modalOpen = (layer2D != nullptr && layer2D->isBackdropEnabled()) ||
                           (topLayer != nullptr && topLayer->isBackdropEnabled());
    if (modalOpen && stopDragOnWindowOpen && dragging) {
        stopDragging();
        dispatchEvent(kDragEndedEvent);
    }
}

// Resets the drag state and may start a snap through onDragEnded, but does not send
// kDragEndedEvent. Callers send it afterwards, so listeners hear it when the snap scroll has
// already been requested.
void List::stopDragging()
{
    dragging = false;
    dragTouchId = -1;
    pageMoved = false;
    hideScrollBarsAfterDrag();
    onDragEnded();
}

void List::removeAllItems()
{
    setItems({});
    FocusManager& rows = layout->getFocusManager();
    // Emptying the rows leaves the focus manager's own records, so they are cleared and its
    // current position goes back to the origin for the next set of rows.
    rows.clear();
    rows.currentX = 0.0f;
    rows.currentY = 0.0f;
}

// Brings running scroll tweens to their end at once, so that a following layout starts from a
// settled content position instead of one a tween would still overwrite.
void List::finishContentTweens()
{
    for (Animation* tween : AnimationManager::getDefault().getAnimationsOf(layout)) {
        // Tweens are matched by the address of the field they drive, so tweens of other content
        // properties such as alpha keep running.
        if (tween->isStopping() || (tween->field != &layout->x && tween->field != &layout->y))
            continue;
        // With no delay left and elapsed equal to duration, applyValue writes the end value, even
        // for a tween that had not started yet.
        tween->delay = 0.0f;
        tween->elapsed = tween->duration;
        tween->stop();
        tween->applyValue();
        // The finish event is sent by hand because the tween was cut short here, and listeners
        // waiting for the end of the scroll still need it.
        if (EventDispatcher* events = tween->getDispatcher())
            events->dispatchEvent(Animation::kFinished, tween);
    }
}

// With releaseItem the list gives up the row by releasing it; without it the row is only detached
// and stays with the caller. An unknown item returns false but still causes a layout.
bool List::removeItem(DisplayObject* item, bool releaseItem)
{
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) {
        updateLayout();
        return false;
    }
    if (releaseItem)
        item->release(1);
    else
        item->removeFromParent();
    items.erase(std::find(items.begin(), items.end(), item));
    finishContentTweens();
    updateLayout();
    return true;
}

// Replaces all rows and scrolls back to the start. Depending on releaseRemovedItems, old rows
// missing from newItems are released. Entries are not checked for null or duplicates.
void List::setItems(const std::vector<DisplayObject*>& newItems)
{
    items.clear();
    const bool arranging = layout->autoArrange;
    // Automatic arranging is suspended so that the whole exchange costs one layout at the end
    // rather than one per row.
    layout->autoArrange = false;
    // A copy is needed, because removeAllChildren empties the child list before the old rows are
    // compared with the new ones.
    const std::vector<DisplayObject*> old = layout->getChildList();
    layout->removeAllChildren();
    // A row handed in again stays alive.
    if (releaseRemovedItems)
        for (DisplayObject* child : old)
            if (std::find(newItems.begin(), newItems.end(), child) == newItems.end())
                child->release(1);
    for (DisplayObject* item : newItems) {
        items.push_back(item);
        layout->addChild(item);
    }
    layout->autoArrange = arranging;
    updateLayout();
    scrollTo(0.0f, 0.0f, 0.0f);
}

// Pass relayout as false when adding many rows, then call updateLayout once. Until then the new
// rows have no arranged position and the scroll range does not include them. A null item is
// ignored and returned as null.
DisplayObject* List::addItem(DisplayObject* item, bool relayout)
{
    if (item == nullptr)
        return nullptr;
    item->setCulling(0, item->getCullGroup());
    items.push_back(item);
    if (relayout) {
        layout->addChild(item);
        updateLayout();
    } else {
        const bool arranging = layout->autoArrange;
        layout->autoArrange = false;
        layout->addChild(item);
        layout->autoArrange = arranging;
    }
    return item;
}

DisplayObject* List::insertItem(DisplayObject* item, int32_t index, bool relayout)
{
    // An index outside the current rows, negative ones included, appends instead of failing.
    if (index < 0 || index >= count())
        return addItem(item, relayout);
    if (item == nullptr)
        return nullptr;
    item->setCulling(0, item->getCullGroup());
    items.insert(items.begin() + index, item);
    if (relayout) {
        layout->addChildAt(item, index);
        updateLayout();
    } else {
        const bool arranging = layout->autoArrange;
        layout->autoArrange = false;
        layout->addChildAt(item, index);
        layout->autoArrange = arranging;
    }
    return item;
}

// newIndex counts the rows after the item has been taken out. With rows A, B, C, D, moving A to 2
// first leaves B, C, D and then gives B, C, A, D. The row is detached without a release, so it
// survives the move.
void List::moveItem(DisplayObject* item, int32_t newIndex)
{
    if (indexOfItem(item) < 0)
        return;
    removeItem(item, false);
    insertItem(item, newIndex, true);
}

int32_t List::indexOfItem(const DisplayObject* item) const
{
    const auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : static_cast<int32_t>(found - items.begin());
}

std::vector<DisplayObject*> List::getItems() const
{
    return items;
}

DisplayObject* List::getItem(int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return items[static_cast<size_t>(index)];
}

DisplayObject* List::findItemByName(const std::string& itemName) const
{
    for (DisplayObject* item : items)
        if (item->name == itemName)
            return item;
    return nullptr;
}

int32_t List::getItemCount() const
{
    return static_cast<int32_t>(items.size());
}

int32_t List::count() const
{
    return getItemCount();
}

bool List::hasItems() const
{
    return !items.empty();
}

// threshold is the distance a swipe must pass to move one row, and rearmDistance is how far it
// must go on before it can move another. duration is the scroll time of each step.
void List::enablePaging(float threshold, float rearmDistance, float duration)
{
    pagingEnabled = true;
    pagingThreshold = threshold;
    pagingRearmDistance = rearmDistance;
    pagingDuration = duration;
}

// Replaces the hard clip edge with a fade: rows partly outside the pane get an alpha equal to
// their visible share raised to exponent. An exponent of 1 fades linearly, and larger ones fade
// sooner.
void List::enableCulling(float exponent)
{
    clipContent = false;
    cullingEnabled = true;
    cullFadeExponent = exponent;
    updateItemVisibility();
}

// Switching this off also refreshes the rows, which sets their alpha back to 1 unless culling
// controls it.
void List::setHideOffscreenItems(bool on)
{
    hideOffscreenItems = on;
    updateItemVisibility();
}

void List::setContentClipping(bool on)
{
    layout->setClipping(on);
    // A content that has no clip rectangle yet gets one from the next clip update.
    clipContent = on;
}

void List::scrollToItemIndex(int32_t index, int32_t alignment, float duration)
{
    scrollToItem(items[static_cast<size_t>(index)], alignment, duration);
}

void List::scrollToItemNamed(const std::string& itemName, int32_t alignment, float duration)
{
    if (DisplayObject* item = findItemByName(itemName))
        scrollToItem(item, alignment, duration);
}

// Alignment codes are 0 top, 1 bottom and 6 centre for a vertical list, and 2 left, 3 right and 6
// centre for a horizontal one; -1 picks top or left. Other codes scroll to the row without a
// margin correction.
void List::scrollToItem(DisplayObject* item, int32_t alignment, float duration)
{
    if (item == nullptr)
        return;
    // Row y grows upwards while scrolling counts down from the content's top, hence the
    // subtraction. With a content height of 1000 and a row at y 700, 100 high, spacing 10 and
    // registrationY 0, this gives 190. In a pane 400 high with margin 10, alignment 0 asks for 180
    // and alignment 6 for 190 - 150 = 40.
    const float y0 = layout->height - item->y - item->height - spacing + item->registrationY;
    if (orientation == 0) {
        if (alignment == -1)
            alignment = 0;
        float toY = y0;
        if (alignment == 6)
            toY = y0 - 0.5f * (height - item->height);
        else if (alignment == 1)
            toY = y0 - (height - item->height - margin);
        else if (alignment == 0)
            toY = y0 - margin;
        scrollTo(item->x, toY, duration);
    } else if (orientation == 1) {
        if (alignment == -1)
            alignment = 2;
        float toX = item->x;
        if (alignment == 6)
            toX = item->x - 0.5f * (width - item->width);
        else if (alignment == 3)
            toX = item->x - (width - item->width - margin);
        else if (alignment == 2)
            toX = item->x - margin;
        scrollTo(toX, y0, duration);
    }
    // A fling must not carry the list past the row.
    momentumX = 0.0f;
    momentumY = 0.0f;
}

Layout* List::getContentLayout() const
{
    return layout;
}

float List::getInnerWidth() const
{
    return width - 2.0f * margin;
}

float List::getInnerHeight() const
{
    return height - 2.0f * margin;
}

FocusManager& List::getFocusManager()
{
    return layout->getFocusManager();
}

// Owns the alpha of every content child while it runs: a value set on a row elsewhere is
// overwritten. Culling takes precedence over hiding, and with both off the rows become opaque
// again.
void List::updateItemVisibility()
{
    if (layout == nullptr || (orientation != 0 && orientation != 1))
        return;
    const bool across = orientation == 1;
    for (DisplayObject* child : layout->getChildList()) {
        float shown = 1.0f;
        if (cullingEnabled) {
            // f is the smaller of the shares lying inside the two pane edges, at most 1. For a row
            // 100 wide with its left edge at -30 in a pane 400 wide the shares are 4.3 and 0.7, so
            // f is 0.7, and an exponent of 2 makes it 0.49. A row without size keeps 1, which
            // avoids a division by zero.
            float f = 1.0f;
            if (across) {
                const float w = child->width * child->scaleX;
                const float left = layout->x + child->x;
                if (w > 0.0f)
                    f = std::min({(width - left) / w, (left + w) / w, 1.0f});
            } else {
                const float h = child->height * child->scaleY;
                const float bottom = layout->y + child->y - child->registrationY;
                if (h > 0.0f)
                    f = std::min({(height - margin - bottom) / h, (bottom + h + margin) / h, 1.0f});
            }
            // A row wholly outside has a negative share. It must be clamped before pow, which
            // yields NaN for a negative base and a fractional exponent.
            f = std::max(0.0f, f);
            if (f != 1.0f && cullFadeExponent != 1.0f)
                f = std::pow(f, cullFadeExponent);
            shown = f;
        } else if (hideOffscreenItems) {
            const float near = across ? layout->x + child->x : layout->y + child->y;
            const float length = across ? child->width * child->scaleX : child->height * child->scaleY;
            const float extent = across ? width : height;
            // Hiding is all or nothing: a row that overlaps the pane at all stays fully visible.
            shown = near < extent && near + length > 0.0f ? 1.0f : 0.0f;
        }
        if (child->alpha != shown) {
            child->alpha = shown;
            appendCumulativeInvalidated(child);
        }
    }
}

void List::dispatchRow(int32_t index)
{
    // The event lives on the stack, so listeners must copy the index and not keep the event.
    DataEvent event(kRowEvent, this);
    event.intValues["index"] = index;
    dispatchEventObject(&event);
}

void List::onFocusMoved(Event* event)
{
    // The pane's own manager shares the name of this listener's slot.
    if (event != nullptr && event->target != &layout->getFocusManager()) {
        ScrollPane::onFocusMoved(event);
        return;
    }
    DisplayObject* focused = layout->getFocusManager().getFocused();
    if (focused == nullptr)
        return;
    // Focus may sit on a control inside a row, so the search climbs the parents until it meets a
    // listed row. Focus outside the rows ends at null and scrolls nothing.
    DisplayObject* row = focused;
    while (row != nullptr && indexOfItem(row) < 0)
        row = row->getParent();
    if (row == nullptr)
        return;
    scrollToItem(row, 6, kFocusScrollTime);
    if (pagingEnabled)
        dispatchRow(indexOfItem(row));
}

void List::setFocused(bool on)
{
    if (on == isFocused())
        return;
    UIComponent::setFocused(on);
    layout->setFocused(on);
}

// Must run after any change to rows, spacing, margin or orientation made without a layout. The
// Layout is arranged before ScrollPane::updateLayout, since the pane works from the arranged
// content size.
void List::updateLayout()
{
    if (layout == nullptr) {
        ScrollPane::updateLayout();
        return;
    }
    layout->direction = orientation == 1 ? 1 : 0;
    layout->margin = margin;
    layout->spacing = spacing;
    if (orientation == 0) {
        // The first row at the top.
        layout->flipCode = 9;
        // A single column is made at least as wide as the pane. With two or more items per row the
        // minimum is dropped and the items determine the width. The horizontal case does the same
        // with heights.
        layout->minWidth = layout->itemsPerRow >= 2 ? 0.0f : width;
        layout->minHeight = 0.0f;
    } else if (orientation == 1) {
        layout->flipCode = 8;
        layout->minHeight = layout->itemsPerColumn >= 2 ? 0.0f : height;
        layout->minWidth = 0.0f;
    }
    FocusManager& rows = layout->getFocusManager();
    // The focus holder is read before arranging so that it can be given back afterwards. If it no
    // longer accepts touches, the default takes over.
    DisplayObject* hadFocus = rows.getFocused();
    layout->arrange();
    if (hadFocus != nullptr && hadFocus->isTouchEnabled())
        rows.setFocus(hadFocus);
    else
        rows.focusDefault();
    // Only the axis across the list is locked. Both flags are rewritten here, so a lock set
    // elsewhere lasts only until the next layout.
    lockX = orientation == 0;
    lockY = orientation == 1;
    ScrollPane::updateLayout();
    if (hideOffscreenItems || cullingEnabled)
        updateItemVisibility();
}

void List::scrollTo(float toX, float toY, float duration)
{
    if (cullingEnabled && duration == 0.0f) {
        // Compared before the base call, which changes the scroll position. A jump refreshes the
        // fading at once through updateLayout, while an animated scroll is followed by tick.
        const bool moved = toX != scrollX || toY != scrollY;
        ScrollPane::scrollTo(toX, toY, duration);
        if (moved)
            updateLayout();
        return;
    }
    ScrollPane::scrollTo(toX, toY, duration);
}

void List::tick(Event* event)
{
    ScrollPane::tick(event);
    if ((hideOffscreenItems || cullingEnabled) && content != nullptr) {
        // Runs after the base tick so that this frame's movement is included. Resting content
        // skips the walk over all rows.
        if (content->x != lastContentX || content->y != lastContentY)
            updateItemVisibility();
        lastContentX = content->x;
        lastContentY = content->y;
    }
}

// Snaps to the nearest row when snapToItem is set. Orientations other than 0 and 1 leave each
// distance at kNoDistance, so nothing is chosen.
void List::onDragEnded()
{
    if (!snapToItem || items.empty())
        return;
    int32_t best = -1;
    float bestDistance = kNoDistance;
    for (size_t i = 0; i < items.size(); ++i) {
        const DisplayObject* row = items[i];
        float distance = kNoDistance;
        if (orientation == 0) {
            float candidate = layout->height - row->y - row->height - spacing;
            if (snapAlignment == 6)
                candidate -= (height - 2.0f * spacing - row->height) * 0.5f;
            else if (snapAlignment == 1)
                candidate -= height - 2.0f * spacing - row->height;
            distance = std::fabs(candidate - (layout->height + layout->y - row->height));
        } else if (orientation == 1) {
            float candidate = row->width - row->x - spacing;
            if (snapAlignment == 6)
                candidate -= (row->width + width - 2.0f * spacing) * 0.5f;
            else if (snapAlignment == 3)
                candidate -= row->width + width - 2.0f * spacing;
            distance = std::fabs(candidate - layout->x);
        }
        // The strict comparison lets the earlier row win a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    if (best >= 0)
        scrollToItemIndex(best, snapAlignment, kSnapTime);
}

// ---- paging ----------------------------------------------------------------------

// The next row not yet reached, as a scroll position along the axis.
int32_t List::nextRowForward() const
{
    // Returns the index of that row, or -1 at the end. The margin is subtracted because aligned
    // rows rest at their position less the margin: with rows at x 0, 100 and 200, margin 10 and
    // scroll 90, row 1 is already aligned (90 is not above 90), so row 2 is returned.
    const float s = orientation == 0 ? getScrollY() : getScrollX();
    for (size_t i = 0; i < items.size(); ++i) {
        const float p = orientation == 0 ? getMaxScrollY() - items[i]->y : items[i]->x;
        if (p - margin > s)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Searches from the last row down, so the closest row before the scroll position wins. With rows
// at x 0, 100 and 200 and scroll 90 it returns row 0. Returns -1 when nothing lies before it.
int32_t List::nextRowBackward() const
{
    const float s = orientation == 0 ? getScrollY() : getScrollX();
    for (size_t i = items.size(); i-- > 0;) {
        const float p = orientation == 0 ? getMaxScrollY() - items[i]->y : items[i]->x;
        if (p < s)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t List::pagingPress(InputEvent* input)
{
    // One finger drives the paging. Further presses are refused until its release, as is a press
    // outside the pane.
    if (dragging || !hitsPane(input->x, input->y))
        return 1;
    dragTouchId = input->code;
    dragging = true;
    pageMoved = false;
    reversing = false;
    pagingAnchorX = lastTouchX = pressX = input->x;
    pagingAnchorY = lastTouchY = pressY = input->y;
    dragStartScrollY = getScrollY();
    dragStartScrollX = getScrollX();
    showScrollBarsForDrag();
    dispatchEvent(kDragStartedEvent);
    return UIComponent::handleTouch(input);
}

// Moves at most one row and returns the signed distance travelled along the list's axis, which
// trackReversal needs next. The distance counts from the press point, or from the turning point
// while the finger is going back.
float List::pagingStep(const InputEvent* input)
{
    const float dx = input->x - (reversing ? pagingAnchorX : pressX);
    const float dy = input->y - (reversing ? pagingAnchorY : pressY);
    const float along = orientation == 0 ? dy : dx;
    // One step per stretch of movement: after a page, only a reversal or re-arming in
    // trackReversal allows another.
    if (pageMoved && !reversing)
        return along;
    int32_t row = -1;
    // The swipe must run more than three times as far along the axis as across it: 60 by 15
    // counts, 60 by 30 does not. A zero dx gives infinity and passes, and no movement at all gives
    // NaN and fails.
    if (orientation == 0 && std::fabs(dy / dx) > 3.0f) {
        if (dy > pagingThreshold)
            row = nextRowForward();
        else if (dy < -pagingThreshold)
            row = nextRowBackward();
    } else if (orientation == 1 && std::fabs(dx / dy) > 3.0f) {
        if (dx < -pagingThreshold)
            row = nextRowForward();
        else if (dx > pagingThreshold)
            row = nextRowBackward();
    }
    const bool locked = orientation == 0 ? lockY : lockX;
    if (row < 0 || row >= count() || locked)
        return along;
    pageMoved = true;
    scrollToItemIndex(row, pagingAlignment, pagingDuration);
    dispatchRow(row);
    if (reversing) {
        reversing = false;
        // The turning point becomes the new press point, so the distance for re-arming is measured
        // from where the finger turned.
        pressX = pagingAnchorX;
        pressY = pagingAnchorY;
    }
    return along;
}

void List::trackReversal(const InputEvent* input, float along)
{
    const bool vertical = orientation == 0;
    const float a = vertical ? input->y : input->x;
    const float lastA = vertical ? lastTouchY : lastTouchX;
    const float pressA = vertical ? pressY : pressX;
    // Turning means heading back towards the press point without having passed it. With a press at
    // 0, a last position of 80 and now 70, the anchor becomes 70; with a threshold of 40 the list
    // pages back once the finger is below 30.
    const bool turning = (lastA > a && pressA < a) || (lastA < a && pressA > a);
    if (turning) {
        if (!reversing) {
            pagingAnchorX = input->x;
            pagingAnchorY = input->y;
            reversing = true;
        }
    } else {
        if (reversing) {
            pagingAnchorX = pressX;
            pagingAnchorY = pressY;
            reversing = false;
        }
        // Going on in the same direction arms one more step.
        if (std::fabs(along) >= pagingRearmDistance) {
            pressX = input->x;
            pressY = input->y;
            if (!vertical) {
                pagingAnchorX = input->x;
                pagingAnchorY = input->y;
            }
            pageMoved = false;
        }
    }
    lastTouchX = input->x;
    lastTouchY = input->y;
}

// The paging anchors serve here as running totals of wheel movement, not as points. Small
// movements add up until the threshold is passed, then one row is paged and both totals restart at
// 0, even if there was no further row.
int32_t List::wheelPage(InputEvent* input)
{
    const float wx = kWheelStep * input->deltaX;
    const float wy = -kWheelStep * input->deltaY;
    int32_t row = -1;
    bool passed = false;
    if (orientation == 1) {
        // A horizontal list also follows an ordinary vertical wheel when there is no noticeable
        // sideways movement.
        const float a = std::fabs(wx) > 0.01f ? wx : wy;
        pagingAnchorX += a;
        pagingAnchorY += wy;
        const float s = getScrollX();
        if (pagingAnchorX < -pagingThreshold) {
            passed = true;
            for (size_t i = items.size(); i-- > 0;) {
                if (items[i]->x < s) {
                    row = static_cast<int32_t>(i);
                    break;
                }
            }
        } else if (pagingAnchorX > pagingThreshold) {
            passed = true;
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i]->x > s + margin + static_cast<float>(i) * spacing) {
                    row = static_cast<int32_t>(i);
                    break;
                }
            }
        }
    } else {
        pagingAnchorX += wx;
        pagingAnchorY += wy;
        // Rows are compared as scroll positions, as touch paging does.
        if (pagingAnchorY > pagingThreshold) {
            passed = true;
            row = nextRowForward();
        } else if (pagingAnchorY < -pagingThreshold) {
            passed = true;
            row = nextRowBackward();
        }
    }
    if (passed) {
        pagingAnchorX = 0.0f;
        pagingAnchorY = 0.0f;
        if (row >= 0) {
            scrollToItemIndex(row, pagingAlignment, pagingDuration);
            dispatchRow(row);
        }
    }
    return 0;
}

// With paging on, ScrollPane::handleTouch is bypassed, so the content does not follow the finger
// and moves only in steps.
int32_t List::handleTouch(InputEvent* input)
{
    if (input == nullptr || !isTouchEnabled())
        return 1;
    if (!pagingEnabled) {
        const int32_t result = ScrollPane::handleTouch(input);
        // Without clipping, rows outside the list's rectangle still take part.
        if (cullingEnabled && result == 1 && !hitsPane(input->x, input->y))
            return UIComponent::handleTouch(input);
        return result;
    }
    switch (input->phase) {
    case InputEvent::kPress:
        return pagingPress(input);
    case InputEvent::kTapRelease:
    case InputEvent::kRelease:
        // Checked before the hit test so that a finger lifted outside the pane still ends its
        // drag. Releases of other fingers leave the drag alone.
        if (dragging && input->code == dragTouchId) {
            stopDragging();
            dispatchEvent(kDragEndedEvent);
        }
        if (!hitsPane(input->x, input->y))
            return 1;
        break;
    case InputEvent::kMove:
        if (dragging && input->code == dragTouchId) {
            // pagingStep must come first: it measures against the press and anchor points that
            // trackReversal then moves for the next event.
            const float along = pagingStep(input);
            trackReversal(input, along);
        }
        break;
    case InputEvent::kWheel:
        // The hit test uses the current mouse position, not the coordinates of the wheel event.
        if (wheelPaging && currentMouse != nullptr && hitsPane(currentMouse->x, currentMouse->y))
            return wheelPage(input);
        break;
    default:
        break;
    }
    return UIComponent::handleTouch(input);
}
