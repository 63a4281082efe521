/*
 * Turns protocol commands into bytes and back. For sending, the constructor sets length and flags
 * by type, the peer fills in channel and sequence numbers, and serializeCommand writes the result
 * into the datagram. For receiving, parseCommand checks the declared length first and then fills
 * the object. Each command owns its payload buffer, so a copy placed in another queue does not
 * depend on the original.
 */
#include "realtime/peer/src/Internal/EnetCommand.h"

#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/WireBytes.h"

#include <cstring>

namespace Realtime::Pulse::Internal
{
	namespace
	{
		namespace MM = Common::MemoryManagement;

		constexpr int CONNECT_PAYLOAD_LENGTH = 32;
		constexpr uint32_t CONNECT_CHANNEL_COUNT = 20;
	}

	EnetCommand::EnetCommand(void) = default;

	EnetCommand::EnetCommand(int peerConnectionState, uint8_t type, const unsigned char* data, int length)
		: commandType(type)
	{
		using namespace CommandType;
		// A connect command ignores the caller's data and carries a fixed 32-byte payload, which
		// with the 12-byte header gives the 44 bytes of CONNECT_LENGTH.
		if(type == CT_CONNECT)
		{
			unsigned char connect[CONNECT_PAYLOAD_LENGTH] = {};
			connect[2] = 0x04; // datagram size 1200
			connect[3] = 0xB0;
			write32(connect + 4, 0x8000);
			write32(connect + 8, CONNECT_CHANNEL_COUNT);
			write32(connect + 20, 0x202);
			write32(connect + 24, 0x88);
			write32(connect + 28, 0x13);
			copyPayload(connect, CONNECT_PAYLOAD_LENGTH);
			commandLength = CONNECT_LENGTH;
			return;
		}
		if(length >= 1 && data)
			copyPayload(data, length);
		// Only deviations from the member defaults are set here. A ping or server time request
		// falls through to the default case and stays reliable, on the internal channel, with a
		// bare 12-byte header.
		switch(type)
		{
		case CT_ACK:
			commandLength = ACK_LENGTH;
			commandFlags = FLAG_UNRELIABLE;
			break;
		case CT_DISCONNECT:
			commandLength = HEADER_LENGTH;
			// While connected, a disconnect keeps the reliable flag and is resent until
			// acknowledged. In other states it is unsequenced, so isReliable is false and it is
			// sent once.
			if(peerConnectionState != ConnectionState::CONNECTED)
			{
				commandFlags = FLAG_UNSEQUENCED;
				if(peerConnectionState == ConnectionState::TIMING_OUT)
					reservedByte = 2;
			}
			break;
		case CT_SENDRELIABLE:
			// Uses the stored payloadLength, not the argument, so a failed allocation yields a
			// consistent command without payload. 100 payload bytes give 112 here, 116 when
			// unreliable and 132 as a fragment.
			commandLength = static_cast<uint32_t>(payloadLength + HEADER_LENGTH);
			commandChannelID = 0;
			break;
		case CT_SENDUNRELIABLE:
			commandLength = static_cast<uint32_t>(payloadLength + UNRELIABLE_HEADER_LENGTH);
			commandFlags = FLAG_UNRELIABLE;
			commandChannelID = 0;
			break;
		case CT_SENDFRAGMENT:
			commandLength = static_cast<uint32_t>(payloadLength + FRAGMENT_HEADER_LENGTH);
			commandChannelID = 0;
			break;
		default:
			break;
		}
	}

	// The member defaults have already set payload to null, so the release inside the assignment
	// never sees an indeterminate pointer.
	EnetCommand::EnetCommand(const EnetCommand& other) : Common::Base(other)
	{
		*this = other;
	}

	EnetCommand& EnetCommand::operator=(const EnetCommand& other)
	{
		// Without this test, self-assignment would free the payload and then copy from the freed
		// buffer.
		if(this == &other)
			return *this;
		commandFlags = other.commandFlags;
		commandType = other.commandType;
		commandLength = other.commandLength;
		commandChannelID = other.commandChannelID;
		startSequenceNumber = other.startSequenceNumber;
		fragmentCount = other.fragmentCount;
		fragmentNumber = other.fragmentNumber;
		totalLength = other.totalLength;
		fragmentOffset = other.fragmentOffset;
		fragmentsRemaining = other.fragmentsRemaining;
		reliableSequenceNumber = other.reliableSequenceNumber;
		unreliableSequenceNumber = other.unreliableSequenceNumber;
		reservedByte = other.reservedByte;
		commandSentTime = other.commandSentTime;
		commandFirstSentTime = other.commandFirstSentTime;
		commandSentCount = other.commandSentCount;
		roundTripTimeout = other.roundTripTimeout;
		ackReceivedReliableSequenceNumber = other.ackReceivedReliableSequenceNumber;
		ackReceivedSentTime = other.ackReceivedSentTime;
		verifiedPeerId = other.verifiedPeerId;
		releasePayload();
		copyPayload(other.payload, other.payloadLength);
		return *this;
	}

	EnetCommand::~EnetCommand(void)
	{
		releasePayload();
	}

	// Overwrites the payload pointer without freeing it, so the object must hold no payload on
	// entry. With empty input or a failed allocation it stays without one.
	void EnetCommand::copyPayload(const unsigned char* data, int length)
	{
		if(!data || length <= 0)
			return;
		payload = MM::allocateArray<unsigned char>(static_cast<std::size_t>(length));
		if(!payload)
			return;
		std::memcpy(payload, data, static_cast<std::size_t>(length));
		payloadLength = length;
	}

	void EnetCommand::releasePayload(void)
	{
		MM::deallocateArray(payload);
		payload = nullptr;
		payloadLength = 0;
	}

	// The old buffer is freed before the new one is stored, so the argument must not be the buffer
	// this command already holds. A null buffer forces the length to 0.
	void EnetCommand::setPayload(unsigned char* ownedPayload, int length)
	{
		releasePayload();
		payload = ownedPayload;
		payloadLength = ownedPayload ? length : 0;
	}

	// Echoes the sequence number, channel and datagram time of the received command: number and
	// channel let the sender find its command, the time lets it measure the round trip. Flagged
	// unreliable, so an acknowledgement is not itself acknowledged.
	EnetCommand EnetCommand::buildAcknowledgement(void) const
	{
		EnetCommand ack;
		ack.commandType = CommandType::CT_ACK;
		ack.commandFlags = FLAG_UNRELIABLE;
		ack.commandChannelID = commandChannelID;
		ack.reservedByte = 4;
		ack.commandLength = ACK_LENGTH;
		ack.reliableSequenceNumber = 0;
		ack.ackReceivedReliableSequenceNumber = reliableSequenceNumber;
		ack.ackReceivedSentTime = commandSentTime;
		return ack;
	}

	void EnetCommand::serializeCommand(unsigned char* out) const
	{
		using namespace CommandType;
		out[0] = commandType;
		out[1] = commandChannelID;
		out[2] = commandFlags;
		out[3] = reservedByte;
		write32(out + 4, commandLength);
		write32(out + 8, reliableSequenceNumber);
		int at = HEADER_LENGTH;
		switch(commandType)
		{
		case CT_ACK:
			write32(out + 12, ackReceivedReliableSequenceNumber);
			write32(out + 16, ackReceivedSentTime);
			return;
		case CT_SENDUNRELIABLE:
			write32(out + 12, unreliableSequenceNumber);
			at = UNRELIABLE_HEADER_LENGTH;
			break;
		case CT_SENDFRAGMENT:
			write32(out + 12, startSequenceNumber);
			write32(out + 16, fragmentCount);
			write32(out + 20, fragmentNumber);
			write32(out + 24, totalLength);
			write32(out + 28, fragmentOffset);
			at = FRAGMENT_HEADER_LENGTH;
			break;
		default:
			break;
		}
		const int room = static_cast<int>(commandLength) - at;
		if(room <= 0)
			return;
		// The datagram buffer is reused, so the payload area is zeroed first; a payload shorter
		// than the announced length then leaves no bytes of an earlier datagram behind it.
		std::memset(out + at, 0, static_cast<std::size_t>(room));
		if(payload)
			std::memcpy(out + at, payload, static_cast<std::size_t>(room < payloadLength ? room : payloadLength));
	}

	bool EnetCommand::parseCommand(const unsigned char* data, int remaining, int& bytesRead, uint32_t datagramSentTime)
	{
		using namespace CommandType;
		bytesRead = 0;
		if(!data || remaining < HEADER_LENGTH)
			return false;
		const uint32_t declared = read32(data + 4);
		// The minimum covers the fixed fields of each type, so the reads further down stay inside
		// the command. Comparing unsigned also rejects huge declared values before they are cast
		// to int.
		uint32_t minimum = HEADER_LENGTH;
		switch(data[0])
		{
		case CT_ACK: minimum = ACK_LENGTH; break;
		case CT_VERIFYCONNECT: minimum = VERIFY_CONNECT_MIN_LENGTH; break;
		case CT_SENDUNRELIABLE: minimum = UNRELIABLE_HEADER_LENGTH; break;
		case CT_SENDFRAGMENT: minimum = FRAGMENT_HEADER_LENGTH; break;
		default: break;
		}
		if(declared < minimum || declared > static_cast<uint32_t>(remaining))
			return false;

		// Nothing is changed before this point, so a rejected command leaves the object as it was.
		releasePayload();
		commandType = data[0];
		commandChannelID = data[1];
		commandFlags = data[2];
		reservedByte = data[3];
		commandLength = declared;
		reliableSequenceNumber = read32(data + 8);
		commandSentTime = datagramSentTime;
		int payloadStart = static_cast<int>(declared); // no payload unless the type has one
		switch(commandType)
		{
		case CT_ACK:
			ackReceivedReliableSequenceNumber = read32(data + 12);
			ackReceivedSentTime = read32(data + 16);
			break;
		case CT_VERIFYCONNECT:
			verifiedPeerId = static_cast<uint16_t>((data[12] << 8) | data[13]);
			break;
		case CT_SENDRELIABLE:
			payloadStart = HEADER_LENGTH;
			break;
		case CT_SENDUNRELIABLE:
			unreliableSequenceNumber = read32(data + 12);
			payloadStart = UNRELIABLE_HEADER_LENGTH;
			break;
		case CT_SENDFRAGMENT:
			startSequenceNumber = read32(data + 12);
			fragmentCount = read32(data + 16);
			fragmentNumber = read32(data + 20);
			totalLength = read32(data + 24);
			fragmentOffset = read32(data + 28);
			// Starts at the full count; the peer counts it down on the message's first fragment as
			// parts arrive.
			fragmentsRemaining = fragmentCount;
			payloadStart = FRAGMENT_HEADER_LENGTH;
			break;
		default:
			break;
		}
		// For a reliable command declaring 20 bytes this copies the 8 bytes after the header.
		// Types without payload pass length 0, and nothing is copied.
		copyPayload(data + payloadStart, static_cast<int>(declared) - payloadStart);
		bytesRead = static_cast<int>(declared);
		return true;
	}

	Common::JString& EnetCommand::appendText(Common::JString& out, bool) const
	{
		return out += L"{}";
	}
}
