/*
 * Counts operations, results and events with their bytes, and keeps the longest callback times and
 * the longest gaps between dispatch and send calls. The gaps come from called, which both of the
 * per-call methods share.
 */
#include "realtime/peer/src/Internal/TrafficStatsGameLevelCounter.h"

namespace Realtime::Pulse::Internal
{
	namespace
	{
		void add(int& counter, int amount)
		{
			counter = static_cast<int>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
		}

		// Unsigned subtraction stays right when the clock wraps: from -6 to 4 gives 10.
		int elapsed(int now, int before)
		{
			return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(before));
		}

		// A last call time of 0 stands for "no call yet", so the first call only sets the mark.
		// Calls at 1000, 1050 and 1130 give gaps of 50 and 80, and 80 is kept.
		void called(int now, int& lastCall, int& longestGap, int& calls)
		{
			if(lastCall != 0)
			{
				const int gap = elapsed(now, lastCall);
				if(gap > longestGap)
					longestGap = gap;
			}
			add(calls, 1);
			lastCall = now;
		}
	}

	void TrafficStatsGameLevelCounter::countOperation(int bytes)
	{
		add(operationCount, 1);
		add(operationByteCount, bytes);
	}

	void TrafficStatsGameLevelCounter::countResult(int bytes)
	{
		add(resultCount, 1);
		add(resultByteCount, bytes);
	}

	void TrafficStatsGameLevelCounter::countEvent(int bytes)
	{
		add(eventCount, 1);
		add(eventByteCount, bytes);
	}

	void TrafficStatsGameLevelCounter::timeForResponseCallback(uint8_t operationCode, int ms)
	{
		// On a tie the earlier operation code stays.
		if(ms > longestOpResponseCallback)
		{
			longestOpResponseCallback = ms;
			longestOpResponseCallbackOpCode = operationCode;
		}
	}

	void TrafficStatsGameLevelCounter::timeForEventCallback(uint8_t eventCode, int ms)
	{
		if(ms > longestEventCallback)
		{
			longestEventCallback = ms;
			longestEventCallbackCode = eventCode;
		}
	}

	void TrafficStatsGameLevelCounter::dispatchIncomingCommandsCalled(int now)
	{
		called(now, lastDispatchCallTime, longestDeltaBetweenDispatching, dispatchCalls);
	}

	void TrafficStatsGameLevelCounter::sendOutgoingCommandsCalled(int now)
	{
		called(now, lastSendCallTime, longestDeltaBetweenSending, sendCalls);
	}

	void TrafficStatsGameLevelCounter::resetMaximumCounters(void)
	{
		longestOpResponseCallback = 0;
		longestOpResponseCallbackOpCode = 0;
		longestEventCallback = 0;
		longestEventCallbackCode = 0;
		longestDeltaBetweenDispatching = 0;
		longestDeltaBetweenSending = 0;
		// Clearing the marks as well keeps the pause across the reset from counting as a gap. The
		// totals and call counts are kept.
		lastDispatchCallTime = 0;
		lastSendCallTime = 0;
	}
}
