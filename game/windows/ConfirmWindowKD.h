#pragma once

#include "velmar/engine/ui/ConfirmWindow.h"

#include <string>

class LabelButton;
class Sprite;

// A long button of the game's choice panels: "ui_button_long", "smallButtonText"
// and the click sound.
LabelButton* createChoiceButton(const std::string& label);

// The game's confirmation: the alert look plus a dark panel holding
// "OK" on the left and "CANCEL" on the right; every opening puts those
// labels back.
class ConfirmWindowKD : public ConfirmWindow {
public:
    static constexpr float kPanelWidth = 168.0f;
    static constexpr float kPanelHeight = 42.0f;

    ConfirmWindowKD();

    void updateLayout() override;
    void opened() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;

    Sprite* getPanel() const { return panel; }

protected:
    // Panel of the given width centred at the bottom, confirm left, cancel right.
    void placePanel(float panelWidth);

    Sprite* panel = nullptr;
};
