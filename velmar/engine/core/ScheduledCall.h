#pragma once

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"

// One pending delayed call, counted down in update passes. Owns its event.
struct ScheduledCall {
    FunctorWrapper functor;
    Event* event = nullptr;
    float framesLeft = 0.0f;
    bool paused = false;
    bool cancelled = false;  // never fires again; dropped at the next pass

    ScheduledCall(const FunctorWrapper& functor, Event* event, float framesLeft)
        : functor(functor), event(event), framesLeft(framesLeft)
    {
    }
    ~ScheduledCall() { delete event; }
    ScheduledCall(const ScheduledCall&) = delete;
    ScheduledCall& operator=(const ScheduledCall&) = delete;
};
