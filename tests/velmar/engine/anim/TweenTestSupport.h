#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"

// Notes every tween event with the step it came in.
class EventLog : public Object {
public:
    struct Entry {
        int32_t type;
        int32_t step;
        void* target;
        bool operator==(const Entry& other) const { return type == other.type && step == other.step; }
    };
    std::vector<Entry> entries;
    int32_t step = 0;

    void onEvent(Event* event) { entries.push_back({event->type, step, event->target}); }
    void listenTo(Animation* animation) { animation->addAnyEventListener(FunctorWrapper(this, &EventLog::onEvent)); }

    int32_t count(int32_t type) const
    {
        int32_t n = 0;
        for (const Entry& e : entries)
            n += e.type == type ? 1 : 0;
        return n;
    }
    // The steps at which events of the type came.
    std::vector<int32_t> stepsOf(int32_t type) const
    {
        std::vector<int32_t> steps;
        for (const Entry& e : entries)
            if (e.type == type)
                steps.push_back(e.step);
        return steps;
    }
};

inline std::vector<int32_t> stepRange(int32_t first, int32_t last)
{
    std::vector<int32_t> steps;
    for (int32_t s = first; s <= last; ++s)
        steps.push_back(s);
    return steps;
}

// A manager of its own at a rate the test picks, so tests share nothing.
class TweenTest : public ::testing::Test {
protected:
    void step(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            ++log.step;
            tweens.update(0);
        }
    }

    float fps = 30.0f;
    AnimationManager tweens{&fps};
    Object owner;  // owns value and other
    float value = 0.0f;
    float other = 0.0f;
    EventLog log;
};
