/*
 * Puts a strip of action buttons at the right edge of a labelled row and reports their clicks as
 * events of the row. A touch is offered to the children first and reaches the label button only if
 * none took it. Events from the actions arrive in handleEvent, which passes them to the base class
 * before translating clicks.
 */
#include "velmar/engine/ui/ListLabelButton.h"

#include "velmar/engine/core/Event.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

ListLabelButton::ListLabelButton()
{
    className = "ListLabelButton";
    actionLayout = new Layout(1, 0.0f, 5.0f);
    actionLayout->crossAlign = 6;
    actionLayout->skipTransparent = true;
    actionLayout->itemsPerColumn = 1;
    addChild(actionLayout);
    for (int32_t i = 0; i < kActionCount; ++i) {
        auto* action = new Button();
        action->setPartColorAlpha(kPartBackground, 0x00FF00, 1.0f, 0.0f, 0.0f);
        action->addAnyEventListener(FunctorWrapper(this, &ListLabelButton::handleEvent));
        actionButtons[i] = action;
        parts[i] = action;
        actionLayout->addChild(action);
    }
    label->hAlignCode = TextField::kAlignLeft;
    labelOffsetX = 10.0f;
}

ListLabelButton::~ListLabelButton()
{
    // The listeners added in the constructor call back into this row, so they are removed before
    // it goes.
    for (Button* action : actionButtons)
        if (action != nullptr)
            action->removeListenersOfObject(this);
}

Button* ListLabelButton::getActionButton(int32_t index) const
{
    return index >= 0 && index < kActionCount ? actionButtons[index] : nullptr;
}

int32_t ListLabelButton::handleTouch(InputEvent* input)
{
    // The action buttons first; the row only gets what none of them took.
    if (DisplayObject::handleTouch(input) == 0)
        return 0;
    return LabelButton::handleTouch(input);
}

void ListLabelButton::handleEvent(Event* event)
{
    LabelButton::handleEvent(event);
    if (event == nullptr || event->type != kButtonClick)
        return;
    for (int32_t i = 0; i < kActionCount; ++i)
        if (event->target == actionButtons[i])
            dispatchEvent(kFirstActionEvent + i);
}

void ListLabelButton::updateLayout()
{
    LabelButton::updateLayout();
    if (actionLayout == nullptr)
        return;
    // The strip is arranged first because its resulting size places it: in a row 200 wide, a strip
    // 60 wide with no offset starts at x = 140.
    actionLayout->arrange();
    actionLayout->setPosition(width - actionLayout->width + actionOffsetX,
                              actionOffsetY + (height - actionLayout->height) * 0.5f, actionLayout->z);
}
