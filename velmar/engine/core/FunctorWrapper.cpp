/*
 * Compares and calls callbacks held in one of two forms: generic points at a functor built inside
 * data, or it is null and data holds the bytes of a plain function pointer. A call of the wrong
 * kind ends quietly, in an empty GenericFunctor method or on a null from plainFunction.
 */
#include "velmar/engine/core/FunctorWrapper.h"

bool FunctorWrapper::equals(const FunctorWrapper& other) const
{
    if (generic && other.generic) {
        return generic->getTarget() == other.generic->getTarget()
            && functionPointerSize == other.functionPointerSize
            && std::memcmp(generic->getMemberPointerBytes(), other.generic->getMemberPointerBytes(),
                           static_cast<size_t>(functionPointerSize)) == 0;
    }
    if (!generic && !other.generic) {
        // Empty wrappers have size 0, so two of them compare equal.
        return functionPointerSize == other.functionPointerSize
            && std::memcmp(data, other.data, static_cast<size_t>(functionPointerSize)) == 0;
    }
    // A member function never equals a plain one.
    return false;
}

void FunctorWrapper::callVoid() const
{
    if (generic)
        generic->callVoid();
    else if (auto f = plainFunction<void (*)()>(kFunctorNone))
        f();
}

void FunctorWrapper::callDouble(double value) const
{
    if (generic)
        generic->callDouble(value);
    else if (auto f = plainFunction<void (*)(double)>(kFunctorDouble))
        f(value);
}

void FunctorWrapper::callFloat(float value) const
{
    if (generic)
        generic->callFloat(value);
    else if (auto f = plainFunction<void (*)(float)>(kFunctorFloat))
        f(value);
}

// A plain function taking a float has functionType 2 * 2 + 1 = 5, while this call asks for 2 * 4 +
// 1 = 9, so it is not called.
void FunctorWrapper::callInt(int32_t value) const
{
    if (generic)
        generic->callInt(value);
    else if (auto f = plainFunction<void (*)(int32_t)>(kFunctorInt))
        f(value);
}

void FunctorWrapper::callString(const std::string& value) const
{
    if (generic)
        generic->callString(value);
    else if (auto f = plainFunction<void (*)(const std::string&)>(kFunctorString))
        f(value);
}

void FunctorWrapper::callEvent(Event* event) const
{
    if (generic)
        generic->callEvent(event);
    else if (auto f = plainFunction<void (*)(Event*)>(kFunctorEvent))
        f(event);
}

void FunctorWrapper::callData(Data* payload) const
{
    if (generic)
        generic->callData(payload);
    else if (auto f = plainFunction<void (*)(Data*)>(kFunctorData))
        f(payload);
}
