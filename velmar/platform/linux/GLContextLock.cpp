/*
 * Ties the context to the outermost level of a recursive lock. lock() takes the level first and
 * then makes the context current; unlock() gives the context up before the level goes, so the next
 * thread to get the lock finds the context free.
 */
#include "velmar/platform/linux/GLContextLock.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/platform/linux/GLContext.h"

GLContextLock::GLContextLock(ThreadLock& lock, GLContext& context) : lock_(lock), context_(context)
{
    context_.setLockOwnsContext(true);
}

int GLContextLock::lock()
{
    const int result = lock_.lock();
    // The count is only changed by the holder, which is now this thread.
    levelTaken(lock_.getLockCount(), context_);
    return result;
}

void GLContextLock::unlock()
{
    levelReleasing(lock_.getLockCount(), context_);
    lock_.unlock();
}

void GLContextLock::levelTaken(int depthNow, GLContext& context)
{
    // At depth 2 or more this thread took the context at depth 1.
    if (depthNow != 1)
        return;
    if (!context.makeCurrent())
        logError(__FILE__, __func__, __LINE__, "%s", context.lastError().c_str());
}

void GLContextLock::levelReleasing(int depthNow, GLContext& context)
{
    if (depthNow == 1)
        context.releaseCurrent();
}
