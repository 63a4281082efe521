#pragma once

#include <cstdint>
#include <utility>

#include "game/items/BehaviorRegistry.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/core/EventDispatcher.h"

// An object whose work runs on turn-clock calls and tweens instead of a
// per-frame update, and which a paused game freezes all at once.
template <class T>
class GameBehavior : public T {
public:
    template <class... Args>
    explicit GameBehavior(Args&&... args) : T(std::forward<Args>(args)...)
    {
        registerGameBehavior(this);
        this->createBindings();
    }

    ~GameBehavior() override
    {
        Object* self = this;
        turnCalls().cancelCallsOf(self, -1);
        turnTweens().stopAnimationsOf(self, true);
    }

    virtual void setFlagA() { flagA = 1; }
    virtual void update() {}
    virtual void setPausable() { pausable = 1; }

    virtual void pause()
    {
        Object* self = this;
        paused = true;
        turnCalls().pauseCallsOf(self, -1);
        turnTweens().pauseAnimationsOf(self);
    }

    virtual void resume()
    {
        Object* self = this;
        paused = false;
        turnCalls().resumeCallsOf(self, -1);
        turnTweens().resumeAnimationsOf(self);
    }

    virtual void setUpdatePriority(int32_t priority) { updatePriority = priority < 0 ? 0 : priority; }
    virtual void finish() {}

    int32_t objectId = -1;  // catalogue id of the owning object
    bool paused = false;
    int32_t pausable = 0;
    int32_t updatePriority = 0;
    int32_t flagA = 0;
};
