#pragma once

#include "velmar/engine/ui/AlertWindow.h"

// The game's alert: the game window look at 256 x 192, wider margins, the
// message in "tinyText" with a drop shadow, shown letter by letter.
class AlertWindowKD : public AlertWindow {
public:
    static constexpr float kWidth = 256.0f;
    static constexpr float kHeight = 192.0f;
    static constexpr float kRevealCharsPerSecond = 90.0f;
    static constexpr float kRevealDelay = 0.2f;

    AlertWindowKD();

    void updateLayout() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;
};

// The typewriter reveal both game alerts start as they open.
void revealMessage(TextField* field);
// The settings the game's alert and confirm windows share.
void applyGameAlertLook(AlertWindow* window);
// The message at the game's fixed side inset, after the base layout.
void insetAlertMessage(AlertWindow* window);
