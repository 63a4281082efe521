#pragma once

#include <cstdint>
#include <functional>

class Event;
class IGameNetwork;
class TurnEngineState;
class VelmarApplication;

// Seconds of frames: one frame period is added at the start of every engine
// frame, on every screen. A real-time clock for looks; never game state.
extern float frameClock;

// The per-frame lockstep loop. On the game screen one engine frame is one
// turn, or two when this device has fallen behind every other player: the
// frame's events and layer updates run only inside a turn that can run, then
// the local turn is opened and sent as the pacing allows, then the turn's
// actions and the game update. Every step is traced with the draw count.
// The application calls update once a frame; the headless tools, which drive
// no screens, call runFrame.
class TurnLoop {
public:
    static constexpr int16_t kGameScreen = -99;
    static constexpr float kExtraDelayStep = 0.5f;  // per stalled frame
    static constexpr float kExtraDelayDrop = 0.05f; // per turn run
    static constexpr float kMaxExtraDelay = 7.0f;   // the maximum lead less the base delay
    static constexpr float kMaxTurnTimeBudget = 8.0f;
    // The session's end reason once the budget is spent.
    static constexpr int32_t kTimedOutReason = 45;

    TurnLoop() = default;
    ~TurnLoop();

    TurnLoop(const TurnLoop&) = delete;
    TurnLoop& operator=(const TurnLoop&) = delete;

    // Feeds the network's data events to the turn messages, and marks
    // departed players when it reports a player leaving or the session ending.
    // The tools use it; the application's own handlers do this instead.
    void attachNetwork(IGameNetwork* network);
    void detachNetwork();
    // Runs every frame and network event with this engine and the attached
    // network current (several engines in one process); null: whatever is current.
    void setEngine(TurnEngineState* engine) { ownEngine = engine; }

    // One engine frame of the application, in place of its own update: off
    // the game screen the engine's frame step, on it the turn passes with the
    // engine's events and layer updates inside them. The turn-time budget is
    // the application's own.
    void update(VelmarApplication& application, float& budget, float maxBudget);

    // The turn passes of one frame without the engine's frame step; returns
    // the number of turns it ran (0-2).
    int32_t runFrame();

    // No turn at or past this one runs (negative: no limit); the turn
    // messages still go out, so the others can finish theirs.
    void setTurnLimit(int32_t turn) { turnLimit = turn; }
    // Whether a spent budget ends the session (the tools wait by the wall clock instead).
    void setStallTimeOut(bool on) { stallTimeOut = on; }
    // Called after each turn, with the turn's number, once the game update
    // and the delete queues are done.
    std::function<void(int32_t turn)> onTurnDone;
    // Hands the network's outgoing message to its transport. Without it at
    // most one turn message is written per frame, since a second one would
    // land in the same outgoing message; the caller sends that after the frame.
    std::function<void()> sendOutgoing;

    // Seconds of stall left before the session times out, for runFrame (the
    // application passes its own to update): each stalled frame spends one
    // frame period once every other player has sent a turn, each turn run
    // gives back three.
    float turnTimeBudget = kMaxTurnTimeBudget;
    float maxTurnTimeBudget = kMaxTurnTimeBudget;

    int32_t getIteration() const { return iteration; }

private:
    struct Pass {
        bool ran = false;       // the pending turn ran
        bool opened = false;    // the pass opened the next local turn
        bool screenLeft = false; // a handler changed the screen: the frame ends
    };
    Pass runPass(int32_t pass);
    bool turnReady() const;
    // The frame's events and layer updates, before a turn runs; false when
    // the screen changed under them.
    bool updateFrame();
    void pace(bool ready, Pass& result);
    void sendTurnMessage();
    void runTurn();
    void postGlobalEvent(int32_t type) const;
    void onData(Event* event);
    void onPlayersChanged(Event* event);

    class Scope;

    IGameNetwork* network = nullptr;
    TurnEngineState* ownEngine = nullptr;
    VelmarApplication* application = nullptr; // for the length of update
    float* budget = &turnTimeBudget;
    float budgetMax = kMaxTurnTimeBudget;
    int32_t iteration = 0;
    bool messageWritten = false;
    bool stallTimeOut = true;
    int32_t turnLimit = -1;
};
