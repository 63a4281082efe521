/*
 * Adds to the traffic totals by kind of command, each call raising a count by one and a byte sum
 * by the size given.
 */
#include "realtime/peer/src/Internal/TrafficStatsCounter.h"

namespace Realtime::Pulse::Internal
{
	namespace
	{
		// Adds as unsigned because signed overflow is undefined; a counter at 2147483647 goes on
		// at -2147483648.
		void add(int& counter, int amount)
		{
			counter = static_cast<int>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
		}
	}

	void TrafficStatsCounter::countReliableCommand(int bytes)
	{
		add(reliableCommandCount, 1);
		add(reliableCommandBytes, bytes);
	}

	void TrafficStatsCounter::countUnreliableCommand(int bytes)
	{
		add(unreliableCommandCount, 1);
		add(unreliableCommandBytes, bytes);
	}

	void TrafficStatsCounter::countFragmentCommand(int bytes)
	{
		add(fragmentCommandCount, 1);
		add(fragmentCommandBytes, bytes);
	}

	void TrafficStatsCounter::countControlCommand(int bytes)
	{
		add(controlCommandCount, 1);
		add(controlCommandBytes, bytes);
	}

	void TrafficStatsCounter::addPackages(int count)
	{
		add(TotalPacketCount, count);
	}

	void TrafficStatsCounter::addCommandsInPackages(int count)
	{
		add(TotalCommandsInPackets, count);
	}
}
