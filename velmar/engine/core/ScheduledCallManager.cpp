/*
 * Counts delayed one-shot calls down in passes of run() and fires each when its count reaches
 * zero. schedule() turns seconds into passes and appends a node; the cancel and pause methods only
 * set flags on matching nodes, and run() acts on those flags. That split lets callbacks cancel,
 * pause or schedule while a pass walks the list. Each manager enters itself in a process-wide
 * list, through which an object's calls can be cancelled in all of them. The free functions at the
 * end forward to the default instance, except the last, which reaches every manager.
 */
#include "velmar/engine/core/ScheduledCallManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velmar/engine/core/GlobalEvents.h"

namespace {

// A function-local static, so the list exists even when a manager is constructed during static
// initialization of another source file.
std::vector<ScheduledCallManager*>& liveManagers()
{
    // Never destroyed: objects deleted during static destruction still look here.
    static auto* managers = new std::vector<ScheduledCallManager*>();
    return *managers;
}

// Hooks the default instance to the update step and to shut-down, once per process.
struct GlobalEventRegistration {
    GlobalEventRegistration()
    {
        addGlobalEventListener(2, FunctorWrapper(&cancelAllScheduledCalls));
        addGlobalEventListener(11, FunctorWrapper(&runScheduledCalls));
    }
    ~GlobalEventRegistration()
    {
        removeGlobalEventListener(2, FunctorWrapper(&cancelAllScheduledCalls));
        removeGlobalEventListener(11, FunctorWrapper(&runScheduledCalls));
    }
};

GlobalEventRegistration registration;

} // namespace

ScheduledCallManager::ScheduledCallManager(const float* passesPerSecond) : passesPerSecond(passesPerSecond)
{
    // Without this entry cancelCallsOfEverywhere would miss the manager, and its calls could
    // outlive their target object.
    liveManagers().push_back(this);
}

ScheduledCallManager::~ScheduledCallManager()
{
    auto& managers = liveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

ScheduledCallManager& ScheduledCallManager::getDefault()
{
    static ScheduledCallManager manager;
    return manager;
}

bool ScheduledCallManager::passesFilter(const ScheduledCall& call, int32_t eventType)
{
    // A call without an event matches only the -1 filter.
    return eventType == -1 || (call.event && call.event->type == eventType);
}

void ScheduledCallManager::schedule(const FunctorWrapper& functor, Event* event, float seconds)
{
    // At 30 passes per second, 0.25 s gives 7.5 and rounds to 8 passes; 0.01 s gives 0.3, rounds
    // to 0 and is raised to 1. Negative delays also become 1.
    float frames = std::round(*passesPerSecond * seconds);
    if (!(frames > 0.0f))  // also NaN
        frames = 1.0f;
    // Built in place because ScheduledCall cannot be copied. From here on the node owns the event.
    calls.emplace_back(functor, event, frames);
}

// Functors without a target are skipped. Matches are only flagged, never erased, because the
// caller may be a callback of a running pass whose iterator points into this list.
void ScheduledCallManager::cancelCallsOf(const Object* object, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.getTarget() && call.functor.isBoundTo(object) && passesFilter(call, eventType))
            call.cancelled = true;
}

// Flags every equal call, so a functor scheduled twice is cancelled twice.
void ScheduledCallManager::cancelCall(const FunctorWrapper& functor, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.equals(functor) && passesFilter(call, eventType))
            call.cancelled = true;
}

void ScheduledCallManager::pauseCallsOf(const Object* object, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.getTarget() && call.functor.isBoundTo(object) && passesFilter(call, eventType))
            call.paused = true;
}

void ScheduledCallManager::pauseCall(const FunctorWrapper& functor, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.equals(functor) && passesFilter(call, eventType))
            call.paused = true;
}

void ScheduledCallManager::resumeCallsOf(const Object* object, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.getTarget() && call.functor.isBoundTo(object) && passesFilter(call, eventType))
            call.paused = false;
}

void ScheduledCallManager::resumeCall(const FunctorWrapper& functor, int32_t eventType)
{
    for (ScheduledCall& call : calls)
        if (call.functor.equals(functor) && passesFilter(call, eventType))
            call.paused = false;
}

// Takes the first match in scheduling order, which need not be the next to fire. Paused calls
// count too. With 15 passes left at 30 per second the result is 0.5.
float ScheduledCallManager::getTimeLeft(const Object* object, int32_t eventType) const
{
    for (const ScheduledCall& call : calls) {
        if (!call.cancelled && call.event && call.event->type == eventType && call.functor.getTarget()
            && call.functor.isBoundTo(object))
            return call.framesLeft / *passesPerSecond;
    }
    return 0.0f;
}

// Paused calls count as scheduled, and so does a call whose callback is running, since its node is
// erased only afterwards.
bool ScheduledCallManager::isScheduled(const FunctorWrapper& functor, int32_t eventType) const
{
    for (const ScheduledCall& call : calls)
        if (!call.cancelled && call.functor.equals(functor) && passesFilter(call, eventType))
            return true;
    return false;
}

// Erasing a node also deletes its event. run() does this before its walk, when no callback is
// using a node.
void ScheduledCallManager::dropCancelled()
{
    calls.remove_if([](const ScheduledCall& call) { return call.cancelled; });
}

void ScheduledCallManager::run()
{
    // A callback that calls run() again gets no nested pass, which could erase the node being
    // fired.
    if (running)
        return;
    running = true;
    dropCancelled();
    // Calls appended by callbacks are reached by this same walk.
    for (auto it = calls.begin(); it != calls.end();) {
        // The reference stays valid while callbacks append, because list nodes do not move.
        ScheduledCall& call = *it;
        if (!call.paused)
            call.framesLeft -= 1.0f;
        // A call cancelled by an earlier callback of this pass is stepped over here and dropped by
        // the next pass. A paused call still has a count above zero, so it stays as well.
        if (call.cancelled || call.framesLeft > 0.0f) {
            ++it;
            continue;
        }
        if (call.event) {
            call.functor.callEvent(call.event);
            delete call.event;
            // Cleared so that the node's destructor does not delete the event a second time.
            call.event = nullptr;
        } else {
            call.functor.callVoid();
        }
        // The successor is looked up only after the callback, so a call appended by the last node
        // is still reached.
        it = calls.erase(it);
    }
    running = false;
}

void ScheduledCallManager::cancelAll()
{
    // The flags matter during a pass: the walk then skips the remaining calls, and the next pass
    // removes them.
    for (ScheduledCall& call : calls)
        call.cancelled = true;
    // A callback of a running pass may still be using its node.
    if (!running)
        calls.clear();
}

void ScheduledCallManager::cancelCallsOfEverywhere(const Object* object)
{
    for (ScheduledCallManager* manager : liveManagers())
        manager->cancelCallsOf(object, -1);
}

void scheduleCall(const FunctorWrapper& functor, Event* event, float seconds)
{
    ScheduledCallManager::getDefault().schedule(functor, event, seconds);
}

void cancelScheduledCallsOf(const Object* object, int32_t eventType)
{
    ScheduledCallManager::getDefault().cancelCallsOf(object, eventType);
}

void cancelScheduledCall(const FunctorWrapper& functor, int32_t eventType)
{
    ScheduledCallManager::getDefault().cancelCall(functor, eventType);
}

void pauseScheduledCallsOf(const Object* object, int32_t eventType)
{
    ScheduledCallManager::getDefault().pauseCallsOf(object, eventType);
}

void pauseScheduledCall(const FunctorWrapper& functor, int32_t eventType)
{
    ScheduledCallManager::getDefault().pauseCall(functor, eventType);
}

void resumeScheduledCallsOf(const Object* object, int32_t eventType)
{
    ScheduledCallManager::getDefault().resumeCallsOf(object, eventType);
}

void resumeScheduledCall(const FunctorWrapper& functor, int32_t eventType)
{
    ScheduledCallManager::getDefault().resumeCall(functor, eventType);
}

float getScheduledTimeLeft(const Object* object, int32_t eventType)
{
    return ScheduledCallManager::getDefault().getTimeLeft(object, eventType);
}

bool isCallScheduled(const FunctorWrapper& functor, int32_t eventType)
{
    return ScheduledCallManager::getDefault().isScheduled(functor, eventType);
}

// The event parameter is there only to fit the listener signature; its value is ignored.
void runScheduledCalls(Event*)
{
    ScheduledCallManager::getDefault().run();
}

void cancelAllScheduledCalls(Event*)
{
    ScheduledCallManager::getDefault().cancelAll();
}

void cancelScheduledCallsEverywhere(const Object* object)
{
    ScheduledCallManager::cancelCallsOfEverywhere(object);
}
