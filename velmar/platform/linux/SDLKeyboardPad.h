#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <map>
#include <vector>

#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"

// Keys that stand in for a controller while none is connected, so that
// focus navigation, which reads controller records only, works from the
// keyboard: the arrow keys are the D-pad, Tab and Shift+Tab its down and
// up, Enter the A and Escape the B button. They make the records that a
// controller makes for these: for a direction the D-pad record first, then
// the single button, and a stick record per refresh while one is held.
class SDLKeyboardPad {
public:
    // The button a key press stands for; -1 for none.
    static GamepadButton buttonFor(SDL_Keycode symbol, uint16_t modifiers);

    // A key newly pressed; nothing for keys that stand for no button.
    void keyDown(SDL_Keycode symbol, uint16_t modifiers, std::vector<InputEvent>& records);
    // Lets go of what the key's press stood for.
    void keyUp(SDL_Keycode symbol, std::vector<InputEvent>& records);
    void refresh(std::vector<InputEvent>& records);
    // Up records for everything held; nothing stays held.
    void releaseAll(std::vector<InputEvent>& records);

private:
    void directionChanged(std::vector<InputEvent>& records);

    // The keys held and the button each one's press stood for; two keys
    // may hold one button (Down and Tab), which goes up with the last.
    std::map<SDL_Keycode, GamepadButton> keys;
    std::map<GamepadButton, int> holders;
    bool dpad[4] = {false, false, false, false};  // up, down, left, right
    bool dpadDown = false;
};
