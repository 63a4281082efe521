#pragma once

#include "realtime/common/src/JVector.h"
#include "realtime/peer/src/Internal/EnetCommand.h"

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// Sequencing state and queues of one reliable-UDP channel.
	class EnetChannel
	{
	public:
		explicit EnetChannel(uint8_t number = 0) : channelNumber(number) {}

		// Position of the incoming reliable command with this number, or -1.
		int findIncomingReliable(uint32_t reliableSequenceNumber) const;
		bool containsIncomingUnreliable(uint32_t unreliableSequenceNumber) const;
		// Sorted inserts (after equal numbers).
		void insertIncomingReliable(const EnetCommand& command);
		void insertIncomingUnreliable(const EnetCommand& command);
		void clear(void);

		uint8_t channelNumber;
		Common::JVector<EnetCommand> incomingReliableCommands;
		Common::JVector<EnetCommand> incomingUnreliableCommands;
		uint32_t incomingReliableSequenceNumber = 0;
		uint32_t incomingUnreliableSequenceNumber = 0;
		Common::JVector<EnetCommand> outgoingReliableCommands;
		Common::JVector<EnetCommand> outgoingUnreliableCommands;
		uint32_t outgoingReliableSequenceNumber = 0;
		uint32_t outgoingUnreliableSequenceNumber = 0;
	};
}
