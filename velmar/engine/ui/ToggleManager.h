#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class Event;
class ToggleButton;

// Keeps a group of toggles consistent: a radio group (keep-selected) or a
// multi-select group holding at most maxSelected members, and reports each
// change with event 0, a DataEvent whose "index" is the member's position.
// The members are not owned; a member must be removed before it dies.
class ToggleManager : public EventDispatcher {
public:
    static constexpr int32_t kChangedEvent = 0;

    // The flag makes a radio group: keep-selected and auto-select.
    ToggleManager(int32_t maxSelectedCount, bool radio);
    ~ToggleManager() override;

    virtual void addButton(ToggleButton* button);
    virtual void removeButton(ToggleButton* button);
    virtual void removeAllButtons();
    virtual void deselectAll();
    virtual bool selectButton(ToggleButton* button, bool notify);
    virtual bool toggleButton(ToggleButton* button, bool notify);
    virtual bool selectAt(int32_t index, bool notify);
    virtual bool selectByName(const std::string& buttonName, bool notify);
    virtual bool selectByValue(int32_t buttonValue, bool notify);
    virtual ToggleButton* getSelectedButton() const;
    virtual std::string getSelectedName() const;
    virtual int32_t getSelectedValue() const;
    // Reads the members' own state, not the selection list.
    virtual int32_t getSelectedIndex() const;
    virtual ToggleButton* getButton(int32_t index) const;
    virtual ToggleButton* getButtonAt(int32_t index) const;
    virtual ToggleButton* findButtonByValue(int32_t buttonValue) const;

    const std::vector<ToggleButton*>& getButtons() const { return buttons; }
    const std::vector<ToggleButton*>& getSelection() const { return selection; }

    int32_t maxSelected;
    bool keepSelected;
    bool autoSelect;
    bool replaceOldest = true;
    bool lockSelected = true;

protected:
    void onMemberEvent(Event* event);
    void dispatchChange(ToggleButton* button);
    bool isMember(const ToggleButton* button) const;
    bool isInSelection(const ToggleButton* button) const;
    void dropFromSelection(ToggleButton* button);

    std::vector<ToggleButton*> buttons;
    std::vector<ToggleButton*> selection;
};
