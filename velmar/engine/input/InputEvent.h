#pragma once

#include <cstdint>

#include "velmar/engine/core/Time.h"

// One input of the application's input queue: a plain record, copied by
// value, never holding memory of its own. Receivers take it by pointer for
// the length of the call only.
class InputEvent {
public:
    // Every new or reset record is a touch record.
    static constexpr int32_t kTouchType = 25;

    // Touch phases.
    static constexpr int32_t kPress = 0;
    static constexpr int32_t kTapRelease = 1;  // a release counted as a tap
    static constexpr int32_t kMove = 2;
    static constexpr int32_t kRelease = 3;     // a release not counted as a tap

    int32_t type = kTouchType;
    int32_t code = 0;      // touch records: the finger slot 0 to 7
    int32_t phase = 0;
    float x = 0.0f;        // virtual screen units, y up
    float y = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    int32_t tapCount = 0;
    Time time;             // wall clock at construction or reset

    InputEvent();

    // Type 25, every other field 0, the time now.
    void reset();
};
