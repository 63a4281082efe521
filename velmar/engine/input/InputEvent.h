#pragma once

#include <cstdint>

#include "velmar/engine/core/Time.h"

// Source kind of a record (`type`).
using InputEventType = int32_t;
// What happened (`phase`).
using InputEventPhase = int32_t;

// One input of the application's input queue: a plain record, copied by
// value, never holding memory of its own. Receivers take it by pointer for
// the length of the call only.
class InputEvent {
public:
    // Every new or reset record is a touch record; pointer-device records
    // carry 26 so that widgets can filter mouse buttons.
    static constexpr InputEventType kTouchType = 25;
    static constexpr InputEventType kMouseType = 26;

    static constexpr InputEventPhase kPress = 0;
    static constexpr InputEventPhase kTapRelease = 1;  // a release counted as a tap
    static constexpr InputEventPhase kMove = 2;
    static constexpr InputEventPhase kRelease = 3;     // a release not counted as a tap
    static constexpr InputEventPhase kHover = 4;       // pointer moved with no button down
    static constexpr InputEventPhase kWheel = 5;       // deltaY holds the wheel delta
    static constexpr InputEventPhase kKeyDown = 6;     // code: KeyCode
    static constexpr InputEventPhase kKeyUp = 7;
    static constexpr InputEventPhase kButtonDown = 8;  // code: GamepadButton; sticks also x, y
    static constexpr InputEventPhase kButtonUp = 9;
    static constexpr InputEventPhase kStickMove = 10;  // code 8 to 10; x, y: axis values -1 ... 1
    // 11 to 24 are injected by the gesture recognisers.
    static constexpr InputEventPhase kFirstGesturePhase = 11;
    static constexpr InputEventPhase kLastGesturePhase = 24;

    InputEventType type = kTouchType;
    // Touch: finger slot 0 to 7; mouse: button (0 primary, 1 secondary);
    // keys: KeyCode; gamepad: GamepadButton.
    int32_t code = 0;
    InputEventPhase phase = 0;
    float x = 0.0f;  // virtual screen units, y up; sticks: axis x
    float y = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    int32_t tapCount = 0;
    // Keys only: how many records right before this one the same key made
    // in a controller's place. When one of them was taken, the key record is
    // not routed: a controller's press would not reach key bindings either.
    int32_t standIns = 0;
    Time time;  // wall clock at construction or reset

    InputEvent();

    // Type 25, every other field 0, the time now.
    void reset();

    // Keys and gamepad buttons alike (phases 6 to 9).
    bool isKeyOrButton() const { return phase >= kKeyDown && phase <= kButtonUp; }
};
