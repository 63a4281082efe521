/*
 * Sets up the globals and the small world that the command tests run in, and takes them down
 * again. SetUp goes from the base world to the top layer, catalogue, game state, network and
 * trace, and places the character last, on finished ground. Tests then make records with record()
 * and hand them to the character, directly or through build() and remove(). TearDown has to drop
 * the world while the catalogue is still there.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/characters/PlayerTestWorld.h"
#include "tests/game/world/HandBuiltWorld.h"
#include "tests/game/world/SyncLogSupport.h"
#include "tests/game/world/WorldTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

// The three currencies and the catalogue as a new game has them, with
// nothing built yet.
inline void setUpBuildableCatalogue()
{
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    registerCurrency("wood", "Wood", "", "", 0, 100000);
    registerCurrency("minerals", "Minerals", "", "", 0, 100000);
    // The templates are rebuilt before the objects are created. The counters below are globals, so
    // what an earlier test built is wiped here as well.
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    resetBuiltCounts();
    getBuiltValue().clear();
    placedThisBuildPhase.clear();
    blocksBuilt = 0;
}

// Keeps the alerts too.
class CommandTopLayer : public RecordingTopLayer {
public:
    // No window is made: the text is kept and the caller gets null.
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    void clear()
    {
        messages.clear();
        durations.clear();
        alerts.clear();
    }
    std::vector<std::string> alerts;
};

// A built 12 x 10 x 12 world of two ground layers (y 0 and 1, top at 100),
// the catalogue and the currencies, and player 1's character (team 1, the
// local one) standing in the world during the build phase with the trace on.
class PlayerCommandWorldTest : public WorldTest {
public:
    static constexpr int kPlayer = 1;
    static constexpr int kTeam = 1;

    void SetUp() override
    {
        WorldTest::SetUp();
        TurnClock::get().reset();
        previousTop = topLayer;
        topLayer = &top;
        setUpBuildableCatalogue();
        gameState.gameMode = GameModeSurvival;
        gameState.gamePhase = GamePhaseBattle;
        gameState.attackState = 0;
        // The trace is written in a network game only.
        network.startGame();
        setGameNetwork(&network);
        setSyncLogging(true);
        setSyncLogLineLimit(3000);
        // Cleared last, so a test does not find trace lines written while the world was being set
        // up.
        clearSyncLog();

        // Cells 0 to 11 in x and z, which covers the whole 12 x 12 floor.
        handbuilt::fillGround(terrain, 0, 0, 11, 11, 1);
        terrain.notBuilt = 0;
        player = new TerrainPlayerCharacter(&terrain, kPlayer);
        // The id equals the player number because record() puts kPlayer into ownerId.
        player->playerNumber = player->objectId = kPlayer;
        player->team = kTeam;
        player->isLocal = true;
        player->playState = TerrainPlayerCharacter::kInWorld;
        player->placeAtCell(2, 2, 2);
    }

    void TearDown() override
    {
        topLayer = previousTop;
        // The world goes before the catalogue, because the character's slots may still point at
        // catalogue entries. After UnitCommandTest `world` is already empty and this does nothing.
        world.reset();
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        getBuiltValue().clear();
        placedThisBuildPhase.clear();
        blocksBuilt = 0;
        // Globals that SetUp does not touch; a test that changes them would otherwise affect the
        // next one.
        fullRefund = false;
        difficulty = DifficultyNormal;
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        WorldTest::TearDown();
    }

    static int gold() { return getCurrencyAmount("gold", kPlayer); }
    static void setGold(int n) { setCurrencyAmount("gold", n, kPlayer); }

    // The local table's entry, priced in gold only.
    static BuildableObject* priced(int id, int goldCost)
    {
        BuildableObject* object = getBuildableObject(id, kPlayer);
        if (object) {
            // Clearing first makes wood and minerals free, so only gold can decide whether the
            // object is affordable. The table's entry itself changes, for the rest of the test.
            object->cost->clear();
            object->cost->set("gold", goldCost);
        }
        return object;
    }

    // The owner is player 1's character even when `player` is another number, which is how a test
    // makes a command from someone who does not own it.
    static TurnActionRecord record(int type, float p1 = 0.0f, int player = kPlayer)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.playerNumber = static_cast<uint8_t>(player);
        r.ownerKind = ActionObjectCharacter;
        r.ownerId = kPlayer;
        r.params[0] = p1;
        return r;
    }

    // Null when the cell holds no block; build() and remove() pass that null on to doBuildAction.
    BlockFace* faceOf(int x, int y, int z, int direction)
    {
        Block* block = terrain.getBlockAt(x, y, z);
        return block ? block->getFace(direction) : nullptr;
    }

    bool build(int id, int x, int y, int z, int direction, int player = kPlayer)
    {
        // The parameter hides the member of the same name, hence this->player: the character
        // acting stays the fixture's, and only the record's sender varies.
        return this->player->doBuildAction(record(13, static_cast<float>(id), player), faceOf(x, y, z, direction));
    }
    bool remove(int x, int y, int z, int direction = 0, int player = kPlayer)
    {
        return this->player->doBuildAction(record(14, 0.0f, player), faceOf(x, y, z, direction));
    }

    LoopbackGameNetwork network{kPlayer, "Ash"};
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(12, 10, 12);
    // Must stay declared after `world`, since members are initialised in order of declaration and
    // this binds to the object it points to.
    Terrain& terrain = *world;
    TerrainPlayerCharacter* player = nullptr;
    CommandTopLayer top;
    TopLayer* previousTop = nullptr;
};
