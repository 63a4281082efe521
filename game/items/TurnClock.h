#pragma once

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/ScheduledCallManager.h"

// The game's own clock: delayed calls and tweens that change game state count
// turns, never frames, so every peer fires them in the same turn. The game
// advances it once per turn (tests do it by hand); a turn lasts one frame time.
class TurnClock {
public:
    static TurnClock& get();

    ScheduledCallManager& getCalls() { return calls; }
    AnimationManager& getTweens() { return tweens; }

    // One turn: the due calls fire, then the tweens step and are cleaned up.
    void advance();
    // Advances turn by turn for at least that many seconds of game time.
    void advanceSeconds(float seconds);
    // Drops every pending call and tween (a new game starts from nothing).
    void reset();

    // The delay for a call that a firing call schedules again. Such a call is
    // counted down in the pass that schedules it, so anything under two turns
    // would fire in that same pass, again and again; it waits one turn instead.
    static float repeatDelay(float seconds);

    TurnClock(const TurnClock&) = delete;
    TurnClock& operator=(const TurnClock&) = delete;

private:
    TurnClock();

    ScheduledCallManager calls;
    AnimationManager tweens;
};

// Shorthands for the mix-ins.
ScheduledCallManager& turnCalls();
AnimationManager& turnTweens();
