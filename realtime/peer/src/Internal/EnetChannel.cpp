/*
 * Keeps a channel's incoming queues in ascending sequence order, so that a reader can take
 * commands from the front in sending order. The inserts accept equal numbers, so callers look for
 * a duplicate first.
 */
#include "realtime/peer/src/Internal/EnetChannel.h"

namespace Realtime::Pulse::Internal
{
	int EnetChannel::findIncomingReliable(uint32_t reliableSequenceNumber) const
	{
		// Sorted: search from the back, where new commands usually land.
		for(unsigned int i = incomingReliableCommands.getSize(); i-- > 0;)
		{
			const uint32_t number = incomingReliableCommands[i].reliableSequenceNumber;
			if(number == reliableSequenceNumber)
				return static_cast<int>(i);
			// Everything further forward is smaller still: with 4, 5 and 9 queued, a search for 7
			// stops at 5.
			if(number < reliableSequenceNumber)
				break;
		}
		return -1;
	}

	bool EnetChannel::containsIncomingUnreliable(uint32_t unreliableSequenceNumber) const
	{
		for(unsigned int i = 0; i < incomingUnreliableCommands.getSize(); ++i)
			if(incomingUnreliableCommands[i].unreliableSequenceNumber == unreliableSequenceNumber)
				return true;
		return false;
	}

	void EnetChannel::insertIncomingReliable(const EnetCommand& command)
	{
		unsigned int at = incomingReliableCommands.getSize();
		while(at > 0 && incomingReliableCommands[at - 1].reliableSequenceNumber > command.reliableSequenceNumber)
			--at;
		incomingReliableCommands.insertElementAt(command, at);
	}

	void EnetChannel::insertIncomingUnreliable(const EnetCommand& command)
	{
		unsigned int at = incomingUnreliableCommands.getSize();
		while(at > 0 && incomingUnreliableCommands[at - 1].unreliableSequenceNumber > command.unreliableSequenceNumber)
			--at;
		incomingUnreliableCommands.insertElementAt(command, at);
	}

	// Empties the queues only. The sequence counters keep their values, so numbering goes on where
	// it was and a dispatched number stays dispatched.
	void EnetChannel::clear(void)
	{
		incomingReliableCommands.removeAllElements();
		incomingUnreliableCommands.removeAllElements();
		outgoingReliableCommands.removeAllElements();
		outgoingUnreliableCommands.removeAllElements();
	}
}
