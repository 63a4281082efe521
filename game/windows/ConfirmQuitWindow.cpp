/*
 * Extends the two-button confirmation with a save choice placed between the others. The inherited
 * layout runs first and is then redone with a wider panel to make room. Pressing the new button
 * dispatches the save event and then hides the window; the saving itself is left to whoever
 * listens.
 */
#include "game/windows/ConfirmQuitWindow.h"

#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr float kButtonInset = 8.0f;

}  // namespace

ConfirmQuitWindow::ConfirmQuitWindow()
{
    className = "ConfirmQuitWindow";
    modalType = kAlertType;
    scaleOnDesktop = true;
    saveButton = new LabelButton();
    saveButton->labelOffsetX = 2.0f;
    saveButton->labelOffsetY = 4.0f;
    saveButton->clickSound = "button_click.wav";
    saveButton->setPartTexture(kPartBackground, "ui_button");
    saveButton->setPartText(kPartLabel, "SAVE", "smallButtonText");
    saveButton->addEventListener(kButtonClick, FunctorWrapper(this, &ConfirmQuitWindow::onSave));
    addChild(saveButton);
    confirmButton->setPartTexture(kPartBackground, "ui_button");
    cancelButton->setPartTexture(kPartBackground, "ui_button");
    confirmButton->setPartText(kPartLabel, "QUIT", "smallButtonText");
    setMessage("Would you like to save your progress before quitting?");
}

void ConfirmQuitWindow::updateLayout()
{
    ConfirmWindowKD::updateLayout();
    if (saveButton == nullptr)
        return;
    // Moves the confirm button to its place in the wider panel, so it must come before the next
    // line, which puts the save button 2 units to the right of it.
    placePanel(kQuitPanelWidth);
    saveButton->setPosition(confirmButton->x + confirmButton->width + 2.0f, panel->y + kButtonInset, saveButton->z);
}

void ConfirmQuitWindow::opened() {}

void ConfirmQuitWindow::hide(bool animated)
{
    Window::hide(animated);
}

void ConfirmQuitWindow::onSave(Event*)
{
    dispatchEvent(kSaveEvent);
    hide(true);
}
