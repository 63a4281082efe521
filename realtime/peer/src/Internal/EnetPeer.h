#pragma once

#include "realtime/common/src/JVector.h"
#include "realtime/peer/src/Internal/EnetChannel.h"
#include "realtime/peer/src/Internal/EnetCommand.h"
#include "realtime/peer/src/Internal/PeerBase.h"

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// The reliable-UDP transport: commands packed into datagrams of at most 1200
	// bytes, numbered per channel, acknowledged, resent, fragmented and
	// reassembled, with pings and time-outs.
	class EnetPeer : public PeerBase
	{
	public:
		static constexpr int DATAGRAM_SIZE = 1200;
		static constexpr int HEADER_LENGTH = 12;
		static constexpr int CRC_HEADER_LENGTH = 16;
		static constexpr int FRAGMENT_SIZE = DATAGRAM_SIZE - 45;  // 1155
		static constexpr int CRC_FRAGMENT_SIZE = FRAGMENT_SIZE - 4; // fits beside the CRC
		static constexpr uint8_t CRC_FLAG = 0xCC;

		EnetPeer(PulseListener& listener, Common::Logger& logger);
		~EnetPeer(void) override;

		void onConnect(int error) override;
		void onReceiveData(const unsigned char* bytes, int length, int error) override;
		bool startConnection(const char* address) override;
		void disconnect(void) override;
		bool sendOutgoingCommands(void) override;
		bool sendAcksOnly(void) override;
		bool dispatchIncomingCommands(void) override;
		void fetchServerTimestamp(void) override;
		int getSentCountAllowance(void) const override { return sentCountAllowance; }
		void setSentCountAllowance(int n) override { sentCountAllowance = n; }
		int getQueuedIncomingReliableCount(void) const override;
		int getQueuedIncomingCount(void) const override;
		int getQueuedOutgoingCount(void) const override;
		int getResentReliableCount(void) const override { return resentReliableCount; }
		int getUnreliableCommandsLimit(void) const override { return unreliableCommandsLimit; }
		void setUnreliableCommandsLimit(int n) override { unreliableCommandsLimit = n; }
		void cleanup(void) override;
		void reset(void) override;
		bool send(uint8_t commandType, const unsigned char* payload, int length, uint8_t channelId) override;
		void clearAllQueues(void) override;
		// before a disconnect: everything but the numbered control commands
		void dropQueuesButControlCommands(void);

		bool sendInFragments(const unsigned char* payload, int length, uint8_t channelId);
		void queueOutgoingReliableCommand(EnetCommand& command);
		void queueOutgoingUnreliableCommand(EnetCommand& command);
		void queueOutgoingAcknowledgement(const EnetCommand& command);
		void queueSentReliableCommand(const EnetCommand& command);
		bool queueIncomingCommand(const EnetCommand& command);
		bool removeSentReliableCommand(uint32_t reliableSequenceNumber, uint8_t channel, EnetCommand& removed);
		void execute(const EnetCommand& command);

		// Test access: the channel of a channel number (255 = internal), or null.
		const EnetChannel* getChannel(uint8_t channelNumber) const;
		const Common::JVector<EnetCommand>& getSentReliableCommands(void) const { return sentReliableCommands; }
		const Common::JVector<EnetCommand>& getOutgoingAcknowledgements(void) const { return outgoingAcknowledgements; }

	private:
		// Channel index of a channel number: 255 and channelCount are the internal channel.
		int channelIndex(uint8_t channelNumber) const;
		int serializeToBuffer(Common::JVector<EnetCommand>& commands);
		// False when a time-out ended the connection.
		bool checkTimeouts(void);
		void sendDatagram(void);
		void beginDatagram(void);
		void executeFragment(const EnetCommand& command);
		bool dispatchFragmented(EnetChannel& channel);
		int fragmentSize(void) const { return crcEnabled ? CRC_FRAGMENT_SIZE : FRAGMENT_SIZE; }

		Common::JVector<EnetCommand> outgoingAcknowledgements;
		Common::JVector<EnetCommand> sentReliableCommands;
		EnetChannel* channels = nullptr;
		unsigned char* datagramBuffer = nullptr;
		uint8_t commandsInDatagram = 0;
		int bufferUsed = 0;
		int resentReliableCount = 0;
		uint32_t timeInt = 0;
		uint32_t timeoutInt = 0;
		uint32_t serverSentTime = 0;
		int sentCountAllowance = 5;
		int unreliableCommandsLimit = 0;
		// Changes with every reset, so a datagram stops being read once a
		// callback ended or restarted the connection.
		uint32_t connectionGeneration = 0;
	};
}
