/*
 * Two lookups that share no state: SDL key symbols to engine key codes, and SDL controller buttons
 * to engine pad buttons. Both return a no-code value for anything not listed, which callers have
 * to test for before they use the result as an index.
 */
#include "velmar/platform/linux/SDLKeyMap.h"

KeyCode keyCodeFromSDL(SDL_Keycode key)
{
    // Runs of keys are mapped by offset, which needs consecutive values on both sides: SDLK_c is
    // two past SDLK_a and gives kKeyA + 2.
    if (key >= SDLK_a && key <= SDLK_z)
        return kKeyA + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return kKey0 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kKeyF1 + (key - SDLK_F1);
    // SDL numbers F13 to F19 in a run of their own, away from F12, while the engine's codes go
    // straight on: F15 gives kKeyF1 + 14. F20 and up end as kNoKey.
    if (key >= SDLK_F13 && key <= SDLK_F19)
        return kKeyF1 + 12 + (key - SDLK_F13);
    // SDL puts keypad 0 after keypad 9, so this run starts at 1 and 0 is a case below; keypad 7
    // gives kKeyNumpad0 + 7.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return kKeyNumpad0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    // Both sides give one code, so a caller that tracks held keys has to keep the symbols apart,
    // as SDLInputDevices does with heldKeys.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return kKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return kKeyCtrl;
    case SDLK_LGUI:
    case SDLK_RGUI:
        return kKeyCmd;
    case SDLK_SPACE:
        return kKeySpace;
    case SDLK_BACKQUOTE:
        return kKeyTilde;
    case SDLK_TAB:
        return kKeyTab;
    case SDLK_MINUS:
        return kKeyMinus;
    case SDLK_EQUALS:  // the key that carries "+"
    case SDLK_PLUS:
        return kKeyPlus;
    case SDLK_LEFTBRACKET:
        return kKeyOpenBrace;
    case SDLK_RIGHTBRACKET:
        return kKeyCloseBrace;
    case SDLK_BACKSLASH:
        return kKeyBackslash;
    case SDLK_SEMICOLON:
        return kKeySemicolon;
    case SDLK_QUOTE:
        return kKeyQuote;
    case SDLK_COMMA:
        return kKeyComma;
    case SDLK_PERIOD:
        return kKeyPeriod;
    case SDLK_SLASH:
        return kKeySlash;
    case SDLK_RETURN:
        return kKeyEnter;
    case SDLK_BACKSPACE:
        return kKeyBackspace;
    case SDLK_ESCAPE:
        return kKeyEscape;
    case SDLK_LEFT:
        return kKeyLeft;
    case SDLK_RIGHT:
        return kKeyRight;
    case SDLK_UP:
        return kKeyUp;
    case SDLK_DOWN:
        return kKeyDown;
    case SDLK_HOME:
        return kKeyHome;
    case SDLK_END:
        return kKeyEnd;
    case SDLK_DELETE:
        return kKeyDelete;
    case SDLK_PAGEUP:
        return kKeyPageUp;
    case SDLK_PAGEDOWN:
        return kKeyPageDown;
    case SDLK_KP_0:
        return kKeyNumpad0;
    case SDLK_KP_PERIOD:
        return kKeyNumpadPeriod;
    // Kept apart from the main Enter key here, though SDLKeyboardPad::buttonFor treats the two
    // alike.
    case SDLK_KP_ENTER:
        return kKeyNumpadEnter;
    case SDLK_KP_PLUS:
        return kKeyNumpadPlus;
    case SDLK_KP_MINUS:
        return kKeyNumpadMinus;
    case SDLK_KP_MULTIPLY:
        return kKeyNumpadAsterisk;
    case SDLK_KP_DIVIDE:
        return kKeyNumpadSlash;
    case SDLK_KP_EQUALS:
        return kKeyNumpadEquals;
    case SDLK_KP_CLEAR:
    case SDLK_NUMLOCKCLEAR:
        return kKeyNumpadClear;
    default:
        return kNoKey;
    }
}

GamepadButton gamepadButtonFromSDL(SDL_GameControllerButton button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return kPadA;
    case SDL_CONTROLLER_BUTTON_B:
        return kPadB;
    case SDL_CONTROLLER_BUTTON_X:
        return kPadX;
    case SDL_CONTROLLER_BUTTON_Y:
        return kPadY;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return kPadL1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return kPadR1;
    case SDL_CONTROLLER_BUTTON_START:
        return kPadPause;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return kPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return kPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return kPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return kPadRight;
    // Back, guide and the stick clicks end here.
    default:
        return kNoGamepadButton;
    }
}
