/*
 * Gives an alert two buttons bound to keys and pad, and turns a click on either into a stored
 * result, an event and a closing window. Both buttons, whether built in the constructor or swapped
 * in by setButton, report to handleEvent, which tells them apart by comparing the event's target
 * with the two pointers. opened sets the result back to false, so until confirm is clicked the
 * answer counts as a cancel.
 */
#include "velmar/engine/ui/ConfirmWindow.h"

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// The label starts empty; the constructor fills it through resetButtonLabels once both buttons
// exist, since setButtonLabels passes over a null one.
LabelButton* makeChoice(int32_t keyCode, int32_t padButton)
{
    auto* button = new LabelButton();
    button->setKey(keyCode, false, false, false);
    button->setGamepadButton(padButton, false, false, false);
    button->setPartColor(kPartBackground, 0x999999, 100.0f, 30.0f);
    button->setPartText(kPartLabel, "", defaultFont, 6, -1);
    return button;
}

}  // namespace

ConfirmWindow::ConfirmWindow()
{
    isConfirm = true;
    compensatePivot = true;
    swapButtons = false;
    centreButtons = false;
    modalType = kConfirmType;
    className = "ConfirmWindow";
    capturesKeys = true;
    showsMouseCursor = true;
    buttonGap = 10.0f;
    buttonOffsetX = buttonOffsetY = 0.0f;
    confirmButton = makeChoice(kKeyEnter, kPadA);
    confirmButton->addAnyEventListener(FunctorWrapper(this, &ConfirmWindow::handleEvent));
    addPart(kPartConfirm, confirmButton);
    cancelButton = makeChoice(kKeyEscape, kPadB);
    cancelButton->addAnyEventListener(FunctorWrapper(this, &ConfirmWindow::handleEvent));
    addPart(kPartCancel, cancelButton);
    resetButtonLabels();
    enable();
}

ConfirmWindow::~ConfirmWindow()
{
    // The listeners refer to this window, so they go before it does; a button that lives on could
    // otherwise call into a destroyed object.
    if (confirmButton != nullptr)
        confirmButton->removeListenersOfObject(this);
    if (cancelButton != nullptr)
        cancelButton->removeListenersOfObject(this);
}

// Returns the button it was given even when it refuses it, so the result does not tell success.
// The new button keeps its own text until setButtonLabels is called.
LabelButton* ConfirmWindow::setButton(int32_t partKey, LabelButton* button)
{
    if ((partKey != kPartConfirm && partKey != kPartCancel) || button == nullptr)
        return button;
    // A reference to the member itself, so the assignment at the end replaces confirmButton or
    // cancelButton. The listener comes off before the release, after which the old button may be
    // gone.
    LabelButton*& slot = partKey == kPartConfirm ? confirmButton : cancelButton;
    if (slot != nullptr) {
        slot->removeListenersOfObject(this);
        slot->release(1);
    }
    button->keyBadgeAlignX = 2;
    button->keyBadgeAlignY = 6;
    if (partKey == kPartCancel) {
        button->setKey(kKeyEscape, true, false, false);
        button->setGamepadButton(kPadB, true, false, false);
    } else {
        button->setKey(kKeyEnter, true, false, false);
        button->setGamepadButton(kPadA, true, false, false);
    }
    button->addAnyEventListener(FunctorWrapper(this, &ConfirmWindow::handleEvent));
    addPart(partKey, button);
    slot = button;
    return button;
}

void ConfirmWindow::setButtonLabels(const std::string& confirm, const std::string& cancel)
{
    if (confirmButton != nullptr)
        confirmButton->setPartText(kPartLabel, confirm);
    if (cancelButton != nullptr)
        cancelButton->setPartText(kPartLabel, cancel);
}

void ConfirmWindow::resetButtonLabels()
{
    setButtonLabels("OK", "Cancel");
}

bool ConfirmWindow::getResult() const
{
    return result;
}

void ConfirmWindow::opened()
{
    result = false;
}

void ConfirmWindow::closed() {}

void ConfirmWindow::onOpen()
{
    // Stays enabled, and the close button keeps its buttons.
    Window::onOpen();
}

void ConfirmWindow::handleEvent(Event* event)
{
    DisplayObject::handleEvent(event);
    if (event == nullptr || event->type != kButtonClick)
        return;
    // The null test matters because a null target would equal a null button.
    if (event->target == confirmButton && confirmButton != nullptr) {
        // Stored before the event goes out, so a listener can already ask getResult. The window is
        // hidden only after the listeners have run.
        result = true;
        dispatchEvent(kConfirmedEvent);
    } else if (event->target == cancelButton && cancelButton != nullptr) {
        result = false;
        dispatchEvent(kCancelledEvent);
    } else {
        return;
    }
    hide(true);
}

void ConfirmWindow::updateLayout()
{
    AlertWindow::updateLayout();
    if (confirmButton == nullptr || cancelButton == nullptr)
        return;
    LabelButton* left = swapButtons ? confirmButton : cancelButton;
    LabelButton* right = swapButtons ? cancelButton : confirmButton;
    const float w = width;
    float leftX = 0.0f;
    float rightX = 0.0f;
    // In a window 400 wide, two buttons of 100 with a gap of 10 start at 95 and 205 when centred.
    // Otherwise, with marginX 20, the right one starts at 280 and the left one at 170.
    if (centreButtons) {
        leftX = (w - left->width - right->width - buttonGap) * 0.5f;
        rightX = leftX + left->width + buttonGap;
    } else {
        rightX = w - marginX - right->width;
        leftX = rightX - buttonGap - left->width;
    }
    for (auto [button, bx] : {std::pair<LabelButton*, float>{left, leftX}, {right, rightX}}) {
        float px = bx + buttonOffsetX;
        float py = marginY + buttonOffsetY;
        if (compensatePivot) {
            px += button->registrationX;
            py += button->registrationY;
        }
        button->setPosition(px, py, button->z);
    }
    if (message != nullptr && closeButton != nullptr) {
        // Centres the text between the buttons' top and closeButton, using the confirm button's y
        // from the loop above. With marginY 10, button height 30, closeButton at 200 and text 40
        // high, without spacing, offset or pivot, (200 - 30 - 10 - 40) / 2 + 30 + 10 puts it at
        // 100, with 60 free on either side.
        const float my = (closeButton->y - confirmButton->height - confirmButton->y - message->getTextHeight() -
                          message->lineSpacing) *
                             0.5f +
                         confirmButton->height + marginY + messageOffsetY;
        message->setPosition(message->x, my, message->z);
    }
}
