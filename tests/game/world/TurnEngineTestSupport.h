#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameActionController.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"

// What one controller saw: every executed record and every non-turn message.
struct ReceivedMessage {
    int32_t sender;
    int32_t code;
    std::vector<uint8_t> bytes;
};

class RecordingController : public GameActionController {
public:
    std::vector<TurnActionRecord> executed;
    std::vector<ReceivedMessage> messages;
    // Written by writeActionPayload for any code.
    std::vector<uint8_t> payload;

    bool executeAction(const TurnActionRecord& action) override
    {
        executed.push_back(action);
        return true;
    }
    void receiveMessage(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size) override
    {
        messages.push_back({sender, code, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void writeActionPayload(int32_t) override
    {
        if (!payload.empty())
            currentGameNetwork->writeOutgoing(payload.data(), static_cast<int32_t>(payload.size()), true);
    }
};

// One player in the process: its own engine, network and controller. Every
// call that touches the engine goes through activate(), and the network's
// events are read with this peer's engine current.
class TestPeer : public EventDispatcher {
public:
    TurnEngineState engine;
    LoopbackGameNetwork network;
    RecordingController* controller = new RecordingController();
    int32_t iteration = 0;
    // Added to the checksum before every turn (stands for the draw count).
    int32_t drawsPerTurn = 1;
    // One extra draw on this turn: the drift that the others must notice.
    int32_t extraDrawTurn = -1;
    std::vector<int32_t> sessionEndReasons;

    explicit TestPeer(int32_t playerNumber) : network(playerNumber)
    {
        network.addEventListener(kGNData, FunctorWrapper(this, &TestPeer::onData));
        network.addEventListener(kGNPlayerLeft, FunctorWrapper(this, &TestPeer::onPlayersChanged));
        network.addEventListener(kGNSessionEnded, FunctorWrapper(this, &TestPeer::onSessionEnded));
    }
    ~TestPeer() override
    {
        network.removeListenersOfObject(this);
        auto scope = activate();
        bool installed = getActionController() == controller;
        setActionController(nullptr);
        if (!installed)
            delete controller;
        flushReleasedObjects();
    }

    class Scope {
    public:
        explicit Scope(TestPeer* peer)
            : previousEngine(setCurrentTurnEngine(&peer->engine)), previousNetwork(currentGameNetwork)
        {
            setGameNetwork(&peer->network);
        }
        ~Scope()
        {
            setCurrentTurnEngine(previousEngine);
            setGameNetwork(previousNetwork);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TurnEngineState* previousEngine;
        IGameNetwork* previousNetwork;
    };
    [[nodiscard]] std::unique_ptr<Scope> activate() { return std::make_unique<Scope>(this); }

    void install()
    {
        auto scope = activate();
        setActionController(controller);
    }

    // One frame of the lockstep contract: advance, send, run the pending turn
    // when it may (at most one), prune, and the per-frame resend step.
    bool frame()
    {
        auto scope = activate();
        ++iteration;
        setTurnLoopIteration(iteration);
        bool ran = false;
        if (network.isInGame()) {
            if (getConfirmedTurn() >= 0 || getLocalTurn() < getInputDelay())
                advanceTurn();
            sendGameMessage(TurnMessageActions, false);
        } else if (getPendingTurn() == getLocalTurn()) {
            advanceTurn();
        }
        if (canRunTurn()) {
            int32_t turn = getPendingTurn();
            addSyncChecksum(drawsPerTurn + (turn == extraDrawTurn ? 1 : 0));
            ran = doTurnActions();
        }
        pruneOldTurns();
        updateTurnMessages(iteration);
        return ran;
    }

    TurnActionRecord* queue(int32_t type, float p1 = 0, bool forced = false)
    {
        auto scope = activate();
        return queueTurnAction(type, forced, p1);
    }

    void onData(Event* event)
    {
        auto scope = activate();
        receiveGameMessage(static_cast<DataEvent*>(event));
    }
    void onPlayersChanged(Event*)
    {
        auto scope = activate();
        markDroppedPlayers();
    }
    void onSessionEnded(Event* event)
    {
        sessionEndReasons.push_back(static_cast<DataEvent*>(event)->intValues["reason"]);
        onPlayersChanged(event);
    }
};

// The executed records as "turn:player:type:p1" lines, to compare peers.
inline std::vector<std::string> describe(const std::vector<TurnActionRecord>& records)
{
    std::vector<std::string> lines;
    for (const TurnActionRecord& record : records)
        lines.push_back(std::to_string(record.turn) + ":" + std::to_string(record.playerNumber) + ":" +
                        std::to_string(record.actionType) + ":" + std::to_string(record.params[0]));
    return lines;
}

inline void putLE(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

inline void putRecord(std::vector<uint8_t>& bytes, const TurnActionRecord& record)
{
    uint8_t raw[kTurnRecordSize];
    encodeTurnActionRecord(record, raw);
    bytes.insert(bytes.end(), raw, raw + kTurnRecordSize);
}

inline TurnActionRecord makeRecord(int32_t turn, int32_t player, int32_t type, float p1 = 0)
{
    TurnActionRecord record;
    record.turn = turn;
    record.ownerId = player;
    record.playerNumber = static_cast<uint8_t>(player);
    record.actionType = static_cast<uint8_t>(type);
    record.params[0] = p1;
    return record;
}

// A 6795 block: the seven header fields, then the records.
inline void putBlock(std::vector<uint8_t>& bytes, const int32_t (&header)[7], const std::vector<TurnActionRecord>& records)
{
    for (int32_t field : header)
        putLE(bytes, field);
    for (const TurnActionRecord& record : records)
        putRecord(bytes, record);
}
