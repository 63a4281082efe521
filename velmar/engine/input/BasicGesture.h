#pragma once

#include <cstdint>

#include "velmar/engine/input/GestureListener.h"

// A press, tap or release of several fingers: fingers 0 to count-1 each
// reach the step's phase, each within the step interval of the previous one.
class BasicGesture : public GestureListener {
public:
    BasicGesture(int32_t fingerCount, int32_t phase, float stepSeconds, const std::string& gestureName,
                 int32_t gesturePhase);

    void init() override;
    // Leaves lastStepTime: the next series is timed from this one's last step.
    void onRecognized() override;

    int32_t fingerCount = 0;
};
