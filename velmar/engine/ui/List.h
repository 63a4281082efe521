#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/ui/ScrollPane.h"

class Event;
class FocusManager;
class Layout;

// A scroll pane whose content is a Layout of rows along one axis (0: rows
// stacked downward, scrolling vertically; 1: side by side, scrolling
// horizontally). The focused row scrolls to the centre. Optional: paging,
// where a short swipe moves exactly one row; culling, where rows fade by
// the share of them outside the list instead of being clipped; and hiding
// rows entirely outside.
class List : public ScrollPane {
public:
    // A DataEvent with "index", when paging or the focus moves to a row.
    static constexpr int32_t kRowEvent = 100;

    List(int32_t orientationCode, float listWidth, float listHeight);
    ~List() override;

    // The index must lie in [0, count).
    virtual Vec2 getItemPosition(int32_t index) const;
    virtual Vec2 getItemSize(int32_t index) const;
    virtual void onWindowOpened(Event* event);
    virtual void stopDragging();
    virtual void removeAllItems();
    // The row is released only on request; false when it is not in the list.
    virtual bool removeItem(DisplayObject* item, bool releaseItem);
    virtual void setItems(const std::vector<DisplayObject*>& newItems);
    // Without relayout many rows can be added before one updateLayout.
    virtual DisplayObject* addItem(DisplayObject* item, bool relayout);
    // An index out of range appends.
    virtual DisplayObject* insertItem(DisplayObject* item, int32_t index, bool relayout);
    virtual void moveItem(DisplayObject* item, int32_t newIndex);
    virtual int32_t indexOfItem(const DisplayObject* item) const;
    virtual std::vector<DisplayObject*> getItems() const;
    virtual DisplayObject* getItem(int32_t index) const;
    virtual DisplayObject* findItemByName(const std::string& itemName) const;
    virtual int32_t getItemCount() const;
    virtual int32_t count() const;
    virtual bool hasItems() const;
    virtual void enablePaging(float threshold, float rearmDistance, float duration);
    virtual void enableCulling(float exponent);
    virtual void setHideOffscreenItems(bool on);
    virtual void setContentClipping(bool on);
    virtual void scrollToItemIndex(int32_t index, int32_t alignment, float duration);
    virtual void scrollToItemNamed(const std::string& itemName, int32_t alignment, float duration);
    virtual void scrollToItem(DisplayObject* item, int32_t alignment, float duration);
    virtual Layout* getContentLayout() const;
    virtual float getInnerWidth() const;
    virtual float getInnerHeight() const;
    virtual void updateItemVisibility();
    // Also the slot of the pane's own manager; events of that manager go to the pane's version.
    void onFocusMoved(Event* event) override;
    virtual FocusManager& getFocusManager();

    int32_t handleTouch(InputEvent* input) override;
    void setFocused(bool on) override;
    void updateLayout() override;
    void scrollTo(float toX, float toY, float duration) override;
    void onDragEnded() override;
    void tick(Event* event) override;

    std::vector<DisplayObject*> items;
    bool pageMoved = false;
    bool hideOffscreenItems = false;
    bool reversing = false;
    float pagingAnchorX = 0.0f;
    float pagingAnchorY = 0.0f;
    float lastTouchX = 0.0f;
    float lastTouchY = 0.0f;
    float lastContentX = 0.0f;
    float lastContentY = 0.0f;
    int32_t orientation;
    int32_t snapAlignment;
    int32_t pagingAlignment = -1;
    float spacing = 0.0f;
    float margin = 0.0f;
    bool releaseRemovedItems = true;
    bool snapToItem = false;
    bool pagingEnabled = false;
    bool cullingEnabled = false;
    bool stopDragOnWindowOpen = true;
    float pagingDuration = 0.0f;
    float pagingRearmDistance = 20.0f;
    float pagingThreshold = 5.0f;
    float cullFadeExponent = 1.0f;
    bool wheelPaging = true;

protected:
    void init();
    void dispatchRow(int32_t index);
    // The running tweens of the content's position jump to their end.
    void finishContentTweens();
    int32_t pagingPress(InputEvent* input);
    // The finger's travel along the axis from the paging reference.
    float pagingStep(const InputEvent* input);
    void trackReversal(const InputEvent* input, float along);
    int32_t wheelPage(InputEvent* input);
    int32_t nextRowForward() const;
    int32_t nextRowBackward() const;

    Layout* layout = nullptr;
};
