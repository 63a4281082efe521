#pragma once

#include <pthread.h>

#include <cstdint>
#include <thread>

// Re-entrant lock that records its owner; other threads busy-wait, so hold
// it only for short calls.
class OwnerLock {
public:
    OwnerLock();
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    bool tryAcquire();
    void acquire();
    // Only the owning thread may call it.
    void release();

    int32_t getDepth();

private:
    pthread_mutex_t mutex;
    std::thread::id owner;  // default id while free
    int32_t depth = 0;
};
