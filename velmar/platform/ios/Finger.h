#pragma once

#include <cstdint>

#include "velmar/engine/core/Time.h"
#include "velmar/engine/math/Vec2.h"

// One finger slot of the engine view: a touch keeps its slot from press to
// release.
struct Finger {
    int32_t tapCount = 1;  // taps of the current series, plus one
    Vec2 position;         // last known position, virtual units
    Vec2 pressPosition;
    Time lastPressTime;
    bool active = false;
    bool moved = false;      // moved more than 2 units from the press position
    bool moveSeen = false;   // a move has arrived since the press
};
