#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/scene/Layer2D.h"

class Block;
class ControlsEffects;
class DisplayObject;
class TerrainCharacter;
struct TurnActionRecord;

// The in-game HUD: the game screen's 2D layer, which receives the
// player-owned turn actions first. While one exists it is the session's
// current HUD.
class Controls : public Layer2D {
public:
    Controls();
    ~Controls() override;

    // The base leaves every action to the world layer.
    virtual void handlePlayerAction(const TurnActionRecord& action);
    // Hands the kind and intensity to the screen-effect overlay, when the HUD has one.
    virtual void showScreenEffect(int32_t kind, float intensity);
    // Shows the target button for what the local character holds and can
    // aim; the HUD's own button does it, the base has none.
    virtual void updateTargetButton() {}
    // The HUD's own line in the middle of the screen (the respawn countdown);
    // an empty text hides it.
    virtual void showMessage(const std::string& text);
    // Fades that line out.
    virtual void hideMessage();
    // Refreshes after a purchase or a level change; the HUD's counters, build
    // list and banner do it, the base has none.
    virtual void updateResourceCounters() {}
    virtual void updateCatalogueList() {}
    virtual void showLevelUp(int32_t) {}
    // The pause window, animated, when the application is interrupted
    // during a game; the HUD's own window shows it, the base only notes it.
    virtual void showPauseWindow() { pauseWindowAsked = true; }
    // START in the barracks placement: queues the player's ready action (2)
    // for the current turn.
    virtual void sendReadyAction();
    // Until the HUD's START button exists, Enter gives START in the placement phase.
    int32_t handleTouch(InputEvent* input) override;

    // Labels that follow world objects (other players' names), the newest first.
    virtual void insertWorldLabel(DisplayObject* label);
    // Hands the label back to the caller; false when the HUD does not hold it.
    virtual bool removeWorldLabel(DisplayObject* label);
    // Makes the minimap compass pulse; the HUD that draws one flashes its markers.
    virtual void pulseCompass(float strength, float seconds);

    // ---- what the world layer's camera and touches call ----
    // After each camera placement: the HUD looks for what the crosshair is on.
    virtual void scanTarget() {}
    // The view turn a drag asks for (degrees); the HUD sends it with its
    // next movement action. The base keeps the last one.
    virtual void setLookInput(float pitch, float yaw, float roll);
    // The object menus for a picked character or block.
    virtual void openCharacterMenu(TerrainCharacter* character);
    virtual void openBlockMenu(Block* block);
    // While either is shown, taps on the world pick nothing.
    virtual bool isTargetingOpen() const { return false; }
    virtual bool isScreenshotCatcherShown() const { return false; }
    float lookInput[3] = {0.0f, 0.0f, 0.0f};
    TerrainCharacter* menuCharacter = nullptr; // the last character handed to the menu, not owned
    Block* menuBlock = nullptr;                // the last block handed to the menu, not owned

    ControlsEffects* screenEffects = nullptr;  // the HUD's overlay, not owned here
    std::string message;                       // the line shown, empty when none
    std::vector<DisplayObject*> worldLabels;   // owned
    bool pauseWindowAsked = false;
};
