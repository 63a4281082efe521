#pragma once

#include "realtime/peer/src/TrafficStatsGameLevel.h"

namespace Realtime::Pulse::Internal
{
	// The counting side of TrafficStatsGameLevel. Times are the peer's 32-bit
	// millisecond clock.
	class TrafficStatsGameLevelCounter : public TrafficStatsGameLevel
	{
	public:
		void countOperation(int bytes);
		void countResult(int bytes);
		void countEvent(int bytes);
		void timeForResponseCallback(uint8_t operationCode, int ms);
		void timeForEventCallback(uint8_t eventCode, int ms);
		void dispatchIncomingCommandsCalled(int now);
		void sendOutgoingCommandsCalled(int now);
		void resetMaximumCounters(void);
	};
}
