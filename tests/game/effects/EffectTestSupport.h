#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/effects/Effect.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

// Effects under a 3D world layer and a 2D screen layer, stepped frame by frame
// the way the application's update does it, at a chosen frame rate.
class EffectTest : public ::testing::Test {
protected:
    // Update step (scheduled calls), tween step, per-frame particle update,
    // layers updated.
    static constexpr int32_t kUpdateStepEvent = 11;
    static constexpr int32_t kTweenStepEvent = 12;
    static constexpr int32_t kFrameUpdateEvent = 14;
    static constexpr int32_t kLayersUpdatedEvent = 15;

    void SetUp() override
    {
        savedRate = framesPerSecond;
        setFrameRate(30);
        world = new Layer3D();
        screen = new Layer2D();
    }
    void TearDown() override
    {
        delete world;
        delete screen;
        flushReleasedObjects();
        effects2DRunning = true;
        effects3DRunning = true;
        setFrameRate(static_cast<int32_t>(savedRate));
    }

    // One application frame, as VelmarApplication::update runs it.
    static void frame()
    {
        dispatchGlobalEvent(kUpdateStepEvent);
        dispatchGlobalEvent(kTweenStepEvent);
        dispatchGlobalEvent(kFrameUpdateEvent);
        flushReleasedObjects();
        dispatchGlobalEvent(kLayersUpdatedEvent);
    }
    static void frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            frame();
    }
    // Frames of the given number of seconds at the current rate.
    static int32_t framesFor(float seconds)
    {
        return static_cast<int32_t>(seconds * framesPerSecond + 0.5f);
    }

    // Runs frames until the node has been deleted, at most maxSeconds; the
    // frames it took, or -1 when it is still there.
    int32_t framesUntilDeleted(Object* node, float maxSeconds)
    {
        DeletionWatch watch;
        node->addPropertyListener("deleted", FunctorWrapper(&watch, &DeletionWatch::onDeleted));
        const int32_t limit = framesFor(maxSeconds);
        for (int32_t i = 1; i <= limit; ++i) {
            frame();
            if (watch.deleted)
                return i;
        }
        node->removePropertyListenersOf("deleted", &watch);
        return -1;
    }

    // Hears an object's "deleted" notice.
    struct DeletionWatch : Object {
        bool deleted = false;
        void onDeleted(int32_t) { deleted = true; }
    };

    FakeGraphics fake;
    Layer3D* world = nullptr;
    Layer2D* screen = nullptr;
    float savedRate = 30.0f;
};
