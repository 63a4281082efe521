#pragma once

#include <cstdint>

// Multiply-with-carry generator with four lags. Every operation is exact integer
// arithmetic so that peers seeded alike draw identical sequences.
class RandomGenerator {
public:
    // Fills the five words from the seed, then discards 19 steps.
    void seed(int32_t seed);
    // One step, scaled to [0, 1).
    double random();
    // [min, max] inclusive; an empty or inverted range returns min without a step.
    int32_t intRange(int32_t min, int32_t max);

    uint32_t x0 = 0; // newest output
    uint32_t x1 = 0;
    uint32_t x2 = 0;
    uint32_t x3 = 0; // oldest output kept
    uint32_t carry = 0;

private:
    uint32_t step();
};
