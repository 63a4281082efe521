#pragma once

#include <pthread.h>

// One-shot wake-up flag. wait() leaves the flag set: the consumer calls
// reset() right after it, so a signal given before the wait is never lost.
class ThreadSignal {
public:
    ThreadSignal();
    ~ThreadSignal();
    ThreadSignal(const ThreadSignal&) = delete;
    ThreadSignal& operator=(const ThreadSignal&) = delete;

    void signal();
    void wait();
    void reset();

private:
    bool flag = false;
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};
