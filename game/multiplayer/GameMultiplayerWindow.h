/*
 * Declares a lobby window that is driven as a state machine: setState takes LobbyState values,
 * while lobbyMode separately holds which kind of play was chosen. Handlers with an Event parameter
 * default it to null, so the same method can serve as a listener or be called directly. Nearly all
 * steps are virtual, which lets a derived lobby replace one without rewriting the rest. The public
 * fields hold the current session, the child controls and the settings with their defaults, and
 * the protected ones hold the status text and the networks being listened to.
 */
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/ui/Window.h"

// Declarations are enough here because the members below only hold or pass pointers; code that
// calls into these classes must include their own headers.
class DataEvent;
class DisplayObject;
class Event;
class GNPlayer;
class IGameNetwork;
class InputTextFieldWindow;
class LabelButton;
class List;
class TextField;

// Where the lobby is: nothing chosen yet, online, local over Wi-Fi, local peers.
enum LobbyMode : int32_t {
    // The mode that lobbyMode starts with.
    kLobbyNone = 0,
    kLobbyOnline = 1,
    kLobbyLocalWifi = 2,
    kLobbyLocalPeer = 3,
};

// The states of the lobby's state machine (the window's Object state).
enum LobbyState : int16_t {
    // The enum is based on int16_t to match the argument of setState and setPage, so its values
    // pass without narrowing.
    kLobbyTabs = 0,
    kLobbyPeerSearching = 1,
    kLobbyWifiSearching = 2,
    kLobbyHostStarting = 3,
    kLobbyHosting = 4,
    kLobbyJoinedWifi = 5,
    kLobbyJoinedPeer = 6,
    kLobbyLeaving = 7,
    kLobbyOnlineChoice = 8,
    kLobbyAutomatching = 9,
    kLobbyChoosingFriend = 10,
    kLobbyWaitingInvitees = 11,
    kLobbyFindingInvite = 12,
    kLobbyCustomName = 13,
    kLobbyCustomGame = 14,
};

// An unscoped enum, so these values convert by themselves to the int32_t kind that addRowButton
// and makeRowButton take.
enum RowButtonKind : int32_t {
    kRowRemove = 0,
    kRowAccept = 1,
    kRowJoin = 2,
    kRowInviteSlot = 3,
    kRowInviteFriend = 4,
    kRowRename = 5,
    kRowNextServer = 6,
};

// The generic lobby of every kind of multiplayer play: online automatch,
// invitations and named custom games, and local hosting, joining and peers.
// It talks to the multiplayer services only through currentGameNetwork.
class GameMultiplayerWindow : public Window {
public:
    static constexpr int32_t kModalType = 5503;
    // The rows and row buttons keep their kind and index here.
    static constexpr const char* kRowIndexTag = "rowIndex";
    static constexpr const char* kRowKindTag = "rowKind";
    static constexpr const char* kRowIdTag = "rowId";

    GameMultiplayerWindow();
    // Declared as an override, so deleting the lobby through a Window pointer still runs this
    // cleanup.
    ~GameMultiplayerWindow() override;

    bool setState(int16_t newState) override;
    void hide(bool animated) override;
    void opened() override;
    void closed() override;
    void onOpen() override;

    virtual LabelButton* addRowButton(DisplayObject* row, int32_t kind);
    virtual void closeLobby();
    virtual void closeIfDone();
    virtual bool isDone();
    virtual void setStatusText(const std::string& text);
    // The event may be null here and in the handlers below, so a body must not read it unchecked.
    // Default arguments follow the static type of the pointer, so an override should repeat the
    // same null default.
    virtual void onCancelPressed(Event* event = nullptr);
    virtual void onTabPressed(Event* event = nullptr);
    virtual void onStartPressed(Event* event = nullptr);
    virtual void showCustomGames(Event* event = nullptr);
    virtual void onGameStarting(Event* event = nullptr);
    virtual void onMatchError(Event* event = nullptr);
    virtual void onConnectFailed(Event* event = nullptr);
    virtual void onSessionEnded(Event* event = nullptr);
    virtual void onPlayerRemoved(Event* event = nullptr);
    virtual void onRowButtonPressed(Event* event = nullptr);
    virtual void addPlayerSlot(Event* event = nullptr);
    virtual void removePlayerSlot(Event* event = nullptr);
    virtual void startAutomatch();
    virtual void onConnectingToMatch(Event* event = nullptr);
    virtual void onAutomatchRetry(Event* event = nullptr);
    virtual void onConnectionQuality(Event* event = nullptr);
    // The delay is in seconds, not milliseconds.
    virtual void scheduleAutomatchTimers(float seconds);
    virtual void cancelOnlineMatch();
    virtual void restartAutomatch();
    virtual void refreshPlayerRows();
    virtual void refreshFriendRows();
    virtual void onFriendsLoaded(Event* event = nullptr);
    virtual void onFriendsFailed(Event* event = nullptr);
    virtual void removeChosenInvitee(Event* event = nullptr);
    virtual void showFriends(Event* event = nullptr);
    virtual void markFriend(Event* event = nullptr);
    virtual void onInviteAccepted(Event* event = nullptr);
    virtual void onInviteResponse(Event* event = nullptr);
    virtual void onWaitingForInvitees(Event* event = nullptr);
    virtual void sendInvitations();
    virtual void onMatchReady(Event* event = nullptr);
    virtual void joinCustomGame();
    virtual void showCustomGameRows(Event* event = nullptr);
    virtual void onNameInputClosed(Event* event = nullptr);
    virtual float getCurrentLevelThreshold();
    virtual float getLevelThreshold(int32_t level);
    virtual std::string getRowPlayerName(GNPlayer* player);
    virtual void onNewGamePressed(Event* event = nullptr);
    virtual void onDenyPressed(Event* event = nullptr);
    virtual void onPeerConnectedEvent(Event* event = nullptr);
    virtual void onPeerConnectionFailed(Event* event = nullptr);
    virtual void onAcceptPressed(Event* event = nullptr);
    virtual void refreshLocalState();
    virtual void scheduleLocalRefresh(float seconds);
    virtual void onConnectTimeout();
    // The id is a reference. A caller that passes selectedServer or connectingServer hands over
    // the field itself, so assigning that field inside the method would change the id too; copy it
    // first if both values are needed.
    virtual void connectToLocalServer(const std::string& id);
    virtual void acceptPeer(const std::string& id);
    virtual void removeRowPlayer(const std::string& id);
    virtual void refreshServerRows();
    virtual void onServerListChanged(Event* event = nullptr);
    virtual void refreshLocalRows();
    virtual void onPeerRequest(Event* event = nullptr);
    virtual bool isHostView();
    virtual std::string getLocalPlayerName();
    virtual void setPage(int16_t state);
    virtual void onRowsRebuilt();
    virtual void setStartEnabled(bool enabled);
    virtual void askGameName();
    virtual std::string getEmptyListText(int32_t group);
    virtual DisplayObject* makeGameRow(const std::string& name);
    virtual DisplayObject* makePlayerRow(const std::string& text, int32_t kind);
    virtual LabelButton* makeRowButton(int32_t kind);
    virtual int32_t getChosenPlayerGroup();
    virtual std::string getLocalSessionId();

    // Fields, in declaration order.
    bool hiddenWhileMatching = false;
    bool gameStarting = false;
    bool endedBySelf = false;
    int32_t playerCount = 0;
    int32_t matchLevel = 0;
    int32_t automatchRetries = 0;
    int32_t lobbyMode = kLobbyNone;
    int32_t groupSwitches = 0;
    // Starts at -1 rather than 0, because 0 is already the default value of playerGroup.
    int32_t lastGroup = -1;
    std::string gameName;
    std::string selectedServer;
    std::string connectingServer;
    // A set, so choosing the same invitee twice keeps one entry, and iteration runs in the order
    // of the ids rather than in the order of choice.
    std::set<std::string> chosenInvitees;
    InputTextFieldWindow* nameInput = nullptr; // tracked: nulled when the input dies
    // The child controls start out null, so code that can run before they are made has to check
    // them.
    List* playerList = nullptr;
    TextField* statusText = nullptr;
    LabelButton* newGameButton = nullptr;
    LabelButton* startButton = nullptr;
    LabelButton* customButton = nullptr;
    LabelButton* cancelButton = nullptr;
    LabelButton* addPlayerButton = nullptr;
    LabelButton* removePlayerButton = nullptr;
    LabelButton* globalTab = nullptr;
    LabelButton* localTab = nullptr;
    TextField* globalCaption = nullptr;
    TextField* localCaption = nullptr;
    bool exactPlayerCount = false;
    bool playersInPairs = true;
    bool showDisplayNames = true;
    bool closeWhileMatching = false;
    bool quickMatch = false;
    int32_t minPlayers = 2;
    int32_t maxPlayers = 4;
    // The default of 0 lies below minPlayers, so until it is set it is not a usable count in
    // itself.
    int32_t defaultPlayerCount = 0;
    int32_t playerGroup = 0;
    // Differs from the default playerGroup of 0, so out of the box the two never name the same
    // group.
    int32_t altPlayerGroup = -1;
    int32_t retriesPerLevel = 3;
    int32_t triesBeforeAltGroup = 1;
    float connectTimeout = 12.0f;
    std::string appName;

    // The status line's text as last set (the field may still be revealing it).
    const std::string& getStatus() const { return status; }
    // Answers from the stored flag and not from startButton, so it also works while that pointer
    // is null.
    bool isStartEnabled() const { return startEnabled; }
    // The rating level of a connection quality in percent: 0 Good, 1 Fair, 2 Poor.
    int32_t levelForQuality(int32_t quality);

protected:
    // getStatus hands out a reference to this string, so a caller that keeps the reference sees
    // later changes and must not outlive the window.
    std::string status;
    // The peer id the last question alert asked about.
    std::string questionPeer;
    bool startEnabled = true;
    // The networks listened to; tracked, so nulled when they die.
    IGameNetwork* inviteNetwork = nullptr;
    IGameNetwork* listenedNetwork = nullptr;

    // The closing handling, also run when a hidden lobby is told to hide.
    void handleClosing();
    // One method covers both directions, so the listeners added and the listeners removed can be
    // drawn from the same listenedEvents list.
    void listenToNetwork(bool on);
    // Static and returned by constant reference: the list is shared by all lobbies and cannot be
    // changed through the result. A type added to it also needs an answer from handlerFor.
    static const std::vector<int32_t>& listenedEvents();
    FunctorWrapper handlerFor(int32_t type);
    void onQuestionClosed(Event* event = nullptr);
    bool hasInvitationMatch();
    void tagRow(DisplayObject* row, const std::string& id, int32_t index);
    void addRow(DisplayObject* row);
    // Three flags of the same type are easy to swap without a compiler error. The order is
    // automatch, local, connect, so (false, true, false) selects the local timer alone.
    void cancelTimers(bool automatch, bool local, bool connect);
    void showAlert(const std::string& text);
};
