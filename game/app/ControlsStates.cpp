// The HUD's states (before the game, hidden, building, fighting), which
// controls they show and the equipment bar's two pages.
#include <string>

#include "game/app/Controls.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/ActionToggle.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/MiniMapCompass.h"
#include "game/windows/PauseWindow.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Object3D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/Device.h"

namespace {

// The key that queuePlayState hands to findGameAction; the queued value is the play state itself,
// carried as a float.
constexpr int32_t kPlayStateAction = 7;
// These codes go to gameState.hudTool by way of toolCodeOf. A slot of the bar supplies its own
// toolCode instead, and a toggle that is neither a tool nor a slot counts as kToolEmpty.
constexpr int32_t kToolRemove = 14;
constexpr int32_t kToolSelect = 15;
constexpr int32_t kToolEmpty = 0;
constexpr int32_t kSlideEasing = 2;

// Jump and attack are the mouse buttons on the desktop and never shown.
bool mouseStandsIn(const Button* b, const Button* jump, const Button* attack)
{
    return deviceClass == 2 && (b == jump || b == attack);
}

} // namespace

TerrainPlayerCharacter* Controls::localPlayer() const
{
    // The cast gives null both when there is no local character and when it is of another type, so
    // callers have to test the result.
    return dynamic_cast<TerrainPlayerCharacter*>(currentLocalCharacter);
}

// A null node is accepted, so the lists below can hold controls that may not exist. With no time
// to fade, a running animation of alpha is stopped before the value is written, or it would go on
// overwriting it; the node is then marked for redrawing here, since no animation does it.
void Controls::fadeTo(DisplayObject* node, float target, float seconds)
{
    if (node == nullptr)
        return;
    if (seconds <= 0.0f) {
        AnimationManager::getDefault().stopAnimationsOfField(node, &node->alpha, true);
        node->alpha = target;
        appendCumulativeInvalidated(node);
        return;
    }
    tweenAlpha(node, 0, &node->alpha, true, seconds, target, 0.0f);
}

// Covers only these three controls. The start wave button is switched in showControls and
// hideControls, and the equipment bar in setBarMode and rebuildEquipmentBar.
void Controls::setHudTouches(bool on)
{
    for (DisplayObject* node : {static_cast<DisplayObject*>(pauseButton), static_cast<DisplayObject*>(selectToggle),
                                static_cast<DisplayObject*>(removeToggle)})
        if (node)
            node->setTouchEnabled(on);
}

void Controls::queuePlayState(int32_t playState)
{
    // Nothing is queued when the player already has this play state, so a HUD change that the
    // character itself asked for does not send a second action.
    TerrainPlayerCharacter* player = localPlayer();
    if (player == nullptr || player->getPlayState() == playState)
        return;
    // Applied in the turn on every device; the character then asks the HUD
    // for the state it already has.
    if (GameAction* action = player->findGameAction(kPlayStateAction))
        action->queue(true, static_cast<float>(playState));
}

// Returns true only when the state really changed. The new state is stored before any control is
// touched, because showControls and updateCombatControls choose what to show from getState().
bool Controls::setState(int16_t s)
{
    if (s == getState())
        return false;
    TerrainPlayerCharacter* player = localPlayer();
    // A dead player's HUD can only go to hidden; every other change is refused until the player's
    // state is no longer dead.
    if (player && player->getState() == TerrainCharacter::kStateDead && s != kStateHidden)
        return false;
    const int16_t old = getState();
    Object::setState(s);
    // This has to follow Object::setState: showControls returns at once while the state is still
    // hidden.
    if (old == kStateHidden)
        showControls(true);
    const float t = s == kStateBeforeGame ? 0.0f : kFadeSeconds;
    const bool a = s != kStateBeforeGame;
    Mouse* mouse = currentMouse;
    switch (s) {
    case kStateHidden:
        // Page 0 is neither of the two slot pages, so the rebuild clears every slot and fills
        // none.
        setBarMode(0, a);
        hideControls(true);
        fadeTo(messageButton, 1.0f, t);
        fadeTo(jumpButton, 0.0f, t);
        toggleGroup.selectButton(selectToggle, true);
        hideMessage();
        queuePlayState(TerrainPlayerCharacter::kInBarracks);
        if (mouse)
            mouse->hideCursor();
        break;
    case kStateBuilding:
        // Page 1 holds the first kShownSlots slots, page 2 the kShownSlots after them.
        setBarMode(1, a);
        fadeTo(jumpButton, 0.0f, t);
        showControls(a);
        hideMessage();
        queuePlayState(TerrainPlayerCharacter::kInBarracksActive);
        if (mouse)
            mouse->showCursor();
        break;
    case kStateFighting:
        // No control hints after the first fight.
        markTutorialSeen(1);
        setBarMode(2, true);
        fadeTo(jumpButton, deviceClass == 2 ? 0.0f : 1.0f, t);
        showControls(a);
        queuePlayState(TerrainPlayerCharacter::kInWorld);
        if (gameState.gameMode == GameModeCoOp)
            showTutorialOnce(36, false);
        if (mouse)
            mouse->hideCursor();
        break;
    default:
        break;
    }
    // showControls returns early outside the battle phase, and the hidden state does not call it
    // in the switch, so the crosshair, attack and jump buttons are matched to the new state here
    // in each case.
    updateCombatControls(true);
    return true;
}

// Does nothing outside the battle phase or in the hidden state, so callers such as
// onTargetingClosed may ask for the controls without checking first. The buttons that depend on
// the state are worked out afresh on each call.
void Controls::showControls(bool animated)
{
    if (!built || gameState.gamePhase != GamePhaseBattle || getState() == kStateHidden)
        return;
    const float t = animated ? kFadeSeconds : 0.0f;
    setHudTouches(true);
    updateCombatControls(animated);
    for (DisplayObject* node :
         {static_cast<DisplayObject*>(pauseButton), static_cast<DisplayObject*>(selectToggle),
          static_cast<DisplayObject*>(removeToggle), static_cast<DisplayObject*>(botMenuButton),
          static_cast<DisplayObject*>(messageButton), static_cast<DisplayObject*>(dayNightButton),
          static_cast<DisplayObject*>(powerIcon), static_cast<DisplayObject*>(equipmentBar)})
        fadeTo(node, 1.0f, t);
    for (TextField* text : titleTexts)
        fadeTo(text, 1.0f, t);
    if (startWaveButton) {
        startWaveButton->setTouchEnabled(true);
        fadeTo(startWaveButton, 1.0f, t);
    }
    if (showMiniMapCompass) {
        // Raised a little first so that it is drawn while it fades in.
        if (compass->alpha == 0.0f)
            fadeTo(compass, 0.01f, 0.0f);
        fadeTo(compass, 1.0f, t);
    }
    // The view and build buttons belong to fighting alone. Outside it they are faded out rather
    // than skipped, so that a change from fighting to building takes them away.
    const bool fighting = getState() == kStateFighting;
    fadeTo(viewButton, fighting ? 1.0f : 0.0f, t);
    fadeTo(buildButton, fighting ? 1.0f : 0.0f, t);
    // The battle button needs the building state, and then either sandbox or co-op with
    // attackState at 1; in the other modes it stays out.
    const bool battleShown = getState() == kStateBuilding &&
                             (gameState.gameMode == GameModeSandbox ||
                              (gameState.gameMode == GameModeCoOp && gameState.attackState == 1));
    fadeTo(battleButton, battleShown ? 1.0f : 0.0f, t);
    restartPromptPulse();
}

// Hides regardless of state and phase and leaves the state as it is, so a later showControls can
// bring the same set back. The move stick is not touched here; hideAllControls adds it.
void Controls::hideControls(bool animated)
{
    if (!built)
        return;
    const float t = animated ? kFadeSeconds : 0.0f;
    // The object info window hides here once it exists.
    setHudTouches(false);
    for (DisplayObject* node :
         {static_cast<DisplayObject*>(compass), static_cast<DisplayObject*>(pauseButton),
          static_cast<DisplayObject*>(selectToggle), static_cast<DisplayObject*>(removeToggle),
          static_cast<DisplayObject*>(attackButton), static_cast<DisplayObject*>(jumpButton),
          static_cast<DisplayObject*>(botMenuButton), static_cast<DisplayObject*>(viewButton),
          static_cast<DisplayObject*>(battleButton), static_cast<DisplayObject*>(buildButton),
          static_cast<DisplayObject*>(crosshair), static_cast<DisplayObject*>(dayNightButton),
          static_cast<DisplayObject*>(powerIcon), static_cast<DisplayObject*>(equipmentBar)})
        fadeTo(node, 0.0f, t);
    if (startWaveButton) {
        startWaveButton->setTouchEnabled(false);
        fadeTo(startWaveButton, 0.0f, t);
    }
    for (TextField* text : titleTexts)
        fadeTo(text, 0.0f, t);
    // The message button outlives the other controls, except while targeting, the screenshot
    // catcher or the end of the game needs the screen without it. Targeting therefore counts as
    // open before this is called.
    if (isTargetingOpen() || screenshotCatcher->alpha > 0.0f || gameState.gamePhase == GamePhaseGameOver)
        fadeTo(messageButton, 0.0f, t);
}

void Controls::hideAllControls(bool animated)
{
    if (!built)
        return;
    hideControls(animated);
    // update() queues movement from the stick's axes every frame, so a press in progress is
    // dropped before the stick stops taking touches.
    moveStick->cancelPress();
    moveStick->setTouchEnabled(false);
    const float t = animated ? kFadeSeconds : 0.0f;
    fadeTo(moveStick, 0.0f, t);
    fadeTo(attackButton, 0.0f, t);
}

// Matches the crosshair, attack and jump buttons to the state, the selected object and the
// player's condition. In the fighting state on a touch device, a melee weapon shows the attack
// button but no crosshair, and a ranged one shows both unless the player is cloaked, which hides
// the crosshair only.
void Controls::updateCombatControls(bool animated)
{
    if (!built)
        return;
    const float t = animated ? kFadeSeconds : 0.0f;
    TerrainPlayerCharacter* player = localPlayer();
    // Without a local player there is nothing to aim or move, so all three go out.
    if (player == nullptr) {
        fadeTo(crosshair, 0.0f, t);
        fadeTo(attackButton, 0.0f, t);
        fadeTo(jumpButton, 0.0f, t);
        return;
    }
    const BuildableObject* held = player->getSelectedObject();
    // The category is tested as well as the weapon: a selected object of another category does not
    // count as armed even if it carries one.
    const bool weapon = held && held->category == kCategoryEquipment && held->weapon != nullptr;
    const bool fighting = getState() == kStateFighting;
    fadeTo(crosshair, fighting && !player->isCloaked() && weapon && !held->weapon->melee ? 1.0f : 0.0f, t);
    const bool attackShown = fighting && weapon && !mouseStandsIn(attackButton, jumpButton, attackButton);
    fadeTo(attackButton, attackShown ? 1.0f : 0.0f, t);
    // The jump button gives way while the player is immobilized, the same condition under which
    // updateFlyButtons fades in the fly buttons.
    const bool jumpShown = fighting && !player->isImmobilized() && !mouseStandsIn(jumpButton, jumpButton, attackButton);
    fadeTo(jumpButton, jumpShown ? 1.0f : 0.0f, t);
}

// Changes the page in three steps: the bar slides out, rebuildEquipmentBar refills it at the end
// of the slide, and the bar slides back. Asking for the current page does nothing, so callers that
// need the slots refreshed on the same page use refreshEquipmentSlots.
void Controls::setBarMode(int32_t mode, bool animated)
{
    if (!built || mode == barMode)
        return;
    // Stored before the slide starts; the rebuild reads barMode when the slide ends and so fills
    // the page asked for last.
    barMode = mode;
    // Touches stay off while the slots are about to change meaning; rebuildEquipmentBar turns them
    // on again.
    equipmentBar->setTouchEnabled(false);
    Animation* slide = nullptr;
    if (animated)
        slide = tweenY(equipmentBar, kSlideEasing, &equipmentBar->y, true, kSlideSeconds, kBarHiddenY, 0.0f);
    else
        equipmentBar->setPosition(equipmentBar->x, kBarHiddenY, 0.0f);
    // If no animation came back there will be no finished event, so the rebuild runs directly.
    // Otherwise the bar would stay hidden and deaf to touches.
    if (animated && slide)
        slide->addEventListener(Animation::kFinished, FunctorWrapper(this, &Controls::rebuildEquipmentBar));
    else
        rebuildEquipmentBar(nullptr);
}

// Refills the slots for barMode, puts the bar back in place and settles the selection. A non-null
// event means that it ends a slide, so the bar slides in; with null it is placed at once.
void Controls::rebuildEquipmentBar(Event* slideEnd)
{
    if (!built)
        return;
    const bool pauseOpen = isPauseWindowOpen();
    // Every toggle is emptied first. The slot number -1 marks it as unused, which
    // findEquipmentSlot and updateSlots rely on.
    for (BuildableActionToggle* toggle : slotToggles) {
        fadeTo(toggle, 0.0f, 0.0f);
        toggle->value = -1;
        toggle->slotNumber = -1;
    }
    if (barMode == 1 || barMode == 2) {
        // With n for kShownSlots, page 1 shows slots 0 to n - 1 and page 2 slots n to 2n - 1,
        // through the same n toggles.
        const int32_t first = barMode == 1 ? 0 : kShownSlots;
        for (int32_t i = 0; i < kShownSlots; ++i) {
            BuildableActionToggle* toggle = slotToggles[static_cast<size_t>(i)];
            toggle->value = first + i;
            // Must be set before updateEquipmentSlot, which finds the toggle by this number.
            toggle->slotNumber = first + i;
            fadeTo(toggle, 1.0f, 0.0f);
            updateEquipmentSlot(first + i);
            toggle->setPlacingMode(pauseOpen ? 1 : 0);
        }
    }
    equipmentBar->arrange();
    layout();
    // Read after layout(), so that the resting height follows the select toggle's current
    // position. The bar is then put back at the hidden height, from which the slide in starts.
    const float restY = selectToggle->y - equipmentBar->margin;
    equipmentBar->setPosition(equipmentBar->x, kBarHiddenY, 0.0f);
    // The last argument is a delay: the bar waits one slide's length before it comes in.
    if (slideEnd != nullptr)
        tweenY(equipmentBar, kSlideEasing, &equipmentBar->y, true, kSlideSeconds, restY, kSlideSeconds);
    else
        equipmentBar->setPosition(equipmentBar->x, restY, 0.0f);
    equipmentBar->setTouchEnabled(true);
    // The input action follows the toggle's place, not its slot number: the first toggle is "Slot
    // 1" on both pages, so the same input reaches whichever slot it shows.
    for (size_t i = 0; i < slotToggles.size(); ++i)
        slotToggles[i]->setInputAction("Slot " + std::to_string(i + 1));

    // The candidate is the first toggle, from the left end of the list, that is in use and holds a
    // selectable object.
    ToggleButton* candidate = nullptr;
    for (BuildableActionToggle* toggle : slotToggles)
        if (candidate == nullptr && toggle->slotNumber >= 0 && toggle->object != nullptr && toggle->object->selectable)
            candidate = toggle;
    // A selected select tool is left alone. Any other selection, such as the remove tool or a slot
    // of the former page, moves to the candidate, or to the select tool when the page has nothing
    // selectable.
    ToggleButton* selected = toggleGroup.getSelectedButton();
    if (candidate != nullptr && selected == candidate)
        onEquipmentListSelected(nullptr);  // the selection stands: its change is sent again
    else if (selected != selectToggle)
        toggleGroup.selectButton(candidate ? candidate : selectToggle, true);
}

// Negative numbers are refused, because unused toggles all carry -1 and a search for it would
// return one of them.
BuildableActionToggle* Controls::findEquipmentSlot(int32_t slot) const
{
    for (BuildableActionToggle* toggle : slotToggles)
        if (slot >= 0 && toggle != nullptr && toggle->slotNumber == slot)
            return toggle;
    return nullptr;
}

// Copies what the player holds in a slot to its toggle. A slot on the page not shown has no toggle
// and is skipped; the rebuild reads it from the player when its page comes up.
void Controls::updateEquipmentSlot(int32_t slot)
{
    TerrainPlayerCharacter* player = localPlayer();
    BuildableActionToggle* toggle = findEquipmentSlot(slot);
    if (slot < 0 || player == nullptr || toggle == nullptr)
        return;
    toggle->setObject(player->getSlotObject(slot));
}

void Controls::refreshEquipmentSlots()
{
    if (localPlayer() == nullptr)
        return;
    for (BuildableActionToggle* toggle : slotToggles)
        updateEquipmentSlot(toggle->slotNumber);
    // The selected slot may now hold something else, so the selection is run again to renew
    // selectedObject and the cost labels.
    onEquipmentListSelected(nullptr);
}

int32_t Controls::toolCodeOf(const ToggleButton* toggle) const
{
    if (toggle == removeToggle)
        return kToolRemove;
    if (toggle == selectToggle)
        return kToolSelect;
    const auto* slot = dynamic_cast<const BuildableActionToggle*>(toggle);
    return slot != nullptr ? slot->toolCode : kToolEmpty;
}

// The slot a slot event came from; null for any other sender.
static BuildableActionToggle* slotOfEvent(Event* event)
{
    if (event == nullptr || event->target == nullptr)
        return nullptr;
    return dynamic_cast<BuildableActionToggle*>(static_cast<EventDispatcher*>(event->target));
}

void Controls::onSlotContentChanged(Event* event)
{
    BuildableActionToggle* slot = slotOfEvent(event);
    if (slot == nullptr || slot->slotNumber < 0)
        return;
    // A catalogue id of -1 reports a slot that has been emptied.
    sendSlotContent(slot->object != nullptr ? slot->object->catalogueId : -1, slot->slotNumber);
}

void Controls::onSlotDoubleTapped(Event* event)
{
    // Only equipment can be reloaded. While the pause window is open the slots are in placing
    // mode, so a double tap is ignored.
    BuildableActionToggle* slot = slotOfEvent(event);
    if (slot == nullptr || slot->object == nullptr || slot->object->category != kCategoryEquipment ||
        isPauseWindowOpen())
        return;
    reloadSlotObject(slot->object->catalogueId);
}

void Controls::updateSlots()
{
    if (!built || barAnchor == nullptr || equipmentBar == nullptr || equipmentBar->alpha <= 0.0f)
        return;
    for (BuildableActionToggle* toggle : slotToggles)
        if (toggle->slotNumber >= 0 && toggle->alpha > 0.0f)
            toggle->update();
}

// Everything that follows from the selection is done here: the tool code, selectedObject, the name
// label, the player's slot and the tutorials. The event is not read, so other methods pass null to
// repeat these steps for an unchanged selection.
void Controls::onEquipmentListSelected(Event*)
{
    ToggleButton* toggle = toggleGroup.getSelectedButton();
    if (toggle == nullptr)
        return;
    gameState.hudTool = toolCodeOf(toggle);
    const bool inBar = toggle->getParent() == equipmentBar;
    auto* slot = dynamic_cast<BuildableActionToggle*>(toggle);
    // Only a slot directly in the equipment bar gives an object; for the select and remove tools
    // this becomes null.
    selectedObject = inBar && slot != nullptr ? slot->object : nullptr;

    if (gameState.gamePhase == GamePhaseBattle && !paused && !isPauseWindowOpen() && getState() != kStateHidden) {
        const float backgroundHeight = toggle->getBackground() ? toggle->getBackground()->height : toggle->height;
        const Vec2 point = toggle->localToGlobal2D(false, toggle->width / 2.0f, backgroundHeight);
        if (point.y > 0.0f) {
            const float s = bottomRight->scaleX;
            itemNameText->setScale(s, s, 1.0f);
            itemNameText->setText(toggle->name);
            // The name is centred on the toggle at the bar's scale. With s = 2, a text width of 40
            // and point.x = 100, x is 100 - 40 + 1 = 61. The width is read after setText, since it
            // depends on the new name.
            itemNameText->setPosition(point.x - itemNameText->getTextWidth() * s / 2.0f + 1.0f, point.y + 12.0f * s,
                                      0.0f);
            fadeTo(itemNameText, 1.0f, kFadeSeconds);
            // Fades the name out again after a delay of one second, which fadeTo cannot do, as it
            // starts at once.
            tweenAlpha(itemNameText, 0, &itemNameText->alpha, false, kFadeSeconds, 0.0f, 1.0f);
        }
    }
    if (TerrainPlayerCharacter* player = localPlayer())
        player->selectSlot(toggleGroup.getSelectedValue());
    updateCostLabels();
    if (selectedObject != nullptr) {
        // In arena this object shows its own tutorial and none of those below. Otherwise the tests
        // are independent, and one object can ask for more than one.
        if (selectedObject->catalogueId == 95 && gameState.gameMode == GameModeArena) {
            showTutorialOnce(40, false);
        } else {
            if (selectedObject->catalogueId == 72 || selectedObject->catalogueId == 73)
                showTutorialOnce(7, false);
            if (selectedObject->buildGroup == 4)
                showTutorialOnce(8, false);
            if (selectedObject->buildGroup == 3 && selectedObject->category != kCategoryEquipment)
                showTutorialOnce(gameState.gameMode == GameModeArena && difficulty == DifficultyHard ? 41 : 10, false);
        }
    } else if (toggle == selectToggle) {
        showTutorialOnce(11, false);
    }
}

bool Controls::isPauseWindowOpen() const
{
    return pauseWindow != nullptr && pauseWindow->isOpen();
}

void Controls::onPauseWindowOpened(Event*)
{
    hudPauseWindowOpen = true;
    if (getState() == kStateFighting)
        setBarMode(2, true);
    // Set directly as well, because setBarMode returns without a rebuild when the page is already
    // the right one. A rebuild that comes later reads the mode from isPauseWindowOpen().
    for (BuildableActionToggle* toggle : slotToggles)
        toggle->setPlacingMode(1);
}

void Controls::onPauseWindowClosed(Event*)
{
    hudPauseWindowOpen = false;
    endPlacingObject();
    if (localPlayer() != nullptr) {
        for (BuildableActionToggle* toggle : slotToggles) {
            toggle->setPlacingMode(0);
            if (toggle->object != nullptr && toggle->object->catalogueId == 214)
                showTutorialOnce(32, false);
        }
    }
    // The window's tabs may have switched the bar to the other page, so the page that belongs to
    // the state is restored.
    if (getState() == kStateBuilding)
        setBarMode(1, true);
    else if (getState() == kStateFighting)
        setBarMode(2, true);
    onEquipmentListSelected(nullptr);
}

void Controls::onPauseTabChanged(Event*)
{
    auto* pause = dynamic_cast<PauseWindow*>(pauseWindow);
    if (pause == nullptr || pause->tabGroup == nullptr)
        return;
    // The tab with value 1 shows the second page of slots, any other tab the first.
    setBarMode(pause->tabGroup->getSelectedValue() == 1 ? 2 : 1, true);
}

void Controls::keepBarAbovePauseWindow()
{
    // The slots stay in front of the pause window, whose tabs fill them.
    if (!isPauseWindowOpen() || barAnchor == nullptr)
        return;
    const int32_t index = getChildIndex(pauseWindow);
    if (index >= 0)
        setChildIndex(barAnchor, index + 1);
}

void Controls::openWindow(Window* window, int32_t modalType, bool animate)
{
    // The base class goes first, because the backdrop test below depends on the window being open.
    // A window without a backdrop leaves the game running.
    Layer2D::openWindow(window, modalType, animate);
    if (isBackdropEnabled()) {
        pauseGame();
        // A stick or attack still held when the window opens is let go, so that neither carries on
        // behind it.
        if (moveStick)
            moveStick->cancelPress();
        onAttackReleased();
    }
    keepBarAbovePauseWindow();
}

void Controls::closeWindow(Window* window, bool animate)
{
    Layer2D::closeWindow(window, animate);
    // The game goes on only when no remaining window keeps the backdrop, and only in the build or
    // battle phase; after the game is over it stays paused.
    if (!isBackdropEnabled() && (gameState.gamePhase == GamePhaseBuild || gameState.gamePhase == GamePhaseBattle))
        unpauseGame();
    keepBarAbovePauseWindow();
}
