/*
 * Feeds the traffic counters with hand-picked sizes and times and compares the totals and report
 * texts they give back. Two tests drive the counter classes directly, so sums and gaps can be
 * checked on paper. The last one goes through a peer on a manual clock with no network behind it:
 * clearing the statistics starts the counting, sends add to it, and the getters and the report
 * read it back.
 */
#include "realtime/common/src/Logger.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/Internal/TrafficStatsCounter.h"
#include "realtime/peer/src/Internal/TrafficStatsGameLevelCounter.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <gtest/gtest.h>

#include <string>

using Realtime::Pulse::Internal::TrafficStatsCounter;
using Realtime::Pulse::Internal::TrafficStatsGameLevelCounter;

namespace
{
	std::wstring text(const Realtime::Common::ToString& value)
	{
		return value.asText().cstr();
	}
}

TEST(TrafficStats, PackageBytesAddTheHeaderPerPackage)
{
	TrafficStatsCounter stats(12);
	stats.countReliableCommand(15);
	stats.countControlCommand(12);
	stats.countControlCommand(5);
	stats.countUnreliableCommand(5);
	stats.countFragmentCommand(3);
	stats.addPackages(3);
	stats.addCommandsInPackages(5);
	// 15 + 12 + 5 + 5 + 3 make 40 command bytes; 3 packages with 12 header bytes add 36, hence 76.
	EXPECT_EQ(text(stats), L"TotalPacketBytes: 76 TotalCommandBytes: 40 TotalPacketCount: 3 TotalCommandsInPackets: 5");
	EXPECT_EQ(stats.getControlCommandCount(), 2);
	EXPECT_EQ(text(TrafficStatsCounter(0)), L"TotalPacketBytes: 0 TotalCommandBytes: 0 TotalPacketCount: 0 TotalCommandsInPackets: 0");
}

TEST(TrafficStats, GameLevelGapsCallbacksAndTexts)
{
	TrafficStatsGameLevelCounter game;
	game.dispatchIncomingCommandsCalled(1000);
	game.dispatchIncomingCommandsCalled(1040);
	// The reset also forgets the time of the last dispatch, or the next call would give a gap of
	// 60 (1040 to 1100). The number of calls survives it: the text below still counts 4
	// dispatches.
	game.resetMaximumCounters();
	game.dispatchIncomingCommandsCalled(1100); // first after the reset: no gap
	EXPECT_EQ(game.getLongestDeltaBetweenDispatching(), 0);
	game.dispatchIncomingCommandsCalled(1125);
	EXPECT_EQ(game.getLongestDeltaBetweenDispatching(), 25);
	game.sendOutgoingCommandsCalled(2000);
	game.sendOutgoingCommandsCalled(2016);
	game.timeForEventCallback(1, 7);
	game.timeForEventCallback(2, 3); // shorter: not kept
	game.timeForResponseCallback(230, 4);
	game.countOperation(27);
	game.countResult(30);
	game.countEvent(12);
	game.countEvent(8);
	EXPECT_EQ(std::wstring(game.vitalStatsToString().cstr()),
	          L"Longest delta between Send: 16ms Dispatch: 25ms. Longest callback OnEv: 1=7ms OnResp: 230=4ms. Calls of Send: 2 Dispatch: 4.");
	EXPECT_EQ(text(game), L"OperationByteCount: 27 ResultByteCount: 30 EventByteCount: 20");
	EXPECT_EQ(game.getEventCount(), 2);
}

TEST(TrafficStats, PeerCountsOnlyAfterClearing)
{
	loopback::RecordingListener listener;
	Realtime::Common::Logger logger;
	loopback::ManualClock clock;
	clock.now = 7000;
	Realtime::Pulse::Internal::EnetPeer peer(listener, logger);
	peer.setClockSource(&loopback::ManualClock::read, &clock);
	peer.reset();
	const unsigned char payload[8] = {};
	peer.send(6, payload, 8, 0);
	EXPECT_EQ(peer.getTrafficStatsOutgoing().getReliableCommandCount(), 0);
	EXPECT_EQ(peer.getTrafficStatsElapsedMs(), 0);

	peer.clearTrafficStats();
	peer.send(6, payload, 8, 0);
	peer.send(7, payload, 8, 1);
	// 12 header bytes and 8 of payload. The unreliable command has 4 header bytes more, so 24, and
	// the two together are the 44 operation bytes.
	EXPECT_EQ(peer.getTrafficStatsOutgoing().getReliableCommandBytes(), 20);
	EXPECT_EQ(peer.getTrafficStatsOutgoing().getUnreliableCommandBytes(), 24);
	EXPECT_EQ(peer.getTrafficStatsGameLevel().getOperationByteCount(), 44);
	clock.now += 2500;
	EXPECT_EQ(peer.getTrafficStatsElapsedMs(), 2500);
	// Nothing was ever received, so that time runs from 0: 7000 + 2500 = 9500. The 2500 ms elapsed
	// are cut to whole seconds. The commands are queued but not sent, so no package header joins
	// the 44 bytes.
	EXPECT_EQ(std::wstring(peer.trafficStatsReport(true).cstr()),
	          L"Rtt(variance): 300(0). Ms since last receive: 9500. Stats elapsed: 2sec.\n"
	          L"Longest delta between Send: 0ms Dispatch: 0ms. Longest callback OnEv: 0=0ms OnResp: 0=0ms. Calls of Send: 0 Dispatch: 0.\n"
	          L"Incoming: TotalPacketBytes: 0 TotalCommandBytes: 0 TotalPacketCount: 0 TotalCommandsInPackets: 0\n"
	          L"Outgoing: TotalPacketBytes: 44 TotalCommandBytes: 44 TotalPacketCount: 0 TotalCommandsInPackets: 0");
}
