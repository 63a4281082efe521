/*
 * Keeps one word-wrapped message centred in the height that the close button leaves free, and
 * times when pad button A may dismiss the window. A new text runs the layout again, because the
 * position depends on the measured text. onOpen takes A off the close button and openFinished
 * gives it back, so the two calls must come in that order for each showing.
 */
#include "velmar/engine/ui/AlertWindow.h"

#include <cstdarg>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"

AlertWindow::AlertWindow()
{
    className = "AlertWindow";
    modalType = kAlertType;
    capturesKeys = true;
    showsMouseCursor = false;
    message = new TextField(secondaryFont, 6, 8, 9);
    message->wordWrap = true;
    message->hAlignCode = TextField::kAlignCentre;
    message->lineSpacing = 6.0f;
    addPart(kPartContent, message);
    disable();
}

AlertWindow::~AlertWindow() = default;

void AlertWindow::setMessage(const std::string& text)
{
    message->setText(text);
    updateLayout();
}

void AlertWindow::setMessageFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatSharedText(format, arguments);
    va_end(arguments);
    setMessage(text);
}

std::string AlertWindow::getMessage() const
{
    return message->getText();
}

void AlertWindow::onOpen()
{
    Window::onOpen();
    disable();
    // The press that opened the alert must not close it as well.
    if (closeButton != nullptr)
        closeButton->removeGamepadButton(kPadA);
}

void AlertWindow::openFinished()
{
    Window::openFinished();
    if (closeButton != nullptr)
        closeButton->addGamepadButton(kPadA);
}

void AlertWindow::hide(bool animated)
{
    Window::hide(animated);
    if (isOpen())
        return;
    // Clearing comes first, since it would also wipe the parent's forwarding listener added below.
    // A hide that leaves the window open has already returned and keeps its listeners.
    removeAllEventListeners();
    if (DisplayObject* holder = getParent())
        addAnyEventListener(FunctorWrapper(holder, &DisplayObject::handleEvent));
}

void AlertWindow::updateLayout()
{
    Window::updateLayout();
    if (message == nullptr)
        return;
    // Set before the text is measured, as wrapping depends on it.
    message->width = width - 2.0f * marginX;
    appendDimensionsInvalidated(message);
    float mx = messageOffsetX + (width - message->getTextWidth()) * 0.5f;
    if (message->hAlignCode == TextField::kAlignCentre)
        mx = messageOffsetX + (width - message->width) * 0.5f;
    const float closeHeight = closeButton != nullptr ? closeButton->height : 0.0f;
    // With height 300, a close button of 60, text of 94 and spacing 6, my is 70.
    const float my =
        messageOffsetY + (height - closeHeight - message->getTextHeight() - message->lineSpacing) * 0.5f;
    message->setPosition(mx, my, message->z);
}
