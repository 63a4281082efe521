/*
 * Joins a toggle, a list of rows and a radio group into one chooser. setSelected opens or closes
 * the list when the toggle's state really changes, and expand and collapse go through it. A pick
 * in the list reaches onItemGroupChanged, which updates the label, collapses and reports; a choice
 * made by code goes through afterSelection instead. itemGroup knows which item is chosen and
 * itemList shows the rows, so adding and removing must always touch both.
 */
#include "velmar/engine/ui/DropDown.h"

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kListFadeTime = 0.1f;
constexpr float kSlideInDistance = 50.0f;
constexpr float kSlideInTime = 0.3f;

// The text an item shows: its first labelled part, else its name.
std::string itemText(ToggleButton* item)
{
    // Keys are tried in this order and an empty text moves on to the next. The class name is
    // checked before the cast, so a part with another class name is passed over.
    for (int32_t key : {0, 1, static_cast<int32_t>(kPartLabel)}) {
        DisplayObject* part = item->getPart(key);
        if (part != nullptr && part->getClassName() == "TextField") {
            const std::string& text = static_cast<TextField*>(part)->getText();
            if (!text.empty())
                return text;
        }
    }
    return item->name;
}

}  // namespace

DropDown::DropDown() : itemGroup(1, true)
{
    className = "DropDown";
    itemList = new List(0, 100.0f, 200.0f);
    // Starts transparent so that the first opening fades in. The list has no parent until then,
    // and the destructor releases it.
    itemList->alpha = 0.0f;
    appendCumulativeInvalidated(itemList);
    itemGroup.addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &DropDown::onItemGroupChanged));
}

DropDown::~DropDown()
{
    // The fade writes to the list's alpha and its end calls back into this object, so it has to
    // stop before the list is released.
    stopAnimationsOf(itemList, true);
    itemList->release(1);
    itemList = nullptr;
}

void DropDown::setSelected(bool on)
{
    // Compared after the base call, so only a real change counts. updateSelectedLabel collapses
    // every time, and on a closed drop-down this keeps it from sending another closed event.
    const bool before = selected;
    ToggleButton::setSelected(on);
    if (selected == before)
        return;
    if (selected) {
        // The list becomes a sibling of the drop-down, which is why positionList copies the scale
        // and works from this object's own x and y.
        if (getParent() != nullptr)
            getParent()->addChild(itemList);
        positionList();
        openList();
    } else {
        closeList();
    }
}

void DropDown::expand()
{
    setSelected(true);
}

void DropDown::collapse()
{
    setSelected(false);
}

bool DropDown::isExpanded() const
{
    return isSelected();
}

void DropDown::positionList()
{
    if (itemList == nullptr)
        return;
    itemList->setScale(scaleX, scaleY, scaleZ);
    // It hangs below the drop-down's bottom edge.
    itemList->setPosition(x + listOffsetX, y + listOffsetY - itemList->height, z);
}

void DropDown::openList()
{
    Animation* fade = tweenAlpha(itemList, 0, &itemList->alpha, true, kListFadeTime, 1.0f, 0.0f);
    // onListOpened marks the end of the fade, or runs at once without an animation. The opened
    // event below does not wait for it.
    if (fade != nullptr)
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &DropDown::onListFadedIn));
    else
        onListOpened();
    ToggleButton* chosen = getSelectedItem();
    if (slideInOnOpen) {
        // Jumps to an offset of 50 and then glides back to 0, so a slide-in starts at the top of
        // the list and does not seek the chosen row.
        itemList->scrollTo(0.0f, kSlideInDistance, 0.0f);
        itemList->scrollTo(0.0f, 0.0f, kSlideInTime);
    } else if (chosen != nullptr && itemList->indexOfItem(chosen) >= 0) {
        itemList->scrollToItemIndex(itemList->indexOfItem(chosen), -1, 0.0f);
    }
    // Keyboard focus starts on the chosen item, or on the first cell when nothing is chosen;
    // closeList switches it off again.
    FocusManager& focus = itemList->getFocusManager();
    focus.activate(false, false);
    if (chosen != nullptr)
        focus.setFocus(chosen);
    else
        focus.focusCell(0, 0);
    dispatchEvent(kDropDownOpenedEvent);
}

void DropDown::onListOpened() {}

void DropDown::closeList()
{
    Animation* fade = tweenAlpha(itemList, 0, &itemList->alpha, true, kListFadeTime, 0.0f, 0.0f);
    if (fade != nullptr)
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &DropDown::onListFadedOut));
    else
        onListClosed();
    itemList->getFocusManager().deactivate();
    dispatchEvent(kDropDownClosedEvent);
}

void DropDown::onListClosed()
{
    // Taken out only when the fade is over, since the list would otherwise vanish at once.
    itemList->removeFromParent();
}

void DropDown::onListFadedIn(Event*)
{
    onListOpened();
}

void DropDown::onListFadedOut(Event*)
{
    onListClosed();
}

void DropDown::updateSelectedLabel(bool notify)
{
    // With nothing chosen the label becomes empty. Collapsing comes before the report, so an open
    // drop-down sends its closed event ahead of the changed one.
    ToggleButton* chosen = getSelectedItem();
    setLabel(chosen != nullptr ? itemText(chosen) : std::string(), "");
    collapse();
    if (notify)
        dispatchEvent(kDropDownChangedEvent);
}

void DropDown::onItemGroupChanged(Event*)
{
    updateSelectedLabel(true);
}

void DropDown::addItem(ToggleButton* item, bool relayout)
{
    if (item == nullptr)
        return;
    itemGroup.addButton(item);
    itemList->addItem(item, relayout);
    if (itemList->count() == 1)
        updateSelectedLabel(false);
}

// The group keeps the order of addition, not of the rows. After C is inserted before A and B,
// getItem(0) is C but selectItemAt(0) picks A.
void DropDown::insertItem(ToggleButton* item, int32_t index, bool relayout)
{
    if (item == nullptr)
        return;
    itemGroup.addButton(item);
    itemList->insertItem(item, index, relayout);
    if (itemList->count() == 1)
        updateSelectedLabel(false);
}

void DropDown::setItems(const std::vector<ToggleButton*>& newItems)
{
    // The group lets go of the old items first, because the list may delete them in setItems.
    itemGroup.removeAllButtons();
    for (ToggleButton* item : newItems)
        item->setCulling(0, item->getCullGroup());
    // Relayouts and scrolls to the top; a row handed in again stays alive.
    itemList->setItems(std::vector<DisplayObject*>(newItems.begin(), newItems.end()));
    for (ToggleButton* item : newItems)
        itemGroup.addButton(item);
    updateSelectedLabel(false);
}

bool DropDown::removeItem(ToggleButton* item)
{
    if (item == nullptr)
        return false;
    // Asked before the removal, which changes the group's answer. The list deletes the item, so
    // the group must drop it first and the caller must not use it afterwards.
    const bool wasSelected = getSelectedItem() == item;
    itemGroup.removeButton(item);
    itemList->removeItem(item, true);
    if (wasSelected)
        updateSelectedLabel(false);
    return true;
}

void DropDown::removeAllItems()
{
    itemGroup.removeAllButtons();
    itemList->removeAllItems();
    updateSelectedLabel(false);
}

std::vector<DisplayObject*> DropDown::getItems() const
{
    return itemList->getItems();
}

DisplayObject* DropDown::getItem(int32_t index) const
{
    return itemList->getItem(index);
}

DisplayObject* DropDown::findItemByName(const std::string& itemName) const
{
    return itemList->findItemByName(itemName);
}

int32_t DropDown::getItemCount() const
{
    return itemList->getItemCount();
}

int32_t DropDown::count() const
{
    return itemList->count();
}

ToggleButton* DropDown::getSelectedItem() const
{
    return itemGroup.getSelectedButton();
}

std::string DropDown::getSelectedName() const
{
    return itemGroup.getSelectedName();
}

int32_t DropDown::getSelectedValue() const
{
    return itemGroup.getSelectedValue();
}

int32_t DropDown::getSelectedIndex() const
{
    return itemGroup.getSelectedIndex();
}

// The callers pass false to the group, so onItemGroupChanged does not report as well and one call
// with notify sends a single changed event, even if the choice is the same.
void DropDown::afterSelection(bool notify)
{
    updateSelectedLabel(false);
    if (notify)
        dispatchEvent(kDropDownChangedEvent);
}

void DropDown::selectItem(ToggleButton* item, bool notify)
{
    itemGroup.selectButton(item, false);
    afterSelection(notify);
}

void DropDown::toggleItem(ToggleButton* item, bool notify)
{
    itemGroup.toggleButton(item, false);
    afterSelection(notify);
}

void DropDown::selectItemNamed(const std::string& itemName, bool notify)
{
    itemGroup.selectByName(itemName, false);
    afterSelection(notify);
}

void DropDown::selectItemByValue(int32_t itemValue, bool notify)
{
    itemGroup.selectByValue(itemValue, false);
    afterSelection(notify);
}

void DropDown::selectItemAt(int32_t index, bool notify)
{
    itemGroup.selectAt(index, false);
    afterSelection(notify);
}

void DropDown::tick(Event* event)
{
    // As a sibling the list does not follow by itself, so an open one is placed again on each
    // tick.
    Button::tick(event);
    if (isExpanded())
        positionList();
}

void DropDown::updateLayout()
{
    Button::updateLayout();
    if (itemList == nullptr)
        return;
    // Laid out before it is placed, because positionList needs its height.
    itemList->updateLayout();
    positionList();
}
