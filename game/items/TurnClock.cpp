/*
 * Runs one process-wide pair of managers, one for delayed calls and one for tweens, both built on
 * framesPerSecond and stepped together by advance.
 */
#include "game/items/TurnClock.h"

#include <cmath>

#include "velmar/engine/core/FrameRate.h"

TurnClock::TurnClock() : calls(&framesPerSecond), tweens(&framesPerSecond)
{
}

TurnClock& TurnClock::get()
{
    // Never destroyed: objects deleted during static destruction still cancel here.
    static TurnClock* clock = new TurnClock();
    return *clock;
}

void TurnClock::advance()
{
    calls.run();
    tweens.update(0);
    tweens.cleanUp();
}

void TurnClock::advanceSeconds(float seconds)
{
    long turns = std::lround(static_cast<double>(seconds) * framesPerSecond);
    for (long i = 0; i < turns; ++i)
        advance();
}

void TurnClock::reset()
{
    calls.cancelAll();
    tweens.stopAll();
    tweens.cleanUp();
}

float TurnClock::repeatDelay(float seconds)
{
    // At 60 frames per second, 0.02 s is 1.2 turns, which rounds to 1, so 2/60 s is returned; 0.05
    // s is 3 turns and passes unchanged.
    if (std::round(framesPerSecond * seconds) >= 2.0f)
        return seconds;
    return 2.0f / framesPerSecond;
}

ScheduledCallManager& turnCalls()
{
    return TurnClock::get().getCalls();
}

AnimationManager& turnTweens()
{
    return TurnClock::get().getTweens();
}
