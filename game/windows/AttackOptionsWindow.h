#pragma once

#include <cstdint>

#include "velmar/engine/ui/Window.h"

class LabelButton;
class Sprite;
class TextField;

// Asks "Choose the attack level:" and starts an enemy attack at the wave of
// the button chosen: "EASY" 8, "NORMAL" 12, "HARD" 20. The HUD makes one and
// shows it on request, listening for its close (5500).
class AttackOptionsWindow : public Window {
public:
    static constexpr int32_t kEasyWave = 8;
    static constexpr int32_t kNormalWave = 12;
    static constexpr int32_t kHardWave = 20;

    AttackOptionsWindow();
    ~AttackOptionsWindow() override;

    void opened() override;
    void closed() override;
    virtual void onLevelClicked(Event* event = nullptr);

    TextField* titleText = nullptr;
    Sprite* panel = nullptr;
    LabelButton* easyButton = nullptr;
    LabelButton* normalButton = nullptr;
    LabelButton* hardButton = nullptr;
};

// The dark panel both choice windows put their buttons on.
Sprite* createChoicePanel();
