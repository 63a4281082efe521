#pragma once

#include "velmar/engine/core/EventDispatcher.h"

struct TurnActionRecord;

// The in-game HUD's game side: it receives the player-owned turn actions first.
class Controls : public EventDispatcher {
public:
    Controls();
    ~Controls() override;

    virtual void handlePlayerAction(const TurnActionRecord& action);
};
