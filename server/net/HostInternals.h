#pragma once

#include "realtime/peer/src/Internal/EnetCommand.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/Internal/TPeer.h"
#include "server/net/MessageCodec.h"
#include "server/net/ServerHost.h"

#include <netinet/in.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What ServerHost keeps per socket and per peer; shared by its transports.
namespace cvserver::detail
{
	using codec::Bytes;

	namespace Command = Realtime::Pulse::Internal::CommandType;
	using Realtime::Pulse::Internal::EnetPeer;
	using Realtime::Pulse::Internal::TPeer;

	constexpr std::size_t DATAGRAM_SIZE = EnetPeer::DATAGRAM_SIZE;
	constexpr std::size_t UDP_HEADER = EnetPeer::HEADER_LENGTH;
	constexpr std::size_t UDP_CRC_HEADER = EnetPeer::CRC_HEADER_LENGTH;
	constexpr std::size_t FRAGMENT_SIZE = EnetPeer::FRAGMENT_SIZE;
	constexpr uint8_t CRC_FLAG = EnetPeer::CRC_FLAG;
	constexpr int CHANNELS = 20;          // user channels; the internal one (255) is kept at index CHANNELS
	constexpr uint32_t RELIABLE_WINDOW = 1024; // how far ahead of the next expected command one is kept
	constexpr std::size_t MAX_HELD_COMMANDS = 4096; // out-of-order commands kept per peer
	constexpr std::size_t MAX_HELD_UNRELIABLE = 256;
	constexpr std::size_t MAX_QUEUED_OUT = 4096; // commands waiting for a peer before it counts as gone
	constexpr std::size_t TCP_FRAME_HEADER = TPeer::FRAME_HEADER_LENGTH;
	constexpr std::size_t TCP_MAX_OUTPUT = 8u << 20;

	// Disconnect reason bytes the client tells apart.
	constexpr uint8_t REASON_TIMEOUT = 0;
	constexpr uint8_t REASON_LIMIT = 1;
	constexpr uint8_t REASON_LOGIC = 3;

	struct InCommand
	{
		uint8_t type = 0;
		uint8_t channel = 0;
		uint8_t flags = 0;
		uint32_t reliableSequence = 0;
		uint32_t unreliableSequence = 0;
		uint32_t startSequence = 0;
		uint32_t fragmentCount = 0;
		uint32_t fragmentNumber = 0;
		uint32_t totalLength = 0;
		uint32_t fragmentOffset = 0;
		Bytes payload;
	};

	struct Channel
	{
		uint32_t outgoingReliable = 0;
		uint32_t outgoingUnreliable = 0;
		uint32_t incomingReliable = 0;
		uint32_t incomingUnreliable = 0;
		std::map<uint32_t, InCommand> reliable;
		std::map<uint32_t, InCommand> unreliable;
	};

	struct SentCommand
	{
		Bytes bytes;
		uint8_t channel = 0;
		uint32_t sequence = 0;
		uint32_t firstSent = 0;
		uint32_t lastSent = 0;
		uint32_t timeout = 0;
	};

	struct UdpState
	{
		std::size_t listener = 0;
		sockaddr_in remote{};
		in_addr local{}; // the address the client sent to
		uint16_t wirePeerId = 0;
		uint32_t challenge = 0;
		bool crc = false;
		std::array<Channel, CHANNELS + 1> channels{};
		std::vector<Bytes> acks;
		std::deque<Bytes> queued;        // commands not sent yet, in order
		std::vector<SentCommand> sent;   // reliable commands waiting for their acknowledgement
		std::size_t heldBytes = 0;       // payload bytes held for reassembly and ordering
		std::size_t heldCommands = 0;
		int roundTrip = 300;
		int roundTripVariance = 50;
		bool closeAfterFlush = false;    // the client's disconnect: acknowledge, then forget it
	};

	struct TcpState
	{
		int socket = -1;
		Bytes input;
		Bytes output;
	};

	struct Peer
	{
		PeerInfo info;
		uint32_t ip = 0; // network order
		codec::Session session;
		bool connected = false; // reported to the handler
		bool closing = false;   // gone; freed at the end of poll
		// Kicked: what was queued before has until kickAt to reach the client,
		// then the disconnect follows and the peer is freed.
		bool kickPending = false;
		uint32_t kickAt = 0;
		bool overflowed = false; // its queue outgrew the limit: let go in the service step
		uint32_t lastHeard = 0;
		uint32_t rateWindow = 0;
		uint32_t rateCount = 0;
		std::unique_ptr<UdpState> udp;
		std::unique_ptr<TcpState> tcp;
	};

	struct Listener
	{
		int socket = -1;
		uint8_t protocol = PROTOCOL_UDP;
		uint16_t port = 0;
		uint32_t pausedUntil = 0; // out of descriptors: connections wait in the backlog until then
		bool paused = false;
	};

	struct AddressRate
	{
		uint32_t window = 0;
		uint32_t count = 0;
		uint32_t peers = 0;
	};
}

namespace cvserver
{
	struct ServerHost::Impl
	{
		Impl(ServerHandler& h, HostLimits l, Clock c);
		~Impl();

		uint32_t now() const;
		uint16_t listen(uint8_t protocol, const std::string& address, uint16_t port);
		void poll(int timeoutMs);
		int waitTime(int timeoutMs) const;

		detail::Peer* find(uint32_t id);
		const detail::Peer* find(uint32_t id) const;
		// A peer may open unless a limit says no; counts the refusal.
		bool admit(uint32_t ip, const std::string& address);
		detail::Peer& createPeer(uint8_t protocol, uint32_t ip, const std::string& address, uint16_t localPort);
		// Marks the peer gone, tells the handler (when it was connected) and frees it later.
		void close(detail::Peer& peer, DisconnectCause cause);
		void reap();
		void forgetEndpoint(detail::Peer& peer);
		// The end of a kicked peer's grace: the disconnect command or the closed stream.
		void finishKick(detail::Peer& peer);
		// True when the sender is over its rate (and the drop was counted).
		bool overRate(uint32_t& window, uint32_t& count, const std::string& address);
		void dropped(uint64_t HostCounters::*counter, const std::string& address, const std::string& reason);
		void reportDrops(bool force);

		// One complete operation-layer message from a peer.
		void deliver(detail::Peer& peer, const uint8_t* message, std::size_t length, uint8_t channel, bool reliable);
		// Queues a message for the peer on its transport.
		bool sendMessage(detail::Peer& peer, const detail::Bytes& message, bool reliable, uint8_t channel);
		// Wraps an encoded body (encrypted when asked and a key is agreed) and queues it.
		bool sendBody(uint32_t peer, uint8_t type, bool encoded, const detail::Bytes& body, bool encrypt, bool reliable, uint8_t channel);

		// Reliable UDP.
		void udpReceive(std::size_t listener);
		void udpDatagram(std::size_t listener, const sockaddr_in& from, const in_addr& local, const uint8_t* data, std::size_t length);
		void udpCommands(detail::Peer& peer, const uint8_t* data, std::size_t length, std::size_t offset, uint32_t sentTime);
		void udpDispatch(detail::Peer& peer);
		void udpExecute(detail::Peer& peer, const detail::InCommand& command);
		void udpQueueReliable(detail::UdpState& udp, uint8_t type, uint8_t channel, const detail::Bytes& payload,
		                      const detail::Bytes& extraHeader = {}, uint8_t reserved = 4);
		void udpSendMessage(detail::Peer& peer, const detail::Bytes& message, bool reliable, uint8_t channel);
		void udpFlush(detail::Peer& peer);
		void udpService(detail::Peer& peer, uint32_t t);
		void udpSendDatagram(const detail::UdpState& udp, detail::Bytes& datagram);
		void udpRefuse(std::size_t listener, const sockaddr_in& to, const in_addr& local, uint32_t challenge, bool crc);
		void udpDisconnectCommand(detail::Peer& peer, uint8_t reason);

		// Framed TCP.
		void tcpAccept(std::size_t listener);
		void tcpRead(detail::Peer& peer);
		void tcpFrames(detail::Peer& peer);
		void tcpWrite(detail::Peer& peer);

		ServerHandler& handler;
		HostLimits limits;
		Clock clock;
		HostCounters counters;
		std::vector<detail::Listener> listeners;
		std::unordered_map<uint32_t, std::unique_ptr<detail::Peer>> peers;
		std::map<std::pair<std::size_t, uint64_t>, uint32_t> udpEndpoints; // (listener, ip:port) -> peer
		std::unordered_map<uint32_t, detail::AddressRate> addresses;      // by IP, network order
		std::vector<uint32_t> graveyard;
		uint32_t nextId = 1;
		std::size_t livePeers = 0;
		// dropped-traffic reports
		uint64_t dropsSinceReport = 0;
		uint32_t lastReport = 0;
		std::string lastDropAddress;
		std::string lastDropReason;
	};

	namespace detail
	{
		std::string formatIp(const in_addr& address);
		std::string formatAddress(const sockaddr_in& address);
		uint64_t endpointKey(const sockaddr_in& address);
	}
}
