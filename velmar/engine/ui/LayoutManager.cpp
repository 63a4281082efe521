#include "velmar/engine/ui/LayoutManager.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/Compression.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kAfterUpdate = 15;
constexpr int32_t kScreenResized = 21;
constexpr char kDeleted[] = "deleted";
constexpr char kOverlayName[] = "layoutManagerEditOverlay";
constexpr char kPromptName[] = "layoutPromptText";
constexpr char kPrompt[] = "Drag and arrange highlighted objects as you prefer.";
constexpr char kButtonFont[] = "Arial.ttf";

enum ButtonRole { kSaveRole, kCancelRole, kRevertRole };

// Goes by the reported class name, and the static_casts to TextField further down rely on it. A
// subclass reporting another name is measured as a plain object, by width and height.
bool isTextField(const DisplayObject* object)
{
    return object != nullptr && object->getClassName() == "TextField";
}

// Codes whose column matches a text field's horizontal alignment, so that
// its box width counts rather than its text width.
bool columnMatches(int32_t textAlignment, int32_t code)
{
    // A right-aligned field 200 wide with 80 of text, placed by code 2, counts as 200: its box
    // ends at the anchor's right edge and so does the text. Codes 9 and 10 belong to no column, so
    // the text width counts there.
    switch (textAlignment) {
    case TextField::kAlignLeft:
        return code == 0 || code == 3 || code == 6 || code == 11 || code == 14 || code == 16;
    case TextField::kAlignRight:
        return code == 2 || code == 5 || code == 8 || code == 13 || code == 15 || code == 18;
    case TextField::kAlignCentre:
        return code == 1 || code == 4 || code == 7 || code == 12 || code == 17;
    default:
        return false;
    }
}

void setAlpha(DisplayObject* object, float value)
{
    object->alpha = value;
    appendCumulativeInvalidated(object);
}

}  // namespace

// ---- life ---------------------------------------------------------------------------------

LayoutManager::LayoutManager(const std::string& layoutName, DisplayObject* layer)
{
    className = "LayoutManager";
    // Calls the base version directly, so that none of the mode work in LayoutManager::setState
    // runs on a half-built object.
    Object::setState(kNormal);
    // Reads the saved text while there are no entries yet. The text stays in layoutText, from
    // which each later registration takes its own position.
    setTarget(layoutName, layer);
    onScreenResize(nullptr);
    addGlobalEventListener(kAfterUpdate, FunctorWrapper(this, &LayoutManager::update));
    addGlobalEventListener(kScreenResized, FunctorWrapper(this, &LayoutManager::onScreenResize));
}

LayoutManager::~LayoutManager()
{
    // Live drag has no separate confirmation, so its result is kept on destruction; an arrangement
    // still open in the other mode is dropped unsaved. This must come before the entries go, since
    // saving walks them.
    if (getState() == kLiveDrag)
        saveLayout();
    // Leaves the edit mode while entries and bounds still exist. leaveArrange asks isEditableKey
    // which children were dimmed; with the entries gone it would brighten the editable ones too.
    setState(kNormal);
    unregisterAll();
    removeGlobalEventListener(kAfterUpdate, FunctorWrapper(this, &LayoutManager::update));
    removeGlobalEventListener(kScreenResized, FunctorWrapper(this, &LayoutManager::onScreenResize));
    while (!frames.empty())
        dropFrame(frames.begin()->first);
    setObjectReference(&touchShield, static_cast<Button*>(nullptr));
    setObjectReference(&saveButton, static_cast<Button*>(nullptr));
    setObjectReference(&cancelButton, static_cast<Button*>(nullptr));
    setObjectReference(&revertButton, static_cast<Button*>(nullptr));
    setObjectReference(&target, static_cast<DisplayObject*>(nullptr));
}

// With device code 3 and key "score" this gives "3.score.x" and "3.score.y". Positions saved under
// one device code are therefore not found under another.
std::string LayoutManager::positionKey(const std::string& key, bool forY)
{
    return std::to_string(deviceCode) + "." + key + (forY ? ".y" : ".x");
}

// ---- positions ----------------------------------------------------------------------------

Vec2 LayoutManager::getEntryPosition(LayoutEntry* entry)
{
    // Both coordinates must be set for the stored place to count. With storedX 120 and storedY
    // still -1000 the computed position is used for both axes.
    if (entry->storedX != LayoutEntry::kNotMoved && entry->storedY != LayoutEntry::kNotMoved)
        return Vec2{entry->storedX, entry->storedY};
    return computeAnchoredPosition(entry);
}

// Works out the place from the anchor's box, the component's own size and the alignment code,
// ignoring any stored position. bindPositionKeys depends on that to tell moved components from
// unmoved ones. A missing component gives a default Vec2; with neither anchor nor target the box
// is empty and the offsets alone remain.
Vec2 LayoutManager::computeAnchoredPosition(LayoutEntry* entry)
{
    if (entry == nullptr || entry->component == nullptr)
        return Vec2{};
    DisplayObject* component = entry->component;
    DisplayObject* anchor = entry->anchor != nullptr ? entry->anchor : target;
    const bool useScale = entry->sizeWithScale || entry->scaled;
    const int32_t code = entry->alignment;

    double ax = entry->offsetX;
    double ay = entry->offsetY;
    double aw = 0.0;
    double ah = 0.0;
    if (anchor != nullptr) {
        ax += anchor->x - anchor->registrationX;
        ay += anchor->y - anchor->registrationY;
        if (isTextField(anchor)) {
            auto* field = static_cast<TextField*>(anchor);
            aw = field->getTextWidth();
            ah = field->getTextHeight();
            // Centred text sits in the middle of its box, so the box width is what gives the right
            // centre and edges here; the text width would shift everything aligned to it.
            if (field->hAlignCode == TextField::kAlignCentre)
                aw = field->width * field->scaleX;
        } else {
            aw = anchor->width * anchor->scaleX;
            ah = anchor->height * anchor->scaleY;
        }
    }
    if (entry->scaled) {
        ax *= elementScale;
        ay *= elementScale;
    }

    double cw = component->width;
    double ch = component->height;
    if (isTextField(component)) {
        auto* field = static_cast<TextField*>(component);
        cw = columnMatches(field->hAlignCode, code) ? field->width : field->getTextWidth();
        ch = field->getTextHeight();
    }
    // Without either flag the component counts with its unscaled size, whatever its current scale.
    // The registration added at the end follows the same choice, so both must stay in step.
    if (useScale) {
        cw *= component->scaleX;
        ch *= component->scaleY;
    }

    double x = ax;
    double y = ay;
    // Codes 0 to 8 keep the component within the anchor's box, 11 to 18 put it outside an edge or
    // corner. Take an anchor at x 100, 200 wide, with offset 10 and a component 50 wide: ax is
    // 110, code 4 gives 110 + 100 - 25 = 185, code 5 gives 260, code 11 gives 60. An unknown code
    // acts like 6 and leaves the anchor's origin.
    switch (code) {
    case 0: y = ay + ah - ch; break;
    case 1: x = ax + aw / 2.0 - cw / 2.0; y = ay + ah - ch; break;
    case 2: x = ax + aw - cw; y = ay + ah - ch; break;
    case 3: y = ay + ah / 2.0 - ch / 2.0; break;
    case 4: x = ax + aw / 2.0 - cw / 2.0; y = ay + ah / 2.0 - ch / 2.0; break;
    case 5: x = ax + aw - cw; y = ay + ah / 2.0 - ch / 2.0; break;
    case 6: break;
    case 7: x = ax + aw / 2.0 - cw / 2.0; break;
    case 8: x = ax + aw - cw; break;
    case 9: break;
    case 10: x = ax + aw; y = ay + ah; break;
    case 11: x = ax - cw; y = ay + ah; break;
    case 12: x = ax + aw / 2.0 - cw / 2.0; y = ay + ah; break;
    case 13: x = ax + aw; y = ay + ah; break;
    case 14: x = ax - cw; y = ay + ah / 2.0 - ch / 2.0; break;
    case 15: x = ax + aw; y = ay + ah / 2.0 - ch / 2.0; break;
    case 16: x = ax - cw; y = ay - ch; break;
    case 17: x = ax + aw / 2.0 - cw / 2.0; y = ay - ch; break;
    case 18: x = ax + aw; y = ay - ch; break;
    default: break;
    }
    // A mirrored component is drawn leftwards from its x.
    if ((code == 2 || code == 5 || code == 8) && component->scaleX < 0.0f)
        x += cw;
    // The results so far are for the corner of the component's box, while its x and y refer to its
    // registration point. In the example, a registration of 25 turns 185 into 210.
    if (entry->addRegistration) {
        x += component->registrationX * (useScale ? component->scaleX : 1.0f);
        y += component->registrationY * (useScale ? component->scaleY : 1.0f);
    }
    return Vec2{static_cast<float>(x), static_cast<float>(y)};
}

// Compares floats exactly, which works because the snapshot holds copies of the same fields: an
// untouched component compares equal. The anchor's own geometry is not part of it, so a change
// there is noticed here only if the anchor is registered as well.
bool LayoutManager::isEntryMoved(LayoutEntry* entry)
{
    if (entry == nullptr || entry->component == nullptr)
        return false;
    const DisplayObject* c = entry->component;
    const float now[6] = {c->x, c->y, c->width, c->height, entry->offsetX, entry->offsetY};
    for (int i = 0; i < 6; ++i)
        if (now[i] != entry->snapshot[i])
            return true;
    return false;
}

void LayoutManager::storeEntryState(LayoutEntry* entry)
{
    if (entry == nullptr || entry->component == nullptr)
        return;
    const DisplayObject* c = entry->component;
    const float now[6] = {c->x, c->y, c->width, c->height, entry->offsetX, entry->offsetY};
    for (int i = 0; i < 6; ++i)
        entry->snapshot[i] = now[i];
}

// ---- registration -------------------------------------------------------------------------

void LayoutManager::onComponentDeleted(int32_t objectId)
{
    // Every key it was registered under: none may keep pointing at it.
    for (auto it = entries.begin(); it != entries.end();) {
        // Matches by the id noted at registration, because the object itself is already being
        // destroyed and its fields must not be read.
        if (it->second->componentId != objectId) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the map node that holds the key; dropFrame still
        // needs it afterwards.
        const std::string key = it->first;
        LayoutEntry* entry = it->second;
        it = entries.erase(it);
        // The component is going: nothing of it may be touched any more.
        entry->component = nullptr;
        deleteEntry(entry);
        dropFrame(key);
    }
}

// One listener serves an object both as anchor and as frame, for any number of entries, so it is
// removed only when the last use is gone. The caller must clear its own pointer to the helper
// first; otherwise the search finds that use and the listener stays.
void LayoutManager::forgetHelper(DisplayObject* helper)
{
    if (helper == nullptr)
        return;
    for (const auto& [key, entry] : entries)
        if (entry->anchor == helper)
            return;
    for (const auto& [key, frame] : frames)
        if (frame.button == helper)
            return;
    helper->removePropertyListener(kDeleted, FunctorWrapper(this, &LayoutManager::onHelperDeleted));
}

void LayoutManager::setAnchor(LayoutEntry* entry, DisplayObject* anchor)
{
    DisplayObject* old = entry->anchor;
    entry->anchor = anchor;
    entry->anchorId = anchor != nullptr ? anchor->getId() : 0;
    // Runs after the new pointer is in place, so that this entry no longer counts as a user of the
    // old anchor.
    if (old != anchor)
        forgetHelper(old);
    if (anchor != nullptr) {
        const FunctorWrapper onDeleted(this, &LayoutManager::onHelperDeleted);
        // Removing before adding leaves a single listener, even when several entries share the
        // anchor or the same one is set again.
        anchor->removePropertyListener(kDeleted, onDeleted);
        anchor->addPropertyListener(kDeleted, onDeleted);
    }
}

void LayoutManager::onHelperDeleted(int32_t objectId)
{
    // Nothing of the dying object may be touched: only the pointers go.
    for (const auto& [key, entry] : entries) {
        if (entry->anchor != nullptr && entry->anchorId == objectId) {
            entry->anchor = nullptr;
            entry->anchorId = 0;
        }
    }
    // A dying frame is only taken out of the map. Going through dropFrame would release it a
    // second time.
    for (auto it = frames.begin(); it != frames.end();) {
        if (it->second.id == objectId)
            it = frames.erase(it);
        else
            ++it;
    }
}

// The entry must already be out of the map, or the map would keep a dangling pointer. Its anchor
// and component are cleared before the searches for other users, and the component's listener goes
// only when no other key holds the same component.
void LayoutManager::deleteEntry(LayoutEntry* entry)
{
    if (entry == nullptr)
        return;
    DisplayObject* anchor = entry->anchor;
    entry->anchor = nullptr;
    forgetHelper(anchor);
    DisplayObject* component = entry->component;
    entry->component = nullptr;
    if (component != nullptr) {
        bool heldElsewhere = false;
        for (const auto& [key, other] : entries)
            heldElsewhere = heldElsewhere || other->component == component;
        if (!heldElsewhere)
            component->removePropertyListener(kDeleted, FunctorWrapper(this, &LayoutManager::onComponentDeleted));
    }
    delete entry;
}

void LayoutManager::dropFrame(const std::string& keyRef)
{
    // Callers pass the key of the first map node, which the erase below destroys, so the text is
    // copied first.
    const std::string key = keyRef;
    auto it = frames.find(key);
    if (it == frames.end())
        return;
    Button* frame = it->second.button;
    // Taken out of the map before forgetHelper looks for remaining users, so that the listener is
    // removed before the release and onHelperDeleted does not run for this frame, unless an entry
    // also uses it as anchor.
    frames.erase(it);
    if (frame == nullptr)
        return;
    forgetHelper(frame);
    // A left-over handle would catch touches over an empty place.
    frame->release(1);
}

LayoutEntry* LayoutManager::registerComponent(DisplayObject* component, const std::string& key, int32_t alignment,
                                              bool sizeWithScale, float offsetX, float offsetY, float tweenDuration)
{
    // The present target is stored in the entry as its anchor. A later setTarget does not change
    // entries that already exist.
    return registerComponentOn(component, key, target, alignment, sizeWithScale, offsetX, offsetY, tweenDuration);
}

LayoutEntry* LayoutManager::registerComponentOn(DisplayObject* component, const std::string& key,
                                                DisplayObject* anchor, int32_t alignment, bool sizeWithScale,
                                                float offsetX, float offsetY, float tweenDuration)
{
    if (component == nullptr)
        return nullptr;
    // The name is how other methods get from an object to its entry: layoutAll follows anchors by
    // it, and the edit bounds are kept under it. A component registered under a second key carries
    // the later name, so unregisterComponent then removes that key.
    component->name = key;
    LayoutEntry* entry = nullptr;
    auto found = entries.find(key);
    // A known key reuses its entry, so pointers handed out earlier stay valid and its scaled flag
    // is kept. The former component loses its listener only if it is really replaced and no other
    // key holds it.
    if (found != entries.end()) {
        entry = found->second;
        DisplayObject* previous = entry->component;
        entry->component = nullptr;
        bool heldElsewhere = false;
        for (const auto& [otherKey, other] : entries)
            heldElsewhere = heldElsewhere || other->component == previous;
        if (previous != nullptr && previous != component && !heldElsewhere)
            previous->removePropertyListener(kDeleted, FunctorWrapper(this, &LayoutManager::onComponentDeleted));
    } else {
        entry = new LayoutEntry();
        entry->addRegistration = true;
        entry->scaled = scaleAll;
    }
    entry->key = key;
    entry->component = component;
    setAnchor(entry, anchor);
    entry->componentId = component->getId();
    entry->alignment = alignment;
    entry->sizeWithScale = sizeWithScale;
    entry->offsetX = offsetX;
    entry->offsetY = offsetY;
    // Forgets any place held for the former component before loadPositionKeys looks the key up in
    // the saved text again.
    entry->storedX = LayoutEntry::kNotMoved;
    entry->storedY = LayoutEntry::kNotMoved;
    entry->baseScaleX = component->scaleX;
    entry->baseScaleY = component->scaleY;
    const FunctorWrapper onDeleted(this, &LayoutManager::onComponentDeleted);
    component->removePropertyListener(kDeleted, onDeleted);
    component->addPropertyListener(kDeleted, onDeleted);
    storeEntryState(entry);
    entries[key] = entry;
    // A new entry or anchor may close or open a ring of anchors, so a ring may be reported once
    // more.
    reportedCycles.clear();
    loadPositionKeys(entry);
    layoutAll();
    // Set after the layout, so that a new entry, whose duration is still 0, appears at its place
    // at once and glides only on later changes.
    entry->tweenDuration = tweenDuration;
    return entry;
}

void LayoutManager::unregisterComponent(DisplayObject* component)
{
    if (component != nullptr)
        unregisterKey(std::string(component->name));
}

bool LayoutManager::unregisterKey(const std::string& keyRef)
{
    // The caller's text may be the key of the map node erased below.
    const std::string key = keyRef;
    auto it = entries.find(key);
    if (it == entries.end())
        return false;
    LayoutEntry* entry = it->second;
    entries.erase(it);
    deleteEntry(entry);
    editBounds.erase(key);
    dropFrame(key);
    return true;
}

void LayoutManager::detachKey(const std::string& keyRef)
{
    const std::string key = keyRef;
    if (entries.count(key) == 0)
        return;
    // Releasing the child may destroy it, and then onComponentDeleted has already removed the
    // entry; unregisterKey finds nothing and returns false. A component that is not a child of the
    // target is only unregistered.
    if (target != nullptr)
        if (DisplayObject* child = target->getChildByName(key))
            target->removeChildAndRelease(child);
    unregisterKey(key);
}

void LayoutManager::unregisterAll()
{
    while (!entries.empty())
        unregisterKey(entries.begin()->first);
}

void LayoutManager::detachAll()
{
    while (!entries.empty()) {
        const std::string key = entries.begin()->first;
        detachKey(key);
        // A key whose entry survived detaching would loop forever.
        if (entries.count(key) != 0)
            unregisterKey(key);
    }
}

LayoutEntry* LayoutManager::getEntry(const std::string& key) const
{
    auto it = entries.find(key);
    return it != entries.end() ? it->second : nullptr;
}

DisplayObject* LayoutManager::getComponent(const std::string& key) const
{
    LayoutEntry* entry = getEntry(key);
    return entry != nullptr ? entry->component : nullptr;
}

Button* LayoutManager::getFrame(const std::string& key) const
{
    auto it = frames.find(key);
    return it != frames.end() ? it->second.button : nullptr;
}

// Bounds can outlive their component, since onComponentDeleted leaves them in place, so both are
// checked. Callers rely on a true result to use the entry's component without a null test.
bool LayoutManager::isEditableKey(const std::string& key) const
{
    return editBounds.count(key) != 0 && getComponent(key) != nullptr;
}

Vec2 LayoutManager::getComputedPosition(const std::string& key)
{
    LayoutEntry* entry = getEntry(key);
    return entry != nullptr ? computeAnchoredPosition(entry) : Vec2{};
}

bool LayoutManager::hasEditableKeys() const
{
    return !editBounds.empty();
}

// ---- edit bounds, looks and fades ------------------------------------------------------------

void LayoutManager::setEditBounds(DisplayObject* component, float left, float bottom, float right, float top)
{
    if (component == nullptr)
        return;
    // Edges become a corner and a size: left 10, right 110, bottom 20 and top 60 are kept as 10,
    // 20, 100, 40. They are filed under the component's name, so register it first, as
    // registration sets that name.
    editBounds[component->name] = AnchoredRect(left, bottom, right - left, top - bottom);
    if (getState() == kLiveDrag)
        enableDragging(component);
}

void LayoutManager::setEditBoundsForKey(const std::string& key, float left, float bottom, float right, float top)
{
    if (DisplayObject* component = getComponent(key))
        setEditBounds(component, left, bottom, right, top);
}

void LayoutManager::clearEditBounds(DisplayObject* component)
{
    if (component != nullptr)
        clearEditBoundsForKey(component->name);
}

// Nothing moves yet: the snapshot does not cover stored positions, so the component returns to its
// computed place only at the next layoutAll or applyEntry.
void LayoutManager::clearEditBoundsForKey(const std::string& key)
{
    editBounds.erase(key);
    if (LayoutEntry* entry = getEntry(key)) {
        entry->storedX = LayoutEntry::kNotMoved;
        entry->storedY = LayoutEntry::kNotMoved;
    }
}

void LayoutManager::copyStoredPosition(const std::string& toKey, const std::string& fromKey)
{
    LayoutEntry* to = getEntry(toKey);
    LayoutEntry* from = getEntry(fromKey);
    if (to == nullptr || from == nullptr)
        return;
    // An unmoved source passes on kNotMoved as well, which sends the other entry back to its own
    // computed place rather than to the source's.
    to->storedX = from->storedX;
    to->storedY = from->storedY;
    applyEntry(toKey);
}

void LayoutManager::enableComponent(DisplayObject* component, float newAlpha)
{
    if (component == nullptr)
        return;
    component->setTouchEnabled(true);
    // A negative value means leave the alpha alone; 0 is a real value and makes the component
    // invisible.
    if (newAlpha >= 0.0f)
        setAlpha(component, newAlpha);
}

void LayoutManager::enableAll(float newAlpha)
{
    for (const auto& [key, entry] : entries)
        enableComponent(entry->component, newAlpha);
}

void LayoutManager::disableComponent(DisplayObject* component, float newAlpha)
{
    if (component == nullptr)
        return;
    component->setTouchEnabled(false);
    if (newAlpha >= 0.0f)
        setAlpha(component, newAlpha);
}

void LayoutManager::disableAll(float newAlpha)
{
    for (const auto& [key, entry] : entries)
        disableComponent(entry->component, newAlpha);
}

void LayoutManager::scaleAllEntries()
{
    // Remembered for entries registered later, which take their scaled flag from it. No layout
    // runs here, so existing components change size when they are next placed.
    scaleAll = true;
    for (const auto& [key, entry] : entries)
        entry->scaled = true;
}

void LayoutManager::fade(DisplayObject* component, float duration, float to)
{
    if (component == nullptr)
        return;
    if (duration == 0.0f)
        setAlpha(component, to);
    else
        tweenAlpha(component, 0, &component->alpha, true, duration, to, 0.0f);
}

void LayoutManager::fadeInComponent(DisplayObject* component, float duration)
{
    fade(component, duration, 1.0f);
}

void LayoutManager::fadeInKey(const std::string& key, float duration)
{
    fadeInComponent(getComponent(key), duration);
}

void LayoutManager::fadeInAll(float duration)
{
    for (const auto& [key, entry] : entries)
        fadeInComponent(entry->component, duration);
}

void LayoutManager::fadeOutComponent(DisplayObject* component, float duration)
{
    fade(component, duration, 0.0f);
}

void LayoutManager::fadeOutKey(const std::string& key, float duration)
{
    fadeOutComponent(getComponent(key), duration);
}

void LayoutManager::fadeOutAll(float duration)
{
    for (const auto& [key, entry] : entries)
        fadeOutComponent(entry->component, duration);
}

// ---- placing ------------------------------------------------------------------------------------

void LayoutManager::placeEntry(LayoutEntry* entry)
{
    DisplayObject* component = entry->component;
    if (component == nullptr)
        return;
    // Always starts from the scale noted at registration. With base 1 and elementScale 2 each pass
    // gives 2; starting from the current scale would double it every time. The scale is set before
    // the position because computeAnchoredPosition reads it.
    if (entry->scaled)
        component->setScale(entry->baseScaleX * elementScale, entry->baseScaleY * elementScale, component->scaleZ);
    // Code 9 stretches the component to the anchor's unscaled size, replacing the scale set above:
    // an anchor 800 wide and a component 200 wide give a scaleX of 4.
    if (entry->alignment == 9) {
        DisplayObject* anchor = entry->anchor != nullptr ? entry->anchor : target;
        // Nothing to stretch from a component without a size.
        if (anchor != nullptr && component->width > 0.0f && component->height > 0.0f)
            component->setScale(anchor->width / component->width, anchor->height / component->height,
                                component->scaleZ);
    }
    const Vec2 place = getEntryPosition(entry);
    if (entry->tweenDuration > 0.0f) {
        tweenX(component, 2, &component->x, true, entry->tweenDuration, place.x, 0.0f);
        tweenY(component, 2, &component->y, true, entry->tweenDuration, place.y, 0.0f);
    } else {
        component->setPosition(place.x, place.y, 0.0f);
    }
}

// Places each entry after the entries it is anchored to, because a position is computed from where
// the anchor stands at that moment. The map's key order says nothing about that, so a chain is
// built for every entry not yet placed.
void LayoutManager::layoutAll()
{
    if (target == nullptr)
        return;
    std::set<std::string> placed;
    for (const auto& [key, first] : entries) {
        if (placed.count(key) != 0)
            continue;
        std::vector<LayoutEntry*> chain{first};
        std::set<std::string> inChain{key};
        LayoutEntry* current = first;
        // Walks up from the entry and inserts each anchor at the front: C on B on A yields A, B,
        // C. The walk ends at the target, at an anchor whose name is no key, or at a ring. Members
        // placed by an earlier chain are placed again.
        while (current->anchor != nullptr && current->anchor != target) {
            auto anchorEntry = entries.find(current->anchor->name);
            if (anchorEntry == entries.end())
                break;
            // Without this test a ring of anchors would never end the walk. The members gathered
            // so far are still placed, and the message is logged once per key until the next
            // registration, not on each layout.
            if (inChain.count(anchorEntry->first) != 0) {
                if (reportedCycles.insert(key).second)
                    logError(__FILE__, __func__, __LINE__, "layout \"%s\": the anchors of \"%s\" lead back to \"%s\"",
                             name.c_str(), key.c_str(), anchorEntry->first.c_str());
                break;
            }
            inChain.insert(anchorEntry->first);
            chain.insert(chain.begin(), anchorEntry->second);
            current = anchorEntry->second;
        }
        for (LayoutEntry* member : chain) {
            placeEntry(member);
            placed.insert(member->key);
        }
    }
    // Frames follow their components here, the reverse of update in arrange mode. Without it a
    // revert during arranging would be undone, as the next update would copy the frames' old
    // positions back.
    for (const auto& [key, frame] : frames) {
        DisplayObject* component = getComponent(key);
        if (frame.button != nullptr && component != nullptr)
            frame.button->setPosition(component->x, component->y, component->z);
    }
}

void LayoutManager::applyEntry(const std::string& key)
{
    if (LayoutEntry* entry = getEntry(key))
        placeEntry(entry);
}

void LayoutManager::update(Event*)
{
    const int16_t state = getState();
    // Laying out now would pull the dragged component back to its stored or computed place.
    if (state == kLiveDrag)
        return;
    if (state == kArrange) {
        for (const auto& [key, frame] : frames) {
            DisplayObject* component = getComponent(key);
            if (frame.button != nullptr && component != nullptr)
                component->setPosition(frame.button->x, frame.button->y, component->z);
        }
        return;
    }
    if (entries.empty())
        return;
    bool moved = false;
    for (const auto& [key, entry] : entries) {
        // Once one entry has moved the comparison is skipped, but the loop goes on, since every
        // snapshot must still be refreshed.
        if (!moved)
            moved = isEntryMoved(entry);
        storeEntryState(entry);
    }
    // The snapshots were taken before this layout, so components it moves count as changed at the
    // next update and cause another pass. That stops once a pass leaves everything where it was.
    if (moved)
        layoutAll();
}

void LayoutManager::onScreenResize(Event*)
{
    // Only the two root layers are stretched to the screen; any other target keeps its own size,
    // though its entries are still laid out.
    if (target != nullptr && (target == static_cast<DisplayObject*>(layer2D) ||
                              target == static_cast<DisplayObject*>(topLayer))) {
        if (auto* layer = dynamic_cast<Layer*>(target)) {
            layer->setSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
        } else {
            target->width = screenMetrics.screenWidth;
            target->height = screenMetrics.screenHeight;
        }
    }
    // A screenScale of 0.8 gives an elementScale of 2, and 2 gives 0.8. Other device classes keep
    // the value they have, and the test for a positive scale avoids dividing by zero.
    if (deviceClass == 2 && screenScale > 0.0f)
        elementScale = 1.6f / screenScale;
    layoutAll();
}

// ---- target and the edit buttons ----------------------------------------------------------------

void LayoutManager::setTarget(const std::string& layoutName, DisplayObject* layer)
{
    name = layoutName;
    setObjectReference(&target, layer != nullptr ? layer : static_cast<DisplayObject*>(layer2D));
    // A layout without a name is neither loaded nor saved.
    if (!layoutName.empty())
        loadLayout();
}

void LayoutManager::placeButton(Button* button, int32_t role)
{
    const float sw = screenMetrics.screenWidth;
    const float sh = screenMetrics.screenHeight;
    const float bw = button->width;
    const float bh = button->height;
    const float rx = button->registrationX;
    const float ry = button->registrationY;
    // Centres the button on the screen, which is where Cancel stays. With a screen 600 high,
    // buttons 40 high, no registration and a spacing of 10, Cancel gets y 280, Save 330 and Revert
    // 230.
    float by = ry + sh / 2.0f - bh / 2.0f;
    if (role == kSaveRole)
        by = ry + sh / 2.0f + bh / 2.0f + buttonSpacing;
    else if (role == kRevertRole)
        by = ry + sh / 2.0f - (cancelButton != nullptr ? cancelButton->height : 0.0f) / 2.0f - bh - buttonSpacing;
    button->setPosition(rx + (sw - bw) / 2.0f, by, button->z);
}

Button* LayoutManager::replaceButton(Button** slot, Button* button, void (LayoutManager::*handler)(Event*),
                                     int32_t role)
{
    // The old button loses its handler and its slot before the release, so nothing here refers to
    // it afterwards. Passing the same button again skips this, and passing null just empties the
    // slot.
    if (*slot != nullptr && *slot != button) {
        Button* old = *slot;
        old->removeEventListener(kButtonClick, FunctorWrapper(this, handler));
        setObjectReference(slot, static_cast<Button*>(nullptr));
        old->release(1);
    }
    setObjectReference(slot, button);
    if (button == nullptr)
        return nullptr;
    setAlpha(button, 0.0f);
    button->removeEventListener(kButtonClick, FunctorWrapper(this, handler));
    button->addEventListener(kButtonClick, FunctorWrapper(this, handler));
    // A button at exactly 0, 0 is taken as not positioned by the caller; any other position is
    // respected.
    if (button->x == 0.0f && button->y == 0.0f)
        placeButton(button, role);
    if (target != nullptr)
        target->addChild(button);
    return button;
}

void LayoutManager::setSaveButton(Button* button)
{
    replaceButton(&saveButton, button, &LayoutManager::onSaveClicked, kSaveRole);
}

void LayoutManager::setCancelButton(Button* button)
{
    replaceButton(&cancelButton, button, &LayoutManager::onCancelClicked, kCancelRole);
}

void LayoutManager::setRevertButton(Button* button)
{
    replaceButton(&revertButton, button, &LayoutManager::onRevertClicked, kRevertRole);
}

void LayoutManager::onSaveClicked(Event*)
{
    // Saves before leaving the mode, because saving reads the components' current positions. Once
    // the state is normal, the next update may lay out from the stored values and lose the
    // arrangement. The event goes out last, when listeners find the normal state.
    saveLayout();
    setState(kNormal);
    dispatchEvent(kLayoutChangedEvent);
}

void LayoutManager::onCancelClicked(Event*)
{
    loadLayout();
    setState(kNormal);
    dispatchEvent(kLayoutChangedEvent);
}

void LayoutManager::onRevertClicked(Event*)
{
    resetLayout();
}

// ---- saving and loading -------------------------------------------------------------------------

void LayoutManager::bindPositionKeys()
{
    // The bindings use addresses inside the entries, so earlier ones are cleared before any text
    // is read or written; one of them may belong to an entry deleted since.
    clearProperties();
    for (const auto& [key, entry] : entries) {
        if (!isEditableKey(key))
            continue;
        DisplayObject* component = entry->component;
        const Vec2 computed = computeAnchoredPosition(entry);
        // A component exactly at its computed place gets no keys, so the text written by
        // saveLayout holds only the moved ones.
        if (component->x == computed.x && component->y == computed.y)
            continue;
        bindFloatProperty(positionKey(key, false), &entry->storedX, component->x, true, false);
        bindFloatProperty(positionKey(key, true), &entry->storedY, component->y, true, false);
    }
}

// Runs during registration, when bounds for the key may not have been set yet, so unlike
// bindPositionKeys it does not ask whether the key is editable. Text that fails the check leaves
// the entry unmoved.
void LayoutManager::loadPositionKeys(LayoutEntry* entry)
{
    if (layoutText.empty() || entry == nullptr)
        return;
    clearProperties();
    bindFloatProperty(positionKey(entry->key, false), &entry->storedX, entry->storedX, true, false);
    bindFloatProperty(positionKey(entry->key, true), &entry->storedY, entry->storedY, true, false);
    if (textParses(layoutText))
        loadProperties(layoutText);
}

bool LayoutManager::textParses(const std::string& text) const
{
    const std::map<std::string, std::string> pairs = decodeStringMap(text);
    if (pairs.empty())
        return false;
    // Only the positions of known keys are taken; each must be a finite number.
    for (const auto& [key, entry] : entries) {
        for (bool forY : {false, true}) {
            auto pair = pairs.find(positionKey(key, forY));
            if (pair == pairs.end())
                continue;
            const char* start = pair->second.c_str();
            char* end = nullptr;
            const float value = std::strtof(start, &end);
            // The whole value must be a number: an empty one fails because nothing was read,
            // "12.5px" because reading stops at the p, and "nan" because it is not finite. One bad
            // value rejects the entire text, so a layout is never half applied; a missing key is
            // no error.
            if (end == start || *end != '\0' || !std::isfinite(value))
                return false;
        }
    }
    return true;
}

void LayoutManager::saveLayout()
{
    if (deviceClass == 2 || editBounds.empty() || name.empty())
        return;
    bindPositionKeys();
    // Also kept in memory, so that a component registered later in this run gets the position just
    // saved.
    layoutText = saveProperties();
    setDataString(name, layoutText, std::string());
}

void LayoutManager::loadLayout()
{
    if (deviceClass == 2 || name.empty())
        return;
    bindPositionKeys();
    getDataStringInto(name, layoutText, std::string());
    if (layoutText.empty()) {
        // No saved text means the default layout. Unreadable text ends the same way but stays in
        // layoutText, so loadPositionKeys checks it again for each later registration.
        resetLayout();
    } else if (!textParses(layoutText)) {
        logError(__FILE__, __func__, __LINE__, "layout \"%s\": the saved positions do not read; the default layout holds",
                 name.c_str());
        resetLayout();
    } else {
        loadProperties(layoutText);
    }
    layoutAll();
}

// Resets memory only: the saved text stays as it is until saveLayout runs. Entries without edit
// bounds keep their stored position.
void LayoutManager::resetLayout()
{
    for (const auto& [key, entry] : entries) {
        if (!isEditableKey(key))
            continue;
        entry->storedX = LayoutEntry::kNotMoved;
        entry->storedY = LayoutEntry::kNotMoved;
    }
    layoutAll();
}

// ---- edit modes ---------------------------------------------------------------------------------

void LayoutManager::enableDragging(DisplayObject* component)
{
    if (component == nullptr)
        return;
    if (auto* button = dynamic_cast<Button*>(component))
        button->dragWhenDisabled = true;
    auto* sprite = dynamic_cast<Sprite*>(component);
    if (sprite == nullptr)
        return;
    // A name without bounds gets an empty rectangle, which counts as edit bounds from now on.
    sprite->setDraggable(true, editBounds[component->name], false);
}

void LayoutManager::setOtherRootLayerShown(bool shown)
{
    DisplayObject* other = nullptr;
    if (target == static_cast<DisplayObject*>(layer2D))
        other = topLayer;
    else if (target == static_cast<DisplayObject*>(topLayer))
        other = layer2D;
    if (other == nullptr)
        return;
    setAlpha(other, shown ? 1.0f : 0.0f);
    other->setTouchEnabled(shown);
}

// Only a Layer2D has windows; for another target this does nothing. The backdrop is handled apart
// because the walk from the top window downwards covers windows alone.
void LayoutManager::setWindowsShown(bool shown)
{
    auto* layer = dynamic_cast<Layer2D*>(target);
    if (layer == nullptr)
        return;
    for (Window* window = layer->getTopOpenWindow(); window != nullptr; window = layer->getWindowBelow(window)) {
        window->setCulling(shown ? 0 : 2, true);
        window->setTouchEnabled(shown);
    }
    if (Button* backdrop = layer->getBackdrop()) {
        backdrop->setCulling(shown ? 0 : 2, true);
        backdrop->setTouchEnabled(shown);
    }
}

void LayoutManager::enterArrange()
{
    if (target == nullptr)
        return;
    // Dims the existing children before the shield, overlay, frames and prompt are added, so that
    // those keep their own alpha. Editable components stay bright and stand out.
    const int32_t count = target->getNumChildren();
    for (int32_t i = 0; i < count; ++i) {
        DisplayObject* child = target->getChildAt(i);
        if (!isEditableKey(child->name))
            setAlpha(child, child->alpha * 0.25f);
    }
    auto* shield = new Button();
    shield->setPartColorAlpha(kPartBackground, 0xFF0000, 0.0f, target->width, target->height);
    setObjectReference(&touchShield, shield);
    // Added last, so it lies over all earlier children and takes their touches; the frames added
    // further down lie above it and can be dragged.
    target->addChild(shield);
    auto* overlay = new Fill(0, target->width, target->height, 0.5f);
    overlay->name = kOverlayName;
    // Index 0 puts the overlay behind every other child, so it darkens the background without
    // covering the components.
    target->addChildAt(overlay, 0);
    if (target == static_cast<DisplayObject*>(layer2D) || target == static_cast<DisplayObject*>(topLayer)) {
        setOtherRootLayerShown(false);
        setWindowsShown(false);
    }
    // One button supplied by the caller is enough to suppress all three default ones. Otherwise
    // Cancel must be set before Revert, whose position is worked out from the height of Cancel.
    if (saveButton == nullptr && cancelButton == nullptr && revertButton == nullptr) {
        const char* labels[3] = {"Save", "Cancel", "Revert"};
        LabelButton* made[3];
        for (int i = 0; i < 3; ++i) {
            made[i] = new LabelButton();
            made[i]->setPartColorAlpha(kPartBackground, 0x008800, 1.0f, 100.0f, 40.0f);
            made[i]->setPartText(kPartLabel, labels[i], kButtonFont, 8, 0xFFFFFF);
        }
        setSaveButton(made[0]);
        setCancelButton(made[1]);
        setRevertButton(made[2]);
    }
    // Above the touch shield, so that they can be pressed.
    for (Button* button : {saveButton, cancelButton, revertButton}) {
        if (button == nullptr)
            continue;
        setAlpha(button, 1.0f);
        if (button->getParent() != target)
            target->addChild(button);
        target->setChildIndex(button, target->getNumChildren() - 1);
    }
    for (const auto& [key, entry] : entries) {
        if (!isEditableKey(key))
            continue;
        DisplayObject* component = entry->component;
        auto* frame = new Button();
        // enableDragging looks the edit bounds up by name, so the frame needs the key of its
        // component to get the same drag area.
        frame->name = key;
        frame->setPartColorAlpha(kPartBackground, 0x00FF00, 0.0f, component->width, component->height);
        // Position, scale and registration are copied too, so the frame covers the component
        // exactly and its coordinates can later be copied back unchanged.
        frame->setPosition(component->x, component->y, component->z);
        frame->setScale(component->scaleX, component->scaleY, component->scaleZ);
        frame->setRegistration(component->registrationX, component->registrationY, component->registrationZ);
        target->addChild(frame);
        dropFrame(key);
        frames[key] = Frame{frame, frame->getId()};
        frame->addPropertyListener(kDeleted, FunctorWrapper(this, &LayoutManager::onHelperDeleted));
        enableDragging(frame);
    }
    TextField* prompt = nullptr;
    if (!promptStyle.empty()) {
        prompt = new TextField(promptStyle, 10, 8, 9);
    } else {
        prompt = new TextField(kButtonFont, 8, 8, 9);
        prompt->lineSpacing = 3.0f;
        prompt->setShadow(0, 1.0f, -1.0f, -1.0f);
    }
    prompt->name = kPromptName;
    prompt->wordWrap = true;
    prompt->width = target->width;
    prompt->hAlignCode = TextField::kAlignCentre;
    prompt->setText(kPrompt);
    prompt->setPosition(0.0f, target->height - prompt->getTextHeight() - 10.0f, 0.0f);
    target->addChild(prompt);
    // The prompt may be released when its fade ends, so no pointer to it is kept; leaveArrange
    // looks it up by name and accepts that it is gone.
    if (Animation* fadeOut = tweenAlpha(prompt, 0, &prompt->alpha, true, 0.5f, 0.0f, 4.0f))
        fadeOut->releaseTargetOnFinish = true;
}

// Undoes enterArrange. The frames go first and even without a target, because they are tracked in
// a map of their own.
void LayoutManager::leaveArrange()
{
    while (!frames.empty())
        dropFrame(frames.begin()->first);
    if (target == nullptr) {
        setObjectReference(&touchShield, static_cast<Button*>(nullptr));
        return;
    }
    if (touchShield != nullptr) {
        Button* shield = touchShield;
        // The manager's reference is given up first, so that touchShield does not point at the
        // shield once the target has released it.
        setObjectReference(&touchShield, static_cast<Button*>(nullptr));
        target->removeChildAndRelease(shield);
    }
    if (DisplayObject* overlay = target->getChildByName(kOverlayName))
        target->removeChildAndRelease(overlay);
    const int32_t count = target->getNumChildren();
    for (int32_t i = 0; i < count; ++i) {
        DisplayObject* child = target->getChildAt(i);
        if (!isEditableKey(child->name))
            setAlpha(child, child->alpha * 4.0f);
    }
    if (DisplayObject* prompt = target->getChildByName(kPromptName))
        target->removeChildAndRelease(prompt);
    if (target == static_cast<DisplayObject*>(layer2D) || target == static_cast<DisplayObject*>(topLayer)) {
        setOtherRootLayerShown(true);
        setWindowsShown(true);
    }
}

bool LayoutManager::setState(int16_t newState)
{
    const int16_t old = getState();
    if (newState == old)
        return false;
    // Recorded before the mode work, so that anything called from it already sees the new state.
    Object::setState(newState);
    if (newState == kArrange) {
        enterArrange();
    } else if (newState == kLiveDrag) {
        for (const auto& [key, entry] : entries)
            if (isEditableKey(key))
                enableDragging(entry->component);
    } else if (newState == kNormal) {
        // Only a change to kNormal undoes a mode, judged by the state before. Going straight from
        // one edit mode to the other would leave the first one's frames or draggable components
        // behind, so switch by way of kNormal.
        if (old == kArrange) {
            leaveArrange();
        } else if (old == kLiveDrag) {
            // Nothing is saved here. Positions dragged without a saveLayout are lost at the next
            // update, which sees the change and lays out again.
            for (const auto& [key, entry] : entries) {
                if (!isEditableKey(key))
                    continue;
                if (auto* sprite = dynamic_cast<Sprite*>(entry->component))
                    sprite->setDraggable(false, AnchoredRect(), false);
            }
        }
        // Must follow leaveArrange, which multiplies the alpha of these buttons by 4 along with
        // the other children that are not editable.
        for (Button* button : {saveButton, cancelButton, revertButton})
            if (button != nullptr)
                setAlpha(button, 0.0f);
    }
    return true;
}
