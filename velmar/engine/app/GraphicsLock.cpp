#include "velmar/engine/app/GraphicsLock.h"

#include "velmar/engine/core/ThreadLock.h"

namespace {

void (*takenHook)(void*) = nullptr;
void (*releasingHook)(void*) = nullptr;
void* hookData = nullptr;

}  // namespace

ThreadLock& getGraphicsLock()
{
    // Never destroyed: threads may still take it while statics go away.
    static ThreadLock* lock = new ThreadLock();
    return *lock;
}

void lockGraphics()
{
    ThreadLock& lock = getGraphicsLock();
    lock.lock();
    // The count is changed only by the holder, which is now this thread.
    if (lock.getLockCount() == 1 && takenHook != nullptr)
        takenHook(hookData);
}

void unlockGraphics()
{
    ThreadLock& lock = getGraphicsLock();
    if (lock.getLockCount() == 1 && releasingHook != nullptr)
        releasingHook(hookData);
    lock.unlock();
}

void setGraphicsLockHandOver(void (*taken)(void*), void (*releasing)(void*), void* data)
{
    takenHook = taken;
    releasingHook = releasing;
    hookData = data;
}
