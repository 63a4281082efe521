#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/Time.h"

class InputEvent;

// One step of a gesture: the finger slot it expects, the touch phase, and
// the longest wait since the previous matched step (microseconds, 0 = any).
struct GestureStep {
    int32_t fingerIndex = 0;
    int32_t phase = 0;
    int32_t maxInterval = 0;
};

// Base of the gesture recognisers. The application feeds every queued input
// record to each recogniser of `gestureListeners`, runs their per-step
// update, and routes a fresh record for each one that recognised its
// gesture (phase = eventPhase, code = eventCode) before resetting it.
//
// The base recogniser matches finger k's record against step k: every step
// must be matched, each within its interval of the previous match.
class GestureListener {
public:
    Time lastStepTime;  // of the last matched step; zero when none
    std::vector<std::unique_ptr<InputEvent>> recorded;  // one slot per step, null until matched
    std::vector<std::unique_ptr<GestureStep>> steps;
    std::string name;
    int32_t eventPhase = -1;
    int32_t eventCode = 0;
    bool enabled = true;
    bool recognized = false;

    GestureListener();
    virtual ~GestureListener();
    GestureListener(const GestureListener&) = delete;
    GestureListener& operator=(const GestureListener&) = delete;

    virtual void init();
    virtual void handleInput(InputEvent* event);
    // Nothing for an index outside the slots.
    virtual void recordStep(InputEvent* event, int32_t index);
    virtual void reset();
    // Once per update step, after all queued input.
    virtual void update();
    virtual GestureStep* addStep(int32_t fingerIndex, int32_t phase, float seconds);
    virtual void onRecognized();

    // Microseconds from a to b (negative when b is earlier).
    static int64_t microsecondsBetween(const Time& a, const Time& b);
};

// The recognisers in feeding order; update thread only. Not owned here.
extern std::vector<GestureListener*> gestureListeners;
// While false the recognisers are not fed; starts true.
extern bool gesturesEnabled;
