#pragma once

#include <cstdint>
#include <string>

class Event;
class Data;

// Argument kinds of a callback; a functor answers only the call of its own kind.
enum FunctorKind : int16_t {
    kFunctorNone = 0,
    kFunctorDouble = 1,
    kFunctorFloat = 2,
    kFunctorInt = 4,
    kFunctorString = 5,
    kFunctorEvent = 6,
    kFunctorData = 7,
};

// Base of the member-function functors that FunctorWrapper keeps inline.
// Every call operation does nothing here.
class GenericFunctor {
public:
    virtual ~GenericFunctor() = default;

    virtual void callVoid() const {}
    virtual void callDouble(double) const {}
    virtual void callFloat(float) const {}
    virtual void callInt(int32_t) const {}
    virtual void callString(const std::string&) const {}
    virtual void callEvent(Event*) const {}
    virtual void callData(Data*) const {}

    // Copy construction into another wrapper's inline storage.
    virtual GenericFunctor* cloneInto(void* storage) const = 0;
    // The bound object, as the address of its Object part when it has one.
    virtual const void* getTarget() const = 0;
    // The 16 bytes of the pointer to member function, for equality.
    virtual const void* getMemberPointerBytes() const = 0;
};
