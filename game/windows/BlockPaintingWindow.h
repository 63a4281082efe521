#pragma once

#include <cstdint>
#include <vector>

#include "game/windows/BlockReferenceWindow.h"

class Button;
class Sprite;
class TextField;

// "Choose a color:" and a palette of 27 colours; a tapped colour is queued
// with the followed block's Paint action and remembered for Repaint.
class BlockPaintingWindow : public BlockReferenceWindow {
public:
    static constexpr float kWidth = 448.0f;
    static constexpr float kHeight = 256.0f;
    static constexpr float kSwatchWidth = 39.0f;
    static constexpr float kSwatchHeight = 50.0f;
    static constexpr int32_t kSwatchCount = 27;

    BlockPaintingWindow();

    // ---- virtual operations, in slot order ----
    virtual void onPalettePress(Event* event = nullptr);
    virtual void onPaletteMove(Event* event = nullptr);
    virtual void onPaletteTap(Event* event = nullptr);

    void setBlock(Block* block) override;

    // The colour of swatch n (0-26): red outermost, blue innermost, each
    // running through 51, 136, 221.
    static void swatchColor(int32_t n, int32_t& red, int32_t& green, int32_t& blue);
    // Whether a colour has been chosen once (Repaint needs one).
    bool hasLastColor() const { return lastRed >= 0 && lastGreen >= 0 && lastBlue >= 0; }

    // The last chosen colour, -1 each until one is chosen.
    int32_t lastRed = -1;
    int32_t lastGreen = -1;
    int32_t lastBlue = -1;

    const std::vector<Sprite*>& getSwatches() const { return swatches; }
    Button* getPalette() const { return palette; }
    TextField* getPrompt() const { return prompt; }

private:
    std::vector<Sprite*> swatches;
    Button* palette = nullptr;
    TextField* prompt = nullptr;
};
