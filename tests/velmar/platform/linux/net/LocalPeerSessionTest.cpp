/*
 * Runs LocalPeerSession servers and clients against each other over loopback and checks what their
 * delegates hear and what the counters show. A Recorder turns each callback into a Seen entry, and
 * pumpUntil() polls the listed sessions until a condition on those entries or counters holds or
 * time runs out, so a session taking part in an exchange has to be in the list. PeerSessionPair
 * starts its tests with a client that has already found its server. RawStream and plain UDP
 * sockets send bytes a real session would not, and one test puts the server in a child process
 * that it can kill.
 */
#include "velmar/platform/linux/LocalPeerSession.h"
#include "velmar/platform/linux/LocalPeerWire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace LocalPeerWire;

// One recorded callback. The state field means something only when what is "state"; other entries
// fill it with Available, so what has to be compared first.
struct Seen {
    std::string what; // "state", "request", "failed", "fail", "data"
    std::string peer;
    PeerState state = PeerState::Available;
    std::string text;
    std::vector<uint8_t> data;
};

// Keeps the callbacks in the order they arrive. There is no lock: the callbacks and the checks
// must run on the same thread, which holds as long as that thread does the polling.
class Recorder : public PeerSessionDelegate {
public:
    void peerDidChangeState(PeerSession&, const std::string& peer, PeerState state) override {
        seen.push_back({"state", peer, state, "", {}});
    }
    void didReceiveConnectionRequest(PeerSession& session, const std::string& peer) override {
        seen.push_back({"request", peer, PeerState::Available, "", {}});
        // Without a handler the request is recorded and left unanswered, which the timeout test
        // relies on.
        if (onRequest) onRequest(session, peer);
    }
    void connectionWithPeerFailed(PeerSession&, const std::string& peer, const std::string& error) override {
        seen.push_back({"failed", peer, PeerState::Available, error, {}});
    }
    void didFail(PeerSession&, const std::string& error) override {
        seen.push_back({"fail", "", PeerState::Available, error, {}});
    }
    void receiveData(PeerSession&, const std::string& peer, const uint8_t* data, size_t length) override {
        // The bytes are copied because the entry outlives the callback.
        seen.push_back({"data", peer, PeerState::Available, "", std::vector<uint8_t>(data, data + length)});
    }

    // Searches everything recorded since the last clear, not just the newest entry.
    bool has(const std::string& what, const std::string& peer) const {
        for (const Seen& s : seen) {
            if (s.what == what && s.peer == peer) return true;
        }
        return false;
    }
    // Answers whether the peer was ever reported in this state, not whether it is in it now: after
    // a connect and a disconnect both states are found. Tests that connect twice clear seen in
    // between for this reason.
    bool hasState(const std::string& peer, PeerState state) const {
        for (const Seen& s : seen) {
            if (s.what == "state" && s.peer == peer && s.state == state) return true;
        }
        return false;
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const Seen& s : seen) n += s.what == what;
        return n;
    }
    // Null while no data has arrived. The pointer goes into seen, so it may dangle once another
    // callback is recorded; use it before the next poll.
    const Seen* lastData() const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->what == "data") return &*it;
        }
        return nullptr;
    }

    std::vector<Seen> seen;
    std::function<void(PeerSession&, const std::string&)> onRequest;
};

// A port free now on both UDP and TCP; tests running side by side each get their own.
uint16_t freePort() {
    // The port in the zeroed address is 0, which makes the kernel pick an unused one, and
    // getsockname() reads back which. The socket is closed again so that the session under test
    // can bind the number itself.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

LocalPeerSessionSettings testSettings(uint16_t port) {
    LocalPeerSessionSettings s;
    s.discoveryPort = port;
    s.searchAddresses = {"127.0.0.1"};
    s.probeIntervalSeconds = 0.05;
    s.serverLostSeconds = 1.2; // well above a loaded machine's stalls, well below the waits
    s.keepAliveSeconds = 0.1;
    s.disconnectTimeoutSeconds = 3.0;
    return s;
}

// Polls every session before asking done(), so the condition sees the callbacks of the same round.
// Returns false when the time is up. A condition may also do work, such as sending again, since it
// runs once a round. The sessions are plain pointers and must be alive and not null.
bool pumpUntil(std::vector<PeerSession*> sessions, const std::function<bool()>& done, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (PeerSession* s : sessions) s->poll();
        if (done()) return true;
        // The pause keeps the loop from using a whole core and adds at most a few milliseconds to
        // a wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The condition never holds, so this polls for the full time. It gives an event that must not
// happen the chance to show up before a test checks that it did not.
void pumpFor(std::vector<PeerSession*> sessions, double seconds) {
    pumpUntil(sessions, [] { return false; }, seconds);
}

// Takes the port in host byte order; the address holds it in network order.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// The result is not checked, so tests wait for the receiver's counter instead. An empty vector
// still sends a datagram, one of zero length, which the "empty" case needs.
void sendDatagram(int fd, uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in to = loopback(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// True once the far end closed the stream (reads 0 or fails).
bool streamClosed(int fd, int milliseconds = 3000) {
    pollfd p{fd, POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    uint8_t buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        // The short wait lets the loop look at its deadline again even if nothing ever arrives.
        if (::poll(&p, 1, 20) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // 0 is an orderly close and a negative result a reset; both count. Bytes still queued
            // before the close are read and thrown away.
            if (n <= 0) return true;
        }
    }
    return false;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A server and a client of one session id on a port of their own, the client found the server.
class PeerSessionPair : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sessions get the same port, because the client sends its probes to the port on
        // which the server listens for them.
        port = freePort();
        server = std::make_unique<LocalPeerSession>(PeerSessionMode::Server, "cv.test.v2", "Host", testSettings(port));
        client = std::make_unique<LocalPeerSession>(PeerSessionMode::Client, "cv.test.v2", "Joiner", testSettings(port));
        // The delegates are set before the sessions become available, so the first callback is not
        // missed.
        server->setDelegate(&serverSeen);
        client->setDelegate(&clientSeen);
        server->setAvailable(true);
        client->setAvailable(true);
        ASSERT_EQ(server->discoveryPortBound(), port);
        // Each test therefore starts with one Available entry for the server in clientSeen.
        ASSERT_TRUE(pump([&] { return clientSeen.hasState(server->peerId(), PeerState::Available); }));
    }

    // Polls the fixture's two sessions only. A test with more sessions, or one that has destroyed
    // the client, has to call pumpUntil() with its own list.
    bool pump(const std::function<bool()>& done, double seconds = 5.0) {
        return pumpUntil({server.get(), client.get()}, done, seconds);
    }

    void connect() {
        // The handler stays installed, so later requests in the same test are accepted too.
        serverSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.acceptConnectionFromPeer(peer); };
        ASSERT_TRUE(client->connectToPeer(server->peerId(), 5));
        // Waits for both sides, since they learn of the connection at different times and a send
        // needs the sender's own side connected.
        ASSERT_TRUE(pump([&] {
            return clientSeen.hasState(server->peerId(), PeerState::Connected) &&
                   serverSeen.hasState(client->peerId(), PeerState::Connected);
        }));
    }

    uint16_t port = 0;
    std::unique_ptr<LocalPeerSession> server, client;
    Recorder serverSeen, clientSeen;
};

TEST_F(PeerSessionPair, DiscoverySeesTheServerWithItsNameAndLosesItWhenItStopsAdvertising) {
    EXPECT_EQ(client->displayNameForPeer(server->peerId()), "Host");
    EXPECT_EQ(client->peersWithConnectionState(PeerState::Available), std::vector<std::string>{server->peerId()});
    EXPECT_EQ(clientSeen.count("state"), 1) << "a server answering every probe is reported once";

    // Another game version on the same port finds nothing.
    LocalPeerSession other(PeerSessionMode::Client, "cv.test.v3", "Other", testSettings(port));
    Recorder otherSeen;
    other.setDelegate(&otherSeen);
    other.setAvailable(true);
    // 0.3 s covers about six probe intervals, enough for an answer to arrive if the server gave
    // one to a foreign session id.
    pumpFor({server.get(), client.get(), &other}, 0.3);
    EXPECT_TRUE(otherSeen.seen.empty());

    server->setAvailable(false);
    EXPECT_EQ(server->discoveryPortBound(), 0) << "the port is free for another host";
    // The limit of 0.6 s is half of serverLostSeconds, so silence alone cannot bring this state in
    // time; the server must have announced that it is leaving.
    ASSERT_TRUE(pump([&] { return clientSeen.hasState(server->peerId(), PeerState::Unavailable); }, 0.6))
        << "a server that stops advertising says so at once";
    EXPECT_TRUE(client->peersWithConnectionState(PeerState::Available).empty());
}

TEST_F(PeerSessionPair, AcceptedConnectionCarriesReliableAndUnreliableDataBothWays) {
    connect();
    EXPECT_EQ(server->displayNameForPeer(client->peerId()), "Joiner");
    EXPECT_EQ(server->peersWithConnectionState(PeerState::Connected), std::vector<std::string>{client->peerId()});
    EXPECT_NE(server->peerId(), client->peerId());

    std::vector<uint8_t> big(LocalPeerSession::kMaxMessageSize);
    // Multiplying by 7 gives neighbouring bytes different values and repeats only after 256 of
    // them: byte 37 is 259 mod 256 = 3. Lost or shifted pieces of the message would show in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    ASSERT_TRUE(client->sendDataToAllPeers(big.data(), big.size(), true));
    ASSERT_TRUE(pump([&] { return serverSeen.lastData() != nullptr; }));
    EXPECT_EQ(serverSeen.lastData()->data, big);
    EXPECT_EQ(serverSeen.lastData()->peer, client->peerId());

    std::vector<uint8_t> turn = bytesOf("turn 7");
    ASSERT_TRUE(server->sendDataToPeers(turn.data(), turn.size(), {client->peerId()}, false));
    ASSERT_TRUE(pump([&] { return clientSeen.lastData() != nullptr; }));
    EXPECT_EQ(clientSeen.lastData()->data, turn);
    EXPECT_EQ(clientSeen.lastData()->peer, server->peerId());

    std::vector<uint8_t> datagram(LocalPeerSession::kMaxDatagramMessageSize, 0x5a);
    ASSERT_TRUE(client->sendDataToAllPeers(datagram.data(), datagram.size(), false));
    // The large message is already recorded, so lastData() is not null here; the wait is for the
    // newest entry to become the datagram.
    ASSERT_TRUE(pump([&] { return serverSeen.lastData()->data == datagram; }));

    const LocalPeerSessionCounters& c = server->counters();
    // Regular traffic must not raise any of these four counters, so their sum has to be 0.
    EXPECT_EQ(c.malformedDatagrams + c.unknownPeerDatagrams + c.mismatchedDatagrams + c.malformedFrames, 0u);
}

// The game network sends from the update thread while the main thread polls.
TEST_F(PeerSessionPair, SendsFromAnotherThreadWhilePollingArriveWholeAndInOrder) {
    connect();
    constexpr int kMessages = 300;
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            // Lengths run from 100 upwards and wrap: message 135 has 100 + 4995 = 5095 bytes and
            // message 136 has 100 + 32 = 132. Small and large frames follow each other, so frame
            // borders fall at changing places in the stream.
            std::vector<uint8_t> m(100 + size_t(i) * 37 % 5000, uint8_t(i));
            // The index takes two bytes, high byte first, because one byte repeats after 256
            // messages: 299 is stored as 1 and 43.
            m[0] = uint8_t(i >> 8);
            m[1] = uint8_t(i);
            while (!client->sendDataToAllPeers(m.data(), m.size(), true)) std::this_thread::yield();
        }
    });
    bool done = pump([&] { return serverSeen.count("data") == kMessages; }, 20);
    // The thread is joined before the assertion, because a failed ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the program.
    sender.join();
    ASSERT_TRUE(done);
    int i = 0;
    for (const Seen& seen : serverSeen.seen) {
        if (seen.what != "data") continue;
        // Recomputing the length from the running index checks order as well as completeness: a
        // lost or swapped message breaks the sequence at that point.
        ASSERT_EQ(seen.data.size(), 100 + size_t(i) * 37 % 5000);
        EXPECT_EQ((seen.data[0] << 8) | seen.data[1], i);
        ++i;
    }
}

TEST_F(PeerSessionPair, SendsAboveTheLimitsOrToPeersNotConnectedAreRefusedAndSendNothing) {
    connect();
    // Each buffer is one byte over its own limit, so these sends fail on size while the peers are
    // properly connected.
    std::vector<uint8_t> tooBig(LocalPeerSession::kMaxMessageSize + 1);
    std::vector<uint8_t> tooBigDatagram(LocalPeerSession::kMaxDatagramMessageSize + 1);
    std::string error;
    EXPECT_FALSE(client->sendDataToAllPeers(tooBig.data(), tooBig.size(), true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(client->sendDataToAllPeers(tooBigDatagram.data(), tooBigDatagram.size(), false));
    uint8_t one = 1;
    // The first peer in the list is connected and would accept the byte, but the send is all or
    // nothing.
    EXPECT_FALSE(server->sendDataToPeers(&one, 1, {client->peerId(), "12345"}, true))
        << "one listed peer not connected fails the whole send";
    EXPECT_FALSE(server->sendDataToPeers(&one, 1, {"not-a-peer"}, true));
    // Gives a message that was sent in spite of the refusal time to arrive before the count is
    // checked.
    pumpFor({server.get(), client.get()}, 0.2);
    EXPECT_EQ(serverSeen.count("data") + clientSeen.count("data"), 0);
}

TEST_F(PeerSessionPair, DeniedConnectionFailsOnTheClientAndLeavesTheServerEmpty) {
    // Replaces the accepting handler of connect(), so the answer to the request is a denial sent
    // from inside the callback.
    serverSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.denyConnectionFromPeer(peer); };
    ASSERT_TRUE(client->connectToPeer(server->peerId(), 5));
    ASSERT_TRUE(pump([&] { return clientSeen.has("failed", server->peerId()); }));
    EXPECT_TRUE(serverSeen.has("request", client->peerId()));
    EXPECT_FALSE(clientSeen.hasState(server->peerId(), PeerState::Connected));
    EXPECT_TRUE(server->peersWithConnectionState(PeerState::Connected).empty());
    EXPECT_EQ(serverSeen.count("state"), 0) << "denying a request reports no state of its own";

    // The refusal is immediate: the id was never discovered, so there is no address to ask.
    EXPECT_FALSE(client->connectToPeer("98765", 5)) << "only servers found by discovery";
}

TEST_F(PeerSessionPair, UnansweredRequestTimesOutOnTheClient) {
    // serverSeen has no handler here, so the server never answers and the client's own limit of
    // 0.3 s ends the attempt.
    ASSERT_TRUE(client->connectToPeer(server->peerId(), 0.3));
    ASSERT_TRUE(pump([&] { return clientSeen.has("failed", server->peerId()); }, 3));
    // Pumping stopped in the round that recorded the failure, so the failure is the last entry.
    EXPECT_NE(clientSeen.seen.back().text.find("timed out"), std::string::npos);
    // The asking peer left, so the server's request is gone too.
    ASSERT_TRUE(pump([&] { return serverSeen.hasState(client->peerId(), PeerState::Disconnected); }));
}

TEST_F(PeerSessionPair, DisconnectsAreReportedOnBothSides) {
    connect();
    client->disconnectFromAllPeers();
    ASSERT_TRUE(pump([&] {
        return clientSeen.hasState(server->peerId(), PeerState::Disconnected) &&
               serverSeen.hasState(client->peerId(), PeerState::Disconnected);
    }));
    EXPECT_TRUE(server->peersWithConnectionState(PeerState::Connected).empty());

    // Connect again, then the server drops the client.
    clientSeen.seen.clear();
    // The entries of the first connection would satisfy connect() at once, before the second
    // connection exists.
    serverSeen.seen.clear();
    connect();
    server->disconnectPeerFromAllPeers(client->peerId());
    ASSERT_TRUE(pump([&] { return clientSeen.hasState(server->peerId(), PeerState::Disconnected); }));

    // And a client that simply goes away.
    serverSeen.seen.clear();
    clientSeen.seen.clear();
    connect();
    // The id is copied because the client no longer exists when the server reports it.
    std::string gone = client->peerId();
    client.reset();
    // The server is polled alone, since pump() would also call poll() through the client pointer,
    // which is null by now.
    ASSERT_TRUE(pumpUntil({server.get()}, [&] { return serverSeen.hasState(gone, PeerState::Disconnected); }));
}

TEST_F(PeerSessionPair, PeerLimitDeniesFurtherRequestsWithoutAsking) {
    // A port of its own keeps this host apart from the fixture's server, which takes no part here.
    LocalPeerSessionSettings limited = testSettings(freePort());
    limited.maxPeers = 1;
    LocalPeerSession host(PeerSessionMode::Server, "cv.test.v2", "Small", limited);
    Recorder hostSeen;
    hostSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.acceptConnectionFromPeer(peer); };
    host.setDelegate(&hostSeen);
    host.setAvailable(true);
    LocalPeerSession first(PeerSessionMode::Client, "cv.test.v2", "First", limited);
    LocalPeerSession second(PeerSessionMode::Client, "cv.test.v2", "Second", limited);
    Recorder firstSeen, secondSeen;
    first.setDelegate(&firstSeen);
    second.setDelegate(&secondSeen);
    first.setAvailable(true);
    second.setAvailable(true);
    std::vector<PeerSession*> all{&host, &first, &second};
    ASSERT_TRUE(pumpUntil(all, [&] {
        return firstSeen.hasState(host.peerId(), PeerState::Available) &&
               secondSeen.hasState(host.peerId(), PeerState::Available);
    }));
    ASSERT_TRUE(first.connectToPeer(host.peerId(), 5));
    // The only place must be taken before the second client asks, or either of the two could get
    // it.
    ASSERT_TRUE(pumpUntil(all, [&] { return firstSeen.hasState(host.peerId(), PeerState::Connected); }));
    // Asking still succeeds, because the refusal comes from the host later and arrives as a failed
    // connection.
    ASSERT_TRUE(second.connectToPeer(host.peerId(), 5));
    ASSERT_TRUE(pumpUntil(all, [&] { return secondSeen.has("failed", host.peerId()); }));
    // The limit is applied before the delegate is consulted: the handler accepts everyone, so a
    // request reaching it would have been let in.
    EXPECT_FALSE(hostSeen.has("request", second.peerId()));
    EXPECT_EQ(host.counters().refusedConnections, 1u);
    EXPECT_EQ(host.peersWithConnectionState(PeerState::Connected), std::vector<std::string>{first.peerId()});
}

TEST_F(PeerSessionPair, MalformedForeignAndMismatchedDatagramsAreCountedAndDropped) {
    connect();
    // This socket is never bound, so the kernel gives it a source port of its own, different from
    // the client's.
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    // Peer ids are decimal text in the interface and 32-bit numbers on the wire.
    uint32_t clientId = uint32_t(std::stoul(client->peerId()));
    std::vector<uint8_t> payload = bytesOf("forged");

    // The pointer to member lets one loop check a different counter for each case.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t LocalPeerSessionCounters::*counter;
    };
    // An intact header without payload, cut by one byte, makes the shortest miss: everything is
    // there except its last byte.
    std::vector<uint8_t> truncated = encodeDatagram({1, clientId}, nullptr, 0);
    truncated.resize(kDatagramHeaderSize - 1);
    std::vector<uint8_t> badDiscovery = encodeDiscovery({DiscoveryKind::Announce, 77, 1000, "cv.test.v2", "x"});
    badDiscovery.resize(badDiscovery.size() - 1); // name length says one byte more than there is
    // One payload byte over the limit. The copied header is well formed, so the size is the reason
    // for dropping it.
    std::vector<uint8_t> oversized(kDatagramHeaderSize + LocalPeerSession::kMaxDatagramMessageSize + 1);
    {
        std::vector<uint8_t> h = encodeDatagram({1, clientId}, nullptr, 0);
        std::copy(h.begin(), h.end(), oversized.begin());
    }
    const Case cases[] = {
        {"empty", {}, &LocalPeerSessionCounters::malformedDatagrams},
        {"shorter than its header", truncated, &LocalPeerSessionCounters::malformedDatagrams},
        {"garbage", bytesOf("hello there, anybody home?"), &LocalPeerSessionCounters::malformedDatagrams},
        {"discovery text past the end", badDiscovery, &LocalPeerSessionCounters::malformedDatagrams},
        {"above the datagram limit", oversized, &LocalPeerSessionCounters::malformedDatagrams},
        {"from a peer with no connection", encodeDatagram({1, 424242}, payload.data(), payload.size()),
         &LocalPeerSessionCounters::unknownPeerDatagrams},
        // The client's id, but not its token, address and port: someone else's forgery.
        {"wrong token and source", encodeDatagram({0x1234, clientId}, payload.data(), payload.size()),
         &LocalPeerSessionCounters::mismatchedDatagrams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with the value from before the send shows that each datagram is counted
        // exactly once, although several cases share a counter.
        uint64_t before = server->counters().*c.counter;
        sendDatagram(raw, server->datagramPort(), c.bytes);
        ASSERT_TRUE(pump([&] { return server->counters().*c.counter == before + 1; }, 2));
    }
    // Garbage at the discovery port, too.
    uint64_t before = server->counters().malformedDatagrams;
    // The cases above went to the data port; this one goes to the port that answers probes, and
    // the same counter has to notice it.
    sendDatagram(raw, port, bytesOf("not a probe"));
    ASSERT_TRUE(pump([&] { return server->counters().malformedDatagrams == before + 1; }, 2));
    close(raw);

    EXPECT_EQ(serverSeen.count("data"), 0);
    EXPECT_TRUE(server->peersWithConnectionState(PeerState::Connected).size() == 1) << "the real peer stays";
    uint8_t ok = 9;
    // The forged datagrams used the client's id, so its own unreliable channel must still work
    // afterwards.
    ASSERT_TRUE(client->sendDataToAllPeers(&ok, 1, false));
    EXPECT_TRUE(pump([&] { return serverSeen.count("data") == 1; }));
}

// A stream speaking the wire form by hand, to send what a real session never would.
class RawStream {
public:
    // The kernel completes the connection from the listen queue, so this succeeds even before the
    // server polls. The server notices the stream at its next poll.
    explicit RawStream(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawStream() { close(fd); }
    // appendFrame() puts the length and the type in front of the payload, so the framing is right
    // even where a test makes the payload wrong.
    void sendFrame(FrameType type, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> out;
        appendFrame(out, type, payload.data(), payload.size());
        sendBytes(out);
    }
    // The server may have closed the stream already; without MSG_NOSIGNAL such a write would raise
    // SIGPIPE and end the test program.
    void sendBytes(const std::vector<uint8_t>& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The id is chosen by the caller, so a test can pose as any peer, even as the server itself,
    // and later look for that number as the peer's text id.
    void hello(uint32_t id, const std::string& session) {
        sendFrame(FrameType::Hello, encodeHello({id, 9, 1, session, "Raw"}));
    }
    int fd = -1;
    bool connected = false;
};

TEST_F(PeerSessionPair, MalformedAndOversizedFramesCloseTheStreamAndAreCounted) {
    // Each case says what to send first on a fresh stream and which counter must notice it.
    // Hand-written bytes are a 32-bit length, lowest byte first, and then the type: 0xff, 0xff,
    // 0xff, 0x7f announces 2147483647 bytes.
    struct Case {
        const char* name;
        std::function<void(RawStream&)> send;
        uint64_t LocalPeerSessionCounters::*counter;
    };
    const Case cases[] = {
        {"data before the hello", [](RawStream& r) { r.sendFrame(FrameType::Data, bytesOf("x")); },
         &LocalPeerSessionCounters::malformedFrames},
        {"zero length", [](RawStream& r) { r.sendBytes({0, 0, 0, 0, 1}); }, &LocalPeerSessionCounters::malformedFrames},
        {"hello with a text past its end",
         [](RawStream& r) {
             // Without its last byte the hello's final text claims one byte more than is left. The
             // frame length is computed afterwards and stays correct, so the fault lies inside the
             // hello alone.
             std::vector<uint8_t> h = encodeHello({5, 9, 1, "cv.test.v2", "Raw"});
             h.pop_back();
             r.sendFrame(FrameType::Hello, h);
         },
         &LocalPeerSessionCounters::malformedFrames},
        {"a huge hello", [](RawStream& r) { r.sendBytes({0xff, 0xff, 0xff, 0x7f, 1}); },
         &LocalPeerSessionCounters::oversizedFrames},
        {"hello for another session", [](RawStream& r) { r.hello(6, "cv.other.v1"); },
         &LocalPeerSessionCounters::refusedConnections},
        {"hello with the server's own id",
         [this](RawStream& r) { r.hello(uint32_t(std::stoul(server->peerId())), "cv.test.v2"); },
         &LocalPeerSessionCounters::refusedConnections},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = server->counters().*c.counter;
        // A new stream for each case, since the server closes the previous one.
        RawStream raw(server->streamPort());
        ASSERT_TRUE(raw.connected);
        c.send(raw);
        ASSERT_TRUE(pump([&] { return server->counters().*c.counter == before + 1; }, 2));
        // streamClosed() does not poll the server, so the server gets its chance to close the
        // stream first.
        pumpFor({server.get()}, 0.02);
        EXPECT_TRUE(streamClosed(raw.fd));
    }
    // None of these streams got far enough for the delegate to be asked about a connection.
    EXPECT_EQ(serverSeen.count("request"), 0);
}

TEST_F(PeerSessionPair, AcceptedPeerSendingAFrameAboveTheLimitIsDisconnected) {
    serverSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.acceptConnectionFromPeer(peer); };
    RawStream raw(server->streamPort());
    raw.hello(777, "cv.test.v2");
    // The stream must be accepted first, so that the limit for connected peers is tested and not
    // the handling of the first frame.
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("777", PeerState::Connected); }));
    // A frame one byte over the limit: the length alone decides, before any body arrives.
    uint32_t n = uint32_t(LocalPeerSession::kMaxMessageSize + 2);
    // Only these five bytes are sent, the length with its lowest byte first and the type. The
    // server has to act without waiting for the body.
    raw.sendBytes({uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), uint8_t(FrameType::Data)});
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("777", PeerState::Disconnected); }));
    EXPECT_EQ(server->counters().oversizedFrames, 1u);
    EXPECT_TRUE(streamClosed(raw.fd));
}

TEST_F(PeerSessionPair, SilentPeerTimesOutAsDisconnected) {
    // Replaces the 3 s of testSettings(). The raw stream sends nothing after its hello, not even
    // keep-alives, so this time runs out.
    server->setDisconnectTimeout(0.4);
    serverSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.acceptConnectionFromPeer(peer); };
    RawStream raw(server->streamPort());
    raw.hello(778, "cv.test.v2");
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("778", PeerState::Connected); }));
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("778", PeerState::Disconnected); }, 3));
    EXPECT_TRUE(server->peersWithConnectionState(PeerState::Connected).empty());
}

TEST_F(PeerSessionPair, ClientsOfOneServerReachEachOtherThroughIt) {
    connect();
    // Uses the fixture's port and session id, so it finds the same server as the first client.
    LocalPeerSession second(PeerSessionMode::Client, "cv.test.v2", "Second", testSettings(port));
    Recorder secondSeen;
    second.setDelegate(&secondSeen);
    second.setAvailable(true);
    // The server passes messages between the clients, so all three sessions have to be polled.
    std::vector<PeerSession*> all{server.get(), client.get(), &second};
    ASSERT_TRUE(pumpUntil(all, [&] { return secondSeen.hasState(server->peerId(), PeerState::Available); }));
    ASSERT_TRUE(second.connectToPeer(server->peerId(), 5));
    // Each client learns of the other as a connected peer with its name.
    ASSERT_TRUE(pumpUntil(all, [&] {
        // Both clients must know each other before data is sent, because a send to all peers
        // covers only those connected at that moment.
        return secondSeen.hasState(client->peerId(), PeerState::Connected) &&
               clientSeen.hasState(second.peerId(), PeerState::Connected);
    }));
    EXPECT_EQ(second.displayNameForPeer(client->peerId()), "Joiner");
    // The two are the server and the first client.
    EXPECT_EQ(second.peersWithConnectionState(PeerState::Connected).size(), 2u);

    std::vector<uint8_t> toAll = bytesOf("to everybody");
    ASSERT_TRUE(client->sendDataToAllPeers(toAll.data(), toAll.size(), true));
    // One send reaches both: the server takes the message itself and passes it on to the second
    // client.
    ASSERT_TRUE(pumpUntil(all, [&] { return serverSeen.lastData() && secondSeen.lastData(); }));
    EXPECT_EQ(secondSeen.lastData()->peer, client->peerId()) << "a relayed message names its origin";
    EXPECT_EQ(secondSeen.lastData()->data, toAll);
    EXPECT_EQ(serverSeen.count("data"), 1);

    std::vector<uint8_t> unreliable = bytesOf("just you");
    ASSERT_TRUE(pumpUntil(all, [&] {
        // The condition sends again in every round, because an unreliable message may be lost.
        // Several copies may therefore arrive.
        second.sendDataToPeers(unreliable.data(), unreliable.size(), {client->peerId()}, false);
        return clientSeen.lastData() && clientSeen.lastData()->data == unreliable;
    }));
    EXPECT_EQ(clientSeen.lastData()->peer, second.peerId());
    // The count is still 1 from the message to everybody; the repeated sends to the first client
    // have not added to it.
    EXPECT_EQ(serverSeen.count("data"), 1) << "a relay to one client is not delivered to the server";

    std::string gone = client->peerId();
    client.reset();
    ASSERT_TRUE(pumpUntil({server.get(), &second}, [&] { return secondSeen.hasState(gone, PeerState::Disconnected); }));
    uint8_t byte = 1;
    // The second client has already heard that the peer left and refuses by itself. The counter
    // below stays at 0 because no relay reaches the server.
    EXPECT_FALSE(second.sendDataToPeers(&byte, 1, {gone}, true));
    EXPECT_EQ(server->counters().refusedRelays, 0u);
}

TEST_F(PeerSessionPair, RelaysNamingPeersOutsideTheHubAreRefused) {
    serverSeen.onRequest = [](PeerSession& s, const std::string& peer) { s.acceptConnectionFromPeer(peer); };
    // Sent by hand, because a real client refuses peers it is not connected to, and these relays
    // would never leave it.
    RawStream raw(server->streamPort());
    raw.hello(779, "cv.test.v2");
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("779", PeerState::Connected); }));
    uint8_t byte = 2;
    // To the server itself and to an unknown id: relays go only to the hub's other clients.
    for (uint32_t target : {uint32_t(std::stoul(server->peerId())), 4242u, 779u}) {
        // The third target, 779, is the sender's own id: a client cannot have the server send its
        // message back to it.
        raw.sendFrame(FrameType::Relay, encodeRelay({target}, &byte, 1));
    }
    ASSERT_TRUE(pump([&] { return server->counters().refusedRelays == 3; }));
    EXPECT_EQ(serverSeen.count("data"), 0);
    EXPECT_EQ(server->peersWithConnectionState(PeerState::Connected).size(), 1u) << "refused, not disconnected";
    // A hub's own frames from a client are malformed.
    raw.sendFrame(FrameType::Relayed, encodeRelayed(5, &byte, 1));
    // A relay to the wrong target is refused and the peer stays, but a frame type that only a
    // server may send costs it the connection.
    ASSERT_TRUE(pump([&] { return serverSeen.hasState("779", PeerState::Disconnected); }));
    EXPECT_EQ(server->counters().malformedFrames, 1u);
}

// The server runs in a child process and echoes what it gets, reliable as reliable.
class Echo : public PeerSessionDelegate {
public:
    void peerDidChangeState(PeerSession&, const std::string&, PeerState) override {}
    void didReceiveConnectionRequest(PeerSession& s, const std::string& peer) override {
        s.acceptConnectionFromPeer(peer);
    }
    void connectionWithPeerFailed(PeerSession&, const std::string&, const std::string&) override {}
    // Runs in the forked child, where _exit() leaves at once without running the parent's test
    // framework or exit handlers a second time.
    void didFail(PeerSession&, const std::string&) override { _exit(3); }
    void receiveData(PeerSession& s, const std::string& peer, const uint8_t* data, size_t length) override {
        // The first byte chooses the way back: "Reliable turn data" returns reliably and
        // "unreliable probe" as a datagram. The length is tested first, so an empty message is not
        // read.
        bool reliable = length > 0 && data[0] == 'R';
        s.sendDataToPeers(data, length, {peer}, reliable);
    }
};

TEST(LocalPeerSessionProcesses, TwoProcessesExchangeDataAndAKilledServerIsReportedDisconnected) {
    uint16_t port = freePort();
    // The child reports through this pipe whether its server has the port, so the parent does not
    // start searching too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The fork comes before the parent creates a session, so the child inherits no session
    // sockets.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        LocalPeerSession server(PeerSessionMode::Server, "cv.proc.v2", "Child", testSettings(port));
        Echo echo;
        server.setDelegate(&echo);
        server.setAvailable(true);
        char ok = server.discoveryPortBound() == port ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(4);
        // Every round sleeps for 1 ms, so the child ends by itself after 30000 rounds, at least 30
        // s, if a failed assertion keeps the parent from killing it.
        for (int i = 0; i < 30000; ++i) {
            server.poll();
            usleep(1000);
        }
        // The child must not return from here, or it would go on to run the remaining tests as a
        // second copy of the program.
        _exit(0);
    }
    // With the parent's write end closed, read() returns 0 if the child dies before reporting;
    // otherwise it would wait forever.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');

    LocalPeerSession client(PeerSessionMode::Client, "cv.proc.v2", "Parent", testSettings(port));
    Recorder seen;
    client.setDelegate(&seen);
    client.setAvailable(true);
    std::string serverId;
    // The server's id is made in the other process, so discovery is the only way to learn it.
    ASSERT_TRUE(pumpUntil({&client}, [&] {
        auto found = client.peersWithConnectionState(PeerState::Available);
        if (!found.empty()) serverId = found[0];
        return !serverId.empty();
    }));
    EXPECT_EQ(client.displayNameForPeer(serverId), "Child");
    ASSERT_TRUE(client.connectToPeer(serverId, 5));
    ASSERT_TRUE(pumpUntil({&client}, [&] { return seen.hasState(serverId, PeerState::Connected); }));

    std::vector<uint8_t> reliable = bytesOf("Reliable turn data");
    ASSERT_TRUE(client.sendDataToAllPeers(reliable.data(), reliable.size(), true));
    ASSERT_TRUE(pumpUntil({&client}, [&] { return seen.lastData() && seen.lastData()->data == reliable; }));

    // Unreliable may be lost; resend until the echo comes.
    std::vector<uint8_t> unreliable = bytesOf("unreliable probe");
    ASSERT_TRUE(pumpUntil({&client}, [&] {
        client.sendDataToAllPeers(unreliable.data(), unreliable.size(), false);
        // The reliable echo is already recorded, so lastData() is not null here.
        return seen.lastData()->data == unreliable;
    }));

    // SIGKILL gives the server no chance to say goodbye. The kernel closes its sockets, and that
    // is how the client learns of the disconnect.
    kill(child, SIGKILL);
    int status = 0;
    // Collects the child so that it does not remain as a zombie.
    waitpid(child, &status, 0);
    ASSERT_TRUE(pumpUntil({&client}, [&] { return seen.hasState(serverId, PeerState::Disconnected); }));
    // Killed without a goodbye: discovery loses it once it stops answering.
    ASSERT_TRUE(pumpUntil({&client}, [&] { return seen.hasState(serverId, PeerState::Unavailable); }, 5));
}

TEST(LocalPeerSessionIdentity, PeerIdsAreRandomDecimalTextsAndDefaultsAreSettable) {
    LocalPeerSessionSettings s = testSettings(freePort());
    // Both share one discovery port without conflict because neither is made available.
    LocalPeerSession a(PeerSessionMode::Peer, "id", "A", s), b(PeerSessionMode::Peer, "id", "B", s);
    EXPECT_NE(a.peerId(), b.peerId());
    for (char c : a.peerId()) EXPECT_TRUE(c >= '0' && c <= '9');
    EXPECT_EQ(a.displayNameForPeer(a.peerId()), "A");

    // The defaults are shared by the whole process, so they are put back at the end for the tests
    // that follow.
    LocalPeerSessionSettings before = LocalPeerSession::defaultSettings();
    LocalPeerSession::setDefaultSettings(s);
    auto made = LocalPeerSession::create(PeerSessionMode::Server, "id", "C");
    // create() returns the general interface, and the bound port can be read only on the concrete
    // class.
    auto* real = dynamic_cast<LocalPeerSession*>(made.get());
    ASSERT_NE(real, nullptr);
    made->setAvailable(true);
    // create() was given no settings, so having this port shows that the new defaults were used.
    EXPECT_EQ(real->discoveryPortBound(), s.discoveryPort);
    LocalPeerSession::setDefaultSettings(before);
}

TEST(LocalPeerSessionIdentity, PeerModeBothAdvertisesAndFindsOthers) {
    LocalPeerSessionSettings s = testSettings(freePort());
    LocalPeerSession a(PeerSessionMode::Peer, "cv.peer", "A", s), b(PeerSessionMode::Peer, "cv.peer", "B", s);
    Recorder aSeen, bSeen;
    a.setDelegate(&aSeen);
    b.setDelegate(&bSeen);
    a.setAvailable(true);
    b.setAvailable(true); // the port is taken by a: b only searches
    EXPECT_EQ(b.discoveryPortBound(), 0);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return bSeen.hasState(a.peerId(), PeerState::Available); }));
    EXPECT_FALSE(aSeen.hasState(a.peerId(), PeerState::Available)) << "a peer never finds itself";
    // Failing to get the port is no error in Peer mode, because such a session can still search
    // for others.
    EXPECT_EQ(bSeen.count("fail") + aSeen.count("fail"), 0);

    // A server cannot be found without the port, so it says so.
    LocalPeerSession c(PeerSessionMode::Server, "cv.peer", "C", s);
    Recorder cSeen;
    c.setDelegate(&cSeen);
    c.setAvailable(true);
    c.poll();
    // The port is still held by the first session. A server that cannot get it reports the failure
    // exactly once.
    EXPECT_EQ(cSeen.count("fail"), 1);
}

} // namespace
