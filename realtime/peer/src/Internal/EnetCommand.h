#pragma once

#include "realtime/common/src/Base.h"

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	namespace CommandType
	{
		constexpr uint8_t CT_ACK = 1;
		constexpr uint8_t CT_CONNECT = 2;
		constexpr uint8_t CT_VERIFYCONNECT = 3;
		constexpr uint8_t CT_DISCONNECT = 4;
		constexpr uint8_t CT_PING = 5;
		constexpr uint8_t CT_SENDRELIABLE = 6;
		constexpr uint8_t CT_SENDUNRELIABLE = 7;
		constexpr uint8_t CT_SENDFRAGMENT = 8;
		constexpr uint8_t CT_SERVERTIME = 12;
	}

	// One command of the reliable-UDP protocol, as queued for sending or as
	// parsed from a received datagram. Owns a copy of its payload.
	class EnetCommand : public Common::Base
	{
	public:
		static constexpr int HEADER_LENGTH = 12;
		static constexpr int UNRELIABLE_HEADER_LENGTH = 16;
		static constexpr int FRAGMENT_HEADER_LENGTH = 32;
		static constexpr int ACK_LENGTH = 20;
		static constexpr int CONNECT_LENGTH = 44;
		static constexpr int VERIFY_CONNECT_MIN_LENGTH = 14;
		static constexpr int CHANNEL_INTERNAL = 255;

		static constexpr uint8_t FLAG_UNRELIABLE = 0;
		static constexpr uint8_t FLAG_RELIABLE = 1;
		static constexpr uint8_t FLAG_UNSEQUENCED = 2;

		EnetCommand(void);
		// A command for sending; peerConnectionState decides how a disconnect is flagged.
		EnetCommand(int peerConnectionState, uint8_t type, const unsigned char* payload, int payloadLength);
		EnetCommand(const EnetCommand& other);
		EnetCommand& operator=(const EnetCommand& other);
		~EnetCommand(void) override;

		// The CT_ACK that answers this received reliable command.
		EnetCommand buildAcknowledgement(void) const;

		int serializedLength(void) const { return static_cast<int>(commandLength); }
		// Writes commandLength bytes.
		void serializeCommand(unsigned char* out) const;

		// Reads one command from a received datagram. False (nothing consumed)
		// when the header or the declared length does not fit in 'remaining'
		// or is too short for the command's type.
		bool parseCommand(const unsigned char* data, int remaining, int& bytesRead, uint32_t datagramSentTime);

		const unsigned char* getPayload(void) const { return payload; }
		int getPayloadLength(void) const { return payloadLength; }
		// Takes over a buffer from allocateArray (used to hand a reassembled message up).
		void setPayload(unsigned char* ownedPayload, int length);
		bool isReliable(void) const { return (commandFlags & FLAG_RELIABLE) != 0; }

		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

		uint8_t commandFlags = FLAG_RELIABLE;
		uint8_t commandType = 0;
		uint32_t commandLength = HEADER_LENGTH;
		uint8_t commandChannelID = CHANNEL_INTERNAL;
		uint32_t startSequenceNumber = 0;
		uint32_t fragmentCount = 0;
		uint32_t fragmentNumber = 0;
		uint32_t totalLength = 0;
		uint32_t fragmentOffset = 0;
		uint32_t fragmentsRemaining = 0;
		uint32_t reliableSequenceNumber = 0;
		uint32_t unreliableSequenceNumber = 0;
		uint8_t reservedByte = 4;
		uint32_t commandSentTime = 0;
		uint32_t commandFirstSentTime = 0;
		uint8_t commandSentCount = 0;
		uint32_t roundTripTimeout = 0;
		uint32_t ackReceivedReliableSequenceNumber = 0;
		uint32_t ackReceivedSentTime = 0;
		// CT_VERIFYCONNECT only: the peer id the server assigned
		uint16_t verifiedPeerId = 0xFFFF;

	private:
		void copyPayload(const unsigned char* data, int length);
		void releasePayload(void);

		unsigned char* payload = nullptr;
		int payloadLength = 0;
	};
}
