#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "velmar/engine/core/SpecificFunctor.h"

// A callback held by value: a member function bound to an object, or a plain
// function, taking nothing, a double, float, int, string, Event* or Data*.
// The functor lives in the inline storage, so copies allocate nothing.
class FunctorWrapper {
public:
    FunctorWrapper() { std::memset(data, 0, sizeof data); }

    template <class T, class C>
    FunctorWrapper(T* object, void (C::*member)())
    {
        place(MemberFunctor<T, C, void>(object, member));
    }

    template <class T, class C, class A>
    FunctorWrapper(T* object, void (C::*member)(A))
    {
        place(MemberFunctor<T, C, A>(object, member));
    }

    FunctorWrapper(void (*function)()) { placeFunction(function, kFunctorNone); }

    template <class A>
    FunctorWrapper(void (*function)(A))
    {
        // Called through one fixed signature, so strings must come by reference.
        static_assert(!std::is_same_v<A, std::string>, "plain string callbacks take const std::string&");
        placeFunction(function, FunctorArgKind<A>::kind);
    }

    FunctorWrapper(const FunctorWrapper& other) { copyFrom(other); }
    FunctorWrapper& operator=(const FunctorWrapper& other)
    {
        if (this != &other) {
            destroy();
            copyFrom(other);
        }
        return *this;
    }
    ~FunctorWrapper() { destroy(); }

    // Same bound object and member function, or the same plain function.
    bool equals(const FunctorWrapper& other) const;
    bool operator==(const FunctorWrapper& other) const { return equals(other); }

    // The bound object (its Object part when it has one); null for a plain function.
    const void* getTarget() const { return generic ? generic->getTarget() : nullptr; }
    // Whether the target is this object; null matches the plain-function callbacks.
    bool isBoundTo(const void* object) const { return getTarget() == object; }

    // The argument kind (FunctorKind), -1 when empty.
    int16_t getKind() const { return functionType < 0 ? int16_t(-1) : int16_t(functionType >> 1); }
    bool isPlainFunction() const { return functionType >= 0 && (functionType & 1) != 0; }
    bool isEmpty() const { return functionType < 0; }
    int16_t getFunctionType() const { return functionType; }

    // Each call reaches the callback only when it takes that argument kind.
    void callVoid() const;
    void callDouble(double value) const;
    void callFloat(float value) const;
    void callInt(int32_t value) const;
    void callString(const std::string& value) const;
    void callEvent(Event* event) const;
    void callData(Data* payload) const;

private:
    template <class F>
    void place(const F& functor)
    {
        static_assert(sizeof(F) <= sizeof(data), "functor must fit the inline storage");
        static_assert(alignof(F) <= 8, "functor must fit the inline storage");
        generic = new (data) F(functor);
        functionType = static_cast<int16_t>(2 * F::kind);
        functionPointerSize = 16;
    }

    template <class P>
    void placeFunction(P function, int16_t kind)
    {
        static_assert(sizeof(P) == 8, "plain function pointers are 8 bytes");
        std::memset(data, 0, sizeof data);
        std::memcpy(data, &function, sizeof function);
        generic = nullptr;
        functionType = static_cast<int16_t>(2 * kind + 1);
        functionPointerSize = function ? 8 : 0;
        if (!function)
            functionType = -1;
    }

    template <class P>
    P plainFunction(int16_t kind) const
    {
        if (functionType != 2 * kind + 1)
            return nullptr;
        P function;
        std::memcpy(&function, data, sizeof function);
        return function;
    }

    void copyFrom(const FunctorWrapper& other)
    {
        functionType = other.functionType;
        functionPointerSize = other.functionPointerSize;
        if (other.generic) {
            generic = other.generic->cloneInto(data);
        } else {
            generic = nullptr;
            std::memcpy(data, other.data, sizeof data);
        }
    }

    void destroy()
    {
        if (generic)
            generic->~GenericFunctor();
        generic = nullptr;
    }

    alignas(8) unsigned char data[64];
    GenericFunctor* generic = nullptr;
    int16_t functionType = -1;       // 2 * kind, + 1 for a plain function
    int16_t functionPointerSize = 0; // 16 for a member function, 8 for a plain one
};
