#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Layer2D.h"

// Every event of the dispatchers it listens to, in order: its type and,
// for button events, whether the button still counted as pressed.
class EventLog : public Object {
public:
    void listenTo(EventDispatcher* dispatcher)
    {
        dispatcher->addAnyEventListener(FunctorWrapper(this, &EventLog::onEvent));
    }
    void onEvent(Event* event)
    {
        types.push_back(event->type);
        targets.push_back(event->target);
    }
    std::vector<int32_t> take()
    {
        std::vector<int32_t> out;
        out.swap(types);
        targets.clear();
        return out;
    }
    std::vector<int32_t> types;
    std::vector<void*> targets;
};

inline InputEvent record(int32_t phase, float x = 0.0f, float y = 0.0f, int32_t code = 0, int32_t tapCount = 0,
                         int32_t type = InputEvent::kTouchType)
{
    InputEvent event;
    event.type = type;
    event.phase = phase;
    event.x = x;
    event.y = y;
    event.code = code;
    event.tapCount = tapCount;
    return event;
}

// A 480 x 320 screen layer without GL, and frames stepped by hand: the
// scheduled calls, tweens, widget ticks and clean-up of each update.
class UITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        screen = new Layer2D();
    }
    void TearDown() override
    {
        delete screen;
        flushReleasedObjects();
        stopAllAnimations();
        frames(1);
        DisplayObject::validateInvalidatedObjects();
    }
    void frames(int count) { stepUpdateFrames(count); }
    int32_t send(DisplayObject* node, InputEvent event) { return node->handleTouch(&event); }

    FakeGraphics fake;
    Layer2D* screen = nullptr;
};
