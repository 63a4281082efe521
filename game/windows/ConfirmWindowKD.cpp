/*
 * Gives the engine's confirmation the game's look and a dark panel that carries both buttons. Each
 * layout runs the engine's version first, then insets the message and places panel and buttons
 * over that result. Opening sets the button labels again, and the open animation also reveals the
 * message.
 */
#include "game/windows/ConfirmWindowKD.h"

#include "game/app/Application.h"
#include "game/windows/AlertWindowKD.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/ui/LabelButton.h"

namespace {

constexpr float kButtonInset = 8.0f;

LabelButton* makeChoice(const std::string& label)
{
    return createWindowButton(label, "ui_button_long", 2.0f, 4.0f);
}

}  // namespace

ConfirmWindowKD::ConfirmWindowKD()
{
    // Added before the look so that the frame is drawn above it.
    panel = new Sprite("ui_panel_bg_dark", 0.0f, 0.0f);
    panel->setSliceGridUniform(panel->width * 0.5f - 2.0f);
    addChild(panel);
    className = "ConfirmWindowKD";
    applyGameAlertLook(this);
    setButton(kPartConfirm, makeChoice("OK"));
    setButton(kPartCancel, makeChoice("CANCEL"));
    // Both buttons go to the end of the child list, so they are drawn above the panel and the
    // frame.
    setChildIndex(confirmButton, getNumChildren() - 1);
    setChildIndex(cancelButton, getNumChildren() - 1);
    updateLayout();
}

// Does nothing until the panel and both buttons exist. In a window 256 wide, a panel of 168 starts
// at x = 44, confirm at 52, and a cancel button 60 wide at 144.
void ConfirmWindowKD::placePanel(float panelWidth)
{
    if (panel == nullptr || confirmButton == nullptr || cancelButton == nullptr)
        return;
    panel->width = panelWidth;
    panel->height = kPanelHeight;
    appendDimensionsInvalidated(panel);
    panel->setPosition((width - panelWidth) * 0.5f, 10.0f, panel->z);
    confirmButton->setPosition(panel->x + kButtonInset, panel->y + kButtonInset, confirmButton->z);
    cancelButton->setPosition(panel->x + panelWidth - cancelButton->width - kButtonInset, panel->y + kButtonInset,
                              cancelButton->z);
}

void ConfirmWindowKD::updateLayout()
{
    ConfirmWindow::updateLayout();
    insetAlertMessage(this);
    placePanel(kPanelWidth);
}

void ConfirmWindowKD::opened()
{
    ConfirmWindow::opened();
    if (confirmButton != nullptr)
        confirmButton->setPartText(kPartLabel, "OK", Application::kFontFile, 6);
    if (cancelButton != nullptr)
        cancelButton->setPartText(kPartLabel, "CANCEL", Application::kFontFile, 6);
}

void ConfirmWindowKD::playOpenAnimation()
{
    ConfirmWindow::playOpenAnimation();
    revealMessage(message);
}

void ConfirmWindowKD::playCloseAnimation()
{
    ConfirmWindow::playCloseAnimation();
}
