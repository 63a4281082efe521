/*
 * Adapts the general connection class to UDP by supplying its socket, default port and receive
 * buffer.
 */
#pragma once

#include "realtime/peer/src/Internal/PulseConnect.h"
#include "realtime/peer/src/ServicePorts.h"

namespace Realtime::Pulse::Internal
{
	// The datagram socket of the reliable-UDP transport.
	class EnetConnect : public PulseConnect
	{
	public:
		static constexpr int DATAGRAM_SIZE = 1200;

		using PulseConnect::PulseConnect;

		int receiveBytes(unsigned char*& buffer, int& length) override;
		int createSocket(void) override;
		uint16_t getDefaultPort(void) const override { return ServicePorts::SERVER_UDP; }
		// UDP has no handshake of its own; the connect command that EnetPeer queues takes that
		// role.
		bool checkConnected(void) override { return true; }
	};
}
