/*
 * Holds the raw counters behind a peer's traffic report and gives read access to them. The class
 * itself changes none of the counters: they are protected, so counting is left to derived classes.
 * The byte totals for commands and packets are computed on call from these fields and not stored.
 */
#pragma once

#include "realtime/common/src/Base.h"

#include <cstdint>

namespace Realtime::Pulse
{
	// Commands, bytes and packages counted in one direction of a peer.
	class TrafficStats : public Common::Base
	{
	public:
		// The header size is needed to turn the packet count into bytes; the other counters start
		// at 0.
		explicit TrafficStats(int packageHeaderSize);

		// "TotalPacketBytes: .. TotalCommandBytes: .. TotalPacketCount: .. TotalCommandsInPackets: .."
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

		int getPackageHeaderSize(void) const { return packageHeaderSize; }
		int getReliableCommandCount(void) const { return reliableCommandCount; }
		int getUnreliableCommandCount(void) const { return unreliableCommandCount; }
		int getFragmentCommandCount(void) const { return fragmentCommandCount; }
		int getControlCommandCount(void) const { return controlCommandCount; }
		int getTotalPacketCount(void) const { return TotalPacketCount; }
		int getTotalCommandsInPackets(void) const { return TotalCommandsInPackets; }
		int getReliableCommandBytes(void) const { return reliableCommandBytes; }
		int getUnreliableCommandBytes(void) const { return unreliableCommandBytes; }
		int getFragmentCommandBytes(void) const { return fragmentCommandBytes; }
		int getControlCommandBytes(void) const { return controlCommandBytes; }
		int getTotalCommandBytes(void) const;
		int getTotalPacketBytes(void) const;
		int getTimestampOfLastAck(void) const { return timestampOfLastAck; }
		int getTimestampOfLastReliableCommand(void) const { return timestampOfLastReliableCommand; }

	protected:
		int packageHeaderSize;
		int reliableCommandCount = 0;
		int unreliableCommandCount = 0;
		int fragmentCommandCount = 0;
		int controlCommandCount = 0;
		// Multiplied by packageHeaderSize in getTotalPacketBytes, so a packet counts once however
		// many commands it carries.
		int TotalPacketCount = 0;
		int TotalCommandsInPackets = 0;
		int reliableCommandBytes = 0;
		int unreliableCommandBytes = 0;
		int fragmentCommandBytes = 0;
		int controlCommandBytes = 0;
		// Both times are 0 until set, which by itself does not tell unset from a time of 0.
		int timestampOfLastAck = 0;
		int timestampOfLastReliableCommand = 0;
	};
}
