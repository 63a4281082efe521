#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keycode.h>

#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"

// SDL's key symbols and controller buttons in the engine's vocabulary.
// Keys go by the symbol printed on the key (so a badge reads like the
// keyboard), both shift, control and system keys fold onto one code each.
// -1 for what the engine has no code for.
KeyCode keyCodeFromSDL(SDL_Keycode key);

// The standard layout's face buttons, shoulders, start and D-pad; the
// triggers are axes and the stick clicks have no code.
GamepadButton gamepadButtonFromSDL(SDL_GameControllerButton button);
