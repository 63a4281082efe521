#pragma once

#include <cstdint>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/QueuedFunctor.h"

class Data;

// Numbered first-in-first-out queues that carry callbacks from any thread to
// the thread that drains them: 0 onto a new background thread per item (the
// main thread's tick starts them), 1 the main thread, 2 the update thread
// before each update step.
constexpr int32_t kBackgroundQueue = 0;
constexpr int32_t kMainThreadQueue = 1;
constexpr int32_t kUpdateThreadQueue = 2;

// Copies the functor; the payload (may be null) belongs to the item.
void queueFunctor(int32_t queue, const FunctorWrapper& functor, Data* data = nullptr);
bool hasQueuedFunctors(int32_t queue);
// The front item; an empty item when the queue is empty.
QueuedFunctor popQueuedFunctor(int32_t queue);

// Runs every item on the calling thread, including items queued meanwhile.
void drainFunctorQueue(int32_t queue);
// Starts one detached thread per item; each posts global event 9, runs its
// item, then posts global event 10.
void drainFunctorQueueInBackground(int32_t queue);
