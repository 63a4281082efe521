#pragma once

#include <cstdint>
#include "game/items/GameBehavior.h"
#include "velmar/engine/core/EventDispatcher.h"

class IDestructable;

// A repeating random change of a destructible object's health, kept by that
// object under its name (the dispatcher's own name field): positive amounts
// heal, negative ones damage.
class HealthIncrement : public GameBehavior<EventDispatcher> {
public:
    HealthIncrement();

    virtual void start();
    virtual void tick();
    virtual void stop();
    // The target removes it, which stops and releases it.
    virtual void end();

    IDestructable* target = nullptr;  // not owned
    float interval = 0.0f;
    float duration = 0.0f;  // 0 or less: never ends by itself
    float minAmount = 0.0f;
    float maxAmount = 0.0f;
    int32_t damageType = -999;
    float armorPiercing = 1.0f;
};
