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

// Keeps the "reason" of the session-end event it hears.
struct EndRecorder : Object {
    int32_t reason = 0;
    void onEnded(Event* event = nullptr)
    {
        if (event != nullptr && event->isDataEvent()) reason = static_cast<DataEvent*>(event)->intValues["reason"];
    }
};
