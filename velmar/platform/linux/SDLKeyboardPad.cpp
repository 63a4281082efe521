/*
 * Makes controller records from key presses by counting the keys that hold each button. keyDown
 * notes the button in keys and holders and keyUp undoes that, so only a button's first press and
 * last release make records. Directions also go through directionChanged, which reads the dpad
 * flags, so a flag has to be changed before the call.
 */
#include "velmar/platform/linux/SDLKeyboardPad.h"

#include <set>

#include "velmar/platform/linux/SDLGamePad.h"

namespace {

// Needs the four directions as consecutive codes in the order up, down, left, right, since callers
// use button - kPadUp as the index into dpad.
bool isDirection(GamepadButton button)
{
    return button >= kPadUp && button <= kPadRight;
}

}  // namespace

GamepadButton SDLKeyboardPad::buttonFor(SDL_Keycode symbol, uint16_t modifiers)
{
    switch (symbol) {
    case SDLK_UP:
        return kPadUp;
    case SDLK_DOWN:
        return kPadDown;
    case SDLK_LEFT:
        return kPadLeft;
    case SDLK_RIGHT:
        return kPadRight;
    case SDLK_TAB:
        return (modifiers & KMOD_SHIFT) != 0 ? kPadUp : kPadDown;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return kPadA;
    case SDLK_ESCAPE:
        return kPadB;
    default:
        return kNoGamepadButton;
    }
}

void SDLKeyboardPad::keyDown(SDL_Keycode symbol, uint16_t modifiers, std::vector<InputEvent>& records)
{
    if (keys.count(symbol) != 0)
        return;
    const GamepadButton button = buttonFor(symbol, modifiers);
    if (button == kNoGamepadButton)
        return;
    // Kept because Shift may change before the release: when Shift+Tab is pressed and Shift let go
    // first, Tab must still lift kPadUp, not kPadDown.
    keys[symbol] = button;
    // With Down held, Tab raises the count to 2 and adds no records.
    if (++holders[button] > 1)
        return;
    if (isDirection(button)) {
        dpad[button - kPadUp] = true;
        directionChanged(records);
    }
    records.push_back(controllerRecord(InputEvent::kButtonDown, button));
}

void SDLKeyboardPad::keyUp(SDL_Keycode symbol, std::vector<InputEvent>& records)
{
    auto key = keys.find(symbol);
    if (key == keys.end())
        return;
    const GamepadButton button = key->second;
    keys.erase(key);
    if (--holders[button] > 0)
        return;
    // releaseAll takes every button left in holders as held, so a zero count must not stay.
    holders.erase(button);
    records.push_back(controllerRecord(InputEvent::kButtonUp, button));
    if (isDirection(button)) {
        dpad[button - kPadUp] = false;
        directionChanged(records);
    }
}

void SDLKeyboardPad::refresh(std::vector<InputEvent>& records)
{
    float dx = 0.0f;
    float dy = 0.0f;
    dpadDirection(dpad, dx, dy);
    if (dx != 0.0f || dy != 0.0f)
        records.push_back(controllerRecord(InputEvent::kStickMove, kPadDPad, dx, dy));
}

void SDLKeyboardPad::releaseAll(std::vector<InputEvent>& records)
{
    std::set<GamepadButton> held;
    for (const auto& [button, count] : holders)
        held.insert(button);
    if (dpadDown)
        held.insert(kPadDPad);
    for (GamepadButton button : held)
        records.push_back(controllerRecord(InputEvent::kButtonUp, button));
    // A key-up that comes later finds no entry in keys and makes no second up record.
    keys.clear();
    holders.clear();
    for (bool& direction : dpad)
        direction = false;
    dpadDown = false;
}

// As a controller's D-pad: a down record with the new direction on every
// change, an up record once no direction is left (or two opposite ones cancel).
void SDLKeyboardPad::directionChanged(std::vector<InputEvent>& records)
{
    float dx = 0.0f;
    float dy = 0.0f;
    dpadDirection(dpad, dx, dy);
    if (dx != 0.0f || dy != 0.0f) {
        dpadDown = true;
        records.push_back(controllerRecord(InputEvent::kButtonDown, kPadDPad, dx, dy));
    } else if (dpadDown) {
        dpadDown = false;
        records.push_back(controllerRecord(InputEvent::kButtonUp, kPadDPad));
    }
}
