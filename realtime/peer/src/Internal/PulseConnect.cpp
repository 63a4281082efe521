/*
 * Drives one non-blocking IPv4 socket from address parsing to sending and receiving. A numeric
 * address is connected at once, while a host name goes to a resolver thread; after that, repeated
 * service() calls advance the state, report the outcome to the listener, flush unsent bytes and
 * read what has arrived. Only one package can be in progress: sendPackage keeps the unsent rest
 * and answers busy until service() has finished it. The atomic socket state is the handover point
 * between resolver and owner, and reference counting keeps the object alive while either side, or
 * a running callback, still needs it.
 */
#include "realtime/peer/src/Internal/PulseConnect.h"

#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Thread.h"
#include "realtime/peer/src/Internal/PulseConnectListener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;

	std::atomic<int> PulseConnect::runningResolvers{0};

	int PulseConnect::getRunningResolverCount(void)
	{
		// The resolver lowers this count as its last step, after giving up its reference, so
		// reading 0 here means no resolver still uses a connection.
		return runningResolvers.load(std::memory_order_acquire);
	}

	PulseConnect::PulseConnect(PulseConnectListener& connectListener, Common::Logger& peerLogger)
		: listener(connectListener)
		, logger(peerLogger)
	{
		socketAddress.sin_family = AF_INET;
	}

	PulseConnect::~PulseConnect(void)
	{
		closeSocket();
		MM::deallocateArray(pendingBuffer);
		MM::deallocateArray(hostName);
	}

	void PulseConnect::addReference(void)
	{
		// Relaxed order is enough because a caller must already hold a reference, so the object
		// cannot vanish during the increment.
		referenceCount.fetch_add(1, std::memory_order_relaxed);
	}

	void PulseConnect::release(void)
	{
		// fetch_sub returns the value before the decrement, so 1 marks the last holder. The
		// acquire-release order makes the writes of former holders visible before destruction.
		if(referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
			MM::deleteObject(this);
	}

	void PulseConnect::closeSocket(void)
	{
		if(socketDescriptor >= 0)
			::close(socketDescriptor);
		// The -1 makes a second call do nothing and lets connectSocket create a new socket.
		socketDescriptor = -1;
	}

	bool PulseConnect::PulseConnect_createConnection(const char* address)
	{
		// Set first so that each early return below leaves FAILED behind, which the next service()
		// turns into onConnect(-1).
		setSocketState(SocketState::FAILED);
		if(!address || !*address)
		{
			lastError = ConnectionError::BAD_ADDRESS;
			return false;
		}
		// The first colon ends the host, so IPv6 literals do not pass: "::1" has an empty host,
		// and "fe80::1" leaves ":1" as its port, which reads as 0.
		const char* colon = std::strchr(address, ':');
		if(colon == address)
		{
			lastError = ConnectionError::BAD_ADDRESS;
			return false;
		}
		std::size_t hostLength = colon ? static_cast<std::size_t>(colon - address) : std::strlen(address);
		if(colon)
		{
			// leading digits, as atoi reads them, kept in 16 bits
			port = static_cast<uint16_t>(std::atoi(colon + 1));
			// Catches "host:" and "host:abc", and also 65536, which becomes 0 in 16 bits.
			if(!port)
			{
				lastError = ConnectionError::BAD_ADDRESS;
				return false;
			}
		}
		else
			port = getDefaultPort();

		MM::deallocateArray(hostName);
		hostName = MM::allocateArray<char>(hostLength + 1);
		if(!hostName)
		{
			lastError = ConnectionError::OUT_OF_MEMORY;
			return false;
		}
		std::memcpy(hostName, address, hostLength);

		in_addr numeric{};
		// A dotted address needs no lookup, so it skips the thread and returns the result of
		// connectSocket directly.
		if(inet_pton(AF_INET, hostName, &numeric) == 1)
		{
			socketAddress.sin_addr = numeric;
			return connectSocket();
		}
		// State, reference and counter must be in place before the thread starts: the resolver
		// only replaces RESOLVING, and it gives back the reference and the count when it ends.
		setSocketState(SocketState::RESOLVING);
		addReference();
		runningResolvers.fetch_add(1, std::memory_order_acq_rel);
		if(!Common::startThread(&PulseConnect::resolve, this))
		{
			// No thread will run resolve(), so its count and reference are given back here.
			runningResolvers.fetch_sub(1, std::memory_order_acq_rel);
			setSocketState(SocketState::FAILED);
			lastError = ConnectionError::SOCKET;
			release();
			return false;
		}
		// True means only that the lookup has started; success or failure shows up later through
		// service().
		return true;
	}

	void PulseConnect::resolve(void* self)
	{
		PulseConnect* connection = static_cast<PulseConnect*>(self);
		addrinfo hints{};
		hints.ai_family = AF_INET;
		addrinfo* found = nullptr;
		int next = SocketState::FAILED;
		if(getaddrinfo(connection->hostName, nullptr, &hints, &found) == 0 && found && found->ai_addr
		   && found->ai_addr->sa_family == AF_INET)
		{
			// Only the address is taken from the result; connectSocket fills in the port. The
			// write comes before the release exchange below, so an owner that reads RESOLVED also
			// sees this address.
			connection->socketAddress.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
			next = SocketState::RESOLVED;
		}
		else
			connection->lastError = ConnectionError::SOCKET;
		if(found)
			freeaddrinfo(found);
		// A connection closed meanwhile stays closed.
		int expected = SocketState::RESOLVING;
		connection->socketState.compare_exchange_strong(expected, next, std::memory_order_release, std::memory_order_relaxed);
		// The pointer must not be used after this, as it may have been the last reference. The
		// counter is static and can still be lowered.
		connection->release();
		runningResolvers.fetch_sub(1, std::memory_order_acq_rel);
	}

	bool PulseConnect::connectSocket(void)
	{
		socketAddress.sin_port = htons(port);
		// An explicit port 0 was already rejected during parsing, so this covers a default port of
		// 0.
		if(!socketAddress.sin_port)
		{
			setSocketState(SocketState::FAILED);
			lastError = ConnectionError::BAD_ADDRESS;
			return false;
		}
		if(socketDescriptor < 0)
		{
			socketDescriptor = createSocket();
			if(socketDescriptor < 0)
			{
				setSocketState(SocketState::FAILED);
				lastError = ConnectionError::SOCKET;
				return false;
			}
		}
		int nonBlocking = 1;
		// Has to happen before connect, which could otherwise block the thread that calls
		// service().
		if(::ioctl(socketDescriptor, FIONBIO, &nonBlocking) != 0)
		{
			closeSocket();
			setSocketState(SocketState::FAILED);
			lastError = ConnectionError::SOCKET;
			return false;
		}
		// EINPROGRESS is the normal answer of a non-blocking stream connect. Even an immediate
		// success goes through CONNECTING, so onConnect is called from service() and not from
		// inside this call.
		if(::connect(socketDescriptor, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0
		   && errno != EAGAIN && errno != EINPROGRESS)
		{
			// Saved because close() may overwrite errno.
			const int failure = errno;
			closeSocket();
			setSocketState(SocketState::FAILED);
			lastError = (failure == ENETDOWN || failure == ENETUNREACH) ? ConnectionError::NETWORK : ConnectionError::SYSTEM;
			return false;
		}
		// Sends use MSG_NOSIGNAL, so a closed stream never raises SIGPIPE.
		setSocketState(SocketState::CONNECTING);
		lastError = ConnectionError::NONE;
		return true;
	}

	void PulseConnect::closeConnection(void)
	{
		if(getSocketState() == SocketState::IDLE)
			return;
		// Going to IDLE makes a running resolver's exchange fail and also cancels an onConnect(-1)
		// that service() has not delivered yet.
		setSocketState(SocketState::IDLE);
		closeSocket();
	}

	int PulseConnect::sendBytes(const unsigned char* buffer, int& length)
	{
		const ssize_t sent = ::send(socketDescriptor, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
		if(sent >= 0)
		{
			bytesSent += static_cast<int>(sent);
			// DONE does not mean everything went out: with length 1000 and 600 bytes accepted,
			// length comes back as 400.
			length -= static_cast<int>(sent);
			lastError = ConnectionError::NONE;
			return IoResult::DONE;
		}
		switch(errno)
		{
		// Where EWOULDBLOCK equals EAGAIN, a second label with the same value would not compile,
		// hence the guard. Length stays unchanged on BUSY.
		case EAGAIN:
#if EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK:
#endif
		case EINPROGRESS:
			lastError = ConnectionError::NONE;
			return IoResult::BUSY;
		case EMSGSIZE:
			lastError = ConnectionError::MESSAGE_TOO_LONG;
			break;
		case ENETDOWN:
		case ENETUNREACH:
			lastError = ConnectionError::NETWORK;
			break;
		case ECONNRESET:
		case ENOTCONN:
		case EPIPE: // how Linux reports a stream the other side has closed
			lastError = ConnectionError::CLOSED;
			break;
		default:
			lastError = ConnectionError::SYSTEM;
			break;
		}
		return IoResult::FAILED;
	}

	int PulseConnect::receiveInto(unsigned char* buffer, int capacity, int& received)
	{
		received = 0;
		const ssize_t n = ::recv(socketDescriptor, buffer, static_cast<std::size_t>(capacity), 0);
		if(n > 0)
		{
			received = static_cast<int>(n);
			bytesReceived += received;
			lastError = ConnectionError::NONE;
			return IoResult::DONE;
		}
		// On a stream, 0 means the other side has finished sending, which differs from "nothing
		// yet" (EAGAIN).
		if(n == 0)
		{
			lastError = ConnectionError::CLOSED;
			return IoResult::CLOSED;
		}
		switch(errno)
		{
		case EAGAIN:
#if EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK:
#endif
		case EINPROGRESS:
			lastError = ConnectionError::NONE;
			return IoResult::BUSY;
		case ENETDOWN:
		// A connected UDP socket can report a refused port here, on a later recv, rather than at
		// connect time.
		case ECONNREFUSED:
			lastError = ConnectionError::NETWORK;
			break;
		default:
			lastError = ConnectionError::SYSTEM;
			break;
		}
		return IoResult::FAILED;
	}

	int PulseConnect::sendPackage(const unsigned char* buffer, int length)
	{
		if(socketDescriptor < 0)
			return ConnectionError::NO_SOCKET;
		if(sendState == SendState::PENDING)
			return IoResult::BUSY;
		if(length <= 0)
			return IoResult::DONE;
		if(getSocketState() == SocketState::CONNECTING && !checkConnected())
		{
			// Nothing is sent or buffered and sendState stays as it was, so no onSendComplete
			// follows from this call.
			lastError = ConnectionError::CLOSED;
			return 1;
		}
		int left = length;
		const int result = sendBytes(buffer, left);
		if((result == IoResult::DONE && left == 0) || result == IoResult::FAILED)
		{
			// The listener is not called from here; the state makes the next service() in
			// CONNECTED deliver onSendComplete.
			sendState = result == IoResult::DONE ? SendState::SENT : SendState::SEND_ERROR;
			return result;
		}
		if(left > pendingCapacity)
		{
			unsigned char* grown = MM::allocateArray<unsigned char>(static_cast<std::size_t>(left));
			if(!grown)
			{
				lastError = ConnectionError::OUT_OF_MEMORY;
				sendState = SendState::SEND_ERROR;
				return IoResult::FAILED;
			}
			// The old buffer goes only after the new one exists, so a failed allocation leaves
			// pointer and capacity consistent. Its content is no longer needed, as nothing was
			// pending.
			MM::deallocateArray(pendingBuffer);
			pendingBuffer = grown;
			pendingCapacity = left;
		}
		// Copies just the unsent tail: for length 1000 with 600 sent, 400 bytes from offset 600.
		// On BUSY nothing was sent, so the whole package is copied. The caller may reuse its
		// buffer afterwards.
		std::memcpy(pendingBuffer, buffer + (length - left), static_cast<std::size_t>(left));
		pendingLength = left;
		sendState = SendState::PENDING;
		return 1;
	}

	void PulseConnect::service(void)
	{
		// A callback may make the peer drop this connection; stay alive until the end.
		addReference();
		switch(getSocketState())
		{
		case SocketState::IDLE:
		case SocketState::RESOLVING:
			break;
		case SocketState::RESOLVED:
			// The result can be ignored: a failure sets FAILED, and the next service() reports it.
			connectSocket();
			break;
		case SocketState::FAILED:
			// Leaving FAILED before the callback makes the failure reach the listener once, not on
			// each later call.
			setSocketState(SocketState::IDLE);
			if(lastError == ConnectionError::NONE)
				lastError = ConnectionError::SYSTEM;
			listener.onConnect(-1);
			break;
		case SocketState::CONNECTING:
			if(!checkConnected())
				break;
			setSocketState(SocketState::CONNECTED);
			listener.onConnect(0);
			// The listener may have closed the connection inside onConnect; the socket must not be
			// used then.
			if(getSocketState() != SocketState::CONNECTED)
				break;
			[[fallthrough]];
		case SocketState::CONNECTED:
		{
			switch(sendState)
			{
			case SendState::NONE:
				break;
			case SendState::PENDING:
			{
				int left = pendingLength;
				const int result = sendBytes(pendingBuffer, left);
				if(result == IoResult::DONE && left > 0)
				{
					// Source and target can overlap, so memcpy would not do. With 400 pending and
					// 150 sent, bytes 150 to 399 move to the front.
					std::memmove(pendingBuffer, pendingBuffer + (pendingLength - left), static_cast<std::size_t>(left));
					pendingLength = left;
				}
				else if(result != IoResult::BUSY)
				{
					// Reached when all is sent or the send failed. State is cleared before the
					// callback so that it may queue the next package; lastError is 0 after
					// success, so one call serves both outcomes.
					pendingLength = 0;
					sendState = SendState::NONE;
					listener.onSendComplete(lastError);
				}
				break;
			}
			case SendState::SENT:
				sendState = SendState::NONE;
				lastError = ConnectionError::NONE;
				listener.onSendComplete(0);
				break;
			case SendState::SEND_ERROR:
				sendState = SendState::NONE;
				if(lastError == ConnectionError::NONE)
					lastError = ConnectionError::SYSTEM;
				listener.onSendComplete(lastError);
				break;
			default:
				assert(!"unknown send state");
				break;
			}
			// Reads until nothing is left, checking the state each time because a callback may
			// close the connection. FAILED (4) lies between RESOLVED (2) and CONNECTED (5) and so
			// needs its own test.
			while(getSocketState() >= SocketState::RESOLVED && getSocketState() != SocketState::FAILED)
			{
				unsigned char* buffer = nullptr;
				int length = 0;
				const int result = receiveBytes(buffer, length);
				if(result == IoResult::BUSY)
				{
					MM::deallocateArray(buffer);
					break;
				}
				// Closure and errors are passed on too, and then the loop ends. The state is not
				// changed here, so the listener has to close the connection. The buffer is freed
				// right after the call; data to be kept must be copied.
				listener.onReceiveData(buffer, length, result);
				MM::deallocateArray(buffer);
				if(result != IoResult::DONE)
					break;
			}
			break;
		}
		default:
			assert(!"unknown socket state");
			break;
		}
		// May destroy the object, so no member can be touched after this line.
		release();
	}
}
