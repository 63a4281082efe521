#pragma once

#include "game/windows/GameOptionsWindow.h"

// The game's own options window with its fixed rows: the main-menu variant
// (controls, graphics, sound, cloud data) when built for the menu screen,
// the in-game variant (controls only) otherwise; the key-mappings variant
// lists one mapping row per registered input action.
class OptionsWindow : public GameOptionsWindow {
public:
    explicit OptionsWindow(bool keyMappingsOnly = false);

    void opened() override;
    void openFinished() override;
    void closed() override;

    bool keyMappingsOnly = false;
};
