#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The game service this platform offers in place of a vendor's game centre:
// a configured local player, friends from a setting, matchmaking between
// devices on the local network or this machine, and leaderboards and
// achievements kept in a file under the saved-data directory.
//
// Every callback (completions and delegate calls) is delivered from poll(),
// which the owner calls on the main thread's tick; nothing is called back
// from inside the request itself. The operations the plug-in calls are
// virtual so that its tests can put a fake in their place.

// An error of the service: a code and a text. Code 0 is never an error.
struct LocalGameError {
    enum Code : int32_t {
        unknown = 1,
        cancelled = 2,        // the request was cancelled by the caller
        notAuthenticated = 3, // no signed-in local player
        invalidParameter = 4,
        notConfigured = 5,    // no local player in the settings
        network = 6,          // a socket or peer failure
        timedOut = 7,
        storage = 8,          // the store file could not be written
        unknownPlayer = 9,
        unknownAchievement = 10,
        matchFailed = 11,
    };
    int32_t code = unknown;
    std::string text;
};

// A player the service knows: the local player, a friend, or a peer met.
struct LocalGamePlayer {
    std::string playerId;
    std::string alias;
    std::string displayName;
    bool isFriend = false;
};

// A friend as the settings list it.
struct LocalGameFriend {
    std::string playerId;
    std::string alias;
};

// What an invitee answered; the values of the invitee-response handler.
enum class LocalInviteResponse : int32_t {
    accepted = 0,
    declined = 1,
    failed = 2,
    incompatible = 3,
    unableToConnect = 4,
    noAnswer = 5,
};

// A player's state in a match.
enum class LocalMatchPlayerState : int32_t {
    unknown = 0,
    connected = 1,
    disconnected = 2,
};

enum class LocalLeaderboardTimeScope : int32_t {
    today = 0,
    week = 1,
    allTime = 2,
};

enum class LocalLeaderboardPlayerScope : int32_t {
    global = 0,
    friendsOnly = 1,
};

struct LocalMatchRequest {
    int32_t minPlayers = 2;
    int32_t maxPlayers = 4;
    uint32_t playerGroup = 0;
    std::vector<std::string> playersToInvite;
    std::string inviteMessage;
    uint32_t playerAttributes = 0;
    // Called (from poll) once per invitee's answer.
    std::function<void(const std::string& playerId, LocalInviteResponse response)> inviteeResponseHandler;
};

// An invitation the local player accepted, not yet turned into a match.
struct LocalGameInvite {
    std::string inviterId;
    std::string inviterAlias;
    std::string inviteMessage;
    uint32_t playerGroup = 0;
    uint32_t playerAttributes = 0;
    uint64_t matchToken = 0; // the inviter's match this invitation belongs to
};

class LocalGameMatch;

// The events of a match, delivered from the service's poll().
class LocalGameMatchDelegate {
public:
    virtual ~LocalGameMatchDelegate() = default;
    virtual void matchDidReceiveData(LocalGameMatch* match, const uint8_t* data, size_t length,
                                     const std::string& fromPlayerId) = 0;
    virtual void matchPlayerDidChangeState(LocalGameMatch* match, const std::string& playerId,
                                           LocalMatchPlayerState state) = 0;
    virtual void matchConnectionWithPlayerFailed(LocalGameMatch* match, const std::string& playerId,
                                                 const LocalGameError& error) = 0;
    virtual void matchDidFail(LocalGameMatch* match, const LocalGameError& error) = 0;
};

// A match between the local player and the players matched or invited. Its
// player ids are the other players' (not the local player's own).
class LocalGameMatch {
public:
    virtual ~LocalGameMatch() = default;

    virtual std::vector<std::string> playerIds() const = 0;
    // Players still to join before the match is complete; 0 once it is.
    virtual int32_t expectedPlayerCount() const = 0;
    // False, with the error filled, when the match is closed, a listed id is
    // not one of its players, or the message is larger than the limit.
    virtual bool sendDataToAllPlayers(const uint8_t* data, size_t length, bool reliable,
                                      LocalGameError* error) = 0;
    virtual bool sendData(const uint8_t* data, size_t length, const std::vector<std::string>& playerIds,
                          bool reliable, LocalGameError* error) = 0;
    virtual void disconnect() = 0;

    // Not owned; the delegate outlives the match or clears itself.
    void setDelegate(LocalGameMatchDelegate* newDelegate) { delegate = newDelegate; }
    LocalGameMatchDelegate* getDelegate() const { return delegate; }

    // Largest message a send accepts, either mode.
    static constexpr size_t kMaxMessageSize = 89088 + 12;

protected:
    LocalGameMatchDelegate* delegate = nullptr;
};

// The service's own events (the platform's notifications and handlers).
class LocalGameServiceDelegate {
public:
    virtual ~LocalGameServiceDelegate() = default;
    // The local player signed in or out; read isAuthenticated().
    virtual void authenticationChanged() = 0;
    // The local player accepted an invitation (the invite handler).
    virtual void inviteAccepted(const LocalGameInvite& invite, const std::vector<std::string>& playersToInvite) = 0;
    // The local player's answer to an invitation that arrived; the platform
    // asks the player, this system has no such view and accepts.
    virtual bool shouldAcceptInvite(const LocalGameInvite& invite)
    {
        (void)invite;
        return true;
    }
};

// A leaderboard entry.
struct LocalLeaderboardScore {
    std::string playerId;
    std::string category;
    int64_t value = 0;
    std::string formattedValue;
    int32_t rank = 0;     // 1-based
    int64_t dateSeconds = 0; // when it was reported, Unix time
};

// One achievement's description, read from the game's descriptions file.
struct LocalAchievementDescription {
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    int32_t maximumPoints = 0;
    bool hidden = false;
};

// The local player's progress on one achievement.
struct LocalAchievementProgress {
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
};

struct LocalGameServiceSettings {
    // The local player. An empty id makes a random one, kept in the store
    // file; an empty alias leaves the service with no player to sign in.
    std::string localPlayerId;
    std::string localPlayerAlias;
    // "id:alias" entries separated by commas, as the setting is written.
    std::string friends;
    // The store file (scores, achievement progress, the kept player id and
    // the players met); empty: "gameservice.values" in the saved-data directory.
    std::string storePath;
    // The achievement descriptions, one per line (see the .cpp); empty: none.
    std::string achievementsPath;
    // Only devices with the same version text are matched with each other.
    std::string gameVersion;
    // Matchmaking: the UDP port searched and answered on, and the addresses
    // searched (empty: the interfaces' broadcast addresses and 127.0.0.1).
    uint16_t discoveryPort = 47311;
    std::vector<std::string> searchAddresses;
    // Seconds an invitee has to answer before "no answer".
    double inviteTimeoutSeconds = 60.0;
};

// Parses the friends setting; malformed entries are skipped.
std::vector<LocalGameFriend> parseFriendsSetting(const std::string& text);

class LocalGameService {
public:
    using Completion = std::function<void(const LocalGameError* error)>;

    explicit LocalGameService(LocalGameServiceSettings settings);
    virtual ~LocalGameService();
    LocalGameService(const LocalGameService&) = delete;
    LocalGameService& operator=(const LocalGameService&) = delete;

    // Delivers every pending callback; call on the main thread's tick.
    virtual void poll();

    // Not owned.
    virtual void setDelegate(LocalGameServiceDelegate* newDelegate);

    // --- the local player
    // True when the settings give a local player to sign in.
    virtual bool isConfigured() const;
    // Signs the configured player in; refuses (notConfigured) without one.
    // authenticationChanged follows a change of state.
    virtual void authenticate(Completion completion);
    virtual void signOut();
    virtual bool isAuthenticated() const;
    virtual LocalGamePlayer localPlayer() const;

    // --- friends and player records
    virtual void loadFriends(std::function<void(const std::vector<std::string>& ids, const LocalGameError* error)> done);
    // Records for the ids: names from the friends setting and the players
    // met; an id never seen is an error (unknownPlayer).
    virtual void loadPlayers(const std::vector<std::string>& ids,
                             std::function<void(const std::vector<LocalGamePlayer>& players,
                                                const LocalGameError* error)> done);

    // --- matchmaking
    using MatchCompletion = std::function<void(std::shared_ptr<LocalGameMatch> match, const LocalGameError* error)>;
    // Automatch with other devices of the same game version and group, and
    // the request's invitations. The completion comes when minPlayers are
    // together (more may join up to maxPlayers: expectedPlayerCount).
    virtual void findMatch(const LocalMatchRequest& request, MatchCompletion done);
    // The match of an accepted invitation.
    virtual void matchForInvite(const LocalGameInvite& invite, MatchCompletion done);
    virtual void addPlayersToMatch(const std::shared_ptr<LocalGameMatch>& match, const LocalMatchRequest& request,
                                   Completion done);
    // Ends any matchmaking in progress; its completion reports `cancelled`.
    virtual void cancel();
    virtual void cancelInvite(const std::string& playerId);
    // The match takes no more players.
    virtual void finishMatchmaking(const std::shared_ptr<LocalGameMatch>& match);
    // Players searching right now: overall, or in one group.
    virtual void queryActivity(std::function<void(int32_t activity, const LocalGameError* error)> done);
    virtual void queryPlayerGroupActivity(uint32_t playerGroup,
                                          std::function<void(int32_t activity, const LocalGameError* error)> done);

    // --- leaderboards
    virtual void reportScore(const std::string& category, int64_t value, Completion done);
    // Entries of a board (empty category: the first board scored) from the
    // 1-based rank `from`, highest first.
    virtual void loadScores(const std::string& category, LocalLeaderboardPlayerScope playerScope,
                            LocalLeaderboardTimeScope timeScope, int32_t from, int32_t count,
                            std::function<void(const std::vector<LocalLeaderboardScore>& scores,
                                               const LocalGameError* error)> done);
    virtual void loadScoresForPlayers(const std::string& category, const std::vector<std::string>& playerIds,
                                      std::function<void(const std::vector<LocalLeaderboardScore>& scores,
                                                         const LocalGameError* error)> done);
    // The boards' identifiers and their titles.
    virtual void loadLeaderboardCategories(std::function<void(const std::vector<std::string>& categories,
                                                              const std::vector<std::string>& titles,
                                                              const LocalGameError* error)> done);

    // --- achievements
    virtual void loadAchievementDescriptions(
        std::function<void(const std::vector<LocalAchievementDescription>& descriptions,
                           const LocalGameError* error)> done);
    virtual void loadAchievements(std::function<void(const std::vector<LocalAchievementProgress>& progress,
                                                     const LocalGameError* error)> done);
    virtual void reportAchievement(const std::string& identifier, double percentComplete, Completion done);
    virtual void resetAchievements(Completion done);

    // Counters the tests read: malformed or foreign datagrams and frames dropped.
    uint64_t droppedMessages() const;

    const LocalGameServiceSettings& getSettings() const { return settings; }

    struct Impl;

protected:
    LocalGameServiceSettings settings;

private:
    std::unique_ptr<Impl> impl;
};
