/*
 * Keeps the list of live behaviours and one flag that tells whether they are paused as a group.
 * Pausing and resuming flip the flag and then walk a copy of the list.
 */
#include "game/items/BehaviorRegistry.h"

#include <vector>

#include "game/items/GameBehavior.h"
#include "velmar/engine/core/DataCollection.h"

namespace {

bool behaviorsPaused = false;

template <class F>
void forEachPausable(F f)
{
    // A snapshot: pausing may create or delete behaviours.
    const std::vector<Object*> members = getBehaviorRegistry().getVector();
    for (Object* member : members) {
        // The cast is unchecked, so nothing but game behaviours may be added to this registry.
        auto* behavior = static_cast<GameBehavior<EventDispatcher>*>(member);
        if (behavior->pausable && getBehaviorRegistry().contains(member))
            f(*behavior);
    }
}

} // namespace

DataCollection& getBehaviorRegistry()
{
    // Never destroyed: behaviours deleted during static destruction still leave it.
    static DataCollection* registry = new DataCollection();
    return *registry;
}

// Just adds: a behaviour that registers during a pause is not paused here.
void registerGameBehavior(GameBehavior<EventDispatcher>* behavior)
{
    getBehaviorRegistry().add(behavior);
}

void pauseAllBehaviors()
{
    if (behaviorsPaused)
        return;
    // Set before the walk, so a behaviour that asks during its own pause() already sees true, and
    // a nested call returns at once.
    behaviorsPaused = true;
    forEachPausable([](GameBehavior<EventDispatcher>& b) { b.pause(); });
}

void resumeAllBehaviors()
{
    if (!behaviorsPaused)
        return;
    behaviorsPaused = false;
    forEachPausable([](GameBehavior<EventDispatcher>& b) { b.resume(); });
}

bool areBehaviorsPaused()
{
    return behaviorsPaused;
}
