#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

// What one device of a match keeps in the game-session module: the set-up,
// the players' records and values, the chosen shared map and the synchronised
// generator with its draw count. Two devices in one process take turns
// holding the module's globals.
struct DeviceSession {
    GameStateRecord state;
    std::list<PlayerRecord> players;
    std::map<int32_t, std::map<std::string, int32_t>> values;
    std::string mapKey, mapName, mapImage;
    RandomGenerator generator;
    int32_t draws = 0;

    void swapWithModule()
    {
        std::swap(state, gameState);
        std::swap(players, playersList);
        std::swap(values, playerValues);
        std::swap(mapKey, pendingMapKey);
        std::swap(mapName, pendingMapName);
        std::swap(mapImage, pendingMapImage);
        std::swap(generator, syncedRandomGenerator);
        std::swap(draws, srands);
    }
};

// One device of a match in the process: its session, turn engine, network
// and the game's action controller. Everything it does runs inside
// activate(); the network's messages are read with the device active.
class VotingDevice : public EventDispatcher {
public:
    DeviceSession session;
    TurnEngineState engine;
    LoopbackGameNetwork network;
    CVGameActionController* controller = new CVGameActionController();
    int32_t iteration = 0;

    VotingDevice(int32_t playerNumber, const std::string& name) : network(playerNumber, name)
    {
        network.addEventListener(kGNData, FunctorWrapper(this, &VotingDevice::onData));
        auto scope = activate();
        setActionController(controller);
    }
    ~VotingDevice() override
    {
        network.removeListenersOfObject(this);
        {
            auto scope = activate();
            setActionController(nullptr);
        }
        flushReleasedObjects();
    }

    class Scope {
    public:
        explicit Scope(VotingDevice* device)
            : device(device), previousEngine(setCurrentTurnEngine(&device->engine)),
              previousNetwork(currentGameNetwork)
        {
            setGameNetwork(&device->network);
            device->session.swapWithModule();
        }
        ~Scope()
        {
            device->session.swapWithModule();
            setCurrentTurnEngine(previousEngine);
            setGameNetwork(previousNetwork);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        VotingDevice* device;
        TurnEngineState* previousEngine;
        IGameNetwork* previousNetwork;
    };
    [[nodiscard]] std::unique_ptr<Scope> activate() { return std::make_unique<Scope>(this); }

    // The match has started: the mode, the players' records and the shared seed.
    void startMatch(int32_t mode, int32_t seed)
    {
        auto scope = activate();
        gameState.gameMode = mode;
        // As a new arena game sets it: every character at level 1.
        if (mode == GameModeArena)
            gameState.fixedCharacterLevel = 1;
        buildPlayersList();
        seedSyncedRandom(seed);
    }

    // The per-frame message step: the resend of a waiting reliable message.
    void frame()
    {
        auto scope = activate();
        ++iteration;
        setTurnLoopIteration(iteration);
        updateTurnMessages(iteration);
    }

    void onData(Event* event = nullptr)
    {
        auto scope = activate();
        receiveGameMessage(static_cast<DataEvent*>(event));
    }
};

// Two devices of one match over the in-process network: Ash (0) and Bryn (1).
struct VotingMatch {
    LoopbackHub hub;
    VotingDevice ash{0, "Ash"};
    VotingDevice bryn{1, "Bryn"};

    VotingMatch()
    {
        hub.join(&ash.network);
        hub.join(&bryn.network);
        hub.startGame();
    }
    void start(int32_t mode, int32_t seed)
    {
        ash.startMatch(mode, seed);
        bryn.startMatch(mode, seed);
    }
    // Messages both ways, with the resends of the reliable ones.
    void exchange(int32_t frames = 70)
    {
        for (int32_t i = 0; i < frames; ++i) {
            hub.pump();
            ash.frame();
            bryn.frame();
        }
    }
    // The device proposes a shared fortress and is ready on the map vote.
    static void readyWithMap(VotingDevice& device, const std::string& key, const std::string& name)
    {
        auto scope = device.activate();
        pendingMapKey = key;
        pendingMapName = name;
        setPlayerValue(getNetworkLocalPlayerNumber(), "map", 1);
        sendGameMessage(TurnMessageMapReady, true);
    }
};
