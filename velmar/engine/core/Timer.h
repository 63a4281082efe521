#pragma once

#include <cstdint>

#include "velmar/engine/core/Time.h"

// Stopwatch over the wall clock.
class Timer {
public:
    Time afterTime;  // last reading taken by an elapsed-time query
    Time startTime;  // reference that elapsed time is measured from

    Timer();
    ~Timer();

    void start();
    float getElapsedSeconds();
    int32_t getElapsedMilliseconds();
    // 32-bit arithmetic: wraps after about 71 minutes, so short intervals only.
    int32_t getElapsedMicroseconds();
    void addMicroseconds(int32_t amount);

    // The arithmetic of the queries above, for a given reading of now.
    static uint64_t elapsedMicroseconds(const Time& start, const Time& now);
    static int32_t shortElapsedMicroseconds(const Time& start, const Time& now);
};
