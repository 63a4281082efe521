#pragma once

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"

// The keys as the keyboard's stand-in controller sends them (no game pad
// connected), through the focus routing the application runs for every
// input record. Made in a test, it restores the routing's state after it.
class FocusKeys {
public:
    FocusKeys() : savedPad(currentGamePad)
    {
        currentGamePad = nullptr;
        reset();
    }
    ~FocusKeys()
    {
        reset();
        currentGamePad = savedPad;
    }
    FocusKeys(const FocusKeys&) = delete;
    FocusKeys& operator=(const FocusKeys&) = delete;

    static void up() { arrow(0.0f, 1.0f); }
    static void down() { arrow(0.0f, -1.0f); }
    static void left() { arrow(-1.0f, 0.0f); }
    static void right() { arrow(1.0f, 0.0f); }
    static void enter()
    {
        route(InputEvent::kButtonDown, kPadA, 0.0f, 0.0f);
        route(InputEvent::kButtonUp, kPadA, 0.0f, 0.0f);
    }

    static void route(InputEventPhase phase, int32_t code, float x, float y)
    {
        InputEvent record;
        record.phase = phase;
        record.code = code;
        record.x = x;
        record.y = y;
        FocusManager::routeInput(&record);
    }
private:
    static void arrow(float x, float y)
    {
        route(InputEvent::kButtonDown, kPadDPad, x, y);
        route(InputEvent::kButtonUp, kPadDPad, 0.0f, 0.0f);
    }
    static void reset()
    {
        FocusManager::keyNavigation = false;
        FocusManager::cursorCounter = 1;
        FocusManager::repeatCount = 0;
        FocusManager::repeatDelay = 0.0f;
    }

    IGamePad* savedPad;
};
