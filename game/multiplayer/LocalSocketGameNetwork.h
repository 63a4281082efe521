#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/multiplayer/LoopbackGameNetwork.h"

// The loopback game network's twin over TCP on 127.0.0.1 only, for games of
// several processes on one machine (tests, the replay tool). One process hosts: it listens, takes
// its peers and relays every message between them; the others connect to it.
// Each turn message travels as one frame, stamped with its sender by the host
// from the connection it came on, never from the bytes. Everything runs on the
// caller's thread: `pump` sends what is queued and delivers what arrived as
// event 21 ("data", "dataSize", "playerNumber"); a peer that goes raises event
// 24, and a session ended by any player raises event 22 ("reason") everywhere.
class LocalSocketGameNetwork : public LoopbackGameNetwork {
public:
    // Reason of event 22 when the host is gone without ending the session.
    static constexpr int32_t kHostGoneReason = 1;

    explicit LocalSocketGameNetwork(int32_t localPlayerNumber, int32_t messageLimit = kDefaultMessageLimit);
    ~LocalSocketGameNetwork() override;

    LocalSocketGameNetwork(const LocalSocketGameNetwork&) = delete;
    LocalSocketGameNetwork& operator=(const LocalSocketGameNetwork&) = delete;

    // Peers must name the same key (e.g. the game's settings) to be let in.
    void setSessionKey(const std::string& key) { sessionKey = key; }

    // Host: listens on 127.0.0.1 (port 0 picks a free one, see getPort).
    bool listen(uint16_t port, std::string& error);
    uint16_t getPort() const { return port; }
    // Host: takes `count` peers with distinct player numbers and the same key,
    // then tells every one of them who plays. The game is then in progress.
    bool acceptPeers(int32_t count, int32_t timeoutMs, std::string& error);
    // Peer: joins the host and waits until the host starts the game.
    bool connect(uint16_t port, int32_t timeoutMs, std::string& error);

    // Writes what is queued and reads what arrived, waiting at most timeoutMs
    // for something to happen; returns the number of messages delivered.
    int32_t pump(int32_t timeoutMs);
    // What has arrived is delivered without waiting (the turn loop calls it while it waits).
    void update() override;
    // Until every queued byte is written (or the peers are gone), at most timeoutMs.
    void flushWrites(int32_t timeoutMs);

    // Tells the others that this player has nothing more to run, and whether
    // every other player has said so (or gone).
    void announceDone();
    bool allOthersDone() const;

    // Ends the session for every player: they get event 22 with the reason.
    void endSession(int32_t reason) override;

protected:
    // Queues the finished turn message for every other player.
    void transmit(const std::vector<uint8_t>& bytes, bool reliable) override;

private:
    struct Connection;

    int32_t localNumber() const { return number; }
    bool canStart(std::string& error) const;
    bool waitForHello(Connection& connection, int32_t timeoutMs, std::string& error);
    bool readFrames(Connection& connection);
    void handleFrame(Connection& connection, uint8_t kind, int32_t sender, const uint8_t* body, uint32_t size);
    void queueFrame(Connection& connection, uint8_t kind, int32_t sender, const void* body, uint32_t size);
    void queueToOthers(const Connection* except, uint8_t kind, int32_t sender, const void* body, uint32_t size);
    bool writeQueued(Connection& connection);
    void dropConnection(Connection& connection);
    void finishSession(int32_t reason);
    void deliver(int32_t sender, const uint8_t* bytes, uint32_t size);
    int32_t waitForEvents(int32_t timeoutMs);

    const int32_t number;
    std::vector<std::unique_ptr<Connection>> connections;
    std::map<int32_t, bool> donePlayers;
    std::string sessionKey;
    int listenSocket = -1;
    uint16_t port = 0;
    bool hosting = false;
    int32_t delivered = 0;
};
