/*
 * Adds a lasting selected state to a button and shows it through alpha, colour, scale, texture and
 * frame. setSelected changes the state and its look without any event; toggle wraps it and then
 * dispatches. Clicks go through toggle, as do focus changes when selectOnFocus is set.
 */
#include "velmar/engine/ui/ToggleButton.h"

#include <algorithm>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/io/sound/SoundAPI.h"

ToggleButton::ToggleButton()
{
    className = "ToggleButton";
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setStateAlpha(float selectedValue, float unselectedValue)
{
    selectedAlpha = selectedValue;
    unselectedAlpha = unselectedValue;
    // Applied even when it is 0, whereas setSelected treats an alpha of 0 or less as "leave
    // alone".
    const float current = selected ? selectedAlpha : unselectedAlpha;
    alpha = current;
    releasedAlpha = current;
    appendCumulativeInvalidated(this);
}

void ToggleButton::setStateColor(int32_t selectedValue, int32_t unselectedValue)
{
    selectedColor = selectedValue;
    unselectedColor = unselectedValue;
    if (background != nullptr)
        background->setColor(selected ? selectedColor : unselectedColor, -1.0f);
}

void ToggleButton::setStateScale(float selectedValue, float unselectedValue)
{
    selectedScale = selectedValue;
    unselectedScale = unselectedValue;
    const float current = selected ? selectedScale : unselectedScale;
    releasedScale = current;
    setScale(current, current, scaleZ);
}

void ToggleButton::setStateTextures(const std::string& selectedName, const std::string& unselectedName)
{
    selectedTexture = selectedName;
    unselectedTexture = unselectedName;
    setPartTexture(kPartBackground, selected ? selectedTexture : unselectedTexture);
}

bool ToggleButton::isSelected() const
{
    return selected;
}

void ToggleButton::setSelected(bool on)
{
    // A ToggleManager calls select or deselect on a member that has just flipped itself; returning
    // here keeps that from restarting the scale tweens.
    if (on == selected)
        return;
    selected = on;
    const std::string& textureName = on ? selectedTexture : unselectedTexture;
    if (!textureName.empty() && background != nullptr && background->getTextureName() != textureName)
        setPartTexture(kPartBackground, textureName);
    // The selected state rests on the background's last frame, the other on frame 0. A negative
    // lastFrame is raised to 0 first, as the cast would turn -1 into 65535.
    targetFrame = on && background != nullptr ? static_cast<uint16_t>(std::max(0, background->lastFrame)) : 0;
    const float stateAlpha = on ? selectedAlpha : unselectedAlpha;
    if (stateAlpha > 0.0f) {
        alpha = stateAlpha;
        releasedAlpha = stateAlpha;
        appendCumulativeInvalidated(this);
    }
    const int32_t stateColor = on ? selectedColor : unselectedColor;
    if (stateColor >= 0 && background != nullptr)
        background->setColor(stateColor, -1.0f);
    // An unset scale of -1 changes nothing: with selectedScale 1.2 and unselectedScale left at -1,
    // deselecting keeps the toggle at 1.2.
    const float stateScale = on ? selectedScale : unselectedScale;
    if (stateScale > 0.0f) {
        releasedScale = stateScale;
        tweenScaleX(this, 2, &scaleX, true, 0.25f, stateScale, 0.0f);
        tweenScaleY(this, 2, &scaleY, true, 0.25f, stateScale, 0.0f);
    }
}

void ToggleButton::select()
{
    setSelected(true);
}

void ToggleButton::deselect()
{
    setSelected(false);
}

void ToggleButton::toggle()
{
    setSelected(!selected);
    dispatchEvent(kToggleChangedEvent);
    // Reads the state again after the changed event's listeners have run, so if one of them flips
    // the toggle, this event reports the newer state.
    dispatchEvent(selected ? kToggleSelectedEvent : kToggleDeselectedEvent);
}

// The background's frame keeps showing the selection through the press feedback.
void ToggleButton::showPressed(InputEvent* input, bool fromRest)
{
    const uint16_t selectionFrame = targetFrame;
    Button::showPressed(input, fromRest);
    targetFrame = selectionFrame;
}

void ToggleButton::showReleased(InputEvent* input, bool fromRest)
{
    // setSelected keeps targetFrame on the selection's frame.
    const uint16_t selectionFrame = targetFrame;
    Button::showReleased(input, fromRest);
    targetFrame = selectionFrame;
}

void ToggleButton::showClicked(InputEvent* input)
{
    Button::showClicked(input);
    // With selectOnFocus the focus has already decided the state, and a click on the focused
    // toggle would undo it.
    if (locked || (selectOnFocus && isFocused()))
        return;
    toggle();
}

void ToggleButton::setFocused(bool on)
{
    if (on == isFocused())
        return;
    Button::setFocused(on);
    // toggle only flips, so a state that already matches must stop here: a selected toggle gaining
    // focus would otherwise end up deselected.
    if (!selectOnFocus || isReleased() || selected == on)
        return;
    if (on && soundsEnabled && !clickSound.empty())
        playSound(clickSound);
    toggle();
}

int32_t ToggleButton::activateFocused()
{
    // Reports 1 without running the base activation.
    if (selectOnFocus && isFocused())
        return 1;
    return Button::activateFocused();
}
