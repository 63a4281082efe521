/*
 * Holds the key names and the shared keyboard state, which a back end fills and other code reads
 * directly.
 */
#include "velmar/engine/input/Keyboard.h"

namespace {

// The position is the key code, so the order must match the constants in the header: kKeyA + 2 is
// 7, which gives "C". Leaving out an entry would still compile, but it would shift the later names
// and leave a null pointer at the end.
const char* const keyNames[kKeyCodeCount] = {
    "UNDEFINED", "SHIFT", "CTRL", "CMD", "FN", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "SPACE",
    "~", "TAB", "-", "+", "{", "}", "\\", ";", "'", ",", ".", "/", "ENTER", "BACKSPACE", "ESC",
    "LEFT", "RIGHT", "UP", "DOWN", "HOME", "END", "DELETE", "PAGE_UP", "PAGE_DOWN", "NUMPAD_0",
    "NUMPAD_1", "NUMPAD_2", "NUMPAD_3", "NUMPAD_4", "NUMPAD_5", "NUMPAD_6", "NUMPAD_7",
    "NUMPAD_8", "NUMPAD_9", "NUMPAD_PERIOD", "NUMPAD_ENTER", "NUMPAD_PLUS", "NUMPAD_MINUS",
    "NUMPAD_ASTERISK", "NUMPAD_FWD_SLASH", "NUMPAD_EQUALS", "NUMPAD_CLEAR",
};

}  // namespace

KeyState keyStateTable[kKeyCodeCount];
bool keyboardAvailable = false;

const char* getKeyName(KeyCode code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return keyNames[code];
}
