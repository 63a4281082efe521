/*
 * Keeps listener lists by event type and calls each list in the order it was filled. dispatchEvent
 * builds an Event and hands it to dispatchEventObject, which runs the any-event list and then the
 * list of the event's own type. No lock is taken here; the global bus puts its own around these
 * calls.
 */
#include "velmar/engine/core/EventDispatcher.h"

#include <algorithm>

EventDispatcher::EventDispatcher()
{
    className = "EventDispatcher";
}

EventDispatcher::~EventDispatcher()
{
    listenerTable.clear();
}

// The release event goes out before Object::release marks the object released, so a repeated
// release sends no second event.
void EventDispatcher::release(int flags)
{
    if (!isReleased() && releaseNotification)
        dispatchEvent(kReleaseEvent, nullptr);
    Object::release(flags);
}

void EventDispatcher::addEventListener(int32_t type, const FunctorWrapper& listener)
{
    listenerTable.getWritable()[type].push_back(listener);
}

void EventDispatcher::addAnyEventListener(const FunctorWrapper& listener)
{
    addEventListener(kAnyEvent, listener);
}

void EventDispatcher::removeEventListener(int32_t type, const FunctorWrapper& listener)
{
    ListenerTable& table = listenerTable.getWritable();
    auto entry = table.find(type);
    if (entry != table.end())
        std::erase_if(entry->second, [&listener](const FunctorWrapper& f) { return f.equals(listener); });
}

void EventDispatcher::removeListenersOfObject(const Object* target)
{
    for (auto& [type, list] : listenerTable.getWritable())
        std::erase_if(list, [target](const FunctorWrapper& f) { return f.isBoundTo(target); });
}

bool EventDispatcher::hasEventListenerOf(int32_t type, const Object* target) const
{
    const ListenerTable* table = listenerTable.peek();
    if (table == nullptr)
        return false;
    auto entry = table->find(type);
    return entry != table->end() &&
           std::any_of(entry->second.begin(), entry->second.end(),
                       [target](const FunctorWrapper& f) { return f.isBoundTo(target); });
}

void EventDispatcher::removeEventListenersOfType(int32_t type)
{
    ListenerTable& table = listenerTable.getWritable();
    auto entry = table.find(type);
    if (entry != table.end())
        entry->second.clear();
}

void EventDispatcher::removeAllEventListeners()
{
    listenerTable.getWritable().clear();
}

void EventDispatcher::dispatchEvent(int32_t type, void* target)
{
    // The event lives on the stack, so listeners must not keep the pointer.
    Event event(type, target);
    dispatchEventObject(&event);
}

void EventDispatcher::dispatchEventObject(Event* event)
{
    const ListenerTable* newest = listenerTable.peek();
    if (!event || !newest || newest->empty())
        return;
    // The filled-in target stays in the caller's event, so a second dispatcher given the same
    // event keeps the first one as target.
    if (!event->target)
        event->target = this;
    const ListenerTable& table = listenerTable.beginIteration();
    auto any = table.find(kAnyEvent);
    if (any != table.end())
        for (const FunctorWrapper& listener : any->second)
            listener.callEvent(event);
    // The type is read after the any-event listeners ran, so one of them can redirect the event by
    // changing it.
    auto own = table.find(event->type);
    if (own != table.end())
        for (const FunctorWrapper& listener : own->second)
            listener.callEvent(event);
    listenerTable.endIteration();
}
