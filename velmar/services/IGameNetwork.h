#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ThreadLock.h"

// One player of a game-network session.
class GNPlayer {
public:
    virtual ~GNPlayer() = default;
    std::string playerId;      // the service's player or peer id; key of every player map
    std::string name;          // shown in lists, smart quotes replaced
    std::string displayName;   // "Me" for a nameless local player
    int32_t hostPriority = -1; // from the player-info message; 100 marks a local host
    int32_t playerNumber = 1;  // 1-based turn order, identical on every device
    int32_t actorNumber = 0;   // the realtime service's number
    bool isFriend = false;
};

// One leaderboard entry loaded from the service.
struct GNScore {
    std::string playerId;
    std::string category;
    std::string formattedValue;
    float value = 0.0f;
};

// One achievement as the service reports it.
struct GNAchievement {
    std::string identifier;
    std::string title;
    std::string unachievedDescription;
    std::string achievedDescription;
    float percentComplete = 0.0f;
    bool completed = false; // once percentComplete reaches 99.999
    bool hidden = false;
};

// Types of the DataEvents the network queues and update() dispatches.
enum GameNetworkEvent : int32_t {
    kGNLoggedIn = 12,
    kGNLoggedOut = 13,
    kGNLoginRefused = 14,
    kGNPlayersLoaded = 15,
    kGNFriendsFailed = 16,
    kGNInviteReceived = 17,
    kGNInviteAccepted = 18,
    kGNGameStarting = 19,
    kGNGameStarted = 20,
    kGNData = 21,              // "playerId", "data" (freed after dispatch), "dataSize", "playerNumber"
    kGNSessionEnded = 22,      // "reason", during the game
    kGNMatchGroup = 23,        // "playerGroup"
    kGNPlayerLeft = 24,        // "name", "playerId", "playerNumber", during the game
    kGNServerFoundOrLost = 25, // none, or "serverLost"
    kGNPeersChanged = 26,      // "newPeer", "dcPeer" or none
    kGNConnectedToHost = 27,
    kGNMatchConnecting = 29,
    kGNMatchConnected = 30,
    kGNHandshakeNoMatch = 31,
    kGNSessionEndedBeforeGame = 32, // "reason"
    kGNPlayerLeftBeforeGame = 33,   // as 24
    kGNInviteeAnswered = 34,        // "response", "playerId"
    kGNWaitingForInvitees = 35,
    kGNServiceError = 36,           // "error"
    kGNPlayersChanged = 37,
    kGNCloudEvent = 38,
    kGNMatchReady = 39,
};

// The "reason" of events 22 and 32.
enum SessionEndReason : int32_t {
    kEndPlayerLeft = 44,
    kEndTimedOut = 45,
    kEndNoPlayers = 46,
    kEndAcceptedInvite = 47,
    kEndPoorConnection = 48,
    kEndServiceFailed = 49,
    kEndReplaced = 50,
    kEndCancelled = 51,
    kEndKicked = 52,
    kEndRealtimeLost = 53,
};

enum LocalSessionMode : int32_t {
    kLocalHosting = 3,
    kLocalJoining = 4,
    kLocalPeer = 5,          // also before any session
    kLocalPeerConnected = 6, // a peer that has connected to a host
};

enum HandshakeState : int32_t {
    kHandshakeProbing = 7,
    kHandshakeReporting = 8,
    kHandshakeCountdown = 9,
    kHandshakeDone = 10,
    kHandshakeIdle = 11,
};

enum LoadingScreenState : int32_t {
    kLoadingShowRequested = 40,
    kLoadingShown = 41,
    kLoadingCloseRequested = 42,
    kLoadingIdle = 43,
};

// Peer-state changes handed to onPeerStateChanged.
enum PeerStateChange : int32_t {
    kPeerServerAvailable = 1,
    kPeerServerUnavailable = 2,
    kPeerConnected = 3,
    kPeerDisconnected = 4,
    kPeerAsksToConnect = 5,
};

// Match-player changes handed to onMatchPlayerStateChanged.
enum MatchPlayerChange : int32_t {
    kMatchPlayerConnected = 3,
    kMatchPlayerDisconnected = 4,
};

// The engine's one interface to multiplayer play and the session logic
// every service shares. Everything that touches a platform service is a
// virtual that does nothing here; plug-ins override those. Callbacks from
// the main thread and update() on the update thread meet under `lock`;
// events are only ever dispatched from update().
class IGameNetwork : public EventDispatcher {
public:
    static constexpr int32_t kMaxReliableMessageSize = 89088;
    static constexpr int32_t kMaxUnreliableMessageSize = 960;

    IGameNetwork();
    ~IGameNetwork() override;
    IGameNetwork(const IGameNetwork&) = delete;
    IGameNetwork& operator=(const IGameNetwork&) = delete;

    // Fields, in declaration order.
    std::string gameVersion;
    GNPlayer* localPlayer = nullptr;
    std::map<std::string, GNPlayer*> joinedPlayers;
    std::map<std::string, GNPlayer*> invitees;
    std::map<std::string, GNPlayer*> departedPlayers;
    std::map<std::string, GNPlayer*> numberedPlayers; // not owned: copies of the pointers above
    std::map<std::string, std::vector<uint8_t>> playerInfoData;
    std::map<std::string, std::string> foundServers;
    std::map<std::string, std::string> connectedPeers;
    std::map<std::string, std::string> pendingPeers;
    std::map<int32_t, int32_t> groupActivity;
    int32_t roundTripTime = 0;
    int32_t matchStartTime = 0;
    int32_t minimumPlayers = 1;
    bool requestPending = false;
    std::list<DataEvent*> eventQueue;
    float startDelay = 2.5f;
    bool isHost = false;
    int32_t hostPriority = -1;
    int32_t matchGroup = -1;
    int32_t pendingConnections = 0;
    int32_t startTimeSum = 0;
    bool handshakeBegun = false;
    bool serviceViewShown = false;
    int32_t loadingState = kLoadingIdle;
    int32_t timeoutFrames = 0;
    int32_t deferredEndReason = 0;
    float requestMinPlayers = 0.0f;
    float requestMaxPlayers = 0.0f;
    float requestPlayerGroup = 0.0f;
    bool automatch = false;
    bool matchmakingActive = false;
    bool loggedIn = false;
    bool cloudLoggedIn = false;
    bool addToMatch = false;
    bool logoutReported = false;
    bool sessionJustEnded = false;
    bool loginRefused = false;
    int32_t loadingCountdown = 0;
    bool autoAcceptPeers = false;
    int32_t handshakeState = kHandshakeIdle;
    int32_t probesSent = 0;
    int32_t handshakeCounter = 0;
    float matchThreshold = 0.9f;
    int32_t connectionQuality = 100;
    bool serviceViewFree = true;
    bool inGame = false;
    bool matchmakingViewShown = false;
    bool inviteMatch = false;
    bool invitePending = false;
    int32_t inviteAttributes = 0;
    bool autoReliable = false;
    bool fixedTickOnStart = true;
    bool currentMessageReliable = false;
    std::string customGameName;
    std::string serverKey;
    std::map<std::string, std::string> namesById;
    std::set<std::string> inviteeIds;
    std::map<std::string, std::vector<uint8_t>> heldMessages; // key "host" + sender
    std::map<std::string, int32_t> lastTurnBySender;
    std::map<std::string, int32_t> qualityReports;
    std::map<std::string, int32_t> probesReceived;
    std::map<std::string, int32_t> lastProbeBySender;
    bool localGameStarted = false;
    int32_t localSessionMode = kLocalPeer;
    int32_t maxLocalPlayers = 4;
    std::vector<uint8_t> outgoing;
    std::vector<GNAchievement*> achievements;
    int32_t inviteRetries = 0;
    std::vector<uint8_t> playerInfoExtra;

    // Received messages dropped as malformed, or from a sender not allowed
    // to send them (turn data from a stranger, a peer list from a non-host).
    int32_t droppedMessages = 0;
    // The peer this device connected to in a local session: the only one
    // whose peer lists it accepts. Empty when hosting or not connected.
    std::string localHostId;

    // Guards eventQueue and the maps between the platform's callbacks on
    // the main thread and the update thread. Recursive.
    ThreadLock lock;

    // Virtual operations, in slot order.
    virtual void prepare();
    virtual bool needsLogin();
    virtual GNPlayer* getPlayerByNumber(int32_t number, bool withDeparted);
    virtual GNPlayer* getPlayerByActorNumber(int32_t actor, bool withDeparted);
    virtual GNPlayer* getPlayer(const std::string& id, bool withOthers);
    virtual bool hasPlayerNumberLeft(int32_t number);
    virtual bool hasPlayerLeft(const std::string& id);
    virtual void setPlayerName(const std::string& id, const std::string& name);
    virtual int32_t getMaxReliableMessageSize();
    virtual int32_t getMaxUnreliableMessageSize();
    virtual int32_t getCurrentMessageSizeLimit();
    virtual int32_t getServerTime();
    virtual void login();
    virtual bool isSupported();
    virtual bool isOnlineSupported();
    virtual bool isLocalWifiAvailable();
    virtual bool isBluetoothAvailable();
    virtual bool isInSession();
    virtual bool isInOnlineMatch();
    virtual bool isInLocalSession();
    virtual bool isInGame();
    virtual bool isMatchStarting();
    virtual bool allowsMoreThanTwoPlayers();
    virtual void queryGroupActivity(int32_t group, float skill);
    virtual bool supportsInvites();
    virtual bool supportsCustomGames();
    virtual int32_t getMatchPlayerCount();
    virtual void setMatchThreshold(float threshold);
    virtual std::string getMatchPlayerId(int32_t index);
    virtual std::string getPlayerAlias(const std::string& id);
    virtual bool allowsRemovingPlayers();
    virtual std::string getUnavailableMessage();
    virtual std::string getLocalPlayDescription();
    virtual std::string getServiceName();
    virtual std::string getServerKey();
    virtual std::string getServerName(const std::string& key);
    virtual std::string getNextServerKey(const std::string& key);
    virtual void setAutoReliable(bool value);
    virtual void setFixedTickOnStart(bool value);
    virtual bool isAutoAcceptingPeers();
    virtual void setAutoAcceptPeers(bool value);
    virtual bool allPlayersConnected();
    virtual int32_t getConnectionQuality();
    virtual int32_t getMatchGroup();
    virtual bool isMatchmakingViewShown();
    virtual int32_t getMaxPlayers();
    virtual int32_t getMaxLocalPlayers();
    virtual int32_t getLocalSessionMode();
    virtual bool isLocalHost();
    virtual bool canAcceptMorePeers();
    virtual int32_t makePlayerGroup(int32_t base, float skill);
    virtual int32_t getGroupActivity(int32_t base, float skill);
    virtual void setGameVersion(const std::string& version);
    virtual std::string getGameVersion();
    virtual void setServerKey(const std::string& key);
    virtual std::string getSelectedServerKey();
    virtual int32_t getHandshakeState();
    virtual bool findMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group, bool automatch);
    virtual bool hasPendingInvite();
    virtual void acceptInvite();
    virtual void clearPendingInvite();
    virtual void cancelInvites();
    virtual void startGame();
    virtual void setMatchGroup(int32_t group);
    virtual void endSession(int32_t reason);
    virtual void setPlayerInfoData(const void* bytes, int32_t length);
    virtual void onSessionEnded();
    virtual void appendPlayerInfoData(const void* bytes, int32_t length);
    virtual int32_t getOutgoingSize();                                          // IGameNetworkMessages.cpp
    virtual bool writeOutgoing(const void* bytes, int32_t length, bool reliable); // IGameNetworkMessages.cpp
    // False (nothing written) when the range is not within the bytes written.
    virtual bool patchOutgoing(const void* bytes, int32_t offset, int32_t length); // IGameNetworkMessages.cpp
    virtual bool findNamedGame(const std::string& name, int32_t minPlayers, int32_t maxPlayers, int32_t group);
    virtual bool retryInvite();
    virtual bool findMatchForSkill(int32_t minPlayers, int32_t maxPlayers, int32_t base, float skill);
    virtual bool requestMorePlayers();
    virtual bool invitePlayersToMatch(const std::set<std::string>& ids);
    virtual bool findMatchWithInvitees(const std::set<std::string>& ids, int32_t minPlayers, int32_t maxPlayers,
                                       int32_t base, float skill);
    virtual void kickPlayer(const std::string& id);
    virtual void setMaxLocalPlayers(int32_t count);
    virtual std::string getLocalPlayerName();
    virtual void startLocalGame();
    virtual std::string hostLocalGame(const std::string& displayName, const std::string& sessionId);
    virtual std::string joinLocalGame(const std::string& displayName, const std::string& sessionId);
    virtual std::string startPeerLocalGame(const std::string& displayName, const std::string& sessionId);
    virtual void acceptPeer(const std::string& id);
    virtual void denyPeer(const std::string& id);
    virtual void connectToServer(const std::string& id, float timeout);
    virtual void removePeer(const std::string& id);
    virtual void disconnectPeers();
    virtual bool isLoggedIn(bool anyLogin);
    virtual void loadFriends();
    virtual void reportScoreDefault(int32_t value, const std::string& board);
    virtual void reportScore(int32_t value, const std::string& board);
    virtual void showLeaderboard(const std::string& board, int32_t timeScope);
    virtual void reportAchievement(const std::string& id, float percent);
    virtual void showAchievements();
    virtual void loadAchievements();
    virtual void update();
    virtual void service();
    virtual void releasePlayers();
    virtual void dismissServiceView();
    virtual void onLoggedIn();
    virtual void onLoggedOut();
    virtual void onLoginRefused();
    virtual void onMatchmakingViewCancelled();
    virtual void onMatchmakingViewFailed(const std::string& error);
    virtual void onMatchmakingViewClosed();
    virtual void onGameCenterViewClosed();
    virtual void onAchievementsViewClosed();
    virtual void onLeaderboardViewClosed();
    virtual void onPeerStateChanged(const std::string& id, const std::string& name, int32_t change);
    virtual void onMatchPlayerStateChanged(int32_t change, const std::string& id, bool allConnected);
    virtual void removeMatchPlayer(const std::string& id);
    virtual void onInviteReceived(int32_t group, int32_t attributes);
    virtual void receiveData(const std::string& senderId, const void* bytes, int32_t length); // IGameNetworkMessages.cpp
    virtual void onMatchReady();
    virtual void beginHandshake(bool answering); // IGameNetworkMessages.cpp
    virtual void reportError(const std::string& text);
    virtual void clearPlayers();
    virtual void resetPlayers();
    virtual void onPlayerConnected(); // IGameNetworkMessages.cpp
    virtual GNPlayer* addPlayer(const std::string& id, const std::string& name, int32_t priority, bool isFriend);
    virtual GNPlayer* addInvitee(const std::string& id, const std::string& name, int32_t priority);
    virtual void clearInvitees();
    virtual void clearAchievements();
    virtual void resetHandshake();         // IGameNetworkMessages.cpp
    virtual void requestStart();           // IGameNetworkMessages.cpp
    virtual void checkConnectionQuality(); // IGameNetworkMessages.cpp
    virtual bool updateHandshake();        // IGameNetworkMessages.cpp
    virtual void onServerFound(const std::string& id, const std::string& name);
    virtual void onServerLost(const std::string& id);
    virtual void rebuildHostPlayers();
    virtual void sendPlayerInfo();   // IGameNetworkMessages.cpp
    virtual void sendTurnMessage();  // IGameNetworkMessages.cpp
    virtual void onMatchPlayerInfo(const std::string& id, const std::string& name, int32_t priority,
                                   int32_t startTime, int32_t group); // IGameNetworkMessages.cpp
    virtual void waitForInvitees();
    virtual void resetRequestFlags();
    virtual void removePlayer(const std::string& id);
    virtual void sendPeerList(); // IGameNetworkMessages.cpp
    // What a platform provides.
    virtual void authenticate();
    virtual void sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                               bool reliable);
    virtual void sendToAll(const uint8_t* data, int32_t length, bool reliable);
    virtual std::string createServerSession(const std::string& sessionId, const std::string& displayName);
    virtual std::string createClientSession(const std::string& sessionId, const std::string& displayName);
    virtual std::string createPeerSession(const std::string& sessionId, const std::string& displayName);
    virtual void acceptPeerConnection(const std::string& id);
    virtual void denyPeerConnection(const std::string& id);
    virtual void connectToPeer(const std::string& id, float timeout);
    virtual void disconnectPeer(const std::string& id);
    virtual void kickMatchPlayer(const std::string& id);
    virtual void disconnectFromAllPeers();
    virtual void disconnectMatch();
    virtual void updateLocalPlayer();
    virtual void cancelMatchmaking();
    virtual void cancelInvite(const std::string& id);
    virtual int32_t getExpectedPlayerCount();
    virtual int32_t getConnectedPlayerCount();
    virtual void finishMatchmaking(bool cancel);
    virtual void hideSession();
    virtual void startMatch();
    virtual void createMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group);
    virtual void joinNamedMatch();

    // Helpers (not virtual).

    // The other players in id order (number order once resetPlayers ran);
    // the local player not among them.
    std::vector<GNPlayer*> getJoinedPlayers();
    // The first steps of numbering: a joined record under the local id that
    // is not the local player is deleted, numberedPlayers emptied and the
    // local player put among the joined ones (the caller takes it out again).
    void takeLocalPlayerIntoJoined();
    // A new record: empty strings, priority -1, number 1, actor 0, not a friend.
    static GNPlayer* createPlayerRecord();
    // A new event targeted at this instance, to be filled and handed to queueEvent.
    DataEvent* makeEvent(int32_t type);
    // Appends under the lock; the queue owns the event. A "data" pointer
    // (event 21) must come from new uint8_t[]: update frees it after dispatch.
    void queueEvent(DataEvent* event);
    // An event without payload.
    void queueEvent(int32_t type);
    // The own host priority by session kind and device (IGameNetworkMessages.cpp).
    int32_t computeHostPriority();
    // After a departure: re-runs the election over the remaining players
    // (IGameNetworkMessages.cpp); removePlayer calls it.
    void reelectHost();

    // Global-event handlers (11, 16, 2).
    void onFrameUpdate(Event* event = nullptr);
    void onFrameService(Event* event = nullptr);
    void onShutdown(Event* event = nullptr);
};

// The current instance; the default one until a plug-in is set.
extern IGameNetwork* currentGameNetwork;
// The default instance, made on first use.
IGameNetwork* getGameNetwork();
// Makes the instance current (null: the default one); not owned.
void setGameNetwork(IGameNetwork* network);
// Deletes a current plug-in and makes the default current.
void resetGameNetwork();
// The local player's number; 0 outside a session (single play).
int32_t getNetworkLocalPlayerNumber();
