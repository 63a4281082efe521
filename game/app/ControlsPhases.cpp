/*
 * Drives the HUD through barracks placement, building, fighting and game over. Player actions come
 * in through executeGameAction, which updates votes, countdowns and the attack state; phase and
 * attack events come in through the two listeners, which rearrange buttons, prompts and HUD state
 * to match. updateCountdowns advances both countdowns by turn time and settles the barracks or
 * starts the attack when one runs out. The quickstart save question does not start its attack
 * directly: it queues another action, which comes back through startWaveFor.
 */
#include <cmath>
#include <string>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/multiplayer/QuickMessages.h"
#include "game/windows/AttackOptionsWindow.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/GameTutorialWindow.h"
#include "game/windows/MiniMapCompass.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "game/world/SyncLog.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr float kPlacementSeconds = 60.0f;
constexpr float kAttackVoteSeconds = 120.0f;
constexpr int32_t kHudBuilding = 101;
constexpr int32_t kHudFighting = 102;
constexpr float kQuickMessageSeconds = 6.0f;
// Action 3's first parameter when the quickstart player has answered the
// save-fortress question: the attack starts in the turn that executes it.
constexpr float kQuickstartAnswered = 1.0f;
// Keys of the per-player values that record a vote; clearing a key withdraws the votes of the
// whole group at once.
const char* const kBarracksReady = "barracks";
const char* const kAttackReady = "start_attack";

bool inNetworkGame()
{
    return currentGameNetwork && currentGameNetwork->isInGame();
}

// Runs a countdown down by one turn's seconds; true when it ran out. The
// prompt is rewritten whenever its whole second changes.
bool runDown(float& countdown, float seconds, Controls& hud, void (Controls::*rewrite)())
{
    // Zero means "not running". Together with the clamp below, this makes expiry get reported
    // once: the call after it returns false here.
    if (countdown <= 0.0f)
        return false;
    const float before = std::floor(countdown);
    countdown -= seconds;
    if (countdown <= 0.0f) {
        countdown = 0.0f;
        return true;
    }
    // Going from 60.0 to 59.5 lowers the floor from 60 to 59, so the prompt is rewritten; going on
    // to 59.0 leaves the floor at 59 and skips it.
    if (std::floor(countdown) != before)
        (hud.*rewrite)();
    return false;
}

// The confirmation may outlive the HUD: its answers reach the HUD of the moment.
void saveFromQuestion(Event*)
{
    if (currentControls)
        currentControls->openSaveWindow();
}

// Listens to both the save question and the save window. As a free function it can be named again
// in an equal functor when the listener is removed.
void questionClosed(Event* event)
{
    if (currentControls)
        currentControls->onSaveWindowClosed(event);
}

LabelButton* makePlacementButton(const std::string& text)
{
    auto* button = new LabelButton();
    button->clickSound = "button_click.wav";
    button->setPartTexture(kPartBackground, "ui_button_long");
    button->setPartText(kPartLabel, text, "smallButtonText");
    button->labelOffsetX = 2.0f;
    button->labelOffsetY = 4.0f;
    if (TextField* label = button->getLabelField())
        label->setShadow(0x000000, 0.5f, -1.5f, -1.5f);
    button->updateLayout();
    return button;
}

// Takes the pointer by reference to null it, because enterPlacementPhase reads a null startButton
// as "the row has not been built". A null button is accepted, so repeated calls do nothing.
void releaseButton(LabelButton*& button)
{
    if (!button)
        return;
    button->removeFromParent();
    button->release(1);
    button = nullptr;
}

void relabel(LabelButton* button, const std::string& text)
{
    if (button)
        button->setPartText(kPartLabel, text, Application::kFontFile, 6);
}

// The attack window's choices (the action's second parameter); any other
// value opens the window for its sender instead of starting an attack.
bool isAttackOptionsWave(float wave)
{
    // Exact float comparison is intended: the parameter is a choice code, not a measurement, and a
    // value that matches none of the three must not start an attack.
    return wave == AttackOptionsWindow::kEasyWave || wave == AttackOptionsWindow::kNormalWave ||
           wave == AttackOptionsWindow::kHardWave;
}

void startChosenAttack(int32_t wave)
{
    setAttackState(1);
    setCurrentLevel(wave);
}

}  // namespace

// ---- listening to the game ---------------------------------------------------------------

void Controls::addGameListeners()
{
    // The flag keeps a repeated call from registering the handlers twice, which would run each of
    // them twice per event.
    if (gameListening)
        return;
    gameListening = true;
    addGameListener(GameEventPhaseChanged, FunctorWrapper(this, &Controls::onGamePhaseChanged));
    addGameListener(GameEventAttackChanged, FunctorWrapper(this, &Controls::onAttackStateChanged));
}

void Controls::removeGameListeners()
{
    if (!gameListening)
        return;
    gameListening = false;
    // Removal relies on a freshly built functor with the same object and method matching the one
    // that was added, so these pairs must mirror addGameListeners.
    removeGameListener(GameEventPhaseChanged, FunctorWrapper(this, &Controls::onGamePhaseChanged));
    removeGameListener(GameEventAttackChanged, FunctorWrapper(this, &Controls::onAttackStateChanged));
}

// ---- player game actions -----------------------------------------------------------------

bool Controls::executeGameAction(const TurnActionRecord& action)
{
    // Returns true for an action type that belongs here even when the phase makes it a no-op;
    // false only says that the type is not handled by this method.
    const int32_t sender = action.playerNumber;
    switch (action.actionType) {
    case ActionTapWorld:
        if (gameState.gamePhase != GamePhaseBuild)
            return true;
        // A new position: everybody must press START again.
        clearPlayerValue(kBarracksReady);
        // The first tap starts the minute. Later taps find the countdown running and leave it
        // alone, so moving the barracks cannot prolong placement.
        if (inNetworkGame() && placementCountdown <= 0.0f)
            placementCountdown = kPlacementSeconds;
        showStartButton(true);
        updatePlacementReadyCount();
        return true;
    case ActionHudButton:
        if (inNetworkGame() && gameState.gamePhase == GamePhaseBuild) {
            setPlayerValue(sender, kBarracksReady, 1);
            updatePlacementReadyCount();
        }
        return true;
    case ActionStartWave:
        startWaveFor(action);
        return true;
    case ActionQuickMessage:
        showQuickMessage(action);
        return true;
    default:
        return false;
    }
}

void Controls::startWaveFor(const TurnActionRecord& action)
{
    if (!opponent)
        return;
    const bool attacking = gameState.attackState == 1;
    // State changes below apply whoever sent the action, but windows and questions open only for
    // the player who asked for them.
    const bool fromHere = action.playerNumber == getNetworkLocalPlayerNumber();
    switch (gameState.gameMode) {
    case GameModeSandbox:
        // In sandbox the same action toggles: it stops a running attack before the wave parameter
        // is even looked at.
        if (attacking)
            setAttackState(0);
        else if (isAttackOptionsWave(action.params[1]))
            startChosenAttack(static_cast<int32_t>(action.params[1]));
        else if (fromHere && attackOptionsWindow)
            openWindow(attackOptionsWindow, 5504, true);
        return;
    case GameModeQuickstart:
        // Also covers a second answer or a late press: once the opponent is busy or attack time
        // has accumulated, the action is dropped.
        if (!opponent->idle || attackTime != 0.0f)
            return;
        // Quickstart takes two passes. The first action has no answer and raises the question on
        // the sender's screen; closing that queues a second action carrying the answer, which
        // starts the attack here.
        if (action.params[0] == kQuickstartAnswered)
            setAttackState(1);
        else if (fromHere)
            askToSaveFortress();
        return;
    case GameModeCoOp:
        if (attacking)
            return;
        if (inNetworkGame()) {
            // Only the first vote starts the two minutes; later votes join the same countdown.
            // With three players, votes one and two return below, and the third falls through and
            // starts the attack. Outside a network game there is no vote and the attack starts at
            // once.
            if (attackCountdown <= 0.0f)
                attackCountdown = kAttackVoteSeconds;
            setPlayerValue(action.playerNumber, kAttackReady, 1);
            updateAttackReadyCount();
            if (!allPlayersHaveValue(kAttackReady))
                return;
        }
        hideMessage();
        startVotedAttack();
        return;
    case GameModeSurvival:
        if (!attacking)
            setAttackState(1);
        return;
    default:
        return;
    }
}

void Controls::startVotedAttack()
{
    // The vote is over: the next attack is voted for afresh.
    attackCountdown = 0.0f;
    clearPlayerValue(kAttackReady);
    setAttackState(1);
}

void Controls::showQuickMessage(const TurnActionRecord& action)
{
    if (!currentGameNetwork)
        return;
    GNPlayer* sender = currentGameNetwork->getPlayerByNumber(action.playerNumber, true);
    if (!sender)
        return;
    const float code = action.params[0];
    // The range test comes before the cast because converting an out-of-range float to an integer
    // is undefined. NaN fails the comparisons and infinity fails the upper bound; both end up as
    // empty text, as does a fraction such as 2.5.
    const std::string text =
        code == std::floor(code) && code >= 0.0f && code < 1000.0f ? getQuickMessageText(static_cast<int32_t>(code))
                                                                   : "";
    if (text.empty()) {
        writeSyncLog("GameAction Error - player %d sent quick message code %.1f", action.playerNumber, code);
        return;
    }
    std::string line;
    // The sender sees their own line whatever team it was addressed to; the team filter applies
    // only to received messages.
    if (sender->playerNumber == getNetworkLocalPlayerNumber()) {
        line = "You: " + text;
    } else {
        // Compared as floats: a peer's parameter may be any value, and no
        // int conversion of it is safe.
        const float team = action.params[1];
        // Team 0 addresses everybody. Any other value must equal the local player's team, and a
        // missing local record counts as no match.
        const PlayerRecord* local = getPlayerRecord(getNetworkLocalPlayerNumber());
        if (team != 0.0f && (!local || team != static_cast<float>(local->team)))
            return;
        line = sender->name + ": " + text;
    }
    if (topLayer)
        topLayer->showMessage(line, 0, kQuickMessageSeconds, 0);
    playSound("alert_message.wav");
}

// ---- countdowns, counted in turns ----------------------------------------------------------

void Controls::updateCountdowns(float seconds)
{
    // The state is tested before runDown, so a countdown stands still outside its own phase
    // instead of expiring there. The seconds must be turn time, as the result changes the game.
    if (gameState.gamePhase == GamePhaseBuild &&
        runDown(placementCountdown, seconds, *this, &Controls::updatePlacementReadyCount)) {
        // Time is up: the chosen cell, or a random one, whoever has not pressed START.
        if (currentEnvironment)
            currentEnvironment->settleBarracks(true);
    }
    if (gameState.attackState == 0 && runDown(attackCountdown, seconds, *this, &Controls::updateAttackReadyCount))
        startVotedAttack();
}

// ---- prompts -------------------------------------------------------------------------------

void Controls::updatePlacementReadyCount()
{
    // A ready action or tap only matters during placement; without this test the prompt could
    // cover the messages of a later phase.
    if (gameState.gamePhase != GamePhaseBuild)
        return;
    std::string text = "Tap to position your barracks";
    if (placementCountdown > 0.0f)
        text += " (" + formatClock(":", placementCountdown) + ")";
    text += "...";
    if (inNetworkGame())
        text += "\n" + std::to_string(countPlayersWithValue(kBarracksReady)) + " of " +
                std::to_string(getPlayerCount()) + " players ready to start.";
    showMessage(text);
}

void Controls::updateAttackReadyCount()
{
    std::string text = std::to_string(countPlayersWithValue(kAttackReady)) + " of " +
                       std::to_string(getPlayerCount()) + " players ready to\nstart the attack";
    if (attackCountdown > 0.0f)
        text += " (" + formatClock(":", attackCountdown) + ")";
    text += "...";
    showMessage(text);
}

void Controls::showStartButton(bool animated)
{
    // START is created with alpha 0 and appears after the first tap. Any alpha above zero means it
    // is shown or already fading in, so further taps do not restart the fade.
    if (!startButton || startButton->alpha > 0.0f)
        return;
    fadeTo(startButton, 1.0f, animated ? 0.2f : 0.0f);
}

// ---- quickstart's save-fortress question ---------------------------------------------------

void Controls::askToSaveFortress()
{
    if (!topLayer)
        return;
    ConfirmWindow* question = topLayer->showConfirm(
        "Would you like to save this fortress in its current state to use again later? You won't be able to save "
        "it once the attack starts.",
        FunctorWrapper(saveFromQuestion), -1);
    if (!question)
        return;
    relabel(question->getConfirmButton(), "SAVE");
    relabel(question->getCancelButton(), "START");
    // Closing leads to onSaveWindowClosed whichever button was pressed. After START no save window
    // is open and the attack is queued; after SAVE an open save window postpones that until it
    // closes in turn.
    question->addEventListener(Window::kClosedEvent, FunctorWrapper(questionClosed));
}

void Controls::openSaveWindow()
{
    // If saving is not possible no window opens, so closing the question goes on to start the
    // attack.
    if (!canSaveGame(true) || !saveWindow)
        return;
    openWindow(saveWindow, -1, true);
    saveWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(questionClosed));
}

void Controls::onSaveWindowClosed(Event* event)
{
    // Detach first, before the mode test, so the listener goes in every mode. Otherwise each
    // opening of the reused save window would add another one, and one closing could queue several
    // attacks.
    if (event && event->target)
        static_cast<EventDispatcher*>(event->target)
            ->removeEventListener(Window::kClosedEvent, FunctorWrapper(questionClosed));
    if (gameState.gameMode != GameModeQuickstart || (saveWindow && saveWindow->isOpen()))
        return;
    // The attack starts in a turn, like every other change to the game.
    queueTurnAction(ActionStartWave, true, kQuickstartAnswered);
}

// ---- phases and attack states --------------------------------------------------------------

void Controls::onGamePhaseChanged(Event*)
{
    const int32_t phase = gameState.gamePhase;
    if (phase == GamePhaseWorldReady)
        setState(kHudBuilding);
    if (phase == GamePhaseBuild)
        enterPlacementPhase();
    if (phase == GamePhaseBattle) {
        hideMessage();
        refreshEquipmentSlots();
        showControls(true);
        // The prompt moves up to clear a visible compass: on a screen 768 high it sits at 683 with
        // the compass and at 718 without.
        const bool compassShown = compass != nullptr && compass->alpha != 0.0f;
        setTutorialPromptPosition(20.0f, screenMetrics.screenHeight - (compassShown ? 85.0f : 50.0f), 0.0f);
    }
    if (phase == GamePhaseGameOver)
        enterGameOverPhase();
    // Runs after the phase handlers above, for any phase other than placement, so the button row
    // never outlives it.
    if (phase != GamePhaseBuild) {
        releaseButton(startButton);
        releaseButton(restartButton);
        releaseButton(quitButton);
    }
}

void Controls::enterPlacementPhase()
{
    hideControls(false);
    if (messageButton)
        fadeTo(messageButton, 1.0f, 0.1f);
    // Guards against building the row twice if the phase is announced again; the three buttons are
    // released together, so testing one is enough.
    if (!startButton && topRight) {
        quitButton = makePlacementButton("QUIT");
        quitButton->setPosition(-20.0f - quitButton->width, -10.0f - quitButton->height, 0.0f);
        quitButton->addEventListener(kButtonClick, FunctorWrapper(this, &Controls::confirmQuit));
        topRight->addChild(quitButton);
        float left = quitButton->x;
        // The row is laid out from right to left, with left holding the edge of the last button
        // placed. With buttons 100 wide, QUIT is at -120, RELOAD at -225 and START at -330; in
        // multiplayer RELOAD is left out and START takes -225.
        if (!isMultiplayerGame()) {
            restartButton = makePlacementButton("RELOAD");
            restartButton->setPosition(left - restartButton->width - 5.0f, -10.0f - restartButton->height, 0.0f);
            restartButton->addEventListener(kButtonClick, FunctorWrapper(this, &Controls::confirmRegenerateMap));
            topRight->addChild(restartButton);
            left = restartButton->x;
        }
        startButton = makePlacementButton("START");
        startButton->setPosition(left - startButton->width - 5.0f, -10.0f - startButton->height, 0.0f);
        startButton->alpha = 0.0f;
        startButton->addEventListener(kButtonClick, FunctorWrapper(this, &Controls::sendReadyAction));
        topRight->addChild(startButton);
    }
    showMessage("Tap to position your barracks...");
    setTutorialPromptPosition(20.0f, screenMetrics.screenHeight - 10.0f, 0.0f);
}

void Controls::enterGameOverPhase()
{
    // Presses are cancelled before the controls are hidden, so that a finger still down does not
    // leave a movement control held.
    if (flyDownButton)
        flyDownButton->cancelPress();
    if (flyUpButton)
        flyUpButton->cancelPress();
    if (moveStick) {
        moveStick->cancelPress();
        moveStick->setTouchEnabled(false);
    }
    hideAllControls(true);
    if (currentLocalCharacter && currentLocalCharacter->dead) {
        const float W = screenMetrics.screenWidth, H = screenMetrics.screenHeight;
        // The fill is 10 units larger than the screen and centred, leaving no uncovered edge. It
        // turns opaque in 0.75 seconds, before showGameOver runs at 1.0; without a local death
        // there is no fill and the delay is 1.5.
        auto* fill = new Fill(0x111111, W + 10.0f, H + 10.0f, 1.0f);
        fill->setRegistrationAlignment(6, 6, -1);
        fill->setPosition(W / 2.0f, H / 2.0f, 0.0f);
        fill->alpha = 0.0f;
        addChild(fill);
        fadeTo(fill, 1.0f, 0.75f);
    }
    const bool diedHere = currentLocalCharacter && currentLocalCharacter->dead;
    // With no event a scheduled call reaches only members without one.
    scheduleCall(FunctorWrapper(this, &Controls::showGameOver), new Event(GameEventPhaseChanged),
                 diedHere ? 1.0f : 1.5f);
}

void Controls::onAttackStateChanged(Event*)
{
    const int32_t state = gameState.attackState;
    if (state != 0 && state != 1)
        return;
    // Sandbox keeps its HUD state and only swaps the icon, because the same button both starts and
    // stops the attack there.
    if (gameState.gameMode == GameModeSandbox) {
        setCentredIcon(startWaveButton, state == 1 ? "ui_icon_hand" : "ui_icon_sword");
        return;
    }
    if (compass)
        compass->pulse();
    setState(state == 1 ? kHudFighting : kHudBuilding);
}
