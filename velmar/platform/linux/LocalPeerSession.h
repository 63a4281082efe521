#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A peer session between devices on the local network (or on one machine over
// loopback): what the game-centre plug-in expects of the platform's nearby
// sessions.
//
// Finding each other: only a session that advertises (server or peer mode,
// while available) binds the discovery UDP port. Searching sessions (client or
// peer mode, while available) send probes from their own socket to every
// search address on that port (default: the broadcast address of each up IPv4
// interface, and 127.0.0.1); an advertising session with the same session id
// answers unicast with its peer id, name and TCP port. A server that stops
// advertising tells the searchers that probed it lately; one that is not heard
// for `serverLostSeconds` is reported unavailable. So one machine holds one
// advertising session per discovery port; tests give each its own port.
//
// Connecting: the client opens TCP to the server and sends its hello; the
// server's delegate is asked (connection request) and the server accepts or
// denies. An accepted connection carries reliable frames over TCP and
// unreliable datagrams over UDP, each datagram tagged with the connection's
// random token and checked against the peer's address and port. The streams
// form a star round the server, which tells each client of the others and
// relays between them, so every member of a hosted session reaches every other.
//
// Callbacks reach the delegate only from `poll`, which the owner calls on the
// main thread's tick, and never while the session's lock is held; other
// threads may send meanwhile. Sockets are non-blocking; there is no thread. A
// delegate may call the session's operations from a callback but must not
// destroy the session there, nor clear the delegate from another thread.

enum class PeerSessionMode : int32_t { Server = 0, Client = 1, Peer = 2 };

// Values as the plug-in's mapping (state + 1) expects.
enum class PeerState : int32_t { Available = 0, Unavailable = 1, Connected = 2, Disconnected = 3, Connecting = 4 };

class PeerSession;

class PeerSessionDelegate {
public:
    virtual ~PeerSessionDelegate() = default;
    virtual void peerDidChangeState(PeerSession& session, const std::string& peerId, PeerState state) = 0;
    // A peer asks to join; answer with acceptConnectionFromPeer or denyConnectionFromPeer.
    virtual void didReceiveConnectionRequest(PeerSession& session, const std::string& peerId) = 0;
    // Our own connection attempt was denied or timed out, or the connection broke before it was accepted.
    virtual void connectionWithPeerFailed(PeerSession& session, const std::string& peerId, const std::string& error) = 0;
    // The session itself cannot work (sockets could not be made).
    virtual void didFail(PeerSession& session, const std::string& error) = 0;
    virtual void receiveData(PeerSession& session, const std::string& peerId, const uint8_t* data, size_t length) = 0;
};

// What the plug-in talks to; LocalPeerSession is the real one, tests give fakes.
class PeerSession {
public:
    virtual ~PeerSession() = default;

    virtual PeerSessionMode sessionMode() const = 0;
    virtual const std::string& sessionId() const = 0;
    virtual const std::string& displayName() const = 0;
    virtual const std::string& peerId() const = 0;

    virtual void setDelegate(PeerSessionDelegate* delegate) = 0;
    virtual PeerSessionDelegate* delegate() const = 0;

    // Advertise (server, peer) and search (client, peer), or stop both.
    virtual void setAvailable(bool available) = 0;
    virtual bool isAvailable() const = 0;

    // Seconds; 0 in connectToPeer means this.
    virtual double disconnectTimeout() const = 0;
    virtual void setDisconnectTimeout(double seconds) = 0;

    // Only to a server found by discovery; false when unknown or already connected.
    virtual bool connectToPeer(const std::string& peerId, double timeoutSeconds) = 0;
    virtual void cancelConnectToPeer(const std::string& peerId) = 0;
    virtual bool acceptConnectionFromPeer(const std::string& peerId, std::string* error = nullptr) = 0;
    virtual void denyConnectionFromPeer(const std::string& peerId) = 0;

    // False (with a reason) when a listed peer is not connected, the message is
    // above the limit or the peer's queue is full; nothing is sent then.
    virtual bool sendDataToPeers(const uint8_t* data, size_t length, const std::vector<std::string>& peerIds,
                                 bool reliable, std::string* error = nullptr) = 0;
    virtual bool sendDataToAllPeers(const uint8_t* data, size_t length, bool reliable,
                                    std::string* error = nullptr) = 0;

    virtual std::string displayNameForPeer(const std::string& peerId) const = 0;
    virtual std::vector<std::string> peersWithConnectionState(PeerState state) const = 0;

    virtual void disconnectPeerFromAllPeers(const std::string& peerId) = 0;
    virtual void disconnectFromAllPeers() = 0;

    // Does the socket work and delivers the callbacks.
    virtual void poll() = 0;
};

struct LocalPeerSessionSettings {
    uint16_t discoveryPort = 41730;
    // Where searches go; empty: every up IPv4 interface's broadcast address and 127.0.0.1.
    std::vector<std::string> searchAddresses;
    double probeIntervalSeconds = 0.5;
    double serverLostSeconds = 3.0;
    double disconnectTimeoutSeconds = 20.0;
    // A frame is sent when the link was quiet this long, so a silent break is noticed.
    double keepAliveSeconds = 1.0;
    // Connected and asking peers a server admits; requests beyond are denied without asking.
    int maxPeers = 16;
};

// What was refused; the tests read these.
struct LocalPeerSessionCounters {
    uint64_t malformedDatagrams = 0;   // too short, bad magic or fields past the end
    uint64_t unknownPeerDatagrams = 0; // data from a peer with no connection
    uint64_t mismatchedDatagrams = 0;  // wrong token, source address or port
    uint64_t malformedFrames = 0;      // bad frame on a stream; the connection is closed
    uint64_t oversizedFrames = 0;      // frame length above the limit; the connection is closed
    uint64_t refusedConnections = 0;   // bad hello, wrong session, full, or not available
    uint64_t refusedRelays = 0;        // relays to or from a peer that is not a member of the hub
};

class LocalPeerSession : public PeerSession {
public:
    // Largest message: the reliable limit of the game network plus its header.
    static constexpr size_t kMaxMessageSize = 89088 + 12;
    // Largest unreliable message (one datagram below a typical MTU).
    static constexpr size_t kMaxDatagramMessageSize = 1200;

    LocalPeerSession(PeerSessionMode mode, std::string sessionId, std::string displayName,
                     const LocalPeerSessionSettings& settings = defaultSettings());
    ~LocalPeerSession() override;
    LocalPeerSession(const LocalPeerSession&) = delete;
    LocalPeerSession& operator=(const LocalPeerSession&) = delete;

    // The program sets these once at start-up (discovery port, search addresses).
    static void setDefaultSettings(const LocalPeerSessionSettings& settings);
    static LocalPeerSessionSettings defaultSettings();

    // How the plug-in makes sessions; tests install a factory of fakes.
    using Factory = std::function<std::unique_ptr<PeerSession>(PeerSessionMode, const std::string& sessionId,
                                                               const std::string& displayName)>;
    static void setFactory(Factory factory); // empty: real sessions with the default settings
    static std::unique_ptr<PeerSession> create(PeerSessionMode mode, const std::string& sessionId,
                                               const std::string& displayName);

    PeerSessionMode sessionMode() const override;
    const std::string& sessionId() const override;
    const std::string& displayName() const override;
    const std::string& peerId() const override;
    void setDelegate(PeerSessionDelegate* delegate) override;
    PeerSessionDelegate* delegate() const override;
    void setAvailable(bool available) override;
    bool isAvailable() const override;
    double disconnectTimeout() const override;
    void setDisconnectTimeout(double seconds) override;
    bool connectToPeer(const std::string& peerId, double timeoutSeconds) override;
    void cancelConnectToPeer(const std::string& peerId) override;
    bool acceptConnectionFromPeer(const std::string& peerId, std::string* error = nullptr) override;
    void denyConnectionFromPeer(const std::string& peerId) override;
    bool sendDataToPeers(const uint8_t* data, size_t length, const std::vector<std::string>& peerIds,
                         bool reliable, std::string* error = nullptr) override;
    bool sendDataToAllPeers(const uint8_t* data, size_t length, bool reliable,
                            std::string* error = nullptr) override;
    std::string displayNameForPeer(const std::string& peerId) const override;
    std::vector<std::string> peersWithConnectionState(PeerState state) const override;
    void disconnectPeerFromAllPeers(const std::string& peerId) override;
    void disconnectFromAllPeers() override;
    void poll() override;

    LocalPeerSessionCounters counters() const;
    // Ports in use (0 when none): for tests that speak to the session directly.
    uint16_t discoveryPortBound() const;
    uint16_t streamPort() const;
    uint16_t datagramPort() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
