#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "tests/game/world/HandBuiltWorld.h"
#include "tests/game/world/WorldTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorWrapper.h"

// Keeps the transient messages and the questions instead of showing them.
class RecordingTopLayer : public TopLayer {
public:
    LabelBox* showMessageDefault(const std::string& text, int32_t, float seconds) override
    {
        messages.push_back(text);
        durations.push_back(seconds);
        return nullptr;
    }
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t) override
    {
        questions.push_back(text);
        okCallbacks.push_back(callback);
        return nullptr;
    }
    std::vector<std::string> messages;
    std::vector<float> durations;
    std::vector<std::string> questions;
    std::vector<FunctorWrapper> okCallbacks;
};

// A 12 x 10 x 12 world with ground at y 0 (its top at 50) and one player's
// character outside, standing in the middle of cell (2, 1, 2) facing +x.
class PlayerWorldTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TurnClock::get().reset();
        previousTop = topLayer;
        topLayer = &top;
        handbuilt::fillGround(terrain, 0, 0, 11, 11, 0);
        player = new TerrainPlayerCharacter(&terrain, 1);
        player->playState = TerrainPlayerCharacter::kInWorld;
        player->placeAtCell(2, 1, 2);
        face(90.0f);
    }
    void TearDown() override
    {
        topLayer = previousTop;
        world.reset();
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    // The heading, with the rotation matrix the walking step reads; the view's
    // target yaw too, which the turn update eases the heading toward.
    void face(float heading)
    {
        player->yaw = heading;
        player->rotationY = heading;
        player->setRotationVector({0.0f, heading, 0.0f});
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(12, 10, 12);
    Terrain& terrain = *world;
    TerrainPlayerCharacter* player = nullptr;
    RecordingTopLayer top;
    TopLayer* previousTop = nullptr;
};
