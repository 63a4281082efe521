#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCall.h"

class Object;

// Delayed one-shot calls, counted in passes of run(). The default instance is
// run by global event 11 once per update step on the frame clock; game logic
// keeps a second instance that it runs once per turn. An event type filter of
// -1 selects every call; any other value only calls carrying an event of that type.
class ScheduledCallManager {
public:
    // Seconds turn into passes at *passesPerSecond, read at each use.
    explicit ScheduledCallManager(const float* passesPerSecond = &framesPerSecond);
    ~ScheduledCallManager();
    ScheduledCallManager(const ScheduledCallManager&) = delete;
    ScheduledCallManager& operator=(const ScheduledCallManager&) = delete;

    static ScheduledCallManager& getDefault();

    // Copies the functor and takes the event; waits at least one pass.
    void schedule(const FunctorWrapper& functor, Event* event, float seconds);
    void cancelCallsOf(const Object* object, int32_t eventType);
    void cancelCall(const FunctorWrapper& functor, int32_t eventType);
    void pauseCallsOf(const Object* object, int32_t eventType);
    void pauseCall(const FunctorWrapper& functor, int32_t eventType);
    void resumeCallsOf(const Object* object, int32_t eventType);
    void resumeCall(const FunctorWrapper& functor, int32_t eventType);
    // Seconds left of the first live call of the object carrying an event of
    // exactly this type (-1 is no wildcard here); 0 without one.
    float getTimeLeft(const Object* object, int32_t eventType) const;
    bool isScheduled(const FunctorWrapper& functor, int32_t eventType) const;

    // One pass: drops cancelled calls, counts the rest down and fires those due.
    void run();
    // Cancels and drops every call (dropping waits for the end of a running pass).
    void cancelAll();

    size_t getCount() const { return calls.size(); }

    // Every live manager forgets the object's calls; run by Object's destructor.
    static void cancelCallsOfEverywhere(const Object* object);

private:
    static bool passesFilter(const ScheduledCall& call, int32_t eventType);
    void dropCancelled();

    std::list<ScheduledCall> calls;  // scheduling order; nodes stay put while callbacks run
    const float* passesPerSecond;
    bool running = false;
};

// The default instance, on the frame clock.
void scheduleCall(const FunctorWrapper& functor, Event* event, float seconds);
void cancelScheduledCallsOf(const Object* object, int32_t eventType);
void cancelScheduledCall(const FunctorWrapper& functor, int32_t eventType);
void pauseScheduledCallsOf(const Object* object, int32_t eventType);
void pauseScheduledCall(const FunctorWrapper& functor, int32_t eventType);
void resumeScheduledCallsOf(const Object* object, int32_t eventType);
void resumeScheduledCall(const FunctorWrapper& functor, int32_t eventType);
float getScheduledTimeLeft(const Object* object, int32_t eventType);
bool isCallScheduled(const FunctorWrapper& functor, int32_t eventType);
// Listeners of global events 11 (one pass) and 2 (shut-down).
void runScheduledCalls(Event* event);
void cancelAllScheduledCalls(Event* event);

// Cancels the object's calls in every manager.
void cancelScheduledCallsEverywhere(const Object* object);
