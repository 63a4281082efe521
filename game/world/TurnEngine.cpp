/*
 * Keeps the lockstep state of the current engine. Actions are filed under the open local turn,
 * turns are executed in order once the other players' actions for them are known, and old turns
 * are dropped after the connected players have confirmed them. A turn passes from queueTurnAction
 * through advanceTurn, which closes it, to doTurnActions and at last pruneOldTurns. The free
 * functions find their state through engine(), so the right engine and network must be current
 * before a call. The turn list holds consecutive turns ending with localTurn, and positions in it
 * are computed on that basis.
 */
#include "game/world/TurnEngine.h"

#include <algorithm>
#include <climits>

#include "game/world/GameActionController.h"
#include "game/world/SyncLog.h"
#include "velmar/services/IGameNetwork.h"

namespace {
TurnEngineState* defaultEngine()
{
    // Never destroyed: the frame loop may ask the engine until the very end.
    static auto* engine = new TurnEngineState();
    return engine;
}

TurnEngineState* currentEngine = nullptr;

TurnEngineState& engine()
{
    return currentEngine ? *currentEngine : *defaultEngine();
}

// The oldest turn the list still holds (localTurn when it holds one entry).
int32_t oldestTurn(const TurnEngineState& e)
{
    return e.localTurn + 1 - static_cast<int32_t>(e.turnList.size());
}

bool isPlayerConnected(const PlayerTurnState& player)
{
    return player.state == 2;
}

void stopListening(TurnEngineState& e)
{
    if (e.listenedNetwork)
        e.listenedNetwork->removeListenersOfObject(&e);
    e.setObjectReference(&e.listenedNetwork, static_cast<IGameNetwork*>(nullptr));
}
} // namespace

TurnEngineState::TurnEngineState()
{
    className = "TurnEngineState";
    // The open turn 0 needs its entry from the start, because queueTurnAction files into the last
    // entry and refuses when there is none.
    turnList.emplace_back();
}

TurnEngineState::~TurnEngineState()
{
    stopListening(*this);
    if (currentEngine == this)
        currentEngine = nullptr;
    releaseLater(controller);
    controller = nullptr;
}

void TurnEngineState::onGameStarting(Event*)
{
    // The listeners run on this engine's own state and network, whichever is current.
    TurnEngineScope scope(this, listenedNetwork);
    resetTurnEngine();
}

void TurnEngineState::onSessionEnded(Event*)
{
    TurnEngineScope scope(this, listenedNetwork);
    if (desyncTurn >= 10)
        sendSyncErrorReport();
}

TurnEngineState* setCurrentTurnEngine(TurnEngineState* e)
{
    // Returns the default engine instead of null, so the result can be handed back to this
    // function to restore it.
    TurnEngineState* previous = currentEngine ? currentEngine : defaultEngine();
    currentEngine = e;
    return previous;
}

TurnEngineScope::TurnEngineScope(TurnEngineState* engine, IGameNetwork* network)
    : previousEngine(setCurrentTurnEngine(engine)), previousNetwork(currentGameNetwork)
{
    // The initializers have noted the earlier network before this change; a null argument leaves
    // the current network in place.
    if (network)
        setGameNetwork(network);
}

TurnEngineScope::~TurnEngineScope()
{
    setCurrentTurnEngine(previousEngine);
    setGameNetwork(previousNetwork);
}

TurnEngineState& getTurnEngine()
{
    return engine();
}

TurnEntry* findTurnEntry(TurnEngineState& e, int32_t turn)
{
    // With localTurn 12 and 5 entries the oldest turn is 8, so turn 10 gives index 2, while turns
    // 7 and 13 give -1 and 5, both outside the list.
    int32_t index = turn - oldestTurn(e);
    if (index < 0 || index >= static_cast<int32_t>(e.turnList.size()))
        return nullptr;
    auto it = e.turnList.begin();
    std::advance(it, index);
    return &*it;
}

TurnActionRecord& TurnEntry::insertInPlayerOrder(const TurnActionRecord& record)
{
    // The first record of a higher player number marks the place: a new record of player 1 goes
    // before the 3 in 1, 1, 3. The order of players then does not depend on whose message arrived
    // first, which execution in the same order on the devices rests on.
    auto position = std::find_if(records.begin(), records.end(), [&record](const TurnActionRecord& other) {
        return other.playerNumber > record.playerNumber;
    });
    return *records.insert(position, record);
}

void setActionController(GameActionController* controller)
{
    TurnEngineState& e = engine();
    if (e.controller) {
        // Installing the same controller again only resets: it must not be released under us.
        if (e.controller != controller)
            releaseLater(e.controller);
        e.controller = nullptr;
        stopListening(e);
    }
    resetTurnEngine();
    e.controller = controller;
    if (!controller || !currentGameNetwork)
        return;
    e.setObjectReference(&e.listenedNetwork, currentGameNetwork);
    currentGameNetwork->addEventListener(kGNGameStarting,
                                         FunctorWrapper(&e, &TurnEngineState::onGameStarting));
    currentGameNetwork->addEventListener(kGNSessionEnded,
                                         FunctorWrapper(&e, &TurnEngineState::onSessionEnded));
}

GameActionController* getActionController()
{
    return engine().controller;
}

// Clears the turn, checksum and message state. The controller, loopIteration and sequenceCounter
// stay, so later reliable messages go on with higher sequence numbers.
void resetTurnEngine()
{
    TurnEngineState& e = engine();
    e.localTurn = 0;
    e.pendingTurn = 0;
    e.checksum = 0;
    e.desyncTurn = -1;
    e.desyncHandled = false;
    e.extraDelay = 0;
    e.turnList.clear();
    e.checksumHistory.clear();
    e.pendingReliable.clear();
    e.resendSequence = 0;
    e.players.clear();
    clearSyncLog();
    if (currentGameNetwork) {
        int32_t local = getNetworkLocalPlayerNumber();
        // The local player gets no state: its actions go straight into the turn list, and waiting
        // for them as for a remote player's would hold up canRunTurn.
        for (GNPlayer* player : currentGameNetwork->getJoinedPlayers()) {
            if (!player || player->playerNumber == local)
                continue;
            PlayerTurnState state;
            state.playerNumber = player->playerNumber;
            e.players[player->playerNumber] = state;
        }
    }
    e.turnList.emplace_back();
}

TurnActionRecord* queueTurnAction(int32_t type, bool forced, float p1, float p2, float p3, float p4, float p5)
{
    TurnEngineState& e = engine();
    // The departure record is the engine's own, made when a player drops.
    if (e.turnList.empty() || type == ActionPlayerLeft)
        return nullptr;
    // With pendingTurn 5, unforced actions are refused once localTurn is 15.
    if (!forced && e.localTurn - e.pendingTurn >= kMaxTurnsAhead)
        return nullptr;
    int32_t local = getNetworkLocalPlayerNumber();
    TurnActionRecord record;
    record.turn = e.localTurn;
    record.ownerId = local;
    record.targetId = -1;
    record.ownerKind = ActionObjectPlayer;
    record.targetKind = ActionObjectNone;
    record.params[0] = p1;
    record.params[1] = p2;
    record.params[2] = p3;
    record.params[3] = p4;
    record.params[4] = p5;
    record.playerNumber = static_cast<uint8_t>(local);
    record.actionType = static_cast<uint8_t>(type);
    // The caller may still fill in the returned record, which keeps its place until its turn is
    // dropped or the engine is reset. Its playerNumber must not change, being the sort key.
    return &e.turnList.back().insertInPlayerOrder(record);
}

TurnActionRecord* queueTurnActionWithIds(int32_t type, bool forced, int32_t ownerKind, int32_t ownerId, float p1,
                                         float p2, float p3, float p4, float p5)
{
    TurnActionRecord* record = queueTurnAction(type, forced, p1, p2, p3, p4, p5);
    if (record) {
        record->ownerKind = static_cast<uint8_t>(ownerKind & 0xff);
        record->ownerId = ownerId;
    }
    return record;
}

int32_t getLocalTurn()
{
    return engine().localTurn;
}

int32_t getPendingTurn()
{
    return engine().pendingTurn;
}

// Gives the last turn whose actions are complete here. The open turn does not count, and the
// slowest player still waited for sets the limit: with localTurn 8 and players at 5 and 6 it is 5.
// A player whose relayCounter is 0 holds nothing back.
int32_t getReceivedTurn()
{
    TurnEngineState& e = engine();
    int32_t received = e.localTurn - 1;
    for (const auto& [number, player] : e.players)
        if (player.relayCounter != 0)
            received = std::min(received, player.latestReceivedTurn);
    return received;
}

int32_t getConfirmedTurn()
{
    int32_t confirmed = getReceivedTurn();
    for (const auto& [number, player] : engine().players)
        if (isPlayerConnected(player))
            confirmed = std::min(confirmed, player.reportedReceivedTurn);
    return confirmed;
}

bool canRunTurn()
{
    TurnEngineState& e = engine();
    if (!currentGameNetwork)
        return false;
    // Outside a game there is nobody to wait for, so even the open turn may run.
    if (!currentGameNetwork->isInGame())
        return e.localTurn >= e.pendingTurn;
    // The received turn stays below localTurn, so in a game a turn runs only after advanceTurn has
    // closed it.
    if (getReceivedTurn() < e.pendingTurn)
        return false;
    return e.pendingTurn >= oldestTurn(e) && e.pendingTurn <= e.localTurn;
}

void advanceTurn()
{
    TurnEngineState& e = engine();
    if (e.localTurn - e.pendingTurn > kMaxTurnsAhead)
        return;
    e.localTurn++;
    e.turnList.emplace_back();
}

bool doTurnActions()
{
    TurnEngineState& e = engine();
    if (!e.controller || !canRunTurn())
        return false;
    // The controller may be replaced by an action; the turn finishes on the one that started it.
    GameActionController* controller = e.controller;
    TurnEntry* entry = findTurnEntry(e, e.pendingTurn);
    if (entry && !entry->records.empty()) {
        writeSyncLog(">> doing actions: pending turn = %d, oldest turn = %d, queuedActions size = %d, num queued actions = %d",
                     e.pendingTurn, oldestTurn(e), static_cast<int32_t>(e.turnList.size()),
                     static_cast<int32_t>(entry->records.size()));
        for (const TurnActionRecord& record : entry->records) {
            writeSyncLog(">> action %d by player %d -- params = %f, %f, %f, %f, %f", record.actionType,
                         record.playerNumber, static_cast<double>(record.params[0]),
                         static_cast<double>(record.params[1]), static_cast<double>(record.params[2]),
                         static_cast<double>(record.params[3]), static_cast<double>(record.params[4]));
            controller->executeAction(record);
        }
    }
    for (auto& [number, player] : e.players) {
        // A departed player is dropped in the first turn for which it has no actions: with turn 7
        // as its last received, the drop runs in turn 8, after that turn's records. In a game
        // canRunTurn holds turn 8 back until relayCounter is 0, so relayed actions get in first.
        if (player.state != 1 || player.latestReceivedTurn + 1 != e.pendingTurn)
            continue;
        TurnActionRecord drop;
        drop.turn = e.localTurn;
        drop.ownerKind = ActionObjectPlayer;
        drop.ownerId = number;
        drop.playerNumber = static_cast<uint8_t>(number);
        drop.targetId = -1;
        drop.targetKind = ActionObjectNone;
        drop.actionType = ActionPlayerLeft;
        controller->executeAction(drop);
        player.state = 0;
    }
    e.pendingTurn++;
    // The value belongs to the turn just executed, which is pendingTurn - 1 from here on;
    // checksumAfterTurn relies on that pairing.
    e.checksumHistory.push_back(e.checksum);
    while (static_cast<int32_t>(e.checksumHistory.size()) > kChecksumHistorySize)
        e.checksumHistory.pop_front();
    return true;
}

void pruneOldTurns()
{
    TurnEngineState& e = engine();
    if (e.turnList.empty())
        return;
    // A turn may go when it has been executed and the connected players have reported receiving
    // it; until then its local records are still sent again. With pendingTurn 12, oldest turn 7
    // and a lowest report of 9, turns 7 to 9 go.
    int32_t end = e.pendingTurn - 1;
    for (const auto& [number, player] : e.players)
        if (isPlayerConnected(player))
            end = std::min(end, player.reportedReceivedTurn);
    // The open entry stays: new actions go into it.
    end = std::min(end, e.localTurn - 1);
    int32_t oldest = oldestTurn(e);
    for (int32_t turn = oldest; turn <= end && !e.turnList.empty(); ++turn)
        e.turnList.pop_front();
}

int32_t getInputDelay()
{
    // The fraction is cut off: an extra delay of 1.7 gives 4 turns.
    return static_cast<int32_t>(kBaseInputDelay + engine().extraDelay);
}

bool othersFarAhead()
{
    TurnEngineState& e = engine();
    if (e.players.empty())
        return false;
    int32_t smallest = 999999999;
    for (const auto& [number, player] : e.players)
        if (isPlayerConnected(player))
            smallest = std::min(smallest, player.reportedExecutedTurn);
    // With pendingTurn 20 the slowest connected player must have reported turn 25 or later, since
    // 20 + 5 - 1 = 24.
    return e.pendingTurn + static_cast<int32_t>(kMaxTurnsAhead * 0.5) - 1 < smallest && smallest > 0;
}

void markDroppedPlayers()
{
    TurnEngineState& e = engine();
    int32_t local = getNetworkLocalPlayerNumber();
    for (auto& [number, player] : e.players) {
        if (number == local) {
            player.state = 2;
            continue;
        }
        if (isPlayerConnected(player)) {
            bool known = false;
            if (currentGameNetwork)
                for (GNPlayer* joined : currentGameNetwork->getJoinedPlayers())
                    known = known || (joined && joined->playerNumber == number);
            if (known)
                continue;
            player.state = 1;
        }
        // Relaying starts over for departed players whose relay is not finished, because
        // updateRelayCounter measures confirmations against the number of joined players, which a
        // new departure changes.
        if (player.relayCounter != 0) {
            player.relayCounter = 10;
            player.relayConfirmations.clear();
        }
    }
}

void addSyncChecksum(int32_t value)
{
    TurnEngineState& e = engine();
    // Added as unsigned so that an overflow wraps; signed overflow would be undefined.
    e.checksum = static_cast<int32_t>(static_cast<uint32_t>(e.checksum) + static_cast<uint32_t>(value));
}

int32_t getSyncChecksum()
{
    return engine().checksum;
}

const std::list<int32_t>& getChecksumHistory()
{
    return engine().checksumHistory;
}

float getExtraDelay()
{
    return engine().extraDelay;
}

void setExtraDelay(float turns)
{
    // NaN or out of range never becomes the delay.
    engine().extraDelay = turns > 0.0f ? std::min(turns, 7.0f) : 0.0f;
}

const std::list<TurnEntry>& getTurnList()
{
    return engine().turnList;
}

std::map<int32_t, PlayerTurnState>& getPlayerTurnStates()
{
    return engine().players;
}

EventDispatcher& getTurnEngineDispatcher()
{
    return engine();
}

void setTurnLoopIteration(int32_t iteration)
{
    engine().loopIteration = iteration;
}
