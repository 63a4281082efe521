#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "velmar/engine/core/Time.h"

// What the platform shell asks of the system besides the window and the GL
// context: the application's directories, the wall clock, sleeping, whether
// the application is active, and the time left to a background task. Tests
// give their own.
struct ShellEnvironment {
    // The application's resources, and the user's documents (saved data).
    std::string resourceDirectory;
    std::string documentsDirectory;
    std::function<Time()> now;
    std::function<void(uint64_t microseconds)> sleepMicroseconds;
    std::function<bool()> isApplicationActive;
    std::function<double()> backgroundTimeRemaining;

    // gettimeofday, a real sleep, always active, no time limit.
    static ShellEnvironment system();
};
