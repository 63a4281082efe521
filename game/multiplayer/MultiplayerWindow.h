#pragma once

#include "game/multiplayer/GameMultiplayerWindow.h"

// The game's look of the lobby: its captions, textures, text styles,
// sounds, layout and rows. The behaviour is the generic lobby's.
class MultiplayerWindow : public GameMultiplayerWindow {
public:
    MultiplayerWindow();
    ~MultiplayerWindow() override;

    DisplayObject* makeGameRow(const std::string& name) override;
    DisplayObject* makePlayerRow(const std::string& text, int32_t kind) override;
    LabelButton* makeRowButton(int32_t kind) override;
};
