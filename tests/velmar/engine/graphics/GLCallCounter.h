#pragma once

#include "velmar/engine/graphics/GLFunctions.h"

// Counts the calls of one entry of the GL table while passing them on.
// Counted<&GLFunctions::viewport>::install() swaps the entry; uninstall()
// puts the real one back. Tests install after the graphics object made its
// table and uninstall before tearing it down (CountingScope does both).
template <auto Member>
struct Counted;

template <class R, class... A, R (*GLFunctions::*Member)(A...)>
struct Counted<Member> {
    static inline R (*real)(A...) = nullptr;
    static inline int calls = 0;
    static inline bool installed = false;

    static R call(A... args)
    {
        ++calls;
        return real(args...);
    }
    static void install()
    {
        if (!installed) {
            real = gl.*Member;
            gl.*Member = &call;
            installed = true;
        }
        calls = 0;
    }
    static void uninstall()
    {
        if (installed) {
            gl.*Member = real;
            installed = false;
        }
    }
};

template <auto... Members>
class CountingScope {
public:
    CountingScope() { (Counted<Members>::install(), ...); }
    ~CountingScope() { (Counted<Members>::uninstall(), ...); }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    void reset() { ((Counted<Members>::calls = 0), ...); }
};

template <auto Member>
int callsOf()
{
    return Counted<Member>::calls;
}
