#pragma once

#include <cstdint>
#include <functional>

class Event;
class IGameNetwork;
class TurnEngineState;

// The per-frame lockstep loop: each frame advances the local turn, sends the
// turn message and runs at most two turns (the second only when the other
// players are far ahead), each turn being the draw count into the checksum,
// the turn's actions, the game update and the block delete queue. The
// application's frame loop and the headless tools call runFrame once a frame.
class TurnLoop {
public:
    static constexpr float kExtraDelayStep = 0.5f; // while waiting for the others
    static constexpr float kExtraDelayDrop = 0.05f; // when a turn runs
    static constexpr float kMaxExtraDelay = 7.0f;

    TurnLoop() = default;
    ~TurnLoop();

    TurnLoop(const TurnLoop&) = delete;
    TurnLoop& operator=(const TurnLoop&) = delete;

    // Feeds the network's data events to the turn messages, and marks
    // departed players when it reports a player leaving or the session ending.
    void attachNetwork(IGameNetwork* network);
    void detachNetwork();
    // Runs every frame and network event with this engine and the attached
    // network current (several engines in one process); null: whatever is current.
    void setEngine(TurnEngineState* engine) { ownEngine = engine; }

    // One frame; returns the number of turns it ran (0-2).
    int32_t runFrame();

    // No turn at or past this one runs (negative: no limit); the turn
    // messages still go out, so the others can finish theirs.
    void setTurnLimit(int32_t turn) { turnLimit = turn; }
    // Called after each turn, with the turn's number, once the game update
    // and the delete queue are done.
    std::function<void(int32_t turn)> onTurnDone;
    // Hands the network's outgoing message to its transport. Without it at
    // most one turn message is written per frame, since a second one would
    // land in the same outgoing message; the caller sends that after the frame.
    std::function<void()> sendOutgoing;

    int32_t getIteration() const { return iteration; }

private:
    // Advances and sends as the rules allow, then runs the pending turn when
    // it may; true when a turn ran.
    bool stepTurn();
    void advanceForStep();
    void runTurn();
    void onData(Event* event);
    void onPlayersChanged(Event* event);

    class Scope;

    IGameNetwork* network = nullptr;
    TurnEngineState* ownEngine = nullptr;
    int32_t iteration = 0;
    int32_t steps = 0;
    bool messageWritten = false;
    int32_t turnLimit = -1;
};
