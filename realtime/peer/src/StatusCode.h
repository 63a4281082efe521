/*
 * Integer codes that tell apart connection changes, queue warnings, send and receive failures,
 * timeouts and encryption results, as compile-time constants that can serve as case labels.
 */
#pragma once

namespace Realtime::Pulse
{
	// Codes passed to PulseListener::onStatusChanged.
	namespace StatusCode
	{
		// The numbers leave gaps, such as 1028 and 1044 to 1047, so a range test can also meet
		// values that have no name here.
		constexpr int CONNECT_FAILED = 1023;
		constexpr int CONNECTED = 1024;
		constexpr int DISCONNECTED = 1025;
		constexpr int CONNECTION_LOST = 1026;
		constexpr int RELIABLE_OUT_QUEUE_WARNING = 1027;
		constexpr int UNRELIABLE_OUT_QUEUE_WARNING = 1029;
		constexpr int SEND_FAILED = 1030;
		constexpr int ACK_QUEUE_WARNING = 1031;
		constexpr int RELIABLE_IN_QUEUE_WARNING = 1033;
		constexpr int UNRELIABLE_IN_QUEUE_WARNING = 1035;
		constexpr int SENT_QUEUE_WARNING = 1037;
		constexpr int RECEIVE_FAILED = 1039;
		constexpr int TIMED_OUT = 1040;
		constexpr int SERVER_TIMED_OUT = 1041;
		constexpr int SERVER_DISCONNECT_REASON3 = 1042;
		constexpr int SERVER_DISCONNECT_REASON1 = 1043;
		constexpr int ENCRYPTION_READY = 1048;
		constexpr int ENCRYPTION_FAILED = 1049;
	}
}
