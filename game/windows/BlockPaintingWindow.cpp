/*
 * Shows a grid of colours and turns a tap on one into a paint action for the followed block. The
 * swatches are plain sprites without listeners: one palette button takes the touches, and
 * onPaletteTap looks for the swatch under the point. A swatch's index in the vector is also its
 * colour number, so the vector must keep its creation order. Both the block and pendingAction must
 * be set before the tap, or nothing is queued.
 */
#include "game/windows/BlockPaintingWindow.h"

#include "game/windows/GameWindowLook.h"
#include "game/world/GameAction.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kColumns = 9;
constexpr float kColumnStep = 44.0f;
constexpr float kRowStep = 55.0f;
constexpr float kPaletteX = 28.0f;
constexpr float kPaletteY = 28.0f;
constexpr float kPaletteMargin = 10.0f;

// k must be 0 to 2; 3 would give 306, too large for the byte a swatch's colour is cast to.
int32_t level(int32_t k)
{
    return 51 + 85 * k;
}

} // namespace

// Reads n as three base-3 digits: 14 is 1, 1, 2, which gives 136, 136, 221. The red digit is not
// wrapped, so n must stay below 27.
void BlockPaintingWindow::swatchColor(int32_t n, int32_t& red, int32_t& green, int32_t& blue)
{
    red = level(n / 9);
    green = level((n / 3) % 3);
    blue = level(n % 3);
}

BlockPaintingWindow::BlockPaintingWindow()
{
    className = "BlockPaintingWindow";
    modalType = kConfirmType;
    setupGameWindow(this, true, kWidth, kHeight);

    prompt = new TextField("smallText");
    prompt->wordWrap = true;
    prompt->width = width - 40.0f;
    prompt->setShadow(0x000000, 0.6f, -1.5f, -1.5f);
    prompt->setText("Choose a color:");
    addChild(prompt);
    prompt->setPosition(29.0f, height - prompt->getTextHeight() - 20.0f, prompt->z);

    palette = new Button();
    palette->clickSound = "button_click.wav";
    // Placed at the grid's origin for now, because the loop below positions the swatches relative
    // to it.
    palette->setPosition(kPaletteX, kPaletteY, 0.0f);
    palette->addEventListener(kButtonPress, FunctorWrapper(this, &BlockPaintingWindow::onPalettePress));
    palette->addEventListener(kButtonMove, FunctorWrapper(this, &BlockPaintingWindow::onPaletteMove));
    palette->addEventListener(kButtonRelease, FunctorWrapper(this, &BlockPaintingWindow::onPaletteTap));
    palette->addEventListener(kButtonClick, FunctorWrapper(this, &BlockPaintingWindow::onPaletteTap));
    addChild(palette);

    for (int32_t n = 0; n < kSwatchCount; ++n) {
        int32_t r = 0, g = 0, b = 0;
        swatchColor(n, r, g, b);
        auto* swatch = new Sprite();
        swatch->setUntextured(true);
        swatch->setColorRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 1.0f);
        swatch->width = kSwatchWidth;
        swatch->height = kSwatchHeight;
        swatch->setShowBounds(true);
        swatch->setBoundsColor(0x444444, 1.0f);
        // Nine to a row: n = 14 is column 5, row 1, at x = 28 + 5 * 44 = 248 and y = 28 + 55 = 83.
        swatch->setPosition(palette->x + static_cast<float>(n % kColumns) * kColumnStep,
                            palette->y + static_cast<float>(n / kColumns) * kRowStep, 0.0f);
        addChild(swatch);
        swatches.push_back(swatch);
    }

    // The palette button lies under the grid with a margin on every side.
    const int32_t rows = (kSwatchCount + kColumns - 1) / kColumns;
    // Moved only after the swatches are placed, or they would shift with it. The size leaves out
    // the gap after the last column and row: 9 * 44 - 5 + 20 = 411 by 3 * 55 - 5 + 20 = 180.
    palette->setPosition(palette->x - kPaletteMargin, palette->y - kPaletteMargin, 0.0f);
    palette->setPartColorAlpha(kPartBackground, 0x000000, 0.0f,
                               kColumns * kColumnStep - (kColumnStep - kSwatchWidth) + 2.0f * kPaletteMargin,
                               rows * kRowStep - (kRowStep - kSwatchHeight) + 2.0f * kPaletteMargin);
}

void BlockPaintingWindow::setBlock(Block* block)
{
    BlockReferenceWindow::setBlock(block);
}

// A press is handled as a move, so a subclass that overrides onPaletteMove receives both.
void BlockPaintingWindow::onPalettePress(Event* event)
{
    onPaletteMove(event);
}

void BlockPaintingWindow::onPaletteMove(Event*) {}

void BlockPaintingWindow::onPaletteTap(Event* event)
{
    auto* tap = static_cast<ButtonEvent*>(event);
    if (!tap)
        return;
    // The swatches are children of the window, so the touch is converted to the window's
    // coordinates before comparing. A tap in a gap or the margin matches no swatch and leaves the
    // window open with its block and action unchanged.
    const Vec2 point = globalToLocal2D(true, tap->x, tap->y);
    for (size_t n = 0; n < swatches.size(); ++n) {
        const Sprite* swatch = swatches[n];
        // Left and top edges inside, right and bottom outside (y grows upwards).
        const bool inside = point.x >= swatch->x && point.x < swatch->x + swatch->width && point.y > swatch->y &&
                            point.y <= swatch->y + swatch->height;
        if (!inside)
            continue;
        // Remembered even when there is no block or action to paint with, so hasLastColor turns
        // true either way.
        swatchColor(static_cast<int32_t>(n), lastRed, lastGreen, lastBlue);
        if (followedBlock && pendingAction)
            pendingAction->queue(true, static_cast<float>(lastRed), static_cast<float>(lastGreen),
                                 static_cast<float>(lastBlue), 0.0f, 0.0f);
        // At once, so that the click after the release of the same touch
        // finds nothing to paint.
        setBlock(nullptr);
        pendingAction = nullptr;
        hide(true);
        return;
    }
}
