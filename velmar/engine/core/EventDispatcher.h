#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/SafeIterable.h"

// An Object with listener lists keyed by event type. Listeners may add and
// remove listeners during a dispatch: the dispatch runs over a snapshot.
class EventDispatcher : public Object {
public:
    // Listeners under this type hear every event of the dispatcher, first.
    static constexpr int32_t kAnyEvent = -987654321;
    // Dispatched on release when releaseNotification is set.
    static constexpr int32_t kReleaseEvent = 7584938;

    std::string name;                  // free for subclasses
    bool releaseNotification = false;

    EventDispatcher();
    ~EventDispatcher() override;

    void release(int flags) override;

    void addEventListener(int32_t type, const FunctorWrapper& listener);
    void addAnyEventListener(const FunctorWrapper& listener);
    // Removes every equal listener; the type's list stays, possibly empty.
    void removeEventListener(int32_t type, const FunctorWrapper& listener);
    // Null removes the plain-function listeners.
    void removeListenersOfObject(const Object* target);
    void removeEventListenersOfType(int32_t type);
    void removeAllEventListeners();

    // Whether a listener of the type is bound to the object; null asks for
    // a plain-function listener.
    bool hasEventListenerOf(int32_t type, const Object* target) const;

    void dispatchEvent(int32_t type, void* target = nullptr);
    // A null target becomes this dispatcher; nothing happens without listeners.
    void dispatchEventObject(Event* event);

private:
    using ListenerTable = std::map<int32_t, std::vector<FunctorWrapper>>;
    SafeIterable<ListenerTable> listenerTable;
};
