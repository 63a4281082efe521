#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"

class DropDown;
class LabelButton;
class LabelToggle;
class Sprite;
class TextField;

// Asks "Choose the difficulty:" (EASIER or NORMAL) before a new survival
// game and, once the player has reached wave 20 on a difficulty of the
// current game mode, offers a starting wave. Dispatches 9180 when the choice
// is complete; on close it writes the difficulty, the wave and the mode's
// starting resources.
class DifficultyWindow : public Window {
public:
    static constexpr int32_t kChosenEvent = 9180;
    // Reaching this wave on a difficulty unlocks later starts.
    static constexpr int32_t kSkipAheadWave = 20;

    DifficultyWindow();
    ~DifficultyWindow() override;

    void closed() override;
    virtual void onDifficultyChanged(Event* event = nullptr);
    virtual void onStartClicked(Event* event = nullptr);

    // The start waves offered for the highest wave reached on a difficulty:
    // none below 20, else 1, 1 + s, then steps of s + 1 below it.
    static std::vector<int32_t> startWavesFor(int32_t reached);
    // The highest wave reached in the current game mode on a difficulty (0 none).
    static int32_t reachedWave(int32_t difficultyValue);

    int32_t highest = 0;
    int32_t chosen = -1;
    ToggleManager difficultyGroup;
    Sprite* panel = nullptr;
    TextField* titleText = nullptr;
    LabelToggle* easierButton = nullptr;
    LabelToggle* normalButton = nullptr;
    TextField* infoText = nullptr;
    DropDown* startLevel = nullptr;
    LabelButton* startButton = nullptr;

private:
    void fillStartLevels(int32_t reached);
};
