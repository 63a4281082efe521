#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class Event;
class IGameNetwork;
class IReachability;

// The replay tool's game between processes on the real game network: the
// platform's game-network plug-in over a local peer session found on
// 127.0.0.1. One process hosts, the others join a session of the same id:
// the caller derives it from the game, so that only processes replaying the
// same game find each other.
//
// The session numbers its players by their peer ids, which are random; the
// action file names them by the numbers given on the command line (the host
// is 1). Each player sends its given number with its player info, and
// `networkNumber` maps the file's numbers onto the session's.
class ReplayNetwork {
public:
    // Makes the plug-in current as the engine's start-up does: the
    // game-centre one for local sessions, the realtime one for online play.
    explicit ReplayNetwork(bool online = false);
    // The plug-in goes; the default network is current again.
    ~ReplayNetwork();
    ReplayNetwork(const ReplayNetwork&) = delete;
    ReplayNetwork& operator=(const ReplayNetwork&) = delete;

    // Host on this discovery port (0: a free one, see getPort) until `peers`
    // others have joined and the game has started, at most waitMs.
    bool host(uint16_t port, const std::string& sessionId, int32_t peers, int32_t waitMs, std::string& error);
    uint16_t getPort() const { return port; }
    // Join the host searched for on 127.0.0.1 at this discovery port and wait
    // until it starts the game, at most waitMs; `player` is the file's number.
    bool join(uint16_t port, const std::string& sessionId, int32_t player, int32_t waitMs, std::string& error);

    // Online: signs in to the realtime service at `server` (ADDR[:PORT]) and
    // automatches with `players` players (this one included) of the same
    // `version`, at most waitMs until the game has started. The session's
    // player numbers are the file's.
    bool findOnline(const std::string& server, const std::string& version, int32_t players, int32_t waitMs,
                    std::string& error);

    // One frame of the network outside a turn: the main thread's tick (the
    // plug-in polls its session), then the events and the sends; then sleeps.
    void pump(int32_t sleepMs);
    // After a frame's turns: what they wrote goes out.
    void service();

    // The session's number of the player the file names `filePlayer`; 0 when
    // nobody in the session has it.
    int32_t networkNumber(int32_t filePlayer) const;
    bool hasSessionEnded() const { return ended; }
    int32_t getEndReason() const { return endReason; }

    IGameNetwork* network() const { return net; }

private:
    void onEvent(Event* event = nullptr);
    void admitPeers();
    // Online: the lobby's work once the connection is rated, and a new
    // request when the match fell apart before its game (false: given up).
    void startWhenFull();
    bool lookAgain();
    void onAloneTooLong();
    static std::chrono::milliseconds aloneLimit();
    bool waitForGame(int32_t waitMs, std::string& error);
    bool mapPlayers(std::string& error);

    IGameNetwork* net = nullptr;
    std::unique_ptr<IReachability> reachability;
    std::string storePath;
    uint16_t port = 0;
    bool hosting = false;
    bool online = false;
    bool cloudFailed = false;
    int32_t expectedPlayers = 0;
    int32_t requests = 0;
    std::chrono::steady_clock::time_point lastRequest;
    static constexpr int32_t kMaxOnlineRequests = 8;
    int32_t expectedPeers = 0;
    int32_t filePlayer = 1;
    bool startRequested = false;
    bool serverFound = false;
    bool gameStarted = false;
    bool ended = false;
    int32_t endReason = 0;
    std::set<std::string> tried;
    std::map<int32_t, int32_t> numbers; // file number -> session number
};
