#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/input/InputEvent.h"

// A gamepad button of the engine's vocabulary: an index into the
// button-name table. -1 means that no button is bound.
using GamepadButton = int32_t;

constexpr GamepadButton kNoGamepadButton = -1;
constexpr GamepadButton kPadA = 0;
constexpr GamepadButton kPadB = 1;  // cancels and closes windows
constexpr GamepadButton kPadX = 2;
constexpr GamepadButton kPadY = 3;
constexpr GamepadButton kPadL1 = 4;
constexpr GamepadButton kPadL2 = 5;
constexpr GamepadButton kPadR1 = 6;
constexpr GamepadButton kPadR2 = 7;
constexpr GamepadButton kPadDPad = 8;  // directional: records carry x, y
constexpr GamepadButton kPadLeftStick = 9;
constexpr GamepadButton kPadRightStick = 10;
constexpr GamepadButton kPadPause = 11;
constexpr GamepadButton kPadUp = 12;
constexpr GamepadButton kPadDown = 13;
constexpr GamepadButton kPadLeft = 14;
constexpr GamepadButton kPadRight = 15;
constexpr int32_t kGamepadButtonCount = 16;

// The name shown for a button binding; empty for -1 and for codes outside the table.
const char* getGamepadButtonName(GamepadButton code);

// The game-controller interface. The engine's own instance reports that no
// controller exists, so everything that depends on one stays dormant until
// a back end installs itself in currentGamePad.
class IGamePad {
public:
    // Announced on deviceEvents when a controller comes or goes.
    static constexpr int32_t kConnectedEvent = 129873;
    static constexpr int32_t kDisconnectedEvent = 129874;
    static constexpr int32_t kEventRecordCount = 32;

    IGamePad() = default;
    virtual ~IGamePad() = default;
    IGamePad(const IGamePad&) = delete;
    IGamePad& operator=(const IGamePad&) = delete;

    virtual int32_t reserved2();
    virtual void reserved3();
    // Callers ask for controller 0.
    virtual bool isConnected(int32_t controller);
    virtual int32_t reserved5();
    // Controller -1: any controller. An unknown controller holds nothing.
    virtual bool isButtonDown(int32_t controller, GamepadButton button);
    // The directional inputs: D-pad and both sticks.
    virtual bool isStickCode(int32_t code);

    // The engine's instance, made on first call.
    static IGamePad* getInstance();

    // True only where a controller back end exists: then buttons accept
    // gamepad bindings and show their badges.
    bool supported = false;
    InputEvent events[kEventRecordCount];
    std::map<int32_t, std::set<GamepadButton>> heldButtons;
    // For the back end; its controllers in index order.
    std::vector<int32_t> controllers;
    EventDispatcher deviceEvents;
};

// The installed controller interface; every user reads it through here.
extern IGamePad* currentGamePad;

// Every file that uses the interface holds one of these, so the instance
// is installed before any static initialiser of such a file runs and the
// engine-start hook is registered exactly once.
struct GamePadModuleHook {
    GamePadModuleHook();
    ~GamePadModuleHook();
};
static GamePadModuleHook gamePadModuleHook;
