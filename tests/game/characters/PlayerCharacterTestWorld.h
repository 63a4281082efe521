#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../world/WorldTestSupport.h"
#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/services/IGameNetwork.h"

// Keeps the alert texts instead of showing them.
class RecordingAlerts : public TopLayer {
public:
    // No window is ever made, so the caller gets null; the second argument is ignored.
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        texts.push_back(text);
        return nullptr;
    }
    std::vector<std::string> texts;
};

// A network in a game, with named players; the local player is 0.
class PlayerTestNetwork : public IGameNetwork {
public:
    bool isInGame() override { return true; }
    // The number must match the one later passed to player, as that is how a character is tied to
    // its name.
    void add(int32_t number, const std::string& name)
    {
        GNPlayer* player = addPlayer("player" + std::to_string(number), name, -1, false);
        player->playerNumber = number;
        // The bytes as given: the HUD's own handling of any name is under test.
        player->name = name;
    }
};

// A 12 x 8 x 12 world with the player models written to a scratch resource
// folder: the torso with its attachment points, the hand with one animation
// per item kind and attack, and a few worn items. Turn actions queue into
// one open turn; the catalogue is built fresh for every test.
class PlayerCharacterTestWorld : public WorldTest {
protected:
    void SetUp() override
    {
        // A writable array rather than a pointer to a literal, because mkdtemp fills in the six X
        // characters in place.
        char pattern[] = "/tmp/cv_player_models_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        // The order fixes the frames: write gives each name two frames in turn, so rifle has 0 and
        // 1, pistol 2 and 3.
        const std::vector<std::string> handAnimations = {
            "rifle",       "pistol",       "sword",         "hammer",        "shield",
            "empty_idle",  "climb",        "rifle_shoot",   "shotgun_shoot", "pistol_shoot",
            "hammer_attack", "sword_attack", "shield_attack"};
        // Each attachment point has two equal sets of six numbers, to go with the two entries that
        // write puts in storedFrames, so the points do not move during an animation.
        write("3rdperson_torso.vqb2", {"idle"}, {"body"},
              {{"head", {0, 60, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0}},
               {"body", {0, 40, -5, 0, 0, 0, 0, 40, -5, 0, 0, 0}},
               {"legs", {0, 10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0}},
               {"r_shoulder", {8, 55, 0, 0, 0, 0, 8, 55, 0, 0, 0, 0}}});
        write("3rdperson_arms.vqb2", handAnimations, {"arms"},
              {{"right hand", {4, 0, -10, 0, 0, 0, 4, 0, -10, 0, 0, 0}},
               {"left hand", {-4, 0, -10, 0, 0, 0, -4, 0, -10, 0, 0, 0}},
               {"shield", {0, 0, -12, 0, 0, 0, 0, 0, -12, 0, 0, 0}}});
        write("3rdperson_head.vqb2", {}, {"head"}, {});
        write("3rdperson_helmet.vqb2", {}, {"headband"}, {});
        write("3rdperson_hat.vqb2", {}, {"headband"}, {});
        write("human_equip_backpack.vqb2", {}, {"pack"}, {});
        write("human_equip_shotgun.vqb2", {}, {"gun"}, {});
        write("human_equip_bodyarmor.vqb2", {}, {"plate"}, {});
        write("human_equip_jetpack.vqb2", {}, {"tank", "Box083"}, {});
        write("human_equip_r_shoulder_mount.vqb2", {}, {"mount"},
              {{"swivel", {0, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}}});
        setResourceRoot(dir);
        // The cache has to be emptied after the root changes, otherwise a model loaded earlier
        // under the same name could be used in place of the one just written.
        modelCache().clear();

        WorldTest::SetUp();
        setGameNetwork(&network);
        previousTop = topLayer;
        topLayer = &alerts;
        resetTurnEngine();
        // Queued actions need a turn to go into, and queued reads them back from there.
        getTurnEngine().turnList.emplace_back();
        freshCatalogue();
        terrain = new Terrain(12, 8, 12);
    }

    void TearDown() override
    {
        // A copy, because releasing characters can change the terrain's own list during the loop.
        const std::list<TerrainCharacter*> left = terrain->characters;
        for (TerrainCharacter* c : left)
            c->release(1);
        // Completes the releases while the terrain and the catalogue items still exist; destroying
        // a character clears the holder of its items.
        flushReleasedObjects();
        TurnClock::get().reset();
        delete terrain;
        terrain = nullptr;
        BuildableObjectCatalogue::get().destroyAll();
        resetTurnEngine();
        // The alerts and the network are members of the fixture, so the globals must stop pointing
        // at them before it is destroyed.
        topLayer = previousTop;
        setGameNetwork(nullptr);
        WorldTest::TearDown();
        modelCache().clear();
        setResourceRoot("/");
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // Destroys every catalogue object, so pointers to items taken earlier are invalid afterwards.
    // Templates are rebuilt before the objects that are made from them.
    static void freshCatalogue()
    {
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
    }

    // The test need not delete the result: TearDown releases whatever is still in the terrain's
    // character list.
    TerrainPlayerCharacter* player(int32_t number = 0)
    {
        return new TerrainPlayerCharacter(terrain, number);
    }

    // The queued turn actions of one type, their first parameters in order.
    static std::vector<float> queued(int32_t type)
    {
        std::vector<float> found;
        for (const TurnEntry& turn : getTurnEngine().turnList)
            for (const TurnActionRecord& record : turn.records)
                if (record.actionType == type)
                    found.push_back(record.params[0]);
        return found;
    }

    // Writes a model with one 10-unit box for each mesh name and two frames for each animation. A
    // failed write ends only this helper, and SetUp carries on with the failure recorded.
    void write(const std::string& name, const std::vector<std::string>& animations,
               const std::vector<std::string>& meshNames, std::vector<ModelSourceDummy> dummies)
    {
        ModelSource source;
        const auto count = static_cast<int32_t>(animations.size());
        // A model without animations still gets two frames, 0 and 1. With the thirteen hand
        // animations the last frame is 2 * 13 - 1 = 25 and the count is 26.
        source.storedFrames = {0, 2 * std::max(count, 1) - 1};
        source.frameCount = 2 * std::max(count, 1);
        ModelSourceMaterial plain;
        plain.name = "plain";
        source.materials = {plain};
        for (const std::string& meshName : meshNames) {
            ModelSourceMesh box;
            box.name = meshName;
            box.size[0] = box.size[1] = box.size[2] = 10.0f;
            box.positionType = "float";
            box.uvs2 = false;
            source.meshes.push_back(box);
        }
        for (int32_t i = 0; i < count; ++i)
            source.animations[animations[i]] = {2 * i, 2 * i + 1};
        source.dummies = std::move(dummies);
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
    }

    std::string dir;
    Terrain* terrain = nullptr;
    RecordingAlerts alerts;
    PlayerTestNetwork network;
    TopLayer* previousTop = nullptr;
};
