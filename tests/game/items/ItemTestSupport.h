#pragma once

#include <gtest/gtest.h>

#include "game/items/TurnClock.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

// Every item test starts on an empty turn clock at 30 turns a second with a
// freshly seeded synchronised generator, and flushes released objects after.
class ItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        TurnClock::get().reset();
        seedSyncedRandom(1234);
    }

    void TearDown() override
    {
        TurnClock::get().reset();
        flushReleasedObjects();
    }

    static void turns(int n)
    {
        for (int i = 0; i < n; ++i)
            TurnClock::get().advance();
    }
};
