/*
 * Turns the elapsed frames of a tween into its current value. A caller picks a curve by index and
 * gets a plain function pointer. The curves keep no state, so they can be evaluated in any order.
 * Most reduce t to a ratio u, shape it with a polynomial or a damped sine, scale by the change c
 * and add the start b. The bounce-in and in-out curves are built from bounceOut. The duration d is
 * a divisor, so it must be above zero.
 */
#include "velmar/engine/anim/EasingCurves.h"

#include <cmath>

namespace {

constexpr float twoPi = 6.2831855f;
// Each overshoot and its PlusOne partner must differ by exactly 1: their difference is the factor
// that makes the back curves land on b + c.
constexpr float backOvershoot = 1.70158f;
constexpr float backOvershootPlusOne = 2.70158f;
constexpr float backInOutOvershoot = 2.59490966796875f;
constexpr float backInOutOvershootPlusOne = 3.59490966796875f;

// The in-out curves split at half the duration in whole frames, so odd frame
// counts overshoot a little on the last frame. A one-frame tween has no whole
// half; it takes the true half so that it still ends on b + c.
float wholeFrameHalf(int d)
{
    // With d = 5 this is 2, so the last frame has u = 2.5 rather than 2; with d = 1 the fallback
    // 0.5 gives u = 2.
    const int half = d / 2;
    return half != 0 ? static_cast<float>(half) : static_cast<float>(d) * 0.5f;
}

// Only the division is in double; the ratio is rounded to float before the callers raise it to a
// power.
float ratioInDouble(float t, int d)
{
    return static_cast<float>(static_cast<double>(t) / static_cast<double>(d));
}

float linear(int d, float t, float b, float c)
{
    return (t * c) / static_cast<float>(d) + b;
}

float quadInDouble(int d, float t, float b, float c)
{
    const float u = ratioInDouble(t, d);
    return c * u * u + b;
}

float quadOutDouble(int d, float t, float b, float c)
{
    const float u = ratioInDouble(t, d);
    return b - c * u * (u - 2.0f);
}

// Here u runs from 0 to 2. Both branches give b + c / 2 at u = 1, so the halves join without a
// jump.
float quadInOutFromHalf(float u, float b, float c)
{
    if (u < 1.0f)
        return (c * 0.5f) * u * u + b;
    return (-0.5f * c) * ((u - 1.0f) * (u - 3.0f) - 1.0f) + b;
}

// Uses the true half, so u is 2 at t = d for odd durations too.
float quadInOut(int d, float t, float b, float c)
{
    return quadInOutFromHalf(t / (static_cast<float>(d) * 0.5f), b, c);
}

float quintInDouble(int d, float t, float b, float c)
{
    const float u = ratioInDouble(t, d);
    return c * u * u * u * u * u + b;
}

float quintOutDouble(int d, float t, float b, float c)
{
    // Subtracting 1 before rounding to float keeps precision near the end, where u is close to 0.
    const float u = static_cast<float>(static_cast<double>(t) / static_cast<double>(d) - 1.0);
    return c * (u * u * u * u * u + 1.0f) + b;
}

float quintInOutFromHalf(float u, float b, float c)
{
    if (u < 1.0f)
        return (c * 0.5f) * u * u * u * u * u + b;
    // v runs from -1 to 0, and the added 2 makes this half go from c / 2 to c.
    const float v = u - 2.0f;
    return (c * 0.5f) * (v * v * v * v * v + 2.0f) + b;
}

float quintInOutDouble(int d, float t, float b, float c)
{
    const float u = static_cast<float>(static_cast<double>(t) / (static_cast<double>(d) * 0.5));
    return quintInOutFromHalf(u, b, c);
}

float quadIn(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d);
    return c * u * u + b;
}

float quadOut(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d);
    return b - c * u * (u - 2.0f);
}

float quadInOutWholeHalf(int d, float t, float b, float c)
{
    return quadInOutFromHalf(t / wholeFrameHalf(d), b, c);
}

float quartIn(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d);
    return c * u * u * u * u + b;
}

float quartOut(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d) - 1.0f;
    // An even power loses the sign of u, hence 1 minus the power here, where the quintic curve
    // adds 1.
    return c * (1.0f - u * u * u * u) + b;
}

float quartInOutWholeHalf(int d, float t, float b, float c)
{
    const float u = t / wholeFrameHalf(d);
    if (u < 1.0f)
        return (c * 0.5f) * u * u * u * u + b;
    const float v = u - 2.0f;
    return (-0.5f * c) * (v * v * v * v - 2.0f) + b;
}

float quintIn(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d);
    return c * u * u * u * u * u + b;
}

float quintOut(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d) - 1.0f;
    return c * (u * u * u * u * u + 1.0f) + b;
}

float quintInOutWholeHalf(int d, float t, float b, float c)
{
    return quintInOutFromHalf(t / wholeFrameHalf(d), b, c);
}

float bounceIn(int d, float t, float b, float c)
{
    // Plays the bounce backwards in time and subtracts it from c. The inner call starts at 0 so
    // that b is added only once.
    return c - bounceOut(d, static_cast<float>(d) - t, 0.0f, c) + b;
}

float bounceInOut(int d, float t, float b, float c)
{
    if (t < wholeFrameHalf(d)) {
        // The first half is the reversed bounce at double speed and half height. With d = 10 and t
        // = 2 it reads the bounce at frame 6, 0.7725c, and returns b + 0.11375c.
        const float back = bounceOut(d, static_cast<float>(d) - 2.0f * t, 0.0f, c);
        return static_cast<float>((static_cast<double>(c) - back) * 0.5 + b);
    }
    const float forward = bounceOut(d, 2.0f * t - static_cast<float>(d), 0.0f, c);
    return static_cast<float>(static_cast<double>(forward) * 0.5 + static_cast<double>(c) * 0.5 + b);
}

float backIn(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d);
    // The bracket is negative until u is about 0.63, so the value first moves away from the
    // target; at u = 1 it equals 1.
    return c * u * u * (backOvershootPlusOne * u - backOvershoot) + b;
}

float backOut(int d, float t, float b, float c)
{
    const float u = t / static_cast<float>(d) - 1.0f;
    return c * (u * u * (backOvershootPlusOne * u + backOvershoot) + 1.0f) + b;
}

float backInOutWholeHalf(int d, float t, float b, float c)
{
    const float u = t / wholeFrameHalf(d);
    if (u < 1.0f)
        return (c * 0.5f) * (u * u * (backInOutOvershootPlusOne * u - backInOutOvershoot)) + b;
    const float v = u - 2.0f;
    return (c * 0.5f) * (v * v * (backInOutOvershootPlusOne * v + backInOutOvershoot) + 2.0f) + b;
}

// The elastic curves use the change as amplitude and a period of a fixed share
// of the duration.
float elasticIn(int d, float t, float b, float c)
{
    // The formula would start about 0.0005c away from b, so the first frame is returned exactly.
    if (t == 0.0f)
        return b;
    const float u = t / static_cast<float>(d);
    if (u == 1.0f)
        return b + c;
    const float p = static_cast<float>(static_cast<double>(d) * 0.3);
    // A quarter period of phase puts the sine at its peak when w = 0, where the wave meets b + c.
    const float s = p / 4.0f;
    const float w = u - 1.0f;
    const double grow = std::exp2(static_cast<double>(10.0f * w));
    const float wave = std::sin((static_cast<float>(d) * w - s) * -twoPi / p);
    return static_cast<float>(b + c * grow * wave);
}

float elasticOut(int d, float t, float b, float c)
{
    if (t == 0.0f)
        return b;
    const float u = t / static_cast<float>(d);
    // The decay is still 1/1024 at the end, so the end value is returned directly instead of with
    // a remainder.
    if (u == 1.0f)
        return b + c;
    const float p = static_cast<float>(static_cast<double>(d) * 0.3);
    const float s = p / 4.0f;
    const double decay = std::exp2(static_cast<double>(-10.0f * u));
    // With d = 20 the period is 6 frames; at t = 10 the decay is 1/32 and the sine 0.5, giving b +
    // c + c / 64.
    const float wave = std::sin((static_cast<float>(d) * u - s) * twoPi / p);
    return static_cast<float>((b + c) + c * decay * wave);
}

float elasticInOutWholeHalf(int d, float t, float b, float c)
{
    if (t == 0.0f)
        return b;
    const float u = t / wholeFrameHalf(d);
    // An odd d above 1 steps past u = 2 and uses the decay branch instead; for d = 5 that ends
    // within c / 65536 of b + c.
    if (u == 2.0f)
        return b + c;
    const float p = static_cast<float>(static_cast<double>(d) * 0.45);
    const float s = p / 4.0f;
    const float w = u - 1.0f;
    if (u < 1.0f) {
        const double grow = std::exp2(static_cast<double>(10.0f * w));
        const float wave = std::sin((static_cast<float>(d) * w - s) * -twoPi / p);
        return static_cast<float>(b + 0.5 * c * grow * wave);
    }
    const double decay = std::exp2(static_cast<double>(-10.0f * w));
    const float wave = std::sin((static_cast<float>(d) * w - s) * twoPi / p);
    return static_cast<float>((b + c) + 0.5 * c * decay * wave);
}

// Indexed by curve index - 1.
constexpr EasingFunction curves[24] = {
    quadInDouble,       quadOutDouble, quadInOut,           quintInDouble,
    quintOutDouble,     quintInOutDouble, quadIn,           quadOut,
    quadInOutWholeHalf, quartIn,       quartOut,            quartInOutWholeHalf,
    quintIn,            quintOut,      quintInOutWholeHalf, bounceIn,
    bounceOut,          bounceInOut,   backIn,              backOut,
    backInOutWholeHalf, elasticIn,     elasticOut,          elasticInOutWholeHalf,
};

} // namespace

EasingFunction getEasingFunction(int index)
{
    // Index 17 reads curves[16], bounceOut, while 0 and 25 give the linear curve. The bound must
    // match the table size.
    if (index < 1 || index > 24)
        return linear;
    return curves[index - 1];
}

float bounceOut(int d, float t, float b, float c)
{
    const double u = static_cast<float>(static_cast<double>(t) / static_cast<double>(d));
    const double change = c;
    const double start = b;
    double value;
    // Four parabolas of equal steepness meet at b + c. The later ones dip to 0.75, 0.9375 and
    // 0.984375 of the change; at u = 0.5, v is about -0.045 and the result is b + 0.765625c.
    if (u < 0.36363636363636365) {
        value = change * 7.5625 * u * u + start;
    } else if (u < 0.7272727272727273) {
        const double v = static_cast<float>(u - 0.5454545454545454);
        value = change * (7.5625 * v * v + 0.75) + start;
    } else if (u < 0.9090909090909091) {
        const double v = static_cast<float>(u - 0.8181818181818182);
        value = change * (7.5625 * v * v + 0.9375) + start;
    } else {
        const double v = static_cast<float>(u - 0.9545454545454546);
        value = change * (7.5625 * v * v + 0.984375) + start;
    }
    return static_cast<float>(value);
}
