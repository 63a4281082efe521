/*
 * Measures the time between a stored start and a fresh clock reading, which each query keeps in
 * afterTime. addMicroseconds() shifts the start, so a positive amount shortens later results.
 */
#include "velmar/engine/core/Timer.h"

Timer::Timer()
{
    startTime = getTime();
}

Timer::~Timer() = default;

void Timer::start()
{
    startTime = getTime();
}

// From 5 s 900,000 to 7 s 100,000 this gives 2,000,000 + 100,000 - 900,000 = 1,200,000. Adding
// before subtracting keeps the unsigned intermediate values from going below zero.
uint64_t Timer::elapsedMicroseconds(const Time& start, const Time& now)
{
    if (now.seconds > start.seconds)
        return (now.seconds - start.seconds) * 1000000u + now.microseconds - start.microseconds;
    // A start in a later second means the clock stepped back: nothing has elapsed.
    if (now.seconds == start.seconds && now.microseconds > start.microseconds)
        return now.microseconds - start.microseconds;
    return 0;
}

int32_t Timer::shortElapsedMicroseconds(const Time& start, const Time& now)
{
    if (now.seconds < start.seconds)
        return 0;
    if (now.seconds == start.seconds)
        return now.microseconds > start.microseconds ? static_cast<int32_t>(now.microseconds - start.microseconds) : 0;
    // Unsigned, so that overflow wraps in a defined way.
    uint32_t us = static_cast<uint32_t>(now.seconds - start.seconds) * 1000000u
        + static_cast<uint32_t>(now.microseconds) - static_cast<uint32_t>(start.microseconds);
    return static_cast<int32_t>(us);
}

float Timer::getElapsedSeconds()
{
    afterTime = getTime();
    return static_cast<float>(static_cast<double>(elapsedMicroseconds(startTime, afterTime)) * 1e-6);
}

int32_t Timer::getElapsedMilliseconds()
{
    afterTime = getTime();
    return static_cast<int32_t>(static_cast<double>(elapsedMicroseconds(startTime, afterTime)) * 0.001);
}

int32_t Timer::getElapsedMicroseconds()
{
    afterTime = getTime();
    return shortElapsedMicroseconds(startTime, afterTime);
}

void Timer::addMicroseconds(int32_t amount)
{
    if (amount >= 0) {
        startTime.microseconds += static_cast<uint64_t>(amount);
        // Exactly 1,000,000 is left uncarried; the elapsed formulas cope with it.
        if (startTime.microseconds > 1000000u) {
            startTime.seconds += startTime.microseconds / 1000000u;
            startTime.microseconds %= 1000000u;
        }
        return;
    }
    // Widened before negating, because the smallest int32_t has no positive counterpart.
    uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(amount));
    // Borrows whole seconds: 3 s 200,000 moved back by 1,500,000 becomes 1 s 2,200,000 and then 1
    // s 700,000.
    while (startTime.microseconds < back && startTime.seconds > 0) {
        startTime.seconds -= 1;
        startTime.microseconds += 1000000u;
    }
    if (startTime.microseconds >= back) {
        startTime.microseconds -= back;
    } else {
        // Not enough time to borrow from, so the start stops at the epoch instead of wrapping.
        startTime.seconds = 0;
        startTime.microseconds = 0;
    }
}
