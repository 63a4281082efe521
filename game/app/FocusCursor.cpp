/*
 * Keeps a border around the widget that holds the focus by working everything out again on a
 * global event, so nothing has to report a focus change. Each pass looks up the target, converts
 * its corners into the holder's space, sizes this object to the frame and then lays the four
 * strips from that size. With no target the frame is hidden and its old geometry stays as it was.
 */
#include "game/app/FocusCursor.h"

#include <algorithm>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Fill.h"

namespace {

constexpr int32_t kAfterUpdate = 15;

}  // namespace

DisplayObject* currentFocusTarget()
{
    if (FocusManager::cursorEnabled < 1 || !FocusManager::navigationShown())
        return nullptr;
    for (FocusManager* manager : FocusManager::activeManagers) {
        if (manager->isActive() && manager->getFocused() != nullptr)
            return manager->getFocused();
        // A modal manager without a focus ends the search, so a widget of a manager later in the
        // list is not framed behind it.
        if (manager->isModal())
            return nullptr;
    }
    return nullptr;
}

FocusCursor::FocusCursor()
{
    className = "FocusCursor";
    name = "focusCursor";
    setTouchEnabled(false);
    for (Fill*& strip : strips) {
        strip = new Fill(kColour, 1.0f, 1.0f, 1.0f);
        strip->setTouchEnabled(false);
        addChild(strip);
    }
    setVisible(0);
    addGlobalEventListener(kAfterUpdate, FunctorWrapper(this, &FocusCursor::onAfterUpdate));
}

FocusCursor::~FocusCursor()
{
    // Must name the same object and method as the registration, or the event would go on calling a
    // destroyed cursor.
    removeGlobalEventListener(kAfterUpdate, FunctorWrapper(this, &FocusCursor::onAfterUpdate));
}

void FocusCursor::onAfterUpdate(Event*)
{
    follow();
}

void FocusCursor::follow()
{
    DisplayObject* focused = currentFocusTarget();
    target = focused;
    if (focused == nullptr) {
        setVisible(0);
        return;
    }
    // The widget's corners on screen, then into the holder's space.
    const Vec3 a = focused->localToGlobal(Vec3{0.0f, 0.0f, 0.0f});
    const Vec3 b = focused->localToGlobal(Vec3{focused->width, focused->height, 0.0f});
    // Sorting the corners keeps low below high even where a transform flips an axis.
    Vec3 low{std::min(a.x, b.x), std::min(a.y, b.y), 0.0f};
    Vec3 high{std::max(a.x, b.x), std::max(a.y, b.y), 0.0f};
    if (DisplayObject* holder = getParent()) {
        low = holder->globalToLocal(false, low);
        high = holder->globalToLocal(false, high);
    }
    // The inset is 3 + 3 = 6 on each side, so a widget 100 wide in the holder's space gets a frame
    // 112 wide.
    const float inset = kMargin + kThickness;
    setPosition(low.x - inset, low.y - inset, 0.0f);
    width = high.x - low.x + 2.0f * inset;
    height = high.y - low.y + 2.0f * inset;
    appendDimensionsInvalidated(this);
    // Fades with the engine's cursor around window transitions.
    alpha = FocusManager::getCursor()->alpha;
    appendCumulativeInvalidated(this);
    placeStrips();
    setVisible(1);
    // Becoming the last child again on each pass keeps the frame above siblings added since.
    if (DisplayObject* holder = getParent())
        holder->setChildIndex(this, holder->getNumChildren() - 1);
}

void FocusCursor::placeStrips()
{
    const float t = kThickness;
    // The side strips start above the bottom one and stop below the top one, so corners are not
    // covered twice: a frame 52 high has sides of 52 - 6 = 46.
    const float rects[4][4] = {
        {0.0f, 0.0f, width, t},           // bottom
        {0.0f, height - t, width, t},     // top
        {0.0f, t, t, height - 2.0f * t},  // left
        {width - t, t, t, height - 2.0f * t},
    };
    for (int32_t i = 0; i < 4; ++i) {
        Fill* strip = strips[i];
        strip->setPosition(rects[i][0], rects[i][1], 0.0f);
        strip->width = std::max(0.0f, rects[i][2]);
        strip->height = std::max(0.0f, rects[i][3]);
        appendDimensionsInvalidated(strip);
    }
}
