/*
 * Runs a multiplayer session between processes on one machine over loopback TCP, arranged as a
 * star with the host in the middle. The host calls listen and then acceptPeers, while a peer calls
 * connect; each side starts the game once the greeting and the welcome have been exchanged. After
 * that, outgoing messages are only queued as frames, and pump does the work: it writes, reads,
 * handles what arrived and lets listeners hear it. Peers hold one connection, to the host, which
 * relays their frames to the others. Both a deliberate end and a lost host lead to finishSession,
 * which closes the sockets before the base class ends the session.
 */
#include "game/multiplayer/LocalSocketGameNetwork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


// A frame: uint32 body size, uint8 kind, int32 sender, then the body; all
// little-endian. Sizes are checked against the limit before anything is kept.
namespace {

enum FrameKind : uint8_t {
    FrameHello = 1,   // int32 player number, then the session key
    FrameWelcome = 2, // int32 count, then that many player numbers
    FrameRefuse = 3,  // why, as text
    FrameData = 4,    // one turn message
    FrameEnd = 5,     // int32 reason
    FrameLeft = 6,    // int32 player number
    FrameDone = 7,    // nothing
};

// 4 bytes of size, 1 of kind and 4 of sender; queueFrame and readFrames both rely on these
// offsets.
constexpr uint32_t kHeaderSize = 9;
// A hello carries 4 bytes of player number before the key, so its body is at most 1028 bytes,
// which readFrames always lets through.
constexpr uint32_t kMaxKeySize = 1024;
constexpr int32_t kMaxPlayers = 255;

using Clock = std::chrono::steady_clock;

// Never returns a negative number, since poll would take that as a wait without end. Less than a
// whole millisecond counts as 0.
int32_t millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int32_t>(std::min<long long>(left, INT32_MAX));
}

// Writes the bytes one by one, so the result does not depend on the machine's byte order: 258
// becomes 2, 1, 0, 0.
void putInt32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

// Each byte is widened to unsigned before the shift; as a plain int, a high top byte would be
// shifted into the sign bit.
uint32_t getInt32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Keeps the flags already set and reports failure if they cannot be read or changed.
bool setNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads errno, so it must run before any other call that could overwrite it.
std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// One TCP link with its buffers. The socket is a bare descriptor that the destructor does not
// close, so whoever discards a Connection must close it first.
struct LocalSocketGameNetwork::Connection {
    int socket = -1;
    int32_t playerNumber = 0; // 0 until the hello
    std::vector<uint8_t> readBuffer;
    std::vector<uint8_t> writeBuffer;
    // How many bytes at the front of writeBuffer have been sent already; the buffer is emptied
    // only when this reaches its end.
    size_t written = 0;
    bool closed = false;
    // A write failed: the other side is gone, but what it sent before (its
    // end frame with the reason) is still read until the connection closes.
    bool writeFailed = false;
    // What arrived, delivered after the reading so that listeners may end the session.
    struct Arrived {
        uint8_t kind;
        int32_t sender;
        std::vector<uint8_t> body;
    };
    std::vector<Arrived> arrived;
};

// The limit bounds the size of a turn message and also feeds the largest frame body that
// readFrames accepts.
LocalSocketGameNetwork::LocalSocketGameNetwork(int32_t localPlayerNumber, int32_t limit)
    : LoopbackGameNetwork(localPlayerNumber), number(localPlayerNumber)
{
    className = "LocalSocketGameNetwork";
    setMessageLimit(limit);
}

// Closes the sockets without sending an end frame. The other side notices the closed connection
// and handles it in dropConnection.
LocalSocketGameNetwork::~LocalSocketGameNetwork()
{
    for (auto& connection : connections)
        if (connection->socket >= 0)
            close(connection->socket);
    if (listenSocket >= 0)
        close(listenSocket);
}

// Both listen and connect pass through here, so one object cannot take both roles or start again
// while sockets are open.
bool LocalSocketGameNetwork::canStart(std::string& error) const
{
    if (listenSocket >= 0 || !connections.empty()) {
        error = "the network is in use already";
        return false;
    }
    // Number 0 is ruled out because a Connection uses it for a player who has not greeted yet.
    if (localNumber() < 1 || localNumber() > kMaxPlayers) {
        error = "the player number must be 1-255";
        return false;
    }
    return true;
}

// Opens the host's socket on the loopback address only, so other machines cannot reach it. A
// wanted port of 0 lets the system pick a free one.
bool LocalSocketGameNetwork::listen(uint16_t wanted, std::string& error)
{
    if (!canStart(error))
        return false;
    listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket < 0) {
        error = systemError("cannot make a socket");
        return false;
    }
    const int yes = 1;
    // Lets a new host bind the port while connections of an earlier one still linger in the
    // TIME_WAIT state.
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopbackAddress(wanted);
    if (bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket, 16) != 0 || !setNonBlocking(listenSocket)) {
        // The message is built before close, which could change errno.
        error = systemError(("cannot listen on 127.0.0.1:" + std::to_string(wanted)).c_str());
        close(listenSocket);
        listenSocket = -1;
        return false;
    }
    // Reads the address back, because with a wanted port of 0 the real number is known only after
    // bind.
    socklen_t length = sizeof address;
    getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    hosting = true;
    return true;
}

// Waits until count peers have joined, not counting the host, then sends the welcome and starts
// the game. On a timeout the listening socket and the peers that already joined are kept, so a
// further call goes on from there.
bool LocalSocketGameNetwork::acceptPeers(int32_t count, int32_t timeoutMs, std::string& error)
{
    if (!hosting) {
        error = "not listening";
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (static_cast<int32_t>(getJoinedPlayers().size()) < count) {
        pollfd wait{listenSocket, POLLIN, 0};
        const int ready = poll(&wait, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno != EINTR) {
            error = systemError("cannot wait for players");
            return false;
        }
        // Both conditions are needed: poll may return a little early, and then the loop simply
        // waits for the rest.
        if (ready == 0 && millisecondsLeft(deadline) == 0) {
            error = "timed out waiting for " + std::to_string(count - static_cast<int32_t>(getJoinedPlayers().size())) +
                    " more player(s) on 127.0.0.1:" + std::to_string(port);
            return false;
        }
        // The listening socket is non-blocking, so this returns at once when poll was interrupted
        // or the caller has already gone, and the loop goes round again.
        const int accepted = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted < 0)
            continue;
        auto connection = std::make_unique<Connection>();
        connection->socket = accepted;
        const int yes = 1;
        // Turn messages are small; without this TCP could hold them back to merge them with later
        // ones.
        setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string why;
        // A peer that says nothing sensible is turned away; the host goes on waiting.
        if (!waitForHello(*connection, millisecondsLeft(deadline), why)) {
            queueFrame(*connection, FrameRefuse, localNumber(), why.data(),
                       static_cast<uint32_t>(why.size()));
            // A single attempt without waiting, so a peer that was turned away cannot hold up the
            // host. It never enters connections, hence the explicit close.
            writeQueued(*connection);
            close(connection->socket);
            continue;
        }
        addJoinedPlayer(connection->playerNumber);
        connections.push_back(std::move(connection));
    }
    // Everyone learns who plays, the host first.
    const std::vector<GNPlayer*> joined = getJoinedPlayers();
    // The body is a count followed by the numbers. With two joined peers that is 4 + 4 * 3 = 16
    // bytes: the count 3, the host at offset 4 and the peers from offset 8.
    std::vector<uint8_t> welcome(4 + 4 * (joined.size() + 1));
    putInt32(welcome.data(), static_cast<uint32_t>(joined.size() + 1));
    putInt32(welcome.data() + 4, static_cast<uint32_t>(localNumber()));
    size_t at = 8;
    for (const GNPlayer* player : joined) {
        putInt32(welcome.data() + at, static_cast<uint32_t>(player->playerNumber));
        at += 4;
    }
    for (auto& connection : connections)
        queueFrame(*connection, FrameWelcome, localNumber(), welcome.data(), static_cast<uint32_t>(welcome.size()));
    // The set of players is fixed from here on, so later callers find no open port.
    close(listenSocket);
    listenSocket = -1;
    // The extra second gives the welcome time to leave even if the last peer joined right at the
    // deadline.
    flushWrites(millisecondsLeft(deadline) + 1000);
    startGame();
    return true;
}

// Reads and checks the first frame of a new peer. On failure the error text is what acceptPeers
// sends back as the refusal, so it should make sense to the player.
bool LocalSocketGameNetwork::waitForHello(Connection& connection, int32_t timeoutMs, std::string& error)
{
    // A newcomer gets at least one second to greet, even if less of the host's own time is left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 1000));
    while (connection.arrived.empty()) {
        pollfd wait{connection.socket, POLLIN, 0};
        if (poll(&wait, 1, millisecondsLeft(deadline)) <= 0) {
            error = "no greeting from the player";
            return false;
        }
        if (!readFrames(connection) && connection.arrived.empty()) {
            error = "the player left or sent a broken greeting";
            return false;
        }
    }
    // Only the hello is taken out; frames that came in behind it stay in arrived for the first
    // pump.
    const Connection::Arrived hello = std::move(connection.arrived.front());
    connection.arrived.erase(connection.arrived.begin());
    if (hello.kind != FrameHello || hello.body.size() < 4) {
        error = "the first message was not a greeting";
        return false;
    }
    const auto number = static_cast<int32_t>(getInt32(hello.body.data()));
    const std::string key(hello.body.begin() + 4, hello.body.end());
    // The number is checked before it is stored, because the host later uses it as the sender of
    // everything this connection delivers.
    if (number < 1 || number > kMaxPlayers || getPlayerByNumber(number, false)) {
        error = "player number " + std::to_string(number) + " is taken or not 1-255";
        return false;
    }
    if (key != sessionKey) {
        error = "the player's game settings differ from the host's";
        return false;
    }
    // Set only after every check has passed, so a refused connection keeps the number 0.
    connection.playerNumber = number;
    return true;
}

// Joins a host and returns true only once the welcome has come and the game has started, which
// means it blocks until the host has all its players. One deadline covers both reaching the host
// and waiting for the welcome.
bool LocalSocketGameNetwork::connect(uint16_t hostPort, int32_t timeoutMs, std::string& error)
{
    if (!canStart(error))
        return false;
    // A longer key could make a hello that exceeds the host's frame limit, and the host would drop
    // it without giving this reason.
    if (sessionKey.size() > kMaxKeySize) {
        error = "the session key is too long";
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int connected = -1;
    // The host may not listen yet: try again until the deadline.
    while (connected < 0) {
        connected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connected < 0) {
            error = systemError("cannot make a socket");
            return false;
        }
        sockaddr_in address = loopbackAddress(hostPort);
        if (::connect(connected, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        // Each attempt uses a fresh socket, since one whose connect failed cannot be relied on for
        // another try.
        close(connected);
        connected = -1;
        if (millisecondsLeft(deadline) == 0) {
            error = systemError(("cannot reach a host on 127.0.0.1:" + std::to_string(hostPort)).c_str());
            return false;
        }
        usleep(20000);
    }
    // Done after connecting, so that connect itself can simply block. From here on readFrames
    // needs it: its loop ends only when recv reports that nothing is left.
    setNonBlocking(connected);
    const int yes = 1;
    setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto connection = std::make_unique<Connection>();
    connection->socket = connected;
    std::vector<uint8_t> hello(4 + sessionKey.size());
    putInt32(hello.data(), static_cast<uint32_t>(localNumber()));
    std::memcpy(hello.data() + 4, sessionKey.data(), sessionKey.size());
    queueFrame(*connection, FrameHello, localNumber(), hello.data(), static_cast<uint32_t>(hello.size()));
    // The Connection lives on the heap, so this reference stays good after the owning pointer has
    // moved into the vector.
    Connection& host = *connection;
    connections.push_back(std::move(connection));

    // Wait for the welcome (or the refusal) from the host.
    while (true) {
        // A host that refuses closes right after its reply, so a failed read counts as an error
        // only if no frame was left to look at.
        if (!writeQueued(host) || (!readFrames(host) && host.arrived.empty())) {
            error = "the host closed the connection";
            break;
        }
        if (!host.arrived.empty()) {
            const Connection::Arrived reply = std::move(host.arrived.front());
            // Turn data may follow directly behind the welcome; it remains in arrived and is
            // handled by the first pump.
            host.arrived.erase(host.arrived.begin());
            if (reply.kind == FrameRefuse) {
                error = "the host refused: " + std::string(reply.body.begin(), reply.body.end());
                break;
            }
            if (reply.kind != FrameWelcome || reply.body.size() < 4) {
                error = "the host's reply is not a welcome";
                break;
            }
            const uint32_t count = getInt32(reply.body.data());
            // The count must fit the body exactly: 3 players need 16 bytes. At least 2 are
            // expected, the host and this player.
            if (count < 2 || count > kMaxPlayers || reply.body.size() != 4 + 4 * static_cast<size_t>(count)) {
                error = "the host's list of players is broken";
                break;
            }
            // The host puts itself first in the list, which is how a peer learns the number of its
            // only connection.
            host.playerNumber = static_cast<int32_t>(getInt32(reply.body.data() + 4));
            for (uint32_t i = 0; i < count; ++i) {
                const auto number = static_cast<int32_t>(getInt32(reply.body.data() + 4 + 4 * i));
                if (number >= 1 && number <= kMaxPlayers)
                    addJoinedPlayer(number); // neither the local player nor a number twice
            }
            startGame();
            return true;
        }
        pollfd wait{host.socket, POLLIN, 0};
        if (poll(&wait, 1, millisecondsLeft(deadline)) == 0 && millisecondsLeft(deadline) == 0) {
            error = "timed out waiting for the host to start the game";
            break;
        }
    }
    // Takes everything back, so that canStart allows another attempt with the same object.
    close(host.socket);
    connections.clear();
    for (GNPlayer* player : getJoinedPlayers())
        removeJoinedPlayer(player->playerNumber);
    return false;
}

// Appends a frame to the connection's buffer and sends nothing itself; writeQueued does that
// later. A body of 4 bytes takes up 13 in the buffer. With size 0 the body is not touched and may
// be null.
void LocalSocketGameNetwork::queueFrame(Connection& connection, uint8_t kind, int32_t sender, const void* body,
                                        uint32_t size)
{
    if (connection.closed || connection.writeFailed)
        return;
    uint8_t header[kHeaderSize];
    putInt32(header, size);
    header[4] = kind;
    putInt32(header + 5, static_cast<uint32_t>(sender));
    connection.writeBuffer.insert(connection.writeBuffer.end(), header, header + kHeaderSize);
    const auto* bytes = static_cast<const uint8_t*>(body);
    if (size > 0)
        connection.writeBuffer.insert(connection.writeBuffer.end(), bytes, bytes + size);
}

// On a peer this reaches just the host. The host passes the connection a frame came from as
// except, so a relayed frame does not return to its sender.
void LocalSocketGameNetwork::queueToOthers(const Connection* except, uint8_t kind, int32_t sender, const void* body,
                                           uint32_t size)
{
    for (auto& connection : connections)
        if (connection.get() != except)
            queueFrame(*connection, kind, sender, body, size);
}

// Sends as much as the socket takes without blocking. True means the link still works, not that
// everything has gone out; flushWrites compares written with the buffer size for that.
bool LocalSocketGameNetwork::writeQueued(Connection& connection)
{
    while (!connection.closed && !connection.writeFailed && connection.written < connection.writeBuffer.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise
        // SIGPIPE and by default end the process.
        const ssize_t n = send(connection.socket, connection.writeBuffer.data() + connection.written,
                               connection.writeBuffer.size() - connection.written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            // Sets writeFailed and not closed, so pump keeps reading this connection. The unsent
            // bytes are discarded because they can no longer arrive.
            connection.writeFailed = true;
            connection.writeBuffer.clear();
            connection.written = 0;
            return false;
        }
        connection.written += static_cast<size_t>(n);
    }
    if (connection.written == connection.writeBuffer.size()) {
        connection.writeBuffer.clear();
        connection.written = 0;
    }
    return !connection.closed && !connection.writeFailed;
}

// False when the connection is gone (closed by the peer, an error, or a frame
// that breaks the rules); the frames read before stay in `arrived`.
bool LocalSocketGameNetwork::readFrames(Connection& connection)
{
    uint8_t chunk[16384];
    while (!connection.closed) {
        const ssize_t n = recv(connection.socket, chunk, sizeof chunk, 0);
        if (n == 0) {
            // Only leaves the reading loop: complete frames already in the buffer are still cut
            // out below.
            connection.closed = true;
            break;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR)
                continue;
            connection.closed = true;
            break;
        }
        connection.readBuffer.insert(connection.readBuffer.end(), chunk, chunk + n);
    }
    // The larger of the two limits, so a hello fits even when messages are small. With a limit of
    // 512, bodies up to 1028 pass here, and handleFrame checks turn data against 512 again.
    const uint32_t maxBody = static_cast<uint32_t>(std::max<int32_t>(getMessageLimit(), kMaxKeySize + 4));
    size_t at = 0;
    std::vector<uint8_t>& buffer = connection.readBuffer;
    while (buffer.size() - at >= kHeaderSize) {
        const uint32_t size = getInt32(buffer.data() + at);
        // Checked as soon as the header is there, so an oversized frame is rejected without
        // collecting its body.
        if (size > maxBody) {
            connection.closed = true;
            break;
        }
        // The body is not complete yet. If 30 bytes are waiting and the first frame has a body of
        // 8, it uses 17; of the remaining 13, a second frame of size 10 has only 4 body bytes and
        // waits for the next read.
        if (buffer.size() - at - kHeaderSize < size)
            break;
        Connection::Arrived frame;
        frame.kind = buffer[at + 4];
        frame.sender = static_cast<int32_t>(getInt32(buffer.data() + at + 5));
        frame.body.assign(buffer.begin() + static_cast<ptrdiff_t>(at + kHeaderSize),
                          buffer.begin() + static_cast<ptrdiff_t>(at + kHeaderSize + size));
        connection.arrived.push_back(std::move(frame));
        at += kHeaderSize + size;
    }
    // Removes the finished frames in one go and leaves a partial one at the front, where the next
    // call expects a header.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(at));
    return !connection.closed;
}

// The flag is ignored, since everything travels reliably and in order over the same TCP stream.
// Outside a game the message is dropped.
void LocalSocketGameNetwork::transmit(const std::vector<uint8_t>& bytes, bool)
{
    if (isInGame())
        queueToOthers(nullptr, FrameData, localNumber(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Waits until a connection can be read or has room for pending bytes. With no connections it
// returns 0 at once instead of sleeping through the timeout.
int32_t LocalSocketGameNetwork::waitForEvents(int32_t timeoutMs)
{
    std::vector<pollfd> waits;
    for (auto& connection : connections) {
        // POLLOUT is added only while bytes are pending; an idle socket is nearly always writable,
        // so poll would otherwise return immediately.
        short events = POLLIN;
        if (connection->written < connection->writeBuffer.size())
            events |= POLLOUT;
        waits.push_back(pollfd{connection->socket, events, 0});
    }
    if (waits.empty())
        return 0;
    return poll(waits.data(), waits.size(), timeoutMs);
}

// A timeout of 0 keeps the regular update from blocking.
void LocalSocketGameNetwork::update()
{
    pump(0);
}

// Runs one round of the network, waiting at most timeoutMs for traffic, and returns how many turn
// messages were delivered. Frames queued during the round, relayed ones included, go out at the
// next pump unless something flushes them sooner.
int32_t LocalSocketGameNetwork::pump(int32_t timeoutMs)
{
    delivered = 0;
    for (auto& connection : connections)
        writeQueued(*connection);
    waitForEvents(timeoutMs);
    // Read everything first, then act on it: listeners may end the session.
    for (auto& connection : connections) {
        writeQueued(*connection);
        readFrames(*connection);
    }
    // Goes by index and checks the size each time, because handling a frame can end the session
    // and empty connections.
    for (size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = *connections[i];
        // Moved into a local list, so the loop does not depend on a Connection that an end frame
        // may destroy.
        std::vector<Connection::Arrived> frames = std::move(connection.arrived);
        connection.arrived.clear();
        for (const auto& frame : frames) {
            handleFrame(connection, frame.kind, frame.sender, frame.body.data(),
                        static_cast<uint32_t>(frame.body.size()));
            // The session has ended and the connection reference is no longer valid, so the
            // remaining frames are dropped.
            if (connections.empty())
                break;
        }
    }
    // Peers that went (or broke the rules) are dropped once what they sent before is handled.
    for (size_t i = 0; i < connections.size();) {
        // dropConnection erases the entry, so the index advances only when nothing was removed.
        if (connections[i]->closed)
            dropConnection(*connections[i]);
        else
            ++i;
    }
    // The core queued what arrived; its listeners hear it now.
    IGameNetwork::update();
    return delivered;
}

void LocalSocketGameNetwork::handleFrame(Connection& connection, uint8_t kind, int32_t claimedSender,
                                         const uint8_t* body, uint32_t size)
{
    // The host knows each peer by its connection; a peer trusts the host's stamp.
    const int32_t sender = hosting ? connection.playerNumber : claimedSender;
    // A peer ignores frames from players it does not know, such as one already removed, but
    // accepts an end frame whoever sent it.
    if (!isInGame() || (!hosting && !getPlayerByNumber(sender, false) && kind != FrameEnd))
        return;
    switch (kind) {
    case FrameData:
        if (size > static_cast<uint32_t>(getMessageLimit())) {
            connection.closed = true; // no sound peer sends that
            return;
        }
        if (hosting)
            queueToOthers(&connection, FrameData, sender, body, size);
        deliver(sender, body, size);
        break;
    case FrameEnd: {
        // An end frame with too short a body still ends the session, with reason 0.
        const int32_t reason = size >= 4 ? static_cast<int32_t>(getInt32(body)) : 0;
        if (hosting)
            queueToOthers(&connection, FrameEnd, sender, body, size);
        // finishSession closes the sockets, so the relayed end frame has to leave before it.
        flushWrites(1000);
        finishSession(reason);
        break;
    }
    case FrameLeft:
        if (!hosting && size >= 4)
            removeJoinedPlayer(static_cast<int32_t>(getInt32(body)));
        break;
    case FrameDone:
        // Kept by player number for allOthersDone; a repeated frame changes nothing.
        donePlayers[sender] = true;
        if (hosting)
            queueToOthers(&connection, FrameDone, sender, nullptr, 0);
        break;
    default:
        break; // greetings are over; anything else is ignored
    }
}

// Counts the message for the return value of pump, then hands it to the base class.
void LocalSocketGameNetwork::deliver(int32_t sender, const uint8_t* bytes, uint32_t size)
{
    ++delivered;
    deliverIncoming(sender, bytes, static_cast<int32_t>(size));
}

// Closes and removes one connection. On the host the game goes on without that player; on a peer
// the only link is lost, so the session ends.
void LocalSocketGameNetwork::dropConnection(Connection& connection)
{
    auto found = std::find_if(connections.begin(), connections.end(),
                              [&](const auto& c) { return c.get() == &connection; });
    if (found == connections.end())
        return;
    // Copied first, because erasing the entry destroys the Connection that the parameter refers
    // to.
    const int32_t number = connection.playerNumber;
    close(connection.socket);
    connections.erase(found);
    if (!isInGame())
        return;
    if (hosting) {
        uint8_t body[4];
        putInt32(body, static_cast<uint32_t>(number));
        queueToOthers(nullptr, FrameLeft, localNumber(), body, sizeof body);
        removeJoinedPlayer(number);
        return;
    }
    // The host is gone and with it every other player.
    for (GNPlayer* player : getJoinedPlayers())
        removeJoinedPlayer(player->playerNumber);
    finishSession(kHostGoneReason);
}

// The common last step for an end from either side. It sends nothing, so callers must flush before
// it, and a second call after the end does nothing.
void LocalSocketGameNetwork::finishSession(int32_t reason)
{
    if (hasSessionEnded())
        return;
    for (auto& connection : connections)
        close(connection->socket);
    // Emptied before the base class runs; pump takes an empty list as the sign to stop handling
    // frames.
    connections.clear();
    // Named with its class on purpose: a plain endSession would call this class's own version,
    // which leads back here.
    LoopbackGameNetwork::endSession(reason);
}

// Blocks until all queued bytes are handed to the system or the time is up. Connections whose
// write failed are not counted as pending, so a dead peer does not use up the wait.
void LocalSocketGameNetwork::flushWrites(int32_t timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        bool pending = false;
        for (auto& connection : connections)
            if (writeQueued(*connection) && connection->written < connection->writeBuffer.size())
                pending = true;
        if (!pending || millisecondsLeft(deadline) == 0)
            return;
        // Waits in slices of at most 50 ms, then tries every connection again.
        waitForEvents(std::min(50, millisecondsLeft(deadline)));
    }
}

// A peer's notice goes to the host, which passes it on under that peer's number.
void LocalSocketGameNetwork::announceDone()
{
    if (isInGame())
        queueToOthers(nullptr, FrameDone, localNumber(), nullptr, 0);
}

// Looks only at players still joined, so nobody waits for one who has left. With no other players
// it is true at once.
bool LocalSocketGameNetwork::allOthersDone() const
{
    // getJoinedPlayers is not const, hence the cast; nothing is changed here.
    for (GNPlayer* player : const_cast<LocalSocketGameNetwork*>(this)->getJoinedPlayers())
        if (!donePlayers.count(player->playerNumber))
            return false;
    return true;
}

// Ends the session from this side: the reason is sent first, with up to a second to get out, and
// only then are the sockets closed.
void LocalSocketGameNetwork::endSession(int32_t reason)
{
    if (hasSessionEnded())
        return;
    uint8_t body[4];
    putInt32(body, static_cast<uint32_t>(reason));
    // Queued behind earlier turn messages, so the others receive those before the end.
    queueToOthers(nullptr, FrameEnd, localNumber(), body, sizeof body);
    flushWrites(1000);
    finishSession(reason);
}

