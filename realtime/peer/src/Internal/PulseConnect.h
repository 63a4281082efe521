#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

namespace Realtime::Common
{
	class Logger;
}

namespace Realtime::Pulse::Internal
{
	class PulseConnectListener;

	namespace SocketState
	{
		constexpr int IDLE = 0;
		constexpr int RESOLVING = 1;
		constexpr int RESOLVED = 2;
		constexpr int CONNECTING = 3;
		constexpr int FAILED = 4;
		constexpr int CONNECTED = 5;
	}

	namespace SendState
	{
		constexpr int NONE = 0;
		constexpr int PENDING = 1;
		constexpr int SENT = 2;
		constexpr int SEND_ERROR = 3;
	}

	// Error codes kept in the last-error member and passed to the listener.
	namespace ConnectionError
	{
		constexpr int NONE = 0;
		constexpr int SYSTEM = -1;
		constexpr int SOCKET = 1;          // socket creation, non-blocking switch or name resolution
		constexpr int OUT_OF_MEMORY = 2;
		constexpr int NO_SOCKET = 10;      // sendPackage without a socket
		constexpr int BAD_ADDRESS = 14;
		constexpr int NETWORK = 534;       // network down or unreachable, refused
		constexpr int MESSAGE_TOO_LONG = 539;
		constexpr int CLOSED = 540;        // reset, not connected or closed by the other side
	}

	// Results of the send and receive primitives.
	namespace IoResult
	{
		constexpr int DONE = 0;
		constexpr int BUSY = 32;
		constexpr int FAILED = -1;
		constexpr int CLOSED = 540;
	}

	// The largest message either transport accepts from the server.
	constexpr uint32_t MAX_MESSAGE_LENGTH = 4u * 1024u * 1024u;

	// The non-blocking socket of one connection attempt. Host names are resolved
	// on a short-lived thread that holds its own reference; the object is
	// destroyed by the last release().
	class PulseConnect
	{
	public:
		PulseConnect(PulseConnectListener& listener, Common::Logger& logger);
		virtual ~PulseConnect(void);
		PulseConnect(const PulseConnect&) = delete;
		PulseConnect& operator=(const PulseConnect&) = delete;

		virtual void service(void);
		// One unit of received data in a buffer from allocateArray (the caller frees it).
		virtual int receiveBytes(unsigned char*& buffer, int& length) = 0;
		// One send call; length comes back as what is still unsent.
		virtual int sendBytes(const unsigned char* buffer, int& length);
		virtual int createSocket(void) = 0;
		virtual uint16_t getDefaultPort(void) const = 0;
		virtual bool checkConnected(void) = 0;

		// "host", "host:port" or a dotted IPv4 address with an optional port.
		bool PulseConnect_createConnection(const char* address);
		bool connectSocket(void);
		int sendPackage(const unsigned char* buffer, int length);
		void closeConnection(void);
		int getBytesOut(void) const { return bytesSent; }
		int getBytesIn(void) const { return bytesReceived; }
		int getLastError(void) const { return lastError; }
		int getSocketState(void) const { return socketState.load(std::memory_order_acquire); }
		int getSendState(void) const { return sendState; }
		int getSocket(void) const { return socketDescriptor; }

		void addReference(void);
		void release(void);

		// Resolver threads that have not finished yet, over all connections (a
		// program can wait for 0 before it exits).
		static int getRunningResolverCount(void);

	protected:
		// recv into the given space: 0 (received > 0 bytes), 32 (nothing yet), 540 (closed), -1
		int receiveInto(unsigned char* buffer, int capacity, int& received);
		void setSocketState(int state) { socketState.store(state, std::memory_order_release); }
		void closeSocket(void);

		PulseConnectListener& listener;
		Common::Logger& logger;
		int lastError = ConnectionError::NONE;
		int socketDescriptor = -1;

	private:
		static void resolve(void* self);
		static std::atomic<int> runningResolvers;

		std::atomic<int> socketState{SocketState::IDLE};
		int sendState = SendState::NONE;
		unsigned char* pendingBuffer = nullptr;
		int pendingCapacity = 0;
		int pendingLength = 0;
		int bytesSent = 0;
		int bytesReceived = 0;
		sockaddr_in socketAddress{};
		uint16_t port = 0;
		char* hostName = nullptr;
		std::atomic<uint8_t> referenceCount{1};
	};
}
