/*
 * Feeds hand-built datagrams to a UDP peer that has no socket and checks which events and statuses
 * reach the listener, how many acknowledgements are queued and what waits in the channel lists.
 * Incoming bytes go through onReceiveData, which queues commands by channel, and then through
 * dispatchIncomingCommands, which hands events up; keeping the two steps apart lets a test look in
 * between. The fixture forces CONNECTED by hand, and a datagram must carry the peer's current
 * challenge to be accepted. Later tests go the other way and read the commands that send,
 * fetchServerTimestamp and disconnect leave in the lists.
 */
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/Crc32.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "tests/realtime/peer/WireFixture.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <gtest/gtest.h>

#include <vector>

namespace CS = Realtime::Pulse::ConnectionState;
namespace SC = Realtime::Pulse::StatusCode;
using Realtime::Pulse::Internal::EnetCommand;
using Realtime::Pulse::Internal::EnetPeer;
using wire::Bytes;

namespace
{
	// Reaches into the peer's state so that a test can skip the connect handshake and build
	// datagrams with the challenge this peer expects.
	class TestEnetPeer : public EnetPeer
	{
	public:
		using EnetPeer::EnetPeer;
		void forceState(int state) { connectionState = state; }
		uint32_t currentChallenge(void) const { return challenge; }
	};

	// A UDP peer without a socket: datagrams are handed to onReceiveData and
	// what it queues is read from its lists.
	class EnetPeerUnit : public ::testing::Test
	{
	protected:
		// The clock source is set before reset(), so a time read during the reset comes from the
		// manual clock. The state is forced afterwards, so that the reset cannot undo it.
		EnetPeerUnit()
		{
			logger.setListener(&listener);
			peer.setClockSource(&loopback::ManualClock::read, &clock);
			peer.reset();
			peer.forceState(CS::CONNECTED);
		}

		// Packs the commands into one datagram in list order. The challenge is read at the time of
		// the call, which keeps the datagram valid after a test has called reset().
		void receive(std::initializer_list<Bytes> commands)
		{
			const Bytes d = wire::datagram(peer.currentChallenge(), commands);
			peer.onReceiveData(d.data(), static_cast<int>(d.size()), 0);
		}

		// For datagrams whose header or length has been altered by hand.
		void receiveRaw(const Bytes& d)
		{
			peer.onReceiveData(d.data(), static_cast<int>(d.size()), 0);
		}

		// Codes of the events handed up by dispatching until nothing more comes.
		std::vector<int> dispatchAll()
		{
			// The listener keeps earlier events, so the old count marks where the new ones begin.
			const std::size_t before = listener.events.size();
			// The loop stops at the first false. A refused fragment assembly returns false too, so
			// commands behind it need another round.
			while(peer.dispatchIncomingCommands())
				;
			std::vector<int> codes;
			for(std::size_t i = before; i < listener.events.size(); ++i)
				codes.push_back(listener.events[i].getCode());
			return codes;
		}

		// Acknowledgements stay queued until something is sent, so in tests that only receive this
		// is a running total.
		unsigned acks() const { return peer.getOutgoingAcknowledgements().getSize(); }

		// The peer is constructed from the listener and the logger and reads the clock, so it is
		// declared last: built after them and destroyed before them.
		loopback::RecordingListener listener;
		Realtime::Common::Logger logger{Realtime::Common::LogLevel::Warning};
		loopback::ManualClock clock;
		TestEnetPeer peer{listener, logger};
	};
}

TEST_F(EnetPeerUnit, ReliableCommandsWaitForTheirPredecessor)
{
	receive({wire::reliable(2, 1, wire::event(1)), wire::reliable(2, 2, wire::event(2)), wire::reliable(2, 3, wire::event(3))});
	EXPECT_EQ(dispatchAll(), (std::vector<int>{1, 2, 3}));
	// The last dispatched number is 3, so 5 is stored and stays in the channel. Once 4 arrives, a
	// single round yields 4 and 5.
	receive({wire::reliable(2, 5, wire::event(5))});
	EXPECT_TRUE(dispatchAll().empty()) << "5 must wait for 4";
	receive({wire::reliable(2, 4, wire::event(4))});
	EXPECT_EQ(dispatchAll(), (std::vector<int>{4, 5}));
	// Receipt is what gets acknowledged, not dispatch: three commands, then 5 while it waits, then
	// 4.
	EXPECT_EQ(acks(), 5u);
}

TEST_F(EnetPeerUnit, DuplicatesAreAcknowledgedButHandedUpOnce)
{
	receive({wire::reliable(1, 1, wire::event(7))});
	// This copy arrives while the first is still queued; the third one arrives after dispatch. A
	// duplicate must be recognised in both situations.
	receive({wire::reliable(1, 1, wire::event(7))});
	EXPECT_EQ(dispatchAll(), (std::vector<int>{7}));
	receive({wire::reliable(1, 1, wire::event(7))});
	EXPECT_TRUE(dispatchAll().empty());
	// A repeated command usually means that the first acknowledgement was lost, so the copies are
	// acknowledged as well.
	EXPECT_EQ(acks(), 3u);
}

TEST(EnetPeerUnreliable, StampedReliableNumberDecidesDropWaitOrDispatch)
{
	// dispatchedReliable is the last reliable number handed up on channel 4 before the unreliable
	// command with stamp 7 arrives; "later" means after the next reliable number has been
	// dispatched too.
	struct Case { uint32_t dispatchedReliable; bool handedUpAtOnce; bool handedUpLater; };
	// stamp 7: dropped after 8, waits at 6 (until 7 is dispatched), dispatched at 7
	const Case cases[] = {{8, false, false}, {6, false, true}, {7, true, true}};
	for(const Case& c : cases)
	{
		// A new peer for each case, because the sequence numbers on channel 4 have to start from 1
		// again.
		loopback::RecordingListener listener;
		Realtime::Common::Logger logger;
		loopback::ManualClock clock;
		TestEnetPeer peer(listener, logger);
		peer.setClockSource(&loopback::ManualClock::read, &clock);
		peer.reset();
		peer.forceState(CS::CONNECTED);
		auto receive = [&](const Bytes& command) {
			const Bytes d = wire::datagram(peer.currentChallenge(), {command});
			peer.onReceiveData(d.data(), static_cast<int>(d.size()), 0);
		};
		for(uint32_t s = 1; s <= c.dispatchedReliable; ++s)
			receive(wire::reliable(4, s, wire::event(1)));
		while(peer.dispatchIncomingCommands())
			;
		const std::size_t before = listener.events.size();
		receive(wire::unreliable(4, 7, 1, wire::event(99)));
		while(peer.dispatchIncomingCommands())
			;
		EXPECT_EQ(listener.events.size() - before == 1, c.handedUpAtOnce) << c.dispatchedReliable;
		// After 6 this is number 7, which releases the waiting event 99. After 8 it is 9, and the
		// dropped event must not come back. After 7 it is 8, and 99 has been seen already.
		receive(wire::reliable(4, c.dispatchedReliable + 1, wire::event(1)));
		while(peer.dispatchIncomingCommands())
			;
		bool seen = false;
		for(std::size_t i = before; i < listener.events.size(); ++i)
			seen = seen || listener.events[i].getCode() == 99;
		EXPECT_EQ(seen, c.handedUpLater) << c.dispatchedReliable;
	}
}

TEST_F(EnetPeerUnit, UnreliableLimitDropsTheOldest)
{
	peer.setUnreliableCommandsLimit(2);
	// The five commands are stamped with reliable number 1, which has not arrived, so they have to
	// wait. With a limit of 2, unreliable numbers 4 and 5 survive, and they carry events 14 and
	// 15.
	for(uint32_t u = 1; u <= 5; ++u)
		receive({wire::unreliable(1, 1, u, wire::event(static_cast<uint8_t>(10 + u)))});
	receive({wire::reliable(1, 1, wire::event(1))});
	EXPECT_EQ(dispatchAll(), (std::vector<int>{1, 14, 15}));
}

TEST_F(EnetPeerUnit, FragmentsInReverseOrderAreAssembledOnce)
{
	// 11 bytes of message and parameter header plus 2989 bytes of array make 3000.
	const Bytes message = wire::event(9, wire::byteArrayParam(2989)); // 3000 bytes
	ASSERT_EQ(message.size(), 3000u);
	auto part = [&](uint32_t offset, uint32_t size) { return Bytes(message.begin() + offset, message.begin() + offset + size); };
	// The arguments are channel, own sequence number, start sequence number, fragment count,
	// fragment number, total length, offset and data. Fragment 2 begins at 2 * 1155 = 2310, which
	// leaves 690 bytes.
	receive({wire::fragment(3, 3, 1, 3, 2, 3000, 2310, part(2310, 690))});
	receive({wire::fragment(3, 2, 1, 3, 1, 3000, 1155, part(1155, 1155))});
	EXPECT_TRUE(dispatchAll().empty());
	receive({wire::fragment(3, 1, 1, 3, 0, 3000, 0, part(0, 1155))});
	EXPECT_EQ(dispatchAll(), (std::vector<int>{9}));
	const Realtime::Common::Object value = listener.events.back().getParameterForCode(1);
	ASSERT_EQ(value.getType(), 'b');
	ASSERT_EQ(value.getSizes()[0], 2989);
	const unsigned char* bytes = static_cast<const unsigned char*>(value.getData());
	// The pattern repeats after 251 bytes, which does not divide 1155: the array values differ at
	// equal positions of two fragments, so swapped parts would show.
	for(int i = 0; i < 2989; ++i)
		ASSERT_EQ(bytes[i], i % 251) << i;
	// The count adds 12 bytes for each of the three fragments to the message: 3036.
	EXPECT_EQ(peer.getByteCountCurrentDispatch(), 3000 + 12 * 3);
	// Assembly consumes the numbers of the whole group, 1 to 3, so the channel goes on with 4.
	EXPECT_EQ(peer.getChannel(3)->incomingReliableSequenceNumber, 3u);
}

TEST_F(EnetPeerUnit, FragmentsWithBadNumbersAreDroppedButAcknowledged)
{
	const Bytes part(100, 0xAB);
	struct Case { const char* what; Bytes command; };
	// A usable fragment has a number below its count, a sequence number equal to start plus
	// number, and data that ends within the total. For example, offset 250 plus 100 bytes passes a
	// total of 300, and sequence 2 with start 1 can only be fragment number 1, not 2.
	const Case cases[] = {
		{"number equal to count", wire::fragment(5, 4, 1, 3, 3, 300, 200, part)},
		{"count 0", wire::fragment(5, 1, 1, 0, 0, 300, 0, part)},
		{"total above the limit", wire::fragment(5, 1, 1, 2, 0, 64u << 20, 0, part)},
		{"offset at the end", wire::fragment(5, 1, 1, 3, 0, 300, 300, part)},
		{"part past the end", wire::fragment(5, 2, 1, 3, 1, 300, 250, part)},
		{"number does not match its sequence", wire::fragment(5, 2, 1, 3, 2, 300, 200, part)},
		{"more fragments than bytes", wire::fragment(5, 1, 1, 200, 0, 100, 0, part)},
	};
	for(const Case& c : cases)
	{
		listener.logs.clear();
		const unsigned before = acks();
		receive({c.command});
		EXPECT_TRUE(listener.logged(L"Error: Received fragment has bad size")) << c.what;
		EXPECT_EQ(acks(), before + 1) << c.what;
		EXPECT_EQ(peer.getChannel(5)->incomingReliableCommands.getSize(), 0u) << c.what;
	}
}

TEST_F(EnetPeerUnit, InconsistentFragmentsAreDroppedAndTheChannelMovesOn)
{
	const Bytes half(50, 1);
	// Both fragments count, but the second declares another total: assembly refuses them.
	receive({wire::fragment(6, 1, 1, 2, 0, 100, 0, half), wire::fragment(6, 2, 1, 2, 1, 120, 50, half)});
	receive({wire::reliable(6, 3, wire::event(33))});
	// With both fragments present assembly is tried and fails, since the totals are 100 and 120.
	// The call returns false without an event, but the channel has moved past number 2, so the
	// next round finds 3.
	EXPECT_FALSE(peer.dispatchIncomingCommands());
	EXPECT_TRUE(listener.logged(L"command.fragmentsRemaining was 0, but not all fragments are found to be combined!"));
	EXPECT_EQ(dispatchAll(), (std::vector<int>{33}));
}

TEST_F(EnetPeerUnit, ServerDisconnectReasons)
{
	struct Case { uint8_t reason; int status; };
	// Reasons 1 and 3 have a status of their own; 0 and 2 are both reported as SERVER_TIMED_OUT.
	for(const Case& c : {Case{1, SC::SERVER_DISCONNECT_REASON1}, Case{3, SC::SERVER_DISCONNECT_REASON3}, Case{0, SC::SERVER_TIMED_OUT}, Case{2, SC::SERVER_TIMED_OUT}})
	{
		// The previous case ended in DISCONNECTED, so the connected state has to be set up again.
		peer.reset();
		peer.forceState(CS::CONNECTED);
		listener.statuses.clear();
		receive({wire::disconnectCommand(c.reason)});
		EXPECT_EQ(listener.statuses, std::vector<int>{c.status}) << int(c.reason);
		EXPECT_EQ(peer.getConnectionState(), CS::DISCONNECTED);
	}
}

TEST_F(EnetPeerUnit, DatagramsWithWrongChallengeOrCrcAreDroppedWhole)
{
	Bytes wrongChallenge = wire::datagram(peer.currentChallenge() + 1, {wire::reliable(1, 1, wire::event(1))});
	receiveRaw(wrongChallenge);
	EXPECT_TRUE(listener.logged(L"rejected incoming. mChallenge does not fit"));

	// A CRC is checked whenever the flag is set, though this peer never enabled CRC.
	Bytes withCrc = wire::datagram(peer.currentChallenge(), {});
	// Byte 2 is the flag and byte 3 the number of commands, set by hand because the datagram was
	// built empty. The CRC field goes in at offset 12, between the header and the first command.
	withCrc[2] = 0xCC;
	withCrc[3] = 1;
	withCrc.insert(withCrc.begin() + 12, 4, 0);
	wire::append(withCrc, wire::reliable(1, 1, wire::event(2)));
	// Computed while the four CRC bytes are still zero; the value is written into them afterwards.
	const uint32_t crc = Realtime::Pulse::Internal::calculateCrc32(withCrc.data(), withCrc.size());
	Bytes corrupted = withCrc;
	loopback::set32(&corrupted[12], crc ^ 1);
	receiveRaw(corrupted);
	EXPECT_EQ(peer.getPacketLossByCRC(), 1);
	EXPECT_TRUE(listener.logged(L"Ignored package due to wrong mCRC"));
	EXPECT_EQ(acks(), 0u);
	EXPECT_TRUE(dispatchAll().empty());

	loopback::set32(&withCrc[12], crc);
	receiveRaw(withCrc);
	EXPECT_EQ(acks(), 1u);
	// The rejected datagrams used the same channel and sequence number. Had either been accepted,
	// this command would count as a duplicate and event 2 would be missing.
	EXPECT_EQ(dispatchAll(), (std::vector<int>{2}));
}

TEST_F(EnetPeerUnit, CommandsPastTheDatagramEndAreNotRead)
{
	Bytes d = wire::datagram(peer.currentChallenge(), {wire::reliable(1, 1, wire::event(1)), wire::reliable(1, 2, wire::event(2))});
	d[3] = 3;          // claims a third command
	d.resize(d.size() - 1); // and the second one is cut short
	receiveRaw(d);
	EXPECT_EQ(acks(), 1u);
	EXPECT_EQ(dispatchAll(), (std::vector<int>{1}));
	// Shorter than the 12 byte header, so it has to be refused before the header fields are read.
	receiveRaw(Bytes{0x00, 0x01, 0x00});
	EXPECT_TRUE(listener.logged(L"failed: datagram of 3 bytes does not fit"));
}

TEST_F(EnetPeerUnit, CommandForMissingChannelIsRefusedButAcknowledged)
{
	receive({wire::reliable(21, 1, wire::event(1))});
	EXPECT_TRUE(listener.logged(L"received command for non-existing channel!"));
	EXPECT_EQ(acks(), 1u);
	EXPECT_TRUE(dispatchAll().empty());
}

TEST_F(EnetPeerUnit, UnknownAcknowledgementChangesNothing)
{
	peer.setPingIntervalMs(0);
	peer.fetchServerTimestamp(); // one command in the internal channel
	peer.sendOutgoingCommands();
	// The fixture starts at Warning; the level is raised so that the line about the unmatched
	// acknowledgement is logged.
	logger.setLevel(Realtime::Common::LogLevel::Debug);
	const int rtt = peer.getRoundTripTime();
	// No command 42 was sent on channel 7, so the sent time of 0 in this acknowledgement must not
	// enter the round trip time.
	receive({wire::ack(7, 42, 0)});
	EXPECT_TRUE(listener.logged(L"ACK w/o command! ackReceivedReliableSequenceNumber=42  ackReceivedChannel=7"));
	EXPECT_EQ(peer.getRoundTripTime(), rtt);
	EXPECT_EQ(peer.getServerTime(), 0);
}

TEST_F(EnetPeerUnit, AcknowledgementTimeIsKeptWhileCountingIsOff)
{
	clock.now += 1234;
	receive({wire::ack(255, 9, 0), wire::reliable(1, 1, wire::event(1))});
	// The time of the last acknowledgement is recorded even with statistics off and no matching
	// command, while the reliable command time and the counters stay at 0.
	EXPECT_EQ(peer.getTrafficStatsIncoming().getTimestampOfLastAck(), static_cast<int>(clock.now));
	EXPECT_EQ(peer.getTrafficStatsIncoming().getTimestampOfLastReliableCommand(), 0);
	EXPECT_EQ(peer.getTrafficStatsIncoming().getTotalPacketCount(), 0);
	EXPECT_EQ(peer.getTrafficStatsOutgoing().getControlCommandCount(), 0);
}

TEST_F(EnetPeerUnit, VerifyConnectQueuesTheInitRequest)
{
	peer.forceState(CS::CONNECTING);
	// The two bytes of the peer id differ, so a swapped byte order would show.
	receive({wire::verifyConnect(0x0102)});
	EXPECT_EQ(peer.getPeerId(), 0x0102);
	EXPECT_EQ(peer.getConnectionState(), CS::INITIALIZING) << "connected, but not yet initialised";
	const auto& queued = peer.getChannel(0)->outgoingReliableCommands;
	ASSERT_EQ(queued.getSize(), 1u);
	EXPECT_EQ(queued[0].commandType, 6);
	// 12 bytes of command header plus the 41 byte init request.
	EXPECT_EQ(queued[0].commandLength, 53u);
	ASSERT_EQ(queued[0].getPayloadLength(), 41);
	EXPECT_EQ(queued[0].getPayload()[0], 0xF3);
	EXPECT_EQ(queued[0].getPayload()[1], 0x00);
}

TEST_F(EnetPeerUnit, OutgoingSequencingAndFragmentation)
{
	std::vector<unsigned char> payload(3000, 0x5A);
	// An unreliable operation on channel 3 uses channel 0's list and counters.
	peer.send(6, payload.data(), 10, 0);
	peer.send(7, payload.data(), 10, 3);
	peer.send(7, payload.data(), 10, 5);
	const auto& channel0 = *peer.getChannel(0);
	ASSERT_EQ(channel0.outgoingUnreliableCommands.getSize(), 2u);
	EXPECT_EQ(channel0.outgoingUnreliableCommands[0].commandChannelID, 3);
	// The reliable send on channel 0 took number 1, and the unreliable commands are stamped with
	// it.
	EXPECT_EQ(channel0.outgoingUnreliableCommands[0].reliableSequenceNumber, 1u);
	EXPECT_EQ(channel0.outgoingUnreliableCommands[0].unreliableSequenceNumber, 1u);
	EXPECT_EQ(channel0.outgoingUnreliableCommands[1].commandChannelID, 5);
	EXPECT_EQ(channel0.outgoingUnreliableCommands[1].unreliableSequenceNumber, 2u);
	EXPECT_EQ(peer.getChannel(3)->outgoingUnreliableCommands.getSize(), 0u);

	struct Case { int length; std::vector<uint32_t> commandLengths; std::vector<uint32_t> offsets; };
	// A command carries up to 1155 bytes of payload behind a 12 byte header: 1155 + 12 = 1167. One
	// byte more splits it, and fragments have a 32 byte header: 1155 + 32 = 1187 and 1 + 32 = 33.
	// For 3000 bytes the last part is 690 + 32 = 722.
	const Case cases[] = {
		{1155, {1167}, {}},
		{1156, {1187, 33}, {0, 1155}},
		{3000, {1187, 1187, 722}, {0, 1155, 2310}},
	};
	// Each case gets a fresh channel, so its sequence numbers start at 1.
	uint8_t channel = 7;
	for(const Case& c : cases)
	{
		peer.send(6, payload.data(), c.length, channel);
		const auto& list = peer.getChannel(channel)->outgoingReliableCommands;
		ASSERT_EQ(list.getSize(), c.commandLengths.size()) << c.length;
		for(unsigned i = 0; i < list.getSize(); ++i)
		{
			EXPECT_EQ(list[i].commandLength, c.commandLengths[i]) << c.length;
			EXPECT_EQ(list[i].reliableSequenceNumber, i + 1) << c.length;
			EXPECT_EQ(list[i].commandChannelID, channel);
			if(c.offsets.empty())
				continue;
			EXPECT_EQ(list[i].commandType, 8);
			EXPECT_EQ(list[i].fragmentOffset, c.offsets[i]);
			EXPECT_EQ(list[i].fragmentNumber, i);
			EXPECT_EQ(list[i].fragmentCount, c.offsets.size());
			EXPECT_EQ(list[i].startSequenceNumber, 1u);
			EXPECT_EQ(list[i].totalLength, static_cast<uint32_t>(c.length));
		}
		++channel;
	}
}

TEST_F(EnetPeerUnit, FetchServerTimeWhileDisconnectedFails)
{
	peer.forceState(CS::DISCONNECTED);
	peer.fetchServerTimestamp();
	EXPECT_EQ(listener.statuses, std::vector<int>{SC::SEND_FAILED});
	EXPECT_EQ(peer.getChannel(255)->outgoingReliableCommands.getSize(), 0u);
}

// The server executes a disconnect in its channel's order, so a control
// command numbered before it must still go out (or be resent) first.
TEST_F(EnetPeerUnit, ADisconnectKeepsTheControlCommandsNumberedBeforeIt)
{
	std::vector<unsigned char> payload(10, 1);
	peer.send(6, payload.data(), 10, 0);
	peer.fetchServerTimestamp();
	peer.disconnect();
	// sent or still queued, in the order they go out
	std::vector<EnetCommand> control, user;
	// The sent list is read first because its commands went out before those still queued.
	// Commands are sorted by the channel object they belong to, and copied.
	for(const auto* list : {&peer.getSentReliableCommands(), &peer.getChannel(255)->outgoingReliableCommands, &peer.getChannel(0)->outgoingReliableCommands})
		for(unsigned i = 0; i < list->getSize(); ++i)
			(peer.getChannel((*list)[i].commandChannelID) == peer.getChannel(255) ? control : user).push_back((*list)[i]);
	EXPECT_TRUE(user.empty());
	ASSERT_EQ(control.size(), 2u);
	EXPECT_EQ(control[0].commandType, 12); // server time
	EXPECT_EQ(control[1].commandType, 4);  // disconnect
	// Consecutive numbers: the user's message is discarded, but no gap is left in the control
	// channel that would hold the disconnect back.
	EXPECT_EQ(control[1].reliableSequenceNumber, control[0].reliableSequenceNumber + 1);
	EXPECT_EQ(peer.getConnectionState(), CS::DISCONNECTING);
}

TEST_F(EnetPeerUnit, QueueWarningAtExactlyTheThreshold)
{
	const unsigned char payload[1] = {1};
	for(int i = 0; i < 120; ++i)
		peer.send(6, payload, 1, 2);
	int warnings = 0;
	for(int s : listener.statuses)
		warnings += s == SC::RELIABLE_OUT_QUEUE_WARNING;
	// Sends beyond the threshold do not repeat the warning.
	EXPECT_EQ(warnings, 1);
	EXPECT_EQ(peer.getChannel(2)->outgoingReliableCommands.getSize(), 120u) << "the warning limits nothing";
}
