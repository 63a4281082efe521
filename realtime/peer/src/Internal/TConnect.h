#pragma once

#include "realtime/peer/src/Internal/PulseConnect.h"
#include "realtime/peer/src/ServicePorts.h"

namespace Realtime::Pulse::Internal
{
	// The stream socket of the TCP transport; reassembles frames (7-byte header
	// with the frame length) and 9-byte ping replies from the byte stream.
	class TConnect : public PulseConnect
	{
	public:
		static constexpr int FRAME_HEADER_LENGTH = 7;
		static constexpr int PING_REPLY_LENGTH = 9;

		using PulseConnect::PulseConnect;
		~TConnect(void) override;

		// One step of reassembly: a complete message body or ping reply comes
		// back in 'buffer'; otherwise the partial input is kept for later calls.
		int receiveBytes(unsigned char*& buffer, int& length) override;
		int createSocket(void) override;
		uint16_t getDefaultPort(void) const override { return ServicePorts::SERVER_TCP; }
		bool checkConnected(void) override;

	private:
		void startOver(void);

		uint32_t expectedBodyLength = 0; // 0 while a header is being read
		unsigned char* receiveBuffer = nullptr;
		uint32_t bytesRead = 0;
		unsigned char header[PING_REPLY_LENGTH] = {};
		int headerRead = 0;
	};
}
