#pragma once

#include <cstdint>
#include <string>

// A key of the engine's keyboard vocabulary: an index into the key-name
// table. -1 means that no key is bound.
using KeyCode = int32_t;

constexpr KeyCode kNoKey = -1;
constexpr KeyCode kKeyUndefined = 0;
constexpr KeyCode kKeyShift = 1;
constexpr KeyCode kKeyCtrl = 2;
constexpr KeyCode kKeyCmd = 3;
constexpr KeyCode kKeyFn = 4;
constexpr KeyCode kKeyA = 5;         // "A" to "Z": kKeyA + 0 ... 25
constexpr KeyCode kKey0 = 31;        // "0" to "9"
constexpr KeyCode kKeyF1 = 41;       // "F1" to "F19"
constexpr KeyCode kKeySpace = 60;
constexpr KeyCode kKeyTilde = 61;
constexpr KeyCode kKeyTab = 62;
constexpr KeyCode kKeyMinus = 63;
constexpr KeyCode kKeyPlus = 64;
constexpr KeyCode kKeyOpenBrace = 65;
constexpr KeyCode kKeyCloseBrace = 66;
constexpr KeyCode kKeyBackslash = 67;
constexpr KeyCode kKeySemicolon = 68;
constexpr KeyCode kKeyQuote = 69;
constexpr KeyCode kKeyComma = 70;
constexpr KeyCode kKeyPeriod = 71;
constexpr KeyCode kKeySlash = 72;
constexpr KeyCode kKeyEnter = 73;
constexpr KeyCode kKeyBackspace = 74;
constexpr KeyCode kKeyEscape = 75;
constexpr KeyCode kKeyLeft = 76;
constexpr KeyCode kKeyRight = 77;
constexpr KeyCode kKeyUp = 78;
constexpr KeyCode kKeyDown = 79;
constexpr KeyCode kKeyHome = 80;
constexpr KeyCode kKeyEnd = 81;
constexpr KeyCode kKeyDelete = 82;
constexpr KeyCode kKeyPageUp = 83;
constexpr KeyCode kKeyPageDown = 84;
constexpr KeyCode kKeyNumpad0 = 85;  // "NUMPAD_0" to "NUMPAD_9"
constexpr KeyCode kKeyNumpadPeriod = 95;
constexpr KeyCode kKeyNumpadEnter = 96;
constexpr KeyCode kKeyNumpadPlus = 97;
constexpr KeyCode kKeyNumpadMinus = 98;
constexpr KeyCode kKeyNumpadAsterisk = 99;
constexpr KeyCode kKeyNumpadSlash = 100;
constexpr KeyCode kKeyNumpadEquals = 101;
constexpr KeyCode kKeyNumpadClear = 102;
constexpr int32_t kKeyCodeCount = 103;

// The name shown for a key binding; empty for -1 and for codes outside the table.
const char* getKeyName(KeyCode code);

// Per key: held, went down and went up. Zeroed at start; a keyboard back
// end writes it for the key events it queues.
struct KeyState {
    uint8_t held = 0;
    uint8_t wentDown = 0;
    uint8_t wentUp = 0;
};
extern KeyState keyStateTable[kKeyCodeCount];

// Whether a hardware keyboard is there; widgets show and honour key
// bindings only then. Set by a keyboard back end.
extern bool keyboardAvailable;
