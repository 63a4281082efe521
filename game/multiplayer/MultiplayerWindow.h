#pragma once

#include "game/multiplayer/GameMultiplayerWindow.h"

class Sprite;

// The game's look of the lobby: its captions, textures, text styles,
// sounds, layout and rows. The behaviour is the generic lobby's.
class MultiplayerWindow : public GameMultiplayerWindow {
public:
    MultiplayerWindow();
    ~MultiplayerWindow() override;

    DisplayObject* makeGameRow(const std::string& name) override;
    DisplayObject* makePlayerRow(const std::string& text, int32_t kind) override;
    LabelButton* makeRowButton(int32_t kind) override;
    // Also swaps the frame: its close mark shows only where the close button does.
    void setPage(int16_t state) override;

    Sprite* getPlainFrame() const { return plainFrame; }

private:
    Sprite* plainFrame = nullptr;
};
