/*
 * Gives the transports write access to the statistics: the counting methods add to running totals,
 * while the two timestamp setters replace the previous value, so only the latest time is kept.
 */
#pragma once

#include "realtime/peer/src/TrafficStats.h"

namespace Realtime::Pulse::Internal
{
	// The counting side of TrafficStats, used by the transports.
	class TrafficStatsCounter : public TrafficStats
	{
	public:
		using TrafficStats::TrafficStats;

		void countReliableCommand(int bytes);
		void countUnreliableCommand(int bytes);
		void countFragmentCommand(int bytes);
		void countControlCommand(int bytes);
		void addPackages(int count);
		void addCommandsInPackages(int count);
		void setTimestampOfLastAck(int time) { timestampOfLastAck = time; }
		void setTimestampOfLastReliableCommand(int time) { timestampOfLastReliableCommand = time; }
	};
}
