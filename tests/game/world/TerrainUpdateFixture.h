#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/Terrain.h"
#include "tests/game/world/WorldTestSupport.h"

// A small built world for the turn's stages: blocks are laid without the
// placement rules (as generation lays them), then the world counts as built,
// so removals queue support checks and liquid steps as in a game.
class TerrainTurnTest : public WorldTest {
protected:
    static constexpr int32_t kGrass = 9;
    static constexpr int32_t kWater = 5;
    static constexpr int32_t kDarkWater = 6;
    static constexpr int32_t kIce = 8;
    static constexpr int32_t kWood = 24;

    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(8, 8, 8);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
    }

    Block* lay(int32_t type, int32_t x, int32_t y, int32_t z)
    {
        terrain->notBuilt = 1;
        Block* block = terrain->createBlockAt(type, x, y, z, 0, 255);
        terrain->notBuilt = 0;
        return block;
    }

    // Grass over the whole bottom row.
    void layFloor()
    {
        for (int32_t x = 0; x < terrain->getSizeX(); ++x)
            for (int32_t z = 0; z < terrain->getSizeZ(); ++z)
                lay(kGrass, x, 0, z);
    }

    // A column of wood from y0 to y1 at (x, z).
    void layColumn(int32_t x, int32_t z, int32_t y0, int32_t y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            lay(kWood, x, y, z);
    }

    void runTurns(int count)
    {
        for (int i = 0; i < count; ++i)
            terrain->updateTurn();
    }

    // Turns until nothing falls any more (at most the given number).
    int runUntilSettled(int limit)
    {
        int turns = 0;
        do {
            terrain->updateTurn();
            ++turns;
        } while (!terrain->fallingBlocks.empty() && turns < limit);
        return turns;
    }

    int32_t typeAt(int32_t x, int32_t y, int32_t z) const
    {
        const Block* block = terrain->getBlockAt(x, y, z);
        return block ? block->getTypeId() : -1;
    }

    Terrain* terrain = nullptr;
};
