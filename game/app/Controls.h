#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class ControlsEffects;
class DisplayObject;
struct TurnActionRecord;

// The in-game HUD's game side: it receives the player-owned turn actions
// first. While one exists it is the session's current HUD.
class Controls : public EventDispatcher {
public:
    Controls();
    ~Controls() override;

    // The base leaves every action to the world layer.
    virtual void handlePlayerAction(const TurnActionRecord& action);
    // Hands the kind and intensity to the screen-effect overlay, when the HUD has one.
    virtual void showScreenEffect(int32_t kind, float intensity);

    // Labels that follow world objects (other players' names), the newest first.
    virtual void insertWorldLabel(DisplayObject* label);
    // Hands the label back to the caller; false when the HUD does not hold it.
    virtual bool removeWorldLabel(DisplayObject* label);

    ControlsEffects* screenEffects = nullptr;  // the HUD's overlay, not owned here
    std::vector<DisplayObject*> worldLabels;   // owned
};
