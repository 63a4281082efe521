#include "velmar/engine/core/GlobalEvents.h"

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ThreadLock.h"

namespace {

// Unlocks on every path out of a bus operation.
class GlobalEventGuard {
public:
    GlobalEventGuard() { getGlobalEventLock()->lock(); }
    ~GlobalEventGuard() { getGlobalEventLock()->unlock(); }
};

} // namespace

ThreadLock* getGlobalEventLock()
{
    // Neither is ever destroyed: static destructors in any order may still remove listeners.
    static ThreadLock* lock = new ThreadLock();
    return lock;
}

EventDispatcher* getGlobalEventDispatcher()
{
    static EventDispatcher* bus = new EventDispatcher();
    return bus;
}

void addGlobalEventListener(int32_t type, const FunctorWrapper& listener)
{
    GlobalEventGuard guard;
    getGlobalEventDispatcher()->addEventListener(type, listener);
}

void removeGlobalEventListener(int32_t type, const FunctorWrapper& listener)
{
    GlobalEventGuard guard;
    getGlobalEventDispatcher()->removeEventListener(type, listener);
}

void dispatchGlobalEvent(int32_t type, void* target)
{
    GlobalEventGuard guard;
    Event event(type, target);
    getGlobalEventDispatcher()->dispatchEventObject(&event);
}
