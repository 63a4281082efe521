#pragma once

#include <gtest/gtest.h>

#include "game/blocks/BlockFactory.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

// Every world and block test starts from a fresh game-state record at 30
// turns a second with a seeded synchronised generator; afterwards the queued
// blocks and the released engine objects are deleted.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(1234);
    }

    void TearDown() override
    {
        deleteQueuedBlocks();
        flushReleasedObjects();
        gameState = GameStateRecord{};
    }
};
