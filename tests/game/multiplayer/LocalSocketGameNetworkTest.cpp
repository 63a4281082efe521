// The 127.0.0.1 game network: framing, sender stamping, size limits, the
// greeting, relaying through the host, and how the session ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/multiplayer/LocalSocketGameNetwork.h"
#include "velmar/engine/core/DataEvent.h"

namespace {

// What a network dispatched, in order.
struct Heard {
    struct Message {
        int32_t sender;
        std::string bytes;
    };
    std::vector<Message> messages;
    std::vector<int32_t> left;
    std::vector<int32_t> ended;
    int32_t starting = 0;

    void heard(Event* event)
    {
        // Handled first because this event need not carry data; the others are cast to DataEvent
        // below.
        if (event->type == kGNGameStarting) {
            ++starting;
            return;
        }
        ASSERT_TRUE(event->isDataEvent());
        auto* data = static_cast<DataEvent*>(event);
        if (event->type == kGNData) {
            // Copied by its stated size: a message may hold zero bytes, and the tests read it
            // after the event is over.
            const auto* bytes = static_cast<const char*>(data->pointerValues["data"]);
            messages.push_back({data->intValues["playerNumber"],
                                std::string(bytes, static_cast<size_t>(data->intValues["dataSize"]))});
        } else if (event->type == kGNPlayerLeft) {
            left.push_back(data->intValues["playerNumber"]);
        } else if (event->type == kGNSessionEnded) {
            ended.push_back(data->intValues["reason"]);
        }
    }

    // Registers this object's address, so a Heard must stay where it is while its network can
    // dispatch.
    void listenTo(IGameNetwork& network)
    {
        for (int32_t type : {kGNData, kGNPlayerLeft,
                             kGNSessionEnded, kGNGameStarting})
            network.addEventListener(type, FunctorWrapper(this, &Heard::heard));
    }
};

// Writes text as one message and sends it. writeOutgoing() succeeds without a session too;
// sendOutgoing() then just empties the message.
void send(LocalSocketGameNetwork& network, const std::string& text)
{
    ASSERT_TRUE(network.writeOutgoing(text.data(), static_cast<int32_t>(text.size()), true));
    network.sendOutgoing();
}

// Pumps every network until `done` holds, at most about `rounds` x 5 ms per network.
template <class Done>
bool pumpUntil(std::vector<LocalSocketGameNetwork*> networks, Done done, int rounds = 400)
{
    // done() is asked before each round, so a condition that already holds costs no pump. With a
    // condition that never holds and 20 rounds, the loop becomes a wait of at most about 100 ms
    // per network, used to show that nothing more arrives.
    for (int i = 0; i < rounds && !done(); ++i)
        for (auto* network : networks)
            network->pump(5);
    return done();
}

// A host with peers joined over 127.0.0.1, each peer connecting on a thread of
// its own while the host takes them.
struct Session {
    // Held by pointer so that a test can destroy the host halfway. After that the host reference
    // below and all() must not be used.
    std::unique_ptr<LocalSocketGameNetwork> hostNetwork = std::make_unique<LocalSocketGameNetwork>(1);
    LocalSocketGameNetwork& host = *hostNetwork;
    std::vector<std::unique_ptr<LocalSocketGameNetwork>> peers;
    Heard hostHeard;
    // Pointers again, since growing the vector must not move a Heard that is already registered.
    std::vector<std::unique_ptr<Heard>> peerHeard;

    // Returns with every peer joined, or with failures recorded. Listeners are attached before
    // connecting, so the start of the game is heard as well.
    explicit Session(std::vector<int32_t> numbers, const std::string& key = "mode 0")
    {
        hostHeard.listenTo(host);
        host.setSessionKey(key);
        std::string error;
        EXPECT_TRUE(host.listen(0, error)) << error;
        std::vector<std::thread> joining;
        // Sized in advance, so each thread writes its own slot without a lock. peers is also
        // complete before the first thread starts, because a later push_back could move the
        // pointers a thread is reading.
        std::vector<std::string> errors(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            peers.push_back(std::make_unique<LocalSocketGameNetwork>(numbers[i]));
            peerHeard.push_back(std::make_unique<Heard>());
            peerHeard.back()->listenTo(*peers.back());
            peers.back()->setSessionKey(key);
        }
        // connect() waits for the host's answer, and the host answers in acceptPeers() on this
        // thread, so the two cannot take turns on one thread.
        for (size_t i = 0; i < numbers.size(); ++i)
            joining.emplace_back([this, i, &errors] {
                if (!peers[i]->connect(host.getPort(), 5000, errors[i]))
                    ADD_FAILURE() << errors[i];
            });
        EXPECT_TRUE(host.acceptPeers(static_cast<int32_t>(numbers.size()), 5000, error)) << error;
        for (auto& thread : joining)
            thread.join();
    }

    // Takes peers as they are: after a peer was reset its entry is null, so such tests list their
    // networks themselves.
    std::vector<LocalSocketGameNetwork*> all()
    {
        std::vector<LocalSocketGameNetwork*> list{&host};
        for (auto& peer : peers)
            list.push_back(peer.get());
        return list;
    }
};

// A raw client that speaks the frames by hand, to send what a sound peer never would.
struct RawPeer {
    int socket = -1;

    explicit RawPeer(uint16_t port)
    {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawPeer()
    {
        if (socket >= 0)
            close(socket);
    }

    // A frame is a 9-byte header and the body: size in bytes 0 to 3, kind in byte 4, sender in
    // bytes 5 to 8, low byte first. Kind 4 from player 7 with "turn bytes" starts 10 0 0 0, 4, 7 0
    // 0 0. The size is a parameter of its own so that it can disagree with the body.
    static std::string frame(uint8_t kind, int32_t sender, const std::string& body, uint32_t size)
    {
        std::string bytes(9, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>(size >> (8 * i));
            bytes[5 + i] = static_cast<char>(static_cast<uint32_t>(sender) >> (8 * i));
        }
        bytes[4] = static_cast<char>(kind);
        return bytes + body;
    }
    static std::string frame(uint8_t kind, int32_t sender, const std::string& body)
    {
        return frame(kind, sender, body, static_cast<uint32_t>(body.size()));
    }
    // The greeting is kind 1, with the player number repeated as the first four body bytes and the
    // session key after it: hello(4, "k") has a body of 5 bytes.
    static std::string hello(int32_t number, const std::string& key)
    {
        std::string body(4, '\0');
        for (int i = 0; i < 4; ++i)
            body[i] = static_cast<char>(number >> (8 * i));
        return frame(1, number, body + key);
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a signal
    // that ends the process.
    void write(const std::string& bytes) { ASSERT_EQ(::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
};

} // namespace

TEST(LocalSocketGameNetwork, MessagesArriveWholeInOrderStampedWithTheirSender)
{
    Session session({2});
    LocalSocketGameNetwork& peer = *session.peers[0];
    EXPECT_TRUE(session.host.isInGame());
    EXPECT_TRUE(peer.isInGame());
    EXPECT_EQ(session.hostHeard.starting, 1);
    EXPECT_EQ(session.peerHeard[0]->starting, 1);
    ASSERT_EQ(peer.getJoinedPlayers().size(), 1u);
    EXPECT_EQ(peer.getJoinedPlayers()[0]->playerNumber, 1);
    EXPECT_EQ(session.host.getPlayerByNumber(2, false)->playerNumber, 2);
    EXPECT_EQ(session.host.getPlayerByNumber(3, false), nullptr);

    // Several messages queued before one pump stay apart and in order.
    send(peer, "first");
    // The length 9 is given because a plain literal would end at the zero byte.
    send(peer, std::string("with\0zero", 9));
    send(peer, "third");
    send(session.host, "from the host");
    Heard& atHost = session.hostHeard;
    Heard& atPeer = *session.peerHeard[0];
    ASSERT_TRUE(pumpUntil(session.all(), [&] { return atHost.messages.size() == 3 && atPeer.messages.size() == 1; }));
    EXPECT_EQ(atHost.messages[0].bytes, "first");
    EXPECT_EQ(atHost.messages[1].bytes, std::string("with\0zero", 9));
    EXPECT_EQ(atHost.messages[2].bytes, "third");
    for (const auto& message : atHost.messages)
        EXPECT_EQ(message.sender, 2);
    EXPECT_EQ(atPeer.messages[0].sender, 1);
    EXPECT_EQ(atPeer.messages[0].bytes, "from the host");
    // Nothing comes back to its own sender.
    pumpUntil(session.all(), [] { return false; }, 20);
    EXPECT_EQ(atHost.messages.size(), 3u);
    EXPECT_EQ(atPeer.messages.size(), 1u);
}

// What the turn loop calls while it waits: the network's update delivers what
// has arrived, as a pump would.
TEST(LocalSocketGameNetwork, UpdateDeliversWhatHasArrived)
{
    Session session({2});
    LocalSocketGameNetwork& peer = *session.peers[0];
    send(peer, "turn");
    Heard& atHost = session.hostHeard;
    // The peer's pump sends the message out. The host is not pumped, so what arrives there is
    // delivered by update().
    for (int i = 0; i < 400 && atHost.messages.empty(); ++i) {
        peer.pump(1);
        session.host.update();
    }
    ASSERT_EQ(atHost.messages.size(), 1u);
    EXPECT_EQ(atHost.messages[0].bytes, "turn");
    EXPECT_EQ(atHost.messages[0].sender, 2);
}

TEST(LocalSocketGameNetwork, OutgoingMessageKeepsTheLimitGivenAtConstruction)
{
    LocalSocketGameNetwork network(1, 100);
    const std::string ninety(90, 'a');
    EXPECT_TRUE(network.writeOutgoing(ninety.data(), 90, true));
    // A refused write leaves the message as it was: still 90 bytes, so the next 10 fit exactly
    // into 100.
    EXPECT_FALSE(network.writeOutgoing(ninety.data(), 11, true)) << "101 bytes pass the limit";
    EXPECT_EQ(network.getOutgoingSize(), 90);
    EXPECT_TRUE(network.writeOutgoing(ninety.data(), 10, false));
    EXPECT_EQ(network.getOutgoingSize(), 100);
    EXPECT_FALSE(network.writeOutgoing(ninety.data(), -1, true));
    // Without a session nothing is sent, and the message is emptied.
    network.sendOutgoing();
    EXPECT_EQ(network.getOutgoingSize(), 0);
    EXPECT_FALSE(network.isInGame());
}

TEST(LocalSocketGameNetwork, HostStampsTheConnectionsPlayerAndReassemblesSplitFrames)
{
    LocalSocketGameNetwork host(1);
    Heard heard;
    heard.listenTo(host);
    host.setSessionKey("k");
    std::string error;
    ASSERT_TRUE(host.listen(0, error)) << error;
    RawPeer raw(host.getPort());
    // The greeting waits in the socket until acceptPeers() reads it, so one thread is enough here.
    raw.write(RawPeer::hello(4, "k"));
    ASSERT_TRUE(host.acceptPeers(1, 5000, error)) << error;

    // A frame that claims player 7 and arrives a byte at a time.
    const std::string data = RawPeer::frame(4, 7, "turn bytes");
    // The 19 bytes come one by one with a pump after each, so the host meets unfinished headers
    // and unfinished bodies.
    for (char byte : data) {
        raw.write(std::string(1, byte));
        host.pump(1);
    }
    ASSERT_TRUE(pumpUntil({&host}, [&] { return !heard.messages.empty(); }));
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].sender, 4) << "the sender comes from the connection, not the frame";
    EXPECT_EQ(heard.messages[0].bytes, "turn bytes");
}

TEST(LocalSocketGameNetwork, FramesPastTheLimitDropThePeerWithoutDelivering)
{
    struct Case {
        const char* what;
        uint32_t claimedSize;
        size_t bodySize;
    };
    // The first case sends a header alone: the host has to refuse on the size field, since no body
    // follows. The second sends all 201 bytes against a limit of 200.
    for (const Case& c : {Case{"a size field far past the limit", 0x7fffffffu, 0},
                          Case{"a body one byte past the limit", 201, 201}}) {
        SCOPED_TRACE(c.what);
        LocalSocketGameNetwork host(1, 200);
        Heard heard;
        heard.listenTo(host);
        std::string error;
        ASSERT_TRUE(host.listen(0, error)) << error;
        RawPeer raw(host.getPort());
        raw.write(RawPeer::hello(2, ""));
        ASSERT_TRUE(host.acceptPeers(1, 5000, error)) << error;
        raw.write(RawPeer::frame(4, 2, std::string(c.bodySize, 'b'), c.claimedSize));
        ASSERT_TRUE(pumpUntil({&host}, [&] { return !heard.left.empty(); }));
        EXPECT_TRUE(heard.messages.empty());
        EXPECT_EQ(heard.left, std::vector<int32_t>{2});
        EXPECT_TRUE(host.getJoinedPlayers().empty());
    }
}

TEST(LocalSocketGameNetwork, GreetingRefusesOtherSettingsAndTakenNumbers)
{
    LocalSocketGameNetwork host(1);
    host.setSessionKey("mode 0 seed 5");
    std::string error;
    ASSERT_TRUE(host.listen(0, error)) << error;
    // The first differs in its key, the second claims the host's own number 1, and the third fits.
    LocalSocketGameNetwork otherSettings(2), sameNumber(1), good(3);
    otherSettings.setSessionKey("mode 0 seed 6");
    sameNumber.setSessionKey("mode 0 seed 5");
    good.setSessionKey("mode 0 seed 5");
    std::string errors[3];
    bool joined[3] = {};
    std::thread first([&] { joined[0] = otherSettings.connect(host.getPort(), 5000, errors[0]); });
    std::thread second([&] { joined[1] = sameNumber.connect(host.getPort(), 5000, errors[1]); });
    // The good peer comes after the two bad ones have been turned away.
    std::thread third([&] {
        first.join();
        second.join();
        joined[2] = good.connect(host.getPort(), 5000, errors[2]);
    });
    // Refused peers do not count towards the 1 asked for, so this call turns two away and goes on
    // to the good one.
    ASSERT_TRUE(host.acceptPeers(1, 8000, error)) << error;
    third.join();
    EXPECT_FALSE(joined[0]);
    EXPECT_NE(errors[0].find("refused"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("settings"), std::string::npos) << errors[0];
    EXPECT_FALSE(joined[1]);
    EXPECT_NE(errors[1].find("taken"), std::string::npos) << errors[1];
    EXPECT_TRUE(joined[2]) << errors[2];
    EXPECT_FALSE(otherSettings.isInGame());
    ASSERT_EQ(host.getJoinedPlayers().size(), 1u);
    EXPECT_EQ(host.getJoinedPlayers()[0]->playerNumber, 3);
}

TEST(LocalSocketGameNetwork, NobodyListeningIsAClearError)
{
    uint16_t freePort = 0;
    {
        // Listening once finds a port that was free a moment ago; the probe closes it at the end
        // of this block.
        LocalSocketGameNetwork probe(1);
        std::string error;
        ASSERT_TRUE(probe.listen(0, error));
        freePort = probe.getPort();
    }
    LocalSocketGameNetwork peer(2);
    std::string error;
    EXPECT_FALSE(peer.connect(freePort, 200, error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(freePort)), std::string::npos) << error;
    // Player number 0 is refused by listen() itself.
    LocalSocketGameNetwork badNumber(0);
    EXPECT_FALSE(badNumber.listen(0, error));
}

TEST(LocalSocketGameNetwork, HostRelaysBetweenPeersAndTellsThemWhoLeft)
{
    Session session({2, 3});
    LocalSocketGameNetwork& two = *session.peers[0];
    LocalSocketGameNetwork& three = *session.peers[1];
    // A peer's list holds the host as well as the other peer, though its one connection is to the
    // host.
    EXPECT_EQ(two.getJoinedPlayers().size(), 2u);
    send(two, "two says");
    Heard& atThree = *session.peerHeard[1];
    ASSERT_TRUE(pumpUntil(session.all(), [&] { return atThree.messages.size() == 1 && session.hostHeard.messages.size() == 1; }));
    // The host passes the message on with the sender's number, 2, and not its own.
    EXPECT_EQ(atThree.messages[0].sender, 2);
    EXPECT_EQ(atThree.messages[0].bytes, "two says");

    // Player 2 goes: the host and player 3 hear it, the game goes on for them.
    session.peers[0].reset();
    ASSERT_TRUE(pumpUntil({&session.host, &three}, [&] { return atThree.left.size() == 1; }));
    EXPECT_EQ(session.hostHeard.left, std::vector<int32_t>{2});
    EXPECT_EQ(atThree.left, std::vector<int32_t>{2});
    EXPECT_TRUE(three.isInGame());
    ASSERT_EQ(three.getJoinedPlayers().size(), 1u);
    EXPECT_TRUE(atThree.ended.empty());

    // The host goes: the last peer loses everyone and its session ends.
    session.hostNetwork.reset();
    // Player 2 left earlier, so the loss of the host adds 1 to the list. No reason was sent, and
    // the peer supplies kHostGoneReason.
    ASSERT_TRUE(pumpUntil({&three}, [&] { return !atThree.ended.empty(); }));
    EXPECT_EQ(atThree.left, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(atThree.ended, std::vector<int32_t>{LocalSocketGameNetwork::kHostGoneReason});
    EXPECT_FALSE(three.isInGame());
}

TEST(LocalSocketGameNetwork, EndingTheSessionEndsItForEveryoneWithTheReason)
{
    for (int ender : {0, 1}) {
        SCOPED_TRACE(ender == 0 ? "the host ends it" : "a peer ends it");
        Session session({2, 3});
        LocalSocketGameNetwork& by = ender == 0 ? session.host : *session.peers[0];
        by.endSession(2250);
        // The ender is out at once, before a pump has run. It also hears its own end, so it is in
        // the list below.
        EXPECT_FALSE(by.isInGame());
        std::vector<Heard*> heard{&session.hostHeard, session.peerHeard[0].get(), session.peerHeard[1].get()};
        ASSERT_TRUE(pumpUntil(session.all(), [&] {
            for (Heard* h : heard)
                if (h->ended.empty())
                    return false;
            return true;
        }));
        for (Heard* h : heard)
            EXPECT_EQ(h->ended, std::vector<int32_t>{2250});
        for (auto* network : session.all()) {
            EXPECT_FALSE(network->isInGame());
            EXPECT_EQ(network->getEndReason(), 2250);
        }
        // Later sends go nowhere and nothing is heard twice.
        send(session.host, "late");
        pumpUntil(session.all(), [] { return false; }, 20);
        EXPECT_EQ(session.peerHeard[1]->messages.size(), 0u);
        EXPECT_EQ(session.hostHeard.ended.size(), 1u);
    }
}

TEST(LocalSocketGameNetwork, APeerWhoseWriteFailsStillReadsTheReasonTheHostEndedWith)
{
    Session session({2});
    LocalSocketGameNetwork& peer = *session.peers[0];
    // Turn messages the host has not read when it ends: its socket resets.
    for (int i = 0; i < 20; ++i)
        send(peer, std::string(1000, 'a'));
    // Sends what is queued without waiting. The host is not pumped, so the 20,000 bytes lie unread
    // on its side, and closing a TCP socket with unread data resets the connection.
    peer.pump(0);
    session.host.endSession(2250);
    // The peer's next message cannot go out; the host's last word is still there.
    send(peer, "late");
    // The failed write must not count as the end by itself: the peer first reads what is left, and
    // so reports 2250 and not kHostGoneReason.
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return !session.peerHeard[0]->ended.empty(); }));
    EXPECT_EQ(session.peerHeard[0]->ended, std::vector<int32_t>{2250});
    EXPECT_EQ(peer.getEndReason(), 2250);
}

TEST(LocalSocketGameNetwork, DoneIsHeardByEveryOtherPlayer)
{
    Session session({2, 3});
    EXPECT_FALSE(session.host.allOthersDone());
    session.peers[0]->announceDone();
    session.peers[1]->announceDone();
    // allOthersDone() leaves out the asker: the host needs players 2 and 3, not itself.
    ASSERT_TRUE(pumpUntil(session.all(), [&] { return session.host.allOthersDone(); }));
    EXPECT_FALSE(session.peers[0]->allOthersDone()) << "the host has not said it";
    session.host.announceDone();
    // Player 2 has no connection to player 3, so the host has to pass on each peer's word for both
    // to be satisfied.
    ASSERT_TRUE(pumpUntil(session.all(), [&] {
        return session.peers[0]->allOthersDone() && session.peers[1]->allOthersDone();
    }));
}
