#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/ToggleManager.h"

class DisplayObject;
class Event;
class List;

// Events of the drop-down besides those of its toggle.
constexpr int32_t kDropDownChangedEvent = 7523;
constexpr int32_t kDropDownOpenedEvent = 7524;
constexpr int32_t kDropDownClosedEvent = 7525;

// A label toggle that, when selected, opens a list of toggle items under
// itself in its own parent; picking an item shows its text as the label,
// closes the list and reports the choice. The items form a radio group.
class DropDown : public LabelToggle {
public:
    DropDown();
    ~DropDown() override;

    virtual void openList();
    virtual void onListOpened();
    virtual void closeList();
    virtual void onListClosed();
    virtual void updateSelectedLabel(bool notify);
    virtual void expand();
    virtual void collapse();
    virtual bool isExpanded() const;
    virtual void positionList();
    virtual void removeAllItems();
    // The list deletes the item.
    virtual bool removeItem(ToggleButton* item);
    virtual void setItems(const std::vector<ToggleButton*>& newItems);
    virtual void addItem(ToggleButton* item, bool relayout);
    virtual void insertItem(ToggleButton* item, int32_t index, bool relayout);
    virtual std::vector<DisplayObject*> getItems() const;
    virtual DisplayObject* getItem(int32_t index) const;
    virtual DisplayObject* findItemByName(const std::string& itemName) const;
    virtual int32_t getItemCount() const;
    virtual int32_t count() const;
    virtual ToggleButton* getSelectedItem() const;
    virtual std::string getSelectedName() const;
    virtual int32_t getSelectedValue() const;
    // In the order of addition, which an inserted item keeps.
    virtual int32_t getSelectedIndex() const;
    virtual void selectItem(ToggleButton* item, bool notify);
    virtual void toggleItem(ToggleButton* item, bool notify);
    virtual void selectItemNamed(const std::string& itemName, bool notify);
    virtual void selectItemByValue(int32_t itemValue, bool notify);
    virtual void selectItemAt(int32_t index, bool notify);

    void setSelected(bool on) override;
    void tick(Event* event) override;
    void updateLayout() override;

    List* getList() const { return itemList; }
    ToggleManager& getItemGroup() { return itemGroup; }

    bool slideInOnOpen = false;
    float listOffsetX = 0.0f;
    float listOffsetY = 0.0f;

protected:
    void onItemGroupChanged(Event* event);
    void onListFadedIn(Event* event);
    void onListFadedOut(Event* event);
    void afterSelection(bool notify);

    ToggleManager itemGroup;
    List* itemList = nullptr;
};
