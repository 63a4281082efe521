#pragma once

#include "realtime/common/src/BaseListener.h"

namespace Realtime::Pulse
{
	class EventData;
	class OperationResponse;

	// The application's side of a peer. Every callback comes from inside one of
	// the peer's operations, on the caller's thread; the records passed are valid
	// only during the call.
	class PulseListener : public Common::BaseListener
	{
	public:
		~PulseListener(void) override {}
		virtual void onOperationResponse(const OperationResponse& operationResponse) = 0;
		virtual void onStatusChanged(int statusCode) = 0;
		virtual void onEvent(const EventData& eventData) = 0;
	};
}
