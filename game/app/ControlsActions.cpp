/*
 * Turns the HUD's button presses and stick input into game actions, window changes and screen
 * changes. connectControls ties the buttons to their handlers, and most character actions pass
 * through queueCharacterAction, which finds the action on the local character and queues it. Fly
 * buttons and drags only store values, which queueMovementAction later packs into one movement
 * record and clears. routeHeldFinger keeps a finger with the attack button or the stick during
 * battle.
 */
#include <algorithm>
#include <cmath>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/app/WorldCamera.h"
#include "game/blocks/Barracks.h"
#include "game/characters/Bot.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "game/windows/GameMoveStick.h"

namespace {

// Character action types the HUD queues.
constexpr int32_t kMoveAction = 9;
constexpr int32_t kJumpAction = 10;
constexpr int32_t kCrouchAction = 11;
constexpr int32_t kStandAction = 12;
constexpr int32_t kSetSlotAction = 17;
constexpr int32_t kReloadAction = 21;
// Shares the number 12 with kStandAction but is a tutorial id for showTutorialOnce, not an action
// type.
constexpr int32_t kStartWaveTutorial = 12;
// These two must stay equal to Controls::kStateBuilding and Controls::kStateFighting, as they are
// passed to setState.
constexpr int32_t kHudBuilding = 101;
constexpr int32_t kHudFighting = 102;
// Ten blocks of 50: the farthest a player may be from the barracks to go back into battle.
constexpr float kBattleReach = 500.0f;
// In a movement record's reserved bytes, 0 to 2 hold the vertical, stick Y and stick X values, and
// 3 to 6 hold up to four item codes.
constexpr size_t kMoveItemBytes = 4;
constexpr size_t kMoveFirstItemByte = 3;

// The confirmations outlive nothing: they reach the HUD that exists when
// the player answers, if any.
void quitFromConfirmation(Event*)
{
    if (currentControls)
        currentControls->quitToMenu();
}

void regenerateFromConfirmation(Event*)
{
    if (currentControls)
        currentControls->regenerateMap();
}

// Takes a plain function instead of a method of the HUD, so the dialog keeps no pointer to a HUD
// that may be gone when the answer comes. Without a top layer, nothing is asked.
void askThenRun(const std::string& text, void (*accepted)(Event*))
{
    if (topLayer)
        topLayer->showConfirm(text, FunctorWrapper(accepted), -1);
}

// Clamping first keeps the result between -100 and 100, which fits a signed byte. The cast cuts
// toward zero: 0.555 gives 55, -1.7 gives -100, and 0.005 gives 0.
int8_t stickByte(float axis)
{
    return static_cast<int8_t>(std::clamp(axis, -1.0f, 1.0f) * 100.0f);
}

}  // namespace

// The returned record can still be filled in by the caller, as queueMovementAction does with the
// reserved bytes, so test it for null first.
TurnActionRecord* Controls::queueCharacterAction(int32_t type, bool forced, float p1, float p2, float p3, float p4,
                                                 float p5)
{
    if (!currentLocalCharacter)
        return nullptr;
    GameAction* action = currentLocalCharacter->findGameAction(type);
    if (!action)
        return nullptr;
    return action->queue(forced, p1, p2, p3, p4, p5);
}

void Controls::onJumpPressed(Event*)
{
    queueCharacterAction(kJumpAction, true);
}

void Controls::toggleCrouch()
{
    TerrainPlayerCharacter* player = localPlayer();
    if (!player)
        return;
    // Queues an explicit crouch or stand, chosen from the state at the moment of the call, instead
    // of a neutral toggle.
    queueCharacterAction(player->isCrouching() ? kStandAction : kCrouchAction, true);
}

void Controls::onAttackPressed(Event*)
{
    if (TerrainPlayerCharacter* player = localPlayer())
        player->useSelectedObject(true);
}

void Controls::onAttackReleased(Event*)
{
    if (TerrainPlayerCharacter* player = localPlayer())
        player->releaseSelected();
}

void Controls::onReloadPressed(Event*)
{
    TerrainPlayerCharacter* player = localPlayer();
    if (!player || isPauseWindowOpen())
        return;
    BuildableObject* selected = player->getSelectedObject();
    if (selected && selected->category == kCategoryEquipment)
        player->queueReloadSelected();
}

void Controls::sendSlotContent(int32_t objectId, int32_t slot)
{
    // Action parameters are floats, which hold whole numbers exactly only up to 16,777,216; ids
    // must stay within that range.
    queueCharacterAction(kSetSlotAction, true, static_cast<float>(objectId), static_cast<float>(slot));
}

void Controls::reloadSlotObject(int32_t objectId)
{
    queueCharacterAction(kReloadAction, true, static_cast<float>(objectId));
}

void Controls::onStartWavePressed(Event*)
{
    if (!startWaveButton)
        return;
    // The first tap in a new profile explains the control instead.
    if (showTutorialOnce(kStartWaveTutorial, false))
        return;
    if (levelText)
        levelText->setText("");
    queueTurnAction(ActionStartWave, true);
}

void Controls::flyUp(Event*)
{
    // Up and down overwrite each other instead of adding up, so the last call before the next
    // movement action wins.
    verticalInput = 1;
}

void Controls::flyDown(Event*)
{
    verticalInput = -1;
}

void Controls::onBuildModePressed(Event*)
{
    setState(kHudBuilding);
}

void Controls::onReturnToBattlePressed(Event*)
{
    // The distance rule holds only in co-op while attackState is 1, and only when both the
    // character and the barracks exist. In other cases the switch to fighting goes straight
    // through.
    if (gameState.gameMode == GameModeCoOp && gameState.attackState == 1) {
        if (currentLocalCharacter && currentBarracks) {
            // Only the horizontal distance counts.
            const Vec3 at = currentLocalCharacter->getPosition();
            const Vec3 home = currentBarracks->getAnchorPosition();
            const float dx = at.x - home.x, dz = at.z - home.z;
            // Comparing squares avoids a square root. With dx 300 and dz 400 the sum is 250000,
            // equal to 500 squared, so a player exactly 500 away may still return.
            if (dx * dx + dz * dz > kBattleReach * kBattleReach) {
                ::showMessage("You must be closer to your barracks to teleport back into battle!", 0, 2.0f);
                return;
            }
        }
    }
    setState(kHudFighting);
}

void Controls::confirmQuit(Event*)
{
    askThenRun("Are you sure you want to quit?", quitFromConfirmation);
}

void Controls::quitToMenu()
{
    if (Application* app = getApplication())
        app->changeScreen(ScreenMainMenu);
}

void Controls::confirmRegenerateMap(Event*)
{
    askThenRun("Are you sure you want to regenerate this map?", regenerateFromConfirmation);
}

void Controls::regenerateMap()
{
    // Stored before the screen change is requested, so the name is already in place when the
    // reload screen starts.
    pendingGameName = currentSaveId;
    if (Application* app = getApplication())
        app->changeScreen(ScreenReload);
}

void Controls::onPausePressed(Event*)
{
    // With this flag set the button leads to the quit question and no pause window opens.
    if (quitInsteadOfPause) {
        confirmQuit();
        return;
    }
    if (pauseWindow)
        openWindow(pauseWindow, 5503, true);
    else
        showPauseWindow();
}

void Controls::showPauseWindow()
{
    // The request is recorded even when the window is missing or already open; the check below
    // only avoids opening it twice.
    pauseWindowAsked = true;
    if (pauseWindow && !pauseWindow->isOpen())
        openWindow(pauseWindow, 5503, true);
}

void Controls::queueMovementAction(float axisX, float axisY)
{
    TerrainPlayerCharacter* player = localPlayer();
    if (!player)
        return;
    // Pending item codes count as input, so a player who stands still can send them. The axes are
    // compared with exact zero, so even a value that stickByte later turns into 0 queues an
    // action.
    const bool noInput = axisX == 0.0f && axisY == 0.0f && verticalInput == 0 && lookInput[0] == 0.0f &&
                         lookInput[1] == 0.0f && lookInput[2] == 0.0f && player->objectsInUse.empty();
    if (noInput)
        return;
    // Queued unforced, unlike the other character actions here, so a null record is an ordinary
    // outcome.
    TurnActionRecord* record =
        queueCharacterAction(kMoveAction, false, lookInput[0], lookInput[1], worldCameraX, worldCameraY, worldCameraZ);
    if (record) {
        // The cast to an unsigned byte keeps the bits: -1 is stored as 255 and a stick value of
        // -50 as 206. Whoever reads these bytes must turn them back into signed ones.
        record->reserved[0] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(verticalInput, -1, 1)));
        record->reserved[1] = static_cast<uint8_t>(stickByte(axisY));
        record->reserved[2] = static_cast<uint8_t>(stickByte(axisX));
        // The pending item codes go in id order, each at most once.
        for (size_t i = 0; i < kMoveItemBytes && !player->objectsInUse.empty(); ++i) {
            // With six codes pending, four go into this record and two wait for the next one.
            // Codes are erased only once they are in a record, so a refused action leaves them
            // pending, unlike the look and vertical input.
            auto first = player->objectsInUse.begin();
            record->reserved[kMoveFirstItemByte + i] = static_cast<uint8_t>(first->first);
            player->objectsInUse.erase(first);
        }
    }
    // A refused action loses this frame's input; the next frame sends new input.
    verticalInput = 0;
    lookInput[0] = lookInput[1] = lookInput[2] = 0.0f;
}

void Controls::setCentredIcon(Button* button, const std::string& texture)
{
    if (!button)
        return;
    Sprite* icon = button->setIcon(texture);
    icon->setRegistrationAlignment(6, 6, -1);
    // std::round takes halves away from zero, so a button 45 wide puts the icon at 23.
    icon->setPosition(std::round(button->width / 2.0f), std::round(button->height / 2.0f), 0.0f);
}

void Controls::onViewTogglePressed(Event*)
{
    PlayerProfile& profile = currentPlayerProfile();
    profile.firstPerson = !profile.firstPerson;
    // The icon shows the view the next tap selects.
    if (viewButton)
        viewButton->setIcon(profile.firstPerson ? "ui_icon_third_person" : "ui_icon_first_person");
}

void Controls::onDayNightPressed(Event*)
{
    if (!currentEnvironment)
        return;
    // The two targets lie on either side of 10, so repeated taps alternate: 5 becomes 17, and 17
    // becomes 5.
    currentEnvironment->targetHour = currentEnvironment->targetHour < 10 ? 17 : 5;
    updateDayNightIcon();
}

void Controls::updateDayNightIcon()
{
    if (!currentEnvironment)
        return;
    const int32_t hour = currentEnvironment->targetHour;
    // Target hour 17 shows the moon and 5 the sun; 10 and 20 themselves still count as moon hours.
    setCentredIcon(dayNightButton, hour >= 10 && hour <= 20 ? "ui_icon_moon" : "ui_icon_sun");
}

void Controls::onBotMenuPressed(Event*)
{
    if (gameState.gamePhase != GamePhaseBattle || !currentLocalBot)
        return;
    // Already showing that bot: it stays as it is.
    if (objectMenuWindow && objectMenuWindow->isOpen() && menuCharacter == currentLocalBot)
        return;
    // Any other object's menu is closed first. openCharacterMenu then stores the bot in
    // menuCharacter, which the check above compares on the next tap.
    dismissObjectMenu();
    openCharacterMenu(currentLocalBot);
}

void Controls::dismissObjectMenu()
{
    if (objectMenuWindow && objectMenuWindow->isOpen())
        closeWindow(objectMenuWindow, true);
}

void Controls::onMessagePressed(Event*)
{
    if (messageWindow)
        messageWindow->show(true, -1);
}

void Controls::cancelFlyDown(Event*)
{
    if (flyDownButton)
        flyDownButton->cancelPress();
}

void Controls::cancelFlyUp(Event*)
{
    if (flyUpButton)
        flyUpButton->cancelPress();
}

void Controls::connectControls()
{
    // A null button is skipped, so the buttons must be made before this runs; one made later gets
    // no handler from here.
    const auto on = [this](Button* button, ButtonEventCode code, void (Controls::*handler)(Event*)) {
        if (button)
            button->addEventListener(code, FunctorWrapper(this, handler));
    };
    on(pauseButton, kButtonClick, &Controls::onPausePressed);
    on(viewButton, kButtonClick, &Controls::onViewTogglePressed);
    // Jump and attack act as soon as the finger goes down. Attack also needs the release event,
    // which ends the use that the press began.
    on(jumpButton, kButtonPress, &Controls::onJumpPressed);
    on(attackButton, kButtonPress, &Controls::onAttackPressed);
    on(attackButton, kButtonRelease, &Controls::onAttackReleased);
    on(reloadButton, kButtonClick, &Controls::onReloadPressed);
    on(startWaveButton, kButtonClick, &Controls::onStartWavePressed);
    on(dayNightButton, kButtonClick, &Controls::onDayNightPressed);
    on(botMenuButton, kButtonClick, &Controls::onBotMenuPressed);
    on(messageButton, kButtonClick, &Controls::onMessagePressed);
    on(battleButton, kButtonClick, &Controls::onReturnToBattlePressed);
    on(buildButton, kButtonClick, &Controls::onBuildModePressed);
    // Pressing one fly button cancels the other's press, so the two do not keep overwriting
    // verticalInput in turn. The repeat event renews the value, which each movement action resets
    // to 0.
    on(flyUpButton, kButtonPress, &Controls::cancelFlyDown);
    on(flyUpButton, kButtonClick, &Controls::flyUp);
    on(flyUpButton, kButtonRepeat, &Controls::flyUp);
    on(flyDownButton, kButtonPress, &Controls::cancelFlyUp);
    on(flyDownButton, kButtonClick, &Controls::flyDown);
    on(flyDownButton, kButtonRepeat, &Controls::flyDown);
    on(screenshotCatcher, kButtonClick, &Controls::takeScreenshot);
    addGameListeners();
}

int32_t Controls::routeHeldFinger(InputEvent* input)
{
    if (!input || input->type != InputEvent::kTouchType || input->phase > InputEvent::kRelease || paused ||
        gameState.gamePhase != GamePhaseBattle)
        return -1;
    // A finger that began on the attack button or the stick stays theirs wherever it goes.
    if (attackButton && attackButton->isPressed() && input->code == attackButton->getTouchId())
        return attackButton->handleTouch(input);
    if (moveStick && moveStick->active && input->code == moveStick->stickTouchId)
        return moveStick->handleTouch(input);
    return -1;
}
