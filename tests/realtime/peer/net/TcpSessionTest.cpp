/*
 * Tests the peer's TCP transport against a loopback server, down to the bytes of its frames. A
 * frame is a 7-byte header, whose length field counts the header too, followed by the message;
 * pings are 5 bytes and their replies 9, without that header. Most tests connect, let the server
 * send or hold back something, and pump until the listener or the server shows the result. Where
 * real socket buffers decide how many rounds are needed, settle() stands in for pump() and leaves
 * the clock alone.
 */
#include "realtime/common/src/JString.h"
#include "tests/realtime/peer/WireFixture.h"
#include "tests/realtime/peer/net/NetHarness.h"
#include "tests/realtime/peer/support/LoopbackTcpServer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace SC = Realtime::Pulse::StatusCode;
using loopback::LoopbackTcpServer;
using wire::Bytes;

namespace
{
	// Protocol 1 makes the peer use TCP.
	class TcpSession : public NetSession<LoopbackTcpServer, 1>
	{
	protected:
		void sendEventFrame(uint8_t code)
		{
			server.sendMessage(wire::event(code));
		}

		int eventsWithCode(uint8_t code) const
		{
			int n = 0;
			for(const auto& e : listener.events)
				n += e.getCode() == code;
			return n;
		}

		// Services both ends with the clock held until the condition holds,
		// waiting for the server's socket between rounds: how many rounds
		// bytes take to cross the loopback depends on the kernel and the load,
		// so a count of clock steps would either fail or run into a time-out.
		// The minute is only a guard against a hang.
		bool settle(const std::function<bool()>& until)
		{
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
			while(!until())
			{
				if(std::chrono::steady_clock::now() > deadline)
					return false;
				peer->service();
				server.poll();
				// Skips the wait when this round already brought the condition about.
				if(!until())
					server.waitForInput(10);
			}
			return true;
		}
	};
}

TEST_F(TcpSession, InitFrameAndOperationFrames)
{
	std::vector<int> states;
	ASSERT_TRUE(peer->connect(address(), "TestApp"));
	// Collects the distinct connection states in the order they appear, looking once per round.
	ASSERT_TRUE(pump([&] {
		if(states.empty() || states.back() != peer->getConnectionState())
			states.push_back(peer->getConnectionState());
		return statusSeen(SC::CONNECTED);
	}));
	// There is no state 2 on this transport, unlike the UDP handshake.
	EXPECT_EQ(states, (std::vector<int>{1, 3}));
	ASSERT_FALSE(server.frames.empty());
	// 0x30 is 48: the 7-byte header and a 41-byte init message, in which zeros fill the rest after
	// the application name.
	Bytes init{0xFB, 0x00, 0x00, 0x00, 0x30, 0x00, 0x01, 0xF3, 0x00, 0x01, 0x06, 0x01, 0x04, 0x00, 0x02, 0x07, 'T', 'e', 's', 't', 'A', 'p', 'p'};
	init.resize(48, 0);
	EXPECT_EQ(server.frames[0], init);

	// The first ping reply fixes the server time: its time + half the round trip - arrival.
	clock.now += 10;
	ASSERT_TRUE(pump([&] { return peer->getServerTime() != 0; }, 20));
	ASSERT_EQ(server.pings.size(), 1u);
	EXPECT_EQ(server.pings[0][0], 0xF0);
	// The reply is stamped at arrival - 10 on the server's clock and half of the 10 ms round trip
	// is added, so the offset comes out 5 short. The casts to int keep the unsigned difference
	// readable if it goes below zero.
	EXPECT_EQ(static_cast<int>(peer->getServerTime() - clock.now), static_cast<int>(serverOffset) - 5);

	// A 20-byte message: a 27-byte frame, bytes 5 and 6 always 0 and 1.
	Realtime::Pulse::OperationRequest::Parameters parameters;
	// 3 bytes of message header, 2 of count, key, type, a 2-byte length and 11 characters make the
	// 20 bytes.
	parameters.put(static_cast<Realtime::Common::nByte>(1), Realtime::Common::ValueObject<Realtime::Common::JString>(L"abcdefghijk"));
	// Asks for an unreliable send on channel 5; neither shows in the expected frame.
	ASSERT_TRUE(peer->opCustom(Realtime::Pulse::OperationRequest(9, parameters), false, 5));
	ASSERT_TRUE(pump([&] { return server.frames.size() >= 2; }, 20));
	Bytes expected{0xFB, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x01, 0xF3, 0x02, 0x09, 0x00, 0x01, 0x01, 0x73, 0x00, 0x0B};
	wire::append(expected, wire::text("abcdefghijk"));
	EXPECT_EQ(server.frames[1], expected);
	EXPECT_EQ(base().getByteCountLastOperation(), 27);
}

TEST_F(TcpSession, EncryptedOperationsLargeMessagesAndDisconnect)
{
	connectAndInitialise();
	exchangeKeys();
	for(bool encrypt : {true, false})
	{
		SCOPED_TRACE(encrypt);
		const std::size_t before = listener.responses.size();
		ASSERT_TRUE(peer->opCustom(withBytes(30, 10000), true, 0, encrypt));
		ASSERT_TRUE(pump([&] { return listener.responses.size() > before; }));
		EXPECT_EQ(server.app.received.back().encrypted, encrypt);
		// The top bit of the message type marks encryption: 0x02 becomes 0x82.
		EXPECT_EQ(server.app.received.back().raw[1], encrypt ? 0x82 : 0x02);
		EXPECT_EQ(bytesOf(listener.responses.back()), pattern(10000));
	}
	server.sendMessage(server.app.event(77, wire::byteArrayParam(5), true));
	ASSERT_TRUE(pump([&] { return !listener.events.empty(); }, 20));
	EXPECT_EQ(listener.events[0].getCode(), 77);
	EXPECT_EQ(bytesOf(listener.events[0]), pattern(5));

	listener.statuses.clear();
	peer->disconnect();
	EXPECT_EQ(listener.statuses, std::vector<int>{SC::DISCONNECTED}) << "TCP disconnects at once";
	EXPECT_EQ(peer->getConnectionState(), 0);
	// The server learns of the closed socket when it polls, hence a few more rounds.
	pump([&] { return server.clientClosed; }, 20);
	EXPECT_TRUE(server.clientClosed);
}

TEST_F(TcpSession, PingReplyInPiecesAndALaterReply)
{
	connectAndInitialise();
	ASSERT_TRUE(pump([&] { return peer->getServerTime() != 0; }, 20));
	const int offset = static_cast<int>(peer->getServerTime() - clock.now);
	const int rtt = peer->getRoundTripTime();
	// A genuine reply would change the round trip time between the checks below.
	server.answerPings = false;
	Bytes reply{0xF0};
	wire::put32(reply, clock.now + 123456); // a server time that must not be taken
	wire::put32(reply, clock.now - 90);      // echoes a ping sent 90 ms ago
	// Cuts the 9 bytes into pieces of 3, 4 and 2, so both 32-bit fields are split. The clock
	// stands still meanwhile, which keeps the echoed ping 90 ms old.
	const std::size_t cuts[] = {0, 3, 7, 9};
	for(int piece = 0; piece < 3; ++piece)
	{
		EXPECT_EQ(peer->getRoundTripTime(), rtt) << "piece " << piece;
		server.sendRaw(Bytes(reply.begin() + static_cast<long>(cuts[piece]), reply.begin() + static_cast<long>(cuts[piece + 1])));
		server.poll();
		peer->service();
	}
	// A new sample moves the average by an eighth of the difference: 10 with a sample of 90 gives
	// 10 + 80 / 8 = 20.
	EXPECT_EQ(peer->getRoundTripTime(), rtt + (90 - rtt) / 8);
	// The server time was fixed by the first reply, so the odd time in this one has no effect on
	// it.
	EXPECT_EQ(static_cast<int>(peer->getServerTime() - clock.now), offset);
}

TEST_F(TcpSession, FrameArrivingByteByByte)
{
	connectAndInitialise();
	Bytes frame{0xFB};
	const Bytes message = wire::event(5, wire::byteArrayParam(40));
	// The event takes 3 + 8 + 40 = 51 bytes, and with the 7 header bytes the length is 58.
	wire::put32(frame, static_cast<uint32_t>(message.size() + 7));
	wire::append(frame, Bytes{0x00, 0x01});
	wire::append(frame, message);
	for(std::size_t i = 0; i < frame.size(); ++i)
	{
		// Checked ahead of every byte, the last included: a message may be delivered when it is
		// complete and no sooner.
		EXPECT_EQ(listener.events.size(), 0u) << "after " << i << " bytes";
		server.sendRaw(Bytes{frame[i]});
		server.poll();
		peer->service();
	}
	ASSERT_EQ(listener.events.size(), 1u);
	EXPECT_EQ(bytesOf(listener.events[0]), pattern(40));
	// Counts the message alone, 51 bytes, without the frame header.
	EXPECT_EQ(base().getByteCountCurrentDispatch(), static_cast<int>(message.size()));
}

TEST_F(TcpSession, UnknownMessagesAreDroppedAndTheConnectionStays)
{
	connectAndInitialise();
	server.sendMessage(Bytes{0x7A, 0x01, 0x02});
	// A good event right behind the unknown message shows that the reader has found the next frame
	// boundary.
	sendEventFrame(6);
	ASSERT_TRUE(pump([&] { return eventsWithCode(6) == 1; }, 20));
	EXPECT_TRUE(listener.logged(L"Magic number should be 0xF0 or 0xF3, but it is: 0x7A"));
	EXPECT_EQ(peer->getConnectionState(), 3);
}

TEST_F(TcpSession, FrameLengthsThatCannotBeRead)
{
	// A fatal length leaves no way to find the next frame, so the connection has to end. A length
	// of 7 is an empty frame that can be passed over.
	struct Case { const char* what; uint32_t length; bool fatal; };
	const Case cases[] = {
		{"shorter than its header", 3, true},
		{"no body", 7, false},
		{"larger than any message", (4u << 20) + 8, true},
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		listener.statuses.clear();
		listener.events.clear();
		connectAndInitialise();
		Bytes frame{0xFB};
		wire::put32(frame, c.length);
		wire::append(frame, Bytes{0x00, 0x01});
		// No body is sent for the oversized frame, so it must be refused by its length alone and
		// not waited for.
		server.sendRaw(frame);
		// Follows the odd frame in the stream; it arrives if reading goes on and stays out if the
		// connection has failed.
		sendEventFrame(8);
		pump([&] { return eventsWithCode(8) == 1 || statusSeen(SC::RECEIVE_FAILED); }, 20);
		EXPECT_EQ(statusSeen(SC::RECEIVE_FAILED), c.fatal);
		EXPECT_EQ(eventsWithCode(8), c.fatal ? 0 : 1);
		peer->disconnect();
		EXPECT_TRUE(statusSeen(SC::DISCONNECTED));
	}
}

TEST_F(TcpSession, SilentServerTimesOut)
{
	connectAndInitialise();
	// 100 ms, enough for the first ping and its reply, so that the silence starts from a settled
	// connection.
	idle(10);
	server.answerPings = false;
	listener.statuses.clear();
	peer->clearTrafficStats();
	ASSERT_TRUE(pump([&] { return statusSeen(SC::DISCONNECTED); }, 2000));
	EXPECT_EQ(listener.statuses, (std::vector<int>{SC::TIMED_OUT, SC::DISCONNECTED}));
	const uint32_t silence = clock.now - static_cast<uint32_t>(base().getTimestampOfLastReceive());
	EXPECT_GT(silence, 10000u);
	// The limit is 10000 ms and the clock moves in steps of 10, so it is noticed one step late at
	// most.
	EXPECT_LE(silence, 10010u);
	// after 2000 ms without data, a ping at every service until something arrives
	EXPECT_GT(base().getTrafficStatsOutgoing().getControlCommandCount(), 700);
}

TEST_F(TcpSession, PartlySentOperationKeepsTheLaterOnesQueued)
{
	connectAndInitialise();
	// Nothing answers operation 50, so the big request comes back as nothing.
	server.app.operationHandler = [](loopback::ServerApplication& app, const loopback::AppMessage& m) -> std::vector<Bytes> {
		if(m.body.empty() || m.body[0] == 50)
			return {};
		return {app.operationResponse(m.body[0], 0, Bytes{}, Bytes(m.body.begin() + 1, m.body.end()), false)};
	};
	// A paused server does not read, so the socket buffers fill up and the big frame gets stuck
	// halfway.
	server.paused = true;
	ASSERT_TRUE(peer->opCustom(withBytes(50, 8 << 20), true, 0, false)); // more than both socket buffers
	ASSERT_TRUE(peer->opCustom(numbered(51, 1), true, 0, false));
	ASSERT_TRUE(peer->opCustom(numbered(52, 2), true, 0, false));
	peer->service();
	EXPECT_LT(base().getBytesOut(), 8 << 20) << "the big frame went out whole";
	// The frame being sent is no longer counted; the two behind it are. Writing either of them now
	// would put its bytes into the middle of the big frame.
	EXPECT_EQ(base().getQueuedOutgoingCount(), 2);
	idle(5);
	EXPECT_EQ(base().getQueuedOutgoingCount(), 2);
	server.paused = false;
	ASSERT_TRUE(settle([&] { return listener.responses.size() >= 2; }));
	EXPECT_EQ(base().getQueuedOutgoingCount(), 0);
	std::vector<int> codes;
	// Type 2 is an operation request; this leaves out the init message.
	for(const auto& m : server.app.received)
		if(m.type == 2)
			codes.push_back(m.body[0]);
	EXPECT_EQ(codes, (std::vector<int>{50, 51, 52}));
}

TEST_F(TcpSession, RefusedConnectionFails)
{
	uint16_t port = 0;
	{
		// Takes a free port and gives it up at the end of the block, so that nobody is listening
		// there.
		LoopbackTcpServer closed;
		port = closed.port();
	}
	const std::wstring address = L"127.0.0.1:" + std::to_wstring(port);
	// Returns true although the connection will be refused; the failure arrives later as a status.
	ASSERT_TRUE(peer->connect(address.c_str()));
	ASSERT_TRUE(pump([&] { return statusSeen(SC::CONNECT_FAILED); }, 50));
	EXPECT_EQ(peer->getConnectionState(), 0);
}

TEST_F(TcpSession, ReconnectFromInsideTheDisconnectCallback)
{
	for(int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		listener.statuses.clear();
		connectAndInitialise();
		exchangeKeys();
		bool again = false;
		listener.onStatus = [&](int code) {
			// The flag keeps the callback from connecting once more if a further disconnect is
			// reported.
			if(code == SC::DISCONNECTED && !again)
			{
				again = true;
				// Runs inside disconnect(), which reports at once on TCP. The new connection must
				// start without the server time and the keys of the old one, and must survive the
				// return into disconnect().
				EXPECT_TRUE(peer->connect(address()));
				EXPECT_EQ(peer->getServerTime(), 0);
				EXPECT_FALSE(base().isEncryptionAvailable());
			}
		};
		peer->disconnect();
		// The callback refers to a local of this round and has to go before the second disconnect,
		// which should not reconnect.
		listener.onStatus = nullptr;
		// The list still holds the CONNECTED of the first connection, which would end the pump at
		// once.
		listener.statuses.clear();
		ASSERT_TRUE(pump([&] { return statusSeen(SC::CONNECTED); }));
		peer->disconnect();
	}
	// Three rounds with two connections in each.
	EXPECT_GE(server.connectionsAccepted, 6);
}

TEST_F(TcpSession, TrafficCountersMatchTheWire)
{
	// Switches the counting on before connecting, so that the init frame is included.
	peer->clearTrafficStats();
	connectAndInitialise();
	const std::size_t before = listener.responses.size();
	ASSERT_TRUE(peer->opCustom(numbered(18, 1), true, 0, false));
	ASSERT_TRUE(pump([&] { return listener.responses.size() > before; }));
	idle(3);
	const auto& out = base().getTrafficStatsOutgoing();
	const auto& in = base().getTrafficStatsIncoming();
	// one package per frame; pings are control commands without a package
	EXPECT_EQ(static_cast<std::size_t>(out.getTotalPacketCount()), server.frames.size());
	// The one besides the pings is the init request, 48 bytes long; a ping adds 5.
	EXPECT_EQ(out.getControlCommandCount(), 1 + static_cast<int>(server.pings.size()));
	EXPECT_EQ(out.getControlCommandBytes(), 48 + 5 * static_cast<int>(server.pings.size()));
	EXPECT_EQ(out.getReliableCommandCount(), 1);
	EXPECT_EQ(out.getTotalPacketBytes(), out.getTotalCommandBytes()) << "no package header over TCP";
	// init response, the ping reply and the operation response
	EXPECT_EQ(in.getTotalPacketCount(), 3);
	// The 9 bytes are the single ping reply; the init response is not counted as a control
	// command.
	EXPECT_EQ(in.getControlCommandBytes(), 9);
}
