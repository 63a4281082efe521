#include "game/app/TurnLoop.h"

#include <algorithm>
#include <optional>

#include "game/blocks/BlockFactory.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/IGameNetwork.h"

// This loop's engine and network current for the length of a call.
class TurnLoop::Scope {
public:
    explicit Scope(const TurnLoop& loop)
    {
        if (loop.ownEngine)
            scope.emplace(loop.ownEngine, loop.network);
    }

private:
    std::optional<TurnEngineScope> scope;
};

TurnLoop::~TurnLoop()
{
    detachNetwork();
}

void TurnLoop::attachNetwork(IGameNetwork* newNetwork)
{
    detachNetwork();
    network = newNetwork;
    if (!network)
        return;
    network->addEventListener(IGameNetwork::kDataEvent, FunctorWrapper(this, &TurnLoop::onData));
    network->addEventListener(IGameNetwork::kPlayerLeftEvent, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network->addEventListener(IGameNetwork::kSessionEndedEvent, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
}

void TurnLoop::detachNetwork()
{
    if (!network)
        return;
    network->removeEventListener(IGameNetwork::kDataEvent, FunctorWrapper(this, &TurnLoop::onData));
    network->removeEventListener(IGameNetwork::kPlayerLeftEvent, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network->removeEventListener(IGameNetwork::kSessionEndedEvent,
                                 FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network = nullptr;
}

void TurnLoop::onData(Event* event)
{
    Scope scope(*this);
    if (auto* data = dynamic_cast<DataEvent*>(event))
        receiveGameMessage(data);
}

void TurnLoop::onPlayersChanged(Event*)
{
    Scope scope(*this);
    markDroppedPlayers();
}

int32_t TurnLoop::runFrame()
{
    Scope scope(*this);
    ++iteration;
    setTurnLoopIteration(iteration);
    messageWritten = false;
    // Resends go first: a reliable message may be followed by the turn
    // message in one outgoing message, never the other way round.
    updateTurnMessages(iteration);
    if (sendOutgoing)
        sendOutgoing();
    int32_t ran = 0;
    while (ran < 2 && stepTurn()) {
        ++ran;
        if (!othersFarAhead())
            break;
    }
    return ran;
}

void TurnLoop::advanceForStep()
{
    IGameNetwork* current = currentGameNetwork;
    if (!current || !current->isInGame()) {
        if (getPendingTurn() == getLocalTurn())
            advanceTurn();
        return;
    }
    ++steps;
    // The input delay builds up once, then waits until somebody has confirmed a turn.
    const bool unconfirmed = getConfirmedTurn() < 0 && getLocalTurn() >= getInputDelay();
    // Far behind the local turn: every third step lets execution catch up.
    const bool lagging = getLocalTurn() - getPendingTurn() > getInputDelay() && steps % 3 == 0;
    if (!unconfirmed && !lagging)
        advanceTurn();
    if (messageWritten && !sendOutgoing)
        return;
    sendGameMessage(TurnMessageActions, false);
    messageWritten = true;
    if (sendOutgoing)
        sendOutgoing();
}

bool TurnLoop::stepTurn()
{
    if (!getActionController())
        return false;
    advanceForStep();
    if (turnLimit >= 0 && getPendingTurn() >= turnLimit)
        return false;
    if (!canRunTurn()) {
        setExtraDelay(std::min(getExtraDelay() + kExtraDelayStep, kMaxExtraDelay));
        return false;
    }
    runTurn();
    return true;
}

void TurnLoop::runTurn()
{
    const int32_t turn = getPendingTurn();
    writeSyncLog(">> start turn %d (srands = %d, checksum = %d)", turn, srands, getSyncChecksum());
    addSyncChecksum(srands);
    doTurnActions();
    updateGame();
    deleteQueuedBlocks();
    setExtraDelay(std::max(getExtraDelay() - kExtraDelayDrop, 0.0f));
    pruneOldTurns();
    if (onTurnDone)
        onTurnDone(turn);
}
