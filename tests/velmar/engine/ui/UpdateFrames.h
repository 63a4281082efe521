#pragma once

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/DisplayObject.h"

// Updates stepped by hand: each one's scheduled calls, tweens, widget ticks
// and clean-up, in the order the update thread runs them.
inline void stepUpdateFrames(int count)
{
    for (int i = 0; i < count; ++i) {
        dispatchGlobalEvent(11);
        dispatchGlobalEvent(12);
        dispatchGlobalEvent(14);
        dispatchGlobalEvent(15);
        DisplayObject::validateInvalidatedObjects();
    }
}
