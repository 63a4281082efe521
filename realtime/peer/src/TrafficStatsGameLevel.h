/*
 * Keeps the operation-level figures and offers them in two texts: the byte counts through
 * appendText and the timing figures through vitalStatsToString. The public part just reads; the
 * fields are protected, so updating them falls to derived classes.
 */
#pragma once

#include "realtime/common/src/Base.h"

#include <cstdint>

namespace Realtime::Pulse
{
	// Operation-level counters of a peer: operation, result and event bytes,
	// the longest listener callbacks and the longest gaps between service calls.
	class TrafficStatsGameLevel : public Common::Base
	{
	public:
		// "OperationByteCount: .. ResultByteCount: .. EventByteCount: .."
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;
		// Covers the longest gaps, the longest callbacks and the call counts, which appendText
		// leaves out.
		virtual Common::JString vitalStatsToString(void) const;

		int getLastDispatchCallTime(void) const { return lastDispatchCallTime; }
		int getLastSendCallTime(void) const { return lastSendCallTime; }
		int getOperationByteCount(void) const { return operationByteCount; }
		int getOperationCount(void) const { return operationCount; }
		int getResultByteCount(void) const { return resultByteCount; }
		int getResultCount(void) const { return resultCount; }
		int getEventByteCount(void) const { return eventByteCount; }
		int getEventCount(void) const { return eventCount; }
		int getLongestOpResponseCallback(void) const { return longestOpResponseCallback; }
		uint8_t getLongestOpResponseCallbackOpCode(void) const { return longestOpResponseCallbackOpCode; }
		int getLongestEventCallback(void) const { return longestEventCallback; }
		uint8_t getLongestEventCallbackCode(void) const { return longestEventCallbackCode; }
		int getLongestDeltaBetweenDispatching(void) const { return longestDeltaBetweenDispatching; }
		int getLongestDeltaBetweenSending(void) const { return longestDeltaBetweenSending; }
		int getDispatchCalls(void) const { return dispatchCalls; }
		int getSendCalls(void) const { return sendCalls; }

	protected:
		int lastDispatchCallTime = 0;
		int lastSendCallTime = 0;
		int operationByteCount = 0;
		int operationCount = 0;
		int resultByteCount = 0;
		int resultCount = 0;
		int eventByteCount = 0;
		int eventCount = 0;
		// A duration and its code form a pair: vitalStatsToString prints them together as
		// code=duration, so a new longest time must be stored with the code it belongs to.
		int longestOpResponseCallback = 0;
		uint8_t longestOpResponseCallbackOpCode = 0;
		int longestEventCallback = 0;
		uint8_t longestEventCallbackCode = 0;
		// Printed with the unit ms, so values stored here have to be milliseconds.
		int longestDeltaBetweenDispatching = 0;
		int longestDeltaBetweenSending = 0;
		int dispatchCalls = 0;
		int sendCalls = 0;
	};
}
