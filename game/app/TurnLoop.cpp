/*
 * Runs the game in lockstep turns, one engine frame at a time. On the game screen update calls
 * runFrame, which makes one or two calls to runPass; a pass checks whether the pending turn can
 * run, runs the frame's events, lets pace open and send the next local turn, and only then runs
 * the pending one. The application and its budget are held just for the length of update, and a
 * null application is how the steps know that no screen is being driven. Network events come in
 * through onData and onPlayersChanged, which make the loop's own engine current first.
 */
#include "game/app/TurnLoop.h"

#include <algorithm>
#include <optional>

#include "game/blocks/BlockFactory.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/FrameAnimationFreeze.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/services/IGameNetwork.h"

float frameClock = 0.0f;

// This loop's engine and network current for the length of a call.
class TurnLoop::Scope {
public:
    explicit Scope(const TurnLoop& loop)
    {
        // Without an engine of its own the loop leaves the optional empty, and the call works on
        // whatever engine and network are current already.
        if (loop.ownEngine)
            scope.emplace(loop.ownEngine, loop.network);
    }

private:
    std::optional<TurnEngineScope> scope;
};

TurnLoop::~TurnLoop()
{
    // The listeners are bound to this object, so they have to come off before it goes.
    detachNetwork();
}

void TurnLoop::attachNetwork(IGameNetwork* newNetwork)
{
    // Keeps a second attach from leaving listeners on the earlier network. Passing null therefore
    // just detaches.
    detachNetwork();
    network = newNetwork;
    if (!network)
        return;
    network->addEventListener(kGNData, FunctorWrapper(this, &TurnLoop::onData));
    network->addEventListener(kGNPlayerLeft, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network->addEventListener(kGNSessionEnded, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
}

void TurnLoop::detachNetwork()
{
    if (!network)
        return;
    // Each removal names the same event, object and method as its counterpart in attachNetwork; a
    // listener added there needs a line here as well.
    network->removeEventListener(kGNData, FunctorWrapper(this, &TurnLoop::onData));
    network->removeEventListener(kGNPlayerLeft, FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network->removeEventListener(kGNSessionEnded,
                                 FunctorWrapper(this, &TurnLoop::onPlayersChanged));
    network = nullptr;
}

void TurnLoop::onData(Event* event)
{
    Scope scope(*this);
    // Null and events of another type both fail the cast and are ignored.
    if (auto* data = dynamic_cast<DataEvent*>(event))
        receiveGameMessage(data);
}

void TurnLoop::onPlayersChanged(Event*)
{
    Scope scope(*this);
    markDroppedPlayers();
}

void TurnLoop::update(VelmarApplication& app, float& appBudget, float maxBudget)
{
    if (app.getState() == kGameScreen) {
        application = &app;
        // pace spends from the caller's budget through this pointer. It goes back to the loop's
        // own budget after the frame, because the reference is only known to be good during this
        // call.
        budget = &appBudget;
        budgetMax = maxBudget;
        runFrame();
        application = nullptr;
        budget = &turnTimeBudget;
        return;
    }
    frameClock += frameSeconds;
    freezeFrameAnimations.store(false, std::memory_order_relaxed);
    updateGame();
    // The qualified name calls this very version even when app overrides update, so an override
    // that calls into this loop is not entered again.
    app.VelmarApplication::update();
    deleteQueuedBlocks();
    pruneOldTurns();
}

int32_t TurnLoop::runFrame()
{
    Scope scope(*this);
    if (!application)
        budgetMax = maxTurnTimeBudget;
    frameClock += frameSeconds;
    ++iteration;
    setTurnLoopIteration(iteration);
    // Cleared once a frame, not once a pass: without sendOutgoing a catch-up pass finds it set and
    // writes no second turn message.
    messageWritten = false;
    // Resends go first: a reliable message may be followed by the turn
    // message in one outgoing message, never the other way round.
    updateTurnMessages(iteration);
    if (sendOutgoing)
        sendOutgoing();
    int32_t ran = 0;
    for (int32_t pass = 1; pass <= 2; ++pass) {
        const Pass result = runPass(pass);
        ran += result.ran ? 1 : 0;
        if (result.screenLeft)
            break;
        // A second turn only for a device behind every other player.
        const bool catchUp = result.opened && getLocalTurn() >= 1 && pass == 1 && currentGameNetwork->isInGame() &&
                             othersFarAhead() && turnReady();
        // The readiness test is made afresh after pass 1, so a next turn that cannot run yet ends
        // the frame here instead of counting as a stall in pass 2.
        if (!catchUp)
            break;
    }
    return ran;
}

bool TurnLoop::turnReady() const
{
    // With a limit of 10, pending turn 9 may run and 10 may not.
    return getActionController() && canRunTurn() && (turnLimit < 0 || getPendingTurn() < turnLimit);
}

void TurnLoop::postGlobalEvent(int32_t type) const
{
    // The tools drive no screens: nothing of the engine's frame listens there.
    if (application)
        dispatchGlobalEvent(type);
}

TurnLoop::Pass TurnLoop::runPass(int32_t pass)
{
    Pass result;
    if (pass == 2) {
        writeSyncLog(">> catching up, update %d", pass);
        if (application) {
            // Their listeners touch what the render thread draws.
            GraphicsLockGuard lock;
            dispatchGlobalEvent(17);
            dispatchGlobalEvent(18);
        }
    }
    // Counted per pass, so a catch-up pass also moves the one-in-three steps in pace along.
    ++frameCount;
    gameTime += frameSeconds;

    // Always the current instance: the network's own events may replace it.
    bool ready = turnReady();
    if (!ready) {
        // Messages still waiting in the network may complete the turn, so it is updated and asked
        // once more before the pass counts as stalled.
        currentGameNetwork->update();
        ready = turnReady();
    }
    if (application)
        freezeFrameAnimations.store(!ready, std::memory_order_relaxed);
    writeSyncLog(">> start turn %d (srands = %d, checksum = %d)", getPendingTurn(), srands, getSyncChecksum());

    if (ready) {
        if (!updateFrame()) {
            // The screen changed under the frame's events, so the turn does not run and pace is
            // skipped. The closing events 15 and 16 still go out, as they do at the end of
            // runTurn.
            postGlobalEvent(15);
            postGlobalEvent(16);
            flushReleasedObjects();
            result.screenLeft = true;
            return result;
        }
    } else {
        currentGameNetwork->update();
    }

    pace(ready, result);

    // Read before runTurn, so that onTurnDone gets the number of the turn that ran whatever is
    // pending afterwards.
    const int32_t turn = getPendingTurn();
    if (ready) {
        runTurn();
        result.ran = true;
    } else {
        currentGameNetwork->service();
    }
    writeSyncLog(">> finish turn %d (srands = %d, checksum = %d)", getPendingTurn(), srands, getSyncChecksum());
    if (stallTimeOut && *budget <= 0.0f)
        currentGameNetwork->endSession(kTimedOutReason);
    pruneOldTurns();
    if (result.ran && onTurnDone)
        onTurnDone(turn);
    return result;
}

bool TurnLoop::updateFrame()
{
    writeSyncLog(">> before update1 (srands = %d)", srands);
    postGlobalEvent(11);
    writeSyncLog(">> before update2 (srands = %d)", srands);
    postGlobalEvent(12);
    writeSyncLog(">> before update3 (srands = %d)", srands);
    postGlobalEvent(13);
    writeSyncLog(">> top layer update (srands = %d)", srands);
    if (application && topLayer)
        topLayer->update();
    // Pausing holds back event 14 and both layers, but not events 11 to 13 or the top layer.
    if (!application || !application->isPaused()) {
        writeSyncLog(">> update event (srands = %d)", srands);
        postGlobalEvent(14);
        writeSyncLog(">> layer2D (srands = %d)", srands);
        if (application && layer2D)
            layer2D->update();
        writeSyncLog(">> layer3D (srands = %d)", srands);
        if (application && layer3D)
            layer3D->update();
    }
    // Asked last, since a handler above may have changed the state.
    return !application || application->getState() == kGameScreen;
}

void TurnLoop::pace(bool ready, Pass& result)
{
    const int32_t latest = getLocalTurn();
    const int32_t pending = getPendingTurn();
    if (!currentGameNetwork->isInGame()) {
        // Outside a match a turn is opened at once when the pending one is the latest. While
        // opened turns are still waiting, only one pass in three opens another. No turn message is
        // sent on this path.
        if (pending == latest || frameCount % 3 == 0) {
            advanceTurn();
            result.opened = true;
        }
        return;
    }
    const int32_t confirmed = getConfirmedTurn();
    // One ready pass pays for three stalled ones, so the budget runs down only while more than
    // three passes in four stall.
    if (ready) {
        *budget = std::min(*budget + 3.0f * frameSeconds, budgetMax);
        setExtraDelay(std::max(getExtraDelay() - kExtraDelayDrop, 0.0f));
    } else if (latest >= 1 && confirmed >= 0) {
        // Every other player has sent a turn: from now on waiting costs time.
        *budget -= frameSeconds;
        // Stalls on turns 0 and 1 add no delay. After that one stalled pass adds 0.5, which takes
        // ten ready passes to work off, and fourteen in a row lead from 0 to the cap of 7.
        if (pending >= 2)
            setExtraDelay(std::min(getExtraDelay() + kExtraDelayStep, kMaxExtraDelay));
    }
    // Somebody has sent nothing yet: wait for them before going on.
    const bool unconfirmed = latest >= 1 && confirmed < 0;
    // Further ahead than the delay: two turns opened in three frames.
    const bool throttled = latest >= 1 && pending < latest - getInputDelay() && frameCount % 3 == 0;
    // With latest turn 20 and an input delay of 4, pending turn 15 is throttled on every third
    // pass, while 16 is not. A missing first message holds the opening back altogether.
    if (!unconfirmed && !throttled) {
        advanceTurn();
        result.opened = true;
    }
    // Reached on stalled and held-back passes too, not just when a turn was opened.
    sendTurnMessage();
}

void TurnLoop::sendTurnMessage()
{
    if (messageWritten && !sendOutgoing)
        return;
    sendGameMessage(TurnMessageActions, false);
    messageWritten = true;
    if (sendOutgoing)
        sendOutgoing();
}

void TurnLoop::runTurn()
{
    // The draw count enters the checksum before the actions, so it stands for the state the turn
    // starts from.
    addSyncChecksum(srands);
    writeSyncLog(">> do actions (srands = %d)", srands);
    doTurnActions();
    writeSyncLog("game update (srands = %d, cs = %d)", srands, getSyncChecksum());
    updateGame();
    writeSyncLog("finish game update (srands = %d, cs = %d)", srands, getSyncChecksum());
    writeSyncLog(">> after update (srands = %d)", srands);
    postGlobalEvent(15);
    postGlobalEvent(16);
    writeSyncLog(">> delete objects (srands = %d)", srands);
    // The tools delete what was released when their world goes.
    if (application)
        flushReleasedObjects();
    // Unlike the released objects, queued blocks go after every turn, with or without an
    // application.
    deleteQueuedBlocks();
}
