#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/EventDispatcher.h"

class DataEvent;
class Event;
class GameActionController;
class IGameNetwork;

// The lockstep turn engine: actions are queued for the local turn, exchanged in
// turn messages, merged per turn in player order and executed through the
// action controller on every device in the same order.

// Per remote player of the session.
struct PlayerTurnState {
    int32_t state = 2;          // 2 connected; 1 left, drop still to run; 0 left and dropped
    int32_t relayCounter = 10;  // while not 0 and the player has left, the others relay its actions
    int32_t playerNumber = 0;
    int32_t latestReceivedTurn = -1;
    int32_t reportedReceivedTurn = -1;
    int32_t reportedExecutedTurn = -1;
    int32_t actionTypeSum = 0;
    int32_t acknowledgedSequence = -1;
    int32_t receivedSequence = -1;
    std::map<int32_t, int32_t> relayConfirmations; // relaying player -> count it reported
};

// One turn's records: ascending player number, arrival order within a player.
struct TurnEntry {
    std::list<TurnActionRecord> records;

    // Files a record after the records of lower or equal player numbers.
    TurnActionRecord& insertInPlayerOrder(const TurnActionRecord& record);
};

constexpr int32_t kMaxTurnsAhead = 10;
constexpr int32_t kBaseInputDelay = 3;
constexpr int32_t kChecksumHistorySize = 30;

// Message codes (first int32 of every lockstep message).
enum TurnMessageCode : int32_t {
    TurnMessageModifications = 3450,
    TurnMessagePlayerRecord = 3451,
    TurnMessageMapReady = 3452,
    TurnMessageOptionsReady = 3453,
    TurnMessageEquipReady = 3454,
    TurnMessageActions = 6795,
    TurnMessageAck = 6797,
    TurnMessageChat = 6798,
};

// Session end reasons and the out-of-sync event of the engine's dispatcher.
constexpr int32_t kOutOfSyncReason = 2250;
constexpr int32_t kEarlyOutOfSyncReason = 2251;
constexpr int32_t kOutOfSyncEvent = 2250;

// The engine's module state. One is current at a time and every free function
// below works on it, so that two engines (two players) can run in one process:
// switch with setCurrentTurnEngine together with setGameNetwork. It is also the
// engine's dispatcher, which raises kOutOfSyncEvent.
class TurnEngineState : public EventDispatcher {
public:
    TurnEngineState();
    ~TurnEngineState() override;

    // ---- the queue and execution ----
    int32_t localTurn = 0;   // the turn new actions go to
    int32_t pendingTurn = 0; // the next turn to execute
    int32_t checksum = 0;    // "cs" in the traces
    std::list<int32_t> checksumHistory; // after each executed turn, newest last
    std::list<TurnEntry> turnList;      // oldest retained turn first, localTurn last
    std::map<int32_t, PlayerTurnState> players; // remote players by number
    GameActionController* controller = nullptr;
    float extraDelay = 0;
    int32_t loopIteration = 0;

    // ---- messages and desync ----
    std::map<int32_t, int32_t> pendingReliable; // sequence -> message code
    int32_t sequenceCounter = 1;                // incremented before use
    int32_t resendSequence = 0;
    int32_t desyncTurn = -1;
    bool desyncHandled = false; // the session was ended for it already
    std::vector<std::string> syncLog;
    bool logging = false;
    int32_t lineLimit = 20;
    void (*logSink)(const std::string& line) = nullptr;

    // The network whose events 19 and 22 this engine listens to (cleared when it dies).
    IGameNetwork* listenedNetwork = nullptr;
    void onGameStarting(Event* event);
    void onSessionEnded(Event* event);
};

// Makes the engine current (null: the process's default one) and returns the one before.
TurnEngineState* setCurrentTurnEngine(TurnEngineState* engine);

// Makes an engine current, and a network too when one is given, for the
// length of a scope; both that were current before come back at its end.
class TurnEngineScope {
public:
    TurnEngineScope(TurnEngineState* engine, IGameNetwork* network);
    ~TurnEngineScope();
    TurnEngineScope(const TurnEngineScope&) = delete;
    TurnEngineScope& operator=(const TurnEngineScope&) = delete;

private:
    TurnEngineState* previousEngine;
    IGameNetwork* previousNetwork;
};

TurnEngineState& getTurnEngine();
// The entry of a turn the engine's list still holds; null for any other turn.
TurnEntry* findTurnEntry(TurnEngineState& engine, int32_t turn);

// ---- the action queue and execution ----
void setActionController(GameActionController* controller);
GameActionController* getActionController();
void resetTurnEngine();
TurnActionRecord* queueTurnAction(int32_t type, bool forced, float p1 = 0, float p2 = 0, float p3 = 0,
                                  float p4 = 0, float p5 = 0);
TurnActionRecord* queueTurnActionWithIds(int32_t type, bool forced, int32_t ownerKind, int32_t ownerId,
                                         float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0,
                                         float p5 = 0);
int32_t getLocalTurn();
int32_t getPendingTurn();
int32_t getReceivedTurn();
int32_t getConfirmedTurn();
bool canRunTurn();
void advanceTurn();
bool doTurnActions();
void pruneOldTurns();
int32_t getInputDelay();
bool othersFarAhead();
void markDroppedPlayers();
void addSyncChecksum(int32_t value);
int32_t getSyncChecksum();
const std::list<int32_t>& getChecksumHistory();
float getExtraDelay();
void setExtraDelay(float turns);
// Inspection for the turn loop, the tools and tests.
const std::list<TurnEntry>& getTurnList();
std::map<int32_t, PlayerTurnState>& getPlayerTurnStates();

// ---- turn messages, relays and desync detection ----
constexpr int32_t kTurnRecordSize = 52;
// The record's wire form (little-endian, byte for byte the record table).
void encodeTurnActionRecord(const TurnActionRecord& record, uint8_t out[kTurnRecordSize]);
TurnActionRecord decodeTurnActionRecord(const uint8_t in[kTurnRecordSize]);
// True when the message was written now (a reliable one may have to wait for its resend).
bool sendGameMessage(int32_t code, bool reliable);
void receiveGameMessage(DataEvent* event);
// The bytes of one data event from a sender (what receiveGameMessage reads).
void receiveGameMessageBytes(int32_t sender, const uint8_t* data, int32_t size);
void sendAck(int32_t sequence, int32_t sender);
bool isOutOfSync();
int32_t getDesyncTurn();
// The per-frame step: resends the first pending reliable message once every
// frame-rate iterations and trims the sync log.
void updateTurnMessages(int32_t iteration);
// The turn loop's iteration counter (relay blocks start at iteration % count).
void setTurnLoopIteration(int32_t iteration);
void sendSyncErrorReport();
// Raises 2250 when the session ends out of sync.
EventDispatcher& getTurnEngineDispatcher();
// The report server's host (a setting).
// The device setting "syncReportHost" of the data store, when set, holds over this one;
// without a host the report is not sent.
void setSyncReportHost(const std::string& host);
std::string getSyncReportHost();
// The path of the report form on the report host.
constexpr const char* kSyncReportPath = "/downloads/sync_error/sync_error.php";
// The report text: the header line, then every line of the sync log.
std::string buildSyncErrorReport();
