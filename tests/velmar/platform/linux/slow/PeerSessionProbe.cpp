// One end of a local peer session for the namespace check: `server` echoes
// what it gets, `client` finds the server through the default search
// addresses, sends turns reliable and unreliable, and says what came back.
#include "velmar/platform/linux/LocalPeerSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Turns the session's callbacks into flags and counters that the loop in main reads after every
// poll. The same class serves both ends: receiveData echoes on the server and counts on the
// client.
class Probe : public PeerSessionDelegate {
public:
    explicit Probe(bool server) : server(server) {}
    void peerDidChangeState(PeerSession&, const std::string& peer, PeerState state) override {
        // Keeps the first peer seen, so the connection target doesn't change when another one
        // becomes available.
        if (state == PeerState::Available && found.empty()) found = peer;
        if (state == PeerState::Connected) connected = true;
        if (state == PeerState::Disconnected) disconnected = true;
    }
    void didReceiveConnectionRequest(PeerSession& session, const std::string& peer) override {
        session.acceptConnectionFromPeer(peer);
    }
    void connectionWithPeerFailed(PeerSession&, const std::string&, const std::string& error) override {
        std::printf("connection failed: %s\n", error.c_str());
        failed = true;
    }
    void didFail(PeerSession&, const std::string& error) override {
        std::printf("session failed: %s\n", error.c_str());
        failed = true;
    }
    void receiveData(PeerSession& session, const std::string& peer, const uint8_t* data, size_t length) override {
        // The code below reads bytes 0 to 2, so shorter messages are dropped unanswered.
        if (length < 3) return;
        if (server) {
            // The first byte picks the channel for the reply: 'R' goes back reliable, anything
            // else unreliable.
            session.sendDataToPeers(data, length, {peer}, data[0] == 'R');
            return;
        }
        // High byte first: bytes 1 and 44 give 1 << 8 | 44 = 300.
        int turn = data[1] << 8 | data[2];
        if (data[0] == 'R') {
            // The count of reliable echoes so far is also the next turn number expected, so
            // compare before incrementing. One gap or repeat clears inOrder for good.
            inOrder = inOrder && turn == reliable;
            ++reliable;
        } else {
            ++unreliable;
        }
    }

    bool server;
    std::string found;
    bool connected = false, disconnected = false, failed = false, inOrder = true;
    int reliable = 0, unreliable = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)) {
        std::fprintf(stderr, "usage: peer_session_probe server|client PORT [TURNS]\n");
        return 2;
    }
    bool server = std::strcmp(argv[1], "server") == 0;
    // Turn numbers travel in 16 bits, so the order check holds for at most 65536 turns.
    int turns = argc > 3 ? std::atoi(argv[3]) : 300;
    LocalPeerSessionSettings settings;
    settings.discoveryPort = uint16_t(std::atoi(argv[2]));
    LocalPeerSession session(server ? PeerSessionMode::Server : PeerSessionMode::Client, "cv.netns.v2",
                             server ? "Host" : "Joiner", settings);
    Probe probe(server);
    session.setDelegate(&probe);
    session.setAvailable(true);

    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int sent = 0;
    double doneAt = 0;
    while (elapsed() < 60 && !probe.failed) {
        session.poll();
        if (server) {
            // The server succeeds only once a client has connected and left again; a timeout or
            // failure falls through to the exit code 1 below.
            if (probe.disconnected) return 0;
        } else if (!probe.connected) {
            // The loop comes round about every 5 ms, so without the Connecting check it would ask
            // again while an attempt is still pending.
            if (!probe.found.empty() && session.peersWithConnectionState(PeerState::Connecting).empty()) {
                session.connectToPeer(probe.found, 5);
            }
        } else if (probe.disconnected) {
            break;
        } else if (sent < turns) {
            // The remaining 61 bytes are zero. Each pass sends one turn on both channels, so 300
            // turns take at least 1.5 seconds.
            uint8_t turn[64] = {'R', uint8_t(sent >> 8), uint8_t(sent)};
            session.sendDataToAllPeers(turn, sizeof turn, true);
            turn[0] = 'U';
            session.sendDataToAllPeers(turn, sizeof turn, false);
            ++sent;
        } else if (probe.reliable == turns) {
            // Zero means the last reliable echo hasn't been noticed yet; the time is stored once
            // and starts the half-second wait.
            if (doneAt == 0) doneAt = elapsed();
            if (elapsed() - doneAt > 0.5) break; // late unreliable echoes
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (server) {
        std::printf("server: no client came and went\n");
        return 1;
    }
    LocalPeerSessionCounters c = session.counters();
    std::printf("found %s, reliable %d/%d%s, unreliable %d/%d, dropped %llu\n", probe.found.c_str(), probe.reliable,
                turns, probe.inOrder ? " in order" : " OUT OF ORDER", probe.unreliable, turns,
                (unsigned long long)(c.malformedDatagrams + c.unknownPeerDatagrams + c.mismatchedDatagrams +
                                     c.malformedFrames));
    // Unreliable messages cross the lossy link twice; most must still come back.
    return probe.reliable == turns && probe.inOrder && probe.unreliable >= turns / 2 ? 0 : 1;
}
