/*
 * Runs several game services in one process and checks how they find each other, form matches,
 * carry data, handle invitations and refuse bad input over loopback sockets. Searches answer
 * through a MatchResult, while match events and invitations land in a Recorder. Everything runs on
 * the test's own thread: pollUntil keeps polling the listed services until a condition holds or
 * its limit passes, so a service left out of the list makes no progress meanwhile. RawPeer takes
 * the place of a service where a test needs to send bytes that a real one would not.
 */
#include "tests/velmar/platform/linux/LocalGameServiceFixture.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

namespace {

// Records a match's events and a service's invitations.
struct Recorder : LocalGameMatchDelegate, LocalGameServiceDelegate {
    std::vector<std::pair<std::string, std::string>> received; // from, text
    std::vector<std::pair<std::string, LocalMatchPlayerState>> states;
    // Holds the id of a player whose connection failed, or the word "match" when the match as a
    // whole did.
    std::vector<std::string> failedWith;
    // Filled by inviteAccepted alone; being asked through shouldAcceptInvite leaves no trace here.
    std::vector<LocalGameInvite> invites;
    bool accept = true;

    void matchDidReceiveData(LocalGameMatch*, const uint8_t* data, size_t length, const std::string& from) override
    {
        // The explicit length keeps zero bytes inside a message, which a plain C string conversion
        // would cut off.
        received.push_back({from, std::string(reinterpret_cast<const char*>(data), length)});
    }
    void matchPlayerDidChangeState(LocalGameMatch*, const std::string& id, LocalMatchPlayerState state) override
    {
        states.push_back({id, state});
    }
    void matchConnectionWithPlayerFailed(LocalGameMatch*, const std::string& id, const LocalGameError&) override
    {
        failedWith.push_back(id);
    }
    void matchDidFail(LocalGameMatch*, const LocalGameError&) override { failedWith.push_back("match"); }
    void authenticationChanged() override {}
    void inviteAccepted(const LocalGameInvite& invite, const std::vector<std::string>&) override
    {
        invites.push_back(invite);
    }
    bool shouldAcceptInvite(const LocalGameInvite&) override { return accept; }
};

struct MatchResult {
    std::shared_ptr<LocalGameMatch> match;
    // Waits test for error >= 0, so success (0) and a reported error both end them, and the
    // asserts afterwards tell the two apart.
    int error = -1; // -1: no answer yet
    LocalGameService::MatchCompletion completion()
    {
        // The callback holds a pointer to this object, so a MatchResult must stay where it is,
        // neither copied nor moved, once its completion has been handed out.
        return [this](std::shared_ptr<LocalGameMatch> got, const LocalGameError* e) {
            match = std::move(got);
            error = e ? e->code : 0;
        };
    }
};

// Two signed-in services searching one free port on 127.0.0.1.
struct LocalGameMatchTest : ::testing::Test {
    // Declared ahead of the services, so it is destroyed after them.
    ScratchFolder folder;
    uint16_t port = freeUdpPort();
    std::unique_ptr<LocalGameService> a, b;
    Recorder aEvents, bEvents;

    // Extra services built from these settings share the fixture's port and so can meet a and b; a
    // test that wants a separate group of services overrides discoveryPort.
    LocalGameServiceSettings settingsFor(const std::string& id, const std::string& alias)
    {
        LocalGameServiceSettings settings = serviceSettings(folder, id, alias);
        settings.discoveryPort = port;
        settings.searchAddresses = {"127.0.0.1"};
        return settings;
    }

    void SetUp() override
    {
        a = std::make_unique<LocalGameService>(settingsFor("a-id", "Ann"));
        b = std::make_unique<LocalGameService>(settingsFor("b-id", "Bob"));
        a->setDelegate(&aEvents);
        b->setDelegate(&bEvents);
        a->authenticate(nullptr);
        b->authenticate(nullptr);
        // The tests start searching straight after this single poll of each service.
        a->poll();
        b->poll();
    }

    // Minimum and maximum are both 2, so a match needs exactly one other player. Tests raise the
    // limits or change the group to alter who fits.
    static LocalMatchRequest request(uint32_t group = 7)
    {
        LocalMatchRequest r;
        r.minPlayers = 2;
        r.maxPlayers = 2;
        r.playerGroup = group;
        return r;
    }

    // Both automatch; true when both have their match.
    bool automatch(MatchResult& ra, MatchResult& rb)
    {
        a->findMatch(request(), ra.completion());
        b->findMatch(request(), rb.completion());
        return pollUntil({a.get(), b.get()}, [&] { return ra.error >= 0 && rb.error >= 0; });
    }
};

TEST_F(LocalGameMatchTest, AutomatchFormsOneMatchAndCarriesDataBothWays)
{
    MatchResult ra, rb;
    ASSERT_TRUE(automatch(ra, rb));
    ASSERT_EQ(ra.error, 0);
    ASSERT_EQ(rb.error, 0);
    // A match lists the other players, not its own.
    EXPECT_EQ(ra.match->playerIds(), std::vector<std::string>{"b-id"});
    EXPECT_EQ(rb.match->playerIds(), std::vector<std::string>{"a-id"});
    // Zero because both seats are taken: nobody is still awaited.
    EXPECT_EQ(ra.match->expectedPlayerCount(), 0);
    // Delegates go on before the first send and the next poll, so no message can arrive
    // unrecorded.
    ra.match->setDelegate(&aEvents);
    rb.match->setDelegate(&bEvents);

    const std::string hello = "hello", back = "back";
    LocalGameError error;
    ASSERT_TRUE(ra.match->sendDataToAllPlayers(reinterpret_cast<const uint8_t*>(hello.data()), hello.size(), true,
                                               &error));
    ASSERT_TRUE(rb.match->sendData(reinterpret_cast<const uint8_t*>(back.data()), back.size(), {"a-id"}, false,
                                   &error));
    ASSERT_TRUE(pollUntil({a.get(), b.get()}, [&] { return !aEvents.received.empty() && !bEvents.received.empty(); }));
    EXPECT_EQ(bEvents.received.at(0), (std::pair<std::string, std::string>{"a-id", "hello"}));
    EXPECT_EQ(aEvents.received.at(0), (std::pair<std::string, std::string>{"b-id", "back"}));

    // The players met can be loaded as records afterwards.
    std::vector<LocalGamePlayer> players;
    // The list is copied out because the callback's reference need not outlive the call. One poll
    // has to be enough to deliver it, as the size is asserted right after.
    a->loadPlayers({"b-id"}, [&](const std::vector<LocalGamePlayer>& got, const LocalGameError*) { players = got; });
    a->poll();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].alias, "Bob");

    // Refused sends: a stranger, and a message above the limit.
    EXPECT_FALSE(ra.match->sendData(reinterpret_cast<const uint8_t*>(hello.data()), hello.size(), {"zed"}, true,
                                    &error));
    EXPECT_EQ(error.code, LocalGameError::unknownPlayer);
    // One byte over the limit must be refused, while exactly the limit, sent further down, must
    // arrive whole.
    std::vector<uint8_t> huge(LocalGameMatch::kMaxMessageSize + 1, 1);
    EXPECT_FALSE(ra.match->sendDataToAllPlayers(huge.data(), huge.size(), true, &error));
    EXPECT_EQ(error.code, LocalGameError::invalidParameter);
    std::vector<uint8_t> largest(LocalGameMatch::kMaxMessageSize, 2);
    EXPECT_TRUE(rb.match->sendDataToAllPlayers(largest.data(), largest.size(), true, &error));
    // "back" is already entry 0, so the large message is the second entry, at index 1.
    ASSERT_TRUE(pollUntil({a.get(), b.get()}, [&] { return aEvents.received.size() == 2; }));
    EXPECT_EQ(aEvents.received[1].second.size(), LocalGameMatch::kMaxMessageSize);
}

TEST_F(LocalGameMatchTest, ThreePlayersFormOneMatchOnlyWhenAllAreThereAndReachEachOther)
{
    LocalGameService c(settingsFor("c-id", "Cyd"));
    Recorder cEvents;
    c.authenticate(nullptr);
    c.poll();
    LocalMatchRequest three = request();
    // Raising the minimum as well as the maximum is what keeps two players from starting without
    // the third.
    three.minPlayers = 3;
    three.maxPlayers = 3;
    MatchResult ra, rb, rc;
    a->findMatch(three, ra.completion());
    b->findMatch(three, rb.completion());
    // Two of three: nobody has a match yet.
    EXPECT_FALSE(pollUntil({a.get(), b.get()}, [&] { return ra.error >= 0 || rb.error >= 0; }, 1.0));
    // The first two searches are still open, so the late third player completes them instead of
    // starting afresh.
    c.findMatch(three, rc.completion());
    ASSERT_TRUE(pollUntil({a.get(), b.get(), &c}, [&] { return ra.error >= 0 && rb.error >= 0 && rc.error >= 0; }));
    ASSERT_EQ(ra.error, 0);
    ASSERT_EQ(rb.error, 0);
    ASSERT_EQ(rc.error, 0);
    // The order of ids within a match is not part of what is checked, so both sides are compared
    // sorted. The list is taken by value, leaving the caller's alone.
    auto sorted = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(sorted(ra.match->playerIds()), (std::vector<std::string>{"b-id", "c-id"}));
    EXPECT_EQ(sorted(rb.match->playerIds()), (std::vector<std::string>{"a-id", "c-id"}));
    EXPECT_EQ(sorted(rc.match->playerIds()), (std::vector<std::string>{"a-id", "b-id"}));

    // Every player reaches every other, whoever hosts.
    ra.match->setDelegate(&aEvents);
    rb.match->setDelegate(&bEvents);
    rc.match->setDelegate(&cEvents);
    LocalGameError error;
    for (auto* sender : {&ra, &rb, &rc}) {
        const std::string text = "x";
        ASSERT_TRUE(sender->match->sendDataToAllPlayers(reinterpret_cast<const uint8_t*>(text.data()), 1, false,
                                                        &error));
    }
    // Three players each send one message to two others, so every recorder should hold two.
    ASSERT_TRUE(pollUntil({a.get(), b.get(), &c}, [&] {
        return aEvents.received.size() == 2 && bEvents.received.size() == 2 && cEvents.received.size() == 2;
    }));
    // Comparing the senders matters because a count of two would also be reached by one player's
    // message arriving twice.
    auto senders = [](const Recorder& r) {
        std::vector<std::string> ids;
        for (const auto& m : r.received)
            ids.push_back(m.first);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(senders(aEvents), (std::vector<std::string>{"b-id", "c-id"}));
    EXPECT_EQ(senders(bEvents), (std::vector<std::string>{"a-id", "c-id"}));
    EXPECT_EQ(senders(cEvents), (std::vector<std::string>{"a-id", "b-id"}));
}

TEST_F(LocalGameMatchTest, OtherVersionsAndGroupsAreNotMatchedAndCancelIsReported)
{
    LocalGameServiceSettings other = settingsFor("c-id", "Cyd");
    // a and c share group 7 but differ in version; a and b share the version but differ in group
    // (7 and 8). Each difference alone must therefore prevent a match.
    other.gameVersion = "3";
    LocalGameService c(other);
    c.authenticate(nullptr);
    c.poll();
    MatchResult ra, rb, rc;
    a->findMatch(request(7), ra.completion());
    b->findMatch(request(8), rb.completion());
    c.findMatch(request(7), rc.completion());
    EXPECT_FALSE(pollUntil({a.get(), b.get(), &c}, [&] { return ra.error >= 0 || rb.error >= 0 || rc.error >= 0; },
                           1.5));
    a->cancel();
    b->cancel();
    c.cancel();
    // The result is not needed: a search that never answered still has error -1 and fails the
    // comparisons below.
    pollUntil({a.get(), b.get(), &c}, [&] { return ra.error >= 0 && rb.error >= 0 && rc.error >= 0; });
    EXPECT_EQ(ra.error, LocalGameError::cancelled);
    EXPECT_EQ(rb.error, LocalGameError::cancelled);
    EXPECT_EQ(rc.error, LocalGameError::cancelled);
}

TEST_F(LocalGameMatchTest, InvitationsAreAcceptedDeclinedOrUnanswered)
{
    LocalGameServiceSettings quietSettings = settingsFor("q-id", "Quy");
    LocalGameService quiet(quietSettings); // never signed in: never answers
    // Declared before the host whose handler writes to it, so it is destroyed after that host.
    std::map<std::string, LocalInviteResponse> answers;
    LocalMatchRequest r = request();
    // With a minimum of 2 and a maximum of 3, the host and b are enough; the silent third invitee
    // must not hold the match up.
    r.maxPlayers = 3;
    r.playersToInvite = {"b-id", "q-id"};
    r.inviteMessage = "Want to play a game with me?";
    r.inviteeResponseHandler = [&](const std::string& id, LocalInviteResponse response) { answers[id] = response; };
    LocalGameServiceSettings shortWait = settingsFor("a2-id", "Ava");
    // Shorter than the 3.0 limit of the wait for q-id below, so the unanswered invitation expires
    // within it.
    shortWait.inviteTimeoutSeconds = 1.0;
    LocalGameService host(shortWait);
    host.authenticate(nullptr);
    host.poll();
    MatchResult rh, rb;
    host.findMatch(r, rh.completion());

    ASSERT_TRUE(pollUntil({&host, b.get(), &quiet}, [&] { return !bEvents.invites.empty(); }));
    // A reference into the recorder's vector, used only before the next poll, since another
    // invitation appended there could move the elements.
    const LocalGameInvite& invite = bEvents.invites[0];
    EXPECT_EQ(invite.inviterId, "a2-id");
    EXPECT_EQ(invite.inviterAlias, "Ava");
    EXPECT_EQ(invite.inviteMessage, "Want to play a game with me?");
    EXPECT_EQ(invite.playerGroup, 7u);
    b->matchForInvite(invite, rb.completion());
    ASSERT_TRUE(pollUntil({&host, b.get(), &quiet}, [&] { return rh.error >= 0 && rb.error >= 0; }));
    ASSERT_EQ(rh.error, 0);
    ASSERT_EQ(rb.error, 0);
    EXPECT_EQ(rh.match->playerIds(), std::vector<std::string>{"b-id"});
    EXPECT_EQ(rb.match->playerIds(), std::vector<std::string>{"a2-id"});
    // The match may form before the invitation to q-id runs out, so its answer gets a wait of its
    // own. count is used because answers[...] would insert an entry and end the wait at once.
    ASSERT_TRUE(pollUntil({&host, b.get()}, [&] { return answers.count("q-id") > 0; }, 3.0));
    EXPECT_EQ(answers["b-id"], LocalInviteResponse::accepted);
    EXPECT_EQ(answers["q-id"], LocalInviteResponse::noAnswer);

    // A second host invites b, who declines this time.
    bEvents.accept = false;
    std::map<std::string, LocalInviteResponse> second;
    LocalGameServiceSettings otherPort = settingsFor("d-id", "Dee");
    // A port of their own keeps this pair apart from the services still alive on the fixture's
    // port.
    otherPort.discoveryPort = freeUdpPort();
    LocalGameServiceSettings bSettings = settingsFor("b2-id", "Bea");
    bSettings.discoveryPort = otherPort.discoveryPort;
    LocalGameService d(otherPort), invitee(bSettings);
    Recorder inviteeEvents;
    // The refusal comes from shouldAcceptInvite returning false, which is why invites must still
    // be empty at the end.
    inviteeEvents.accept = false;
    invitee.setDelegate(&inviteeEvents);
    d.authenticate(nullptr);
    invitee.authenticate(nullptr);
    LocalMatchRequest declined = request();
    declined.playersToInvite = {"b2-id"};
    declined.inviteeResponseHandler = [&](const std::string& id, LocalInviteResponse response) {
        second[id] = response;
    };
    MatchResult rd;
    d.findMatch(declined, rd.completion());
    ASSERT_TRUE(pollUntil({&d, &invitee}, [&] { return !second.empty(); }));
    EXPECT_EQ(second["b2-id"], LocalInviteResponse::declined);
    EXPECT_TRUE(inviteeEvents.invites.empty());
    // A declined invitation does not end the host's search: it has neither a match nor an error
    // yet.
    EXPECT_EQ(rd.error, -1);
}

TEST_F(LocalGameMatchTest, DeparturesAreReportedOnBothSides)
{
    // Either side leaving (one of them hosts) is reported to the other.
    for (bool aLeaves : {false, true}) {
        // Assigning a new value empties the recorder but keeps its address, which the services
        // hold as their delegate since SetUp.
        aEvents = Recorder();
        bEvents = Recorder();
        MatchResult ra, rb;
        // The second round searches again on the same services, so leaving a match must not keep
        // them from forming another.
        ASSERT_TRUE(automatch(ra, rb));
        ASSERT_EQ(ra.error, 0);
        ASSERT_EQ(rb.error, 0);
        ra.match->setDelegate(&aEvents);
        rb.match->setDelegate(&bEvents);
        // With aLeaves false, b disconnects and a must be told about "b-id"; with true the roles
        // swap.
        LocalGameMatch& leaver = aLeaves ? *ra.match : *rb.match;
        Recorder& stayer = aLeaves ? bEvents : aEvents;
        const std::string leaverId = aLeaves ? "a-id" : "b-id";
        leaver.disconnect();
        ASSERT_TRUE(pollUntil({a.get(), b.get()}, [&] { return !stayer.states.empty(); })) << aLeaves;
        EXPECT_EQ(stayer.states[0],
                  (std::pair<std::string, LocalMatchPlayerState>{leaverId, LocalMatchPlayerState::disconnected}));
        LocalGameError error;
        const uint8_t byte = 1;
        // Once it has left, the match refuses to send and reports matchFailed.
        EXPECT_FALSE(leaver.sendDataToAllPlayers(&byte, 1, true, &error));
        EXPECT_EQ(error.code, LocalGameError::matchFailed);
    }
}

TEST_F(LocalGameMatchTest, MalformedDatagramsAreDroppedAndCountedWithoutHarm)
{
    MatchResult ra;
    LocalMatchRequest r = request();
    a->findMatch(r, ra.completion());
    // a hosts once nobody answers its probes.
    pollUntil({a.get()}, [] { return false; }, 0.8);

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Lengths are read low byte first, so 0xff, 0xff announces 65535 bytes where none follow.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {'C', 'V'},
        {'X', 'V', 'G', 'S', 1},
        {'C', 'V', 'G', 'S', 1, 0xff, 0xff},            // a text longer than the datagram
        {'C', 'V', 'G', 'S', 9},                         // no such kind
        {'C', 'V', 'G', 'S', 4, 1, 0, 'x', 1, 2, 3},      // a decline cut short
        {'C', 'V', 'G', 'S', 2, 1, 2, 3, 4, 5, 6, 7, 8}, // an offer nobody asked for
    };
    // Only the increase from here on counts, whatever was dropped during the search so far.
    uint64_t before = a->droppedMessages();
    for (const auto& datagram : bad)
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    // Seven datagrams are sent and at least six must be counted. They wait in a's socket until
    // these polls read them, so closing the sending socket first loses nothing.
    EXPECT_TRUE(pollUntil({a.get()}, [&] { return a->droppedMessages() - before >= bad.size() - 1; }, 2.0));

    // The host still forms its match afterwards.
    MatchResult rb;
    b->findMatch(r, rb.completion());
    ASSERT_TRUE(pollUntil({a.get(), b.get()}, [&] { return ra.error >= 0 && rb.error >= 0; }));
    EXPECT_EQ(ra.error, 0);
    EXPECT_EQ(rb.error, 0);
}

// Speaks the matchmaking protocol by hand: a probe, the host's offer, and
// a TCP connection to the port it names.
struct RawPeer {
    // The probe leaves through this socket and the offer comes back to it, so both have to use the
    // same descriptor.
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    int tcp = -1;
    ~RawPeer()
    {
        ::close(udp);
        if (tcp >= 0)
            ::close(tcp);
    }
    // Writes a two-byte length, low byte first, then the characters: "raw-id" becomes 6, 0 and six
    // letters.
    static void text(std::vector<uint8_t>& out, const std::string& s)
    {
        out.push_back(static_cast<uint8_t>(s.size()));
        out.push_back(static_cast<uint8_t>(s.size() >> 8));
        out.insert(out.end(), s.begin(), s.end());
    }
    // Low byte first as well: 7 becomes 7, 0, 0, 0.
    static void u32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The host's TCP port from its answer to our probe; 0 when none came.
    uint16_t askForOffer(LocalGameService& host, uint16_t port, uint32_t group)
    {
        // The finished probe has 29 bytes: 5 of header, 3 for "2", 4 for the group, 8 for
        // "raw-id", 1 flag byte and 8 filler bytes from 0x40 to 0x47.
        std::vector<uint8_t> probe = {'C', 'V', 'G', 'S', 1};
        text(probe, "2");
        u32(probe, group);
        text(probe, "raw-id");
        probe.push_back(1);
        for (int i = 0; i < 8; ++i)
            probe.push_back(static_cast<uint8_t>(0x40 + i));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(udp, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        uint8_t answer[512];
        // Stays negative if nothing arrives, so the length check below returns 0 before looking at
        // the unfilled buffer.
        ssize_t got = -1;
        pollUntil({&host}, [&] {
            // Must not block: the host answers only while it is polled on this same thread, so a
            // blocking read would wait forever.
            got = ::recv(udp, answer, sizeof answer, MSG_DONTWAIT);
            return got > 0;
        });
        // magic, kind, nonce, host id, TCP port, token
        if (got < 5 + 8 + 2 || answer[4] != 2)
            return 0;
        // The header takes bytes 0 to 4, the nonce 5 to 12 and the id's length 13 and 14. For the
        // host "a-id" the length is 4, so the port sits in bytes 19 and 20 and the answer needs at
        // least 21 bytes.
        size_t idLength = answer[13] | (answer[14] << 8);
        size_t at = 15 + idLength;
        if (static_cast<size_t>(got) < at + 2)
            return 0;
        return static_cast<uint16_t>(answer[at] | (answer[at + 1] << 8));
    }
    bool connectTo(uint16_t tcpPort)
    {
        // Call once per peer: tcp holds a single descriptor, and that is the one the destructor
        // closes.
        tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(tcpPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // This can succeed without polling the host, because the kernel completes the handshake
        // for a listening socket.
        return ::connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    // True once the host has closed our connection.
    bool closedBy(LocalGameService& host)
    {
        return pollUntil({&host}, [&] {
            uint8_t byte[256];
            ssize_t got = ::recv(tcp, byte, sizeof byte, MSG_DONTWAIT);
            // Zero means an orderly close, and errors such as a reset count as closed too. EAGAIN
            // and EWOULDBLOCK only mean that nothing has arrived yet, and received bytes are
            // discarded while the wait goes on.
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }
};

TEST_F(LocalGameMatchTest, ForeignFramesAreRefusedAndTheHostGoesOn)
{
    MatchResult ra;
    a->findMatch(request(), ra.completion());
    // The condition never holds, so this polls a for the full limit and leaves it hosting before
    // the first peer probes.
    pollUntil({a.get()}, [] { return false; }, 0.8);

    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        // Whether the refusal must also raise droppedMessages; the connection is closed in either
        // case.
        bool counted;
    };
    // Four bytes are kept free for the length, which is known only once the rest has been added.
    std::vector<uint8_t> wrongVersion = {0, 0, 0, 0, 1};
    RawPeer::text(wrongVersion, "9");
    RawPeer::u32(wrongVersion, 7);
    RawPeer::text(wrongVersion, "raw-id");
    RawPeer::text(wrongVersion, "Raw");
    for (int i = 0; i < 8; ++i)
        wrongVersion.push_back(0);
    // The length leaves out its own four bytes: the frame has 33 bytes in all, so 29, 0, 0, 0 goes
    // in front.
    uint32_t length = static_cast<uint32_t>(wrongVersion.size() - 4);
    for (int i = 0; i < 4; ++i)
        wrongVersion[i] = static_cast<uint8_t>(length >> (8 * i));
    // In the short hello, 3, 0, 0, 0 announces three bytes: kind 1 and a text length of 5 with no
    // text behind it. The last case is well formed and differs in its version, so it is refused
    // without being counted.
    const std::vector<Case> cases = {
        {"a frame longer than any message", {0xff, 0xff, 0xff, 0x7f, 1}, true},
        {"an empty frame", {0, 0, 0, 0}, true},
        {"data before hello", {3, 0, 0, 0, 3, 0, 0}, true},
        {"a hello cut short", {3, 0, 0, 0, 1, 5, 0}, true},
        {"a hello of another game version", wrongVersion, false},
    };
    for (const Case& c : cases) {
        // A new peer for each case, as the host closes the connection every time; the old sockets
        // close at the end of the pass.
        RawPeer raw;
        uint16_t tcpPort = raw.askForOffer(*a, port, 7);
        ASSERT_NE(tcpPort, 0) << c.what;
        ASSERT_TRUE(raw.connectTo(tcpPort)) << c.what;
        uint64_t before = a->droppedMessages();
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test program.
        ASSERT_EQ(::send(raw.tcp, c.frame.data(), c.frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.frame.size()));
        // Has to come before the counter check, because the host reads the frame only during the
        // polls made here.
        EXPECT_TRUE(raw.closedBy(*a)) << c.what;
        EXPECT_EQ(a->droppedMessages() - before, c.counted ? 1u : 0u) << c.what;
        // The refused peer must neither complete nor fail the search, which stays open for the
        // next case and for b.
        EXPECT_EQ(ra.error, -1) << c.what;
    }

    MatchResult rb;
    b->findMatch(request(), rb.completion());
    ASSERT_TRUE(pollUntil({a.get(), b.get()}, [&] { return ra.error >= 0 && rb.error >= 0; }));
    EXPECT_EQ(ra.error, 0);
    EXPECT_EQ(ra.match->playerIds(), std::vector<std::string>{"b-id"});
}

} // namespace
