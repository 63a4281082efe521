/*
 * Hands callbacks between threads through numbered queues guarded by one lock. queueFunctor
 * appends under the lock; the drain functions pop one item at a time and run it after the lock is
 * dropped.
 */
#include "velmar/engine/core/FunctorQueues.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

// The lock is never held while an item runs, so items may queue more items.
std::mutex& queueLock()
{
    // Allocated once and never destroyed, as is the map below, so detached threads can still reach
    // both while static destructors run.
    static auto* lock = new std::mutex();
    return *lock;
}

std::map<int32_t, std::deque<QueuedFunctor>>& queues()
{
    static auto* map = new std::map<int32_t, std::deque<QueuedFunctor>>();
    return *map;
}

void runInBackground(QueuedFunctor item)
{
    // The global event lock is held during the two dispatches, not while the item runs.
    dispatchGlobalEvent(9);
    item.run();
    dispatchGlobalEvent(10);
}

} // namespace

void queueFunctor(int32_t queue, const FunctorWrapper& functor, Data* data)
{
    std::lock_guard<std::mutex> guard(queueLock());
    queues()[queue].emplace_back(functor, data);
}

bool hasQueuedFunctors(int32_t queue)
{
    std::lock_guard<std::mutex> guard(queueLock());
    return !queues()[queue].empty();
}

QueuedFunctor popQueuedFunctor(int32_t queue)
{
    std::lock_guard<std::mutex> guard(queueLock());
    std::deque<QueuedFunctor>& items = queues()[queue];
    if (items.empty())
        return QueuedFunctor();
    QueuedFunctor item = std::move(items.front());
    items.pop_front();
    return item;
}

void drainFunctorQueue(int32_t queue)
{
    // The check and the pop lock separately; if another thread takes the last item in between, the
    // pop returns an empty item.
    while (hasQueuedFunctors(queue)) {
        QueuedFunctor item = popQueuedFunctor(queue);
        item.run();
    }
}

void drainFunctorQueueInBackground(int32_t queue)
{
    while (hasQueuedFunctors(queue)) {
        // Shared ownership keeps the item alive when the thread constructor throws, so the catch
        // block can still run it.
        auto item = std::make_shared<QueuedFunctor>(popQueuedFunctor(queue));
        try {
            std::thread([item] { runInBackground(std::move(*item)); }).detach();
        } catch (const std::system_error& error) {
            // No thread to be had: run it here rather than lose the item and its payload.
            logError(__FILE__, __func__, __LINE__, "cannot start a background thread (%s); running the item here",
                     error.what());
            runInBackground(std::move(*item));
        }
    }
}
