#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"

// The D-pad's direction (y up) from its four buttons held: up, down, left, right.
void dpadDirection(const bool held[4], float& dx, float& dy);
// A controller record: a button (x, y for the directional codes) or a stick.
InputEvent controllerRecord(InputEventPhase phase, int32_t code, float x = 0.0f, float y = 0.0f);

// The controller back end over SDL's game-controller layer: controllers come
// and go with hot-plug, their standard layout maps onto the engine's button
// codes, and the D-pad and both sticks become directional records (code 8,
// 9 or 10 with x, y; y up): a down record when they leave the centre, a stick
// record per refresh while they are off it, an up record when they return.
//
// Events arrive on the main thread; the update thread asks isConnected and
// isButtonDown, so the controller list and the held sets are locked.
class SDLGamePad : public IGamePad {
public:
    // A stick counts as off centre from this deflection on and as back
    // below the lower one, so that noise at the edge makes no records.
    static constexpr float kStickOnThreshold = 0.25f;
    static constexpr float kStickOffThreshold = 0.15f;
    static constexpr float kTriggerOnThreshold = 0.5f;
    static constexpr float kTriggerOffThreshold = 0.25f;

    SDLGamePad();
    ~SDLGamePad() override;

    bool isConnected(int32_t controller) override;
    bool isButtonDown(int32_t controller, GamepadButton button) override;

    // Appends the records the event makes. A controller that comes or goes
    // is announced on deviceEvents from the update thread.
    void handleEvent(const SDL_Event& event, std::vector<InputEvent>& records);
    // A stick record for every directional input that is off centre.
    void refresh(std::vector<InputEvent>& records);
    // Up records for everything held; the held sets empty.
    void releaseAll(std::vector<InputEvent>& records);
    // Closes every controller (their held buttons are released first).
    void closeAll(std::vector<InputEvent>& records);
    int32_t controllerCount();

private:
    struct Pad {
        SDL_GameController* handle = nullptr;
        SDL_JoystickID id = -1;
        float stick[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};  // left, right: x, y (y up)
        bool stickActive[2] = {false, false};
        bool dpad[4] = {false, false, false, false};  // up, down, left, right
        bool triggerDown[2] = {false, false};
        std::set<GamepadButton> held;
    };

    void open(int32_t deviceIndex);
    void close(SDL_JoystickID id, std::vector<InputEvent>& records);
    int32_t indexOf(SDL_JoystickID id) const;
    void press(int32_t index, GamepadButton button, float x, float y, std::vector<InputEvent>& records);
    void lift(int32_t index, GamepadButton button, std::vector<InputEvent>& records);
    void dpadChanged(int32_t index, std::vector<InputEvent>& records);
    void axisChanged(int32_t index, SDL_GameControllerAxis axis, int16_t value, std::vector<InputEvent>& records);
    void releaseHeld(int32_t index, std::vector<InputEvent>& records);
    void refreshIndexTables();

    std::vector<Pad> pads;  // index order
    std::mutex lock;
};
