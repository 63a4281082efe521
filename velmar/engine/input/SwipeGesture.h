#pragma once

#include <cstdint>

#include "velmar/engine/input/GestureListener.h"

// A finger that covers more than 20 units in one direction within 0.1 s of
// where it started (phase 24, code = the finger slot). A finger swipes once
// until it is lifted.
class SwipeGesture : public GestureListener {
public:
    static constexpr int32_t kFingerSlots = 6;
    static constexpr float kTimeout = 0.1f;
    static constexpr float kMinimumDistance = 20.0f;
    static constexpr float kDirectionTolerance = 0.3f;

    SwipeGesture();

    void init() override;
    void handleInput(InputEvent* event) override;
    // Keeps the fingers' starts: a gesture routed mid-movement goes on.
    void reset() override;
    void onRecognized() override;
    virtual void clearFinger(int32_t index);

    uint32_t swipedFingers = 0;  // bit per finger slot
};

// Where a finger's movement stands since its start point.
struct SwipeTrack {
    float distance = 0.0f;
    float directionX = 0.0f;
    float directionY = 0.0f;
};
const SwipeTrack& getSwipeTrack(int32_t finger);
