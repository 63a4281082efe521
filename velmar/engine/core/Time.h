#pragma once

#include <cstdint>

// One reading of the wall clock.
struct Time {
    uint64_t seconds = 0;      // since the epoch
    uint64_t microseconds = 0; // within the second; Timer::addMicroseconds may leave exactly 1,000,000
};

Time getTime();
// Writes seconds * 1,000,000 + microseconds into out; always returns 0.
int getTimeMicroseconds(uint64_t& out);
int64_t getTimeSeconds();
// Wraps modulo 2^32.
uint32_t getTimeMilliseconds();
