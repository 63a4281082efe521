/*
 * Fills gestureListeners with the built-in recognisers, which the application then feeds in list
 * order.
 */
#include "velmar/engine/input/Gestures.h"

#include <string>

#include "velmar/engine/input/BasicGesture.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/PinchGesture.h"
#include "velmar/engine/input/SwipeGesture.h"

namespace {

constexpr float kStepInterval = 0.1f;

}  // namespace

void installDefaultGestures()
{
    // Phase codes start at 11 and move up by four per finger count, stopping at four fingers. Two
    // fingers give press 11, tap 12 and release 13; three give 15, 16 and 17; four and five both
    // give 19, 20 and 21.
    for (int32_t fingers = 2; fingers <= 5; ++fingers) {
        // Four and five fingers share their codes.
        const int32_t pressPhase = 11 + 4 * (fingers < 4 ? fingers - 2 : 2);
        const std::string count = std::to_string(fingers);
        gestureListeners.push_back(
            new BasicGesture(fingers, InputEvent::kPress, kStepInterval, count + " finger press", pressPhase));
        // Release takes the base code plus 2 and tap plus 1, although release is appended first.
        gestureListeners.push_back(new BasicGesture(fingers, InputEvent::kRelease, kStepInterval,
                                                    count + " finger release", pressPhase + 2));
        gestureListeners.push_back(new BasicGesture(fingers, InputEvent::kTapRelease, kStepInterval,
                                                    count + " finger tap", pressPhase + 1));
    }
    gestureListeners.push_back(new PinchGesture());
    gestureListeners.push_back(new SwipeGesture());
}
