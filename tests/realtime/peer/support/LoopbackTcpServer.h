#pragma once

#include "tests/realtime/peer/support/ServerApplication.h"
#include "tests/realtime/peer/support/WireBytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace loopback
{
	// A TCP server on 127.0.0.1 (port chosen by the system) speaking the framed
	// protocol for one client connection at a time; a new connection replaces
	// the old one. Driven by poll(); time comes from the given clock.
	class LoopbackTcpServer
	{
	public:
		using Clock = std::function<uint32_t()>;

		explicit LoopbackTcpServer(Clock clock = {});
		~LoopbackTcpServer();
		LoopbackTcpServer(const LoopbackTcpServer&) = delete;
		LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

		uint16_t port() const { return port_; }
		std::wstring address() const;

		void poll();
		// Blocks until the client's bytes (or a new connection) can be read, at
		// most timeoutMs; false when nothing came.
		bool waitForInput(int timeoutMs) const;

		// Frames a message (0xFB, length, 0, 1) and queues it.
		void sendMessage(const Bytes& message);
		// Queues bytes exactly as given.
		void sendRaw(const Bytes& bytes);
		void closeClient();
		bool hasClient() const { return client_ >= 0; }

		ServerApplication app;
		bool silent = false;      // read and drop everything, answer nothing
		bool answerPings = true;
		bool paused = false;      // leave the client's bytes unread in the socket

		// Observations
		std::vector<Bytes> frames; // complete frames as they arrived, header included
		std::vector<Bytes> pings;  // the 5-byte pings
		int connectionsAccepted = 0;
		int protocolErrors = 0;
		bool clientClosed = false; // the client closed its end

	private:
		uint32_t now() const { return clock_(); }
		void handleInput();
		void flushOutput();

		Clock clock_;
		int listen_ = -1;
		int client_ = -1;
		uint16_t port_ = 0;
		Bytes input;
		Bytes output;
	};
}
