/*
 * Wraps a recursive pthread mutex and keeps counts for inspection.
 */
#include "velmar/engine/core/ThreadLock.h"

ThreadLock::ThreadLock()
{
    pthread_mutexattr_init(&type);
    pthread_mutexattr_settype(&type, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &type);
}

ThreadLock::~ThreadLock()
{
    pthread_mutex_destroy(&mutex);
    pthread_mutexattr_destroy(&type);
}

int ThreadLock::lock()
{
    blockingLockCount.fetch_add(1);
    int result = pthread_mutex_lock(&mutex);
    // Changed after locking here and before unlocking in unlock(), so the mutex itself protects
    // this plain integer.
    lockCount += 1;
    blockingLockCount.fetch_sub(1);
    return result;
}

void ThreadLock::unlock()
{
    lockCount -= 1;
    pthread_mutex_unlock(&mutex);
}
