// The generic game layer's screen switch and life cycle, and the game's
// reactions to the game network and the store.
#include <ctime>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/LocalSessionLaunch.h"
#include "game/app/OnlineSessionLaunch.h"
#include "game/app/MainMenu.h"
#include "game/app/TurnLoop.h"
#include "game/items/BehaviorRegistry.h"
#include "velmar/profile/GameAchievement.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/text/TextFilter.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

std::string GameApplication::menuTrack;
std::string GameApplication::gameTrack;

namespace {

constexpr char kTimedOutText[] = "The connection timed out. If the problem persists, try restarting this app.";
constexpr char kOutOfSyncText[] = "The game is out of sync with the other players and had to be disconnected.";
constexpr char kAllPlayersLeftText[] = "All of the players you were matched up with have been disconnected.";
constexpr char kMatchedPlayerLeftText[] = "The player you were matched up with disconnected.";
constexpr char kRestoredText[] = "Purchases restored!";
constexpr char kRestoreFailedText[] =
    "Purchases failed to restore! Make sure you are on the correct iTunes account and have an internet connection.";
constexpr char kPlayerLeftSuffix[] = " has been disconnected.";
constexpr float kPlayerLeftSeconds = 2.0f;
// More sync errors than this count as out of sync whatever the reason.
constexpr int32_t kSyncErrorLimit = 9;
// The sub-screen number left in pendingMainMenuScreen when no menu exists yet to be switched
// directly.
constexpr int32_t kSavedGamesSubScreen = 7;

// Without a top layer there is nothing to show the alert on, and the text is dropped.
void showAlert(const std::string& text)
{
    if (TopLayer* top = getTopLayer())
        top->showAlert(text, false, -1);
}

// Reads one number from an event. The fallback covers three cases alike: a null event, an event
// that is not a DataEvent, and a key that is not present. Callers therefore need no tests of their
// own, but cannot tell these cases apart.
int32_t intValue(Event* event, const char* key, int32_t fallback)
{
    auto* data = dynamic_cast<DataEvent*>(event);
    if (data == nullptr)
        return fallback;
    const auto found = data->intValues.find(key);
    return found == data->intValues.end() ? fallback : found->second;
}

// The text counterpart of intValue; the same three cases give an empty string.
std::string stringValue(Event* event, const char* key)
{
    auto* data = dynamic_cast<DataEvent*>(event);
    if (data == nullptr)
        return std::string();
    const auto found = data->stringValues.find(key);
    return found == data->stringValues.end() ? std::string() : found->second;
}

// Only the generic opening path runs the hooks; this game's start-up does not.
void contentHookNothing() {}
constexpr int32_t kGenericAchievementId = 12908;

// The generic layer's one achievement in place of whatever was registered.
void contentHookAchievements()
{
    // Cleared first, so that only the generic achievement remains however often the hook runs.
    clearAchievements();
    registerAchievement(new GameAchievement(kGenericAchievementId));
}

}  // namespace

// ---- GameApplication ---------------------------------------------------------

GameApplication::GameApplication()
{
    className = "GameApplication";
    // The hooks are only stored here; nothing runs until runContentHook is called with their key.
    contentHooks()[kContentHookFirst] = FunctorWrapper(&contentHookNothing);
    contentHooks()[kContentHookSecond] = FunctorWrapper(&contentHookAchievements);
    // The global network and store must be set before the application is constructed, because
    // subscribe uses both at once.
    subscribe();
    buildBannedWords();
    // Seeds std::rand from the clock in whole seconds, so two starts within the same second get
    // the same sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// The listeners hold a pointer to this object, so they must be removed before it is gone.
GameApplication::~GameApplication()
{
    unsubscribe();
}

// One table shared by all instances. Being local to the function, it is created on first use and
// so does not depend on the order in which global objects are initialised.
std::map<int32_t, FunctorWrapper>& GameApplication::contentHooks()
{
    static std::map<int32_t, FunctorWrapper> hooks;
    return hooks;
}

// A key without a registered hook does nothing. The look-up uses find because operator[] would
// insert an empty entry.
void GameApplication::runContentHook(int32_t key)
{
    const auto found = contentHooks().find(key);
    if (found != contentHooks().end())
        found->second.callVoid();
}

// Attaches to whatever network and store are current. Every listener added here needs its
// counterpart in unsubscribe, with the same event and method.
void GameApplication::subscribe()
{
    IGameNetwork* network = currentGameNetwork;
    network->addEventListener(kMatchPrepareEvent, FunctorWrapper(this, &GameApplication::onMatchPrepare));
    network->addEventListener(kMatchStartEvent, FunctorWrapper(this, &GameApplication::onMatchStart));
    network->addEventListener(kMatchDataEvent, FunctorWrapper(this, &GameApplication::onMatchData));
    network->addEventListener(kMatchDisconnectEvent, FunctorWrapper(this, &GameApplication::onMatchDisconnect));
    network->addEventListener(kPlayerGroupEvent, FunctorWrapper(this, &GameApplication::onPlayerGroup));
    network->addEventListener(kInviteReceivedEvent, FunctorWrapper(this, &GameApplication::onInviteReceived));
    network->addEventListener(kPlayerLeftEvent, FunctorWrapper(this, &GameApplication::onPlayerLeft));
    IStore* store = currentStore;
    store->addEventListener(kPurchaseCompleteEvent, FunctorWrapper(this, &GameApplication::onPurchaseComplete));
    store->addEventListener(kPurchasesRestoredEvent, FunctorWrapper(this, &GameApplication::onPurchasesRestored));
    store->addEventListener(kPurchasesRestoreFailedEvent,
                            FunctorWrapper(this, &GameApplication::onPurchasesRestoreFailed));
    // Remembered because the global pointers may change later, while the listeners must be removed
    // from the objects they were added to.
    subscribedNetwork = network;
    subscribedStore = store;
}

// Moves the listeners after the current network has been replaced; with the same network it does
// nothing. The previous network must still exist at this point, as unsubscribe calls it. Store
// listeners are removed and added along with the network's, but a change of store alone does not
// trigger the move.
void GameApplication::followGameNetwork()
{
    if (subscribedNetwork == currentGameNetwork)
        return;
    unsubscribe();
    subscribe();
}

// Undoes subscribe on the remembered objects, not on the current globals. Both pointers are
// cleared at the end, so a second call, for example from the destructor, finds nothing to remove.
void GameApplication::unsubscribe()
{
    if (IGameNetwork* network = subscribedNetwork) {
        network->removeEventListener(kMatchPrepareEvent, FunctorWrapper(this, &GameApplication::onMatchPrepare));
        network->removeEventListener(kMatchStartEvent, FunctorWrapper(this, &GameApplication::onMatchStart));
        network->removeEventListener(kMatchDataEvent, FunctorWrapper(this, &GameApplication::onMatchData));
        network->removeEventListener(kMatchDisconnectEvent,
                                     FunctorWrapper(this, &GameApplication::onMatchDisconnect));
        network->removeEventListener(kPlayerGroupEvent, FunctorWrapper(this, &GameApplication::onPlayerGroup));
        network->removeEventListener(kInviteReceivedEvent, FunctorWrapper(this, &GameApplication::onInviteReceived));
        network->removeEventListener(kPlayerLeftEvent, FunctorWrapper(this, &GameApplication::onPlayerLeft));
    }
    if (IStore* store = subscribedStore) {
        store->removeEventListener(kPurchaseCompleteEvent, FunctorWrapper(this, &GameApplication::onPurchaseComplete));
        store->removeEventListener(kPurchasesRestoredEvent,
                                   FunctorWrapper(this, &GameApplication::onPurchasesRestored));
        store->removeEventListener(kPurchasesRestoreFailedEvent,
                                   FunctorWrapper(this, &GameApplication::onPurchasesRestoreFailed));
    }
    subscribedNetwork = nullptr;
    subscribedStore = nullptr;
}

// Prepares the layers only when the next screen is the main menu; any other screen goes straight
// to the base class.
void GameApplication::enterScreen()
{
    if (getNextScreen() == ScreenMainMenu) {
        if (contentLoaded) {
            setLayers(new MainMenu(-1), nullptr);
        } else {
            // Until the content is loaded the menu is not built; the loading window stands in with
            // no layers set.
            showOpeningLoadingWindow();
            setLayers(nullptr, nullptr);
        }
    }
    VelmarApplication::enterScreen();
}

// Opens the pause window only during a game that is not already paused and has controls to show
// it.
void GameApplication::onInterrupt()
{
    if (getState() != ScreenGame || areBehaviorsPaused() || currentControls == nullptr)
        return;
    currentControls->showPauseWindow();
}

void GameApplication::onQuit()
{
    VelmarApplication::onQuit();
}

void GameApplication::onMinimize()
{
    VelmarApplication::onMinimize();
}

void GameApplication::onMaximize()
{
    VelmarApplication::onMaximize();
}

void GameApplication::onMatchPrepare(Event*) {}

void GameApplication::onMatchStart(Event*) {}

void GameApplication::onMatchData(Event*) {}

// The generic reaction speaks up only on the game screen and not while a screen change is running.
// Reasons other than the two tested pass without an alert.
void GameApplication::onMatchDisconnect(Event* event)
{
    if (getState() != ScreenGame || isScreenTransitionRunning())
        return;
    const int32_t reason = intValue(event, "reason", 0);
    if (reason == kReasonTimedOut)
        showAlert(kTimedOutText);
    else if (reason == kReasonOthersLeft)
        showAlert(kMatchedPlayerLeftText);
}

// Accepting is put off by kInviteAcceptDelay instead of being done inside the network's event
// call.
void GameApplication::onInviteReceived(Event*)
{
    scheduleCall(FunctorWrapper(this, &GameApplication::acceptInvite), nullptr, kInviteAcceptDelay);
}

void GameApplication::acceptInvite()
{
    // The network is looked up when the delayed call runs, so an invitation is accepted on the
    // network that is current then.
    currentGameNetwork->acceptInvite();
}

void GameApplication::onPlayerGroup(Event*) {}

void GameApplication::onPlayerLeft(Event* event)
{
    (void)intValue(event, "playerId", 0);
}

void GameApplication::onPurchaseComplete(Event*) {}

void GameApplication::onPurchasesRestored(Event*)
{
    showAlert(kRestoredText);
}

// The store's own error text is preferred: "no connection" is shown as "Error: no connection". The
// fixed explanation appears only when the event brings no text.
void GameApplication::onPurchasesRestoreFailed(Event* event)
{
    const std::string error = stringValue(event, "error");
    showAlert(error.empty() ? std::string(kRestoreFailedText) : "Error: " + error);
}

// ---- the game's own handlers ---------------------------------------------------

void Application::onMatchPrepare(Event*)
{
    selectFrameRate();
}

// Starts the game once the match is on. A launched session game is tried first and a launched
// online game only if that returns false. If either starts, the map vote is skipped; otherwise a
// new game begins in the current mode and the menu, if there is one, moves to the vote. On both
// paths the modifications message goes out after the game has been started.
void Application::onMatchStart(Event*)
{
    // The time budget is spent by the turn loop in update, so the match begins with a full one.
    refillTurnTimeBudget();
    if (startLaunchedSessionGame() || startLaunchedOnlineGame()) {
        sendGameMessage(TurnMessageModifications, true);
        return;
    }
    startNewGame(gameState.gameMode);
    sendGameMessage(TurnMessageModifications, true);
    if (currentMainMenu != nullptr)
        currentMainMenu->setState(MainMenu::kMapVote);
}

// Hands network data on to the game; an event of any other type is ignored.
void Application::onMatchData(Event* event)
{
    if (auto* data = dynamic_cast<DataEvent*>(event))
        receiveGameMessage(data);
}

// Chooses the alert, then cleans up according to the screen. The clean-up does not depend on the
// alert: a disconnect for an unlisted reason shows no text but still marks the dropped players or
// leaves the pre-game menu.
void Application::onMatchDisconnect(Event* event)
{
    selectFrameRate();
    refillTurnTimeBudget();
    const int32_t reason = intValue(event, "reason", 0);
    const char* text = nullptr;
    // Checked first, so a game already out of sync gets this text even when the event reports a
    // timeout.
    if (reason == kReasonOutOfSync || isOutOfSync())
        text = kOutOfSyncText;
    else if (reason == kReasonTimedOut)
        text = kTimedOutText;
    else if (reason == kReasonOthersLeft)
        text = kAllPlayersLeftText;
    if (text != nullptr) {
        showAlert(text);
        reportLocalSession(std::string("alert: ") + text);
    }
    // A running game stays on its screen; only the players who dropped are marked.
    if (getState() == ScreenGame) {
        markDroppedPlayers();
        return;
    }
    // The pre-game sub-screens depend on the match that has just ended, so the menu goes back to
    // the saved games. Other sub-screens are left as they are.
    if (currentMainMenu != nullptr && currentMainMenu->isPreGameSubScreen())
        currentMainMenu->setState(MainMenu::kSavedGames);
}

// Handles an invitation to a co-op or arena group; other modes are ignored, and so is an event
// without a group unless -1 is one of the two. On the main menu the game is set up at once. From
// any other screen the request is stored in the pending fields and the main menu is opened.
void Application::onPlayerGroup(Event* event)
{
    const int32_t group = intValue(event, "playerGroup", -1);
    if (group != GameModeCoOp && group != GameModeArena)
        return;
    if (getState() == ScreenMainMenu) {
        if (currentMainMenu == nullptr)
            return;
        // The old game is reset before the new one starts, so the order of these two calls
        // matters.
        resetGame(true);
        startNewGame(group);
        if (currentMainMenu->getState() != MainMenu::kSavedGames) {
            // Set before the state change, so the flag is already there when the saved games
            // screen is entered. If that screen is showing already, neither the flag nor the state
            // is touched.
            acceptInvitationPending = true;
            currentMainMenu->setState(MainMenu::kSavedGames);
        }
        return;
    }
    // All three pending values are in place before setState, since the change of screen may read
    // them.
    acceptInvitationPending = true;
    pendingMainMenuScreen = kSavedGamesSubScreen;
    pendingGameMode = group;
    setState(ScreenMainMenu);
}

// Shows the name with the suffix for two seconds, as in "Sam has been disconnected." The message
// needs a top layer, but the players are marked with or without one.
void Application::onPlayerLeft(Event* event)
{
    refillTurnTimeBudget();
    if (TopLayer* top = getTopLayer())
        top->showMessage(stringValue(event, "name") + kPlayerLeftSuffix, 0, kPlayerLeftSeconds, top->defaultMessageMode);
    markDroppedPlayers();
}
