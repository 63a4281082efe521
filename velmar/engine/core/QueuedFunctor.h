#pragma once

#include "velmar/engine/core/FunctorWrapper.h"

class Data;

// One item of a functor queue. Owns its payload, which is deleted after the
// call (or with the item when it never runs).
struct QueuedFunctor {
    FunctorWrapper functor;
    Data* data = nullptr;

    QueuedFunctor() = default;
    QueuedFunctor(const FunctorWrapper& functor, Data* data);
    QueuedFunctor(QueuedFunctor&& other) noexcept;
    QueuedFunctor& operator=(QueuedFunctor&& other) noexcept;
    QueuedFunctor(const QueuedFunctor&) = delete;
    QueuedFunctor& operator=(const QueuedFunctor&) = delete;
    ~QueuedFunctor();

    // With a payload the Data call runs and the payload is deleted; without
    // one the no-argument call runs.
    void run();
};
