#pragma once

namespace Realtime::Pulse
{
	// The peer's connection states (getConnectionState reports CONNECTED as
	// INITIALIZING until the server's init response arrived, and TIMING_OUT as
	// DISCONNECTING).
	namespace ConnectionState
	{
		constexpr int DISCONNECTED = 0;
		constexpr int CONNECTING = 1;
		constexpr int INITIALIZING = 2;
		constexpr int CONNECTED = 3;
		constexpr int DISCONNECTING = 4;
		constexpr int TIMING_OUT = 6;
	}
}
