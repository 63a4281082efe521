#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"

// Frames as the engine runs them, for every network in the process: the
// main thread's tick, the update step (events and scheduled calls), the
// end-of-update service. Runs until `done` holds or the time is up.
inline bool runFramesUntil(const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        dispatchGlobalEvent(8);
        dispatchGlobalEvent(11);
        dispatchGlobalEvent(16);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
}

// One frame of the HTTP plug-in: the update thread's start (delivery), then
// the main thread's tick (send, transfer, time-outs).
inline void tickNetworkingFrame()
{
    dispatchGlobalEvent(11);
    flushReleasedObjects();
    dispatchGlobalEvent(8);
}
// Such frames, a millisecond apart, until `done` holds or ten seconds pass.
inline bool tickNetworkingUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        tickNetworkingFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps the "reason" of the session-end event it hears.
struct EndRecorder : Object {
    int32_t reason = 0;
    void onEnded(Event* event = nullptr)
    {
        if (event != nullptr && event->isDataEvent()) reason = static_cast<DataEvent*>(event)->intValues["reason"];
    }
};
