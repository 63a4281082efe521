/*
 * Runs one peer-to-peer session over IPv4: UDP probes and announces find other devices of the same
 * session id, a TCP stream per neighbour carries the handshake and reliable messages, and a second
 * UDP socket carries unreliable ones. A host that accepted several clients is their hub, tells
 * them about each other and relays between them. poll() does the receiving, timers and connection
 * progress, and puts what happened into an event queue that it hands to the delegate after
 * releasing the lock. Sends, accepts and disconnects may come from other threads, work under the
 * same mutex and queue their state changes for the next poll. Connections are marked dead first
 * and erased later, so references held during a pass stay valid.
 */
#include "velmar/platform/linux/LocalPeerSession.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/platform/linux/LocalPeerWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

using namespace LocalPeerWire;

namespace {

// Guards the stored defaults and factory below, which are shared by the whole process. It is not
// recursive, so nothing that takes it again may be called while it is held.
std::mutex settingsMutex;
LocalPeerSessionSettings& storedDefaults() {
    static LocalPeerSessionSettings settings;
    return settings;
}
LocalPeerSession::Factory& storedFactory() {
    static LocalPeerSession::Factory factory;
    return factory;
}

// Seconds on the steady clock, so that a change of the system's date neither expires peers nor
// prolongs timeouts. The value is good for differences only.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ids and tokens come from the kernel's generator: they must not be guessable
// by other hosts and never derive from a hardware address.
uint64_t randomBits() {
    uint64_t value = 0;
    // A call that is interrupted or returns fewer than eight bytes is repeated, so a partly filled
    // value is never used.
    while (getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
    }
    return value;
}

// Takes the low 32 bits of a random value and draws again on 0. Zero stands for "no id yet": a
// stream that has not said hello has peerId 0, and parsePeerId refuses it.
uint32_t randomPeerId() {
    uint32_t id = 0;
    while (id == 0) id = uint32_t(randomBits());
    return id;
}

// Reads a decimal id and leaves id untouched on failure. Ten digits at most keep the sum far
// inside 64 bits, so the range check afterwards is exact: "4294967295" passes, "4294967296" has
// ten digits too but is one above 32 bits and is refused, as are "0", signs and spaces.
bool parsePeerId(const std::string& text, uint32_t& id) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value == 0 || value > 0xffffffffu) return false;
    id = uint32_t(value);
    return true;
}

// Sets close-on-exec as well, so a program started by this process does not inherit the socket and
// keep its port occupied.
bool setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Resets the descriptor to -1, which makes a second call harmless and lets the rest of the code
// test for a closed socket with fd < 0.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Takes address and port in host byte order and converts both. Callers holding a value in network
// order must convert it first or assign the field themselves.
sockaddr_in makeAddress(uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrderIp);
    a.sin_port = htons(port);
    return a;
}

// No address reuse: a second advertiser on one port must fail to bind rather
// than silently take the other's unicast probes.
int openUdp(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    // Without this option the kernel refuses a send to a broadcast address, and probes would reach
    // loopback and plain host addresses only.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a = makeAddress(INADDR_ANY, port);
    if (!setNonBlocking(fd) || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closeFd(fd);
    }
    return fd;
}

// Asks the kernel which port a socket really has, in host order. This is how the ports chosen by
// binding to 0 become known for announces and handshakes; a closed socket gives 0.
uint16_t boundPort(int fd) {
    if (fd < 0) return 0;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

// The broadcast address of every up IPv4 interface, then loopback.
std::vector<sockaddr_in> defaultSearchAddresses(uint16_t port) {
    std::vector<sockaddr_in> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            // Loopback is left out here because it is appended once at the end, and an interface
            // without broadcast has no address that reaches its neighbours.
            if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_BROADCAST)) continue;
            if (!i->ifa_netmask) continue;
            // From address and mask: an address added without "brd" has no broadcast address of its own.
            uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            uint32_t mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
            // With a mask of 32 one bits the formula below would give the interface's own address,
            // not a broadcast address.
            if (mask == 0xffffffffu) continue;
            // Sets the host bits to one: a mask with 24 leading ones keeps the upper 24 bits of
            // the address and turns the low 8 into 255.
            sockaddr_in a = makeAddress(ip | ~mask, port);
            bool known = false;
            // Two interfaces on one network give the same broadcast address; probing it twice
            // would bring two answers for one search.
            for (const sockaddr_in& b : out) known = known || b.sin_addr.s_addr == a.sin_addr.s_addr;
            if (!known) out.push_back(a);
        }
        freeifaddrs(list);
    }
    // Finds a session on this same machine even when no network interface is up.
    out.push_back(makeAddress(INADDR_LOOPBACK, port));
    return out;
}

constexpr size_t kMaxQueuedBytes = 8u << 20;     // per connection, unsent reliable bytes
constexpr size_t kReadChunk = 64u << 10;
// At 64 KiB a read this allows about 16 full reads, after which the next connection gets its turn
// and the remainder waits in the kernel for the next poll.
constexpr size_t kMaxReadPerPoll = 1u << 20;     // per connection per poll
constexpr int kMaxDatagramsPerPoll = 256;        // per socket per poll
// Bounds the streams that hold a descriptor and a buffer without having identified themselves.
// Further ones are closed on accept until one of these says hello or runs into kHelloTimeout.
constexpr int kMaxHandshaking = 8;               // incoming streams not yet past their hello
constexpr double kHelloTimeout = 5.0;

} // namespace

// The session's whole state and protocol. The public methods take the mutex and call in here; the
// functions below expect it to be held, except poll(), which takes it itself, and deliver(), which
// runs without it.
struct LocalPeerSession::Impl {
    // A stream we open goes Connecting, AwaitingAnswer, Connected; one we accept goes
    // AwaitingHello, Requested, Connected. The stage decides which frames are legal, how long a
    // frame may be, which timer applies and what the delegate hears when the stream ends.
    enum class Stage { Connecting, AwaitingAnswer, AwaitingHello, Requested, Connected };

    struct Connection {
        int fd = -1;
        Stage stage = Stage::Connecting;
        bool incoming = false; // the far end joined us: we are its hub
        // Stays 0 on an incoming stream until its hello is admitted. On an outgoing stream it is
        // the dialled id from the start, and the accept must repeat it.
        uint32_t peerId = 0;
        std::string name;
        sockaddr_in remote{}; // the stream's far end; datagrams must come from its address
        uint16_t remoteDatagramPort = 0;
        // Chosen by the accepting side and sent in its Accept frame. Both ends put it in their
        // datagrams, which ties a datagram to this particular connection; it is non-zero once the
        // stage is Connected.
        uint64_t token = 0;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        // Bytes of out already given to the socket. Unsent data is the range from here to the end,
        // so lengths must be taken with queuedBytes() and not from out.size().
        size_t outOffset = 0;
        double deadline = 0;
        double lastReceived = 0;
        double lastSent = 0;
        // Set when the stream is finished and its descriptor closed. The object remains in the
        // list until sweep(), so loops and lookups have to skip it.
        bool dead = false;
        std::map<uint32_t, std::string> members; // on a stream to our hub: its other clients
    };

    struct FoundServer {
        std::string name;
        sockaddr_in address{}; // where its announce came from; stream port set
        double lastHeard = 0;
    };

    enum class EventKind { State, Request, Failed, SessionFailed, Data };
    struct Event {
        EventKind kind;
        std::string peerId;
        PeerState state = PeerState::Available;
        std::string text;
        std::vector<uint8_t> data;
    };

    LocalPeerSession& owner;
    PeerSessionMode mode;
    std::string sessionId;
    std::string name;
    // Must stay declared before ownIdText: members are initialised in declaration order, and the
    // text is made from this number.
    uint32_t ownId;
    std::string ownIdText;
    LocalPeerSessionSettings settings;
    PeerSessionDelegate* delegate = nullptr;
    bool available = false;
    double disconnectTimeout;
    LocalPeerSessionCounters counters;

    int discoveryFd = -1; // bound to the discovery port while advertising
    int datagramFd = -1;  // probes out, announces and data in and out
    int listenFd = -1;    // server and peer modes
    std::vector<sockaddr_in> searchTargets;
    double nextProbe = 0;

    std::vector<std::unique_ptr<Connection>> connections;
    std::map<uint32_t, FoundServer> found;
    // Kept so that a Bye can be sent to those who may have us in their list when we stop
    // advertising. Entries that have not probed for serverLostSeconds are removed.
    std::map<std::pair<uint32_t, uint16_t>, double> searchers; // who probed us lately (ip, port)
    // Filled under the mutex by network handling and by the public calls alike, and emptied by
    // poll(). Events that are polled while no delegate is set are discarded.
    std::deque<Event> events;
    // Set when a client of ours joins or leaves. Several changes in one pass are thereby covered
    // by a single new list from sendMembers().
    bool membersChanged = false;
    // The owner sends from the update thread while the main thread polls.
    std::recursive_mutex mutex;

    Impl(LocalPeerSession& o, PeerSessionMode m, std::string id, std::string display, const LocalPeerSessionSettings& s)
        : owner(o), mode(m), sessionId(wireText(id)), name(wireText(display)), ownId(randomPeerId()),
          ownIdText(std::to_string(ownId)), settings(s), disconnectTimeout(s.disconnectTimeoutSeconds) {
        // Port 0 lets the kernel choose, so several sessions can run on one machine. The chosen
        // port is told to the far end in the Hello or Accept frame.
        datagramFd = openUdp(0);
        if (datagramFd < 0) fail("The session's datagram socket could not be made");
        if (advertises()) openListener();
        if (settings.searchAddresses.empty()) {
            searchTargets = defaultSearchAddresses(settings.discoveryPort);
        } else {
            for (const std::string& text : settings.searchAddresses) {
                in_addr ip{};
                if (inet_pton(AF_INET, text.c_str(), &ip) != 1) {
                    logError(__FILE__, __func__, __LINE__, "search address %s is not an IPv4 address", text.c_str());
                    continue;
                }
                // The port is taken from the settings and the address is then overwritten, because
                // inet_pton already delivers it in network order while makeAddress would swap it.
                sockaddr_in a = makeAddress(0, settings.discoveryPort);
                a.sin_addr = ip;
                searchTargets.push_back(a);
            }
        }
    }

    ~Impl() {
        // Goes first because it sends the discovery Byes through a socket that it then closes.
        // State changes queued from here on are not delivered, as no poll follows.
        setAvailable(false);
        for (auto& c : connections) {
            if (c->stage == Stage::Connected || c->stage == Stage::AwaitingAnswer) sendFrameNow(*c, FrameType::Bye);
            closeFd(c->fd);
        }
        closeFd(datagramFd);
        closeFd(listenFd);
    }

    bool advertises() const { return mode != PeerSessionMode::Client; }
    bool searches() const { return mode != PeerSessionMode::Server; }

    // Logs with the current errno, so it has to be called right after the system call that failed.
    // The delegate learns of it at the next poll, which lets the constructor report failures
    // before a delegate is set.
    void fail(const std::string& text) {
        logError(__FILE__, __func__, __LINE__, "%s: %s", text.c_str(), std::strerror(errno));
        events.push_back({EventKind::SessionFailed, "", PeerState::Available, text, {}});
    }

    void queueState(uint32_t id, PeerState state) {
        events.push_back({EventKind::State, std::to_string(id), state, "", {}});
    }

    // Binds to port 0; searchers learn the real port from the announce. On failure listenFd stays
    // -1, and setAvailable() then opens no discovery socket, so the session does not announce a
    // port it lacks.
    void openListener() {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = makeAddress(INADDR_ANY, 0);
        if (listenFd < 0 || !setNonBlocking(listenFd) ||
            ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 16) != 0) {
            closeFd(listenFd);
            fail("The session's stream socket could not be made");
        }
    }

    // --- availability and discovery ---

    void setAvailable(bool on) {
        // Repeating the current state does nothing. Existing connections are not touched by a
        // change in either direction: going unavailable stops discovery and makes onHello() refuse
        // newcomers.
        if (on == available) return;
        available = on;
        if (on) {
            if (advertises() && listenFd >= 0) {
                discoveryFd = openUdp(settings.discoveryPort);
                // A peer whose port is taken still searches; a server without it cannot be found.
                if (discoveryFd < 0 && mode == PeerSessionMode::Server) fail("The discovery port is in use");
            }
            // Zero lies before any current time, so the first probe leaves on the next poll
            // instead of waiting out an interval.
            nextProbe = 0;
            return;
        }
        if (discoveryFd >= 0) {
            Discovery bye{DiscoveryKind::Bye, ownId, 0, sessionId, name};
            std::vector<uint8_t> bytes = encodeDiscovery(bye);
            // The Bye goes to the address and port each probe came from, which is the searcher's
            // datagram socket, where onDiscoveryReply() removes us without waiting for the
            // timeout.
            for (const auto& [key, when] : searchers) {
                sockaddr_in to = makeAddress(key.first, key.second);
                ::sendto(discoveryFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            closeFd(discoveryFd);
        }
        searchers.clear();
        // Forgets the servers without queueing Unavailable for them. connectTo() looks ids up
        // here, so after this no new connection can be started until they are found again.
        found.clear();
    }

    void sendProbes(double now) {
        if (!available || !searches() || datagramFd < 0 || now < nextProbe) return;
        // Counted from now and not from the planned time, so a long pause between polls is
        // followed by one probe and not by a burst.
        nextProbe = now + settings.probeIntervalSeconds;
        std::vector<uint8_t> bytes = encodeDiscovery({DiscoveryKind::Probe, ownId, 0, sessionId, name});
        for (const sockaddr_in& to : searchTargets) {
            ::sendto(datagramFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }

    // Answers probes for our session with an announce sent back to their source, and remembers
    // that source. Anything other than a probe is counted as malformed, since announces and Byes
    // belong on the datagram socket.
    void readDiscoverySocket(double now) {
        if (discoveryFd < 0) return;
        uint8_t buffer[2048];
        for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = ::recvfrom(discoveryFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            Discovery message;
            if (!decodeDiscovery(buffer, size_t(n), message) || message.kind != DiscoveryKind::Probe) {
                ++counters.malformedDatagrams;
                continue;
            }
            // A session in peer mode receives its own broadcast probes, which the id comparison
            // filters out. Probes for another session id are normal on a shared port and are not
            // counted as errors.
            if (message.peerId == ownId || message.sessionId != sessionId) continue;
            searchers[{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}] = now;
            std::vector<uint8_t> reply =
                encodeDiscovery({DiscoveryKind::Announce, ownId, boundPort(listenFd), sessionId, name});
            ::sendto(discoveryFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        // Runs even when no datagram arrived, so silent searchers disappear by time alone. A
        // searcher that still looks for us renews its entry with each probe.
        for (auto it = searchers.begin(); it != searchers.end();) {
            it = now - it->second > settings.serverLostSeconds ? searchers.erase(it) : std::next(it);
        }
    }

    void onDiscoveryReply(const Discovery& message, const sockaddr_in& from, double now) {
        if (message.kind == DiscoveryKind::Probe) {
            ++counters.malformedDatagrams; // probes go to the discovery port, never here
            return;
        }
        // A late announce that arrives after searching was switched off is ignored here; otherwise
        // it would refill the list that setAvailable(false) has just cleared.
        if (!available || !searches() || message.peerId == ownId || message.sessionId != sessionId) return;
        auto it = found.find(message.peerId);
        if (message.kind == DiscoveryKind::Bye) {
            if (it != found.end()) {
                found.erase(it);
                queueState(message.peerId, PeerState::Unavailable);
            }
            return;
        }
        // An announce without a stream port could not be connected to, so it must not become a
        // found server.
        if (message.streamPort == 0) {
            ++counters.malformedDatagrams;
            return;
        }
        if (it == found.end()) {
            FoundServer server;
            server.name = message.name;
            server.address = from;
            // The address is the one the announce really came from, but its source port is the
            // discovery port; connectTo() needs the announced stream port there.
            server.address.sin_port = htons(message.streamPort);
            it = found.emplace(message.peerId, server).first;
            queueState(message.peerId, PeerState::Available);
        }
        // Repeated announces only renew the time, so Available is queued once per appearance.
        // After expiry or a Bye, the next announce queues it again.
        it->second.lastHeard = now;
    }

    void expireServers(double now) {
        for (auto it = found.begin(); it != found.end();) {
            if (now - it->second.lastHeard > settings.serverLostSeconds) {
                queueState(it->first, PeerState::Unavailable);
                it = found.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- datagrams ---

    void readDatagramSocket(double now) {
        if (datagramFd < 0) return;
        // As large as a UDP datagram can get, so none is cut short and mistaken for a smaller one.
        // Being static it is allocated once per thread and stays off the stack.
        static thread_local std::vector<uint8_t> buffer(65536);
        for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = ::recvfrom(datagramFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromLength);
            if (n < 0) break;
            const uint8_t* bytes = buffer.data();
            size_t length = size_t(n);
            Discovery message;
            if (decodeDiscovery(bytes, length, message)) {
                onDiscoveryReply(message, from, now);
                continue;
            }
            DatagramHeader header;
            size_t headerSize = 0;
            if (!decodeDatagramHeader(bytes, length, header, headerSize) ||
                length - headerSize > kMaxDatagramMessageSize) {
                ++counters.malformedDatagrams;
                continue;
            }
            Connection* c = findConnected(header.senderPeerId);
            if (!c) {
                ++counters.unknownPeerDatagrams;
                continue;
            }
            // Token, address and port must all agree with what the stream's handshake set up,
            // because a sender can write any peer id into the header. A datagram left over from an
            // earlier connection of the same peer fails on its token.
            if (header.token != c->token || from.sin_addr.s_addr != c->remote.sin_addr.s_addr ||
                ntohs(from.sin_port) != c->remoteDatagramPort) {
                ++counters.mismatchedDatagrams;
                continue;
            }
            // Unreliable traffic also proves that the peer is alive and holds off the disconnect
            // timeout, but this happens only after the checks above.
            c->lastReceived = now;
            const uint8_t* payload = bytes + headerSize;
            size_t payloadLength = length - headerSize;
            if (!header.relay) {
                queueData(c->peerId, payload, payloadLength);
            } else if (c->incoming) {
                Connection* target = findMember(header.relayPeerId, c);
                if (target) {
                    // The relay id changes its meaning at the hub: inward it names the
                    // destination, outward the origin. If client 7 sends to client 9 through hub
                    // 3, the hub receives relay id 9 from 7 and sends 9 a datagram with sender 3
                    // and relay id 7, which 9 delivers as coming from 7.
                    sendDatagram(*target, true, c->peerId, payload, payloadLength);
                } else {
                    ++counters.refusedRelays;
                }
            } else if (c->members.count(header.relayPeerId)) {
                queueData(header.relayPeerId, payload, payloadLength);
            } else {
                ++counters.refusedRelays;
            }
        }
    }

    void queueData(uint32_t from, const uint8_t* data, size_t length) {
        events.push_back(
            {EventKind::Data, std::to_string(from), PeerState::Available, "", std::vector<uint8_t>(data, data + length)});
    }

    bool sendDatagram(const Connection& c, bool relay, uint32_t relayPeerId, const uint8_t* data, size_t length) {
        std::vector<uint8_t> datagram = encodeDatagram({c.token, ownId, relay, relayPeerId}, data, length);
        sockaddr_in to = c.remote;
        to.sin_port = htons(c.remoteDatagramPort);
        // A full socket buffer counts as sent: the datagram is lost, which an unreliable send
        // permits. Other errors give false.
        return ::sendto(datagramFd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                        sizeof to) >= 0 ||
               errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;
    }

    // --- members of a hub ---

    // A client of ours other than `except`, for relaying to it.
    Connection* findMember(uint32_t id, const Connection* except) {
        Connection* c = findConnected(id);
        // Requires an incoming stream, so a hub relays between its own clients only and never on
        // to a hub it has joined itself. Excluding the sender keeps a message from being returned
        // to it.
        return c && c->incoming && c != except ? c : nullptr;
    }

    // The stream to the hub through which a member is reached.
    Connection* hubFor(uint32_t id) {
        for (auto& c : connections) {
            if (!c->dead && c->stage == Stage::Connected && !c->incoming && c->members.count(id)) return c.get();
        }
        return nullptr;
    }

    // Each client gets the list of the others whenever it changes.
    void sendMembers() {
        if (!membersChanged) return;
        // Cleared before sending on purpose: a client dropped in the loop below sets it again, and
        // the others then get a corrected list on the next call.
        membersChanged = false;
        std::vector<Connection*> clients;
        for (auto& c : connections) {
            if (!c->dead && c->stage == Stage::Connected && c->incoming) clients.push_back(c.get());
        }
        for (Connection* to : clients) {
            std::vector<Member> others;
            for (Connection* c : clients) {
                if (c != to) others.push_back({c->peerId, c->name});
            }
            std::vector<uint8_t> bytes = encodeMembers(others);
            queueFrame(*to, FrameType::Members, bytes.data(), bytes.size());
            if (!flush(*to)) drop(*to, "");
        }
    }

    void onMembers(Connection& c, const uint8_t* payload, size_t length) {
        std::vector<Member> list;
        if (c.incoming || !decodeMembers(payload, length, list)) return malformed(c);
        // The frame holds the complete list, so the events come from comparing old and new. With 7
        // and 9 known and a list of 9 and 12, peer 7 is reported disconnected and 12 connected.
        // Our own id and the hub's are left out, since the hub is already reported through its
        // stream.
        std::map<uint32_t, std::string> now;
        for (const Member& m : list) {
            if (m.peerId != ownId && m.peerId != c.peerId) now[m.peerId] = m.name;
        }
        for (const auto& [id, memberName] : c.members) {
            if (!now.count(id)) queueState(id, PeerState::Disconnected);
        }
        for (const auto& [id, memberName] : now) {
            if (!c.members.count(id)) queueState(id, PeerState::Connected);
        }
        c.members = std::move(now);
    }

    void onRelay(Connection& c, const uint8_t* payload, size_t length) {
        std::vector<uint32_t> targets;
        size_t offset = 0;
        if (!c.incoming || !decodeRelay(payload, length, targets, offset) || length - offset > kMaxMessageSize) {
            return malformed(c);
        }
        std::vector<Connection*> to;
        // The targets are resolved before anything is queued, so one unknown id refuses the whole
        // message and no part of it goes out. The client's stream stays open, because a target may
        // have left just before the message arrived.
        for (uint32_t id : targets) {
            Connection* t = findMember(id, &c);
            if (!t) {
                ++counters.refusedRelays;
                return;
            }
            to.push_back(t);
        }
        std::vector<uint8_t> bytes = encodeRelayed(c.peerId, payload + offset, length - offset);
        for (Connection* t : to) {
            // A slow reader loses relayed messages rather than growing our memory.
            if (queuedBytes(*t) + bytes.size() + kFrameHeaderSize > kMaxQueuedBytes) {
                ++counters.refusedRelays;
                continue;
            }
            queueFrame(*t, FrameType::Relayed, bytes.data(), bytes.size());
            if (!flush(*t)) drop(*t, "The connection broke");
        }
    }

    void onRelayed(Connection& c, const uint8_t* payload, size_t length) {
        uint32_t origin = 0;
        if (c.incoming || !decodeRelayed(payload, length, origin)) return malformed(c);
        // The hub may name as origin only those peers it has listed before; otherwise the delegate
        // would get data from a peer it was never told about.
        if (!c.members.count(origin)) {
            ++counters.refusedRelays;
            return;
        }
        queueData(origin, payload + 4, length - 4);
    }

    // --- streams ---

    Connection* findConnection(uint32_t id) {
        // Dead entries are skipped because their id may already belong to a new stream. Attempts
        // and pending requests are found too; callers that need a usable stream take
        // findConnected().
        for (auto& c : connections) {
            if (!c->dead && c->peerId == id) return c.get();
        }
        return nullptr;
    }

    Connection* findConnected(uint32_t id) {
        Connection* c = findConnection(id);
        return c && c->stage == Stage::Connected ? c : nullptr;
    }

    int countStage(Stage stage) const {
        int n = 0;
        for (const auto& c : connections) n += !c->dead && c->stage == stage;
        return n;
    }

    // Only appends to the buffer; the bytes leave with the next flush(), at the latest in the next
    // poll. It counts as sent for the keep-alive timer from this moment.
    void queueFrame(Connection& c, FrameType type, const uint8_t* payload = nullptr, size_t length = 0) {
        appendFrame(c.out, type, payload, length);
        c.lastSent = nowSeconds();
    }

    // For the last frame before closing: what the socket does not take now is lost.
    void sendFrameNow(Connection& c, FrameType type, const std::vector<uint8_t>& payload = {}) {
        queueFrame(c, type, payload.data(), payload.size());
        flush(c);
    }

    // False when the stream broke.
    bool flush(Connection& c) {
        // While connecting, the socket cannot take data yet, so waiting bytes are kept and this is
        // no failure. A closed descriptor is treated likewise, which lets callers go on with a
        // stream dropped earlier in the same pass.
        if (c.fd < 0 || c.stage == Stage::Connecting) return true;
        while (c.outOffset < c.out.size()) {
            // Without MSG_NOSIGNAL, writing to a stream the far end has closed would raise
            // SIGPIPE, which ends the process by default.
            ssize_t n = ::send(c.fd, c.out.data() + c.outOffset, c.out.size() - c.outOffset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                return false;
            }
            c.outOffset += size_t(n);
        }
        if (c.outOffset == c.out.size()) {
            c.out.clear();
            // Moving the remainder to the front after every partial send would be costly for a
            // slow reader. The sent part is therefore cut off only once it exceeds 1 MiB.
            c.outOffset = 0;
        } else if (c.outOffset > (1u << 20)) {
            c.out.erase(c.out.begin(), c.out.begin() + std::ptrdiff_t(c.outOffset));
            c.outOffset = 0;
        }
        return true;
    }

    size_t queuedBytes(const Connection& c) const { return c.out.size() - c.outOffset; }

    // Ends a stream and says so in the way its stage calls for.
    void drop(Connection& c, const std::string& why) {
        if (c.dead) return;
        // Before Connected, our own attempt ends as Failed with the reason. A request or a
        // connection ends as Disconnected without it, and a stream that never said hello ends
        // silently because the delegate does not know it.
        switch (c.stage) {
        case Stage::Connecting:
        case Stage::AwaitingAnswer:
            events.push_back({EventKind::Failed, std::to_string(c.peerId), PeerState::Available, why, {}});
            break;
        case Stage::Requested:
        case Stage::Connected:
            leaveMembers(c);
            queueState(c.peerId, PeerState::Disconnected);
            break;
        case Stage::AwaitingHello:
            break;
        }
        // The object is not erased here, because callers up the stack still hold a reference to
        // it. sweep() removes it once the pass is over.
        c.dead = true;
        closeFd(c.fd);
    }

    // A client leaving changes the others' lists; a hub leaving takes its members along.
    void leaveMembers(Connection& c) {
        // A stream that was merely Requested was in nobody's list, so its end changes nothing for
        // the others. Members reached through a departing hub are reported before the hub itself.
        if (c.stage != Stage::Connected) return;
        if (c.incoming) membersChanged = true;
        for (const auto& [id, memberName] : c.members) queueState(id, PeerState::Disconnected);
        c.members.clear();
    }

    void acceptIncoming(double now) {
        if (listenFd < 0) return;
        for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            int fd = ::accept(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (fd < 0) break;
            // Closing at once instead of leaving the stream in the backlog keeps the queue moving
            // for peers behind it. The far end sees the close as a failed connection attempt.
            if (!setNonBlocking(fd) || countStage(Stage::AwaitingHello) >= kMaxHandshaking) {
                ++counters.refusedConnections;
                ::close(fd);
                continue;
            }
            int one = 1;
            // Switches off the delay that gathers small writes, so short game messages leave at
            // once.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->stage = Stage::AwaitingHello;
            c->incoming = true;
            c->remote = from;
            c->deadline = now + kHelloTimeout;
            c->lastReceived = c->lastSent = now;
            connections.push_back(std::move(c));
        }
    }

    void finishConnecting(Connection& c, double now) {
        pollfd p{c.fd, POLLOUT, 0};
        // A timeout of 0 only asks whether the connect has finished. The socket becomes writable
        // on success and on failure alike, so SO_ERROR has to tell which it was.
        if (::poll(&p, 1, 0) <= 0) return;
        int error = 0;
        socklen_t n = sizeof error;
        if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &n) != 0 || error != 0) {
            drop(c, "The connection could not be made");
            return;
        }
        // The deadline set in connectTo() continues to run, so establishing the stream and waiting
        // for the owner's decision share one timeout. The Hello queued here is flushed by
        // pollStreams() in the same pass.
        c.stage = Stage::AwaitingAnswer;
        c.lastReceived = now;
        std::vector<uint8_t> hello =
            encodeHello({ownId, boundPort(datagramFd), uint8_t(mode), sessionId, name});
        queueFrame(c, FrameType::Hello, hello.data(), hello.size());
    }

    // Longest frame (type byte included) of that type, decided from the
    // frame's first bytes so a flood is refused before its body is held.
    size_t frameLimit(const Connection& c, FrameType type) const {
        // Until a peer is admitted it can make us hold no more than a handshake frame, even if it
        // declares a large data frame.
        if (c.stage != Stage::Connected) return kMaxHandshakeFrame;
        switch (type) {
        case FrameType::Data:
            return 1 + kMaxMessageSize;
        case FrameType::Relay:
            return 1 + 1 + 4 * kMaxRelayTargets + kMaxMessageSize;
        case FrameType::Relayed:
            return 1 + 4 + kMaxMessageSize;
        case FrameType::Members:
            // One type byte, one count byte and 255 entries of 260 bytes, in all 66302 bytes.
            return 1 + 1 + 255 * (4 + 1 + 255);
        default:
            return kMaxHandshakeFrame;
        }
    }

    // Reads until the socket is empty or the share for this poll is used up, and parses after
    // every chunk. Frames that arrive just before the far end closes are therefore handled before
    // the close is noticed.
    void readStream(Connection& c, double now) {
        size_t total = 0;
        uint8_t chunk[kReadChunk];
        while (!c.dead && total < kMaxReadPerPoll) {
            ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n == 0) {
                drop(c, "The connection was closed");
                return;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                drop(c, "The connection broke");
                return;
            }
            total += size_t(n);
            c.lastReceived = now;
            c.in.insert(c.in.end(), chunk, chunk + n);
            parseFrames(c, now);
        }
    }

    void parseFrames(Connection& c, double now) {
        size_t pos = 0;
        while (!c.dead && c.in.size() - pos >= 4) {
            const uint8_t* p = c.in.data() + pos;
            // The length is little-endian and counts the type byte but not itself. A length of 11
            // means a type byte and 10 bytes of payload, and the next frame starts 15 bytes
            // further on.
            uint32_t length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (length == 0) {
                ++counters.malformedFrames;
                drop(c, "A malformed frame arrived");
                return;
            }
            // Needed before p[4] is looked at: the four length bytes may have arrived without the
            // type byte.
            if (c.in.size() - pos < kFrameHeaderSize) break;
            // The stream cannot be resynchronised past a frame we refuse to hold.
            if (length > frameLimit(c, FrameType(p[4]))) {
                ++counters.oversizedFrames;
                drop(c, "A frame above the limit arrived");
                return;
            }
            // The frame is incomplete; its bytes stay in the buffer and are parsed again from the
            // length when more arrive.
            if (c.in.size() - pos - 4 < length) break;
            FrameType type = FrameType(p[4]);
            // May change the stage or drop the stream, which is why the loop tests dead and asks
            // frameLimit() anew for each frame. An Accept and the Members frame behind it can thus
            // come in one read, the second under the limits of Connected.
            onFrame(c, type, p + kFrameHeaderSize, length - 1, now);
            pos += 4 + length;
        }
        if (!c.dead) c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(pos));
    }

    void malformed(Connection& c) {
        ++counters.malformedFrames;
        drop(c, "A malformed frame arrived");
    }

    void onFrame(Connection& c, FrameType type, const uint8_t* payload, size_t length, double now) {
        switch (c.stage) {
        case Stage::AwaitingHello:
            if (type != FrameType::Hello) return malformed(c);
            return onHello(c, payload, length, now);
        case Stage::AwaitingAnswer:
            if (type == FrameType::Deny) {
                drop(c, "The connection was declined");
                return;
            }
            if (type == FrameType::Ping) return;
            if (type != FrameType::Accept) return malformed(c);
            {
                Accept accept;
                // The id must be the dialled one, since the announced address and port may
                // meanwhile belong to another session. A zero token is refused because it means
                // that none was assigned.
                if (!decodeAccept(payload, length, accept) || accept.peerId != c.peerId || accept.token == 0) {
                    return malformed(c);
                }
                c.stage = Stage::Connected;
                c.token = accept.token;
                c.remoteDatagramPort = accept.datagramPort;
                if (!accept.name.empty()) c.name = accept.name;
                queueState(c.peerId, PeerState::Connected);
            }
            return;
        // The owner has not decided yet, so the client may only keep the stream alive or withdraw.
        // Data sent before the accept ends the stream.
        case Stage::Requested:
            if (type == FrameType::Bye) {
                drop(c, "");
                return;
            }
            if (type != FrameType::Ping) malformed(c);
            return;
        case Stage::Connected:
            switch (type) {
            case FrameType::Data:
                return queueData(c.peerId, payload, length);
            case FrameType::Members:
                return onMembers(c, payload, length);
            case FrameType::Relay:
                return onRelay(c, payload, length);
            case FrameType::Relayed:
                return onRelayed(c, payload, length);
            case FrameType::Bye:
                return drop(c, "");
            case FrameType::Ping:
                return;
            default:
                return malformed(c);
            }
        case Stage::Connecting:
            return;
        }
    }

    void onHello(Connection& c, const uint8_t* payload, size_t length, double now) {
        Hello hello;
        if (!decodeHello(payload, length, hello)) return malformed(c);
        // Undecided requests take up places as well; otherwise the owner could be asked about more
        // peers than maxPeers allows to join.
        int admitted = countStage(Stage::Connected) + countStage(Stage::Requested);
        // The search by id also finds a stream to that peer in another stage, including an attempt
        // of our own, so one peer id has at most one live stream. A hello with id 0 would find
        // this very stream, whose id is still 0, and is refused as well.
        bool refuse = !available || hello.sessionId != sessionId || hello.peerId == ownId ||
                      findConnection(hello.peerId) || admitted >= settings.maxPeers;
        if (refuse) {
            ++counters.refusedConnections;
            sendFrameNow(c, FrameType::Deny);
            c.dead = true;
            closeFd(c.fd);
            return;
        }
        c.peerId = hello.peerId;
        c.name = hello.name;
        c.remoteDatagramPort = hello.datagramPort;
        c.stage = Stage::Requested;
        c.lastReceived = now;
        // From here the stream waits in Requested until the owner calls accept or deny. The
        // client's pings keep lastReceived fresh in the meantime.
        events.push_back({EventKind::Request, std::to_string(c.peerId), PeerState::Available, "", {}});
    }

    void checkTimers(Connection& c, double now) {
        if (c.dead) return;
        switch (c.stage) {
        case Stage::Connecting:
            if (now >= c.deadline) drop(c, "The connection timed out");
            return;
        case Stage::AwaitingAnswer:
            if (now >= c.deadline) {
                drop(c, "The connection timed out");
                return;
            }
            // Keeps the server's side of a request open while its owner decides.
            if (now - c.lastSent >= settings.keepAliveSeconds && queuedBytes(c) == 0) queueFrame(c, FrameType::Ping);
            return;
        case Stage::AwaitingHello:
            if (now >= c.deadline) {
                ++counters.refusedConnections;
                drop(c, "");
            }
            return;
        case Stage::Requested:
        case Stage::Connected:
            if (now - c.lastReceived > disconnectTimeout) {
                drop(c, "");
                return;
            }
            // Queued bytes will themselves show the far end that we are alive, and adding pings to
            // a stalled stream would only lengthen its queue.
            if (now - c.lastSent >= settings.keepAliveSeconds && queuedBytes(c) == 0) queueFrame(c, FrameType::Ping);
            return;
        }
    }

    // Takes one step with each stream: finish connecting, read, check timers, then flush what
    // reading and timers have queued. Reading comes before the timers so that data waiting in the
    // kernel during a long pause counts before a peer is judged silent.
    void pollStreams(double now) {
        acceptIncoming(now);
        for (auto& owned : connections) {
            Connection& c = *owned;
            if (c.dead) continue;
            if (c.stage == Stage::Connecting) finishConnecting(c, now);
            if (c.dead || c.stage == Stage::Connecting) {
                checkTimers(c, now);
                continue;
            }
            readStream(c, now);
            checkTimers(c, now);
            if (!c.dead && !flush(c)) drop(c, "The connection broke");
        }
        sweep();
    }

    // Destroys the dead connections and with them any pointer to them, so it may run only after
    // the loops over connections. The delegate cannot trigger it in the middle of a pass, because
    // it is called after the pass has ended.
    void sweep() {
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const std::unique_ptr<Connection>& c) { return c->dead; }),
                          connections.end());
    }

    // --- operations ---

    bool connectTo(const std::string& idText, double timeout) {
        // Starts a connection to a server found by searching. False means that nothing was begun:
        // a bad or unknown id, an existing stream, or no socket. A connect that fails at once
        // still returns true and is reported through the delegate as Failed, like a later failure.
        uint32_t id;
        if (!parsePeerId(idText, id)) return false;
        auto it = found.find(id);
        if (it == found.end() || findConnection(id)) return false;
        double now = nowSeconds();
        auto c = std::make_unique<Connection>();
        c->peerId = id;
        c->name = it->second.name;
        c->remote = it->second.address;
        c->deadline = now + (timeout > 0 ? timeout : disconnectTimeout);
        c->lastReceived = c->lastSent = now;
        c->fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (c->fd < 0 || !setNonBlocking(c->fd)) {
            closeFd(c->fd);
            return false;
        }
        int one = 1;
        setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c->stage = Stage::Connecting;
        if (::connect(c->fd, reinterpret_cast<sockaddr*>(&c->remote), sizeof c->remote) != 0 &&
            errno != EINPROGRESS) {
            drop(*c, "The connection could not be made");
        }
        connections.push_back(std::move(c));
        return true;
    }

    // Admits a waiting request. The Accept frame carries our datagram port and the new token, and
    // the stage changes only after it was handed to flush(), so a stream that breaks here is
    // reported as Disconnected without ever having been Connected.
    bool accept(const std::string& idText, std::string* error) {
        uint32_t id;
        Connection* c = parsePeerId(idText, id) ? findConnection(id) : nullptr;
        if (!c || c->stage != Stage::Requested) {
            if (error) *error = "No connection request from that peer";
            return false;
        }
        uint64_t token = 0;
        while (token == 0) token = randomBits();
        c->token = token;
        std::vector<uint8_t> bytes = encodeAccept({ownId, boundPort(datagramFd), token, name});
        queueFrame(*c, FrameType::Accept, bytes.data(), bytes.size());
        if (!flush(*c)) {
            drop(*c, "");
            if (error) *error = "The connection broke";
            return false;
        }
        c->stage = Stage::Connected;
        queueState(id, PeerState::Connected);
        membersChanged = true;
        // Sent now and not at the next poll, so that the newcomer's list follows directly behind
        // its Accept and the other clients learn of it without delay.
        sendMembers();
        return true;
    }

    void deny(const std::string& idText) {
        uint32_t id;
        Connection* c = parsePeerId(idText, id) ? findConnection(id) : nullptr;
        if (!c || c->stage != Stage::Requested) return;
        sendFrameNow(*c, FrameType::Deny);
        c->dead = true;
        closeFd(c->fd);
        sweep();
    }

    // Leaves without telling the delegate for attempts and requests, and with
    // a disconnected state for connected peers.
    void disconnect(Connection& c) {
        if (c.stage == Stage::Connected) {
            sendFrameNow(c, FrameType::Bye);
            leaveMembers(c);
            queueState(c.peerId, PeerState::Disconnected);
        } else if (c.stage == Stage::Requested) {
            sendFrameNow(c, FrameType::Deny);
        } else if (c.stage == Stage::AwaitingAnswer) {
            sendFrameNow(c, FrameType::Bye);
        }
        c.dead = true;
        closeFd(c.fd);
    }

    // Ids reached directly or through a hub; false when one is neither.
    bool send(const uint8_t* data, size_t length, const std::vector<uint32_t>& ids, bool reliable,
              std::string* error) {
        auto refuse = [&](const char* why) {
            if (error) *error = why;
            return false;
        };
        if (length > 0 && !data) return refuse("No data");
        if (length > (reliable ? kMaxMessageSize : kMaxDatagramMessageSize)) return refuse("The message is too long");
        std::vector<Connection*> direct;
        // Targets behind the same hub are gathered so that a reliable message travels to that hub
        // once per group of targets, and the hub makes the copies.
        std::map<Connection*, std::vector<uint32_t>> viaHub;
        for (uint32_t id : ids) {
            // A direct stream wins over a hub when a peer can be reached both ways. Repeated ids
            // are merged, so a peer gets the message once.
            if (Connection* c = findConnected(id)) {
                if (std::find(direct.begin(), direct.end(), c) == direct.end()) direct.push_back(c);
            } else if (Connection* hub = hubFor(id)) {
                std::vector<uint32_t>& list = viaHub[hub];
                if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
            } else {
                return refuse("A peer is not connected");
            }
        }
        // Every queue is checked before the first byte is queued, so a full one refuses the
        // message as a whole and a retry does not deliver it twice to the others.
        if (reliable) {
            for (Connection* c : direct) {
                if (queuedBytes(*c) + length + kFrameHeaderSize > kMaxQueuedBytes) return refuse("A peer's queue is full");
            }
            for (const auto& [hub, list] : viaHub) {
                // Rounds up: kMaxRelayTargets ids need one frame, one id more needs two. The size
                // below assumes a full target list in each frame, so it may refuse slightly early
                // but does not underestimate.
                size_t frames = (list.size() + kMaxRelayTargets - 1) / kMaxRelayTargets;
                if (queuedBytes(*hub) + frames * (length + 1 + 4 * kMaxRelayTargets + kFrameHeaderSize) >
                    kMaxQueuedBytes) {
                    return refuse("A peer's queue is full");
                }
            }
        }
        bool ok = true;
        for (Connection* c : direct) {
            if (!reliable) {
                ok = sendDatagram(*c, false, 0, data, length) && ok;
                continue;
            }
            queueFrame(*c, FrameType::Data, data, length);
            if (!flush(*c)) {
                drop(*c, "The connection broke");
                ok = false;
            }
        }
        for (auto& [hub, list] : viaHub) {
            if (!reliable) {
                // Datagrams have no target list, so the hub receives one for each destination.
                for (uint32_t id : list) ok = sendDatagram(*hub, true, id, data, length) && ok;
                continue;
            }
            for (size_t first = 0; first < list.size(); first += kMaxRelayTargets) {
                std::vector<uint32_t> part(list.begin() + std::ptrdiff_t(first),
                                           list.begin() + std::ptrdiff_t(std::min(list.size(), first + kMaxRelayTargets)));
                std::vector<uint8_t> bytes = encodeRelay(part, data, length);
                queueFrame(*hub, FrameType::Relay, bytes.data(), bytes.size());
            }
            if (!flush(*hub)) {
                drop(*hub, "The connection broke");
                ok = false;
            }
        }
        // Pointers in direct and viaHub stay valid up to this point although drop() may have ended
        // some of the streams.
        sweep();
        // On failure some peers may already have the message; refuse() supplies the error text and
        // the false result.
        return ok || refuse("The send failed");
    }

    std::vector<uint32_t> connectedIds() {
        std::vector<uint32_t> out;
        for (auto& c : connections) {
            if (!c->dead && c->stage == Stage::Connected) out.push_back(c->peerId);
        }
        // The members come in a second pass, after the direct peers are complete, so that a peer
        // reached both ways appears once.
        for (auto& c : connections) {
            if (c->dead || c->stage != Stage::Connected) continue;
            for (const auto& [id, memberName] : c->members) {
                if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
            }
        }
        return out;
    }

    void poll() {
        // One round of the session. Probes are answered and replies read before servers are
        // expired, so an announce waiting in the socket saves its server. The lists go out after
        // the streams have been handled and thus reflect the joins and leaves of this round.
        std::unique_lock<std::recursive_mutex> hold(mutex);
        double now = nowSeconds();
        readDiscoverySocket(now);
        sendProbes(now);
        readDatagramSocket(now);
        if (available && searches()) expireServers(now);
        pollStreams(now);
        sendMembers();
        std::deque<Event> batch;
        // Takes the whole queue in one step while the lock is held. Events caused by the
        // delegate's own calls land in the now empty queue and wait for the next poll.
        batch.swap(events);
        PeerSessionDelegate* to = delegate;
        // Delivered unlocked: the delegate takes its own lock, which a sender may hold while it waits for ours.
        hold.unlock();
        if (to) deliver(*to, batch);
    }

    // Only what was queued before delivery began: a delegate reacting to each
    // event by causing another cannot keep one poll going.
    void deliver(PeerSessionDelegate& to, std::deque<Event>& batch) {
        for (Event& e : batch) {
            switch (e.kind) {
            case EventKind::State:
                to.peerDidChangeState(owner, e.peerId, e.state);
                break;
            case EventKind::Request:
                to.didReceiveConnectionRequest(owner, e.peerId);
                break;
            case EventKind::Failed:
                to.connectionWithPeerFailed(owner, e.peerId, e.text);
                break;
            case EventKind::SessionFailed:
                to.didFail(owner, e.text);
                break;
            case EventKind::Data:
                // The bytes belong to the batch, which poll() destroys on return, so a delegate
                // that needs them later must copy them. An empty message arrives with size 0.
                to.receiveData(owner, e.peerId, e.data.data(), e.data.size());
                break;
            }
        }
    }
};

LocalPeerSession::LocalPeerSession(PeerSessionMode mode, std::string sessionId, std::string displayName,
                                   const LocalPeerSessionSettings& settings)
    : impl(std::make_unique<Impl>(*this, mode, std::move(sessionId), std::move(displayName), settings)) {}

LocalPeerSession::~LocalPeerSession() = default;

void LocalPeerSession::setDefaultSettings(const LocalPeerSessionSettings& settings) {
    std::lock_guard<std::mutex> hold(settingsMutex);
    storedDefaults() = settings;
}

LocalPeerSessionSettings LocalPeerSession::defaultSettings() {
    std::lock_guard<std::mutex> hold(settingsMutex);
    return storedDefaults();
}

void LocalPeerSession::setFactory(Factory factory) {
    std::lock_guard<std::mutex> hold(settingsMutex);
    storedFactory() = std::move(factory);
}

std::unique_ptr<PeerSession> LocalPeerSession::create(PeerSessionMode mode, const std::string& sessionId,
                                                      const std::string& displayName) {
    // Copied out so that the factory runs without the lock; one that calls defaultSettings() would
    // otherwise block on the mutex forever.
    Factory factory;
    {
        std::lock_guard<std::mutex> hold(settingsMutex);
        factory = storedFactory();
    }
    if (factory) return factory(mode, sessionId, displayName);
    return std::make_unique<LocalPeerSession>(mode, sessionId, displayName, defaultSettings());
}

// These four read without the lock because their values are fixed in the constructor and never
// change. The returned references stay valid as long as the session exists.
PeerSessionMode LocalPeerSession::sessionMode() const { return impl->mode; }
const std::string& LocalPeerSession::sessionId() const { return impl->sessionId; }
const std::string& LocalPeerSession::displayName() const { return impl->name; }
const std::string& LocalPeerSession::peerId() const { return impl->ownIdText; }
void LocalPeerSession::setDelegate(PeerSessionDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    impl->delegate = delegate;
}
PeerSessionDelegate* LocalPeerSession::delegate() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->delegate;
}
void LocalPeerSession::setAvailable(bool available) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    impl->setAvailable(available);
}
bool LocalPeerSession::isAvailable() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->available;
}
double LocalPeerSession::disconnectTimeout() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->disconnectTimeout;
}
void LocalPeerSession::setDisconnectTimeout(double seconds) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    // Zero and negative values are ignored. A new value applies from the next timer check to
    // requests and connected peers, while attempts already under way keep the deadline they
    // started with.
    if (seconds > 0) impl->disconnectTimeout = seconds;
}

bool LocalPeerSession::connectToPeer(const std::string& peerId, double timeoutSeconds) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->connectTo(peerId, timeoutSeconds);
}

void LocalPeerSession::cancelConnectToPeer(const std::string& peerId) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    uint32_t id;
    Impl::Connection* c = parsePeerId(peerId, id) ? impl->findConnection(id) : nullptr;
    // Restricted to our own attempts, so an established connection or a request from that peer is
    // left alone. The delegate gets no event for the cancelled attempt.
    if (c && (c->stage == Impl::Stage::Connecting || c->stage == Impl::Stage::AwaitingAnswer)) {
        impl->disconnect(*c);
        impl->sweep();
    }
}

bool LocalPeerSession::acceptConnectionFromPeer(const std::string& peerId, std::string* error) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->accept(peerId, error);
}

void LocalPeerSession::denyConnectionFromPeer(const std::string& peerId) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    impl->deny(peerId);
}

bool LocalPeerSession::sendDataToPeers(const uint8_t* data, size_t length, const std::vector<std::string>& peerIds,
                                       bool reliable, std::string* error) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    // The ids are parsed completely before anything is sent, so one malformed id refuses the
    // message for all of them.
    std::vector<uint32_t> ids;
    for (const std::string& text : peerIds) {
        uint32_t id;
        if (!parsePeerId(text, id)) {
            if (error) *error = "A peer is not connected";
            return false;
        }
        ids.push_back(id);
    }
    return impl->send(data, length, ids, reliable, error);
}

bool LocalPeerSession::sendDataToAllPeers(const uint8_t* data, size_t length, bool reliable, std::string* error) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    // Includes peers reached through a hub. With nobody connected the list is empty and the call
    // succeeds without sending.
    return impl->send(data, length, impl->connectedIds(), reliable, error);
}

std::string LocalPeerSession::displayNameForPeer(const std::string& peerId) const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    uint32_t id;
    if (!parsePeerId(peerId, id)) return "";
    if (id == impl->ownId) return impl->name;
    // A stream's name comes before the one from discovery because the handshake may have brought a
    // newer one. Lookup by hub cannot insert an empty entry, since hubFor() returns a hub only
    // when it lists the id.
    if (Impl::Connection* c = impl->findConnection(id)) return c->name;
    if (Impl::Connection* hub = impl->hubFor(id)) return hub->members[id];
    auto it = impl->found.find(id);
    return it == impl->found.end() ? "" : it->second.name;
}

std::vector<std::string> LocalPeerSession::peersWithConnectionState(PeerState state) const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    std::vector<std::string> out;
    if (state == PeerState::Connected) {
        for (uint32_t id : impl->connectedIds()) out.push_back(std::to_string(id));
    } else if (state == PeerState::Available) {
        for (const auto& [id, server] : impl->found) {
            // A server we are still connecting to remains in this list and appears under
            // Connecting as well. States other than the three handled here give an empty list.
            if (!impl->findConnected(id)) out.push_back(std::to_string(id));
        }
    } else if (state == PeerState::Connecting) {
        for (auto& c : impl->connections) {
            if (!c->dead && (c->stage == Impl::Stage::Connecting || c->stage == Impl::Stage::AwaitingAnswer)) {
                out.push_back(std::to_string(c->peerId));
            }
        }
    }
    return out;
}

void LocalPeerSession::disconnectPeerFromAllPeers(const std::string& peerId) {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    uint32_t id;
    // Finds direct streams in any stage, so it also ends attempts and declines requests. A peer
    // known only through a hub has no stream here, and the call does nothing for it.
    Impl::Connection* c = parsePeerId(peerId, id) ? impl->findConnection(id) : nullptr;
    if (!c) return;
    impl->disconnect(*c);
    impl->sweep();
}

void LocalPeerSession::disconnectFromAllPeers() {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    // disconnect() marks the streams and leaves the vector as it is, which permits calling it
    // inside this loop; the single sweep follows afterwards.
    for (auto& c : impl->connections) {
        if (!c->dead) impl->disconnect(*c);
    }
    impl->sweep();
}

void LocalPeerSession::poll() { impl->poll(); }

LocalPeerSessionCounters LocalPeerSession::counters() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return impl->counters;
}
uint16_t LocalPeerSession::discoveryPortBound() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    // 0 unless the session is advertising with the discovery port in its hands, which tells a
    // peer-mode session that merely searches from one that can be found.
    return boundPort(impl->discoveryFd);
}
uint16_t LocalPeerSession::streamPort() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return boundPort(impl->listenFd);
}
uint16_t LocalPeerSession::datagramPort() const {
    std::lock_guard<std::recursive_mutex> hold(impl->mutex);
    return boundPort(impl->datagramFd);
}
