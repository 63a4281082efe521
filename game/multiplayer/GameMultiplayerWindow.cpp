/*
 * Runs the multiplayer lobby as a state machine inside one window. setState() shows the controls
 * of a page, makes the network calls it needs and fills the player list, while buttons, timers and
 * network events enter through handlers that check the current state or lobby mode before moving
 * on. opened() starts listening to the network before it picks the first page, and the leaving
 * state stops the timers and the listening. The chosen invitees, player count and selected server
 * outlive a page change, so the online pages share them. A search can go on with the window
 * hidden; hiddenWhileMatching marks that and keeps the closing code from ending it.
 */
#include "game/multiplayer/GameMultiplayerWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IReachability.h"

namespace {

constexpr float kBaseWidth = 400.0f;
constexpr float kBaseHeight = 300.0f;
constexpr float kButtonWidth = 100.0f;
constexpr float kButtonHeight = 30.0f;
constexpr float kSmallButtonWidth = 30.0f;
constexpr float kRowHeight = 40.0f;
constexpr float kRowButtonSize = 30.0f;
constexpr float kRowButtonInset = 5.0f;
constexpr int32_t kRowFontSize = 8;
constexpr int32_t kRowButtonFontSize = 6;
constexpr int32_t kBlue = 0x0000FF;
constexpr int32_t kGreen = 0x008800;
constexpr int32_t kRed = 0x880000;
constexpr int32_t kRowRed = 0xFF0000;
constexpr int32_t kRowGreen = 0x00FF00;
constexpr int32_t kRevealRate = 60;
// An automatch try is cancelled after 20 seconds and the next one starts 3 seconds later, at 23.
constexpr float kAutomatchSeconds = 20.0f;
constexpr float kRestartDelay = 3.0f;
constexpr float kScrollSeconds = 0.25f;
constexpr float kMessageSeconds = 2.0f;
constexpr int32_t kGoodColour = 0x66FF66;
constexpr int32_t kFairColour = 0xFFFF66;
constexpr int32_t kPoorColour = 0xFF6666;

// The key under which the "Connecting..." alert is shown, looked up and closed; these calls must
// all use the same one.
constexpr char kWaitingAlert[] = "waitingToConnectAlert";
// setStatusText() compares its argument with this text to add the server's name, so callers have
// to pass this constant and not a wording of their own.
constexpr char kAutomatching[] = "Automatching...";

// Looked up afresh at each call, so the result can change when currentGameNetwork does. For that
// reason listenToNetwork() and the invitation listener keep references of their own.
IGameNetwork* network()
{
    return currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
}

// Pages hide a control by alpha and touch, and leave it in the tree. Touch has to go as well, or
// an invisible button could still be pressed. Other code reads alpha 0 as "not on this page", as
// setStartEnabled() does.
void showNode(DisplayObject* node, bool on)
{
    if (node == nullptr)
        return;
    // A pulsing status line would bring itself back.
    stopAnimationsOfField(node, &node->alpha, true);
    node->alpha = on ? 1.0f : 0.0f;
    node->setTouchEnabled(on);
    appendCumulativeInvalidated(node);
}

// A null event, an event without data and a missing key all give an empty string, so callers can't
// tell these from an empty value.
std::string eventString(Event* event, const char* key)
{
    if (event == nullptr || !event->isDataEvent())
        return {};
    auto* data = static_cast<DataEvent*>(event);
    auto found = data->stringValues.find(key);
    return found == data->stringValues.end() ? std::string() : found->second;
}

int32_t eventInt(Event* event, const char* key, int32_t fallback)
{
    if (event == nullptr || !event->isDataEvent())
        return fallback;
    auto* data = static_cast<DataEvent*>(event);
    auto found = data->intValues.find(key);
    return found == data->intValues.end() ? fallback : found->second;
}

// The object an event came from: a row button or a row.
Object* eventSource(Event* event)
{
    if (event == nullptr || event->target == nullptr)
        return nullptr;
    return static_cast<Object*>(static_cast<EventDispatcher*>(event->target));
}

// Whether the top layer shows the alert or question of that name.
bool isAlertOpen(const std::string& name)
{
    AlertWindow* alert = topLayer != nullptr ? topLayer->findAlertNamed(name) : nullptr;
    return alert != nullptr && alert->isOpen();
}

std::string lowerCase(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

LabelButton* makeBaseButton(const std::string& caption, int32_t colour, float width)
{
    auto* button = new LabelButton();
    button->setPartColor(kPartBackground, colour, width, kButtonHeight);
    button->setPartText(kPartLabel, caption);
    button->setSize(width, kButtonHeight);
    return button;
}

}  // namespace

// All controls are created once, here, and live as long as the window. The pages differ only in
// which of them setPage() shows, so a new control must also be added to the list it hides first.
GameMultiplayerWindow::GameMultiplayerWindow()
{
    className = "GameMultiplayerWindow";
    modalType = kModalType;

    statusText = new TextField();
    statusText->setShadow(0x000000, 0.6f, 1.0f, -1.0f);
    addChild(statusText);

    globalTab = makeBaseButton("Global", kBlue, kButtonWidth);
    localTab = makeBaseButton("Local", kBlue, kButtonWidth);
    newGameButton = makeBaseButton("New Game", kBlue, kButtonWidth);
    startButton = makeBaseButton("Start", kGreen, kButtonWidth);
    customButton = makeBaseButton("Custom", kGreen, kButtonWidth);
    cancelButton = makeBaseButton("Cancel", kGreen, kButtonWidth);
    addPlayerButton = makeBaseButton("+", kGreen, kSmallButtonWidth);
    removePlayerButton = makeBaseButton("-", kRed, kSmallButtonWidth);
    globalTab->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onTabPressed));
    localTab->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onTabPressed));
    newGameButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onNewGamePressed));
    startButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onStartPressed));
    customButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::showCustomGames));
    cancelButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onCancelPressed));
    addPlayerButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::addPlayerSlot));
    removePlayerButton->addEventListener(kButtonClick,
                                         FunctorWrapper(this, &GameMultiplayerWindow::removePlayerSlot));
    for (LabelButton* button : {globalTab, localTab, newGameButton, startButton, customButton, cancelButton,
                                addPlayerButton, removePlayerButton})
        addChild(button);

    globalCaption = new TextField();
    globalCaption->setText("Play with people all around the world!");
    localCaption = new TextField();
    localCaption->setText(network()->getLocalPlayDescription());
    addChild(globalCaption);
    addChild(localCaption);

    playerList = new List(0, kBaseWidth, kBaseHeight - 100.0f);
    addChild(playerList);

    // Base layout: tabs and captions from the top left, the button line at
    // the bottom, the list under it and the status line under the list.
    setSize(kBaseWidth, kBaseHeight);
    globalCaption->setPosition(10.0f, kBaseHeight - 20.0f, 0.0f);
    globalTab->setPosition(10.0f, kBaseHeight - 60.0f, 0.0f);
    localCaption->setPosition(10.0f, kBaseHeight - 90.0f, 0.0f);
    localTab->setPosition(10.0f, kBaseHeight - 130.0f, 0.0f);
    // These three share one spot, so a page may show only one of them at a time. In a custom game
    // refreshPlayerRows() keeps to this by showing Cancel only while Start is hidden.
    for (LabelButton* button : {newGameButton, startButton, cancelButton})
        button->setPosition(10.0f, 10.0f, 0.0f);
    customButton->setPosition(kBaseWidth - 10.0f - kButtonWidth, 10.0f, 0.0f);
    addPlayerButton->setPosition(10.0f + kButtonWidth + 5.0f, 10.0f, 0.0f);
    // The plus button covers x 115 to 145, so the minus button starts at 150, after a gap of 5.
    removePlayerButton->setPosition(10.0f + kButtonWidth + 10.0f + kSmallButtonWidth, 10.0f, 0.0f);
    playerList->setPosition(0.0f, 80.0f, 0.0f);
    statusText->setPosition(10.0f, 50.0f, 0.0f);

    appName = applicationName;
    // This listener is separate from those of listenToNetwork() and lasts until the window is
    // destroyed. An accepted invitation can therefore reach a closed lobby and open it.
    setObjectReference(&inviteNetwork, network());
    inviteNetwork->addEventListener(kGNInviteAccepted, FunctorWrapper(this, &GameMultiplayerWindow::onInviteAccepted));
}

// Timers and listeners hold a pointer to this window, so they are removed before it goes; a later
// call would otherwise reach a destroyed object.
GameMultiplayerWindow::~GameMultiplayerWindow()
{
    cancelTimers(true, true, true);
    listenToNetwork(false);
    if (inviteNetwork != nullptr)
        inviteNetwork->removeListenersOfObject(this);
    if (nameInput != nullptr)
        nameInput->removeListenersOfObject(this);
}

// ---- small helpers ----

void GameMultiplayerWindow::showAlert(const std::string& text)
{
    if (topLayer != nullptr)
        topLayer->showAlert(text, false, -1);
}

// The timers form three groups: the cancel and restart pair of automatching, the local refresh,
// and the connection timeout. The pair is cancelled together, because a restart left alone would
// begin a new search after the player had stopped.
void GameMultiplayerWindow::cancelTimers(bool automatch, bool local, bool connect)
{
    if (automatch) {
        cancelScheduledCall(FunctorWrapper(this, &GameMultiplayerWindow::cancelOnlineMatch), -1);
        cancelScheduledCall(FunctorWrapper(this, &GameMultiplayerWindow::restartAutomatch), -1);
    }
    if (local)
        cancelScheduledCall(FunctorWrapper(this, &GameMultiplayerWindow::refreshLocalState), -1);
    if (connect)
        cancelScheduledCall(FunctorWrapper(this, &GameMultiplayerWindow::onConnectTimeout), -1);
}

// Former listeners are removed first, so calling this twice with true doesn't register a handler
// twice. They are removed from the stored network, which may differ from what network() returns by
// now.
void GameMultiplayerWindow::listenToNetwork(bool on)
{
    if (listenedNetwork != nullptr) {
        for (int32_t type : listenedEvents())
            listenedNetwork->removeEventListener(type, handlerFor(type));
        setObjectReference(&listenedNetwork, static_cast<IGameNetwork*>(nullptr));
    }
    if (!on)
        return;
    setObjectReference(&listenedNetwork, network());
    for (int32_t type : listenedEvents())
        listenedNetwork->addEventListener(type, handlerFor(type));
}

// The same list serves for adding and removing, so the two can't drift apart. A type added here
// needs its own case in handlerFor(), or it ends up in onMatchReady().
const std::vector<int32_t>& GameMultiplayerWindow::listenedEvents()
{
    static const std::vector<int32_t> types = {
        kGNPlayersLoaded, kGNFriendsFailed, kGNGameStarting, kGNServerFoundOrLost, kGNPeersChanged,
        kGNConnectedToHost, 28, kGNMatchConnecting, kGNMatchConnected, kGNHandshakeNoMatch,
        kGNSessionEndedBeforeGame, kGNPlayerLeftBeforeGame, kGNInviteeAnswered, kGNWaitingForInvitees,
        kGNServiceError, kGNPlayersChanged, kGNCloudEvent, kGNMatchReady};
    return types;
}

// Builds the handler from the type each time, without storing it. A type must give the same
// handler on every call, or the removal in listenToNetwork() wouldn't match what was added.
// Changes of peers and of players share onPeerRequest(), which tells them apart by the event's
// type.
FunctorWrapper GameMultiplayerWindow::handlerFor(int32_t type)
{
    switch (type) {
    case kGNPlayersLoaded:
        return FunctorWrapper(this, &GameMultiplayerWindow::onFriendsLoaded);
    case kGNFriendsFailed:
        return FunctorWrapper(this, &GameMultiplayerWindow::onFriendsFailed);
    case kGNGameStarting:
        return FunctorWrapper(this, &GameMultiplayerWindow::onGameStarting);
    case kGNServerFoundOrLost:
        return FunctorWrapper(this, &GameMultiplayerWindow::onServerListChanged);
    case kGNPeersChanged:
    case kGNPlayersChanged:
        return FunctorWrapper(this, &GameMultiplayerWindow::onPeerRequest);
    case kGNConnectedToHost:
        return FunctorWrapper(this, &GameMultiplayerWindow::onPeerConnectedEvent);
    case 28:
        return FunctorWrapper(this, &GameMultiplayerWindow::onPeerConnectionFailed);
    case kGNMatchConnecting:
        return FunctorWrapper(this, &GameMultiplayerWindow::onConnectingToMatch);
    case kGNMatchConnected:
        return FunctorWrapper(this, &GameMultiplayerWindow::onConnectionQuality);
    case kGNHandshakeNoMatch:
        return FunctorWrapper(this, &GameMultiplayerWindow::onAutomatchRetry);
    case kGNSessionEndedBeforeGame:
        return FunctorWrapper(this, &GameMultiplayerWindow::onSessionEnded);
    case kGNPlayerLeftBeforeGame:
        return FunctorWrapper(this, &GameMultiplayerWindow::onPlayerRemoved);
    case kGNInviteeAnswered:
        return FunctorWrapper(this, &GameMultiplayerWindow::onInviteResponse);
    case kGNWaitingForInvitees:
        return FunctorWrapper(this, &GameMultiplayerWindow::onWaitingForInvitees);
    case kGNServiceError:
        return FunctorWrapper(this, &GameMultiplayerWindow::onMatchError);
    case kGNCloudEvent:
        return FunctorWrapper(this, &GameMultiplayerWindow::onConnectFailed);
    default:
        return FunctorWrapper(this, &GameMultiplayerWindow::onMatchReady);
    }
}

// The index and id are stored on the row so that click handlers can read them from the event's
// source without searching the list. addRowButton() copies them, so a row has to be tagged before
// it gets a button.
void GameMultiplayerWindow::tagRow(DisplayObject* row, const std::string& id, int32_t index)
{
    row->name = id;
    row->addIntProperty(kRowIndexTag, index, true);
    row->addStringProperty(kRowIdTag, id, true);
}

void GameMultiplayerWindow::addRow(DisplayObject* row)
{
    if (row != nullptr)
        playerList->addItem(row, true);
}

bool GameMultiplayerWindow::hasInvitationMatch()
{
    return network()->inviteMatch;
}

// ---- window protocol ----

void GameMultiplayerWindow::onOpen()
{
    if (quickMatch)
        focusEnabled = false;
    Window::onOpen();
}

// The order matters: a search left running by an earlier visit is closed off first, then the
// limits and flags are reset, then listening starts, and only then is the first page entered. A
// page may hide the window at once, so isOpen() is tested again after such steps.
void GameMultiplayerWindow::opened()
{
    Window::opened();
    closeIfDone();
    IGameNetwork* net = network();
    if (!net->allowsMoreThanTwoPlayers()) {
        minPlayers = 2;
        maxPlayers = 2;
    }
    lobbyMode = kLobbyNone;
    connectingServer.clear();
    gameStarting = false;
    endedBySelf = false;
    // A default of 0 means the maximum. onInviteAccepted() sets the default for the length of its
    // show() call to open the lobby with the minimum instead.
    playerCount = defaultPlayerCount != 0 ? defaultPlayerCount : maxPlayers;
    net->setMaxLocalPlayers(maxPlayers);
    // Listening first: a page that hides the lobby at once (not signed in)
    // then leaves it through state 7, which stops the listening again.
    listenToNetwork(true);
    if (topLayer != nullptr)
        topLayer->setAlertText(kWaitingAlert, "Connecting...");
    setState(net->isOnlineSupported() ? kLobbyTabs : kLobbyOnlineChoice);
    statusText->finishReveal();
    if (!isOpen())
        return;
    // A quick match passes through the online page without waiting for a press: that page reads
    // the server key, the search starts, and the lobby closes with the search still running. Each
    // step may hide the window, for instance when a search is refused, so the next one runs only
    // while it is open.
    if (quickMatch) {
        if (!net->isLoggedIn(true)) {
            hide(true);
            return;
        }
        setState(kLobbyOnlineChoice);
        if (isOpen())
            startAutomatch();
        if (isOpen())
            closeLobby();
    }
}

void GameMultiplayerWindow::closed()
{
    Window::closed();
    handleClosing();
}

// There are three ways out. If a game is starting, the lobby leaves without cancelling the session
// itself. If the window was hidden on purpose during matching, nothing is stopped, so timers and
// listeners go on. Otherwise the session is ended, unless a game is already running, and the lobby
// leaves.
void GameMultiplayerWindow::handleClosing()
{
    if (gameStarting) {
        hiddenWhileMatching = false;
        setState(kLobbyLeaving);
    } else if (!hiddenWhileMatching) {
        if (!network()->isInGame())
            network()->endSession(kEndCancelled);
        setState(kLobbyLeaving);
    }
    if (nameInput != nullptr) {
        InputTextFieldWindow* input = nameInput;
        // The listeners go before the input is hidden, so that its closing doesn't call
        // onNameInputClosed() and change the page of a lobby that is closing itself.
        input->removeListenersOfObject(this);
        setObjectReference(&nameInput, static_cast<InputTextFieldWindow*>(nullptr));
        input->hide(true);
    }
}

void GameMultiplayerWindow::hide(bool animated)
{
    // Hidden while matching, the lobby has no animation to run: the closing
    // handling runs now, and matchmaking goes on behind it.
    if (!isOpen() && !isOpening() && hiddenWhileMatching) {
        handleClosing();
        return;
    }
    Window::hide(animated);
}

void GameMultiplayerWindow::closeLobby()
{
    // Set before hide(), because handleClosing() reads it to decide whether the session ends with
    // the window.
    hiddenWhileMatching = true;
    hide(true);
}

// A lobby hidden during matching still has its timers, invitations and listeners. Entering the
// leaving state drops them before the window is used again.
void GameMultiplayerWindow::closeIfDone()
{
    if (hiddenWhileMatching)
        setState(kLobbyLeaving);
    hiddenWhileMatching = false;
}

bool GameMultiplayerWindow::isDone()
{
    return hiddenWhileMatching;
}

// ---- the state machine ----

bool GameMultiplayerWindow::setState(int16_t newState)
{
    // The state is recorded before anything else, because the row builders and isHostView() called
    // below ask getState() for the page they are drawing.
    Window::setState(newState);
    IGameNetwork* net = network();
    // Leaving keeps the last page's controls as they are, so the page doesn't change under a
    // closing window.
    if (newState != kLobbyLeaving)
        setPage(newState);
    playerList->scrollToY(0.0f, 0.0f);
    // The connection word of a starting match may have been coloured, and the next status text
    // must not inherit that.
    statusText->disableCharColors();
    getFocusManager().clear();
    // This is a range test on the numbers of the states, so their order counts: a state placed
    // between these two is treated as online, and onSessionEnded() then handles its session that
    // way.
    if (newState >= kLobbyOnlineChoice && newState <= kLobbyCustomGame)
        lobbyMode = kLobbyOnline;
    switch (newState) {
    case kLobbyTabs:
        cancelTimers(true, true, false);
        getFocusManager().addComponent(globalTab, 0, 0);
        getFocusManager().addComponent(localTab, 0, 1);
        break;
    case kLobbyPeerSearching:
    case kLobbyWifiSearching:
        setStatusText("Join a game:");
        setStartEnabled(false);
        // If a local session is already running, starting another one ends it. The flag makes
        // onSessionEnded() swallow that one event, so the player isn't sent to another page by it.
        endedBySelf = net->isInLocalSession();
        lobbyMode = newState == kLobbyPeerSearching ? kLobbyLocalPeer : kLobbyLocalWifi;
        net->setMatchGroup(playerGroup);
        if (newState == kLobbyPeerSearching)
            net->startPeerLocalGame(getLocalPlayerName(), getLocalSessionId());
        else
            net->joinLocalGame(getLocalPlayerName(), getLocalSessionId());
        refreshServerRows();
        break;
    case kLobbyHostStarting:
    case kLobbyHosting:
        setStatusText("Waiting for players...");
        setStartEnabled(true);
        // Only the first of the two states starts a session. Hosting is entered after a peer was
        // accepted, when the session already exists, and needs just the rows.
        if (newState == kLobbyHostStarting) {
            net->setMatchGroup(playerGroup);
            endedBySelf = net->isInLocalSession();
            net->hostLocalGame(getLocalPlayerName(), getLocalSessionId());
        }
        // The local player is entered among the peers so that the host gets a row of its own and
        // is counted against minPlayers in refreshLocalRows().
        if (net->localPlayer != nullptr)
            net->connectedPeers[net->localPlayer->playerId] = getRowPlayerName(net->localPlayer);
        // This also settles the Start button, which was enabled above: it stays so only if enough
        // peers are connected.
        refreshLocalRows();
        break;
    case kLobbyJoinedWifi:
    case kLobbyJoinedPeer:
        setStatusText("Waiting for players...");
        connectingServer.clear();
        setStartEnabled(false);
        refreshLocalRows();
        break;
    case kLobbyLeaving:
        lobbyMode = kLobbyNone;
        cancelTimers(true, true, true);
        if (!net->isInSession())
            net->endSession(kEndCancelled);
        net->cancelInvites();
        net->clearPendingInvite();
        chosenInvitees.clear();
        // Stops only the lobby's own listeners; the one for accepted invitations stays on
        // inviteNetwork.
        listenToNetwork(false);
        break;
    case kLobbyOnlineChoice:
        setStatusText(net->supportsInvites() ? "Invite players or automatch:"
                                             : "Start automatching or create/join a custom game:");
        // A working copy: the server button changes only selectedServer, and the network gets the
        // key when a search or custom game starts. Coming back to this page therefore drops a
        // choice that was never used.
        selectedServer = net->getServerKey();
        cancelTimers(true, false, false);
        setStartEnabled(true);
        refreshPlayerRows();
        if (!net->isLoggedIn(true)) {
            showAlert("You must be logged into " + net->getServiceName() + ".");
            hide(true);
            break;
        }
        if (!systemAtLeast6) {
            showAlert("You must update to at least iOS 6.0 to play globally.");
            hide(true);
            break;
        }
        // Asked for both groups while the player is still choosing, because startAutomatch() reads
        // the activity to decide between them.
        net->queryGroupActivity(playerGroup, getLevelThreshold(0));
        net->queryGroupActivity(altPlayerGroup, getLevelThreshold(0));
        getFocusManager().addComponent(playerList, 0, 0);
        if (maxPlayers != minPlayers) {
            getFocusManager().addComponent(addPlayerButton, 1, 1);
            getFocusManager().addComponent(removePlayerButton, 2, 1);
        }
        getFocusManager().addComponent(startButton, 0, 1);
        break;
    case kLobbyAutomatching:
        setStatusText(kAutomatching);
        if (closeWhileMatching)
            closeLobby();
        break;
    case kLobbyChoosingFriend:
        // Friends loaded earlier are listed at once, while loadFriends() asks again;
        // onFriendsLoaded() redraws the list when the answer comes.
        setStatusText(net->invitees.empty() ? "Loading friends..." : "Choose a friend to invite:");
        net->loadFriends();
        refreshFriendRows();
        getFocusManager().addComponent(cancelButton, 0, 1);
        break;
    case kLobbyWaitingInvitees:
        setStatusText("Waiting for players...");
        refreshPlayerRows();
        if (closeWhileMatching)
            closeLobby();
        getFocusManager().addComponent(cancelButton, 0, 1);
        break;
    case kLobbyFindingInvite:
        setStatusText("Finding match...");
        break;
    case kLobbyCustomName:
        setStatusText("Start a custom game for friends:");
        // The name is cleared before asking, so closing the input without a text leaves it empty,
        // and onNameInputClosed() takes that as a reason to go back to the online page.
        gameName.clear();
        askGameName();
        setStartEnabled(true);
        break;
    case kLobbyCustomGame:
        setStatusText("Connecting...");
        break;
    default:
        break;
    }
    // The pages with a list and one main button keep both in the grid.
    switch (newState) {
    case kLobbyPeerSearching:
    case kLobbyWifiSearching:
    case kLobbyHostStarting:
    case kLobbyHosting:
    case kLobbyChoosingFriend: {
        getFocusManager().addComponent(playerList, 0, 0);
        LabelButton* main = newState == kLobbyWifiSearching    ? newGameButton
                            : newState == kLobbyChoosingFriend ? cancelButton
                                                               : startButton;
        getFocusManager().addComponent(main, 0, 1);
        break;
    }
    default:
        break;
    }
    return true;
}

// Starts from a fixed base, with list and status line visible and all else hidden, then adds what
// the page needs. Nothing of the former page has to be known, so pages can follow each other in
// any order. showNode() also stops a pulse left on the status line.
void GameMultiplayerWindow::setPage(int16_t state)
{
    showNode(playerList, true);
    showNode(statusText, true);
    for (DisplayObject* node : std::initializer_list<DisplayObject*>{
             newGameButton, startButton, customButton, cancelButton, addPlayerButton, removePlayerButton, globalTab,
             localTab, globalCaption, localCaption, closeButton})
        showNode(node, false);
    switch (state) {
    case kLobbyTabs:
        for (DisplayObject* node : std::initializer_list<DisplayObject*>{closeButton, globalCaption, localCaption,
                                                                         globalTab, localTab})
            showNode(node, true);
        showNode(playerList, false);
        showNode(statusText, false);
        break;
    case kLobbyWifiSearching:
        showNode(newGameButton, true);
        break;
    case kLobbyHostStarting:
    case kLobbyHosting:
    case kLobbyCustomName:
        showNode(startButton, true);
        break;
    case kLobbyOnlineChoice:
        // With equal limits the number of players can't change, so both buttons stay hidden.
        showNode(addPlayerButton, maxPlayers != minPlayers);
        showNode(removePlayerButton, maxPlayers != minPlayers);
        showNode(startButton, true);
        showNode(customButton, network()->supportsCustomGames());
        break;
    case kLobbyAutomatching:
    case kLobbyChoosingFriend:
    case kLobbyWaitingInvitees:
    case kLobbyCustomGame:
        showNode(cancelButton, true);
        break;
    default:
        break;
    }
}

void GameMultiplayerWindow::setStartEnabled(bool enabled)
{
    startButton->setEnabled(enabled);
    // Alpha 0 means that the page hides the button, and enabling it must not bring it back. A
    // visible button gets 1 or, disabled, 0.5. A caller that wants it shown has to call showNode()
    // before this.
    startButton->alpha = startButton->alpha > 0.0f ? (enabled ? 1.0f : 0.5f) : 0.0f;
    startEnabled = enabled;
    appendCumulativeInvalidated(startButton);
}

void GameMultiplayerWindow::setStatusText(const std::string& text)
{
    std::string shown = text;
    if (text == kAutomatching && !selectedServer.empty())
        shown = "Automatching on '" + network()->getServerName(selectedServer) + "' server...";
    // With the lobby hidden, the status appears as a short message. It is compared with the text
    // shown last, so a search that restarts with the same words doesn't repeat the message every
    // 23 seconds.
    if (hiddenWhileMatching && shown != statusText->getText())
        showMessage(shown, 0, kMessageSeconds);
    status = shown;
    statusText->setText(shown);
    statusText->startReveal(kRevealRate, 0.0f);
    // A page without a status line has it at alpha 0, and the tweens below would make it visible.
    if (statusText->alpha <= 0.0f)
        return;
    // Only a text that ends in "..." pulses, as a sign that something is still going on.
    // "Automatching..." has 15 characters with the dots at 12, and 12 + 3 = 15. Other texts fade
    // in once within a quarter of a second.
    const size_t dots = shown.find("...");
    if (dots != std::string::npos && dots + 3 == shown.size()) {
        statusText->alpha = 1.0f;
        if (Animation* pulse = tweenAlpha(statusText, 0, &statusText->alpha, true, 1.0f, 0.7f, 0.0f))
            pulse->setRepeatFrom(0, -1, 1.0f, 1.0f, 0.0f);
    } else {
        tweenAlpha(statusText, 0, &statusText->alpha, true, 0.25f, 1.0f, 0.0f);
    }
}

// ---- buttons ----

void GameMultiplayerWindow::onTabPressed(Event* event)
{
    if (getState() != kLobbyTabs)
        return;
    // Both tabs share this handler, so the source decides. Local play prefers Wi-Fi and turns to
    // Bluetooth only when Wi-Fi isn't available.
    Object* source = eventSource(event);
    IGameNetwork* net = network();
    if (source == globalTab) {
        IReachability* reach = currentReachability != nullptr ? currentReachability : getDefaultReachability();
        if (!reach->isInternetReachable())
            showAlert("You don't have an internet connection!");
        else
            setState(kLobbyOnlineChoice);
    } else if (source == localTab) {
        if (net->isLocalWifiAvailable())
            setState(kLobbyWifiSearching);
        else if (net->isBluetoothAvailable())
            setState(kLobbyPeerSearching);
        else
            showAlert(net->getUnavailableMessage());
    }
}

void GameMultiplayerWindow::onNewGamePressed(Event*)
{
    setState(kLobbyHostStarting);
}

void GameMultiplayerWindow::showCustomGames(Event*)
{
    setState(kLobbyCustomName);
}

// One button with a meaning for each page. On the online page, chosen invitees decide between
// sending invitations and an open search. In a custom game the host begins the handshake, and the
// button is disabled at once so that a second press can't begin it again. The remaining pages with
// a Start button host a local game.
void GameMultiplayerWindow::onStartPressed(Event*)
{
    IGameNetwork* net = network();
    switch (getState()) {
    case kLobbyCustomName:
        joinCustomGame();
        break;
    case kLobbyOnlineChoice:
        if (!chosenInvitees.empty())
            sendInvitations();
        else
            startAutomatch();
        break;
    case kLobbyCustomGame:
        net->beginHandshake(false);
        setStartEnabled(false);
        setStatusText("Starting match...");
        break;
    default:
        net->startLocalGame();
        break;
    }
}

// In an online match the end is marked as the player's own doing, so onSessionEnded() raises no
// alert for it. The state then decides where to go. onInviteResponse() also calls this without an
// event, once no invited player is left.
void GameMultiplayerWindow::onCancelPressed(Event*)
{
    IGameNetwork* net = network();
    if (net->isInOnlineMatch()) {
        endedBySelf = true;
        net->endSession(kEndCancelled);
    } else {
        cancelOnlineMatch();
    }
    switch (getState()) {
    case kLobbyJoinedWifi:
    case kLobbyJoinedPeer:
        setState(kLobbyPeerSearching);
        break;
    case kLobbyWaitingInvitees:
        net->cancelInvites();
        setState(kLobbyOnlineChoice);
        break;
    case kLobbyAutomatching:
    case kLobbyChoosingFriend:
    case kLobbyCustomName:
    case kLobbyCustomGame:
        setState(kLobbyOnlineChoice);
        break;
    default:
        break;
    }
}

void GameMultiplayerWindow::addPlayerSlot(Event* event)
{
    if (getState() != kLobbyOnlineChoice)
        return;
    // A null event means a call from code and skips the limit; a press obeys it. In games played
    // in pairs the step is two, which keeps an even count even.
    if (playerCount < maxPlayers || event == nullptr) {
        playerCount += playersInPairs ? 2 : 1;
        refreshPlayerRows();
        playerList->scrollToItemIndex(playerList->getItemCount() - 1, 0, kScrollSeconds);
    } else if (topLayer != nullptr) {
        topLayer->showAlertMessage("You can't add any more players to this game.", -1);
    }
}

void GameMultiplayerWindow::removePlayerSlot(Event* event)
{
    if (getState() != kLobbyOnlineChoice)
        return;
    if (playerCount > minPlayers || event == nullptr) {
        playerCount -= playersInPairs ? 2 : 1;
        // The local player takes one place, so at most playerCount - 1 invitees fit: going from 4
        // players to 3 leaves room for two. Surplus ones are taken from the end of the set, which
        // is ordered by id, so it isn't necessarily the friend chosen last who goes.
        while (!chosenInvitees.empty() && static_cast<int32_t>(chosenInvitees.size()) > playerCount - 1)
            chosenInvitees.erase(std::prev(chosenInvitees.end()));
        refreshPlayerRows();
    } else if (topLayer != nullptr) {
        topLayer->showAlertMessage("You can't remove any more players from this game.", -1);
    }
}

// ---- automatch ----

void GameMultiplayerWindow::startAutomatch()
{
    IGameNetwork* net = network();
    matchLevel = 0;
    automatchRetries = 0;
    int32_t group = playerGroup;
    // A negative altPlayerGroup means there is no second group. Otherwise the second one is
    // searched when the main group's activity is 4 or less; from 5 on the main group is kept.
    if (altPlayerGroup >= 0 && net->getGroupActivity(playerGroup, getLevelThreshold(0)) <= 4)
        group = altPlayerGroup;
    net->setServerKey(selectedServer);
    const bool accepted = net->findMatchForSkill(minPlayers, playerCount, group, getCurrentLevelThreshold());
    lastGroup = group;
    if (!accepted) {
        hide(true);
        return;
    }
    setState(kLobbyAutomatching);
    refreshPlayerRows();
    scheduleAutomatchTimers(kAutomatchSeconds);
}

// Replaces any running pair of timers. With 20 seconds the try is cancelled at 20 and restarted at
// 23, and the text for an empty search stays up in between. Zero or less only stops them and
// resets the count of group switches.
void GameMultiplayerWindow::scheduleAutomatchTimers(float seconds)
{
    cancelTimers(true, false, false);
    if (seconds <= 0.0f) {
        groupSwitches = 0;
        return;
    }
    scheduleCall(FunctorWrapper(this, &GameMultiplayerWindow::cancelOnlineMatch), nullptr, seconds);
    scheduleCall(FunctorWrapper(this, &GameMultiplayerWindow::restartAutomatch), nullptr, seconds + kRestartDelay);
}

void GameMultiplayerWindow::cancelOnlineMatch()
{
    IGameNetwork* net = network();
    // Somebody has joined, so the timer must not break the match up; restartAutomatch() makes the
    // same kind of test 3 seconds later.
    if (net->isInOnlineMatch() && net->getMatchPlayerCount() > 0)
        return;
    // Set only if there is a match to end. Otherwise no event would come to clear the flag, and a
    // later, real end of a session would be swallowed.
    endedBySelf = net->isInOnlineMatch();
    net->endSession(kEndCancelled);
    setStatusText(getEmptyListText(lastGroup));
}

void GameMultiplayerWindow::restartAutomatch()
{
    IGameNetwork* net = network();
    if (net->isInSession() && net->getMatchPlayerCount() > 0)
        return;
    if (!hasInvitationMatch()) {
        setStatusText(kAutomatching);
        int32_t group = playerGroup;
        // The count rises only if there is a second group. With triesBeforeAltGroup at 3, two
        // restarts stay with the main group and the third moves to the second one. Later restarts
        // stay there until onConnectingToMatch() or a stop of the timers resets the count.
        if (altPlayerGroup >= 0 && ++groupSwitches >= triesBeforeAltGroup)
            group = altPlayerGroup;
        const bool accepted = net->findMatchForSkill(minPlayers, playerCount, group, getCurrentLevelThreshold());
        lastGroup = group;
        if (!accepted) {
            hide(true);
            return;
        }
    } else if (!net->retryInvite()) {
        hide(true);
        return;
    }
    refreshPlayerRows();
    // Reached only when the new try was accepted, so a lobby that has just hidden itself isn't
    // woken by another restart.
    scheduleAutomatchTimers(kAutomatchSeconds);
}

// Each failed match counts as a retry, and enough of them lower the demanded connection quality by
// one level. With retriesPerLevel at 3, the third failure moves to level 1 and the count resumes
// at 1, so two more lead to level 2. There it stays, as that level's threshold is 0.
void GameMultiplayerWindow::onAutomatchRetry(Event*)
{
    ++automatchRetries;
    if (automatchRetries >= retriesPerLevel && matchLevel <= 1) {
        ++matchLevel;
        automatchRetries = matchLevel;
    }
    setStatusText(kAutomatching);
    network()->endSession(kEndCancelled);
    restartAutomatch();
}

void GameMultiplayerWindow::onConnectingToMatch(Event*)
{
    // A match can also start connecting from another page, such as the one waiting for invitees.
    // The lobby then moves to the automatching page, since onConnectionQuality() ignores the event
    // elsewhere.
    if (getState() != kLobbyAutomatching && getState() != kLobbyCustomGame) {
        setState(kLobbyAutomatching);
        refreshPlayerRows();
    }
    setStatusText("Connecting to match...");
    groupSwitches = 0;
}

float GameMultiplayerWindow::getLevelThreshold(int32_t level)
{
    switch (level) {
    case 0:
        return 0.9f;
    case 1:
        return 0.75f;
    default:
        return 0.0f;
    }
}

float GameMultiplayerWindow::getCurrentLevelThreshold()
{
    return getLevelThreshold(matchLevel);
}

// Picks the strictest level that a quality in percent still meets: 90 gives level 0, 80 gives 1
// and 40 gives 2. A negative value meets none and falls through to 2.
int32_t GameMultiplayerWindow::levelForQuality(int32_t quality)
{
    // Compared in whole percent: 0.9 has no exact float, 90 does.
    for (int32_t level = 0; level < 3; ++level)
        if (static_cast<int32_t>(std::lround(getLevelThreshold(level) * 100.0f)) <= quality)
            return level;
    return 2;
}

// Decides what becomes of a connected match: start it, give it up, or look for more players. The
// quality is turned into a level first, because both the status text and a following retry use
// matchLevel.
void GameMultiplayerWindow::onConnectionQuality(Event*)
{
    const int16_t state = getState();
    if (state != kLobbyAutomatching && state != kLobbyCustomGame)
        return;
    IGameNetwork* net = network();
    refreshPlayerRows();
    matchLevel = levelForQuality(net->getConnectionQuality());
    const int32_t others = net->getMatchPlayerCount();
    // The count leaves out the local player, hence the -1: a game for exactly 4 needs 3 others.
    // Without an exact count the minimum is enough.
    bool enough = exactPlayerCount ? others >= playerCount - 1 : others >= minPlayers - 1;
    // An even number of others makes an odd total with the local player, which can't be split into
    // pairs: 2 others are 3 players.
    if (!exactPlayerCount && playersInPairs && others % 2 == 0)
        enough = false;
    if (enough) {
        static const char* const kWords[] = {"Good", "Fair", "Poor"};
        static const int32_t kColours[] = {kGoodColour, kFairColour, kPoorColour};
        const int32_t level = std::clamp(matchLevel, 0, 2);
        setStatusText(std::string("Starting match - Connection: ") + kWords[level]);
        // The colours are applied after setStatusText(), because the word has to be in the text
        // before it can be found there.
        statusText->enableCharColors();
        statusText->colorSubstring(kWords[level], kColours[level], 0, 0);
        net->startGame();
        return;
    }
    // Connected, yet nobody is there. An invitation can't be filled by strangers, so it is
    // dropped; an ordinary search counts this as a failed try and may lower its level.
    if (others == 0) {
        if (hasInvitationMatch()) {
            net->endSession(kEndCancelled);
            net->clearPendingInvite();
        } else {
            onAutomatchRetry();
        }
        return;
    }
    if (state == kLobbyCustomGame) {
        net->endSession(kEndCancelled);
        return;
    }
    setStatusText(kAutomatching);
    // Keeps the players already found and asks for more. Only if the network refuses is the search
    // started again.
    if (!net->requestMorePlayers())
        restartAutomatch();
}

// ---- rows ----

std::string GameMultiplayerWindow::getRowPlayerName(GNPlayer* player)
{
    if (player == nullptr)
        return "Player";
    return showDisplayNames ? player->displayName : player->name;
}

std::string GameMultiplayerWindow::getLocalPlayerName()
{
    return network()->getLocalPlayerName();
}

int32_t GameMultiplayerWindow::getChosenPlayerGroup()
{
    return playerGroup;
}

// Joins name, group and version, for example "Name.3.v1.2" for group 3 and version 1.2. Another
// group or version gives another id for local sessions.
std::string GameMultiplayerWindow::getLocalSessionId()
{
    return appName + "." + std::to_string(playerGroup) + ".v" + network()->getGameVersion();
}

std::string GameMultiplayerWindow::getEmptyListText(int32_t)
{
    return "No players online...";
}

// In local play the state alone tells who hosts. A custom game has the same state on both sides,
// so there the network's flag decides.
bool GameMultiplayerWindow::isHostView()
{
    const int16_t state = getState();
    return state == kLobbyHostStarting || state == kLobbyHosting || (state == kLobbyCustomGame && network()->isHost);
}

void GameMultiplayerWindow::onRowsRebuilt() {}

// The kind only changes the caption: 2 marks the host, 0 a peer that waits to be accepted, and
// other values add nothing.
DisplayObject* GameMultiplayerWindow::makePlayerRow(const std::string& text, int32_t kind)
{
    std::string caption = text;
    if (kind == 2)
        caption += " - Host";
    else if (kind == 0)
        caption += " - Waiting...";
    auto* row = new LabelButton();
    row->setPartColor(kPartBackground, kBlue, playerList->width - 2.0f * playerList->margin, kRowHeight);
    row->setPartText(kPartLabel, caption, "", kRowFontSize);
    row->setSize(playerList->width - 2.0f * playerList->margin, kRowHeight);
    return row;
}

DisplayObject* GameMultiplayerWindow::makeGameRow(const std::string& name)
{
    return makePlayerRow(name + "'s Game", -1);
}

LabelButton* GameMultiplayerWindow::makeRowButton(int32_t kind)
{
    // The kind is the index into this table, so its order must follow the row kinds, with the
    // server kind last as the upper bound. Inviting appears twice, once for an empty slot and once
    // for a friend.
    static const char* const kCaptions[] = {"Remove", "Accept", "Join", "Invite", "Invite", "Rename", "Next"};
    if (kind < 0 || kind > kRowNextServer)
        return nullptr;
    auto* button = new LabelButton();
    button->setPartColor(kPartBackground, kind == kRowRemove ? kRowRed : kRowGreen, kRowButtonSize, kRowButtonSize);
    button->setPartText(kPartLabel, kCaptions[kind], "", kRowButtonFontSize);
    button->setSize(kRowButtonSize, kRowButtonSize);
    return button;
}

// Needs a row that is tagged and already in the list, because it copies the tags and asks the list
// for the row's position in the focus grid. A null result means that the row has no button of its
// own, and callers then make the whole row clickable.
LabelButton* GameMultiplayerWindow::addRowButton(DisplayObject* row, int32_t kind)
{
    if (row == nullptr)
        return nullptr;
    LabelButton* button = makeRowButton(kind);
    if (button == nullptr)
        return nullptr;
    // Measured from the right edge: in a row 400 wide the button starts at 365. Accept moves
    // another 35 to the left, to 330, because it stands beside a Remove button.
    float x = row->width - kRowButtonInset - button->width;
    if (kind == kRowAccept)
        x -= button->width + kRowButtonInset;
    button->setPosition(x, row->height - kRowButtonInset - button->height, 0.0f);
    row->addChild(button);
    button->name = row->name;
    button->addIntProperty(kRowIndexTag, row->getIntProperty(kRowIndexTag), true);
    button->addStringProperty(kRowIdTag, row->getStringProperty(kRowIdTag), true);
    button->addIntProperty(kRowKindTag, kind, true);
    button->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onRowButtonPressed));
    const int32_t rowIndex = playerList->indexOfItem(row);
    playerList->getFocusManager().addComponent(button, 1, std::max(rowIndex, 0));
    return button;
}

// Reads the kind and id from the source's tags, so a click on a row's button and a click on a
// tagged row are handled alike. The same kind can mean different things: Remove takes back an
// invitee on the online page and removes a connected player elsewhere.
void GameMultiplayerWindow::onRowButtonPressed(Event* event)
{
    Object* source = eventSource(event);
    if (source == nullptr)
        return;
    // Copied out first, because the actions below may rebuild the list that the source belongs to.
    const std::string id = source->getStringProperty(kRowIdTag);
    switch (source->getIntProperty(kRowKindTag)) {
    case kRowRemove:
        if (getState() == kLobbyOnlineChoice)
            removeChosenInvitee(event);
        else
            removeRowPlayer(id);
        break;
    case kRowAccept:
        acceptPeer(id);
        break;
    case kRowJoin:
        connectToLocalServer(id);
        break;
    case kRowRename:
        askGameName();
        break;
    case kRowNextServer:
        selectedServer = network()->getNextServerKey(selectedServer);
        if (getState() == kLobbyOnlineChoice)
            refreshPlayerRows();
        else
            showCustomGameRows();
        break;
    case kRowInviteSlot:
    case kRowInviteFriend:
        if (getState() == kLobbyOnlineChoice)
            showFriends(event);
        else if (getState() == kLobbyChoosingFriend)
            markFriend(event);
        break;
    default:
        break;
    }
}

// Rebuilds the list from the current state: the local player first, then those in the match, then
// invitees not yet there, then open slots up to playerCount. The custom game page ends after the
// match players and updates its buttons instead. The scroll position is saved before the rows go
// and restored at the end, so a refresh doesn't move the list.
void GameMultiplayerWindow::refreshPlayerRows()
{
    IGameNetwork* net = network();
    const int16_t state = getState();
    const float scrolled = playerList->scrollY;
    playerList->removeAllItems();
    playerList->getFocusManager().clear();

    std::string first = getRowPlayerName(net->localPlayer);
    const bool serverRow = state == kLobbyOnlineChoice && !selectedServer.empty();
    if (serverRow)
        first += " (Server: " + net->getServerName(selectedServer) + ")";
    DisplayObject* own = makePlayerRow(first, -1);
    tagRow(own, net->localPlayer != nullptr ? net->localPlayer->playerId : std::string(), 0);
    addRow(own);
    if (serverRow)
        addRowButton(own, kRowNextServer);

    if (!(hasInvitationMatch() && state == kLobbyFindingInvite)) {
        // A copy, from which those who have joined are erased, so an invited player appears only
        // once while chosenInvitees itself stays as it is.
        std::set<std::string> remaining = chosenInvitees;
        // Counts the places taken, the local player's included. With playerCount 4, one player in
        // the match and one invitee outstanding, it reaches 3, and a single open slot follows,
        // named "Player 4".
        int32_t index = 1;
        if (net->isInOnlineMatch()) {
            const int32_t others = net->getMatchPlayerCount();
            for (int32_t i = 1; i <= others; ++i, ++index) {
                const std::string id = net->getMatchPlayerId(i - 1);
                GNPlayer* player = net->getPlayer(id, false);
                const std::string rowName = player != nullptr ? getRowPlayerName(player) : "Player found...";
                DisplayObject* row = makePlayerRow(rowName, -1);
                const bool keepId = state == kLobbyCustomGame || player == nullptr;
                tagRow(row, keepId ? id : rowName, i);
                // The tag above may hold the shown name, so the real id is written over it; Remove
                // needs it to reach the right player.
                row->addStringProperty(kRowIdTag, id, true);
                addRow(row);
                remaining.erase(net->getPlayerAlias(id));
                if (isHostView())
                    addRowButton(row, kRowRemove);
            }
        }
        if (state == kLobbyCustomGame) {
            // Once the handshake has begun, the host can't start again and the status line is left
            // alone. Until then each refresh renews the "Hosting" or "Joined" text.
            const bool started = net->isInOnlineMatch() &&
                                 (net->handshakeBegun || net->getHandshakeState() != kHandshakeIdle);
            if (!started)
                onMatchReady();
            if (isHostView()) {
                // The match count leaves out the local player, who is added before the comparison
                // with the limits.
                const int32_t players = net->getMatchPlayerCount() + 1;
                // The button is shown first, because setStartEnabled() keeps a hidden one hidden.
                showNode(startButton, true);
                setStartEnabled(!started && players >= minPlayers && players <= maxPlayers);
            } else {
                showNode(startButton, false);
            }
            showNode(cancelButton, startButton->alpha <= 0.0f);
        } else {
            // Counts from 1 in the order of the set. removeChosenInvitee() finds the entry by that
            // position, which fits as long as none of the invitees was taken out of the copy
            // above.
            int32_t friendIndex = 1;
            for (const std::string& id : remaining) {
                GNPlayer* player = net->getPlayer(id, true);
                const std::string name = player != nullptr ? getRowPlayerName(player) : id;
                std::string text = name;
                if (state == kLobbyWaitingInvitees)
                    text = "Waiting for " + name + "...";
                else if (state == kLobbyOnlineChoice)
                    text = "Inviting: " + name;
                DisplayObject* row = makePlayerRow(text, -1);
                tagRow(row, id, friendIndex++);
                addRow(row);
                ++index;
                if (state == kLobbyOnlineChoice && addRowButton(row, kRowRemove) == nullptr) {
                    row->addIntProperty(kRowKindTag, kRowRemove, true);
                    row->addEventListener(kButtonClick,
                                          FunctorWrapper(this, &GameMultiplayerWindow::removeChosenInvitee));
                }
            }
            for (int32_t slot = index; slot < playerCount; ++slot) {
                const std::string text =
                    state == kLobbyAutomatching ? std::string("Searching for player...")
                                                : "Player " + std::to_string(slot + 1);
                DisplayObject* row = makePlayerRow(text, -1);
                tagRow(row, std::string(), slot);
                addRow(row);
                if (state == kLobbyOnlineChoice && net->supportsInvites() &&
                    addRowButton(row, kRowInviteSlot) == nullptr) {
                    row->addIntProperty(kRowKindTag, kRowInviteSlot, true);
                    row->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::showFriends));
                }
            }
        }
    }
    onRowsRebuilt();
    playerList->scrollToY(scrolled, 0.0f);
}

void GameMultiplayerWindow::refreshFriendRows()
{
    IGameNetwork* net = network();
    playerList->removeAllItems();
    playerList->getFocusManager().clear();
    int32_t index = 1;
    for (const auto& [id, player] : net->invitees) {
        DisplayObject* row = makePlayerRow(getRowPlayerName(player), -1);
        tagRow(row, id, index++);
        addRow(row);
        if (addRowButton(row, kRowInviteFriend) == nullptr) {
            row->addIntProperty(kRowKindTag, kRowInviteFriend, true);
            row->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::markFriend));
        }
    }
    onRowsRebuilt();
}

// ---- friends and invitations ----

void GameMultiplayerWindow::onFriendsLoaded(Event*)
{
    if (getState() != kLobbyChoosingFriend)
        return;
    refreshFriendRows();
    setStatusText(network()->invitees.empty() ? "There aren't any friends to invite..."
                                              : "Choose a friend to invite:");
}

void GameMultiplayerWindow::onFriendsFailed(Event*)
{
    if (getState() != kLobbyChoosingFriend)
        return;
    // Each failure asks again at once, without a limit on tries; the state test above ends the
    // chain when the page is left.
    setStatusText("Failed to load friends, trying again...");
    network()->loadFriends();
}

void GameMultiplayerWindow::showFriends(Event*)
{
    if (getState() == kLobbyOnlineChoice)
        setState(kLobbyChoosingFriend);
}

void GameMultiplayerWindow::markFriend(Event* event)
{
    Object* source = eventSource(event);
    if (source == nullptr)
        return;
    const std::string id = source->getStringProperty(kRowIdTag);
    // A friend picked twice is stored once, as this is a set. An empty id adds nothing, but the
    // lobby still returns to the online page.
    if (!id.empty())
        chosenInvitees.insert(id);
    setState(kLobbyOnlineChoice);
}

void GameMultiplayerWindow::removeChosenInvitee(Event* event)
{
    if (getState() != kLobbyOnlineChoice)
        return;
    Object* source = eventSource(event);
    // Without a source the index is 0, which lies outside the range, so nothing is erased and the
    // rows are only redrawn. Row 1 is the first entry of the set.
    const int32_t index = source != nullptr ? source->getIntProperty(kRowIndexTag) : 0;
    if (index >= 1 && index <= static_cast<int32_t>(chosenInvitees.size()))
        chosenInvitees.erase(std::next(chosenInvitees.begin(), index - 1));
    refreshPlayerRows();
}

void GameMultiplayerWindow::sendInvitations()
{
    if (chosenInvitees.empty())
        return;
    // The call gets its own copy of the ids, because chosenInvitees shrinks as answers arrive.
    const std::set<std::string> ids = chosenInvitees;
    network()->findMatchWithInvitees(ids, minPlayers, playerCount, playerGroup, 0.0f);
    setState(kLobbyWaitingInvitees);
}

// Ignores players who aren't on the list, so a second answer from the same one raises no second
// alert. Each answer handled here takes its player off the list, whether or not it has an alert,
// and when nobody is left the invitation is cancelled as if by the Cancel button.
void GameMultiplayerWindow::onInviteResponse(Event* event)
{
    const std::string id = eventString(event, "playerId");
    if (chosenInvitees.count(id) == 0)
        return;
    GNPlayer* player = network()->getPlayer(id, true);
    const std::string name = player != nullptr ? getRowPlayerName(player) : std::string("An invited player");
    chosenInvitees.erase(id);
    switch (eventInt(event, "response", 0)) {
    case 54:
        showAlert(name + " declined to join your game.");
        break;
    case 55:
        showAlert(name + " failed to join your game!");
        break;
    case 56:
        showAlert(name + "'s game is incompatible!");
        break;
    case 57:
        showAlert(name + " was unable to connect!");
        break;
    case 58:
        showAlert(name + " didn't respond.");
        break;
    default:
        break;
    }
    refreshPlayerRows();
    if (chosenInvitees.empty())
        onCancelPressed();
}

void GameMultiplayerWindow::onWaitingForInvitees(Event*)
{
    setStatusText("Waiting for other invited players...");
}

// Works with the lobby open or closed. An open one drops its timers and invitations before it
// turns to the new match. A closed one is shown first, and opening can fail, for instance without
// a login, so the rest runs only if it is really open.
void GameMultiplayerWindow::onInviteAccepted(Event*)
{
    IGameNetwork* net = network();
    if (isOpen()) {
        cancelTimers(true, true, true);
        net->cancelInvites();
        chosenInvitees.clear();
    } else {
        const int32_t previous = defaultPlayerCount;
        // opened() copies this into playerCount, so the list starts with the smallest game. The
        // former value is put back right after show() and later openings aren't affected.
        defaultPlayerCount = minPlayers;
        show(true, -1);
        defaultPlayerCount = previous;
        if (!isOpen())
            return;
    }
    setState(kLobbyFindingInvite);
    refreshPlayerRows();
}

// ---- custom games ----

void GameMultiplayerWindow::askGameName()
{
    if (topLayer == nullptr)
        return;
    InputTextFieldWindow* input = topLayer->showTextInput(
        "Input the name of the game...", FunctorWrapper(this, &GameMultiplayerWindow::showCustomGameRows), "", 0);
    if (input == nullptr)
        return;
    input->setText("");
    input->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &GameMultiplayerWindow::onNameInputClosed));
    setObjectReference(&nameInput, input);
}

// Serves as the handler for an entered name and, without an event, as a plain redraw after a
// change of server. An empty entry keeps an earlier name, which is how renaming can be given up;
// with no name at all the lobby goes back.
void GameMultiplayerWindow::showCustomGameRows(Event* event)
{
    const std::string entered = eventString(event, "text");
    if (!entered.empty())
        gameName = lowerCase(entered);
    if (nameInput != nullptr && event != nullptr) {
        nameInput->removeEventListener(InputTextFieldWindow::kTextEnteredEvent,
                                       FunctorWrapper(this, &GameMultiplayerWindow::showCustomGameRows));
    }
    if (gameName.empty()) {
        onNameInputClosed();
        return;
    }
    playerList->removeAllItems();
    playerList->getFocusManager().clear();
    DisplayObject* game = makePlayerRow("Game: " + gameName, -1);
    tagRow(game, gameName, 0);
    addRow(game);
    addRowButton(game, kRowRename);
    if (!selectedServer.empty()) {
        DisplayObject* server = makePlayerRow("Server: " + network()->getServerName(selectedServer), -1);
        tagRow(server, selectedServer, 1);
        addRow(server);
        addRowButton(server, kRowNextServer);
    }
    onRowsRebuilt();
}

void GameMultiplayerWindow::onNameInputClosed(Event*)
{
    if (nameInput != nullptr) {
        nameInput->removeListenersOfObject(this);
        setObjectReference(&nameInput, static_cast<InputTextFieldWindow*>(nullptr));
    }
    // An input closed with a name already set leaves the page as it is; only a missing name sends
    // the player back, and only from the naming page.
    if (gameName.empty() && getState() == kLobbyCustomName)
        setState(kLobbyOnlineChoice);
}

void GameMultiplayerWindow::joinCustomGame()
{
    IGameNetwork* net = network();
    matchLevel = 0;
    automatchRetries = 0;
    net->setServerKey(selectedServer);
    if (!net->findNamedGame(gameName, minPlayers, playerCount, playerGroup)) {
        hide(true);
        return;
    }
    setState(kLobbyCustomGame);
    refreshPlayerRows();
    // Comes last, because entering the state and refreshing the rows both write a status text of
    // their own.
    setStatusText("Connecting: " + gameName + " (" + net->getServerName(selectedServer) + ")...");
}

void GameMultiplayerWindow::onMatchReady(Event*)
{
    if (getState() != kLobbyCustomGame)
        return;
    const std::string where = gameName + " (" + network()->getServerName(selectedServer) + ")";
    setStatusText((isHostView() ? "Hosting: " : "Joined: ") + where);
}

// ---- session events ----

void GameMultiplayerWindow::onSessionEnded(Event* event)
{
    if (endedBySelf) {
        // The flag covers one event only, so the next end is reported again.
        endedBySelf = false;
        return;
    }
    if (!isOpen())
        return;
    IGameNetwork* net = network();
    const int32_t reason = eventInt(event, "reason", 0);
    std::string alert;
    switch (lobbyMode) {
    case kLobbyLocalPeer:
    case kLobbyLocalWifi:
        if (reason == kEndKicked)
            showAlert("The host has removed you from the game.");
        setState(lobbyMode == kLobbyLocalPeer ? kLobbyPeerSearching : kLobbyWifiSearching);
        return;
    case kLobbyOnline:
        if (reason == kEndPoorConnection)
            return;
        if (!chosenInvitees.empty()) {
            if (reason == kEndAcceptedInvite)
                return;
            alert = reason == kEndTimedOut ? "The match timed out while waiting for invited players."
                                           : "The invited players have left the game!";
        } else if (getState() == kLobbyCustomGame) {
            alert = reason == kEndKicked     ? "You were kicked from the game!"
                    : reason == kEndTimedOut ? "The match timed out while waiting for other players."
                    : reason == kEndPlayerLeft ? "The host has left the game!"
                                               : "The other players have left the game!";
        } else if (hasInvitationMatch() && !net->hasPendingInvite()) {
            alert = reason == kEndPlayerLeft ? "The hosting player disconnected!" : "The match couldn't be found!";
        } else if (!net->handshakeBegun || !net->allPlayersConnected()) {
            // The match broke up before the handshake had begun with everyone connected, so the
            // search goes on without an alert.
            restartAutomatch();
            return;
        } else {
            alert = "One or more players have disconnected!";
        }
        showAlert(alert);
        hide(true);
        return;
    default:
        return;
    }
}

// An accepted invitation doesn't survive the loss of a player and is ended. In local play
// onPeerRequest() is called without an event, which makes it redraw the rows and go back to
// searching if nobody else is left.
void GameMultiplayerWindow::onPlayerRemoved(Event*)
{
    IGameNetwork* net = network();
    if (hasInvitationMatch()) {
        net->endSession(kEndPlayerLeft);
        net->clearPendingInvite();
    } else if (net->isInLocalSession()) {
        onPeerRequest();
    } else {
        refreshPlayerRows();
    }
}

void GameMultiplayerWindow::onGameStarting(Event*)
{
    // Set before hide(), because handleClosing() would otherwise cancel the session that is about
    // to become the game.
    gameStarting = true;
    hide(true);
}

void GameMultiplayerWindow::onMatchError(Event* event)
{
    // A quick match in the background raises no alert. It is tried again: cancelled after 1 second
    // and restarted after 4.
    if (quickMatch && hiddenWhileMatching) {
        scheduleAutomatchTimers(1.0f);
        return;
    }
    const std::string error = eventString(event, "error");
    showAlert(error.empty() ? std::string("There was an error while finding a match.") : error);
    hide(true);
}

void GameMultiplayerWindow::onConnectFailed(Event*)
{
    // No end of a session is expected any more, and a flag left set would swallow the next real
    // one.
    endedBySelf = false;
    showAlert("There was an error connecting to the matchmaking server. Please try again later.");
    hide(true);
}

// ---- local play ----

void GameMultiplayerWindow::onServerListChanged(Event*)
{
    if (getState() == kLobbyPeerSearching || getState() == kLobbyWifiSearching)
        refreshServerRows();
}

// Lists the hosts found and also checks the one being joined. If that host has vanished from the
// list, the timeout is cancelled and the waiting alert closed before the reason is shown, so the
// player doesn't get a timeout message on top.
void GameMultiplayerWindow::refreshServerRows()
{
    IGameNetwork* net = network();
    playerList->removeAllItems();
    playerList->getFocusManager().clear();
    int32_t index = 0;
    for (const auto& [id, name] : net->foundServers) {
        DisplayObject* row = makeGameRow(name);
        tagRow(row, id, index++);
        addRow(row);
        if (addRowButton(row, kRowJoin) == nullptr) {
            row->addIntProperty(kRowKindTag, kRowJoin, true);
            row->addEventListener(kButtonClick, FunctorWrapper(this, &GameMultiplayerWindow::onRowButtonPressed));
        }
    }
    if (!connectingServer.empty() && net->foundServers.count(connectingServer) == 0) {
        cancelTimers(false, false, true);
        if (topLayer != nullptr)
            topLayer->closeAlert(kWaitingAlert);
        showAlert("The host has left the game.");
        connectingServer.clear();
    }
    onRowsRebuilt();
    cancelTimers(false, true, false);
}

// The id is remembered so that refreshServerRows() can notice if this host vanishes. The window's
// own timer runs as long as the limit given to the network, and an older one is cancelled first so
// that only one can fire.
void GameMultiplayerWindow::connectToLocalServer(const std::string& id)
{
    connectingServer = id;
    network()->connectToServer(id, connectTimeout);
    if (topLayer != nullptr)
        topLayer->showKeyedAlert(kWaitingAlert, false, kModalType);
    cancelTimers(false, false, true);
    scheduleCall(FunctorWrapper(this, &GameMultiplayerWindow::onConnectTimeout), nullptr, connectTimeout);
}

void GameMultiplayerWindow::onConnectTimeout()
{
    if (topLayer != nullptr)
        topLayer->closeAlert(kWaitingAlert);
    showAlert("The connection timed out.");
    connectingServer.clear();
    // Drops whatever was half connected, so a late answer doesn't bring the player into a game
    // already reported as timed out.
    network()->disconnectPeers();
}

void GameMultiplayerWindow::onPeerConnectedEvent(Event*)
{
    cancelTimers(false, false, true);
    if (topLayer != nullptr)
        topLayer->closeAlert(kWaitingAlert);
    // lobbyMode still says which kind of search led here, because the joined states don't change
    // it.
    setState(lobbyMode == kLobbyLocalWifi ? kLobbyJoinedWifi : kLobbyJoinedPeer);
}

void GameMultiplayerWindow::onPeerConnectionFailed(Event*)
{
    // If the waiting alert is still up, the connection was never made and counts as refused;
    // otherwise an existing one was lost. A true result implies a top layer, which is why the next
    // call needs no test.
    const bool waiting = isAlertOpen(kWaitingAlert);
    if (waiting)
        topLayer->closeAlert(kWaitingAlert);
    showAlert(waiting ? "Connection refused!" : "Connection lost!");
    setState(lobbyMode == kLobbyLocalWifi ? kLobbyWifiSearching : kLobbyPeerSearching);
}

void GameMultiplayerWindow::acceptPeer(const std::string& id)
{
    network()->acceptPeer(id);
}

void GameMultiplayerWindow::removeRowPlayer(const std::string& id)
{
    if (!isHostView())
        return;
    IGameNetwork* net = network();
    if (net->isInOnlineMatch())
        net->kickPlayer(id);
    else
        net->removePeer(id);
}

// Lists connected peers with the host on top, then those waiting to be let in. Only the host gets
// buttons, and only the host's Start button is updated from the count.
void GameMultiplayerWindow::refreshLocalRows()
{
    IGameNetwork* net = network();
    const bool host = isHostView();
    playerList->removeAllItems();
    playerList->getFocusManager().clear();
    const std::string ownId = net->localPlayer != nullptr ? net->localPlayer->playerId : std::string();
    int32_t index = 0;
    for (const auto& [id, name] : net->connectedPeers) {
        GNPlayer* player = net->getPlayer(id, false);
        // The local player is the host row when this device hosts. Another player is one if its
        // host priority is above 0.
        const bool isHostRow = (id == ownId && host) || (player != nullptr && player->hostPriority > 0 && id != ownId);
        DisplayObject* row = makePlayerRow(name, isHostRow ? 2 : -1);
        tagRow(row, id, index++);
        if (isHostRow)
            playerList->insertItem(row, 0, true);
        else
            addRow(row);
        if (!isHostRow && id != ownId && host && net->allowsRemovingPlayers())
            addRowButton(row, kRowRemove);
    }
    // A copy, because accepting a peer can change the network's map during the loop.
    const std::map<std::string, std::string> pending = net->pendingPeers;
    for (const auto& [id, name] : pending) {
        if (net->isAutoAcceptingPeers()) {
            net->acceptPeer(id);
            continue;
        }
        DisplayObject* row = makePlayerRow(name, 0);
        tagRow(row, id, index++);
        addRow(row);
        if (host) {
            // Remove takes the rightmost place and Accept the one to its left, so the two don't
            // overlap.
            addRowButton(row, kRowRemove);
            addRowButton(row, kRowAccept);
        }
    }
    if (host) {
        // The local player is among the connected peers, so the count is compared with minPlayers
        // directly. With a minimum of 2, a host and one guest are enough; in pairs, 3 peers are
        // not.
        const auto peers = static_cast<int32_t>(net->connectedPeers.size());
        setStartEnabled(peers >= minPlayers && (!playersInPairs || peers % 2 == 0));
    }
    onRowsRebuilt();
    cancelTimers(false, true, false);
}

// Handles changes of match players, join requests of the peer mode, and other local changes. The
// first only redraws, the second asks the player about each waiting peer, and the third rebuilds
// the local rows on the pages that show them.
void GameMultiplayerWindow::onPeerRequest(Event* event)
{
    IGameNetwork* net = network();
    const int16_t state = getState();
    if (event != nullptr && event->type == kGNPlayersChanged) {
        if (state == kLobbyAutomatching || state == kLobbyCustomGame)
            refreshPlayerRows();
        return;
    }
    if (lobbyMode == kLobbyLocalPeer && !net->pendingPeers.empty()) {
        const std::map<std::string, std::string> pending = net->pendingPeers;
        for (const auto& [id, name] : pending) {
            // The question about a peer carries the peer's id as its name, so a repeated event
            // doesn't ask again while it is open.
            if (isAlertOpen(id))
                continue;
            if (net->isAutoAcceptingPeers()) {
                net->acceptPeer(id);
                // A device that has already joined another's game stays a guest; otherwise
                // accepting somebody makes it the host.
                if (getState() != kLobbyJoinedPeer)
                    setState(kLobbyHosting);
                continue;
            }
            questionPeer = id;
            if (topLayer == nullptr)
                continue;
            ConfirmWindow* question = topLayer->showConfirm(
                "Would you like to allow " + name + " to join your game?",
                FunctorWrapper(this, &GameMultiplayerWindow::onAcceptPressed), -1);
            if (question != nullptr) {
                // questionPeer holds only the latest id. With several questions open, the name is
                // what ties each answer to its peer.
                question->name = id;
                question->addEventListener(Window::kClosedEvent,
                                           FunctorWrapper(this, &GameMultiplayerWindow::onQuestionClosed));
            }
        }
        return;
    }
    if (state != kLobbyJoinedWifi && state != kLobbyJoinedPeer && !isHostView())
        return;
    refreshLocalRows();
    // One row or none means that nobody but this player is left, so a guest goes back to
    // searching.
    if ((state == kLobbyJoinedWifi || state == kLobbyJoinedPeer) && playerList->getItemCount() <= 1)
        setState(lobbyMode == kLobbyLocalWifi ? kLobbyWifiSearching : kLobbyPeerSearching);
}

void GameMultiplayerWindow::onQuestionClosed(Event* event)
{
    Object* source = eventSource(event);
    auto* question = dynamic_cast<ConfirmWindow*>(source);
    if (question == nullptr)
        return;
    question->removeListenersOfObject(this);
    const std::string id = question->name;
    // Clearing the name lets isAlertOpen() miss this window, so the same peer can be asked about
    // again later. The id is copied first because a refusal still needs it.
    question->name.clear();
    if (!question->getResult()) {
        questionPeer = id;
        onDenyPressed();
    }
}

void GameMultiplayerWindow::onAcceptPressed(Event* event)
{
    // The name of the question that was answered wins. questionPeer is the fallback when the event
    // has no such window or its name has already been cleared.
    std::string id = questionPeer;
    if (Object* source = eventSource(event))
        if (auto* question = dynamic_cast<ConfirmWindow*>(source); question != nullptr && !question->name.empty())
            id = question->name;
    network()->acceptPeer(id);
    if (getState() != kLobbyJoinedPeer)
        setState(kLobbyHosting);
}

void GameMultiplayerWindow::onDenyPressed(Event*)
{
    network()->denyPeer(questionPeer);
}

// Replaces a waiting refresh. Zero or a negative time only cancels it.
void GameMultiplayerWindow::scheduleLocalRefresh(float seconds)
{
    cancelTimers(false, true, false);
    if (seconds > 0.0f)
        scheduleCall(FunctorWrapper(this, &GameMultiplayerWindow::refreshLocalState), nullptr, seconds);
}

void GameMultiplayerWindow::refreshLocalState()
{
    const int16_t state = getState();
    if (state != kLobbyWifiSearching && state != kLobbyHostStarting)
        return;
    // Entering the same state again repeats its network call, which looks for games or hosts
    // afresh. That would disturb a connection being made, so nothing happens while a host is being
    // joined or the waiting alert is up.
    if (connectingServer.empty() && !isAlertOpen(kWaitingAlert))
        setState(state);
}
