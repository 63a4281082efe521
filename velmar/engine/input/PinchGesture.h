#pragma once

#include <cstdint>

#include "velmar/engine/core/Timer.h"
#include "velmar/engine/input/GestureListener.h"
#include "velmar/engine/math/Vec2.h"

// Two fingers pressed within 0.25 s of each other that then move apart
// (phase 23, "pinch out") or together (22, "pinch in") along the line
// between them. Once one pinch is seen, every frame of such movement is
// another pinch event until a finger does anything but move.
class PinchGesture : public GestureListener {
public:
    static constexpr float kSecondFingerWindow = 0.25f;
    static constexpr float kDeadZone = 10.0f;
    static constexpr float kAngleTolerance = 45.0f;

    PinchGesture();

    void init() override;
    void handleInput(InputEvent* event) override;
    void update() override;
    void onRecognized() override;

    Vec2 current0;
    Vec2 current1;
    Vec2 previous0;
    Vec2 previous1;
    Timer stopwatch;  // started at construction
    int32_t firstPressMilliseconds = kNoPress;

    static constexpr int32_t kNoPress = INT32_MIN;
};

// The pinch shared by all pinch recognisers.
struct PinchState {
    bool pinching = false;
    bool pinchActive = false;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float startDistance = 0.0f;
    float lastDistance = 0.0f;
    float lastDistanceChange = 0.0f;
};
const PinchState& getPinchState();
