/*
 * Pairs a flag with a condition variable, both guarded by one mutex, so threads can sleep until
 * signalled.
 */
#include "velmar/engine/core/ThreadSignal.h"

ThreadSignal::ThreadSignal()
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

ThreadSignal::~ThreadSignal()
{
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&condition);
}

void ThreadSignal::signal()
{
    pthread_mutex_lock(&mutex);
    flag = true;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}

void ThreadSignal::wait()
{
    pthread_mutex_lock(&mutex);
    // The loop is needed because a condition wait may return spuriously; a flag already set skips
    // it.
    while (!flag)
        pthread_cond_wait(&condition, &mutex);
    pthread_mutex_unlock(&mutex);
}

void ThreadSignal::reset()
{
    pthread_mutex_lock(&mutex);
    flag = false;
    pthread_mutex_unlock(&mutex);
}
