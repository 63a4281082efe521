#include "game/windows/ActionToggle.h"

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/scene/Sprite.h"

ActionToggle::ActionToggle()
{
    className = "ActionToggle";
    setPartTexture(kPartBackground, "ui_controls_slot_bg");
    // Two units wider on every side than the background, so that it frames
    // the slot; sized after the frame is set, which would draw its own size.
    const float w = background != nullptr ? background->width : width;
    const float h = background != nullptr ? background->height : height;
    highlight = new Sprite("ui_controls_slot_hightlight", 0.0f, 0.0f);
    highlight->width = w + 4.0f;
    highlight->height = h + 4.0f;
    appendDimensionsInvalidated(highlight);
    highlight->setPosition(-2.0f, -2.0f, 0.0f);
    highlight->alpha = 0.0f;
    addChild(highlight);
    setChildIndex(highlight, 0);
    keyBadgeOffsetX = -3.0f;
    // A press that ends away from the slot belongs to what lies below.
    passThroughRelease = true;
}

ActionToggle::~ActionToggle() = default;

void ActionToggle::setSelected(bool on)
{
    ToggleButton::setSelected(on);
    tweenAlpha(highlight, 0, &highlight->alpha, true, 0.1f, on ? 1.0f : 0.0f, 0.0f);
}
