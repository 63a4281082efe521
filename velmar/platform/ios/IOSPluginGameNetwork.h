#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmar/platform/linux/LocalGameService.h"
#include "velmar/platform/linux/LocalPeerSession.h"
#include "velmar/platform/linux/ServiceViewPresenter.h"
#include "velmar/services/IGameNetwork.h"

class IOSPluginGameNetwork;

// Receives every callback of the game service, its matches, the peer
// sessions and the service views, and hands it to the plug-in. All of them
// arrive on the main thread (from the polls of the plug-in's tick).
class GameCenterHelper : public LocalGameServiceDelegate,
                         public LocalGameMatchDelegate,
                         public PeerSessionDelegate,
                         public ServiceViewFinishTarget {
public:
    IOSPluginGameNetwork* gameNetwork() const { return network; }
    void setGameNetwork(IOSPluginGameNetwork* plugin) { network = plugin; }

    // The service.
    void authenticationChanged() override;
    void inviteAccepted(const LocalGameInvite& invite, const std::vector<std::string>& playersToInvite) override;

    // The service's views.
    void gameCenterViewControllerDidFinish();
    void leaderboardViewControllerDidFinish();
    void achievementViewControllerDidFinish();
    void serviceViewFinished(ServiceViewKind kind) override;

    // Matchmaking made in place of the matchmaking view.
    void matchmakerViewControllerWasCancelled();
    void matchmakerViewControllerDidFail(const std::string& error);
    void matchmakerViewControllerDidFindMatch(const std::shared_ptr<LocalGameMatch>& match);

    // The match.
    void matchDidReceiveData(LocalGameMatch* match, const uint8_t* data, size_t length,
                             const std::string& fromPlayerId) override;
    void matchPlayerDidChangeState(LocalGameMatch* match, const std::string& playerId,
                                   LocalMatchPlayerState state) override;
    void matchConnectionWithPlayerFailed(LocalGameMatch* match, const std::string& playerId,
                                         const LocalGameError& error) override;
    void matchDidFail(LocalGameMatch* match, const LocalGameError& error) override;

    // The peer session.
    void peerDidChangeState(PeerSession& session, const std::string& peerId, PeerState state) override;
    void didReceiveConnectionRequest(PeerSession& session, const std::string& peerId) override;
    void connectionWithPeerFailed(PeerSession& session, const std::string& peerId, const std::string& error) override;
    void didFail(PeerSession& session, const std::string& error) override;
    void receiveData(PeerSession& session, const std::string& peerId, const uint8_t* data, size_t length) override;

private:
    IOSPluginGameNetwork* network = nullptr; // not owned
};

// The game network over this platform's game service (sign-in, friends,
// matchmaking, matches, leaderboards, achievements, views) and its local
// peer sessions.
class IOSPluginGameNetwork : public IGameNetwork {
public:
    // The service the plug-in talks to; a factory lets tests give fakes.
    using ServiceFactory = std::function<std::unique_ptr<LocalGameService>(const std::string& gameVersion)>;
    // Empty: a LocalGameService with the settings below.
    static void setServiceFactory(ServiceFactory factory);
    // The program sets these once at start-up (the local player, friends,
    // the matchmaking port); the game version is the plug-in's own.
    static void setServiceSettings(const LocalGameServiceSettings& settings);
    static LocalGameServiceSettings serviceSettings();

    IOSPluginGameNetwork();
    ~IOSPluginGameNetwork() override;

    // Fields, in declaration order.
    bool supportChecked = false;
    bool supported = false;
    bool friendsLoading = false;
    bool dashboardRequested = false;
    bool leaderboardRequested = false;
    bool achievementsRequested = false;
    std::string leaderboardCategory;
    int32_t leaderboardTimeScope = 0;
    bool sessionCreated = false;
    GameCenterHelper* centerDelegate = nullptr; // owned
    std::shared_ptr<LocalGameMatch> match;
    std::unique_ptr<PeerSession> session;
    std::unique_ptr<LocalGameInvite> pendingInvite;
    std::vector<std::string> invitePlayers;
    std::string inviteMessage;
    std::vector<GNScore*> scores; // owned
    std::vector<std::string> leaderboardIds;
    std::vector<std::unique_ptr<PeerSession>> retiredSessions;

    // Overrides of IGameNetwork.
    void prepare() override;
    bool isSupported() override;
    bool isOnlineSupported() override;
    bool isLocalWifiAvailable() override;
    bool isBluetoothAvailable() override;
    bool isInSession() override;
    bool isInOnlineMatch() override;
    bool isInLocalSession() override;
    bool isInGame() override;
    bool isMatchStarting() override;
    bool allowsMoreThanTwoPlayers() override;
    void queryGroupActivity(int32_t group, float skill) override;
    int32_t getMatchPlayerCount() override;
    std::string getMatchPlayerId(int32_t index) override;
    std::string getPlayerAlias(const std::string& id) override;
    std::string getUnavailableMessage() override;
    std::string getServiceName() override;
    void loadFriends() override;
    void reportScoreDefault(int32_t value, const std::string& board) override;
    void reportScore(int32_t value, const std::string& board) override;
    void showLeaderboard(const std::string& board, int32_t timeScope) override;
    void reportAchievement(const std::string& id, float percent) override;
    void showAchievements() override;
    void loadAchievements() override;
    void releasePlayers() override;
    void dismissServiceView() override;
    void authenticate() override;
    void sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                       bool reliable) override;
    void sendToAll(const uint8_t* data, int32_t length, bool reliable) override;
    std::string createServerSession(const std::string& sessionId, const std::string& displayName) override;
    std::string createClientSession(const std::string& sessionId, const std::string& displayName) override;
    std::string createPeerSession(const std::string& sessionId, const std::string& displayName) override;
    void acceptPeerConnection(const std::string& id) override;
    void denyPeerConnection(const std::string& id) override;
    void connectToPeer(const std::string& id, float timeout) override;
    void disconnectPeer(const std::string& id) override;
    void disconnectFromAllPeers() override;
    void disconnectMatch() override;
    void updateLocalPlayer() override;
    void cancelMatchmaking() override;
    void cancelInvite(const std::string& id) override;
    int32_t getExpectedPlayerCount() override;
    int32_t getConnectedPlayerCount() override;
    void finishMatchmaking(bool cancel) override;
    void hideSession() override;
    void startMatch() override;
    void createMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group) override;

    // Virtual operations of this class, in slot order.
    virtual void makeSessionAvailable();
    virtual void onInviteResponse(const std::string& id, int32_t response);
    virtual void loadFriendRecords(const std::vector<std::string>& ids);
    virtual void loadSessionPlayers(const std::vector<std::string>& ids);
    virtual void loadPlayerRecords(const std::vector<std::string>& ids);
    virtual void loadScores(int32_t from, int32_t count, int32_t timeScope);  // IOSPluginGameNetworkScores.cpp
    virtual void loadLocalPlayerScore();                                     // IOSPluginGameNetworkScores.cpp
    virtual void loadLeaderboardIds();                                       // IOSPluginGameNetworkScores.cpp
    virtual void onScoresLoaded(const std::vector<LocalLeaderboardScore>& loaded); // IOSPluginGameNetworkScores.cpp
    virtual void onLeaderboardIdsLoaded(const std::vector<std::string>& texts);    // IOSPluginGameNetworkScores.cpp
    virtual void resetAchievements();                                        // IOSPluginGameNetworkScores.cpp
    virtual void clearAchievementProgress();                                 // IOSPluginGameNetworkScores.cpp
    virtual void onAchievementsLoaded(const std::vector<LocalAchievementProgress>& loaded); // ...Scores.cpp
    virtual void onAchievementDescriptionsLoaded(const std::vector<LocalAchievementDescription>& loaded);
    virtual void setAchievementProgress(const std::string& id, float percent); // IOSPluginGameNetworkScores.cpp
    virtual GNAchievement* findAchievement(const std::string& id);             // IOSPluginGameNetworkScores.cpp
    // The main thread's tick (global event 8).
    virtual void showServiceView(Event* event = nullptr);
    virtual void clearScores(); // IOSPluginGameNetworkScores.cpp

    // The service, made on first use with the plug-in's game version.
    LocalGameService* gameService();
    // The match of the matchmaker's completion, when it is still wanted.
    void takeMatch(const std::shared_ptr<LocalGameMatch>& found);
    // After a match arrived: wait for more players, or start the handshake.
    void onMatchArrived(int32_t waitSeconds);

private:
    // Presents one pending service view (dashboard, leaderboard,
    // achievements); true when one went up. IOSPluginGameNetworkScores.cpp.
    bool presentPendingView();
    // The root view controller's part after presenting: the slot is taken
    // and the "loading" alert shows under the view for up to two seconds.
    void onViewPresented();
    // Loaded player records become joined players with their display names.
    void addLoadedPlayers(const std::vector<LocalGamePlayer>& players);
    // The completion of a leaderboard query: the scores become records.
    std::function<void(const std::vector<LocalLeaderboardScore>&, const LocalGameError*)> scoresLoadedHandler();
    // The delegate object, made when first needed (sign-in or a session).
    GameCenterHelper* helper();
    // The request-side gate of the leaderboard and achievement operations.
    bool serviceReady();
    std::string makeSession(PeerSessionMode mode, const std::string& sessionId, const std::string& displayName);
    void releaseRetiredSessions();
    bool isCurrentMatch(const LocalGameMatch* candidate) const { return candidate != nullptr && candidate == match.get(); }
    bool isCurrentSession(const PeerSession* candidate) const
    {
        return candidate != nullptr && candidate == session.get();
    }
    friend class GameCenterHelper;

    std::unique_ptr<LocalGameService> ownService;
    // Completions hold it weakly: one that outlives the plug-in does nothing.
    std::shared_ptr<int32_t> alive = std::make_shared<int32_t>(0);
};

// A static initialiser registers the plug-in's factory on global events 6
// (create it and make it current) and 2 (delete it, the default current).
