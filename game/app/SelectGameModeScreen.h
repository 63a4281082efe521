/*
 * Holds the widgets and texts of the mode choice: one toggle and one text entry for each mode,
 * with a single title field, description field and play button shared by them all. The accessors
 * hand out raw pointers, and these start as null.
 */
#pragma once

#include <cstdint>
#include <string>

#include "game/app/MenuSubLayer.h"

class LabelButton;
class LabelToggle;
class TextField;
class ToggleManager;

// The game-mode choice (sub-screen 6) before a new or saved game.
class SelectGameModeScreen : public MenuSubLayer {
public:
    static constexpr int32_t kModeCount = 5;
    struct ModeText {
        const char* label;
        const char* title;
        const char* description;
    };
    // By game mode 0-4.
    static const ModeText kModeTexts[kModeCount];

    SelectGameModeScreen();
    ~SelectGameModeScreen() override;

    virtual void updateDescription();
    virtual void onModeChosen(Event* event = nullptr);

    // Lays the texts out again: their fonts may have come in since.
    void onEnter() override;
    void onMenuButtonClicked(Event* event = nullptr) override;
    void layout(Event* event = nullptr) override;

    ToggleManager* getToggleManager() const { return toggles; }
    // A mode outside 0-4 gives null instead of reading past the array, and a mode in range gives
    // null too while its slot is unset.
    LabelToggle* getModeToggle(int32_t mode) const { return mode >= 0 && mode < kModeCount ? modeToggles[mode] : nullptr; }
    LabelButton* getPlayButton() const { return playButton; }
    TextField* getTitleField() const { return titleField; }
    TextField* getDescriptionField() const { return descriptionField; }

private:
    ToggleManager* toggles = nullptr;  // owned
    // Shares its index with kModeTexts.
    LabelToggle* modeToggles[kModeCount] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    TextField* titleField = nullptr;
    TextField* descriptionField = nullptr;
    LabelButton* playButton = nullptr;
};
