/*
 * Enforces a selection limit over a group of toggles. Each member's events lead to onMemberEvent,
 * which passes the member to selectButton, where the limit, the replacement and the locks are
 * applied. The buttons list holds members in the order they were added, while selection holds the
 * chosen ones from oldest to newest. The manager changes members through select and deselect,
 * which dispatch no toggle event, so its own changes do not come back through the listener.
 */
#include "velmar/engine/ui/ToggleManager.h"

#include <algorithm>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/ui/ToggleButton.h"

ToggleManager::ToggleManager(int32_t maxSelectedCount, bool radio)
    : maxSelected(maxSelectedCount), keepSelected(radio), autoSelect(radio)
{
    className = "ToggleManager";
}

ToggleManager::~ToggleManager()
{
    // Members outlive the group: they must not call back into it.
    for (ToggleButton* button : buttons)
        button->removeEventListener(kAnyEvent, FunctorWrapper(this, &ToggleManager::onMemberEvent));
}

bool ToggleManager::isMember(const ToggleButton* button) const
{
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

bool ToggleManager::isInSelection(const ToggleButton* button) const
{
    return std::find(selection.begin(), selection.end(), button) != selection.end();
}

void ToggleManager::dropFromSelection(ToggleButton* button)
{
    selection.erase(std::remove(selection.begin(), selection.end(), button), selection.end());
}

void ToggleManager::dispatchChange(ToggleButton* button)
{
    // The index is -1 for a null button or one that is not in the group.
    DataEvent event(kChangedEvent, this);
    const auto found = std::find(buttons.begin(), buttons.end(), button);
    event.intValues["index"] = found == buttons.end() ? -1 : static_cast<int32_t>(found - buttons.begin());
    dispatchEventObject(&event);
}

void ToggleManager::addButton(ToggleButton* button)
{
    if (button == nullptr)
        return;
    button->addAnyEventListener(FunctorWrapper(this, &ToggleManager::onMemberEvent));
    buttons.push_back(button);
    // A radio group with a maximum of 1 therefore selects the first button added and leaves the
    // later ones alone. No change event is sent.
    if (autoSelect && static_cast<int32_t>(selection.size()) < maxSelected)
        selectButton(button, false);
}

// A member toggled itself.
void ToggleManager::onMemberEvent(Event* event)
{
    // toggle also dispatches the general changed event; skipping it means one flip is handled
    // once.
    if (event->type != kToggleSelectedEvent && event->type != kToggleDeselectedEvent)
        return;
    auto* member = static_cast<ToggleButton*>(event->target);
    // The member has already flipped its own state, so selectButton mostly brings the list, the
    // locks and the other members into line with it.
    if (selectButton(member, false))
        dispatchChange(member);
}

bool ToggleManager::selectButton(ToggleButton* button, bool notify)
{
    // Choosing a member that is already selected deselects it in a multi-select group. A radio
    // group refuses when locking is on; otherwise it selects the member again, which undoes the
    // flip of a click.
    if (button != nullptr && isInSelection(button)) {
        if (keepSelected && lockSelected)
            return false;
        if (keepSelected) {
            button->select();
        } else {
            button->deselect();
            button->locked = false;
            dropFromSelection(button);
        }
    } else {
        // With a maximum of 2 and A, B selected, choosing C leaves B, C when the oldest is
        // replaced, or A, C when replaceOldest is off in a multi-select group. The empty test
        // protects front and back when maxSelected is 0 or less. A null button gets this far too:
        // it frees one place in a full group and fills none.
        if (!selection.empty() && static_cast<int32_t>(selection.size()) >= maxSelected) {
            ToggleButton* leaving = keepSelected || replaceOldest ? selection.front() : selection.back();
            leaving->deselect();
            leaving->locked = false;
            dropFromSelection(leaving);
        }
        if (button != nullptr) {
            button->select();
            if (keepSelected && lockSelected)
                button->locked = true;
            selection.push_back(button);
        }
    }
    if (notify)
        dispatchChange(button);
    return true;
}

bool ToggleManager::toggleButton(ToggleButton* button, bool notify)
{
    // Same rules as selectButton, so in a radio group this does not switch a selected member off.
    return selectButton(button, notify);
}

bool ToggleManager::selectAt(int32_t index, bool notify)
{
    ToggleButton* button = getButtonAt(index);
    // A bad index stops here, because selectButton would take the null as a request to free a
    // place.
    return button != nullptr && selectButton(button, notify);
}

bool ToggleManager::selectByName(const std::string& buttonName, bool notify)
{
    // Released members are passed over, and the first match in adding order decides the result,
    // even if selectButton refuses it.
    for (ToggleButton* button : buttons)
        if (!button->isReleased() && button->name == buttonName)
            return selectButton(button, notify);
    return false;
}

bool ToggleManager::selectByValue(int32_t buttonValue, bool notify)
{
    for (ToggleButton* button : buttons)
        if (!button->isReleased() && button->value == buttonValue)
            return selectButton(button, notify);
    return false;
}

void ToggleManager::removeButton(ToggleButton* button)
{
    if (button == nullptr || !isMember(button))
        return;
    button->removeEventListener(kAnyEvent, FunctorWrapper(this, &ToggleManager::onMemberEvent));
    buttons.erase(std::find(buttons.begin(), buttons.end(), button));
    if (isInSelection(button)) {
        // Unlocked here because the button may leave the group without passing through the
        // replacement step in selectButton.
        if (lockSelected)
            button->locked = false;
        // The leaving member still counts, so a full group drops its oldest or newest as usual.
        for (ToggleButton* other : buttons) {
            // The first unselected member takes over without a change event. If there is none, the
            // selection just shrinks.
            if (!other->isSelected()) {
                selectButton(other, false);
                break;
            }
        }
        dropFromSelection(button);
    }
}

void ToggleManager::removeAllButtons()
{
    // Must run before the selection is cleared, as that list tells which members hold a lock. The
    // buttons keep their selected look and state.
    if (lockSelected)
        for (ToggleButton* button : selection)
            button->locked = false;
    selection.clear();
    for (ToggleButton* button : buttons)
        button->removeEventListener(kAnyEvent, FunctorWrapper(this, &ToggleManager::onMemberEvent));
    buttons.clear();
}

void ToggleManager::deselectAll()
{
    for (ToggleButton* button : buttons) {
        // Goes by each member's own state, so toggles selected directly, outside the selection
        // list, are cleared as well. Even a radio group ends up with nothing selected, and no
        // event is sent.
        if (button->isSelected()) {
            button->deselect();
            button->locked = false;
        }
    }
    selection.clear();
}

ToggleButton* ToggleManager::getSelectedButton() const
{
    // The member selected longest ago, which matters once several are selected.
    return selection.empty() ? nullptr : selection.front();
}

std::string ToggleManager::getSelectedName() const
{
    ToggleButton* button = getSelectedButton();
    return button != nullptr ? button->name : std::string();
}

int32_t ToggleManager::getSelectedValue() const
{
    ToggleButton* button = getSelectedButton();
    // A member whose own value is -1 looks the same as no selection.
    return button != nullptr ? button->value : -1;
}

int32_t ToggleManager::getSelectedIndex() const
{
    // Takes the lowest position, not the oldest choice: if the member at 2 was selected before the
    // one at 0, this returns 0 while getSelectedButton returns the member at 2.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isSelected())
            return static_cast<int32_t>(i);
    return -1;
}

ToggleButton* ToggleManager::getButton(int32_t index) const
{
    return getButtonAt(index);
}

ToggleButton* ToggleManager::getButtonAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(buttons.size()))
        return nullptr;
    return buttons[static_cast<size_t>(index)];
}

ToggleButton* ToggleManager::findButtonByValue(int32_t buttonValue) const
{
    // Unlike selectByValue, this also finds released members.
    for (ToggleButton* button : buttons)
        if (button->value == buttonValue)
            return button;
    return nullptr;
}
