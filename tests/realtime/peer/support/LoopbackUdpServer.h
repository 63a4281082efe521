#pragma once

#include "tests/realtime/peer/support/LinkConditioner.h"
#include "tests/realtime/peer/support/ServerApplication.h"
#include "tests/realtime/peer/support/WireBytes.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace loopback
{
	// A reliable-UDP server on 127.0.0.1 (port chosen by the system) for one
	// client at a time. Nothing runs by itself: poll() receives, dispatches,
	// resends and sends. Time comes from the given clock (milliseconds).
	class LoopbackUdpServer
	{
	public:
		using Clock = std::function<uint32_t()>;

		struct Command
		{
			uint8_t type = 0;
			uint8_t channel = 0;
			uint8_t flags = 0;
			uint8_t reserved = 0;
			uint32_t length = 0;
			uint32_t reliableSequence = 0;
			uint32_t unreliableSequence = 0;
			// CT_ACK
			uint32_t ackSequence = 0;
			uint32_t ackSentTime = 0;
			// CT_SENDFRAGMENT
			uint32_t startSequence = 0;
			uint32_t fragmentCount = 0;
			uint32_t fragmentNumber = 0;
			uint32_t totalLength = 0;
			uint32_t fragmentOffset = 0;
			Bytes payload;
			uint32_t datagramSentTime = 0;
		};

		explicit LoopbackUdpServer(Clock clock = {});
		~LoopbackUdpServer();
		LoopbackUdpServer(const LoopbackUdpServer&) = delete;
		LoopbackUdpServer& operator=(const LoopbackUdpServer&) = delete;

		uint16_t port() const { return port_; }
		std::wstring address() const;

		void poll();

		// Queues a message for the client (fragmented above 1155 bytes).
		void sendMessage(const Bytes& message, uint8_t channel = 0, bool reliable = true);
		// Sends a disconnect command with this reason byte and forgets the client.
		void disconnectClient(uint8_t reason);
		// Sends bytes to the client as one datagram, bypassing the conditioner.
		void sendRawDatagram(const Bytes& datagram);
		// A datagram header for the current client (peer id, flags, count, sent time, challenge).
		Bytes datagramHeader(uint8_t commandCount, bool withCrc = false) const;
		// Completes the CRC of a datagram built with datagramHeader(.., true).
		static void sealCrc(Bytes& datagram);

		bool hasClient() const { return hasSession; }
		uint16_t clientPeerId() const { return peerId; }
		uint32_t clientChallenge() const { return challenge; }

		ServerApplication app;
		LinkConditioner inbound{11};
		LinkConditioner outbound{23};
		bool silent = false;             // receive and drop everything, send nothing
		bool answerConnect = true;       // send the verify-connect command
		bool withCrc = false;            // CRC on the datagrams this server sends
		uint32_t resendIntervalMs = 100;
		uint16_t nextPeerId = 7;

		// Observations
		std::vector<Bytes> rawDatagrams;       // as they arrived, before conditioning (capped)
		std::vector<uint32_t> rawTimes;        // the server clock at each of them
		std::size_t rawDatagramLimit = 4096;
		std::vector<Command> commands;         // every command parsed from accepted datagrams (capped like rawDatagrams)
		std::vector<Command> fragments;        // fragment commands taken into the channel lists
		int datagramsAccepted = 0;
		int crcFailures = 0;
		int clientDisconnects = 0;
		uint8_t lastDisconnectFlags = 0;
		uint8_t lastDisconnectReserved = 0;
		int datagramsSent = 0;
		int resends = 0;

	private:
		struct Channel
		{
			uint32_t outgoingReliable = 0;
			uint32_t outgoingUnreliable = 0;
			uint32_t incomingReliable = 0;
			uint32_t incomingUnreliable = 0;
			std::map<uint32_t, Command> reliable;
			std::map<uint32_t, Command> unreliable;
		};
		struct Pending
		{
			Bytes bytes;
			uint8_t channel;
			uint32_t sequence;
			uint32_t lastSent;
			bool sent;
		};

		static constexpr int CHANNELS = 20;
		static int channelIndex(uint8_t channel);

		uint32_t now() const;
		void newSession(const sockaddr_in& from, uint32_t clientChallenge);
		void receiveDatagram(const Bytes& datagram);
		bool parseCommand(const uint8_t* p, std::size_t left, Command& c, std::size_t& used) const;
		void dispatch();
		void dispatchCommand(const Command& c);
		void deliver(const Bytes& message, uint8_t channel, bool reliable);
		void queueReliable(uint8_t type, uint8_t channel, const Bytes& payload, uint8_t reserved = 4,
		                   const Bytes& extraHeader = Bytes{});
		void queueUnreliable(uint8_t channel, const Bytes& message);
		void flush();
		void transmit(const Bytes& datagram);

		Clock clock_;
		int socket_ = -1;
		uint16_t port_ = 0;
		bool hasSession = false;
		bool endAfterFlush = false;
		sockaddr_in client{};
		uint32_t challenge = 0;
		uint16_t peerId = 0xFFFF;
		uint32_t lastClientSentTime = 0;
		std::array<Channel, CHANNELS + 1> channels{};
		std::vector<Bytes> acks;
		std::vector<Bytes> unreliableOut;
		std::vector<Pending> pending;
	};
}
