/*
 * Frames operations for TCP, queues them until sendOutgoingCommands hands them to the socket
 * layer, and queues received messages until dispatchIncomingCommands takes them out one per call.
 * Connecting runs from startConnection through onConnect, which queues the init frame, to
 * initCallback, which moves the state to CONNECTED. isSendingCommand holds back
 * sendOutgoingCommands and sendAcksOnly while a package is under way. Pings skip the queue; their
 * replies supply round trip and server time, and a silence longer than the timeout ends the
 * connection.
 */
#include "realtime/peer/src/Internal/TPeer.h"

#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/MessageType.h"
#include "realtime/peer/src/Internal/PulseConnect.h"
#include "realtime/peer/src/Internal/TConnect.h"
#include "realtime/peer/src/Internal/WireBytes.h"
#include "realtime/peer/src/PulseListener.h"
#include "realtime/peer/src/StatusCode.h"

#include <cstring>

// Uses the member named logger, so it works only inside methods that can reach one.
#define TPEER_LOG(level, ...) logger.log(level, "peer/src/Internal/TPeer", __FUNCTION__, true, __LINE__, __VA_ARGS__)

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;
	using Common::LogLevel::Debug;
	using Common::LogLevel::Error;
	using Common::LogLevel::Info;
	using Common::LogLevel::Warning;

	TPeer::Operation::Operation(const unsigned char* bytes, int size)
	{
		copy(bytes, size);
	}

	TPeer::Operation::Operation(const Operation& other) : Common::Base(other)
	{
		copy(other.data, other.length);
	}

	TPeer::Operation& TPeer::Operation::operator=(const Operation& other)
	{
		// Without this test a self-assignment would free the buffer it is about to copy.
		if(this != &other)
		{
			MM::deallocateArray(data);
			// copy returns early on empty input or a failed allocation, so the freed pointer must
			// be cleared before it runs.
			data = nullptr;
			length = 0;
			copy(other.data, other.length);
		}
		return *this;
	}

	TPeer::Operation::~Operation(void)
	{
		MM::deallocateArray(data);
	}

	// Expects data to be null and length 0 on entry. Null or empty input and a failed allocation
	// leave them so, without an error; whoever needs the bytes has to test getData.
	void TPeer::Operation::copy(const unsigned char* bytes, int size)
	{
		if(!bytes || size <= 0)
			return;
		data = MM::allocateArray<unsigned char>(static_cast<std::size_t>(size));
		if(!data)
			return;
		std::memcpy(data, bytes, static_cast<std::size_t>(size));
		length = size;
	}

	Common::JString& TPeer::Operation::appendText(Common::JString& out, bool) const
	{
		out += L"{TPeerOperation. Size=";
		out += length;
		return out += L"}";
	}

	TPeer::TPeer(PulseListener& peerListener, Common::Logger& peerLogger)
		: PeerBase(peerListener, peerLogger, 0)
	{
	}

	TPeer::~TPeer(void)
	{
		TPEER_LOG(Debug, L"");
	}

	// The new socket layer gets this peer to report to. It is installed before connecting starts;
	// a failed allocation gives false.
	bool TPeer::startConnection(const char* address)
	{
		TPEER_LOG(Debug, L"");
		TConnect* socketLayer = MM::newObject<TConnect>(*this, logger);
		replaceConnection(socketLayer);
		return socketLayer && socketLayer->PulseConnect_createConnection(address);
	}

	void TPeer::cleanup(void)
	{
		TPEER_LOG(Debug, L"");
		clearAllQueues();
		PeerBase::cleanup();
	}

	void TPeer::clearAllQueues(void)
	{
		outgoingOperations.removeAllElements();
		incomingOperations.removeAllElements();
	}

	// The init frame is only queued here. CONNECTING is enough for sendOutgoingCommands to pass it
	// on, while idle pings wait for CONNECTED.
	void TPeer::onConnect(int error)
	{
		TPEER_LOG(Debug, L"");
		if(error)
		{
			statusChanged(StatusCode::CONNECT_FAILED);
			return;
		}
		sendInitMessage();
		connectionState = ConnectionState::CONNECTING;
	}

	void TPeer::sendInitMessage(void)
	{
		// The bytes after the magic start as zero; send writes the length into its own copy, so
		// this stack array may go out of scope afterwards.
		unsigned char frame[INIT_FRAME_LENGTH] = {FRAME_MAGIC};
		std::memcpy(frame + FRAME_HEADER_LENGTH, initRequest, INIT_REQUEST_LENGTH);
		send(0, frame, INIT_FRAME_LENGTH, 0);
		if(trafficStatsEnabled)
			trafficStatsOutgoing.countControlCommand(INIT_FRAME_LENGTH);
	}

	void TPeer::initCallback(void)
	{
		// Only a peer still CONNECTING is promoted, so a callback in another state, such as
		// DISCONNECTING, does not turn it into a connected one.
		if(connectionState == ConnectionState::CONNECTING)
			connectionState = ConnectionState::CONNECTED;
		PeerBase::initCallback();
	}

	// Leaves room for the frame header before the serialized message: 20 bytes of message give a
	// buffer of 27. Only the magic is filled in here; send writes bytes 1 to 6. On success the
	// caller owns the buffer, on failure it is null with length 0.
	bool TPeer::serializeOperation(const OperationRequest& operationRequest, unsigned char*& buffer, int& length, bool encrypt, uint8_t messageType)
	{
		unsigned char* message = nullptr;
		int messageLength = 0;
		buffer = nullptr;
		length = 0;
		if(!PeerBase::serializeOperation(operationRequest, message, messageLength, encrypt, messageType))
		{
			byteCountLastOperation = 0;
			return false;
		}
		buffer = MM::allocateArray<unsigned char>(static_cast<std::size_t>(messageLength) + FRAME_HEADER_LENGTH);
		if(!buffer)
		{
			MM::deallocateArray(message);
			byteCountLastOperation = 0;
			return false;
		}
		buffer[0] = FRAME_MAGIC;
		std::memcpy(buffer + FRAME_HEADER_LENGTH, message, static_cast<std::size_t>(messageLength));
		MM::deallocateArray(message);
		length = messageLength + FRAME_HEADER_LENGTH;
		byteCountLastOperation = length;
		if(trafficStatsEnabled)
		{
			trafficStatsOutgoing.countReliableCommand(length);
			trafficStatsGameLevel.countOperation(length);
		}
		return true;
	}

	// The frame must already begin with its seven header bytes, since 1 to 6 are overwritten. That
	// happens in a copy, so the caller's buffer stays unchanged and remains the caller's. A length
	// of 27 goes out as 00 00 00 1B, header included.
	bool TPeer::send(uint8_t commandType, const unsigned char* frame, int length, uint8_t)
	{
		TPEER_LOG(Debug, L"cType: %d payloadSize: %d", commandType, length);
		if(!frame || length <= 0)
			return false;
		Operation operation(frame, length);
		unsigned char* bytes = const_cast<unsigned char*>(operation.getData());
		if(!bytes)
			return false;
		// The channel and the reliability never reach the wire.
		write32(bytes + 1, static_cast<uint32_t>(length));
		bytes[5] = 0;
		bytes[6] = 1;
		outgoingOperations.addElement(operation);
		// Equality rather than "at least" gives one warning as the queue grows through the
		// threshold, not one for each further message.
		if(static_cast<int>(outgoingOperations.getSize()) == warningThresholdOutgoingReliable)
			statusChanged(StatusCode::RELIABLE_OUT_QUEUE_WARNING);
		return true;
	}

	// Returns false on every path, even when part of the queue has to wait for a later call.
	bool TPeer::sendOutgoingCommands(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.sendOutgoingCommandsCalled(static_cast<int>(clock()));
		if(connectionState == ConnectionState::DISCONNECTED || isSendingCommand)
			return false;
		const uint32_t now = clock();
		// Pings only when nothing is queued, as queued messages are traffic themselves. An elapsed
		// time equal to the interval is not enough.
		if(connectionState == ConnectionState::CONNECTED && !outgoingOperations.getSize() && pingIntervalMs > 0
		   && elapsed(now, lastSendTime) > pingIntervalMs)
		{
			TPEER_LOG(Debug, L"adding PING");
			sendPing();
			lastSendTime = now;
		}
		if(outgoingOperations.getSize() && connection)
		{
			// Raised before the first sendPackage, so it is already set if a completion is
			// reported from inside that call.
			isSendingCommand = true;
			lastSendTime = now;
			unsigned int handed = 0;
			for(; handed < outgoingOperations.getSize(); ++handed)
			{
				const Operation& operation = outgoingOperations[handed];
				const int result = connection->sendPackage(operation.getData(), operation.getLength());
				// These two results leave the operation queued for a later call. Any other result,
				// a failure included, counts as handed over, and the operation is not tried again.
				if(result == IoResult::BUSY || result == ConnectionError::NO_SOCKET)
					break;
			}
			if(handed == 0 && connection->getSendState() == SendState::NONE)
				isSendingCommand = false; // nothing was taken, so no completion will come
			if(trafficStatsEnabled)
			{
				trafficStatsOutgoing.addPackages(static_cast<int>(handed));
				trafficStatsOutgoing.addCommandsInPackages(static_cast<int>(handed));
			}
			// With five queued and the third refused, handed is 2: the first two go and the third
			// becomes the new front, which keeps the order.
			if(handed == outgoingOperations.getSize())
				outgoingOperations.removeAllElements();
			else
				for(unsigned int i = 0; i < handed; ++i)
					outgoingOperations.removeElementAt(0);
		}
		return false;
	}

	// Writes the magic and the current clock straight to the socket layer, past the queue. The
	// flag is taken back if the package was refused and no send is pending, since it would
	// otherwise block later sends.
	void TPeer::sendPing(void)
	{
		if(!connection)
			return;
		unsigned char ping[PING_LENGTH] = {PING_MAGIC};
		write32(ping + 1, clock());
		isSendingCommand = true;
		const int result = connection->sendPackage(ping, PING_LENGTH);
		if((result == IoResult::BUSY || result == ConnectionError::NO_SOCKET) && connection->getSendState() == SendState::NONE)
			isSendingCommand = false;
		if(trafficStatsEnabled)
			trafficStatsOutgoing.countControlCommand(PING_LENGTH);
	}

	// Sends at most a ping and leaves queued operations where they are. Unlike
	// sendOutgoingCommands it pings even when the queue is not empty.
	bool TPeer::sendAcksOnly(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.sendOutgoingCommandsCalled(static_cast<int>(clock()));
		if(connectionState == ConnectionState::DISCONNECTED || isSendingCommand)
			return false;
		const uint32_t now = clock();
		if(connectionState == ConnectionState::CONNECTED && pingIntervalMs > 0 && elapsed(now, lastSendTime) > pingIntervalMs)
		{
			TPEER_LOG(Debug, L"adding PING");
			sendPing();
			lastSendTime = now;
		}
		return false;
	}

	void TPeer::serviceBasic(void)
	{
		PeerBase::serviceBasic();
		const uint32_t now = clock();
		// Silence counts only while CONNECTED, so a slow connect is not timed out here. With a
		// ping interval of 2000 and a timeout of 10000, a silence of 3000 sends a ping and one of
		// 10001 disconnects.
		const int silence = connectionState == ConnectionState::CONNECTED ? elapsed(now, lastReceiveMark) : 0;
		if(silence > disconnectTimeoutMs)
		{
			TPEER_LOG(Info, L"disconnect due to a timeout - time: %d   time of last receive: %d", now, lastReceiveMark);
			connectionState = ConnectionState::TIMING_OUT;
			statusChanged(StatusCode::TIMED_OUT);
			onDisconnected();
		}
		else if(silence > pingIntervalMs)
			sendPing();
	}

	// Sorts input by its first byte: messages are copied into the queue for a later dispatch,
	// while ping replies are handled at once.
	void TPeer::onReceiveData(const unsigned char* bytes, int length, int error)
	{
		TPEER_LOG(Debug, L"length = %d, error = %d", length, error);
		if(error)
		{
			statusChanged(StatusCode::RECEIVE_FAILED);
			return;
		}
		if(!bytes || !length)
			return;
		timestampOfLastReceive = clock();
		if(trafficStatsEnabled)
		{
			trafficStatsIncoming.addPackages(1);
			trafficStatsIncoming.addCommandsInPackages(1);
			trafficStatsIncoming.countReliableCommand(length);
		}
		if(bytes[0] == MessageType::MAGIC)
		{
			incomingOperations.addElement(Operation(bytes, length));
			if(static_cast<int>(incomingOperations.getSize()) == warningThresholdIncomingReliable)
				statusChanged(StatusCode::RELIABLE_IN_QUEUE_WARNING);
		}
		else if(bytes[0] == PING_MAGIC)
		{
			onPingResponse(bytes, length);
			if(trafficStatsEnabled)
				trafficStatsIncoming.countControlCommand(PING_REPLY_LENGTH);
		}
		else
			TPEER_LOG(Error, L"Magic number should be 0xF0 or 0xF3, but it is: 0x%X", bytes[0]);
		// Restarts the silence measured in serviceBasic. Unknown first bytes count as a sign of
		// life too; errors and empty input returned earlier and do not.
		lastReceiveMark = clock();
	}

	void TPeer::onPingResponse(const unsigned char* reply, int length)
	{
		if(length < PING_REPLY_LENGTH)
			return;
		const uint32_t now = clock();
		// Bytes 5 to 8 are read as the clock value the ping was sent with: sent at 5000 and
		// answered at 5080 gives a sample of 80.
		const int sample = elapsed(now, read32(reply + 5));
		// Until a server time is known, the sample replaces the round trip time before the update,
		// so the average starts from a measured value.
		if(!serverTimeOffsetAvailable)
			roundTripTime = sample;
		updateRoundTripTimeAndVariance(sample);
		if(!serverTimeOffsetAvailable)
			takeServerTime(read32(reply + 1), sample, now);
	}

	// Handles one message per call. False can mean an empty queue or come from
	// deserializeOperation.
	bool TPeer::dispatchIncomingCommands(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.dispatchIncomingCommandsCalled(static_cast<int>(clock()));
		if(!incomingOperations.getSize())
			return false;
		// Taken out before the listener runs: it may end the connection.
		const Operation message = incomingOperations[0];
		incomingOperations.removeElementAt(0);
		byteCountCurrentDispatch = message.getLength();
		return deserializeOperation(message.getData(), message.getLength());
	}

	// Needs no command of its own, because a ping reply carries the server time. When disconnected
	// or disconnecting, the listener gets SEND_FAILED and no ping goes out.
	void TPeer::fetchServerTimestamp(void)
	{
		if(connectionState == ConnectionState::DISCONNECTED || connectionState == ConnectionState::DISCONNECTING)
		{
			TPEER_LOG(Warning, L"called in a disconnected state. Pulse can't fetch the servertime while disconnected and will ignore this call. Please repeat it, when you are connected.");
			statusChanged(StatusCode::SEND_FAILED);
			return;
		}
		sendPing();
	}

	void TPeer::disconnect(void)
	{
		TPEER_LOG(Debug, L"");
		if(connectionState == ConnectionState::DISCONNECTED || connectionState == ConnectionState::DISCONNECTING)
			return;
		// Messages not yet sent or dispatched are dropped, not flushed.
		clearAllQueues();
		stopConnection();
		statusChanged(StatusCode::DISCONNECTED);
	}

	int TPeer::getQueuedIncomingReliableCount(void) const
	{
		return static_cast<int>(incomingOperations.getSize());
	}

	// Equals the reliable count, as this transport keeps a single incoming queue.
	int TPeer::getQueuedIncomingCount(void) const
	{
		return static_cast<int>(incomingOperations.getSize());
	}

	// Includes a waiting init frame but no pings, which are never queued.
	int TPeer::getQueuedOutgoingCount(void) const
	{
		return static_cast<int>(outgoingOperations.getSize());
	}
}
