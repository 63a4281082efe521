#pragma once

#include <string>
#include <utility>
#include <vector>

#include "WorldTestSupport.h"
#include "game/app/Environment.h"
#include "game/world/Terrain.h"
#include "game/characters/EnemyPlayer.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "velmar/services/IGameNetwork.h"

// A game network with a local player, joined players in a given order, a
// switch for a running game and a record of the scores reported to it.
class SessionTestNetwork : public IGameNetwork {
public:
    // The joined players keep the given order: their ids sort that way.
    SessionTestNetwork(int32_t local, const std::vector<int32_t>& joined)
    {
        localPlayer = createPlayerRecord();
        localPlayer->playerId = "local";
        localPlayer->playerNumber = local;
        for (size_t i = 0; i < joined.size(); ++i) {
            GNPlayer* player = addPlayer("joined" + std::to_string(10 + i), "", -1, false);
            player->playerNumber = joined[i];
            remotes.push_back(player);
        }
    }

    bool isInGame() override { return inGame; }
    bool isInSession() override { return true; }
    void reportScoreDefault(int32_t score, const std::string&) override { scores.emplace_back(score, "default"); }
    void reportScore(int32_t score, const std::string& id) override { scores.emplace_back(score, id); }

    std::vector<GNPlayer*> remotes; // owned by the network
    std::vector<std::pair<int32_t, std::string>> scores;
};

// A single-player network (no local player, no session) that records scores.
class ScoreRecordingNetwork : public IGameNetwork {
public:
    void reportScoreDefault(int32_t score, const std::string&) override { scores.emplace_back(score, "default"); }
    void reportScore(int32_t score, const std::string& id) override { scores.emplace_back(score, id); }
    std::vector<std::pair<int32_t, std::string>> scores;
};

// A world layer with an empty terrain, current while it lives.
struct SessionWorld {
    explicit SessionWorld(int32_t size = 8) : terrain(new Terrain(size, size, size))
    {
        environment.terrain = terrain;
        currentEnvironment = &environment;
    }
    ~SessionWorld()
    {
        currentEnvironment = nullptr;
        environment.terrain = nullptr;
        environment.barracks = nullptr;
        environment.localCharacter = nullptr;
        environment.playerCharacters.clear();
        delete terrain;
    }
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    Environment environment;
    Terrain* terrain;
};

// Each test starts from a new profile, the game's currencies registered at
// 0, no wallets, the default network and the menu screen; afterwards the
// session's current objects are dropped so no test sees another's world.
class GameSessionTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        resetCurrentPlayer();
        clearCurrencies();
        for (const char* name : {"gold", "wood", "minerals", "rare_green", "rare_blue", "rare_white"})
            registerCurrency(name, name, "", "", 0, -1);
        setGameNetwork(nullptr);
        gameScreenShown = false;
        savedGamePending = false;
        difficulty = DifficultyNormal;
        TurnClock::get().reset();
    }

    void TearDown() override
    {
        currentEnvironment = nullptr;
        currentBarracks = nullptr;
        currentLocalCharacter = nullptr;
        currentControls = nullptr;
        gameScreenShown = false;
        paused = false;
        setGameNetwork(nullptr);
        clearCurrencies();
        setCostOverride(false);
        TurnClock::get().reset();
        // The network players' catalogue tables die with the test.
        clearBuildableObjects();
        if (opponent) {
            opponent->release(1);
            opponent = nullptr;
        }
        WorldTest::TearDown();
    }

    // Counts the calls it gets.
    struct EventCounter {
        void onEvent(Event*) { ++count; }
        int count = 0;
    };

    // Counts one game event while it lives.
    struct GameEventCount {
        explicit GameEventCount(int32_t type) : type(type), listener(&counter, &EventCounter::onEvent)
        {
            addGameListener(type, listener);
        }
        ~GameEventCount() { stop(); }
        void stop() { removeGameListener(type, listener); }
        int count() const { return counter.count; }
        void zero() { counter.count = 0; }

        int32_t type;
        EventCounter counter;
        FunctorWrapper listener;
    };
};
