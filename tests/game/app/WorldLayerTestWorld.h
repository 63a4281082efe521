#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainShape.h"
#include "game/world/TurnEngine.h"
#include "tests/game/characters/PlayerCommandTestWorld.h"
#include "tests/game/world/HandBuiltWorld.h"
#include "tests/game/world/SyncLogSupport.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/Device.h"

// The HUD's side as the world layer calls it, noted.
class NotingControls : public Controls {
public:
    void scanTarget() override { ++scans; }
    void showScreenEffect(int32_t kind, float intensity) override { effects.push_back({kind, intensity}); }
    bool isTargetingOpen() const override { return targeting; }
    int scans = 0;
    bool targeting = false;
    std::vector<std::pair<int32_t, float>> effects;
};

// A chunk mesh that every screen point hits, holding the blocks picks search.
class EverywhereMesh : public TerrainShape {
public:
    EverywhereMesh() : TerrainShape(kSolidKind, 10, 10, 10) {}
    bool hitTestPoint(bool, float, float) override { return true; }
};

// The world layer of a single-player game as the root 3-D layer: a built
// 12 x 10 x 12 world of two ground layers (y 0 and 1, top at 100), the
// catalogue and the currencies, the HUD, the game's action controller, and
// player 0's character (team 1, local) standing at cell (2, 2, 2) in the
// fight phase. The camera looks along -z over a 200 x 200 screen.
class WorldLayerTest : public WorldTest {
public:
    static constexpr int kPlayer = 0;
    static constexpr int kTeam = 1;
    static constexpr int kWood = 24; // a building block

    void SetUp() override
    {
        WorldTest::SetUp();
        TurnClock::get().reset();
        previousTop = topLayer;
        topLayer = &top;
        previousLayer = layer3D;
        previousDevice = deviceClass;
        deviceClass = 1;
        resetCurrentPlayer();
        // The view these tests were written for: third person, the phone's turn speeds.
        currentPlayerProfile().firstPerson = 0;
        currentPlayerProfile().screenRotationSpeed = 0.4f;
        currentPlayerProfile().shootRotationSpeed = 0.4f;
        setUpBuildableCatalogue();
        setCurrencyAmount("gold", 10000, kPlayer);
        setCurrencyAmount("wood", 10000, kPlayer);
        gameState.gameMode = GameModeSurvival;
        gameState.gamePhase = GamePhaseBattle;
        gameState.attackState = 0;
        gameState.barracksGame = false;
        gameState.hudTool = Environment::kSelectPlace;
        gameScreenShown = true;
        Environment::terrainRemovalNoted = false;
        Window::sharedClassDispatcher().addIntProperty("moveFinger", -1, true);

        controls = new NotingControls();
        currentControls = controls;
        environment = new Environment();
        layer3D = environment;
        camera = environment->getCamera();
        camera->setScreenSize(200.0f, 200.0f);
        terrain = new Terrain(12, 10, 12);
        handbuilt::fillGround(*terrain, 0, 0, 11, 11, 1);
        terrain->notBuilt = 0;
        environment->setTerrain(terrain);
        player = new TerrainPlayerCharacter(terrain, kPlayer);
        player->playerNumber = player->objectId = kPlayer;
        player->team = kTeam;
        player->isLocal = true;
        player->playState = TerrainPlayerCharacter::kInWorld;
        player->placeAtCell(2, 2, 2);
        terrain->addChild(player);
        environment->addPlayerCharacter(player);
        setActionController(new CVGameActionController());
        setSyncLogging(true);
        setSyncLogLineLimit(3000);
        clearSyncLog();
    }

    void TearDown() override
    {
        setActionController(nullptr);
        setSyncLogging(false);
        clearSyncLog();
        layer3D = previousLayer;
        delete environment; // the terrain and its characters go with it
        flushReleasedObjects();
        delete controls;
        currentControls = nullptr;
        topLayer = previousTop;
        deviceClass = previousDevice;
        gameScreenShown = false;
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        getBuiltValue().clear();
        placedThisBuildPhase.clear();
        resetCurrentPlayer();
        WorldTest::TearDown();
    }

    // Every block of the world where any screen point can pick it.
    EverywhereMesh* meshOfAllBlocks()
    {
        auto* mesh = new EverywhereMesh();
        terrain->addChild(mesh);
        terrain->meshes.push_back(mesh);
        for (int x = 0; x < terrain->getSizeX(); ++x)
            for (int y = 0; y < terrain->getSizeY(); ++y)
                for (int z = 0; z < terrain->getSizeZ(); ++z)
                    if (Block* block = terrain->getBlockAt(x, y, z))
                        mesh->meshBlocks.push_back(block);
        return mesh;
    }

    // The camera at a point, looking straight down.
    void lookDownFrom(float x, float y, float z)
    {
        camera->setPosition(x, y, z);
        camera->rotationX = 90.0f;
        camera->rotationY = 0.0f;
        camera->rotationZ = 0.0f;
        camera->rotationDirty = true;
        camera->updateMatrices();
    }

    static InputEvent touch(int32_t phase, float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        InputEvent event;
        event.type = InputEvent::kTouchType;
        event.code = 0;
        event.phase = phase;
        event.x = x;
        event.y = y;
        event.deltaX = dx;
        event.deltaY = dy;
        return event;
    }

    int32_t send(InputEvent event) { return environment->handleTouch(&event); }

    // The records queued for the current turn.
    static std::vector<TurnActionRecord> queued()
    {
        const std::list<TurnEntry>& turns = getTurnList();
        if (turns.empty())
            return {};
        return std::vector<TurnActionRecord>(turns.back().records.begin(), turns.back().records.end());
    }

    // Runs the open turn and every action in it, as single play does.
    static void runTurn()
    {
        if (getPendingTurn() == getLocalTurn())
            advanceTurn();
        doTurnActions();
        deleteQueuedBlocks();
    }

    static TurnActionRecord playerAction(int type, int by, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.playerNumber = static_cast<uint8_t>(by);
        r.ownerKind = ActionObjectPlayer;
        r.ownerId = by;
        r.params[0] = p1;
        r.params[1] = p2;
        r.params[2] = p3;
        return r;
    }

    FakeGraphics fake; // the layer's shaders need no GL
    CommandTopLayer top;
    TopLayer* previousTop = nullptr;
    Layer3D* previousLayer = nullptr;
    int32_t previousDevice = 0;
    NotingControls* controls = nullptr;
    Environment* environment = nullptr;
    Camera* camera = nullptr;
    Terrain* terrain = nullptr; // the layer's
    TerrainPlayerCharacter* player = nullptr;
};
