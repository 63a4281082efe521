#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

// Keeps the alert texts instead of showing them.
class RecordingAlerts : public TopLayer {
public:
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        messages.push_back(text);
        return nullptr;
    }
    std::vector<std::string> messages;
};

// A flat world of ground at row 0 with the catalogue built for player 0, an
// attack running in the battle phase, and the turrets' models loaded from
// the build's resources.
class SpecialTurretTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        gameState.gamePhase = 5;
        gameState.attackState = 1;
        previousTop = topLayer;
        topLayer = &alerts;
    }

    void TearDown() override
    {
        topLayer = previousTop;
        for (TerrainCharacter* c : characters)
            c->release(1);
        characters.clear();
        world.reset();
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        WorldTest::TearDown();
        setResourceRoot("/");
    }

    // A new world of that size with ground under every column of row 0.
    void flatWorld(int sx, int sy, int sz)
    {
        world = std::make_unique<Terrain>(sx, sy, sz);
        handbuilt::fillGround(*world, 0, 0, sx - 1, sz - 1, 0);
    }

    // A powered turret of the type standing on the floor of the cell.
    template <class T>
    T* turret(int type, int x, int y, int z, int team = 1)
    {
        Block* block = createBlock(world.get(), type, team, 0);
        auto* kind = dynamic_cast<T*>(block);
        if (!kind) {
            delete block;
            return nullptr;
        }
        block->moveToCell(x, y, z);
        world->setCellBlock(block, x, y, z);
        kind->setMountFace(static_cast<int32_t>(FaceTop));
        setPowered(kind, true);
        return kind;
    }

    static void setPowered(Block* block, bool on)
    {
        if (block->powerObject)
            block->powerObject->setReceived(on ? block->powerObject->getNeed() : 0.0f);
    }

    TerrainCharacter* character(float x, float y, float z, int team = 2)
    {
        auto* c = new TerrainCharacter(world.get());
        c->team = team;
        c->hp = c->maxHp = 1000.0f;
        c->setPosition(x, y, z);
        characters.push_back(c);
        return c;
    }

    static void turns(int n)
    {
        for (int i = 0; i < n; ++i)
            TurnClock::get().advance();
    }

    // The first seed whose synchronised draws satisfy the test; the
    // generator is left seeded with it.
    static int seedWhere(const std::function<bool()>& draws)
    {
        for (int seed = 1; seed < 200000; ++seed) {
            seedSyncedRandom(seed);
            if (draws()) {
                seedSyncedRandom(seed);
                return seed;
            }
        }
        ADD_FAILURE() << "no seed gives those draws";
        return 0;
    }

    static TurnActionRecord targetAction(const Block* block, int direction)
    {
        TurnActionRecord record;
        record.actionType = ActionTarget;
        record.playerNumber = 0;
        record.targetKind = static_cast<uint8_t>(ActionObjectFaceTop + direction);
        record.targetId = block->objectId;
        record.targetCell[0] = static_cast<uint8_t>(block->cellX);
        record.targetCell[1] = static_cast<uint8_t>(block->cellY);
        record.targetCell[2] = static_cast<uint8_t>(block->cellZ);
        return record;
    }

    std::unique_ptr<Terrain> world;
    std::vector<TerrainCharacter*> characters;
    RecordingAlerts alerts;
    TopLayer* previousTop = nullptr;
};
