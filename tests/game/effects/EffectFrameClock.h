#pragma once

#include <cstdint>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"

// The frame steps of the application's update, without an application: the
// scheduled calls (11), the tweens (12), the particle systems' update (14),
// the end-of-frame deletions and the effects' follow step (15). Chooses the
// frame rate for its life and puts 30 back afterwards, as tests expect.
class EffectFrameClock {
public:
    explicit EffectFrameClock(int32_t fps) : rate(fps) { setFrameRate(fps); }
    ~EffectFrameClock() { setFrameRate(30); }
    EffectFrameClock(const EffectFrameClock&) = delete;
    EffectFrameClock& operator=(const EffectFrameClock&) = delete;

    void step()
    {
        ++frames;
        dispatchGlobalEvent(11);
        dispatchGlobalEvent(12);
        dispatchGlobalEvent(13);
        dispatchGlobalEvent(14);
        flushReleasedObjects();
        dispatchGlobalEvent(15);
        dispatchGlobalEvent(16);
    }

    void run(float seconds)
    {
        for (int32_t n = framesFor(seconds); n > 0; --n)
            step();
    }

    int32_t framesFor(float seconds) const { return static_cast<int32_t>(seconds * static_cast<float>(rate) + 0.5f); }
    float elapsed() const { return static_cast<float>(frames) / static_cast<float>(rate); }
    int32_t fps() const { return rate; }
    int64_t frameCount() const { return frames; }

private:
    int32_t rate;
    int64_t frames = 0;
};
