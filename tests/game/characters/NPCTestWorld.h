#pragma once

#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/characters/TerrainNPC.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"

// Computer-controlled characters on a hand-built world: a character stands on
// the top face of a block, and the world and its characters go at tear-down.
class NPCWorldTest : public WorldTest {
protected:
    void TearDown() override
    {
        for (TerrainCharacter* c : characters)
            c->release(1);
        characters.clear();
        flushReleasedObjects();
        TurnClock::get().reset();
        buildGoalClaimGrid(nullptr);
        delete terrain;
        terrain = nullptr;
        WorldTest::TearDown();
    }

    // A world ten cells long with a linked strip of ground along x at z = 2.
    void groundStrip(int height, int depth)
    {
        terrain = new Terrain(10, height, depth);
        for (int x = 0; x <= 9; ++x)
            handbuilt::put(*terrain, handbuilt::kGround, x, 0, 2);
        handbuilt::linkFlatSurface(*terrain, 0, 2, 9, 2, 0);
    }

    template <class T = TerrainNPC>
    T* standingOn(int x, int y, int z)
    {
        auto* npc = new T(terrain, 1);
        place(npc, x, y, z);
        characters.push_back(npc);
        return npc;
    }

    static void place(TerrainCharacter* c, int x, int y, int z)
    {
        c->setPosition(x * 50.0f + 25.0f, y * 50.0f + 51.0f, z * 50.0f + 25.0f);
        c->updateCell();
        c->previousPosition = c->getPosition();
        c->setOccupiedCell(FaceTop, float(x), float(y), float(z));
    }

    void runTurns(TerrainNPC* npc, int turns)
    {
        for (int i = 0; i < turns && !npc->isReleased(); ++i) {
            npc->updateTurn();
            TurnClock::get().advance();
        }
    }

    Terrain* terrain = nullptr;
    std::vector<TerrainCharacter*> characters;
};
