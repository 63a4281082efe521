#include "velmar/platform/ios/ShellEnvironment.h"

#include <chrono>
#include <limits>
#include <thread>

ShellEnvironment ShellEnvironment::system()
{
    ShellEnvironment environment;
    environment.now = [] { return getTime(); };
    environment.sleepMicroseconds = [](uint64_t microseconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    };
    environment.isApplicationActive = [] { return true; };
    // A desktop never ends a background task for lack of time.
    environment.backgroundTimeRemaining = [] { return std::numeric_limits<double>::max(); };
    return environment;
}
