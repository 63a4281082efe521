/*
 * Turns the operation-level counters into text: one form appends the byte counts to a caller's
 * string, the other returns timings and call counts as a new one.
 */
#include "realtime/peer/src/TrafficStatsGameLevel.h"

#include "realtime/common/src/JString.h"

namespace Realtime::Pulse
{
	Common::JString& TrafficStatsGameLevel::appendText(Common::JString& out, bool) const
	{
		out += L"OperationByteCount: ";
		out += operationByteCount;
		out += L" ResultByteCount: ";
		out += resultByteCount;
		out += L" EventByteCount: ";
		out += eventByteCount;
		return out;
	}

	Common::JString TrafficStatsGameLevel::vitalStatsToString(void) const
	{
		Common::JString out(L"Longest delta between Send: ");
		out += longestDeltaBetweenSending;
		out += L"ms Dispatch: ";
		out += longestDeltaBetweenDispatching;
		out += L"ms. Longest callback OnEv: ";
		// The uint8_t code is cast to int so that it is appended as a number; event code 5 with 12
		// ms reads 5=12ms.
		out += static_cast<int>(longestEventCallbackCode);
		out += L"=";
		out += longestEventCallback;
		out += L"ms OnResp: ";
		out += static_cast<int>(longestOpResponseCallbackOpCode);
		out += L"=";
		out += longestOpResponseCallback;
		out += L"ms. Calls of Send: ";
		out += sendCalls;
		out += L" Dispatch: ";
		out += dispatchCalls;
		out += L".";
		return out;
	}
}
