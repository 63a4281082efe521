/*
 * Provides the shared world for utility block tests: a recording top layer and a fixture that
 * installs its own objects in global places. SetUp puts in the network and the top layer and
 * switches on the sync log, and TearDown undoes this before it frees the world. Tests read the
 * outcome from top and from the sync log.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/TeleporterBlock.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

// Keeps the texts of alerts and messages instead of showing them.
class MessageRecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        alerts.push_back(text);
        // No window is made, so the code under test receives null.
        return nullptr;
    }
    LabelBox* showMessageDefault(const std::string& text, int32_t, float duration) override
    {
        messages.push_back(text);
        durations.push_back(duration);
        return nullptr;
    }
    std::vector<std::string> alerts;
    std::vector<std::string> messages;
    std::vector<float> durations;
};

// A built 10 x 8 x 10 world with a ground floor at y = 0, in a network game
// whose local player is 1 (team 1), tracing into the sync log; the pad list,
// its counter, the projectiles and the flash start empty.
class UtilityBlockTest : public WorldTest {
protected:
    static constexpr int kLocalPlayer = 1;
    static constexpr int kOtherPlayer = 2;

    void SetUp() override
    {
        WorldTest::SetUp();
        teleporters.clear();
        teleporterIdCounter = 0;
        screenFlashLevel = 0.0f;
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogLineLimit(3000);
        setSyncLogging(true);
        // Kept so TearDown can put the global back; top dies with the fixture.
        previousTop = topLayer;
        topLayer = &top;
        handbuilt::fillGround(terrain(), 0, 0, 9, 9, 0);
        // Cleared after the floor is laid; from here on, pads a test puts into the world pair up
        // when made.
        terrain().notBuilt = 0;
    }

    void TearDown() override
    {
        topLayer = previousTop;
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        // Projectiles are released and flushed while the terrain still exists.
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        flushReleasedObjects();
        // The world goes before the pad list and counter are reset, so both end empty whatever its
        // pads did to them while being destroyed.
        world.reset();
        teleporters.clear();
        teleporterIdCounter = 0;
        screenFlashLevel = 0.0f;
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    Terrain& terrain() { return *world; }

    TurnActionRecord record(int type, int player = kLocalPlayer) const
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.playerNumber = static_cast<uint8_t>(player);
        return r;
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(10, 8, 10);
    LoopbackGameNetwork network{kLocalPlayer};
    MessageRecordingTopLayer top;
    TopLayer* previousTop = nullptr;
};
