/*
 * Binds a member function to an object behind the GenericFunctor interface, so callers can store
 * and invoke it without knowing its class. FunctorArgKind maps the argument type to a kind at
 * compile time, and only the call method of that kind forwards to the object; the others do
 * nothing. getTarget() and getMemberPointerBytes() expose the two halves of a functor's identity
 * for comparison.
 */
#pragma once

#include <new>
#include <string>
#include <type_traits>

#include "velmar/engine/core/GenericFunctor.h"

class Object;

// Left undefined, so binding a function with an unsupported argument type fails to compile.
template <class A>
struct FunctorArgKind;
template <>
struct FunctorArgKind<void> {
    static constexpr int16_t kind = kFunctorNone;
};
template <>
struct FunctorArgKind<double> {
    static constexpr int16_t kind = kFunctorDouble;
};
template <>
struct FunctorArgKind<float> {
    static constexpr int16_t kind = kFunctorFloat;
};
template <>
struct FunctorArgKind<int32_t> {
    static constexpr int16_t kind = kFunctorInt;
};
template <>
struct FunctorArgKind<const std::string&> {
    static constexpr int16_t kind = kFunctorString;
};
// Shares the kind of the reference form; a by-value parameter simply receives its own copy.
template <>
struct FunctorArgKind<std::string> {
    static constexpr int16_t kind = kFunctorString;
};
template <>
struct FunctorArgKind<Event*> {
    static constexpr int16_t kind = kFunctorEvent;
};
template <>
struct FunctorArgKind<Data*> {
    static constexpr int16_t kind = kFunctorData;
};

template <class C, class A>
struct MemberFunctionOf {
    using type = void (C::*)(A);
};
// Needed because a dependent parameter type of void is ill-formed and cannot stand for an empty
// parameter list.
template <class C>
struct MemberFunctionOf<C, void> {
    using type = void (C::*)();
};

// A member function of C bound to an object of class T (T derives from C or is C).
// Virtual member functions dispatch through the object's current class.
template <class T, class C, class A>
class MemberFunctor final : public GenericFunctor {
public:
    using Member = typename MemberFunctionOf<C, A>::type;
    static constexpr int16_t kind = FunctorArgKind<A>::kind;
    // Code that compares the bytes relies on this size, so a platform with another member pointer
    // layout stops the build here.
    static_assert(sizeof(Member) == 16, "member pointers are compared as 16 bytes");

    // The object is not owned and must outlive every call made through the functor or its clones.
    MemberFunctor(T* object, Member member) : object(object), member(member) {}

    void callVoid() const override
    {
        // The branch must be discarded at compile time, since this call would not compile for
        // members that take an argument.
        if constexpr (kind == kFunctorNone)
            (object->*member)();
    }
    // No conversion between kinds takes place: a float member ignores callDouble().
    void callDouble(double v) const override
    {
        if constexpr (kind == kFunctorDouble)
            (object->*member)(v);
    }
    void callFloat(float v) const override
    {
        if constexpr (kind == kFunctorFloat)
            (object->*member)(v);
    }
    void callInt(int32_t v) const override
    {
        if constexpr (kind == kFunctorInt)
            (object->*member)(v);
    }
    void callString(const std::string& v) const override
    {
        if constexpr (kind == kFunctorString)
            (object->*member)(v);
    }
    void callEvent(Event* v) const override
    {
        if constexpr (kind == kFunctorEvent)
            (object->*member)(v);
    }
    void callData(Data* v) const override
    {
        if constexpr (kind == kFunctorData)
            (object->*member)(v);
    }

    // The storage must be large enough and aligned for this type. The clone lives inside it, so it
    // must be destroyed in place and not with delete.
    GenericFunctor* cloneInto(void* storage) const override { return new (storage) MemberFunctor(*this); }

    const void* getTarget() const override
    {
        // Listener tables are searched by Object pointer, so compare the Object part.
        if constexpr (std::is_base_of_v<Object, T>)
            return static_cast<const void*>(static_cast<const Object*>(object));
        else
            return static_cast<const void*>(object);
    }

    // Points into this functor, so the bytes are valid only as long as it lives.
    const void* getMemberPointerBytes() const override { return &member; }

private:
    T* object;
    Member member;
};

template <class T, class C>
using SpecificFunctor_void__void = MemberFunctor<T, C, void>;
template <class T, class C>
using SpecificFunctor_void__double = MemberFunctor<T, C, double>;
template <class T, class C>
using SpecificFunctor_void__float = MemberFunctor<T, C, float>;
template <class T, class C>
using SpecificFunctor_void__int = MemberFunctor<T, C, int32_t>;
template <class T, class C>
using SpecificFunctor_void__string = MemberFunctor<T, C, const std::string&>;
template <class T, class C>
using SpecificFunctor_void__eventp = MemberFunctor<T, C, Event*>;
template <class T, class C>
using SpecificFunctor_void__datap = MemberFunctor<T, C, Data*>;
