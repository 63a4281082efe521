#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Realtime::Pulse
{
	class EventData;
	class OperationRequest;
	class OperationResponse;
}

namespace cvserver
{
	constexpr uint8_t PROTOCOL_UDP = 0;
	constexpr uint8_t PROTOCOL_TCP = 1;

	// One connected client, as the logic sees it.
	struct PeerInfo
	{
		uint32_t id = 0;          // never 0, never reused while the host lives
		std::string address;      // the client's "ip:port"
		uint8_t protocol = PROTOCOL_UDP;
		uint16_t localPort = 0;   // the listener it came in on
		std::string localAddress; // the IP the client reached this host at (one of its own, also with a wildcard listener)
		std::string appName;      // from the init request
	};

	enum class DisconnectCause : uint8_t
	{
		ClientBye,     // the client disconnected or closed its connection
		TimedOut,      // nothing heard within the peer time-out, or reliable data never acknowledged
		ServerKick,    // disconnect() was called
		ProtocolError, // the connection broke the framing beyond repair
	};

	struct HostLimits
	{
		uint32_t maxPeers = 1024;
		uint32_t maxPeersPerAddress = 256;         // per IP, both protocols together
		// Traffic from an IP that has no session yet (connect attempts, strays), in UDP datagrams a second.
		uint32_t datagramsPerSecondPerAddress = 2000;
		// A connected peer's own traffic: UDP datagrams or TCP frames and pings a second.
		uint32_t datagramsPerSecondPerPeer = 2000;
		uint32_t peerTimeoutMs = 10000;
		uint32_t maxMessageBytes = 512 * 1024;     // one operation-layer message, reassembled
	};

	struct HostCounters
	{
		uint64_t datagramsIn = 0;      // UDP datagrams received
		uint64_t datagramsOut = 0;
		uint64_t messagesIn = 0;       // operation-layer messages delivered by both transports
		uint64_t messagesOut = 0;
		uint64_t malformedDropped = 0; // bad lengths, unknown commands, undecodable or undecryptable messages
		uint64_t floodDropped = 0;     // over the per-address rate
		uint64_t peersRefused = 0;     // over maxPeers or maxPeersPerAddress
		uint64_t timeouts = 0;
		uint64_t resends = 0;
	};

	// What the logic implements. Every call comes from inside ServerHost::poll,
	// on its thread; the handler may call back into the host from any of them.
	class ServerHandler
	{
	public:
		virtual ~ServerHandler() = default;
		// After the client's init request: the peer may now send operations.
		virtual void onPeerConnected(const PeerInfo& peer) = 0;
		// An operation request (type 2); 'encrypted' when it came encrypted with
		// the peer's agreed key. The channel is the one it arrived on (TCP: 0);
		// 'reliable' unless it came in an unreliable UDP command. By default it is
		// handed to the form without the reliability.
		virtual void onOperation(uint32_t peer, const Realtime::Pulse::OperationRequest& request, bool encrypted, uint8_t channel,
		                         bool reliable)
		{
			(void)reliable;
			onOperation(peer, request, encrypted, channel);
		}
		virtual void onOperation(uint32_t peer, const Realtime::Pulse::OperationRequest& request, bool encrypted, uint8_t channel)
		{
			(void)peer;
			(void)request;
			(void)encrypted;
			(void)channel;
		}
		// The peer is gone; its id is no longer valid once this returns. Called
		// only for peers that were reported connected.
		virtual void onPeerDisconnected(uint32_t peer, DisconnectCause cause) = 0;
		// Dropped traffic, at most once a second: the last offender's address, why,
		// and how many drops there were since the previous call.
		virtual void onTrafficDropped(const std::string& address, const std::string& reason, uint64_t count)
		{
			(void)address;
			(void)reason;
			(void)count;
		}
	};

	// The server side of both transports of the realtime client (reliable UDP
	// and framed TCP) for many peers at once, in one thread. It answers the init
	// request and the key exchange itself and hands operations to the handler.
	class ServerHost
	{
	public:
		using Clock = std::function<uint32_t()>; // milliseconds

		explicit ServerHost(ServerHandler& handler, HostLimits limits = {}, Clock clock = {});
		~ServerHost();
		ServerHost(const ServerHost&) = delete;
		ServerHost& operator=(const ServerHost&) = delete;

		// Binds "a.b.c.d" (IPv4) at the port (0: the system chooses) and returns
		// the bound port. Throws std::runtime_error with the reason when it cannot.
		uint16_t addUdpListener(const std::string& address, uint16_t port);
		uint16_t addTcpListener(const std::string& address, uint16_t port);

		// Waits at most timeoutMs for traffic on every socket, handles what came,
		// resends, times out silent peers and sends what is queued. Returns early
		// when a signal interrupts the wait.
		void poll(int timeoutMs);

		// False when the peer is unknown or the message cannot be encoded. With
		// encrypt and no agreed key the message goes out in the clear.
		bool sendResponse(uint32_t peer, const Realtime::Pulse::OperationResponse& response, bool encrypt = false,
		                  uint8_t channel = 0);
		bool sendEvent(uint32_t peer, const Realtime::Pulse::EventData& event, bool reliable = true, uint8_t channel = 0,
		               bool encrypt = false);
		// The same event to many peers, encoded once; returns how many it was queued for.
		std::size_t sendEvent(const std::vector<uint32_t>& peers, const Realtime::Pulse::EventData& event,
		                      bool reliable = true, uint8_t channel = 0);

		// Ends the peer's connection: what was queued for it goes out at once, the
		// disconnect (UDP: a disconnect command, TCP: the closed stream) a moment
		// later. onPeerDisconnected follows with ServerKick during this call, and the
		// peer takes nothing more from then on.
		void disconnect(uint32_t peer);

		const PeerInfo* peer(uint32_t peer) const;
		std::size_t peerCount() const;
		const HostCounters& counters() const;
		const HostLimits& limits() const;
		void setLimits(const HostLimits& limits);

	private:
		struct Impl;
		std::unique_ptr<Impl> impl;
	};
}
