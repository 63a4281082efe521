/*
 * Gives game windows a common background, frame and close area, and builds their buttons, control
 * hints and focus grids. setupGameWindow rounds the size, applies it to the background and the
 * window, and then calls addWindowFrame, which measures the window and so must come after the size
 * is set. The focus helpers serve windows that rebuild their grid: addShownFocus fills it and
 * restoreFocus then picks the control to focus.
 */
#include "game/windows/GameWindowLook.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr const char* kBackgroundTexture = "ui_window_bg_grid_tiled.png";
constexpr const char* kFrameName = "window_frame";
constexpr const char* kFrameTexture = "ui_window_frame";
constexpr const char* kFrameCloseTexture = "ui_window_frame_close";
constexpr const char* kClickSound = "button_click.wav";
constexpr float kGrid = 64.0f;
constexpr float kCloseArea = 40.0f;

}  // namespace

// 500 / 64 is 7.81 and becomes 8, giving 512; 480 is exactly 7.5 grids and also gives 512. A size
// below 32 becomes 0.
float roundToWindowGrid(float size)
{
    return std::round(size / kGrid) * kGrid;
}

void setupGameWindow(Window* window, bool withCloseButton, float width, float height)
{
    if (window == nullptr)
        return;
    Sprite* background = window->getBackground();
    const float w = roundToWindowGrid(width);
    const float h = roundToWindowGrid(height);
    if (background != nullptr) {
        background->setUntextured(false);
        background->setTexture(kBackgroundTexture);
        background->setTiling(0, 0);
        background->width = w;
        background->height = h;
        appendDimensionsInvalidated(background);
    }
    window->setSize(w, h);
    addWindowFrame(window, withCloseButton);
}

void addWindowFrame(Window* window, bool withCloseButton)
{
    if (window == nullptr)
        return;
    // The cast is unchecked, so a child with this name must be a Sprite.
    auto* frame = static_cast<Sprite*>(window->getChildByName(kFrameName));
    if (frame == nullptr) {
        frame = new Sprite(withCloseButton ? kFrameCloseTexture : kFrameTexture, 0.0f, 0.0f);
        frame->name = kFrameName;
        // Taken from the texture's own width, before the frame is stretched to the window. A frame
        // found again keeps its slices.
        frame->setSliceGridUniform(0.45f * frame->width);
    }
    const float grow = withCloseButton ? 24.0f : 4.0f;
    frame->width = window->width + grow;
    frame->height = window->height + grow;
    appendDimensionsInvalidated(frame);
    // The overhang is shared by both sides: a 512 wide window with a close button gets a 536 wide
    // frame at x -12.
    frame->setPosition((window->width - frame->width) * 0.5f, (window->height - frame->height) * 0.5f, 0.0f);
    window->addChild(frame);
    if (!withCloseButton)
        return;
    Button* close = window->getCloseButton();
    if (close == nullptr)
        return;
    close->clickSound = kClickSound;
    // Alpha 0 makes the part invisible; it is there to give the button a 40 by 40 area to hit.
    close->setPartColorAlpha(kPartBackground, 0xFF0000, 0.0f, kCloseArea, kCloseArea);
    close->setPosition(window->width - close->width * 0.5f, window->height - close->height * 0.5f, close->z);
    // Moved to the end of the child list, so that the frame added above does not cover it.
    window->setChildIndex(close, window->getNumChildren() - 1);
}

DisplayObject* createControlHint(int32_t type, const std::string& text)
{
    auto* hint = new DisplayObject();
    const bool directional = type == 4;
    auto* arrow = new Sprite(directional ? "ui_controls_directional_arrows" : "ui_controls_callout_arrow", 0.0f, 0.0f);
    if (type == 1)
        arrow->setRotationZ(180.0f);
    else if (type == 2)
        arrow->setRotationZ(-90.0f);
    else if (type == 3)
        arrow->setRotationZ(90.0f);
    // A callout arrow turns about the middle of its bottom edge, the directional picture about its
    // centre.
    arrow->setRegistrationAlignment(DisplayObject::kAlignCentre,
                                   directional ? DisplayObject::kAlignCentre : DisplayObject::kAlignBottom, -1);
    arrow->setPosition(hint->width * 0.5f, hint->height * 0.5f, 0.0f);
    hint->addChild(arrow);
    if (Animation* pulse = tweenAlpha(arrow, 0, &arrow->alpha, true, 2.0f, 0.2f, 0.0f))
        pulse->setRepeat(0, -1, 2.0f, 0.0f);
    if (text.empty())
        return hint;
    auto* caption = new TextField("tinyText");
    caption->setText(text);
    caption->setShadow(0x000000, 0.3f, -1.0f, -1.0f);
    hint->addChild(caption);
    // Measured after the text is set, since the offsets below depend on its size.
    const float tw = caption->getTextWidth();
    const float th = caption->getTextHeight();
    float tx = -tw * 0.5f;
    float ty = 32.0f;
    // The caption is kept clear of the arrow by its own size: for type 2 a text 100 wide starts at
    // -128 and ends 28 left of the origin. For type 1 a text 20 high stands at -52.
    switch (type) {
    case 1:
        ty = -32.0f - th;
        break;
    case 2:
        tx = -28.0f - tw;
        ty = -1.0f;
        break;
    case 3:
        tx = 30.0f;
        ty = -1.0f;
        break;
    case 4:
        tx = -tw * 0.5f + 1.0f;
        ty = 40.0f;
        break;
    default:
        break;
    }
    caption->setPosition(tx, ty, 0.0f);
    return hint;
}

LabelButton* createWindowButton(const std::string& label, const std::string& texture, float labelOffsetX,
                                float labelOffsetY)
{
    auto* button = new LabelButton();
    button->clickSound = "button_click.wav";
    button->labelOffsetX = labelOffsetX;
    button->labelOffsetY = labelOffsetY;
    button->setPartTexture(kPartBackground, texture);
    button->setPartText(kPartLabel, label, "smallButtonText");
    return button;
}

// The walk stops before the window itself, so a window still at alpha 0 while it fades in can fill
// its grid. Any alpha above 0 counts as shown.
bool addShownFocus(Window* window, DisplayObject* control, int32_t cellX, int32_t cellY)
{
    if (control == nullptr)
        return false;
    for (const DisplayObject* node = control; node != nullptr && node != window; node = node->getParent())
        if (node->alpha <= 0.0f)
            return false;
    window->getFocusManager().addComponent(control, cellX, cellY);
    return true;
}

// The old control is only compared by address until it is found in the grid, so one that the
// rebuild removed is not touched. The cell is tried next, and the fallback must be in the grid as
// well; failing all three, the focus is left alone.
void restoreFocus(FocusManager& grid, DisplayObject* before, int32_t cellX, int32_t cellY, DisplayObject* fallback)
{
    const std::vector<DisplayObject*>& components = grid.getComponents();
    if (before != nullptr && std::find(components.begin(), components.end(), before) != components.end()) {
        grid.setFocus(before);
        return;
    }
    if (grid.focusCell(cellX, cellY))
        return;
    if (fallback != nullptr && std::find(components.begin(), components.end(), fallback) != components.end())
        grid.setFocus(fallback);
}
