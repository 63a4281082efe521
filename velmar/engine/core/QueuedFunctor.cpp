/*
 * Calls a functor with its owned payload, or with no argument when there is none; a move nulls the
 * source's pointer, so only one item deletes the payload.
 */
#include "velmar/engine/core/QueuedFunctor.h"

#include <utility>

#include "velmar/io/Data.h"

QueuedFunctor::QueuedFunctor(const FunctorWrapper& functor, Data* data) : functor(functor), data(data)
{
}

QueuedFunctor::QueuedFunctor(QueuedFunctor&& other) noexcept : functor(other.functor), data(std::exchange(other.data, nullptr))
{
}

QueuedFunctor& QueuedFunctor::operator=(QueuedFunctor&& other) noexcept
{
    if (this != &other) {
        delete data;
        functor = other.functor;
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

QueuedFunctor::~QueuedFunctor()
{
    delete data;
}

void QueuedFunctor::run()
{
    if (data) {
        // Detached before the call, so running the item again takes the no-argument path.
        Data* payload = std::exchange(data, nullptr);
        functor.callData(payload);
        delete payload;
    } else {
        functor.callVoid();
    }
}
