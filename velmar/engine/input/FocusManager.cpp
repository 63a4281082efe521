/*
 * Moves a focus over a grid of components in answer to controller input and keeps one shared
 * cursor on the focused one. routeInput offers a record to the active managers from the front;
 * handleTouch turns it into a move, a step or a selection, and moveFocus finds the target that
 * setFocus then makes current. The focus and its cell are remembered while a manager is inactive
 * or no pad is connected; only the focused look is withheld. The manager list, cursor, key repeat
 * state and table of cells are shared by all managers, so a change of focus or activity ends in
 * refreshFocusCursor.
 */
#include "velmar/engine/input/FocusManager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/io/sound/SoundAPI.h"

std::list<FocusManager*> FocusManager::activeManagers;
DisplayObject* FocusManager::cursor = nullptr;
// Balance of show and hide calls. Below 1, handleTouch declines all input as well, so hiding the
// cursor also stops navigation.
int32_t FocusManager::cursorCounter = 1;
int32_t FocusManager::cursorEnabled = 1;
bool FocusManager::keyNavigation = false;
// Alignment codes as placeFocusCursor reads them: 6 is the middle on either axis, 3 the full width
// for x, 0 the full height for y.
int32_t FocusManager::defaultCursorAlignX = 6;
int32_t FocusManager::defaultCursorAlignY = 0;
int32_t FocusManager::defaultSelectButton = 0;
std::string FocusManager::moveSound;
int32_t FocusManager::repeatCount = 0;
float FocusManager::repeatDelay = 0.0f;

namespace {

// By object id, which is never reused; ids of dead objects are dropped by
// the managers that held them.
std::map<int32_t, FocusManager::FocusTraits>& traitsTable()
{
    static std::map<int32_t, FocusManager::FocusTraits> table;
    return table;
}

bool padConnected()
{
    return currentGamePad != nullptr && currentGamePad->isConnected(0);
}

bool isControllerPhase(int32_t phase)
{
    return phase >= InputEvent::kButtonDown && phase <= InputEvent::kStickMove;
}

void showFocusCursorLater(Event*)
{
    FocusManager::showFocusCursor();
}

}  // namespace

// Returns a copy, and an object without an entry reads the defaults without gaining one.
FocusManager::FocusTraits FocusManager::focusTraitsOf(const DisplayObject* object)
{
    if (object == nullptr)
        return FocusTraits();
    auto entry = traitsTable().find(object->getId());
    return entry == traitsTable().end() ? FocusTraits() : entry->second;
}

void FocusManager::setFocusCursorPlacement(DisplayObject* object, int32_t alignX, int32_t alignY, float offsetX,
                                           float offsetY)
{
    if (object == nullptr)
        return;
    // Creates the entry when there is none; the cell of an existing entry is kept.
    FocusTraits& traits = traitsTable()[object->getId()];
    traits.cursorAlignX = alignX;
    traits.cursorAlignY = alignY;
    traits.cursorOffsetX = offsetX;
    traits.cursorOffsetY = offsetY;
}

DisplayObject* FocusManager::getCursor()
{
    if (cursor == nullptr) {
        // Lives for the whole program, like the managers' shared state.
        cursor = new DisplayObject();
        cursor->setTouchEnabled(false);
    }
    return cursor;
}

FocusManager::FocusManager()
{
    className = "FocusManager";
    DisplayObject* shared = getCursor();
    shared->setTouchEnabled(false);
    // Every manager restarts the cursor's pulse.
    if (Animation* pulse = tweenScaleX(shared, 0, &shared->scaleX, true, 1.0f, 0.9f, 0.0f))
        pulse->setRepeatFrom(0, -1, 1.0f, 1.0f, 0.0f);
    if (Animation* pulse = tweenScaleY(shared, 0, &shared->scaleY, true, 1.0f, 0.9f, 0.0f))
        pulse->setRepeatFrom(0, -1, 1.0f, 1.0f, 0.0f);
    updateFocusVisibility(nullptr);
    if (currentGamePad != nullptr) {
        // Remembers the dispatcher it registered with, because currentGamePad may point elsewhere
        // by the time the destructor unregisters.
        setObjectReference(&listenedEvents, &currentGamePad->deviceEvents);
        listenedEvents->addEventListener(IGamePad::kConnectedEvent,
                                         FunctorWrapper(this, &FocusManager::updateFocusVisibility));
        listenedEvents->addEventListener(IGamePad::kDisconnectedEvent,
                                         FunctorWrapper(this, &FocusManager::updateFocusVisibility));
    }
}

FocusManager::~FocusManager()
{
    // Virtual calls in a destructor reach FocusManager's own versions, so an override in a derived
    // class does not run here.
    setFocus(nullptr);
    deactivate();
    // The routing walks the list: a dead manager must not stay in it.
    activeManagers.remove(this);
    if (listenedEvents != nullptr) {
        listenedEvents->removeEventListener(IGamePad::kConnectedEvent,
                                            FunctorWrapper(this, &FocusManager::updateFocusVisibility));
        listenedEvents->removeEventListener(IGamePad::kDisconnectedEvent,
                                            FunctorWrapper(this, &FocusManager::updateFocusVisibility));
    }
    for (DisplayObject* component : components)
        component->removePropertyListenersOf("deleted", this);
    components.clear();
}

int32_t FocusManager::getComponentCount() const
{
    return static_cast<int32_t>(components.size());
}

void FocusManager::activate(bool modalFlag, bool atBack)
{
    // A second call changes neither the modal flag nor the place in the list; deactivate first to
    // change them.
    if (active)
        return;
    active = true;
    modal = modalFlag;
    if (atBack)
        activeManagers.push_back(this);
    else
        activeManagers.push_front(this);
    if (focused != nullptr && padConnected())
        focused->setFocused(true);
    refreshFocusCursor();
    // Sent last, so listeners find the list, the focus and the cursor already up to date.
    dispatchEvent(kActivatedEvent);
}

void FocusManager::deactivate()
{
    if (!active)
        return;
    active = false;
    // Must precede the refresh, so that the cursor can pass to the next active manager. The
    // focused pointer is kept, and a later activate restores its look.
    activeManagers.remove(this);
    if (focused != nullptr)
        focused->setFocused(false);
    refreshFocusCursor();
    dispatchEvent(kDeactivatedEvent);
}

void FocusManager::addComponent(DisplayObject* component, int32_t cellX, int32_t cellY)
{
    if (component == nullptr)
        return;
    FocusTraits& traits = traitsTable()[component->getId()];
    // Compares with the old cell, so it has to run before the traits are overwritten: a focused
    // component that changes cell loses the focus first.
    if (component == focused && (traits.cellX != cellX || traits.cellY != cellY))
        setFocus(nullptr);
    // Adding the only component again counts as a fresh start for the bounds: moved from (4,4) to
    // (1,0), it gives x 1 to 1 and y 0 to 0 instead of stretching back to the old cell.
    const bool wasEmpty = components.empty() ||
                          (components.size() == 1 && components.front() == component);
    // Dropping first keeps a component in the list once, with one "deleted" listener, however
    // often it is added; it also moves to the end, which matters for ties in moveFocus.
    dropComponent(component);
    traits.cellX = cellX;
    traits.cellY = cellY;
    components.push_back(component);
    // A component that dies leaves the list at once.
    component->addPropertyListener("deleted", FunctorWrapper(this, &FocusManager::onComponentDeleted));
    const auto fx = static_cast<float>(cellX);
    const auto fy = static_cast<float>(cellY);
    if (wasEmpty) {
        minX = maxX = fx;
        minY = maxY = fy;
    } else {
        minX = std::min(minX, fx);
        maxX = std::max(maxX, fx);
        minY = std::min(minY, fy);
        maxY = std::max(maxY, fy);
    }
    if (focused == nullptr && component->isTouchEnabled()) {
        if (autoFocusFirst)
            setFocus(component);
        else if (refocusAtCurrentCell && fx == currentX && fy == currentY)
            setFocus(component);
    }
}

void FocusManager::dropComponent(DisplayObject* component)
{
    // A null or unregistered component finds no match and changes nothing.
    const auto end = std::remove(components.begin(), components.end(), component);
    if (end != components.end()) {
        components.erase(end, components.end());
        component->removePropertyListenersOf("deleted", this);
    }
}

void FocusManager::removeComponent(DisplayObject* component)
{
    dropComponent(component);
    minX = minY = maxX = maxY = 0.0f;
    for (DisplayObject* other : components) {
        const FocusTraits traits = focusTraitsOf(other);
        minX = std::min(minX, static_cast<float>(traits.cellX));
        maxX = std::max(maxX, static_cast<float>(traits.cellX));
        minY = std::min(minY, static_cast<float>(traits.cellY));
        maxY = std::max(maxY, static_cast<float>(traits.cellY));
    }
    // The current cell is still the removed component's, so the focus goes to the nearest one
    // left.
    if (component != nullptr && component == focused)
        focusDefault();
}

// Matches by id, which is all the listener is given. It returns right after the erase, since that
// invalidates the loop's iterators.
void FocusManager::onComponentDeleted(int32_t objectId)
{
    for (DisplayObject* component : components) {
        if (component->getId() == objectId) {
            components.erase(std::find(components.begin(), components.end(), component));
            traitsTable().erase(objectId);
            return;
        }
    }
}

void FocusManager::clear()
{
    // Leaves currentX and currentY alone, which lets addComponent refocus at the same cell later.
    setFocus(nullptr);
    for (DisplayObject* component : components)
        component->removePropertyListenersOf("deleted", this);
    components.clear();
    minX = minY = maxX = maxY = 0.0f;
}

void FocusManager::focusDefault()
{
    setFocus(nullptr);
    // A move of zero searches around the current cell with no direction filter; it finds nothing
    // when that cell lies outside the bounds.
    moveFocus(true, 0.0f, 0.0f);
}

void FocusManager::focusFirstCell()
{
    if (!focusCell(0, 0))
        focusDefault();
}

bool FocusManager::focusCell(int32_t cellX, int32_t cellY)
{
    for (DisplayObject* component : components) {
        const FocusTraits traits = focusTraitsOf(component);
        if (traits.cellX != cellX || traits.cellY != cellY)
            continue;
        // The first component at the cell decides; a disabled one ends the call with the current
        // cell unchanged.
        if (!component->isTouchEnabled())
            return false;
        setFocus(component);
        return true;
    }
    // An empty cell still becomes the current one although the call fails, so a component added
    // there later can take the focus.
    currentX = static_cast<float>(cellX);
    currentY = static_cast<float>(cellY);
    return false;
}

// Tries the exact neighbour cell first, then, with search, the component with the smallest column
// plus row distance from that cell. With components at (0,0), (2,0) and (1,3), a move right from
// (0,0) aims at the empty (1,0): (0,0) lies behind it, (2,0) is 1 away and (1,3) is 3 away, so
// (2,0) wins.
bool FocusManager::moveFocus(bool search, float dx, float dy)
{
    const float rdx = std::round(dx);
    const float rdy = std::round(dy);
    const float nx = currentX + rdx;
    const float ny = currentY + rdy;
    if (ny < minY || ny > maxY || nx < minX || nx > maxX)
        return false;
    bool moved = focusCell(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
    if (!moved) {
        if (!search)
            return false;
        DisplayObject* best = nullptr;
        int32_t bestDistance = 999999;
        for (DisplayObject* component : components) {
            const FocusTraits traits = focusTraitsOf(component);
            const auto cx = static_cast<float>(traits.cellX);
            const auto cy = static_cast<float>(traits.cellY);
            const auto ddy = static_cast<int32_t>(std::fabs(cy - ny));
            const auto ddx = static_cast<int32_t>(std::fabs(cx - nx));
            // A locked row holds sideways moves: with row 2 locked, a move right inside it cannot
            // end in row 3. Locked columns do the same for vertical moves.
            if (rdy == 0.0f && ddy > 0 && lockedRows.count(static_cast<int32_t>(ny)) != 0)
                continue;
            if (rdx == 0.0f && ddx > 0 && lockedColumns.count(static_cast<int32_t>(nx)) != 0)
                continue;
            const int32_t d = ddx + ddy;
            // A touch-enabled candidate always beats a best that is not; ties keep the earlier one.
            if (best == nullptr) {
                if (!(d < bestDistance))
                    continue;
            } else if (best->isTouchEnabled()) {
                if (!(d < bestDistance && component->isTouchEnabled()))
                    continue;
            }
            // Measured from the target cell, not the start, so the component the move leaves is
            // rejected too. A candidate level with the target cell passes.
            if ((rdx < 0.0f && cx > nx) || (rdx > 0.0f && cx < nx) || (rdy < 0.0f && cy > ny) ||
                (rdy > 0.0f && cy < ny))
                continue;
            best = component;
            bestDistance = d;
        }
        // The best is disabled only when no enabled candidate passed the filters.
        if (best == nullptr || !best->isTouchEnabled())
            return false;
        setFocus(best);
        moved = true;
    }
    // Reached for every successful move, focusDefault's included; a direct setFocus gives neither
    // sound nor event.
    if (!moveSound.empty())
        playSound(moveSound);
    dispatchEvent(kFocusMovedEvent);
    return true;
}

void FocusManager::setFocus(DisplayObject* component)
{
    // A released component is refused, and the old focus stays.
    if (component != nullptr && component->isReleased())
        return;
    // isFocused() is part of the test because a component can hold the focus without its look,
    // while the manager is inactive or no pad is connected; that case needs the full path below.
    if (component != nullptr && component == focused && component->isFocused()) {
        const FocusTraits traits = focusTraitsOf(component);
        currentX = static_cast<float>(traits.cellX);
        currentY = static_cast<float>(traits.cellY);
        refreshFocusCursor();
        return;
    }
    if (focused != nullptr) {
        DisplayObject* old = focused;
        // Cleared before the old component is told, so code that runs from its setFocused(false)
        // already sees no focus here.
        setObjectReference(&focused, static_cast<DisplayObject*>(nullptr));
        old->setFocused(false);
    }
    setObjectReference(&focused, component);
    if (component != nullptr) {
        const FocusTraits traits = focusTraitsOf(component);
        currentX = static_cast<float>(traits.cellX);
        currentY = static_cast<float>(traits.cellY);
        // Otherwise only the pointer is set; activate or updateFocusVisibility adds the look
        // later.
        if (active && padConnected())
            component->setFocused(true);
    }
    refreshFocusCursor();
}

// Runs when a pad comes or goes. It changes the look only, so the same component lights up again
// on reconnection.
void FocusManager::updateFocusVisibility(Event*)
{
    if (!active)
        return;
    if (padConnected()) {
        if (focused != nullptr && !focused->isFocused())
            focused->setFocused(true);
    } else if (focused != nullptr && focused->isFocused()) {
        focused->setFocused(false);
    }
    refreshFocusCursor();
}

// Lets a manager be a component of another one: gaining the focus activates it, non-modal, at the
// front of the list, and losing it deactivates it.
void FocusManager::setFocused(bool on)
{
    if (on == isFocused())
        return;
    DisplayObject::setFocused(on);
    if (on)
        activate(false, false);
    else
        deactivate();
}

int32_t FocusManager::handleDirection(InputEvent* input)
{
    // The delay runs down by one frame for each directional record, not by a clock, and those
    // records count as taken.
    if (repeatDelay > 0.0f) {
        repeatDelay -= frameSeconds;
        return 0;
    }
    const float threshold = input->code == kPadDPad ? 0.05f : 0.25f;
    float x = input->x;
    float y = input->y;
    if (std::fabs(x) <= threshold && std::fabs(y) <= threshold)
        return 0;
    // Only the stronger axis survives, and a tie goes to the vertical one: a stick at (0.6, -0.3)
    // becomes a move right, one at (0.5, 0.5) a move up.
    if (std::fabs(x) > std::fabs(y))
        y = 0.0f;
    else
        x = 0.0f;
    auto snap = [threshold](float v) { return v <= -threshold ? -1.0f : v >= threshold ? 1.0f : v; };
    x = snap(x);
    y = snap(y);
    // Stick up moves to a smaller row number.
    if (moveFocus(true, x, -y)) {
        ++repeatCount;
        // Holding a direction speeds up the repeat: the waits are 0.6, 0.3, then 0.2 seconds,
        // until the release resets the count in handleTouch.
        repeatDelay = 0.6f / static_cast<float>(repeatCount);
        return 0;
    }
    // At an edge a modal manager keeps the input; others let the next manager try it.
    return modal ? 0 : 1;
}

// Tries a column step, then a row step, then the cell at the lowest bounds; each attempt is made
// only when the one before fails.
bool FocusManager::stepThrough(int32_t stepX, int32_t stepY)
{
    if (moveFocus(true, static_cast<float>(stepX), 0.0f))
        return true;
    if (moveFocus(true, 0.0f, static_cast<float>(stepY)))
        return true;
    return focusCell(static_cast<int32_t>(minX), static_cast<int32_t>(minY));
}

// Returns 0 when the record is taken and 1 to pass it on, as routeInput expects.
int32_t FocusManager::handleTouch(InputEvent* input)
{
    if (input == nullptr || !active || cursorCounter < 1)
        return 1;
    const int32_t phase = input->phase;
    const int32_t code = input->code;
    const bool directional = code == kPadDPad || code == kPadLeftStick || code == kPadRightStick;
    if (phase == InputEvent::kButtonUp && directional) {
        // The repeat state is shared, so only the front manager resets it. The release is passed
        // on in either case.
        if (!activeManagers.empty() && activeManagers.front() == this) {
            repeatCount = 0;
            repeatDelay = 0.0f;
        }
        return 1;
    }
    if (phase != InputEvent::kButtonDown && phase != InputEvent::kStickMove)
        return 1;
    // Once nextButton is set, the D-pad and stick codes are no longer moves and are compared below
    // like ordinary buttons.
    if (nextButton == -1 && directional)
        return handleDirection(input);
    if (phase == InputEvent::kStickMove)
        return 1;
    const int32_t select = selectButton == -1 ? defaultSelectButton : selectButton;
    if (code == select) {
        // The focused component decides whether the press is taken; with no focus the event is
        // sent and the press travels on.
        if (focused != nullptr)
            return focused->activateFocused();
        dispatchEvent(kSelectEvent);
        return 1;
    }
    if (code == nextButton || code == nextButtonAlt) {
        if (repeatDelay > 0.0f)
            return 0;
        return (stepThrough(1, 1) || modal) ? 0 : 1;
    }
    if (code == previousButton) {
        if (repeatDelay > 0.0f)
            return 0;
        return (stepThrough(-1, -1) || modal) ? 0 : 1;
    }
    return 1;
}

// ---- the shared cursor -----------------------------------------------------------

bool FocusManager::navigationShown()
{
    return padConnected() || keyNavigation;
}

int32_t FocusManager::routeInput(InputEvent* input)
{
    if (input == nullptr)
        return 1;
    bool keys = keyNavigation;
    // Controller records without a pad come from keys, so they turn key navigation on and a
    // pointer press turns it off; other records leave it as it is.
    if (isControllerPhase(input->phase) && !padConnected())
        keys = true;
    else if (input->phase == InputEvent::kPress)
        keys = false;
    if (keys != keyNavigation) {
        keyNavigation = keys;
        refreshFocusCursor();
    }
    // A copy: a handler may activate or deactivate managers.
    const std::vector<FocusManager*> managers(activeManagers.begin(), activeManagers.end());
    for (FocusManager* manager : managers) {
        if (manager->handleTouch(input) == 0)
            return 0;
        // Tested after the manager had its turn: a modal one that declines still shields those
        // behind it, and the result stays 1.
        if (manager->isModal())
            break;
    }
    return 1;
}

void FocusManager::showFocusCursor()
{
    const int32_t before = cursorCounter;
    ++cursorCounter;
    // Fades in only when the count reaches 1 or more. After two hides (1, 0, -1) the first show
    // only returns it to 0, and the second brings the cursor back.
    if (before >= 0) {
        DisplayObject* shared = getCursor();
        tweenAlpha(shared, 2, &shared->alpha, true, 0.25f, 1.0f, 0.0f);
    }
}

void FocusManager::hideFocusCursor()
{
    --cursorCounter;
    if (cursorCounter <= 0) {
        DisplayObject* shared = getCursor();
        tweenAlpha(shared, 0, &shared->alpha, true, 0.0f, 0.0f, 0.0f);
    }
}

void FocusManager::hideFocusCursorFor(float seconds)
{
    // Overlapping calls nest, as each schedules one show for its own hide: with 1 and 3 seconds
    // started together, the cursor returns after 3.
    hideFocusCursor();
    // With an event, so the call reaches the Event* callback.
    scheduleCall(FunctorWrapper(&showFocusCursorLater), new Event(), seconds);
}

void FocusManager::refreshFocusCursor()
{
    DisplayObject* shared = getCursor();
    // Hidden first, so every early return below leaves no cursor. cursorCounter is not read here
    // because it acts through the alpha.
    shared->setVisible(0);
    if (cursorEnabled < 1 || !navigationShown())
        return;
    for (FocusManager* manager : activeManagers) {
        if (manager->active && manager->focused != nullptr) {
            shared->setVisible(1);
            placeFocusCursor(manager);
            return;
        }
        // A modal manager without a focus keeps the cursor off the managers behind it.
        if (manager->modal)
            return;
    }
}

void FocusManager::placeFocusCursor(FocusManager* manager)
{
    if (manager == nullptr || manager->focused == nullptr)
        return;
    DisplayObject* shared = getCursor();
    DisplayObject* target = manager->focused;
    shared->setRegistrationAlignment(6, 6, -1);
    const FocusTraits traits = focusTraitsOf(target);
    const int32_t ax = traits.cursorAlignX == -1 ? defaultCursorAlignX : traits.cursorAlignX;
    const int32_t ay = traits.cursorAlignY == -1 ? defaultCursorAlignY : traits.cursorAlignY;
    // With the defaults 6 and 0, a target 200 wide and 80 high gives the local point (100, 80).
    const float px = ax == 3 ? target->width : ax == 6 ? target->width / 2.0f : 0.0f;
    const float py = ay == 0 ? target->height : ay == 6 ? target->height / 2.0f : 0.0f;
    const Vec3 at = target->localToGlobal(Vec3{px, py, 0.0f});
    // The offsets are added after the conversion, so they are in global units and the target's own
    // scale does not affect them.
    shared->setPosition(at.x + traits.cursorOffsetX, at.y + traits.cursorOffsetY, at.z);
    if (DisplayObject* holder = shared->getParent())
        holder->setChildIndex(shared, holder->getNumChildren() - 1);
}
