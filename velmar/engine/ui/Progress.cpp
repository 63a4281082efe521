/*
 * Holds a number within a range and converts it to and from a fraction of that range. The range
 * setters store the new bounds and then force setValue, because the number itself has not changed
 * but may now lie outside. Clamping or wrapping happens in setValue alone, and setFraction relies
 * on it for fractions outside 0 to 1.
 */
#include "velmar/engine/ui/Progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxWrapSteps = 100000.0f;

}  // namespace

Progress::Progress(float minimum, float maximum, float initial) : minValue(minimum), maxValue(maximum)
{
    Progress::setValue(true, initial);
}

void Progress::setRange(float minimum, float maximum)
{
    minValue = minimum;
    maxValue = maximum;
    setValue(true, value);
}

void Progress::setMin(float minimum)
{
    minValue = minimum;
    setValue(true, value);
}

void Progress::setMax(float maximum)
{
    maxValue = maximum;
    setValue(true, value);
}

float Progress::getRangeSize() const
{
    return maxValue - minValue;
}

float Progress::getMin() const
{
    return minValue;
}

float Progress::getMax() const
{
    return maxValue;
}

// With wraps and a range of 0 to 360, 725 steps down to 5 and -30 steps up to 330; 360 stays
// unless excludeMax turns it into 0.
void Progress::setValue(bool force, float x)
{
    if (!force && x == value)
        return;
    if (!wraps) {
        // An inverted range yields the minimum.
        x = std::max(std::min(x, maxValue), minValue);
    } else if (maxValue == minValue) {
        x = minValue;
    } else {
        const float d = maxValue - minValue;
        auto past = [this](float v) { return v > maxValue || (v == maxValue && excludeMax); };
        if (!(d > 0.0f) || !std::isfinite(x)) {
            // An inverted range or an infinite value would never wrap into place.
            x = minValue;
        } else if (std::fabs(x - minValue) / d > kMaxWrapSteps) {
            // So far out that stepping would take too long or stall on rounding.
            const float r = std::fmod(x - minValue, d);
            // fmod keeps the sign of its first argument, so a negative remainder is moved up by
            // one range.
            x = minValue + (r < 0.0f ? r + d : r);
            if (past(x))
                x = minValue;
        } else if (past(x)) {
            while (past(x))
                x -= d;
        } else {
            while (x < minValue)
                x += d;
        }
    }
    value = x;
}

float Progress::getValue() const
{
    return value;
}

void Progress::changeValue(bool force, float x)
{
    setValue(force, x);
}

float Progress::currentValue() const
{
    return getValue();
}

// An empty range divides zero by zero, so a caller that allows one must test the result.
float Progress::getFraction() const
{
    return (value - minValue) / (maxValue - minValue);
}

void Progress::setFraction(float f)
{
    setValue(false, minValue + (maxValue - minValue) * f);
}
