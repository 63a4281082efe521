// Fuzz target for what the reliable-UDP peer reads from the network: datagram
// headers, commands, sequencing, fragments and the messages they carry.
//
// Input: one option byte, then datagrams, each as a 16-bit length and its bytes.
// Option bits: 0 connecting instead of connected, 1 keep the datagram's own
// challenge, 2 keep a wrong CRC, 3-4 limit of waiting unreliable commands.

#include "realtime/common/src/Logger.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/Internal/Crc32.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/OperationResponse.h"
#include "realtime/peer/src/PulseListener.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
	// Adds up something from each message and status it is given, so that decoded parameters are
	// really used and the calls have an effect.
	class QuietListener : public Realtime::Pulse::PulseListener
	{
	public:
		void debugOutput(int, const Realtime::Common::JString&) override {}
		void onOperationResponse(const Realtime::Pulse::OperationResponse& response) override { sink += response.getParameters().getSize(); }
		void onStatusChanged(int code) override { sink += static_cast<unsigned>(code); }
		void onEvent(const Realtime::Pulse::EventData& event) override { sink += event.getParameters().getSize(); }
		unsigned sink = 0;
	};

	// Derives from the peer to reach its state and challenge, which the target needs and an
	// ordinary caller has no access to.
	class FuzzPeer : public Realtime::Pulse::Internal::EnetPeer
	{
	public:
		using EnetPeer::EnetPeer;
		void prepare(int state)
		{
			reset();
			// Set after the reset, so that the requested state holds whatever the reset leaves
			// behind. It skips the handshake.
			connectionState = state;
		}
		uint32_t currentChallenge(void) const { return challenge; }
	};

	uint32_t fuzzClock(void* now)
	{
		return *static_cast<uint32_t*>(now);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static QuietListener listener;
	static Realtime::Common::Logger logger(Realtime::Common::LogLevel::Debug);
	static uint32_t now = 1000;
	// Built once and kept for the life of the process, so there is no destruction order to mind at
	// exit. The listener, logger and clock above must exist before this runs.
	static FuzzPeer* peer = [] {
		logger.setListener(&listener);
		FuzzPeer* p = new FuzzPeer(listener, logger);
		p->setClockSource(&fuzzClock, &now);
		return p;
	}();
	if(!size)
		return 0;
	const std::uint8_t options = data[0];
	// The peer is shared by all inputs; this reset is what separates one from the next. The clock
	// is not put back and runs on.
	peer->prepare((options & 1) ? Realtime::Pulse::ConnectionState::CONNECTING : Realtime::Pulse::ConnectionState::CONNECTED);
	peer->setUnreliableCommandsLimit((options >> 3) & 3);
	std::size_t at = 1;
	unsigned char datagram[1200];
	while(at + 2 <= size)
	{
		std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
		at += 2;
		// A length beyond the input takes what is left: 500 announced with 20 bytes remaining
		// gives 20.
		if(length > size - at)
			length = size - at;
		// Bytes over 1200 are not skipped. The next round reads them as a new length and datagram.
		if(length > sizeof datagram)
			length = sizeof datagram;
		std::memcpy(datagram, data + at, length);
		at += length;
		// Without the right challenge the peer could turn a datagram away before it looks at the
		// commands. Bytes 8 to 11 hold it, hence the minimum of 12.
		if(!(options & 2) && length >= 12)
		{
			const uint32_t challenge = peer->currentChallenge();
			datagram[8] = static_cast<unsigned char>(challenge >> 24);
			datagram[9] = static_cast<unsigned char>(challenge >> 16);
			datagram[10] = static_cast<unsigned char>(challenge >> 8);
			datagram[11] = static_cast<unsigned char>(challenge);
		}
		if(!(options & 4) && length >= 16 && datagram[2] == 0xCC)
		{
			// The checksum is taken with its own field zeroed and after the challenge is in place,
			// since it covers both.
			std::memset(datagram + 12, 0, 4);
			const uint32_t crc = Realtime::Pulse::Internal::calculateCrc32(datagram, length);
			datagram[12] = static_cast<unsigned char>(crc >> 24);
			datagram[13] = static_cast<unsigned char>(crc >> 16);
			datagram[14] = static_cast<unsigned char>(crc >> 8);
			datagram[15] = static_cast<unsigned char>(crc);
		}
		peer->onReceiveData(datagram, static_cast<int>(length), 0);
		// Dispatches until nothing is left; the cap keeps one input from holding the loop.
		for(int i = 0; i < 256 && peer->dispatchIncomingCommands(); ++i)
			;
		peer->sendOutgoingCommands();
		// Time moves between datagrams, so that time-dependent code such as resending gets a
		// chance to run.
		now += 37;
	}
	return 0;
}
