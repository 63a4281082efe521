#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// One player of a game-network session.
class GNPlayer {
public:
    virtual ~GNPlayer() = default;
    int32_t playerNumber = 0;
    std::string name;
};

// The engine's one interface to multiplayer play. Exactly one instance is
// current; the default one is this class itself, which knows no service
// and runs no match. A multiplayer plug-in (or a loopback for tests) replaces it.
class IGameNetwork : public EventDispatcher {
public:
    // Events on the network's dispatcher.
    static constexpr int32_t kGameStartingEvent = 19; // after the shared seed is set
    static constexpr int32_t kDataEvent = 21;         // "data", "dataSize", "playerNumber"
    static constexpr int32_t kSessionEndedEvent = 22; // "reason"
    static constexpr int32_t kPlayerLeftEvent = 24;

    IGameNetwork();
    ~IGameNetwork() override;

    virtual bool isInOnlineMatch();
    // A network game has started; the default instance never runs one.
    virtual bool isInGame();
    // In an online match or a local session.
    virtual bool isInSession();
    // Named in the alerts about the service.
    virtual std::string getServiceName();

    // This device's player; null outside network games.
    virtual GNPlayer* getLocalPlayer();
    // The other players in the network's order, the local player not among them.
    virtual std::vector<GNPlayer*> getJoinedPlayers();
    virtual GNPlayer* getPlayerByNumber(int32_t number);
    // With includeDeparted, players who have left the session are found too
    // (the default instance keeps none).
    virtual GNPlayer* getPlayerByNumber(int32_t number, bool includeDeparted);
    virtual void endSession(int32_t reason);

    // The outgoing turn message being built; the network sends it.
    virtual int32_t getOutgoingSize();
    // False (and nothing written) when the bytes would pass the size limit.
    virtual bool writeOutgoing(const void* bytes, int32_t size, bool reliable);
    virtual void patchOutgoing(int32_t offset, const void* bytes, int32_t size);
    // Sends the message built so far and starts a new one (the turn loop calls it once a frame).
    virtual void sendOutgoing();
    // Once a frame while the turn loop waits: dispatches the events the
    // network queued and runs its time-outs. Nothing queued by default.
    virtual void update();
    // The per-turn network step of a frame whose turn could not run: the
    // handshake, and in a game the pending turn message goes out.
    virtual void service();

    virtual void reportScoreDefault(int32_t score);
    virtual void reportScore(int32_t score, const std::string& leaderboardId);

    // Milliseconds, kept by a plug-in that measures it; 0 while nothing was measured.
    int32_t roundTripTime = 0;

    // The game's version tag; rooms of another version do not meet.
    virtual void setGameName(const std::string& name);
    const std::string& getGameName() const { return gameName; }
    // Signs in to the service; the default instance has none to sign in to.
    virtual void login();
    // Takes the waiting invitation: any session ends (reason 47) and the
    // invitation becomes the pending match request. Counted by the default instance.
    virtual void acceptInvite();
    int32_t acceptedInvites = 0;
    // When a player departs the match goes on while at least this many remain joined.
    int32_t remainingPlayerThreshold = 1;

    // The service's own views. The default instance has no service: it is
    // not supported, nobody is logged in, and the views open nothing.
    virtual bool isSupported();
    // guest 0: a real account, not a guest.
    virtual bool isLoggedIn(int32_t guest);
    virtual void showLeaderboard(const std::string& leaderboardId, int32_t timeScope);
    virtual void showAchievements();
    virtual void reportAchievement(int32_t achievementId, float percent);

protected:
    std::string gameName;
};

// The current instance; the default one until a plug-in is set.
extern IGameNetwork* currentGameNetwork;
// The default instance, made on first use.
IGameNetwork* getGameNetwork();
// Makes the instance current (null: the default one again); not owned.
void setGameNetwork(IGameNetwork* network);
// The local player's number, 0 without a network player.
int32_t getNetworkLocalPlayerNumber();
