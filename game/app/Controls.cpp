/*
 * Implements the basic part of the in-game HUD: its registration as the current HUD, its clean-up,
 * and the first handling of touches and player actions. Touches go to a held control first, then
 * to the Enter shortcut, then to the layer. Camera and menu calls only store their arguments for
 * other HUD code to read.
 */
#include "game/app/Controls.h"

#include <algorithm>

#include "game/effects/ControlsEffects.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/services/Device.h"

Controls::Controls()
{
    className = "Controls";
    currentControls = this;
    hudScale = deviceClass == 1 ? 0.75f : 1.0f;
    addMessageListeners();
}

Controls::~Controls()
{
    if (currentMouse)
        currentMouse->showCursor();
    // Another HUD may have taken over currentControls by now, so only this HUD's own entry is
    // cleared.
    if (currentControls == this)
        currentControls = nullptr;
    removeMessageListeners();
    removeGameListeners();
    removeScreenshotListener();
    if (built)
        removeGlobalEventListener(21, FunctorWrapper(this, &Controls::layout));
    // The group must let go of its members before they die with the layer.
    toggleGroup.removeAllButtons();
    // Labels still in the list belong to the HUD; those handed back through removeWorldLabel are
    // no longer here.
    for (DisplayObject* label : worldLabels)
        delete label;
}

void Controls::insertWorldLabel(DisplayObject* label)
{
    if (label)
        worldLabels.insert(worldLabels.begin(), label);
}

bool Controls::removeWorldLabel(DisplayObject* label)
{
    // Erases every entry equal to the pointer, so a label inserted twice is gone after one call.
    return std::erase(worldLabels, label) != 0;
}

void Controls::handlePlayerAction(const TurnActionRecord& action)
{
    executeGameAction(action);
}

void Controls::showScreenEffect(int32_t kind, float intensity)
{
    if (screenEffects)
        screenEffects->showEffect(kind, intensity);
}


void Controls::sendReadyAction(Event*)
{
    queueTurnAction(ActionHudButton, true);
}

int32_t Controls::handleTouch(InputEvent* input)
{
    // Zero or more is the held control's own result and ends the handling here; -1 lets the event
    // go on.
    if (const int32_t routed = routeHeldFinger(input); routed >= 0)
        return routed;
    if (input != nullptr && input->phase == InputEvent::kKeyDown && input->code == kKeyEnter &&
        gameState.gamePhase == GamePhaseBuild) {
        sendReadyAction();
        return 0;
    }
    return Layer2D::handleTouch(input);
}

void Controls::setLookInput(float pitch, float yaw, float roll)
{
    lookInput[0] = pitch;
    lookInput[1] = yaw;
    lookInput[2] = roll;
}

void Controls::openCharacterMenu(TerrainCharacter* character)
{
    menuCharacter = character;
}

void Controls::openBlockMenu(Block* block)
{
    menuBlock = block;
}
