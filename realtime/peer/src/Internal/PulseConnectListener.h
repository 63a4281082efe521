#pragma once

namespace Realtime::Pulse::Internal
{
	// How the socket layer reports to its peer.
	class PulseConnectListener
	{
	public:
		virtual ~PulseConnectListener(void) {}
		// 0 when the socket is connected, -1 when connecting failed
		virtual void onConnect(int error) = 0;
		// one datagram or one complete TCP message; bytes may be null
		virtual void onReceiveData(const unsigned char* bytes, int length, int error) = 0;
		// the package handed to sendPackage went out (0) or failed
		virtual void onSendComplete(int error) = 0;
	};
}
