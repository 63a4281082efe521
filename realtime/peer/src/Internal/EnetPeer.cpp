/*
 * Runs a reliable protocol over UDP: numbering, acknowledgement, resending, fragmentation and
 * ordered delivery. Outgoing commands wait in channel queues until sendOutgoingCommands packs them
 * into a datagram; reliable ones then stay in sentReliableCommands until an acknowledgement
 * removes them or checkTimeouts queues them again. onReceiveData checks and parses a datagram,
 * executes its commands and files messages in the channels, from which dispatchIncomingCommands
 * delivers at most one per call. reset has to allocate the channels before anything can be queued.
 * Listener callbacks may end or restart the connection, so code that continues after them compares
 * connectionGeneration.
 */
#include "realtime/peer/src/Internal/EnetPeer.h"

#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/Crc32.h"
#include "realtime/peer/src/Internal/EnetConnect.h"
#include "realtime/peer/src/Internal/PulseConnect.h"
#include "realtime/peer/src/Internal/WireBytes.h"
#include "realtime/peer/src/PulseListener.h"
#include "realtime/peer/src/StatusCode.h"

#include <cstring>

// A macro, so that the logged function name and line are those of the calling place. It expects a
// logger in scope.
#define ENET_LOG(level, ...) logger.log(level, "peer/src/Internal/EnetPeer", __FUNCTION__, true, __LINE__, __VA_ARGS__)

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;
	using namespace CommandType;
	using Common::LogLevel::Debug;
	using Common::LogLevel::Error;
	using Common::LogLevel::Info;
	using Common::LogLevel::Warning;

	namespace
	{
		constexpr uint32_t MAX_FRAGMENT_COUNT = 65535;

		// Adds up a count over the user channels only; the control channel at index channelCount
		// is left out. Returns -1 when no channels are allocated, which callers can tell apart
		// from empty queues.
		template<typename Count>
		int sumOverChannels(const EnetChannel* channels, int channelCount, Count count)
		{
			if(!channels)
				return -1;
			int total = 0;
			for(int i = 0; i < channelCount; ++i)
				total += static_cast<int>(count(channels[i]));
			return total;
		}
	}

	EnetPeer::EnetPeer(PulseListener& peerListener, Common::Logger& peerLogger)
		: PeerBase(peerListener, peerLogger, HEADER_LENGTH)
	{
	}

	EnetPeer::~EnetPeer(void)
	{
		ENET_LOG(Debug, L"");
		// A destructor reaches only this class's version of a virtual method, and the qualified
		// name makes that visible.
		EnetPeer::cleanup();
	}

	// Maps a wire channel number to an array index. With channelCount 2, channels 0 and 1 map to
	// themselves, both 2 and 255 map to the control slot 2, and 3 gives -1.
	int EnetPeer::channelIndex(uint8_t channelNumber) const
	{
		if(channelNumber == EnetCommand::CHANNEL_INTERNAL || channelNumber == channelCount)
			return channelCount;
		return channelNumber < channelCount ? channelNumber : -1;
	}

	const EnetChannel* EnetPeer::getChannel(uint8_t channelNumber) const
	{
		const int index = channelIndex(channelNumber);
		return channels && index >= 0 ? &channels[index] : nullptr;
	}

	void EnetPeer::reset(void)
	{
		ENET_LOG(Debug, L"");
		PeerBase::reset();
		// One entry more than the user channels: the last holds the control commands and is
		// numbered 255. If the allocation fails, channels is null, which the queueing and
		// dispatching methods test for.
		channels = MM::allocateArray<EnetChannel>(static_cast<std::size_t>(channelCount) + 1);
		if(channels)
			for(int i = 0; i <= channelCount; ++i)
				channels[i].channelNumber = static_cast<uint8_t>(i == channelCount ? EnetCommand::CHANNEL_INTERNAL : i);
		resentReliableCount = 0;
		timeInt = 0;
		timeoutInt = 0;
		// Loops that hold references into the old channel array see the changed value and stop.
		++connectionGeneration;
	}

	// Each pointer is nulled after its buffer is freed, so the destructor can run this again after
	// an earlier cleanup.
	void EnetPeer::cleanup(void)
	{
		ENET_LOG(Debug, L"");
		MM::deallocateArray(datagramBuffer);
		datagramBuffer = nullptr;
		MM::deallocateArray(channels);
		channels = nullptr;
		outgoingAcknowledgements.removeAllElements();
		sentReliableCommands.removeAllElements();
		PeerBase::cleanup();
	}

	// Covers the control channel too, hence the inclusive bound. The channel array and its
	// sequence counters stay.
	void EnetPeer::clearAllQueues(void)
	{
		ENET_LOG(Debug, L"");
		outgoingAcknowledgements.removeAllElements();
		sentReliableCommands.removeAllElements();
		if(channels)
			for(int i = 0; i <= channelCount; ++i)
				channels[i].clear();
	}

	// Drops all user traffic and acknowledgements but keeps the control channel's reliable
	// commands, both queued and sent, so that the sequence there has no gap before a disconnect.
	void EnetPeer::dropQueuesButControlCommands(void)
	{
		outgoingAcknowledgements.removeAllElements();
		// Runs backwards because a removal shifts the later entries, which have been visited
		// already.
		for(unsigned int i = sentReliableCommands.getSize(); i-- > 0;)
			if(channelIndex(sentReliableCommands[i].commandChannelID) != channelCount)
				sentReliableCommands.removeElementAt(i);
		if(!channels)
			return;
		for(int i = 0; i < channelCount; ++i)
			channels[i].clear();
		// The outgoing reliable queue is the one deliberately left out here.
		channels[channelCount].incomingReliableCommands.removeAllElements();
		channels[channelCount].incomingUnreliableCommands.removeAllElements();
		channels[channelCount].outgoingUnreliableCommands.removeAllElements();
	}

	bool EnetPeer::startConnection(const char* address)
	{
		ENET_LOG(Debug, L"");
		EnetConnect* socketLayer = MM::newObject<EnetConnect>(*this, logger);
		replaceConnection(socketLayer);
		return socketLayer && socketLayer->PulseConnect_createConnection(address);
	}

	// Called when opening the socket has finished. The protocol handshake starts here: the connect
	// command is only queued, leaves with the next sendOutgoingCommands, and the server's
	// CT_VERIFYCONNECT then moves the state on to CONNECTED.
	void EnetPeer::onConnect(int error)
	{
		ENET_LOG(Debug, L"");
		if(error)
		{
			statusChanged(StatusCode::CONNECT_FAILED);
			return;
		}
		EnetCommand connectCommand(connectionState, CT_CONNECT, nullptr, 0);
		queueOutgoingReliableCommand(connectCommand);
		if(trafficStatsEnabled)
			trafficStatsOutgoing.countControlCommand(static_cast<int>(connectCommand.commandLength));
		connectionState = ConnectionState::CONNECTING;
	}

	// Queues a message; nothing goes out before the next sendOutgoingCommands. A payload above the
	// fragment size travels as reliable fragments, whatever command type was asked for.
	bool EnetPeer::send(uint8_t commandType, const unsigned char* payload, int length, uint8_t channelId)
	{
		ENET_LOG(Debug, L"");
		byteCountLastOperation = 0;
		if(sendInFragments(payload, length, channelId))
			return true;
		EnetCommand command(connectionState, commandType, payload, length);
		command.commandChannelID = channelId;
		byteCountLastOperation = static_cast<int>(command.commandLength);
		if(command.isReliable())
			queueOutgoingReliableCommand(command);
		else
			queueOutgoingUnreliableCommand(command);
		if(trafficStatsEnabled)
		{
			if(commandType == CT_SENDRELIABLE)
				trafficStatsOutgoing.countReliableCommand(byteCountLastOperation);
			else if(commandType == CT_SENDUNRELIABLE)
				trafficStatsOutgoing.countUnreliableCommand(byteCountLastOperation);
			else
				trafficStatsOutgoing.countControlCommand(byteCountLastOperation);
			if(commandType == CT_SENDRELIABLE || commandType == CT_SENDUNRELIABLE)
				trafficStatsGameLevel.countOperation(byteCountLastOperation);
		}
		return true;
	}

	// Returns false when the payload fits a single command, which the caller then has to queue.
	// True means the message has been dealt with here, including the case where the channel is
	// unavailable and only an error is logged.
	bool EnetPeer::sendInFragments(const unsigned char* payload, int length, uint8_t channelId)
	{
		const int size = fragmentSize();
		if(!payload || length <= size)
			return false;
		// Rounds up: 2500 bytes at a size of 1000 give (2500 + 999) / 1000 = 3 fragments, with
		// 1000, 1000 and 500 bytes.
		const int count = (length + size - 1) / size;
		ENET_LOG(Debug, L"payload will be sent in %d fragments", count);
		const int index = channelIndex(channelId);
		if(!channels || index < 0)
		{
			ENET_LOG(Error, L"channels are NULL");
			return true;
		}
		// The number the first fragment is about to receive, because queueing increments the
		// counter before use. Fragment i must get start + i, so the loop relies on no other
		// command taking a number from this channel in between.
		const uint32_t start = channels[index].outgoingReliableSequenceNumber + 1;
		for(int i = 0; i < count; ++i)
		{
			const int offset = i * size;
			const int partLength = length - offset < size ? length - offset : size;
			EnetCommand fragment(connectionState, CT_SENDFRAGMENT, payload + offset, partLength);
			fragment.startSequenceNumber = start;
			fragment.fragmentCount = static_cast<uint32_t>(count);
			fragment.fragmentNumber = static_cast<uint32_t>(i);
			fragment.totalLength = static_cast<uint32_t>(length);
			fragment.fragmentOffset = static_cast<uint32_t>(offset);
			fragment.commandChannelID = channelId;
			byteCountLastOperation += static_cast<int>(fragment.commandLength);
			queueOutgoingReliableCommand(fragment);
			if(trafficStatsEnabled)
			{
				trafficStatsOutgoing.countFragmentCommand(static_cast<int>(fragment.commandLength));
				trafficStatsGameLevel.countOperation(static_cast<int>(fragment.commandLength));
			}
		}
		return true;
	}

	void EnetPeer::queueOutgoingReliableCommand(EnetCommand& command)
	{
		ENET_LOG(Debug, L"");
		const int index = channelIndex(command.commandChannelID);
		if(!channels || index < 0)
		{
			ENET_LOG(Error, L"channels are NULL");
			return;
		}
		EnetChannel& channel = channels[index];
		// Zero means not yet numbered. A resent command arrives with its old number and keeps it,
		// so the receiver can recognise a duplicate and the acknowledgement still matches. The
		// first number given out is 1.
		if(command.reliableSequenceNumber == 0)
			command.reliableSequenceNumber = ++channel.outgoingReliableSequenceNumber;
		channel.outgoingReliableCommands.addElement(command);
		// Tests for equality, so the warning comes when the queue reaches the threshold and not
		// again for every command beyond it. The other queue warnings work the same way.
		if(static_cast<int>(channel.outgoingReliableCommands.getSize()) == warningThresholdOutgoingReliable)
		{
			ENET_LOG(Warning, L"WARNING! There are %d outgoing messages waiting in the local sendQueue (PulsePeer reliable commands)!", channel.outgoingReliableCommands.getSize());
			statusChanged(StatusCode::RELIABLE_OUT_QUEUE_WARNING);
		}
	}

	void EnetPeer::queueOutgoingUnreliableCommand(EnetCommand& command)
	{
		ENET_LOG(Debug, L"");
		if(!channels)
		{
			ENET_LOG(Error, L"channels are NULL");
			return;
		}
		// Unreliable commands of every user channel are numbered and queued in
		// channel 0; their header keeps their own channel.
		EnetChannel& channel = channels[command.commandChannelID == EnetCommand::CHANNEL_INTERNAL ? channelCount : 0];
		// Takes no reliable number of its own but carries the latest one of the queue it joins,
		// which ties it to the reliable commands numbered before it.
		command.reliableSequenceNumber = channel.outgoingReliableSequenceNumber;
		// Incremented before use, so numbers start at 1; a receiving channel starts at 0 and drops
		// anything not above its last number.
		command.unreliableSequenceNumber = ++channel.outgoingUnreliableSequenceNumber;
		channel.outgoingUnreliableCommands.addElement(command);
		if(static_cast<int>(channel.outgoingUnreliableCommands.getSize()) == warningThresholdOutgoingUnreliable)
		{
			ENET_LOG(Warning, L"WARNING! There are %d outgoing messages waiting in the local sendQueue (PulsePeer unreliable commands)!", channel.outgoingUnreliableCommands.getSize());
			statusChanged(StatusCode::UNRELIABLE_OUT_QUEUE_WARNING);
		}
	}

	// Acknowledgements of all channels share one queue, which is written first into each datagram.
	void EnetPeer::queueOutgoingAcknowledgement(const EnetCommand& command)
	{
		outgoingAcknowledgements.addElement(command);
		if(static_cast<int>(outgoingAcknowledgements.getSize()) == warningThresholdAcknowledgements)
		{
			ENET_LOG(Warning, L"WARNING! There are %d outgoing acknowledgements waiting in the queue!", outgoingAcknowledgements.getSize());
			statusChanged(StatusCode::ACK_QUEUE_WARNING);
		}
	}

	void EnetPeer::queueSentReliableCommand(const EnetCommand& command)
	{
		sentReliableCommands.addElement(command);
		if(static_cast<int>(sentReliableCommands.getSize()) == warningThresholdSentReliable)
		{
			ENET_LOG(Warning, L"WARNING! There are %d sent reliable messages waiting for their acknowledgement!", sentReliableCommands.getSize());
			statusChanged(StatusCode::SENT_QUEUE_WARNING);
		}
	}

	// Starts an empty datagram. The buffer is allocated on first use and kept until cleanup; if
	// that fails it stays null and the senders give up. Only the space for the header is reserved,
	// since the command count and checksum are known at the end.
	void EnetPeer::beginDatagram(void)
	{
		if(!datagramBuffer)
			datagramBuffer = MM::allocateArray<unsigned char>(DATAGRAM_SIZE);
		bufferUsed = crcEnabled ? CRC_HEADER_LENGTH : HEADER_LENGTH;
		commandsInDatagram = 0;
		timeInt = clock() - timeBase;
	}

	// Moves commands from the front of a queue into the datagram until it is full and returns how
	// many are left. Reliable commands are copied to the sent list; others are forgotten once
	// written.
	int EnetPeer::serializeToBuffer(Common::JVector<EnetCommand>& commands)
	{
		if(!datagramBuffer)
			return static_cast<int>(commands.getSize());
		unsigned int taken = 0;
		for(; taken < commands.getSize(); ++taken)
		{
			EnetCommand& command = commands[taken];
			const int size = command.serializedLength();
			// The comparison keeps the datagram below DATAGRAM_SIZE. The count has its own limit
			// because the header stores it in one byte.
			if(bufferUsed + size >= DATAGRAM_SIZE || commandsInDatagram == 255)
			{
				ENET_LOG(Debug, L"udp package is full. Commands in Package: %d . Commands left in queue: %d", commandsInDatagram, commands.getSize() - taken);
				break;
			}
			command.serializeCommand(datagramBuffer + bufferUsed);
			++commandsInDatagram;
			bufferUsed += size;
			if(command.isReliable())
			{
				command.commandSentTime = timeInt;
				++command.commandSentCount;
				// A timeout of 0 marks the first transmission. A round trip of 200 with variance
				// 25 gives 200 + 4 * 25 = 300, and resends then wait 600, 1200 and so on. The
				// lower bound of 1 keeps 0 reserved for commands never sent, and the upper bound
				// stops the doubling while the value still fits a signed int.
				if(command.roundTripTimeout == 0)
				{
					command.commandFirstSentTime = timeInt;
					const int64_t timeout = static_cast<int64_t>(roundTripTime) + 4 * static_cast<int64_t>(roundTripTimeVariance);
					command.roundTripTimeout = static_cast<uint32_t>(timeout > 1 ? (timeout < 0x3FFFFFFF ? timeout : 0x3FFFFFFF) : 1);
				}
				else if(command.roundTripTimeout < 0x3FFFFFFF)
					command.roundTripTimeout *= 2;
				// The first command in an empty sent list sets the deadline that checkTimeouts
				// looks at; removeSentReliableCommand renews it afterwards.
				if(!sentReliableCommands.getSize())
					timeoutInt = timeInt + command.roundTripTimeout;
				queueSentReliableCommand(command);
			}
		}
		// Removal waits until the loop is over, so that its index stays valid; only the written
		// commands at the front go.
		if(taken == commands.getSize())
			commands.removeAllElements();
		else
			for(unsigned int i = 0; i < taken; ++i)
				commands.removeElementAt(0);
		return static_cast<int>(commands.getSize());
	}

	// Checks sent commands for total age first, then for their own timeout, and resends at most
	// one per call. False means the connection was given up, and the caller must not continue with
	// its datagram.
	bool EnetPeer::checkTimeouts(void)
	{
		for(unsigned int i = 0; i < sentReliableCommands.getSize(); ++i)
		{
			const EnetCommand& command = sentReliableCommands[i];
			if(elapsed(timeInt, command.commandFirstSentTime) > disconnectTimeoutMs)
			{
				ENET_LOG(Info, L"disconnect due to retry timeout (max retry time) time: %d   originalSentTime: %d", timeInt, command.commandFirstSentTime);
				// The state is set first because disconnect uses it to build an unsequenced
				// command marked as a timeout. In this state disconnect also empties the sent list
				// before sending, so its own sendOutgoingCommands does not enter this method
				// again.
				connectionState = ConnectionState::TIMING_OUT;
				statusChanged(StatusCode::TIMED_OUT);
				disconnect();
				return false;
			}
		}
		// Before the current deadline no resend is due, and the second walk through the list is
		// saved.
		if(elapsed(timeInt, timeoutInt) <= 0)
			return true;
		ENET_LOG(Debug, L"checkTimeouts() sentReliableCommandsIndex: %d", sentReliableCommands.getSize());
		for(unsigned int i = 0; i < sentReliableCommands.getSize(); ++i)
		{
			const EnetCommand& command = sentReliableCommands[i];
			if(elapsed(timeInt, command.commandSentTime) <= static_cast<int>(command.roundTripTimeout))
				continue;
			// With an allowance of 5, a command sent 6 times without an answer ends the
			// connection.
			if(command.commandSentCount > sentCountAllowance)
			{
				ENET_LOG(Info, L"disconnect due to retry timeout (max retry count)");
				connectionState = ConnectionState::TIMING_OUT;
				statusChanged(StatusCode::TIMED_OUT);
				disconnect();
				return false;
			}
			++resentReliableCount;
			ENET_LOG(Debug, L"going to resend command: time: %d = %d sentCount: %d, original mSentTime: %d", timeInt, timeoutInt, command.commandSentCount, command.commandFirstSentTime);
			EnetCommand resend;
			// The copy keeps its number, first sent time and timeout, so the next transmission
			// doubles the timeout and the total age keeps counting.
			if(removeSentReliableCommand(command.reliableSequenceNumber, command.commandChannelID, resend))
				queueOutgoingReliableCommand(resend);
			// The removal has invalidated the reference and shifted the list, so the walk cannot
			// go on. Another overdue command waits for a later call.
			break;
		}
		return true;
	}

	// Fills in the header last, when the command count is final, and hands the datagram to the
	// socket. Without a buffer, a connection or any command it does nothing.
	void EnetPeer::sendDatagram(void)
	{
		if(!datagramBuffer || !commandsInDatagram || !connection)
			return;
		write16(datagramBuffer, peerID);
		datagramBuffer[2] = crcEnabled ? CRC_FLAG : 0;
		datagramBuffer[3] = commandsInDatagram;
		write32(datagramBuffer + 4, timeInt);
		write32(datagramBuffer + 8, challenge);
		if(crcEnabled)
		{
			// The checksum covers its own field as zero; the receiver clears the field in the same
			// way before comparing.
			write32(datagramBuffer + 12, 0);
			write32(datagramBuffer + 12, calculateCrc32(datagramBuffer, static_cast<std::size_t>(bufferUsed)));
		}
		// Set before the call, so that a completion reported from inside sendPackage is not
		// overwritten. While it is set no new datagram is begun, which protects the shared buffer.
		isSendingCommand = true;
		if(connection->sendPackage(datagramBuffer, bufferUsed) == ConnectionError::NO_SOCKET)
			isSendingCommand = false; // nothing went out, so no completion will come
	}

	// Builds and sends one datagram, filled in the order acknowledgements, control channel, user
	// channels. True means commands are left over and another call is useful; false can also mean
	// that nothing could be sent.
	bool EnetPeer::sendOutgoingCommands(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.sendOutgoingCommandsCalled(static_cast<int>(clock()));
		if(connectionState == ConnectionState::DISCONNECTED || isSendingCommand)
			return false;
		beginDatagram();
		if(!datagramBuffer)
			return false;
		int left = serializeToBuffer(outgoingAcknowledgements);
		// Runs before the channels are packed, so a command it queues again can still travel in
		// this datagram.
		if(sentReliableCommands.getSize() && !checkTimeouts())
			return false;
		// Packing can raise a queue warning, and the listener may restart the connection from
		// there. The channels and the datagram would then belong to a connection that is gone.
		const uint32_t generation = connectionGeneration;
		// The value -1 stands for the control channel, so with channelCount 2 the order is 2, 0, 1
		// and handshake or disconnect commands are not crowded out by user traffic.
		for(int i = -1; channels && i < channelCount; ++i)
		{
			EnetChannel& channel = channels[i < 0 ? channelCount : i];
			left += serializeToBuffer(channel.outgoingReliableCommands);
			left += serializeToBuffer(channel.outgoingUnreliableCommands);
			if(generation != connectionGeneration)
				return false;
		}
		ENET_LOG(Debug, L"written/used bytes: %d", bufferUsed);
		// A ping is needed only when no reliable command is waiting for an acknowledgement, as
		// that one would show whether the server still answers. The queues are already packed
		// here, so the ping leaves with the next datagram; raising left tells the caller to send
		// again.
		if(connectionState == ConnectionState::CONNECTED && !sentReliableCommands.getSize() && pingIntervalMs > 0
		   && elapsed(timeInt, lastReceiveMark) > pingIntervalMs)
		{
			ENET_LOG(Debug, L"adding PING");
			EnetCommand ping(connectionState, CT_PING, nullptr, 0);
			queueOutgoingReliableCommand(ping);
			++left;
			if(trafficStatsEnabled)
				trafficStatsOutgoing.countControlCommand(static_cast<int>(ping.commandLength));
		}
		if(trafficStatsEnabled)
		{
			trafficStatsOutgoing.addPackages(1);
			trafficStatsOutgoing.addCommandsInPackages(commandsInDatagram);
		}
		sendDatagram();
		return left > 0;
	}

	// Sends queued acknowledgements without touching the channel queues or the timeouts, so no
	// reliable command is sent or resent and a lost connection is not detected here.
	bool EnetPeer::sendAcksOnly(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.sendOutgoingCommandsCalled(static_cast<int>(clock()));
		if(connectionState == ConnectionState::DISCONNECTED || isSendingCommand)
			return false;
		beginDatagram();
		if(!datagramBuffer)
			return false;
		const int left = serializeToBuffer(outgoingAcknowledgements);
		if(trafficStatsEnabled)
		{
			trafficStatsOutgoing.addPackages(1);
			trafficStatsOutgoing.addCommandsInPackages(commandsInDatagram);
		}
		sendDatagram();
		return left > 0;
	}

	// Matches number and channel together, because each channel counts on its own and the same
	// number can be waiting in several. The command is copied out before its entry is removed.
	bool EnetPeer::removeSentReliableCommand(uint32_t reliableSequenceNumber, uint8_t channel, EnetCommand& removed)
	{
		ENET_LOG(Debug, L"removeSentReliableCommand(%d, %d)", reliableSequenceNumber, channel);
		for(unsigned int i = 0; i < sentReliableCommands.getSize(); ++i)
		{
			const EnetCommand& command = sentReliableCommands[i];
			if(command.reliableSequenceNumber != reliableSequenceNumber || command.commandChannelID != channel)
				continue;
			removed = command;
			sentReliableCommands.removeElementAt(i);
			// The deadline follows the new front entry. With an empty list it is left alone, as
			// the next reliable command sent sets it afresh.
			if(sentReliableCommands.getSize())
				timeoutInt = sentReliableCommands[0].commandSentTime + sentReliableCommands[0].roundTripTimeout;
			return true;
		}
		if(connectionState == ConnectionState::CONNECTED)
			ENET_LOG(Debug, L"ACK w/o command! ackReceivedReliableSequenceNumber=%d  ackReceivedChannel=%d", reliableSequenceNumber, channel);
		return false;
	}

	// Validates a datagram from the outside in: size, checksum, challenge, then each command.
	// Executing follows only after parsing is complete.
	void EnetPeer::onReceiveData(const unsigned char* bytes, int length, int error)
	{
		ENET_LOG(Debug, L"length = %d, error = %d", length, error);
		if(error)
			statusChanged(StatusCode::RECEIVE_FAILED);
		timestampOfLastReceive = clock();
		if(error || !bytes || length <= 0)
			return;
		// The lower bound covers the header reads below, and the upper bound keeps the copy for
		// the checksum inside its array.
		if(length < HEADER_LENGTH || length > DATAGRAM_SIZE)
		{
			ENET_LOG(Error, L"failed: datagram of %d bytes does not fit its header or the datagram size", length);
			return;
		}
		int offset = HEADER_LENGTH;
		if(bytes[2] == CRC_FLAG)
		{
			if(length < CRC_HEADER_LENGTH)
			{
				ENET_LOG(Error, L"failed: datagram of %d bytes does not fit its header or the datagram size", length);
				return;
			}
			// The received bytes are const, and the checksum field has to be zero during the
			// calculation, so it is done on a copy.
			unsigned char copy[DATAGRAM_SIZE];
			std::memcpy(copy, bytes, static_cast<std::size_t>(length));
			const uint32_t incoming = read32(copy + 12);
			write32(copy + 12, 0);
			const uint32_t local = calculateCrc32(copy, static_cast<std::size_t>(length));
			if(incoming != local)
			{
				++packetLossByCRC;
				ENET_LOG(Error, L"Ignored package due to wrong mCRC. Incoming: %d Local: %d", static_cast<int>(incoming), static_cast<int>(local));
				return;
			}
			offset = CRC_HEADER_LENGTH;
		}
		const uint16_t headerPeerId = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
		const int commandCount = bytes[3];
		const uint32_t sentTime = read32(bytes + 4);
		const uint32_t headerChallenge = read32(bytes + 8);
		ENET_LOG(Debug, L"peerID=%d flags=%d commandCount=%d sentTime=%d mChallenge=0x%X", headerPeerId, bytes[2], commandCount, sentTime, headerChallenge);
		if(trafficStatsEnabled)
		{
			trafficStatsIncoming.addPackages(1);
			trafficStatsIncoming.addCommandsInPackages(commandCount);
		}
		timeInt = clock() - timeBase;
		serverSentTime = sentTime;
		// A datagram with another challenge does not belong to this connection and is dropped
		// before any of its commands is parsed.
		if(headerChallenge != challenge)
		{
			ENET_LOG(Error, L"rejected incoming. mChallenge does not fit: %d", challenge);
			return;
		}
		if(commandCount > 1)
			ENET_LOG(Debug, L"+++ commandCount: %d", commandCount);

		// The parsed commands own copies of their payloads, so executing them no longer depends on
		// the receive buffer.
		Common::JVector<EnetCommand> parsed;
		for(int i = 0; i < commandCount; ++i)
		{
			EnetCommand command;
			int used = 0;
			// Without a valid length the start of the next command is unknown, so parsing ends
			// here. Commands read before it are still executed.
			if(!command.parseCommand(bytes + offset, length - offset, used, sentTime))
			{
				ENET_LOG(Debug, L"!!!countInBuf < 0: %d ()", commandCount - i);
				break;
			}
			offset += used;
			// 0xFFFF means no id has been assigned yet; once one is, later answers do not change
			// it.
			if(command.commandType == CT_VERIFYCONNECT && peerID == 0xFFFF)
				peerID = command.verifiedPeerId;
			parsed.addElement(command);
		}

		const uint32_t generation = connectionGeneration;
		for(unsigned int i = 0; i < parsed.getSize(); ++i)
		{
			const EnetCommand& command = parsed[i];
			execute(command);
			// A callback, or the command itself, may have ended or restarted the connection.
			if(generation != connectionGeneration || connectionState == ConnectionState::DISCONNECTED)
				break;
			// Duplicates are acknowledged too: a repeated command suggests that the earlier
			// acknowledgement was lost, and without a new one the server would go on resending.
			if(command.isReliable())
			{
				queueOutgoingAcknowledgement(command.buildAcknowledgement());
				if(trafficStatsEnabled)
				{
					trafficStatsOutgoing.countControlCommand(EnetCommand::ACK_LENGTH);
					trafficStatsIncoming.setTimestampOfLastReliableCommand(static_cast<int>(clock()));
				}
			}
		}
	}

	void EnetPeer::execute(const EnetCommand& command)
	{
		if(trafficStatsEnabled)
		{
			const int bytes = static_cast<int>(command.commandLength);
			switch(command.commandType)
			{
			case CT_SENDRELIABLE: trafficStatsIncoming.countReliableCommand(bytes); break;
			case CT_SENDUNRELIABLE: trafficStatsIncoming.countUnreliableCommand(bytes); break;
			case CT_SENDFRAGMENT: trafficStatsIncoming.countFragmentCommand(bytes); break;
			default: trafficStatsIncoming.countControlCommand(bytes); break;
			}
		}
		switch(command.commandType)
		{
		case CT_ACK:
		{
			ENET_LOG(Debug, L"CT_ACK");
			trafficStatsIncoming.setTimestampOfLastAck(static_cast<int>(clock()));
			// Keeps the time at which this datagram was taken in, before the clock is read again.
			// The ping interval is measured from it.
			lastReceiveMark = timeInt;
			timeInt = clock() - timeBase;
			EnetCommand removed;
			// A second acknowledgement, for instance after a resend, finds nothing and gives no
			// round trip sample.
			if(!removeSentReliableCommand(command.ackReceivedReliableSequenceNumber, command.commandChannelID, removed))
				break;
			// Measured from the echoed time of the datagram that arrived and not from the first
			// transmission, so waiting for a resend does not inflate the sample.
			const int sample = elapsed(timeInt, command.ackReceivedSentTime);
			if(removed.commandType == CT_SERVERTIME)
			{
				// The server's clock is taken only from an answer no slower than the current round
				// trip time. With 50 as that time, a sample of 80 causes another request, while 45
				// is used.
				if(roundTripTime < sample)
					fetchServerTimestamp();
				else
				{
					takeServerTime(serverSentTime, sample, clock());
				}
				break;
			}
			updateRoundTripTimeAndVariance(sample);
			if(connectionState == ConnectionState::DISCONNECTING && removed.commandType == CT_DISCONNECT)
			{
				ENET_LOG(Debug, L"DISCONNECT COMPLETE");
				// Stopped before the listener is told, so that a connection it starts from the
				// callback is not torn down afterwards.
				stopConnection();
				statusChanged(StatusCode::DISCONNECTED);
			}
			else if(removed.commandType == CT_CONNECT)
				roundTripTime = sample;
			break;
		}
		case CT_VERIFYCONNECT:
			ENET_LOG(Debug, L"CT_VERIFYCONNECT");
			// The state test makes a repeated answer harmless: the init request is queued once, as
			// a reliable command on channel 0.
			if(connectionState == ConnectionState::CONNECTING)
			{
				EnetCommand init(connectionState, CT_SENDRELIABLE, initRequest, INIT_REQUEST_LENGTH);
				queueOutgoingReliableCommand(init);
				if(trafficStatsEnabled)
					trafficStatsOutgoing.countControlCommand(static_cast<int>(init.commandLength));
				connectionState = ConnectionState::CONNECTED;
			}
			break;
		case CT_DISCONNECT:
		{
			int status = StatusCode::SERVER_TIMED_OUT;
			if(command.reservedByte == 1)
				status = StatusCode::SERVER_DISCONNECT_REASON1;
			else if(command.reservedByte == 3)
				status = StatusCode::SERVER_DISCONNECT_REASON3;
			else
				ENET_LOG(Info, L"Info: Server sent disconnect because of a timeout. PeerId: %d   RTT/Variance: %d/%d", peerID, roundTripTime, roundTripTimeVariance);
			stopConnection();
			statusChanged(status);
			break;
		}
		case CT_SENDRELIABLE:
			ENET_LOG(Debug, L"CT_SENDRELIABLE");
			queueIncomingCommand(command);
			break;
		case CT_SENDUNRELIABLE:
			ENET_LOG(Debug, L"CT_SENDUNRELIABLE");
			queueIncomingCommand(command);
			break;
		case CT_SENDFRAGMENT:
			if(connectionState == ConnectionState::CONNECTED)
				executeFragment(command);
			break;
		default:
			break;
		}
	}

	// Stores one fragment and keeps count of the missing ones on the entry whose number equals
	// startSequenceNumber. Fragments may arrive in any order.
	void EnetPeer::executeFragment(const EnetCommand& command)
	{
		const uint32_t payloadLength = static_cast<uint32_t>(command.getPayloadLength());
		// Fragment numbers are 0-based; every number and size is checked before
		// anything is kept, so assembly can trust them.
		const bool valid = command.isReliable()
		                   && command.fragmentCount >= 1 && command.fragmentCount <= MAX_FRAGMENT_COUNT
		                   && command.fragmentNumber < command.fragmentCount
		                   && command.totalLength <= MAX_MESSAGE_LENGTH
		                   && command.fragmentCount <= command.totalLength
		                   && command.fragmentOffset < command.totalLength
		                   && payloadLength >= 1
		                   && payloadLength <= command.totalLength - command.fragmentOffset
		                   && command.reliableSequenceNumber - command.startSequenceNumber == command.fragmentNumber;
		// Fragment 2 of a message starting at 10 must have number 12. A count above the total
		// length is refused because each fragment carries at least one byte, and the payload is
		// compared with the remaining space so that no sum can overflow.
		if(!valid)
		{
			ENET_LOG(Error, L"Error: Received fragment has bad size");
			return;
		}
		// A duplicate is refused by the queue and must not be counted, or the message would look
		// complete too early.
		if(!queueIncomingCommand(command) || !channels)
			return;
		EnetChannel& channel = channels[channelIndex(command.commandChannelID)];
		Common::JVector<EnetCommand>& list = channel.incomingReliableCommands;
		const uint32_t start = command.startSequenceNumber;
		// A later fragment lowers the counter if the first one is already here. If not, it just
		// waits in the list and is counted when the first arrives.
		if(command.reliableSequenceNumber != start)
		{
			const int first = channel.findIncomingReliable(start);
			if(first >= 0 && list[static_cast<unsigned int>(first)].fragmentsRemaining > 0)
				--list[static_cast<unsigned int>(first)].fragmentsRemaining;
			return;
		}
		const int at = channel.findIncomingReliable(start);
		if(at < 0)
			return;
		// Take fragments 10, 11 and 12 arriving as 11, 10, 12. When 10 arrives its counter goes
		// from 3 to 2 for itself and to 1 for the waiting 11; then 12 brings it to 0.
		EnetCommand& first = list[static_cast<unsigned int>(at)];
		if(first.fragmentsRemaining > 0)
			--first.fragmentsRemaining;
		// The fragments that came before the first one.
		for(unsigned int i = static_cast<unsigned int>(at) + 1; i < list.getSize() && first.fragmentsRemaining >= 1; ++i)
		{
			const uint32_t number = list[i].reliableSequenceNumber;
			// The list is sorted, so the first number outside the message ends the search: with
			// start 10 and count 3, number 13 gives 3 and stops.
			if(number - start >= command.fragmentCount)
				break;
			--first.fragmentsRemaining;
		}
	}

	// Sorts a received command into its channel unless it is outdated or a duplicate. For a
	// reliable command true means it was stored, which executeFragment depends on; an outdated
	// unreliable command also returns true although it is dropped.
	bool EnetPeer::queueIncomingCommand(const EnetCommand& command)
	{
		if(command.commandChannelID > channelCount && command.commandChannelID != EnetCommand::CHANNEL_INTERNAL)
		{
			ENET_LOG(Error, L"received command for non-existing channel!");
			return false;
		}
		if(!channels)
			return false;
		EnetChannel& channel = channels[channelIndex(command.commandChannelID)];
		if(command.commandFlags == EnetCommand::FLAG_UNRELIABLE)
		{
			// Newer reliable data has been dispatched since this command was sent, so its content
			// is out of date.
			if(command.reliableSequenceNumber < channel.incomingReliableSequenceNumber)
			{
				ENET_LOG(Debug, L"Info: incoming reliable-seq# < dispatched-rel-seq#. not saved.");
				return true;
			}
			if(command.unreliableSequenceNumber <= channel.incomingUnreliableSequenceNumber)
			{
				ENET_LOG(Debug, L"incoming unreliable-seq# < dispatched-unrel-seq#. not saved.");
				return true;
			}
			if(channel.containsIncomingUnreliable(command.unreliableSequenceNumber))
			{
				ENET_LOG(Debug, L"unreliable pCommand was received before. not saved.");
				return false;
			}
			if(static_cast<int>(channel.incomingUnreliableCommands.getSize()) == warningThresholdIncomingUnreliable)
			{
				ENET_LOG(Warning, L"There are %d incoming messages waiting in the local incoming unreliable message queue of channel %d!", channel.incomingUnreliableCommands.getSize(), command.commandChannelID);
				statusChanged(StatusCode::UNRELIABLE_IN_QUEUE_WARNING);
			}
			channel.insertIncomingUnreliable(command);
			return true;
		}
		if(command.commandFlags == EnetCommand::FLAG_RELIABLE)
		{
			// A number equal to the last dispatched one passes this test; dispatchIncomingCommands
			// discards it later.
			if(command.reliableSequenceNumber < channel.incomingReliableSequenceNumber)
			{
				ENET_LOG(Debug, L"old pCommand. not saved. incomingReliableSequenceNumber: %d", channel.incomingReliableSequenceNumber);
				return false;
			}
			if(channel.findIncomingReliable(command.reliableSequenceNumber) >= 0)
			{
				ENET_LOG(Debug, L"Info: pCommand was received before. not saved.");
				return false;
			}
			if(static_cast<int>(channel.incomingReliableCommands.getSize()) == warningThresholdIncomingReliable)
			{
				ENET_LOG(Warning, L"WARNING! There are %d incoming messages waiting in the local incoming reliable message queue of channel %d!", channel.incomingReliableCommands.getSize(), command.commandChannelID);
				statusChanged(StatusCode::RELIABLE_IN_QUEUE_WARNING);
			}
			channel.insertIncomingReliable(command);
			return true;
		}
		// Commands with other flag values, such as unsequenced ones, are not queued.
		return false;
	}

	// Joins the message at the front of the list and delivers it. The caller has made sure that
	// the front entry is the next number due and that its counter has reached 0.
	bool EnetPeer::dispatchFragmented(EnetChannel& channel)
	{
		Common::JVector<EnetCommand>& list = channel.incomingReliableCommands;
		const EnetCommand& first = list[0];
		// Copied by value, because the entry behind the reference is removed before these are last
		// used.
		const uint32_t start = first.startSequenceNumber;
		const uint32_t count = first.fragmentCount;
		const uint32_t total = first.totalLength;
		ENET_LOG(Debug, L"\n\n all fragments received, starting to assemble...");
		ENET_LOG(Debug, L"fragmentSequenceNr: %d", start);
		unsigned char* message = MM::allocateArray<unsigned char>(total);
		bool complete = message != nullptr && list.getSize() >= count;
		// The list is sorted and holds each number once, so the fragments are its first entries.
		for(uint32_t k = 0; complete && k < count; ++k)
		{
			const EnetCommand& part = list[k];
			const uint32_t partLength = static_cast<uint32_t>(part.getPayloadLength());
			// The counter alone is not enough to write into the buffer: each part is checked again
			// for its position, for belonging to this message and for fitting at its offset.
			complete = part.commandType == CT_SENDFRAGMENT && part.reliableSequenceNumber == start + k
			           && part.startSequenceNumber == start && part.fragmentCount == count && part.totalLength == total
			           && part.fragmentOffset <= total && partLength <= total - part.fragmentOffset;
			if(complete && partLength)
				std::memcpy(message + part.fragmentOffset, part.getPayload(), partLength);
		}
		// Whether assembled or not, the fragments of this message leave the list.
		unsigned int remove = 0;
		while(remove < list.getSize() && list[remove].reliableSequenceNumber - start < count)
			++remove;
		// Skips the whole message, even a failed one, so that the channel does not wait for it
		// forever. With start 10 and count 3 this becomes 12, and 13 is next.
		channel.incomingReliableSequenceNumber = start + count - 1;
		if(!complete)
		{
			ENET_LOG(Error, L"command.fragmentsRemaining was 0, but not all fragments are found to be combined!");
			MM::deallocateArray(message);
			for(unsigned int i = 0; i < remove; ++i)
				list.removeElementAt(0);
			return false;
		}
		ENET_LOG(Debug, L"assembled fragmented payload. Dispatching Now.");
		// Removed before delivery, because the listener may end the connection and with it this
		// list.
		for(unsigned int i = 0; i < remove; ++i)
			list.removeElementAt(0);
		byteCountCurrentDispatch = static_cast<int>(total + 12 * count);
		const bool result = deserializeOperation(message, static_cast<int>(total));
		// The buffer belongs to this method, so its bytes are valid only during
		// deserializeOperation.
		MM::deallocateArray(message);
		return result;
	}

	// Delivers at most one message and returns the result of deserializeOperation, so callers
	// repeat it until it returns false. User channels are served in ascending order before the
	// control channel, and in each one unreliable commands come before reliable ones.
	bool EnetPeer::dispatchIncomingCommands(void)
	{
		if(trafficStatsEnabled)
			trafficStatsGameLevel.dispatchIncomingCommandsCalled(static_cast<int>(clock()));
		for(int i = 0; channels && i <= channelCount; ++i)
		{
			EnetChannel& channel = channels[i];
			Common::JVector<EnetCommand>& unreliable = channel.incomingUnreliableCommands;
			// Above the limit the oldest unreliable commands are dropped from the front; a limit
			// of 0 or less turns this off.
			if(unreliableCommandsLimit > 0)
				while(static_cast<int>(unreliable.getSize()) > unreliableCommandsLimit)
					unreliable.removeElementAt(0);
			for(unsigned int k = 0; k < unreliable.getSize();)
			{
				const EnetCommand& command = unreliable[k];
				if(command.unreliableSequenceNumber < channel.incomingUnreliableSequenceNumber
				   || command.reliableSequenceNumber < channel.incomingReliableSequenceNumber)
				{
					unreliable.removeElementAt(k);
					continue;
				}
				// Sent after a reliable command that has not been dispatched yet: with 7 as the
				// last dispatched number, a command carrying 8 stays queued. Later entries may
				// still be due, so the search goes on.
				if(command.reliableSequenceNumber > channel.incomingReliableSequenceNumber)
				{
					ENET_LOG(Debug, L"command to dispatch not yet needed");
					++k;
					continue;
				}
				// Taken out before the listener runs: it may end the connection.
				const EnetCommand taken = command;
				unreliable.removeElementAt(k);
				channel.incomingUnreliableSequenceNumber = taken.unreliableSequenceNumber;
				byteCountCurrentDispatch = static_cast<int>(taken.commandLength);
				return deserializeOperation(taken.getPayload(), taken.getPayloadLength());
			}

			Common::JVector<EnetCommand>& reliable = channel.incomingReliableCommands;
			while(reliable.getSize() && reliable[0].reliableSequenceNumber <= channel.incomingReliableSequenceNumber)
			{
				ENET_LOG(Debug, L"skipped dispatching of old command");
				reliable.removeElementAt(0);
			}
			if(!reliable.getSize())
				continue;
			const EnetCommand& front = reliable[0];
			// With 7 dispatched and 9 at the front, this channel waits for 8. Other channels still
			// get their turn, since order holds only within a channel.
			if(front.reliableSequenceNumber != channel.incomingReliableSequenceNumber + 1)
			{
				ENET_LOG(Debug, L"do not dispatch if that command is not the very next one available (this is reliable)");
				continue;
			}
			if(front.commandType == CT_SENDFRAGMENT)
			{
				// An incomplete message holds back the reliable commands behind it in this channel
				// only.
				if(front.fragmentsRemaining > 0)
					continue;
				return dispatchFragmented(channel);
			}
			const EnetCommand taken = front;
			reliable.removeElementAt(0);
			channel.incomingReliableSequenceNumber = taken.reliableSequenceNumber;
			byteCountCurrentDispatch = static_cast<int>(taken.commandLength);
			return deserializeOperation(taken.getPayload(), taken.getPayloadLength());
		}
		return false;
	}

	// Asks the server for its time. The answer is the acknowledgement of this command, whose
	// datagram header carries the server's clock; execute evaluates it.
	void EnetPeer::fetchServerTimestamp(void)
	{
		if(connectionState == ConnectionState::DISCONNECTED || connectionState == ConnectionState::DISCONNECTING)
		{
			ENET_LOG(Warning, L"called in a disconnected state. Pulse can't fetch the servertime while disconnected and will ignore this call. Please repeat it, when you are connected.");
			statusChanged(StatusCode::SEND_FAILED);
			return;
		}
		// Channel number channelCount leads to the control slot, so the request is numbered
		// together with the other control commands.
		send(CT_SERVERTIME, nullptr, 0, channelCount);
	}

	// Starts an orderly end of the connection. Calls while disconnected or already disconnecting
	// do nothing.
	void EnetPeer::disconnect(void)
	{
		ENET_LOG(Debug, L"");
		if(connectionState == ConnectionState::DISCONNECTED || connectionState == ConnectionState::DISCONNECTING)
			return;
		// The server takes a sequenced disconnect in its channel's order: the
		// control commands already numbered before it (a queued ping, a sent
		// server time) stay, or it would wait for them until it times the peer
		// out. An unsequenced one (timing out, not yet connected) waits for nothing.
		if(connectionState == ConnectionState::CONNECTED)
			dropQueuesButControlCommands();
		else
			clearAllQueues();
		// Built from the current state, which decides between a reliable and an unsequenced
		// disconnect, so the state must not change before this line.
		EnetCommand command(connectionState, CT_DISCONNECT, nullptr, 0);
		if(trafficStatsEnabled)
			trafficStatsOutgoing.countControlCommand(static_cast<int>(command.commandLength));
		if(connectionState == ConnectionState::CONNECTED)
			queueOutgoingReliableCommand(command);
		else
			queueOutgoingUnreliableCommand(command);
		sendOutgoingCommands();
		// A reliable disconnect waits for its acknowledgement, and execute then stops the
		// connection. An unsequenced one gets no answer, so the connection is stopped at once.
		if(connectionState == ConnectionState::CONNECTED)
			connectionState = ConnectionState::DISCONNECTING;
		else
		{
			stopConnection();
			statusChanged(StatusCode::DISCONNECTED);
		}
	}

	// Fragments count one by one, including those of messages still incomplete.
	int EnetPeer::getQueuedIncomingReliableCount(void) const
	{
		return sumOverChannels(channels, channelCount, [](const EnetChannel& channel) {
			return channel.incomingReliableCommands.getSize();
		});
	}

	int EnetPeer::getQueuedIncomingCount(void) const
	{
		return sumOverChannels(channels, channelCount, [](const EnetChannel& channel) {
			return channel.incomingReliableCommands.getSize() + channel.incomingUnreliableCommands.getSize();
		});
	}

	// Counts commands not yet written to a datagram. Those sent and waiting for an
	// acknowledgement, and queued acknowledgements, are not included.
	int EnetPeer::getQueuedOutgoingCount(void) const
	{
		return sumOverChannels(channels, channelCount, [](const EnetChannel& channel) {
			return channel.outgoingReliableCommands.getSize() + channel.outgoingUnreliableCommands.getSize();
		});
	}
}
