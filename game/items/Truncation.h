#pragma once

#include <cmath>
#include <cstdint>

// Float to int32 toward zero, as the game's counts are kept: NaN gives 0 and
// values beyond the range saturate instead of being undefined.
inline int32_t truncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
