/*
 * Produces 32-bit numbers from four past outputs and a carry; random and intRange only rescale one
 * step. seed has to come first, since all-zero words yield nothing but zeros.
 */
#include "velmar/engine/math/RandomGenerator.h"

uint32_t RandomGenerator::step()
{
    // At most about 2^63: the sum cannot overflow 64 bits.
    const uint64_t t = 2111111111ull * x3 + 1492ull * x2 + 1776ull * x1 + 5115ull * x0 + carry;
    // Shifts oldest first, so that no output is overwritten before it is passed on.
    x3 = x2;
    x2 = x1;
    x1 = x0;
    x0 = static_cast<uint32_t>(t);
    carry = static_cast<uint32_t>(t >> 32);
    return x0;
}

void RandomGenerator::seed(int32_t seed)
{
    uint32_t s = static_cast<uint32_t>(seed);
    uint32_t* const words[5] = {&x0, &x1, &x2, &x3, &carry};
    for (uint32_t* word : words) {
        s = s * 29943829u - 1u;
        *word = s;
    }
    for (int i = 0; i < 19; ++i)
        step();
}

double RandomGenerator::random()
{
    // A double holds all 32 bits exactly, so the largest result stays below 1.
    return static_cast<double>(step()) * 2.3283064365386963e-10; // 2^-32
}

int32_t RandomGenerator::intRange(int32_t min, int32_t max)
{
    if (max <= min)
        return min;
    // The full int range wraps to an interval of 0, which always gives min.
    const uint32_t interval = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    // Takes the high half of the product instead of a remainder: a step of 2^31 with an interval
    // of 6 gives 3, hence min + 3.
    const uint64_t scaled = (static_cast<uint64_t>(step()) * interval) >> 32;
    return static_cast<int32_t>(static_cast<uint32_t>(min) + static_cast<uint32_t>(scaled));
}
