#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/AnchoredRect.h"
#include "velmar/engine/ui/LayoutEntry.h"

class Button;
class DisplayObject;
class Event;

// Places registered components relative to an anchor (the target layer
// unless given) by an alignment code and an offset, keeps them there when
// sizes or the screen change, and lets the user rearrange them: in arrange
// mode (state 1) over drag handles, in live drag (state 2) directly, each
// within its edit bounds. Moved positions are saved per device in the data
// store under the layout's name (its EventDispatcher name); an empty name
// saves and loads nothing. Update thread only.
//
// Alignment codes (y up; anchor point A and size AW x AH, component size CW x CH):
//   0 top-left, 1 top-centre, 2 top-right, 3 middle-left, 4 centre,
//   5 middle-right, 6 bottom-left, 7 bottom-centre, 8 bottom-right inside;
//   9 bottom-left and stretched to the anchor; above the anchor: 10 and 13
//   right of it, 11 left of it, 12 centred; 14 left of it and 15 right of
//   it, in the middle; below it: 16 left, 17 centred, 18 right.
class LayoutManager : public EventDispatcher {
public:
    // Dispatched when Save or Cancel ends the edit mode.
    static constexpr int32_t kLayoutChangedEvent = 12980;
    static constexpr int16_t kNormal = 0;
    static constexpr int16_t kArrange = 1;
    static constexpr int16_t kLiveDrag = 2;

    // A null layer is the root 2D layer.
    LayoutManager(const std::string& layoutName, DisplayObject* layer);
    // Saves when it finds live drag, then leaves the edit mode and lets go of every key.
    ~LayoutManager() override;

    bool setState(int16_t newState) override;

    virtual Vec2 getEntryPosition(LayoutEntry* entry);
    virtual Vec2 computeAnchoredPosition(LayoutEntry* entry);
    virtual void onComponentDeleted(int32_t objectId);
    virtual bool isEntryMoved(LayoutEntry* entry);
    virtual void storeEntryState(LayoutEntry* entry);
    virtual void enableDragging(DisplayObject* component);
    virtual void bindPositionKeys();
    virtual void loadPositionKeys(LayoutEntry* entry);
    virtual void onSaveClicked(Event* event);
    virtual void onCancelClicked(Event* event);
    virtual void onRevertClicked(Event* event);
    virtual void setTarget(const std::string& layoutName, DisplayObject* layer);
    virtual void setSaveButton(Button* button);
    virtual void setCancelButton(Button* button);
    virtual void setRevertButton(Button* button);
    virtual LayoutEntry* registerComponent(DisplayObject* component, const std::string& key, int32_t alignment,
                                           bool sizeWithScale, float offsetX, float offsetY, float tweenDuration);
    virtual LayoutEntry* registerComponentOn(DisplayObject* component, const std::string& key, DisplayObject* anchor,
                                             int32_t alignment, bool sizeWithScale, float offsetX, float offsetY,
                                             float tweenDuration);
    virtual void unregisterComponent(DisplayObject* component);
    virtual bool unregisterKey(const std::string& key);
    virtual void detachKey(const std::string& key);
    virtual void unregisterAll();
    virtual void detachAll();
    virtual LayoutEntry* getEntry(const std::string& key) const;
    virtual DisplayObject* getComponent(const std::string& key) const;
    virtual bool isEditableKey(const std::string& key) const;
    virtual Vec2 getComputedPosition(const std::string& key);
    virtual bool hasEditableKeys() const;
    virtual void setEditBounds(DisplayObject* component, float left, float bottom, float right, float top);
    virtual void setEditBoundsForKey(const std::string& key, float left, float bottom, float right, float top);
    virtual void clearEditBounds(DisplayObject* component);
    virtual void clearEditBoundsForKey(const std::string& key);
    virtual void copyStoredPosition(const std::string& toKey, const std::string& fromKey);
    // An alpha of 0 or more is set as well.
    virtual void enableComponent(DisplayObject* component, float newAlpha);
    virtual void enableAll(float newAlpha);
    virtual void disableComponent(DisplayObject* component, float newAlpha);
    virtual void disableAll(float newAlpha);
    virtual void scaleAllEntries();
    virtual void fadeInComponent(DisplayObject* component, float duration);
    virtual void fadeInKey(const std::string& key, float duration);
    virtual void fadeInAll(float duration);
    virtual void fadeOutComponent(DisplayObject* component, float duration);
    virtual void fadeOutKey(const std::string& key, float duration);
    virtual void fadeOutAll(float duration);
    // Global event 15: components moved or resized by anyone go back to their places.
    virtual void update(Event* event);
    // Global event 21.
    virtual void onScreenResize(Event* event);
    virtual void layoutAll();
    virtual void applyEntry(const std::string& key);
    virtual void saveLayout();
    virtual void loadLayout();
    // Every editable key back to its computed place; saved only by the next save.
    virtual void resetLayout();

    // The data-store property name of a key's position: device code, key, ".x" or ".y".
    static std::string positionKey(const std::string& key, bool forY);

    DisplayObject* getTarget() const { return target; }
    Button* getTouchShield() const { return touchShield; }
    Button* getFrame(const std::string& key) const;
    Button* getSaveButton() const { return saveButton; }
    Button* getCancelButton() const { return cancelButton; }
    Button* getRevertButton() const { return revertButton; }
    const std::string& getLayoutText() const { return layoutText; }
    const std::map<std::string, LayoutEntry*>& getEntries() const { return entries; }
    // Listener of the "deleted" property of anchors and drag handles.
    void onHelperDeleted(int32_t objectId);
    const std::map<std::string, AnchoredRect>& getEditBounds() const { return editBounds; }

    bool scaleAll = false;
    float elementScale = 1.0f;
    float buttonSpacing = 5.0f;
    std::string promptStyle;

private:
    void placeEntry(LayoutEntry* entry);
    void placeButton(Button* button, int32_t role);
    Button* replaceButton(Button** slot, Button* button, void (LayoutManager::*handler)(Event*), int32_t role);
    void deleteEntry(LayoutEntry* entry);
    void setAnchor(LayoutEntry* entry, DisplayObject* anchor);
    void forgetHelper(DisplayObject* helper);
    void dropFrame(const std::string& key);
    void enterArrange();
    void leaveArrange();
    void setWindowsShown(bool shown);
    void setOtherRootLayerShown(bool shown);
    bool textParses(const std::string& text) const;
    void fade(DisplayObject* component, float duration, float to);

    std::string layoutText;
    Button* touchShield = nullptr;
    struct Frame {
        Button* button = nullptr;
        int32_t id = 0;
    };
    std::map<std::string, Frame> frames;
    DisplayObject* target = nullptr;
    std::map<std::string, LayoutEntry*> entries;
    std::map<std::string, AnchoredRect> editBounds;
    Button* saveButton = nullptr;
    Button* cancelButton = nullptr;
    Button* revertButton = nullptr;
    // Keys whose anchor cycle was already reported.
    std::set<std::string> reportedCycles;
};
