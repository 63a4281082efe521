/*
 * Reads the wall clock through one helper and converts to the requested unit; values can jump when
 * the system clock is set.
 */
#include "velmar/engine/core/Time.h"

#include <sys/time.h>

namespace {

Time readClock()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    Time t;
    t.seconds = static_cast<uint64_t>(now.tv_sec);
    t.microseconds = static_cast<uint64_t>(now.tv_usec);
    return t;
}

} // namespace

Time getTime()
{
    return readClock();
}

int getTimeMicroseconds(uint64_t& out)
{
    Time t = readClock();
    out = t.seconds * 1000000u + t.microseconds;
    return 0;
}

int64_t getTimeSeconds()
{
    return static_cast<int64_t>(readClock().seconds);
}

uint32_t getTimeMilliseconds()
{
    Time t = readClock();
    // The cast drops fractions: 1,999 microseconds add 1 millisecond.
    uint64_t ms = t.seconds * 1000u + static_cast<uint64_t>(static_cast<double>(t.microseconds) * 0.001);
    return static_cast<uint32_t>(ms);
}
