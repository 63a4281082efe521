// Matchmaking of the local game service.
//
// How devices find each other: a device that searches sends probes (UDP) to
// the search addresses on the discovery port; a device that hosts has bound
// that port and answers each matching probe (same game version and player
// group) unicast with the TCP port it listens on. A searcher that hears no
// answer for a short while binds the port itself and hosts; on one machine
// only one process can bind it, so two searchers never both host. Clients
// open one TCP connection to the host, who numbers nothing but relays every
// message between the match's players (a star). Invitations use the same
// probes: every signed-in device probes now and then as a listener, and a
// host answers a listener it has invited with the invitation.
//
// Every datagram and frame is length-checked before its fields are read; a
// malformed one, or one that does not answer our own probe, is dropped and
// counted. Messages larger than the match limit are refused.

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/platform/linux/LocalGameServiceImpl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts every datagram, so that stray traffic on the discovery port is dropped early. TCP frames
// don't carry it.
constexpr uint8_t kMagic[4] = {'C', 'V', 'G', 'S'};
// These values travel as the fifth byte of a datagram, straight after the four magic bytes, so
// both ends must agree on them.
enum DatagramKind : uint8_t { kProbe = 1, kOffer = 2, kInvite = 3, kDecline = 4 };
// Also a fifth byte on the wire, here after a frame's four length bytes.
enum FrameKind : uint8_t { kHello = 1, kRoster = 2, kData = 3, kState = 4, kRefuse = 5 };
// A frame holds a message plus its kind byte and addressing. The extra 4096 bytes leave room for
// the player ids: 15 ids of the full 256 bytes take 2 + 15 * 258 = 3872.
constexpr size_t kMaxFrame = LocalGameMatch::kMaxMessageSize + 4096;
// The writer cuts longer text to this and the reader refuses it, so the two must share one limit.
constexpr size_t kMaxText = 256;
// With hosting tried after 450 ms, a searcher polled often enough probes at about 0, 150, 300 and
// 450 ms before it first tries to host.
constexpr int64_t kProbeIntervalMs = 150;
constexpr int64_t kListenIntervalMs = 500;
constexpr int64_t kHostAfterMs = 450;
constexpr int64_t kHelloTimeoutMs = 5000;
// Bytes a connection may hold unsent before it counts as failed.
constexpr size_t kMaxQueued = 8 * 1024 * 1024;
// Counts only connections without a hello; greeted players are limited by the request's
// maxPlayers.
constexpr size_t kMaxWaitingConnections = 16;

// Draws 64 random bits and repeats on zero, because an invitation whose match token is 0 is
// refused as malformed.
uint64_t randomToken()
{
    std::random_device device;
    uint64_t token = 0;
    while (token == 0)
        token = (static_cast<uint64_t>(device()) << 32) ^ device();
    return token;
}

// Builds a message body with the low byte first whatever the machine's own order: u16(0x1234)
// appends 0x34, then 0x12. Fields must be written in the order in which the receiving side reads
// them, as nothing in the bytes names them.
struct Writer {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Writes a two-byte length and then the bytes, without a terminator. A string of 300 bytes is
    // cut to 256 and sent with the length 256.
    void text(const std::string& s)
    {
        size_t n = std::min(s.size(), kMaxText);
        u16(static_cast<uint16_t>(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<long>(n));
    }
    void raw(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
};

// Reads little-endian fields; any read past the end fails the whole reader.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
    // pos never passes size, so the subtraction can't wrap round. Once ok is false it stays false
    // and later reads give 0 or empty text, which lets callers read all their fields and test ok
    // once at the end.
    bool need(size_t n)
    {
        if (!ok || size - pos < n)
            ok = false;
        return ok;
    }
    uint8_t u8() { return need(1) ? data[pos++] : 0; }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    uint64_t u64()
    {
        uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    // A length above kMaxText fails the reader even when the bytes are there, so no field can ask
    // for a larger string than a Writer would send.
    std::string text()
    {
        size_t n = u16();
        if (n > kMaxText || !need(n))
            return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
    // Bytes after the last expected field. It gives 0 for a failed reader too, so callers test ok
    // as well before they take 0 to mean that the message fitted exactly.
    size_t left() const { return ok ? size - pos : 0; }
};

// The read, accept and send loops here run until the socket has nothing more to give or take; on a
// blocking socket they would hang the poll. Close-on-exec keeps the sockets out of programs the
// process may start.
void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Takes the descriptor by reference and leaves -1 behind, so a second call does nothing. Without
// that it could close an unrelated file that has been given the same number since.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Layout: four magic bytes, the kind, then the body. The datagram's own size marks its end, so no
// length is sent.
std::vector<uint8_t> datagram(DatagramKind kind, const Writer& body)
{
    std::vector<uint8_t> bytes(kMagic, kMagic + 4);
    bytes.push_back(kind);
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    return bytes;
}

// The length counts the kind byte as well as the body: a body of 3 bytes gets the length 4 and
// makes a frame of 8 bytes. nextFrame relies on this.
std::vector<uint8_t> frame(FrameKind kind, const Writer& body)
{
    Writer out;
    out.u32(static_cast<uint32_t>(body.bytes.size() + 1));
    out.u8(kind);
    out.raw(body.bytes.data(), body.bytes.size());
    return out.bytes;
}

// The default search addresses: every up interface's broadcast address and
// this machine.
std::vector<sockaddr_in> searchTargets(const LocalGameServiceSettings& settings)
{
    std::vector<sockaddr_in> targets;
    // Addresses are added once only, so a probe isn't sent twice to a network that is reached
    // through two interfaces.
    auto add = [&](in_addr address) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(settings.discoveryPort);
        target.sin_addr = address;
        for (const sockaddr_in& t : targets)
            if (t.sin_addr.s_addr == address.s_addr)
                return;
        targets.push_back(target);
    };
    // Configured addresses replace the defaults altogether, this machine included. An entry that
    // isn't an IPv4 address is logged and skipped.
    if (!settings.searchAddresses.empty()) {
        for (const std::string& text : settings.searchAddresses) {
            in_addr address{};
            if (inet_pton(AF_INET, text.c_str(), &address) == 1)
                add(address);
            else
                logError(__FILE__, __func__, __LINE__, "not an IPv4 search address: %s", text.c_str());
        }
        return targets;
    }
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    add(loopback);
    ifaddrs* list = nullptr;
    // The interfaces are listed afresh on each call, so a network that comes up during a search is
    // reached by the next probe. If the listing fails, this machine is still searched.
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
                (entry->ifa_flags & IFF_BROADCAST) && !(entry->ifa_flags & IFF_LOOPBACK) && entry->ifa_broadaddr)
                add(reinterpret_cast<sockaddr_in*>(entry->ifa_broadaddr)->sin_addr);
        freeifaddrs(list);
    }
    return targets;
}

// Opens a non-blocking datagram socket on the given port, or on one the system picks when
// mustBindPort is false. Answers -1 on failure.
int openUdp(uint16_t port, bool mustBindPort)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(mustBindPort ? port : 0);
    // No address-reuse option is set, and that matters: the bind has to fail when another process
    // has the discovery port, as this is what keeps a machine to one host.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    setNonBlocking(fd);
    return fd;
}

// A TCP connection with its unread and unsent bytes.
struct Connection {
    int fd = -1;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    // Set while a non-blocking connect is under way. Bytes may be queued meanwhile, but flush()
    // holds them until pollConnect() sees the connection made.
    bool connecting = false;
    bool failed = false;
    std::string playerId;
    std::string alias;
    bool greeted = false; // the host has had its hello
    int64_t openedMs = 0;
    sockaddr_in peer{};

    // Queues the whole block or nothing, so a frame is never cut in the stream. A peer that lets
    // more than kMaxQueued pile up is marked failed, and the next pump removes it.
    void queue(const std::vector<uint8_t>& bytes)
    {
        if (out.size() + bytes.size() > kMaxQueued) {
            failed = true;
            return;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Sends as much as the socket takes now and keeps the rest for a later pass. A full socket or
    // an interrupted call is no failure; other errors mark the connection failed.
    void flush()
    {
        if (fd < 0 || failed || connecting)
            return;
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error code; otherwise
            // SIGPIPE would by default end the process.
            ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                out.erase(out.begin(), out.begin() + sent);
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            failed = true;
            return;
        }
    }
    // Reads what is there; false when the peer closed or the socket failed.
    bool read()
    {
        if (fd < 0 || failed)
            return false;
        // A connect still in progress counts as alive with nothing to read.
        if (connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            pollConnect(error, length);
            if (connecting)
                return !failed;
        }
        uint8_t buffer[16384];
        while (true) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                in.insert(in.end(), buffer, buffer + got);
                // Frames are parsed only after this loop, so the limit bounds what a peer can make
                // us store in one go.
                if (in.size() > kMaxFrame * 4)
                    return false;
                continue;
            }
            if (got == 0)
                return false;
            // Nothing more for now, or an interrupted call, leaves the connection alive until the
            // next pass; other errors end it.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
    }
    // SO_ERROR holds the result of a non-blocking connect, but it is also 0 while the attempt is
    // still running. A peer name exists only once the connection stands, so getpeername tells the
    // two apart. What was queued meanwhile, such as the hello, is sent straight away.
    void pollConnect(int& error, socklen_t& length)
    {
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || (error != 0 && error != EINPROGRESS)) {
            failed = true;
            return;
        }
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0)
            connecting = false;
        if (!connecting)
            flush();
    }
    // The next whole frame: 1 taken, 0 none yet, -1 malformed (too long or empty).
    int nextFrame(uint8_t& kind, std::vector<uint8_t>& body)
    {
        // Four length bytes come first, low byte first. Incomplete bytes stay in the buffer for a
        // later read. With the length 4 the kind is byte 4, the body is bytes 5 to 7, and 8 bytes
        // are taken off the front.
        if (in.size() < 4)
            return 0;
        uint32_t length = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
        if (length == 0 || length > kMaxFrame)
            return -1;
        if (in.size() < 4 + static_cast<size_t>(length))
            return 0;
        kind = in[4];
        body.assign(in.begin() + 5, in.begin() + 4 + length);
        in.erase(in.begin(), in.begin() + 4 + length);
        return 1;
    }
    // A connection owns its socket, so erasing one from a link's list is enough to close it.
    ~Connection() { closeFd(fd); }
};

class NetMatch;

// What a match shares with the matchmaker that pumps its sockets.
struct Link {
    // Guards the fields below once a NetMatch exists, as the application may send or disconnect
    // while the matchmaker pumps. It isn't recursive: code that holds it must not call a NetMatch
    // method that locks. The match pointer is weak because NetMatch owns the Link; when it
    // expires, the application has let the match go.
    std::mutex mutex;
    bool host = false;
    bool closed = false;
    std::string selfId;
    std::string hostId;
    std::vector<std::pair<std::string, std::string>> players; // id and alias, the local player too
    std::vector<std::unique_ptr<Connection>> connections;     // host: one per client; client: the host
    std::weak_ptr<NetMatch> match;

    // Doesn't take the mutex; callers hold it already.
    std::vector<std::string> otherIds()
    {
        std::vector<std::string> ids;
        for (const auto& player : players)
            if (player.first != selfId)
                ids.push_back(player.first);
        return ids;
    }
    // Useful on the host only, where greeted is set when a hello is accepted. A client leaves it
    // false and sends through its one connection. Answers null for a player without a live
    // connection; the caller must hold the mutex.
    Connection* connectionOf(const std::string& id)
    {
        for (auto& c : connections)
            if (c->playerId == id && c->greeted)
                return c.get();
        return nullptr;
    }
};

// The match object the application holds. It keeps no state of its own beyond the shared Link, so
// sending works on the same connections that the matchmaker pumps. Destroying it disconnects.
class NetMatch : public LocalGameMatch {
public:
    explicit NetMatch(std::shared_ptr<Link> link) : link(std::move(link)) {}
    ~NetMatch() override { disconnect(); }

    std::vector<std::string> playerIds() const override
    {
        std::lock_guard<std::mutex> guard(link->mutex);
        return link->otherIds();
    }
    int32_t expectedPlayerCount() const override { return 0; }

    bool sendDataToAllPlayers(const uint8_t* data, size_t length, bool reliable, LocalGameError* error) override
    {
        // playerIds() takes the mutex and lets it go before sendData takes it again; holding it
        // across both would deadlock.
        return sendData(data, length, playerIds(), reliable, error);
    }

    // Unreliable messages go the same way as reliable ones: the relay is one
    // TCP stream per player, which is never worse than a datagram.
    bool sendData(const uint8_t* data, size_t length, const std::vector<std::string>& ids, bool reliable,
                  LocalGameError* error) override
    {
        (void)reliable;
        std::lock_guard<std::mutex> guard(link->mutex);
        auto fail = [&](int32_t code, const char* text) {
            if (error) {
                error->code = code;
                error->text = text;
            }
            return false;
        };
        if (link->closed)
            return fail(LocalGameError::matchFailed, "the match is closed");
        if (length > kMaxMessageSize)
            return fail(LocalGameError::invalidParameter, "the message is larger than a match carries");
        std::vector<std::string> others = link->otherIds();
        // Every id is checked before anything is queued, so one unknown player means that nobody
        // gets the message. The local player's own id counts as unknown here.
        for (const std::string& id : ids)
            if (std::find(others.begin(), others.end(), id) == others.end())
                return fail(LocalGameError::unknownPlayer, "not a player of the match");
        if (ids.empty())
            return true;
        if (link->host) {
            // The host has a connection to each client, so the frame goes straight to them with
            // the sender's id in front, the same form that relay() builds.
            Writer body;
            body.text(link->selfId);
            body.raw(data, length);
            std::vector<uint8_t> bytes = frame(kData, body);
            for (const std::string& id : ids)
                if (Connection* c = link->connectionOf(id)) {
                    c->queue(bytes);
                    c->flush();
                }
        } else {
            if (link->connections.empty())
                return fail(LocalGameError::matchFailed, "the match lost its host");
            // A client has only the host, so it sends one frame with a count, the addressed ids
            // and then the message; relay() on the host reads these fields in this order.
            Writer body;
            body.u16(static_cast<uint16_t>(ids.size()));
            for (const std::string& id : ids)
                body.text(id);
            body.raw(data, length);
            Connection& c = *link->connections.front();
            c.queue(frame(kData, body));
            c.flush();
            if (c.failed)
                return fail(LocalGameError::network, "could not send to the host");
        }
        return true;
    }

    // Sends what the sockets take at once, then closes them; bytes still queued after that are
    // lost. Repeated calls do nothing, which the destructor relies on. The matchmaker sees closed
    // at its next pump and drops the link.
    void disconnect() override
    {
        std::lock_guard<std::mutex> guard(link->mutex);
        if (link->closed)
            return;
        link->closed = true;
        for (auto& c : link->connections)
            c->flush();
        link->connections.clear();
    }

    std::shared_ptr<Link> link;
};

} // namespace

// The matchmaker's working state, driven by poll(). A search either connects to a host that
// answers or turns into hosting, and both paths fill link. When enough players are in, makeMatch
// puts the link into live, where its sockets are pumped until the match ends. link goes on naming
// the latest match so that the host can still admit players to it.
struct LocalMatchmaker::State {
    LocalGameService::Impl& service;
    explicit State(LocalGameService::Impl& s) : service(s) {}

    // Searching or hosting for findMatch / matchForInvite.
    enum class Phase { idle, searching, hosting, joining };
    Phase phase = Phase::idle;
    LocalMatchRequest request;
    LocalGameService::MatchCompletion done;
    int udp = -1;      // searching: an ephemeral port; hosting: the discovery port
    int listener = -1; // hosting: the TCP listener
    uint16_t listenPort = 0;
    // Sent in each probe and returned in the offer, so an answer to an earlier search is told from
    // one to the present search.
    uint64_t nonce = 0;      // of our probes
    uint64_t matchToken = 0; // the match we host
    int64_t startedMs = 0;
    int64_t nextProbeMs = 0;
    std::shared_ptr<Link> link; // the match being formed
    // True once link has a match object. Until then poll() pumps link directly; afterwards link is
    // reached through live.
    bool formed = false;
    bool open = true; // a formed match still takes players
    struct Invitee {
        bool answered = false;
        int64_t deadlineMs = 0;
    };
    std::map<std::string, Invitee> invitees;
    std::map<std::string, int64_t> searchersSeen; // id -> last probe; for the activity figure
    std::map<std::string, uint32_t> searcherGroups;
    std::string refusal; // the host's reason for refusing our hello
    int64_t nextHostTryMs = 0;

    // The invitation listener.
    int listenUdp = -1;
    uint64_t listenNonce = 0;
    int64_t nextListenMs = 0;
    // Tokens of invitations already shown. The host repeats an invitation for each listening probe
    // until it is answered, so the delegate would otherwise be asked again and again.
    std::set<uint64_t> invitesSeen;
    struct InviteAddress {
        sockaddr_in host{};
        uint16_t tcpPort = 0;
    };
    // Where to connect for an invitation, by match token: the address its datagram came from and
    // the TCP port it named.
    std::map<uint64_t, InviteAddress> inviteAddresses;

    // Formed matches whose sockets are still pumped.
    std::vector<std::shared_ptr<Link>> live;

    uint64_t& dropped() { return service.matchmaker->dropped; }
    const LocalGameServiceSettings& settings() const { return service.owner.getSettings(); }

    void finish(std::shared_ptr<LocalGameMatch> match, const LocalGameError* error)
    {
        // The completion is moved out before it is posted, so each request is answered once at
        // most, and a new one is accepted afterwards because done is empty.
        LocalGameService::MatchCompletion completion = std::move(done);
        done = nullptr;
        if (!completion)
            return;
        if (error) {
            LocalGameError copy = *error;
            service.post([completion, copy] { completion(nullptr, &copy); });
        } else {
            service.post([completion, match] { completion(match, nullptr); });
        }
    }

    void fail(int32_t code, const std::string& text)
    {
        LocalGameError error;
        error.code = code;
        error.text = text;
        // Searching ends before the error is posted, so the caller can ask for a new match from
        // inside its completion.
        stop();
        finish(nullptr, &error);
    }

    // Ends searching and hosting; a formed match keeps its connections.
    void stop()
    {
        closeFd(udp);
        closeFd(listener);
        // Connections of a match that never formed are closed here. A formed one is left alone
        // because the application may be playing on it.
        if (link && !formed)
            link->connections.clear();
        if (!formed)
            link.reset();
        phase = Phase::idle;
        invitees.clear();
    }

    void sendTo(int fd, const std::vector<uint8_t>& bytes, const sockaddr_in& to)
    {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // Sends one probe to each search address. The searching flag asks for an offer; without it the
    // probe only asks whether a host has an invitation for this player.
    void probe(int fd, uint64_t withNonce, bool searching)
    {
        Writer body;
        body.text(settings().gameVersion);
        body.u32(request.playerGroup);
        body.text(service.playerId);
        body.u8(searching ? 1 : 0);
        body.u64(withNonce);
        std::vector<uint8_t> bytes = datagram(kProbe, body);
        for (const sockaddr_in& target : searchTargets(settings()))
            sendTo(fd, bytes, target);
    }

    bool startHosting()
    {
        // The discovery port comes first because binding it is what decides whether this process
        // may host.
        int port = openUdp(settings().discoveryPort, true);
        if (port < 0)
            return false;
        int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        // The address asks for port 0, so the system picks a free TCP port; getsockname then reads
        // back which one, for the offers.
        if (tcp < 0 || ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(tcp, 16) != 0 || getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (tcp >= 0)
                ::close(tcp);
            ::close(port);
            return false;
        }
        setNonBlocking(tcp);
        // The search socket is replaced only when both new ones are ready. A failed attempt leaves
        // it as it was, and the search goes on.
        closeFd(udp);
        udp = port;
        listener = tcp;
        listenPort = ntohs(address.sin_port);
        matchToken = randomToken();
        phase = Phase::hosting;
        link = std::make_shared<Link>();
        link->host = true;
        link->selfId = service.playerId;
        link->hostId = service.playerId;
        // The local player counts towards minPlayers and maxPlayers, so a request for two needs
        // one client.
        link->players.push_back({service.playerId, service.owner.getSettings().localPlayerAlias});
        formed = false;
        open = true;
        int64_t now = localServiceNowMs();
        // Each invitee has until this deadline to answer; an inviteTimeoutSeconds of 30 gives now
        // + 30000 ms.
        for (const std::string& id : request.playersToInvite)
            invitees[id] = Invitee{false, now + static_cast<int64_t>(settings().inviteTimeoutSeconds * 1000)};
        return true;
    }

    // Begins a connection and queues the hello behind it. A false answer comes before any member
    // is changed, so a search that calls this can simply carry on. A connection that fails later
    // is found by pump() and ends in lostHost().
    bool connectTo(sockaddr_in host, uint16_t tcpPort, uint64_t token)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        setNonBlocking(fd);
        int one = 1;
        // Small messages go out at once; the system would otherwise hold them back to join them
        // with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        host.sin_port = htons(tcpPort);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&host), sizeof host) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        closeFd(udp);
        link = std::make_shared<Link>();
        link->selfId = service.playerId;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->connecting = true;
        connection->peer = host;
        connection->openedMs = localServiceNowMs();
        Writer hello;
        hello.text(settings().gameVersion);
        hello.u32(request.playerGroup);
        hello.text(service.playerId);
        hello.text(settings().localPlayerAlias);
        // For an invited player this token is what lets the host recognise the hello as an answer
        // to its invitation.
        hello.u64(token);
        connection->queue(frame(kHello, hello));
        link->connections.push_back(std::move(connection));
        phase = Phase::joining;
        formed = false;
        return true;
    }

    // --- datagrams
    void readDatagrams(int fd, bool listenerSocket)
    {
        // Large enough for the longest datagram in use: an invitation with three texts of 256
        // bytes comes to 805 bytes.
        uint8_t buffer[2048];
        while (fd >= 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                return;
            if (!handleDatagram(buffer, static_cast<size_t>(got), from, listenerSocket))
                ++dropped();
        }
    }

    // False means the datagram is counted as dropped. A well-formed one that merely doesn't
    // concern us, such as a probe while we aren't hosting, is ignored with true.
    bool handleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool listenerSocket)
    {
        if (size < 5 || std::memcmp(data, kMagic, 4) != 0)
            return false;
        Reader r(data + 5, size - 5);
        switch (data[4]) {
        case kProbe: {
            std::string version = r.text();
            uint32_t group = r.u32();
            std::string id = r.text();
            bool searching = r.u8() != 0;
            uint64_t probeNonce = r.u64();
            // A probe must fit its fields exactly: bytes left over are refused just as missing
            // ones are.
            if (!r.ok || r.left() || id.empty())
                return false;
            if (id == service.playerId)
                return true; // our own probe, heard through a broadcast
            if (listenerSocket || phase != Phase::hosting)
                return true;
            if (searching) {
                // Noted before version and group are compared, so activity() can count searchers
                // that this match wouldn't take.
                searchersSeen[id] = localServiceNowMs();
                searcherGroups[id] = group;
            }
            // Offers stop once the match has formed or is full. The nonce goes back unchanged, as
            // the searcher accepts no other.
            if (searching && open && !formed && version == settings().gameVersion && group == request.playerGroup &&
                static_cast<int32_t>(link->players.size()) < request.maxPlayers) {
                Writer body;
                body.u64(probeNonce);
                body.text(service.playerId);
                body.u16(listenPort);
                body.u64(matchToken);
                sendTo(udp, datagram(kOffer, body), from);
            }
            auto invited = invitees.find(id);
            // Sent again for each listening probe until the invitee answers, which makes up for a
            // lost datagram.
            if (!searching && invited != invitees.end() && !invited->second.answered) {
                Writer body;
                body.u64(probeNonce);
                body.text(service.playerId);
                body.text(settings().localPlayerAlias);
                body.text(request.inviteMessage);
                body.u32(request.playerGroup);
                body.u32(request.playerAttributes);
                body.u16(listenPort);
                body.u64(matchToken);
                sendTo(udp, datagram(kInvite, body), from);
            }
            return true;
        }
        case kOffer: {
            uint64_t answered = r.u64();
            std::string hostId = r.text();
            uint16_t tcpPort = r.u16();
            uint64_t token = r.u64();
            if (!r.ok || r.left() || hostId.empty() || tcpPort == 0)
                return false;
            // The first usable offer moves the phase to joining, so later offers for the same
            // search end here.
            if (listenerSocket || phase != Phase::searching || answered != nonce)
                return false;
            if (!connectTo(from, tcpPort, token))
                logError(__FILE__, __func__, __LINE__, "could not connect to the match host");
            return true;
        }
        case kInvite: {
            uint64_t answered = r.u64();
            LocalGameInvite invite;
            invite.inviterId = r.text();
            invite.inviterAlias = r.text();
            invite.inviteMessage = r.text();
            invite.playerGroup = r.u32();
            invite.playerAttributes = r.u32();
            uint16_t tcpPort = r.u16();
            invite.matchToken = r.u64();
            if (!r.ok || r.left() || invite.inviterId.empty() || tcpPort == 0 || invite.matchToken == 0)
                return false;
            if (!listenerSocket || answered != listenNonce)
                return false;
            // insert tells whether the token is new. A repeat is harmless and isn't counted as
            // dropped.
            if (!invitesSeen.insert(invite.matchToken).second)
                return true;
            inviteAddresses[invite.matchToken] = InviteAddress{from, tcpPort};
            service.rememberPlayer(invite.inviterId, invite.inviterAlias);
            LocalGameService::Impl* impl = &service;
            int replyFd = listenUdp;
            sockaddr_in hostAddress = from;
            std::string self = service.playerId;
            // The delegate is asked from a posted call, with the service lock held only while its
            // pointer is read. An accepted invitation sends no datagram; the host learns of it
            // from the hello.
            service.post([impl, invite, replyFd, hostAddress, self] {
                LocalGameServiceDelegate* delegate = nullptr;
                {
                    std::lock_guard<std::recursive_mutex> guard(impl->lock);
                    delegate = impl->delegate;
                }
                bool accept = delegate && delegate->shouldAcceptInvite(invite);
                if (accept) {
                    delegate->inviteAccepted(invite, {});
                    return;
                }
                std::lock_guard<std::recursive_mutex> guard(impl->lock);
                Writer body;
                body.text(self);
                body.u64(invite.matchToken);
                std::vector<uint8_t> bytes = datagram(kDecline, body);
                // The listening socket may have been closed or replaced while the delegate
                // decided. The decline goes out only if the same descriptor is still in use;
                // otherwise the host's deadline settles it.
                if (impl->matchmaker && impl->matchmaker->state->listenUdp == replyFd && replyFd >= 0)
                    ::sendto(replyFd, bytes.data(), bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&hostAddress), sizeof hostAddress);
            });
            return true;
        }
        case kDecline: {
            std::string id = r.text();
            uint64_t token = r.u64();
            if (!r.ok || r.left())
                return false;
            auto invited = invitees.find(id);
            // The token ties the decline to the match now hosted, so a late one meant for an
            // earlier match doesn't strike off an invitee of this one.
            if (listenerSocket || phase != Phase::hosting || token != matchToken || invited == invitees.end())
                return false;
            if (!invited->second.answered) {
                invited->second.answered = true;
                answerInvitee(id, LocalInviteResponse::declined);
            }
            return true;
        }
        default:
            return false;
        }
    }

    void answerInvitee(const std::string& id, LocalInviteResponse response)
    {
        // The handler is copied into the posted call, because request may have been replaced by
        // the time it runs.
        auto handler = request.inviteeResponseHandler;
        if (handler)
            service.post([handler, id, response] { handler(id, response); });
    }

    // --- host side
    void acceptClients()
    {
        while (listener >= 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            int fd = ::accept(listener, reinterpret_cast<sockaddr*>(&from), &length);
            if (fd < 0)
                return;
            setNonBlocking(fd);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> guard(link->mutex);
            // Connections that have not said hello yet are bounded, so that
            // a flood of them can't hold the host's sockets.
            size_t waiting = std::count_if(link->connections.begin(), link->connections.end(),
                                           [](const auto& c) { return !c->greeted; });
            if (waiting >= kMaxWaitingConnections) {
                ::close(fd);
                ++dropped();
                continue;
            }
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->peer = from;
            // Starts the time limit for the hello; pump() fails a connection that is still silent
            // after kHelloTimeoutMs.
            connection->openedMs = localServiceNowMs();
            link->connections.push_back(std::move(connection));
        }
    }

    // The reason is flushed before failed is set, since flush() does nothing on a failed
    // connection. pump() then removes it.
    void refuse(Connection& c, const std::string& why)
    {
        Writer body;
        body.text(why);
        c.queue(frame(kRefuse, body));
        c.flush();
        c.failed = true;
    }

    // Tells each greeted client the host, whether the match has formed, and all players. It only
    // queues; the caller or the next pump sends. The caller holds the link's mutex, because
    // connections are walked here.
    void sendRoster(Link& l)
    {
        Writer body;
        body.text(l.hostId);
        body.u8(formed ? 1 : 0); // clients take the match once the host has
        body.u16(static_cast<uint16_t>(l.players.size()));
        for (const auto& player : l.players) {
            body.text(player.first);
            body.text(player.second);
        }
        std::vector<uint8_t> bytes = frame(kRoster, body);
        for (auto& c : l.connections)
            if (c->greeted)
                c->queue(bytes);
    }

    // A hello: a player of our version and group, or one we invited.
    void greet(Link& l, Connection& c, Reader& r, std::vector<std::function<void()>>& events)
    {
        std::string version = r.text();
        uint32_t group = r.u32();
        std::string id = r.text();
        std::string alias = r.text();
        uint64_t token = r.u64();
        if (!r.ok || r.left() || id.empty()) {
            ++dropped();
            c.failed = true;
            return;
        }
        auto invited = invitees.find(id);
        // The token alone isn't enough, as each searcher gets it in its offer; the id must be on
        // the invitation list too. An invitee may come from another player group but not with
        // another game version.
        bool isInvitee = token == matchToken && invited != invitees.end();
        bool taken = std::any_of(l.players.begin(), l.players.end(), [&](const auto& p) { return p.first == id; });
        if (version != settings().gameVersion || (!isInvitee && group != request.playerGroup)) {
            if (isInvitee && !invited->second.answered) {
                invited->second.answered = true;
                answerInvitee(id, LocalInviteResponse::incompatible);
            }
            refuse(c, "incompatible");
            return;
        }
        // An id already in the match is refused as well, because messages are addressed by id and
        // two connections could not be told apart.
        if (taken || !open || static_cast<int32_t>(l.players.size()) >= request.maxPlayers) {
            refuse(c, "the match is full");
            return;
        }
        c.playerId = id;
        c.alias = alias;
        c.greeted = true;
        l.players.push_back({id, alias});
        service.rememberPlayer(id, alias);
        if (isInvitee && !invited->second.answered) {
            invited->second.answered = true;
            answerInvitee(id, LocalInviteResponse::accepted);
        }
        // The new player gets the same roster as the others. Before the match has formed this is
        // all they hear; afterwards the state change follows it.
        sendRoster(l);
        if (formed)
            playerState(l, id, LocalMatchPlayerState::connected, events);
    }

    void playerState(Link& l, const std::string& id, LocalMatchPlayerState state,
                     std::vector<std::function<void()>>& events)
    {
        // Only the host passes the change on, and not to the player it is about. On a client this
        // method just tells the local delegate.
        if (l.host) {
            Writer body;
            body.text(id);
            body.u8(static_cast<uint8_t>(state));
            std::vector<uint8_t> bytes = frame(kState, body);
            for (auto& c : l.connections)
                if (c->greeted && c->playerId != id)
                    c->queue(bytes);
        }
        // The event holds a weak pointer, so it doesn't keep alive a match that the application
        // has let go; it then does nothing.
        std::weak_ptr<NetMatch> match = l.match;
        events.push_back([match, id, state] {
            if (auto m = match.lock())
                if (LocalGameMatchDelegate* d = m->getDelegate())
                    d->matchPlayerDidChangeState(m.get(), id, state);
        });
    }

    // Handles a client's message on the host: reads the addressed ids, takes the rest as the
    // message and passes it to each of them. Bytes after the ids are the payload, so there is no
    // test for bytes left over.
    void relay(Link& l, Connection& from, Reader& r, std::vector<std::function<void()>>& events)
    {
        uint16_t count = r.u16();
        std::vector<std::string> ids;
        for (uint16_t i = 0; i < count && r.ok; ++i)
            ids.push_back(r.text());
        if (!r.ok) {
            ++dropped();
            return;
        }
        std::vector<uint8_t> payload(r.data + r.pos, r.data + r.size);
        Writer body;
        // The sender's id comes from the connection that greeted with it, not from the frame, so a
        // client can't speak in another player's name.
        body.text(from.playerId);
        body.raw(payload.data(), payload.size());
        std::vector<uint8_t> bytes = frame(kData, body);
        for (const std::string& id : ids) {
            // The host is a player too; a message for it goes to its delegate and not over a
            // socket.
            if (id == l.selfId) {
                deliver(l, from.playerId, std::move(std::vector<uint8_t>(payload)), events);
            } else if (Connection* to = l.connectionOf(id)) {
                to->queue(bytes);
            } else {
                ++dropped(); // not a player of this match
            }
        }
    }

    // Copies the message into an event, because the frame it came from is gone when the event
    // runs.
    void deliver(Link& l, const std::string& fromId, std::vector<uint8_t> payload,
                 std::vector<std::function<void()>>& events)
    {
        std::weak_ptr<NetMatch> match = l.match;
        events.push_back([match, fromId, payload] {
            if (auto m = match.lock())
                if (LocalGameMatchDelegate* d = m->getDelegate())
                    d->matchDidReceiveData(m.get(), payload.data(), payload.size(), fromId);
        });
    }

    // The link and live keep no strong pointer to the new match, so the caller must hand the
    // returned one on. Once nobody holds it, poll() takes the link for unused and drops it.
    std::shared_ptr<NetMatch> makeMatch(const std::shared_ptr<Link>& l)
    {
        auto match = std::make_shared<NetMatch>(l);
        l->match = match;
        formed = true;
        live.push_back(l);
        return match;
    }

    // Reads and handles every frame of one link; true while it lives.
    bool pump(const std::shared_ptr<Link>& l, std::vector<std::function<void()>>& events)
    {
        // Held for the whole pass. The frame handlers called from here rely on it and don't lock
        // again, and delegate calls are put into events so that none runs under it.
        std::lock_guard<std::mutex> guard(l->mutex);
        if (l->closed)
            return false;
        int64_t now = localServiceNowMs();
        for (size_t i = 0; i < l->connections.size();) {
            Connection& c = *l->connections[i];
            bool alive = c.read();
            uint8_t kind = 0;
            std::vector<uint8_t> body;
            int got = 0;
            while (alive && !c.failed && (got = c.nextFrame(kind, body)) == 1) {
                Reader r(body.data(), body.size());
                handleFrame(*l, c, kind, r, events);
            }
            // A bad length leaves no way to find where the next frame starts, so the connection is
            // given up.
            if (got < 0) {
                ++dropped();
                c.failed = true;
            }
            if (l->host && !c.greeted && now - c.openedMs > kHelloTimeoutMs)
                c.failed = true;
            c.flush();
            if (!alive || c.failed) {
                // The id is copied because c dies with the erase. A client that never greeted
                // gives an empty id and leaves without notice, since nobody was told of it.
                std::string id = c.greeted || !l->host ? c.playerId : std::string();
                bool wasClient = !l->host;
                l->connections.erase(l->connections.begin() + static_cast<long>(i));
                // A client has just this one connection; without it the whole match is over.
                if (wasClient) {
                    lostHost(*l, events);
                    return false;
                }
                if (!id.empty()) {
                    l->players.erase(std::remove_if(l->players.begin(), l->players.end(),
                                                    [&](const auto& p) { return p.first == id; }),
                                     l->players.end());
                    if (l->match.lock() || !formed)
                        playerState(*l, id, LocalMatchPlayerState::disconnected, events);
                    // The departure goes out first as a state change, then as a shorter roster.
                    // Clients report only additions from a roster, so they need the first to tell
                    // their delegate.
                    sendRoster(*l);
                }
                continue;
            }
            ++i;
        }
        return true;
    }

    void lostHost(Link& l, std::vector<std::function<void()>>& events)
    {
        l.closed = true;
        // While still joining there is no match object to tell, so the loss ends the pending
        // request with an error. Once a match exists, its delegate hears of it instead.
        if (phase == Phase::joining && l.match.expired()) {
            LocalGameError error;
            error.code = refusal.empty() ? LocalGameError::network : LocalGameError::matchFailed;
            error.text = refusal.empty() ? "the host closed the connection" : "the host refused: " + refusal;
            refusal.clear();
            phase = Phase::idle;
            finish(nullptr, &error);
            return;
        }
        std::weak_ptr<NetMatch> match = l.match;
        std::vector<std::string> ids = l.otherIds();
        std::string hostId = l.hostId;
        events.push_back([match, ids, hostId] {
            auto m = match.lock();
            LocalGameMatchDelegate* d = m ? m->getDelegate() : nullptr;
            if (!d)
                return;
            // The other players could be reached only through the host, so all of them are
            // reported as gone before the failed connection itself.
            for (const std::string& id : ids)
                d->matchPlayerDidChangeState(m.get(), id, LocalMatchPlayerState::disconnected);
            LocalGameError error;
            error.code = LocalGameError::network;
            error.text = "the connection to " + hostId + " was lost";
            d->matchConnectionWithPlayerFailed(m.get(), hostId, error);
        });
    }

    void handleFrame(Link& l, Connection& c, uint8_t kind, Reader& r, std::vector<std::function<void()>>& events)
    {
        if (l.host) {
            // The first frame must be a hello. Another kind ends the connection, whereas an odd
            // frame from a greeted client is only counted.
            if (!c.greeted) {
                if (kind == kHello)
                    greet(l, c, r, events);
                else {
                    ++dropped();
                    c.failed = true;
                }
                return;
            }
            if (kind == kData)
                relay(l, c, r, events);
            else
                ++dropped();
            return;
        }
        switch (kind) {
        case kRoster: {
            std::string hostId = r.text();
            bool hostFormed = r.u8() != 0;
            uint16_t count = r.u16();
            std::vector<std::pair<std::string, std::string>> players;
            for (uint16_t i = 0; i < count && r.ok; ++i) {
                std::string id = r.text();
                std::string alias = r.text();
                players.push_back({id, alias});
            }
            if (!r.ok || r.left() || hostId.empty()) {
                ++dropped();
                return;
            }
            // Kept so that the old and new lists can be compared below, once the roster has
            // replaced the players.
            std::vector<std::string> before = l.otherIds();
            l.hostId = hostId;
            l.players = players;
            c.playerId = hostId;
            for (const auto& player : players)
                service.rememberPlayer(player.first, player.second);
            // Before the match exists here, rosters only update the list. The first one that says
            // the host has formed it creates the match and completes the request, so both sides
            // start with the same players.
            if (!formed && l.match.expired()) {
                if (hostFormed) {
                    std::shared_ptr<NetMatch> match = makeMatch(link);
                    phase = Phase::idle;
                    finish(match, nullptr);
                }
                return;
            }
            // Only players who weren't there before are reported. A second roster with the same
            // names causes no calls.
            for (const std::string& id : l.otherIds())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    playerState(l, id, LocalMatchPlayerState::connected, events);
            return;
        }
        case kData: {
            std::string from = r.text();
            if (!r.ok) {
                ++dropped();
                return;
            }
            std::vector<std::string> others = l.otherIds();
            // The named sender must be another player of the match, so the delegate isn't handed
            // an id it hasn't been told about.
            if (std::find(others.begin(), others.end(), from) == others.end()) {
                ++dropped();
                return;
            }
            deliver(l, from, std::vector<uint8_t>(r.data + r.pos, r.data + r.size), events);
            return;
        }
        case kState: {
            std::string id = r.text();
            uint8_t state = r.u8();
            // The range is tested before the byte is turned into an enum value further down.
            if (!r.ok || r.left() || state > 2) {
                ++dropped();
                return;
            }
            if (state == static_cast<uint8_t>(LocalMatchPlayerState::disconnected))
                l.players.erase(std::remove_if(l.players.begin(), l.players.end(),
                                               [&](const auto& p) { return p.first == id; }),
                                l.players.end());
            // A connected state isn't reported here: the host sends the roster ahead of it, and
            // that has already announced the player.
            if (state != static_cast<uint8_t>(LocalMatchPlayerState::connected))
                playerState(l, id, static_cast<LocalMatchPlayerState>(state), events);
            return;
        }
        case kRefuse: {
            std::string why = r.text();
            // The connection ends here; pump reports it with this reason.
            refusal = why.empty() ? "refused" : why;
            c.failed = true;
            return;
        }
        default:
            ++dropped();
        }
    }

    // One step of all matchmaking, meant to be called again and again; nothing in it waits. It
    // reads datagrams before acting on timers, so an offer that has already arrived wins over
    // turning host, and it settles invitations before it decides whether a match stays open.
    void poll()
    {
        int64_t now = localServiceNowMs();
        std::vector<std::function<void()>> events;

        // The invitation listener runs while signed in and not matchmaking.
        if (service.authenticated && phase == Phase::idle) {
            // A new socket gets a new nonce, so invitations that answer probes from an earlier
            // socket are refused.
            if (listenUdp < 0) {
                listenUdp = openUdp(0, false);
                listenNonce = randomToken();
            }
            if (listenUdp >= 0 && now >= nextListenMs) {
                probe(listenUdp, listenNonce, false);
                nextListenMs = now + kListenIntervalMs;
            }
        }
        if (listenUdp >= 0)
            readDatagrams(listenUdp, true);

        if (phase == Phase::searching) {
            readDatagrams(udp, false);
            // The phase is tested again after reading, since an offer may just have moved it to
            // joining and closed the search socket.
            if (phase == Phase::searching && now >= nextProbeMs) {
                probe(udp, nonce, true);
                nextProbeMs = now + kProbeIntervalMs;
            }
            // Nobody answered: host, unless another process here already does.
            if (phase == Phase::searching && now - startedMs >= kHostAfterMs && now >= nextHostTryMs) {
                // If the discovery port is taken, the search goes on and hosting is tried again
                // 150 ms later.
                nextHostTryMs = now + kProbeIntervalMs;
                startHosting();
            }
        }
        if (phase == Phase::hosting || (formed && link && link->host && open && listener >= 0)) {
            readDatagrams(udp, false);
            acceptClients();
        }
        for (auto& entry : invitees)
            if (!entry.second.answered && now >= entry.second.deadlineMs) {
                // Marked as answered so that the handler hears about each invitee once, and so
                // that this one no longer keeps the match open.
                entry.second.answered = true;
                answerInvitee(entry.first, LocalInviteResponse::noAnswer);
            }
        if (link && !formed) {
            // pump() may complete or fail the request, so phase and link are looked at again
            // afterwards.
            pump(link, events);
            // With minPlayers 2, the match forms as soon as the first client's hello is accepted.
            if (phase == Phase::hosting && link && static_cast<int32_t>(link->players.size()) >= request.minPlayers) {
                // Invitees still to answer may join; automatch players
                // later come only through addPlayersToMatch.
                std::shared_ptr<NetMatch> match = makeMatch(link);
                {
                    // formed is now true, so this roster carries the flag that clients wait for.
                    // It is flushed at once to let them start without waiting for another pass.
                    std::lock_guard<std::mutex> guard(link->mutex);
                    sendRoster(*link);
                    for (auto& c : link->connections)
                        c->flush();
                }
                if (!waitingForInvitees())
                    closeHosting();
                finish(match, nullptr);
            }
        }
        for (size_t i = 0; i < live.size();) {
            std::shared_ptr<Link> l = live[i];
            bool alive = pump(l, events);
            // The application has dropped its match object, so nobody could receive anything from
            // this link.
            bool unused = l->match.expired();
            if (!alive || unused) {
                // If it was the latest match, its hosting ends with it. A search or a join that
                // has started since keeps its phase.
                if (l == link) {
                    closeHosting();
                    link.reset();
                    formed = false;
                    phase = phase == Phase::hosting ? Phase::idle : phase;
                }
                live.erase(live.begin() + static_cast<long>(i));
                continue;
            }
            // An open match closes when it is full or when the last invitee has answered or run
            // out of time.
            if (l == link && l->host && open &&
                (static_cast<int32_t>(l->players.size()) >= request.maxPlayers || !waitingForInvitees()))
                closeHosting();
            ++i;
        }
        // Posted only after the pumps have released the link mutexes; a delegate that answers with
        // sendData takes the same mutex.
        for (auto& e : events)
            service.post(std::move(e));
        // A searcher counts for ten seconds after its last probe: one last heard at 1000 ms goes
        // once the clock passes 11000.
        for (auto it = searchersSeen.begin(); it != searchersSeen.end();)
            it = now - it->second > 10000 ? searchersSeen.erase(it) : std::next(it);
    }

    bool waitingForInvitees() const
    {
        return std::any_of(invitees.begin(), invitees.end(), [](const auto& entry) { return !entry.second.answered; });
    }

    // The formed match takes no more players.
    void closeHosting()
    {
        // Closes only the discovery socket and the listener. Players already connected have
        // sockets of their own and play on.
        open = false;
        closeFd(udp);
        closeFd(listener);
        if (phase == Phase::hosting)
            phase = Phase::idle;
    }
};

LocalMatchmaker::LocalMatchmaker(LocalGameService::Impl& service) : state(std::make_unique<State>(service)) {}

LocalMatchmaker::~LocalMatchmaker()
{
    // The application may outlive this object with a match in hand. Its link is marked closed, so
    // that sending on it fails with an error and its destructor has nothing left to do.
    for (auto& l : state->live) {
        std::lock_guard<std::mutex> guard(l->mutex);
        l->closed = true;
        l->connections.clear();
    }
    state->stop();
    closeFd(state->listenUdp);
}

void LocalMatchmaker::poll()
{
    state->poll();
}

void LocalMatchmaker::findMatch(const LocalMatchRequest& request, LocalGameService::MatchCompletion done)
{
    LocalGameError error;
    error.code = LocalGameError::invalidParameter;
    // The local player is included, so 2 to 4 is accepted while 1 to 4 and 3 to 2 are refused.
    if (request.minPlayers < 2 || request.maxPlayers < request.minPlayers) {
        error.text = "a match needs at least two players and no more than its maximum";
        state->service.post([done, error] { done(nullptr, &error); });
        return;
    }
    // One request at a time: request, done and link exist once only and would be overwritten. The
    // present search isn't disturbed; only the new caller gets an error.
    if (state->phase != State::Phase::idle || state->done) {
        error.text = "matchmaking is already in progress";
        state->service.post([done, error] { done(nullptr, &error); });
        return;
    }
    // An earlier match stops taking players but keeps running: live still holds its link after
    // this pointer is reset.
    if (state->link && state->formed)
        state->closeHosting();
    state->link.reset();
    state->formed = false;
    state->request = request;
    state->done = std::move(done);
    // No invitations are taken while matchmaking. poll() opens a new listening socket when the
    // phase is idle again.
    closeFd(state->listenUdp);
    // With invitations we host at once: the invitees come to us.
    if (!request.playersToInvite.empty()) {
        if (!state->startHosting())
            state->fail(LocalGameError::network, "could not host a match on the discovery port");
        return;
    }
    // Searching uses a port the system picks, which leaves the discovery port to hosts; offers
    // come back to this one.
    state->udp = openUdp(0, false);
    if (state->udp < 0) {
        state->fail(LocalGameError::network, "could not open a discovery socket");
        return;
    }
    state->phase = State::Phase::searching;
    state->nonce = randomToken();
    state->startedMs = localServiceNowMs();
    // Zero makes the next poll send the first probe at once.
    state->nextProbeMs = 0;
}

void LocalMatchmaker::matchForInvite(const LocalGameInvite& invite, LocalGameService::MatchCompletion done)
{
    LocalGameError error;
    error.code = LocalGameError::invalidParameter;
    auto address = state->inviteAddresses.find(invite.matchToken);
    // The address is known only if the invitation arrived at this object, so one from elsewhere or
    // with another token is refused.
    if (address == state->inviteAddresses.end() || state->phase != State::Phase::idle || state->done) {
        error.text = address == state->inviteAddresses.end() ? "no such invitation" : "matchmaking is in progress";
        state->service.post([done, error] { done(nullptr, &error); });
        return;
    }
    state->request = LocalMatchRequest();
    // The hello carries the inviter's group, so that it matches the group the host is using.
    state->request.playerGroup = invite.playerGroup;
    state->done = std::move(done);
    if (!state->connectTo(address->second.host, address->second.tcpPort, invite.matchToken))
        state->fail(LocalGameError::network, "could not connect to the inviting player");
}

void LocalMatchmaker::addPlayersToMatch(const std::shared_ptr<LocalGameMatch>& match,
                                        const LocalMatchRequest& request, LocalGameService::Completion done)
{
    LocalGameError error;
    error.code = LocalGameError::invalidParameter;
    auto* net = dynamic_cast<NetMatch*>(match.get());
    // A link is compared by identity: an older match fails this even if we host it, because the
    // sockets and invitation list belong to the latest one.
    if (!net || net->link != state->link || !net->link->host || state->phase != State::Phase::idle) {
        error.text = "only the host of the current match can add players to it";
        state->service.post([done, error] {
            if (done)
                done(&error);
        });
        return;
    }
    // Open the match again on the discovery port until it is full.
    int port = openUdp(state->settings().discoveryPort, true);
    if (port < 0) {
        error.code = LocalGameError::network;
        error.text = "could not open the discovery port";
        state->service.post([done, error] {
            if (done)
                done(&error);
        });
        return;
    }
    state->udp = port;
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(state->listenPort);
    int one = 1;
    setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(tcp, 16) == 0) {
        setNonBlocking(tcp);
        state->listener = tcp;
    } else if (tcp >= 0) {
        ::close(tcp);
    }
    // The match keeps its first player group whatever the new request says, since joining players
    // are compared against it.
    uint32_t group = state->request.playerGroup;
    state->request = request;
    state->request.playerGroup = group;
    state->open = true;
    int64_t now = localServiceNowMs();
    for (const std::string& id : request.playersToInvite)
        state->invitees[id] =
            State::Invitee{false, now + static_cast<int64_t>(state->settings().inviteTimeoutSeconds * 1000)};
    state->service.post([done] {
        if (done)
            done(nullptr);
    });
}

void LocalMatchmaker::cancel()
{
    if (state->phase == State::Phase::idle && !state->done)
        return;
    // Before the match has formed, cancelling fails the request and closes its connections.
    // Afterwards the caller already has its match, so only the admission of further players ends.
    bool wasForming = !state->formed;
    if (wasForming)
        state->fail(LocalGameError::cancelled, "matchmaking was cancelled");
    else
        state->closeHosting();
}

// Forgets the invitation without calling the response handler. An id that wasn't invited changes
// nothing, and a match waiting only for this player closes on the next poll.
void LocalMatchmaker::cancelInvite(const std::string& playerId)
{
    state->invitees.erase(playerId);
}

void LocalMatchmaker::finishMatchmaking(const std::shared_ptr<LocalGameMatch>& match)
{
    auto* net = dynamic_cast<NetMatch*>(match.get());
    // A null pointer, a match of another class or an older match leaves the present matchmaking
    // untouched.
    if (net && net->link == state->link)
        state->closeHosting();
}

int32_t LocalMatchmaker::activity(bool anyGroup, uint32_t group) const
{
    // Counts this device while it searches or hosts, then each searcher heard of lately, limited
    // to one group unless anyGroup is set.
    int32_t count = state->phase == State::Phase::searching || state->phase == State::Phase::hosting ? 1 : 0;
    for (const auto& entry : state->searchersSeen)
        if (anyGroup || state->searcherGroups[entry.first] == group)
            ++count;
    return count;
}

// The socket stays closed only if the service is no longer authenticated; otherwise the next idle
// poll opens another.
void LocalMatchmaker::stopListening()
{
    closeFd(state->listenUdp);
}
