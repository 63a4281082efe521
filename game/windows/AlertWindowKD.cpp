/*
 * Gives an alert window the game's look and types its message out as it opens. The look is set
 * once, in the constructor, while the inset is applied again after every base layout. The helpers
 * take a plain AlertWindow or TextField, so other windows can use them without deriving from this
 * class.
 */
#include "game/windows/AlertWindowKD.h"

#include <string>

#include "game/windows/GameWindowLook.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kSideMargin = 25.0f;

}  // namespace

void revealMessage(TextField* field)
{
    if (field == nullptr)
        return;
    // A copy, because the field is emptied before the reveal starts and then gets the same text
    // back. At 90 characters a second, 180 characters take two seconds after the delay.
    const std::string text = field->getText();
    field->setText("");
    field->startReveal(static_cast<int32_t>(AlertWindowKD::kRevealCharsPerSecond), AlertWindowKD::kRevealDelay);
    field->setText(text);
}

void applyGameAlertLook(AlertWindow* window)
{
    window->modalType = Window::kAlertType;
    window->marginX = kSideMargin;
    window->marginY = 20.0f;
    window->scaleOnDesktop = true;
    window->messageOffsetY = 5.0f;
    if (TextField* message = window->getMessageField()) {
        message->applyStyle("tinyText");
        message->lineSpacing = -1.0f;
        message->setShadow(0x000000, 0.6f, -1.5f, -1.5f);
    }
    setupGameWindow(window, false, AlertWindowKD::kWidth, AlertWindowKD::kHeight);
}

// The base centred the message inside the margins; the game's sits at a fixed inset.
void insetAlertMessage(AlertWindow* window)
{
    TextField* message = window->getMessageField();
    if (message == nullptr)
        return;
    // At the standard width this leaves 256 - 2 * 25 = 206 units.
    message->width = window->width - 2.0f * kSideMargin;
    appendDimensionsInvalidated(message);
    message->setPosition(kSideMargin, message->y, message->z);
}

AlertWindowKD::AlertWindowKD()
{
    className = "AlertWindowKD";
    applyGameAlertLook(this);
    disable();
}

void AlertWindowKD::updateLayout()
{
    // The base layout must run first, or its centring would undo the inset.
    AlertWindow::updateLayout();
    insetAlertMessage(this);
}

void AlertWindowKD::playOpenAnimation()
{
    AlertWindow::playOpenAnimation();
    revealMessage(message);
}

void AlertWindowKD::playCloseAnimation()
{
    AlertWindow::playCloseAnimation();
}
