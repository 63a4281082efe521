/*
 * Adds up command and packet bytes from the counters and writes the totals as text.
 */
#include "realtime/peer/src/TrafficStats.h"

#include "realtime/common/src/JString.h"

namespace Realtime::Pulse
{
	namespace
	{
		// The counters wrap at 32 bits.
		int wrapped(uint32_t value)
		{
			return static_cast<int>(value);
		}
	}

	TrafficStats::TrafficStats(int headerSize)
		: packageHeaderSize(headerSize)
	{
	}

	int TrafficStats::getTotalCommandBytes(void) const
	{
		// Added as uint32_t because signed overflow is undefined; 2147483647 plus 1 comes out as
		// -2147483648.
		return wrapped(static_cast<uint32_t>(reliableCommandBytes) + static_cast<uint32_t>(unreliableCommandBytes)
		               + static_cast<uint32_t>(fragmentCommandBytes) + static_cast<uint32_t>(controlCommandBytes));
	}

	int TrafficStats::getTotalPacketBytes(void) const
	{
		// Packet headers come on top of the command bytes: 100 command bytes in 3 packets with a
		// header size of 10 give 130.
		return wrapped(static_cast<uint32_t>(getTotalCommandBytes())
		               + static_cast<uint32_t>(TotalPacketCount) * static_cast<uint32_t>(packageHeaderSize));
	}

	Common::JString& TrafficStats::appendText(Common::JString& out, bool) const
	{
		out += L"TotalPacketBytes: ";
		out += getTotalPacketBytes();
		out += L" TotalCommandBytes: ";
		out += getTotalCommandBytes();
		out += L" TotalPacketCount: ";
		out += TotalPacketCount;
		out += L" TotalCommandsInPackets: ";
		out += TotalCommandsInPackets;
		return out;
	}
}
