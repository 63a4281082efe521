/*
 * Declares the peer that runs over a byte stream, with one queue of frames to send and one of
 * messages to dispatch. send fills the outgoing queue and sendOutgoingCommands drains it;
 * onReceiveData fills the incoming one and dispatchIncomingCommands drains it. Both hold Operation
 * objects, which own their bytes.
 */
#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JVector.h"
#include "realtime/peer/src/Internal/PeerBase.h"

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// The TCP transport: every message in a 7-byte frame, pings of 5 bytes
	// answered with 9 bytes for round trip, server time and keep-alive.
	class TPeer : public PeerBase
	{
	public:
		// Byte 0 is the magic, bytes 1 to 4 the length of the whole frame, and bytes 5 and 6 are
		// always sent as 0 and 1.
		static constexpr int FRAME_HEADER_LENGTH = 7;
		static constexpr int INIT_FRAME_LENGTH = FRAME_HEADER_LENGTH + INIT_REQUEST_LENGTH;
		// The magic and four bytes of the sender's clock.
		static constexpr int PING_LENGTH = 5;
		// The magic, four bytes of server time and four bytes of the clock value from the ping: 1
		// + 4 + 4.
		static constexpr int PING_REPLY_LENGTH = 9;
		static constexpr unsigned char FRAME_MAGIC = 0xFB;
		static constexpr unsigned char PING_MAGIC = 0xF0;

		// One framed message: a deep-copied buffer.
		class Operation : public Common::Base
		{
		public:
			Operation(void) = default;
			Operation(const unsigned char* bytes, int length);
			Operation(const Operation& other);
			Operation& operator=(const Operation& other);
			~Operation(void) override;

			const unsigned char* getData(void) const { return data; }
			int getLength(void) const { return length; }
			// "{TPeerOperation. Size=N}"
			Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

		private:
			void copy(const unsigned char* bytes, int size);

			// Null exactly when length is 0.
			unsigned char* data = nullptr;
			int length = 0;
		};

		TPeer(PulseListener& listener, Common::Logger& logger);
		~TPeer(void) override;

		void onConnect(int error) override;
		void onReceiveData(const unsigned char* bytes, int length, int error) override;
		bool startConnection(const char* address) override;
		void disconnect(void) override;
		void serviceBasic(void) override;
		bool sendOutgoingCommands(void) override;
		bool sendAcksOnly(void) override;
		bool dispatchIncomingCommands(void) override;
		void fetchServerTimestamp(void) override;
		int getQueuedIncomingReliableCount(void) const override;
		int getQueuedIncomingCount(void) const override;
		int getQueuedOutgoingCount(void) const override;
		void cleanup(void) override;
		bool send(uint8_t commandType, const unsigned char* payload, int length, uint8_t channelId) override;
		bool serializeOperation(const OperationRequest& operationRequest, unsigned char*& buffer, int& length, bool encrypt, uint8_t messageType) override;
		void clearAllQueues(void) override;
		void initCallback(void) override;

		void sendInitMessage(void);
		void sendPing(void);
		void onPingResponse(const unsigned char* reply, int length);

	private:
		// Set when sendOutgoingCommands or sendAcksOnly tries to send; pings from serviceBasic and
		// fetchServerTimestamp leave it alone.
		uint32_t lastSendTime = 0;
		Common::JVector<Operation> outgoingOperations;
		// Message bodies without the frame header, unlike the outgoing queue, whose entries
		// include it.
		Common::JVector<Operation> incomingOperations;
	};
}
