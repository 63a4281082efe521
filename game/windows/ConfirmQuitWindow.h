#pragma once

#include "game/windows/ConfirmWindowKD.h"

class LabelButton;

// The quit confirmation with a third button offering to save first:
// "QUIT", "SAVE", "CANCEL". Save dispatches 703 and hides the window.
class ConfirmQuitWindow : public ConfirmWindowKD {
public:
    static constexpr int32_t kSaveEvent = 703;
    static constexpr float kQuitPanelWidth = 200.0f;

    ConfirmQuitWindow();

    void updateLayout() override;
    // Keeps the "QUIT" label.
    void opened() override;
    // The plain window hide, without the confirm window's step.
    void hide(bool animated) override;
    virtual void onSave(Event* event);

    LabelButton* getSaveButton() const { return saveButton; }

private:
    LabelButton* saveButton = nullptr;
};
