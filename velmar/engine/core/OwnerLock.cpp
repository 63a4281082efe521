/*
 * A briefly held mutex guards owner and depth; the lock itself is held while depth is above zero,
 * so each nested acquire by the owner needs its own release.
 */
#include "velmar/engine/core/OwnerLock.h"

OwnerLock::OwnerLock()
{
    pthread_mutex_init(&mutex, nullptr);
}

OwnerLock::~OwnerLock()
{
    pthread_mutex_destroy(&mutex);
}

bool OwnerLock::tryAcquire()
{
    std::thread::id self = std::this_thread::get_id();
    pthread_mutex_lock(&mutex);
    bool acquired = true;
    if (depth == 0)
        owner = self;
    else if (owner != self)
        acquired = false;
    if (acquired)
        depth += 1;
    pthread_mutex_unlock(&mutex);
    return acquired;
}

void OwnerLock::acquire()
{
    // Seeing depth 0 reserves nothing: another thread may get in first, so the attempt is repeated
    // until it succeeds.
    while (!tryAcquire()) {
        // Spin without sleeping: hold times are single sound-engine calls.
        while (getDepth() != 0) {
        }
    }
}

void OwnerLock::release()
{
    pthread_mutex_lock(&mutex);
    if (depth == 1)
        owner = std::thread::id();
    depth -= 1;
    pthread_mutex_unlock(&mutex);
}

int32_t OwnerLock::getDepth()
{
    pthread_mutex_lock(&mutex);
    int32_t d = depth;
    pthread_mutex_unlock(&mutex);
    return d;
}
