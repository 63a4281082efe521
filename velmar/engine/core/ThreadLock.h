#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Recursive lock: the holding thread may lock again and unlocks as often.
class ThreadLock {
public:
    ThreadLock();
    ~ThreadLock();
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

    // Returns the platform's result (0).
    int lock();
    // Only the holding thread may call it.
    void unlock();

    // For inspection only.
    int32_t getLockCount() const { return lockCount; }
    int32_t getBlockingLockCount() const { return blockingLockCount.load(); }

private:
    pthread_mutex_t mutex;
    pthread_mutexattr_t type;
    int32_t lockCount = 0;                     // changed only while held
    std::atomic<int32_t> blockingLockCount{0}; // changed before the mutex is taken
};

// Holds a ThreadLock for a scope.
class ThreadLockHolder {
public:
    explicit ThreadLockHolder(ThreadLock& held) : held(held) { held.lock(); }
    ~ThreadLockHolder() { held.unlock(); }
    ThreadLockHolder(const ThreadLockHolder&) = delete;
    ThreadLockHolder& operator=(const ThreadLockHolder&) = delete;

private:
    ThreadLock& held;
};
