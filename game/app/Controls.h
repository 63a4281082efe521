#pragma once

#include "velmar/engine/core/EventDispatcher.h"

struct TurnActionRecord;

// The in-game HUD's game side: it receives the player-owned turn actions
// first. While one exists it is the session's current HUD.
class Controls : public EventDispatcher {
public:
    Controls();
    ~Controls() override;

    // The base leaves every action to the world layer.
    virtual void handlePlayerAction(const TurnActionRecord& action);
};
