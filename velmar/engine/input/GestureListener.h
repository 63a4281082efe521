#pragma once

#include <cstdint>
#include <string>
#include <vector>

class InputEvent;

// Base of the gesture recognisers. The application feeds every queued input
// record to each recogniser of `gestureListeners`, runs their per-step
// update, and routes a fresh record for each one that recognised its
// gesture (phase = eventPhase, finger slot = eventCode) before resetting it.
class GestureListener {
public:
    std::string name;
    int32_t eventPhase = -1;
    int32_t eventCode = 0;
    bool enabled = true;
    bool recognized = false;

    GestureListener() = default;
    virtual ~GestureListener() = default;
    GestureListener(const GestureListener&) = delete;
    GestureListener& operator=(const GestureListener&) = delete;

    virtual void handleInput(InputEvent* event) = 0;
    // Once per update step, after all queued input.
    virtual void update() {}
    // After the recognised gesture was routed.
    virtual void reset() { recognized = false; }
};

// The recognisers in feeding order; update thread only. Not owned here.
extern std::vector<GestureListener*> gestureListeners;
// While false the recognisers are not fed; starts true.
extern bool gesturesEnabled;
