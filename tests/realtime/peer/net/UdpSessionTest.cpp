/*
 * Tests the peer's reliable-UDP transport against a loopback server: handshake bytes, encryption,
 * fragments, resends, time-outs, CRC, reconnecting and host name lookup. The server keeps raw
 * datagrams, parsed commands and decoded messages, so a test can compare any of these layers with
 * what the listener got. Links in both directions can lose, delay and reorder datagrams. Protocol
 * time comes from the manual clock, but name lookup runs in threads of its own, so those tests
 * also wait in real time.
 */
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/Internal/PulseConnect.h"
#include "tests/realtime/peer/WireFixture.h"
#include "tests/realtime/peer/net/NetHarness.h"
#include "tests/realtime/peer/support/LoopbackUdpServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace SC = Realtime::Pulse::StatusCode;
using loopback::LoopbackUdpServer;
using wire::Bytes;

namespace
{
	// Protocol 0 makes the peer use UDP.
	class UdpSession : public NetSession<LoopbackUdpServer, 0>
	{
	protected:
		// The number under key 1 of each operation request the server got, in order.
		std::vector<int> serverNumbers(uint8_t code) const
		{
			std::vector<int> out;
			// A numbered request has a 9-byte body: code, 2 bytes of count, key, type and the
			// 4-byte number from offset 5. The size check comes first, so that shorter bodies are
			// not read past their end.
			for(const loopback::AppMessage& m : server.app.received)
				if(m.type == 2 && m.body.size() >= 9 && m.body[0] == code)
					out.push_back(static_cast<int>(loopback::get32(&m.body[5])));
			return out;
		}

		std::vector<int> responseNumbers(uint8_t code) const
		{
			std::vector<int> out;
			for(const auto& r : listener.responses)
				if(r.getOperationCode() == code)
					out.push_back(Realtime::Common::ValueObject<int>(r.getParameterForCode(1)).getDataCopy());
			return out;
		}

		// Indexes of the responses to an operation code.
		std::vector<std::size_t> responsesTo(uint8_t code) const
		{
			std::vector<std::size_t> out;
			for(std::size_t i = 0; i < listener.responses.size(); ++i)
				if(listener.responses[i].getOperationCode() == code)
					out.push_back(i);
			return out;
		}

		// The result points into the server's list of commands and is null when there is none of
		// that type.
		const LoopbackUdpServer::Command* firstCommand(uint8_t type) const
		{
			for(const auto& c : server.commands)
				if(c.type == type)
					return &c;
			return nullptr;
		}
	};

	void waitForResolvers()
	{
		// Sleeps in real time, as the resolver threads know nothing of the manual clock. It gives
		// up after 5000 rounds without a failure, so a test that depends on the result has to
		// check the count.
		for(int i = 0; i < 5000 && Realtime::Pulse::Internal::PulseConnect::getRunningResolverCount(); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	std::vector<int> upTo(int n)
	{
		std::vector<int> out(static_cast<std::size_t>(n));
		for(int i = 0; i < n; ++i)
			out[static_cast<std::size_t>(i)] = i;
		return out;
	}
}

TEST_F(UdpSession, HandshakeOnTheWire)
{
	const uint32_t connectTime = clock.now;
	std::vector<int> states;
	ASSERT_TRUE(peer->connect(address(), "TestApp"));
	ASSERT_TRUE(pump([&] {
		if(states.empty() || states.back() != peer->getConnectionState())
			states.push_back(peer->getConnectionState());
		return statusSeen(SC::CONNECTED);
	}));
	// State 2 lies between the verified connection and the answer to the init request.
	EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));

	ASSERT_GE(server.rawDatagrams.size(), 2u);
	// The peer has no id yet and sends 0xFFFF; then come flags 0, one command and a sent time of
	// 0.
	Bytes first{0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
	wire::put32(first, connectTime); // the challenge is the clock at connect
	wire::append(first, Bytes{0x02, 0xFF, 0x01, 0x04, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x01,
	                          0x00, 0x00, 0x04, 0xB0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x14,
	                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02,
	                          0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x13});
	EXPECT_EQ(server.rawDatagrams[0], first);

	// Then: the acknowledgement of the verify command and the init request on channel 0.
	const Bytes& second = server.rawDatagrams[1];
	// The datagram header, an acknowledgement and the init command, which is a 12-byte header and
	// the same 41-byte message as over TCP.
	ASSERT_EQ(second.size(), 12u + 20u + 53u);
	// From here on the peer uses the id that the server gave it.
	EXPECT_EQ(loopback::get16(&second[0]), server.clientPeerId());
	EXPECT_EQ(second[3], 2);
	EXPECT_EQ(loopback::get32(&second[8]), connectTime);
	// Acknowledges sequence 1 on channel 255, the server's verify command, and gives back its
	// time.
	Bytes ack = wire::ack(255, 1, server.rawTimes[0]);
	EXPECT_EQ(Bytes(second.begin() + 12, second.begin() + 32), ack);
	Bytes init = wire::header(6, 0, 1, 4, 53, 1);
	wire::append(init, Bytes{0xF3, 0x00, 0x01, 0x06, 0x01, 0x04, 0x00, 0x02, 0x07, 'T', 'e', 's', 't', 'A', 'p', 'p'});
	init.resize(53, 0);
	EXPECT_EQ(Bytes(second.begin() + 32, second.end()), init);
	EXPECT_EQ(server.app.appName, "TestApp");

	// The server time is asked for on the internal channel with header channel 20.
	clock.now += 10;
	ASSERT_TRUE(pump([&] { return peer->getServerTime() != 0; }));
	const auto* serverTime = firstCommand(12);
	ASSERT_NE(serverTime, nullptr);
	EXPECT_EQ(serverTime->channel, 20);
	EXPECT_EQ(serverTime->flags, 1);
	// The connect command had number 1 on this channel, so the next one is 2 although its header
	// names channel 20.
	EXPECT_EQ(serverTime->reliableSequence, 2u);
	// offset = server time in the reply + half the 10 ms round trip - arrival
	EXPECT_EQ(static_cast<int>(peer->getServerTime() - clock.now), static_cast<int>(serverOffset) - 5);
	EXPECT_EQ(peer->getRoundTripTime(), 10);

	// Idle for more than the ping interval: a ping goes out.
	idle(230);
	EXPECT_NE(firstCommand(5), nullptr);
	EXPECT_EQ(peer->getConnectionState(), 3);
}

TEST_F(UdpSession, EncryptedOperationsLargeMessagesAndDisconnect)
{
	connectAndInitialise();
	exchangeKeys();
	// Keeps the last message of type 6, the key exchange request as the server saw it.
	const loopback::AppMessage* exchange = nullptr;
	for(const auto& m : server.app.received)
		if(m.type == 6)
			exchange = &m;
	ASSERT_NE(exchange, nullptr);
	const Bytes& raw = exchange->raw;
	ASSERT_GE(raw.size(), 12u);
	EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 7), (Bytes{0xF3, 0x06, 0x00, 0x00, 0x01, 0x01, 0x78}));
	// The value's length stands in bytes 7 to 10 and the value starts at 11, so the two must
	// account for the whole message.
	EXPECT_EQ(loopback::get32(&raw[7]), raw.size() - 11);
	EXPECT_LE(raw.size() - 11, 96u);
	EXPECT_NE(raw[11], 0) << "public value not minimal";

	// Bodies of 15 and 16 bytes travel as 16 and 32 bytes of ciphertext.
	struct Case { uint8_t code; int bytes; std::size_t messageLength; };
	// The body has 9 bytes besides the data, and 2 message bytes stay unencrypted. 9 + 6 = 15 is
	// padded to 16 and gives 18; 9 + 7 = 16 fills a block, so a whole block of padding follows and
	// gives 34. A messageLength of 0 skips that check for the large message.
	for(const Case& c : {Case{10, 6, 18}, Case{11, 7, 34}, Case{12, 2989, 0}})
	{
		const std::size_t before = listener.responses.size();
		ASSERT_TRUE(peer->opCustom(withBytes(c.code, c.bytes), true, 1, true));
		ASSERT_TRUE(pump([&] { return listener.responses.size() > before; }));
		const loopback::AppMessage& got = server.app.received.back();
		EXPECT_TRUE(got.encrypted);
		EXPECT_EQ(got.raw[1], 0x82);
		if(c.messageLength)
		{
			EXPECT_EQ(got.raw.size(), c.messageLength);
		}
		EXPECT_EQ(got.body.size(), static_cast<std::size_t>(9 + c.bytes));
		const auto& response = listener.responses.back();
		EXPECT_EQ(response.getOperationCode(), c.code);
		EXPECT_EQ(response.getReturnCode(), 0);
		EXPECT_EQ(bytesOf(response), pattern(c.bytes));
	}

	// A plain 3000-byte message in both directions: fragments at 0, 1155 and 2310.
	server.fragments.clear();
	const std::size_t before = listener.responses.size();
	// 2 + 9 + 2989 bytes make a message of 3000. A full fragment of 1155 takes 12 + 32 + 1155 =
	// 1199 bytes as a datagram.
	ASSERT_TRUE(peer->opCustom(withBytes(14, 2989), true, 2, false));
	ASSERT_TRUE(pump([&] { return listener.responses.size() > before; }));
	ASSERT_EQ(server.fragments.size(), 3u);
	for(uint32_t i = 0; i < 3; ++i)
	{
		EXPECT_EQ(server.fragments[i].fragmentOffset, i * 1155);
		EXPECT_EQ(server.fragments[i].fragmentNumber, i);
		EXPECT_EQ(server.fragments[i].fragmentCount, 3u);
		EXPECT_EQ(server.fragments[i].totalLength, 3000u);
		// Every fragment names the sequence of the first one, which is how the receiver tells
		// which parts belong together.
		EXPECT_EQ(server.fragments[i].startSequence, server.fragments[0].reliableSequence);
		EXPECT_EQ(server.fragments[i].reliableSequence, server.fragments[0].reliableSequence + i);
		EXPECT_EQ(server.fragments[i].channel, 2);
	}
	EXPECT_EQ(server.app.received.back().raw.size(), 3000u);
	EXPECT_EQ(bytesOf(listener.responses.back()), pattern(2989));

	peer->disconnect();
	// Unlike TCP, disconnecting takes time: the peer stays in state 4 until the exchange with the
	// server is done, and then goes to 0.
	EXPECT_EQ(peer->getConnectionState(), 4);
	ASSERT_TRUE(pump([&] { return statusSeen(SC::DISCONNECTED); }));
	EXPECT_EQ(peer->getConnectionState(), 0);
	EXPECT_EQ(server.clientDisconnects, 1);
	// Flag 1 marks a reliable disconnect; the one sent after a time-out has flag 2.
	EXPECT_EQ(server.lastDisconnectFlags, 1);
}

TEST_F(UdpSession, ReliableMessagesArriveOnceAndInOrderUnderLoss)
{
	struct Case { const char* what; double loss; uint32_t delay; double reorder; };
	const Case cases[] = {
		{"30% loss both ways", 0.3, 0, 0.0},
		{"10% loss, delay and reordering", 0.1, 40, 0.3},
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		for(loopback::LinkConditioner* link : {&server.inbound, &server.outbound})
		{
			link->settings.loss = c.loss;
			link->settings.delayMs = c.delay;
			link->settings.reorder = c.reorder;
			link->settings.reorderExtraMs = 60;
		}
		// At 30% each way a single try succeeds about half the time, so the
		// default of 5 resends would give up on some command in most runs.
		base().setSentCountAllowance(40);
		// Two minutes, because the repeated resends of a lossy link can take longer than the usual
		// limit.
		base().setDisconnectTimeoutMs(120000);
		listener.statuses.clear();
		listener.responses.clear();
		server.app.received.clear();
		connectAndInitialise();
		// Taken after the handshake, so that the resends counted below come from the operations.
		const int resentBefore = base().getResentReliableCount();
		for(int i = 0; i < 100; ++i)
		{
			// Spreads the numbers over three channels, each with a sequence of its own: channel 1
			// gets 1, 4, 7 and so on.
			ASSERT_TRUE(peer->opCustom(numbered(40, i), true, static_cast<uint8_t>(i % 3), false));
			// A step after every ten operations puts them into several datagrams, so that loss and
			// reordering have something to act on.
			if(i % 10 == 9)
				idle(1);
		}
		// Waits for both sides, since the lists are compared separately.
		ASSERT_TRUE(pump([&] { return responseNumbers(40).size() >= 100 && serverNumbers(40).size() >= 100; }, 20000));
		// Another 2000 ms, so that a late duplicate would still show up in the lists.
		idle(200);
		// Per channel the order holds; every message arrives exactly once.
		for(int channel = 0; channel < 3; ++channel)
		{
			std::vector<int> atServer, expected;
			for(const auto& m : server.app.received)
				if(m.type == 2 && m.body.size() >= 9 && m.body[0] == 40 && m.channel == channel)
					atServer.push_back(static_cast<int>(loopback::get32(&m.body[5])));
			for(int i = channel; i < 100; i += 3)
				expected.push_back(i);
			EXPECT_EQ(atServer, expected) << "channel " << channel;
		}
		std::vector<int> answers = responseNumbers(40);
		EXPECT_EQ(answers.size(), 100u);
		// Sorted because the order is kept within a channel and not between them. Together with
		// the size of 100 the comparison rules out both gaps and repeats.
		std::sort(answers.begin(), answers.end());
		EXPECT_EQ(answers, upTo(100));
		EXPECT_GT(base().getResentReliableCount(), resentBefore) << "nothing was lost";
		EXPECT_FALSE(statusSeen(SC::TIMED_OUT));
		peer->disconnect();
		pump([&] { return statusSeen(SC::DISCONNECTED); }, 20000);
		// Cleared after the disconnect, which therefore has to get through the bad link as well.
		for(loopback::LinkConditioner* link : {&server.inbound, &server.outbound})
			link->clear();
	}
}

TEST_F(UdpSession, LargeAndEncryptedMessagesArriveWholeUnderLoss)
{
	// 30% loss each way from the handshake on, the key exchange included. The
	// server echoes each request, so every message also travels back: a
	// 3000-byte one as three fragments each way.
	for(loopback::LinkConditioner* link : {&server.inbound, &server.outbound})
		link->settings.loss = 0.3;
	base().setSentCountAllowance(40);
	base().setDisconnectTimeoutMs(120000);
	connectAndInitialise();
	exchangeKeys();
	const int resentBefore = base().getResentReliableCount();

	struct Case { const char* what; uint8_t code; int bytes; bool encrypt; };
	const Case cases[] = {
		{"3000 bytes", 60, 2989, false},
		{"encrypted", 61, 300, true},
		{"3000 bytes encrypted", 62, 2989, true},
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		server.fragments.clear();
		ASSERT_TRUE(peer->opCustom(withBytes(c.code, c.bytes), true, 1, c.encrypt));
		ASSERT_TRUE(pump([&] { return !responsesTo(c.code).empty(); }, 20000));
		if(c.bytes > 1155)
		{
			// At least three and not exactly three, because resent fragments may reach the server
			// more than once.
			EXPECT_GE(server.fragments.size(), 3u);
		}
	}
	// 3000 ms for late copies, before the checks below ask for exactly one of each message.
	idle(300);
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// once at the server, whole, as it was sent
		std::vector<const loopback::AppMessage*> atServer;
		for(const auto& m : server.app.received)
			if(m.type == 2 && !m.body.empty() && m.body[0] == c.code)
				atServer.push_back(&m);
		ASSERT_EQ(atServer.size(), 1u);
		EXPECT_EQ(atServer[0]->encrypted, c.encrypt);
		// The size is that of the decrypted body, so the same sum holds for plain and encrypted
		// messages: 9 bytes and the data.
		ASSERT_EQ(atServer[0]->body.size(), static_cast<std::size_t>(9 + c.bytes));
		EXPECT_EQ(Bytes(atServer[0]->body.begin() + 9, atServer[0]->body.end()), pattern(c.bytes));
		// and once back at the peer
		const std::vector<std::size_t> answers = responsesTo(c.code);
		ASSERT_EQ(answers.size(), 1u);
		EXPECT_EQ(bytesOf(listener.responses[answers[0]]), pattern(c.bytes));
	}
	EXPECT_GT(base().getResentReliableCount(), resentBefore) << "nothing was lost";
	EXPECT_FALSE(statusSeen(SC::TIMED_OUT));
}

TEST_F(UdpSession, SilentServerResendScheduleAndTimeOut)
{
	// The server still records what arrives but answers nothing.
	server.silent = true;
	ASSERT_TRUE(peer->connect(address()));
	// 1 ms steps: a resend goes out at the first millisecond past its timeout.
	ASSERT_TRUE(pump([&] { return statusSeen(SC::DISCONNECTED); }, 12000, 1));
	// The connect command, its five resends and the final disconnect.
	ASSERT_EQ(server.rawTimes.size(), 7u);
	std::vector<uint32_t> offsets;
	for(std::size_t i = 1; i < 6; ++i)
		offsets.push_back(server.rawTimes[i] - server.rawTimes[0]);
	// round trip 300, variance 0: timeouts of 300, 600, 1200, 2400 and 4800 ms
	EXPECT_EQ(offsets, (std::vector<uint32_t>{301, 902, 2103, 4504, 9305}));
	// Byte 12 is the type of the first command, right behind the datagram header.
	for(std::size_t i = 0; i < 6; ++i)
		EXPECT_EQ(server.rawDatagrams[i][12], 2) << "resend " << i << " is the connect command";
	// The 10000 ms limit ends it before a seventh sending, with an unsequenced disconnect.
	EXPECT_EQ(server.rawTimes[6] - server.rawTimes[0], 10001u);
	const Bytes& last = server.rawDatagrams[6];
	// Type 4 on channel 255 with flag 2, unsequenced: nobody is there to acknowledge it.
	EXPECT_EQ(Bytes(last.begin() + 12, last.begin() + 16), (Bytes{0x04, 0xFF, 0x02, 0x02}));
	EXPECT_EQ(listener.statuses, (std::vector<int>{SC::TIMED_OUT, SC::DISCONNECTED}));
}

TEST_F(UdpSession, ServerFallingSilentIsGivenUpOn)
{
	connectAndInitialise();
	// 500 ms of normal traffic, so that nothing from the handshake is open when the server goes
	// quiet.
	idle(50);
	server.silent = true;
	const uint32_t silentFrom = clock.now;
	ASSERT_TRUE(pump([&] { return statusSeen(SC::DISCONNECTED); }, 2000));
	const auto& s = listener.statuses;
	ASSERT_GE(s.size(), 2u);
	// The list still starts with the statuses of the connect, so the last two are compared.
	EXPECT_EQ(s[s.size() - 2], SC::TIMED_OUT);
	EXPECT_EQ(s.back(), SC::DISCONNECTED);
	// a ping after 2000 ms without acknowledgement, then up to 10000 ms of resends
	EXPECT_GT(clock.now - silentFrom, 10000u);
	// 2000 + 10000 ms, and 600 ms of slack for the steps and for when the last acknowledgement
	// came.
	EXPECT_LT(clock.now - silentFrom, 12600u);
}

TEST_F(UdpSession, ServerDisconnectAndItsReason)
{
	connectAndInitialise();
	server.disconnectClient(1);
	ASSERT_TRUE(pump([&] { return statusSeen(SC::SERVER_DISCONNECT_REASON1); }, 10));
	// The server ended the connection, so the peer goes to 0 without a disconnect exchange of its
	// own.
	EXPECT_EQ(peer->getConnectionState(), 0);
}

TEST_F(UdpSession, CrcSession)
{
	// Both sides have to agree before connecting, as the header has 4 bytes more with the CRC.
	base().setCRCEnabled(true);
	server.withCrc = true;
	connectAndInitialise();
	EXPECT_EQ(server.rawDatagrams[0][2], 0xCC);
	// 12 header bytes, 4 of CRC and the 44-byte connect command.
	EXPECT_EQ(server.rawDatagrams[0].size(), 16u + 44u);
	server.fragments.clear();
	const std::size_t before = listener.responses.size();
	ASSERT_TRUE(peer->opCustom(withBytes(15, 2989), true, 0, false));
	ASSERT_TRUE(pump([&] { return listener.responses.size() > before; }));
	ASSERT_EQ(server.fragments.size(), 3u);
	// The CRC takes its 4 bytes from the fragment: 1155 - 4 = 1151, so the datagram stays at 1199
	// bytes.
	EXPECT_EQ(server.fragments[1].fragmentOffset, 1151u);
	EXPECT_EQ(server.fragments[2].fragmentOffset, 2302u);
	for(const Bytes& d : server.rawDatagrams)
		EXPECT_LT(d.size(), 1200u);
	EXPECT_EQ(server.crcFailures, 0);
	EXPECT_EQ(bytesOf(listener.responses.back()), pattern(2989));

	listener.logs.clear();
	// The change must be refused now, since the server goes on expecting the CRC; the flag keeps
	// its value and a log line tells the caller.
	base().setCRCEnabled(false);
	EXPECT_TRUE(listener.logged(L"CRCEnabled can only be set while disconnected."));
	EXPECT_TRUE(base().isCRCEnabled());
}

TEST_F(UdpSession, UnreliableOperationsOnUserChannels)
{
	connectAndInitialise();
	ASSERT_TRUE(peer->opCustom(numbered(20, 1), false, 3));
	ASSERT_TRUE(peer->opCustom(numbered(21, 2), false, 5));
	// Waiting for the second request is enough: both are queued before the first service.
	ASSERT_TRUE(pump([&] { return serverNumbers(21).size() == 1; }, 50));
	std::vector<const LoopbackUdpServer::Command*> unreliable;
	for(const auto& c : server.commands)
		if(c.type == 7)
			unreliable.push_back(&c);
	ASSERT_EQ(unreliable.size(), 2u);
	// channel 0's numbers (its last reliable command is the init request, 1), own channel in the header
	EXPECT_EQ(unreliable[0]->channel, 3);
	EXPECT_EQ(unreliable[0]->reliableSequence, 1u);
	EXPECT_EQ(unreliable[0]->unreliableSequence, 1u);
	EXPECT_EQ(unreliable[1]->channel, 5);
	// The number goes on from the other request although the channel differs.
	EXPECT_EQ(unreliable[1]->unreliableSequence, 2u);
	EXPECT_EQ(serverNumbers(20), std::vector<int>{1});
}

TEST_F(UdpSession, TheSamePeerConnectsAgainAndAgain)
{
	for(int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		listener.statuses.clear();
		std::vector<int> states;
		ASSERT_TRUE(peer->connect(address()));
		// The server time and the keys belong to one connection; from the second round on this
		// shows that connecting drops what the last one left.
		EXPECT_EQ(peer->getServerTime(), 0);
		EXPECT_FALSE(base().isEncryptionAvailable());
		ASSERT_TRUE(pump([&] {
			if(states.empty() || states.back() != peer->getConnectionState())
				states.push_back(peer->getConnectionState());
			return statusSeen(SC::CONNECTED);
		}));
		EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));
		EXPECT_FALSE(base().isEncryptionAvailable());
		exchangeKeys();
		// Refused while connected, and the running connection is not disturbed: the disconnect
		// below still completes.
		EXPECT_FALSE(peer->connect(address()));
		EXPECT_TRUE(listener.logged(L"failed: Peer is already connected!"));
		peer->disconnect();
		ASSERT_TRUE(pump([&] { return statusSeen(SC::DISCONNECTED); }));
		EXPECT_FALSE(base().isEncryptionAvailable());
	}
}

TEST_F(UdpSession, ConnectFromInsideTheDisconnectCallback)
{
	connectAndInitialise();
	bool again = false;
	// On UDP the status comes during a later service, after disconnect() has returned, so the
	// callback has to stay installed while pumping.
	listener.onStatus = [&](int code) {
		if(code == SC::DISCONNECTED && !again)
		{
			again = true;
			EXPECT_TRUE(peer->connect(address()));
		}
	};
	peer->disconnect();
	// Removes the first CONNECTED, so that the pump waits for the second connection.
	listener.statuses.clear();
	ASSERT_TRUE(pump([&] { return statusSeen(SC::CONNECTED); }));
	EXPECT_TRUE(again);
	EXPECT_EQ(peer->getConnectionState(), 3);
}

TEST_F(UdpSession, HostNamesAreResolvedInTheBackground)
{
	const std::wstring address = L"localhost:" + std::to_wstring(server.port());
	ASSERT_TRUE(peer->connect(address.c_str()));
	// The state changes when the address is known, so a caller cannot tell a lookup from a peer at
	// rest by this value.
	EXPECT_EQ(peer->getConnectionState(), 0) << "still resolving";
	bool done = false;
	for(int i = 0; i < 5000 && !done; ++i)
	{
		// One step per round and a real pause after it, because the lookup takes real time.
		// Pumping without the pause could use up all the rounds before the resolver thread
		// answers.
		done = pump([&] { return statusSeen(SC::CONNECTED); }, 1);
		if(!done)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(done);
	// Leaves no resolver thread running into the next test.
	waitForResolvers();
}

TEST_F(UdpSession, ReleasingThePeerWhileResolvingIsSafe)
{
	const std::wstring address = L"localhost:" + std::to_wstring(server.port());
	ASSERT_TRUE(peer->connect(address.c_str()));
	ASSERT_TRUE(peer->connect(address.c_str())) << "a second connect while only resolving starts over";
	// Destroys the peer while two lookups may still be running; their threads must not touch it
	// afterwards.
	peer.reset();
	// the resolver threads still hold their references, and release them when done
	waitForResolvers();
	EXPECT_EQ(Realtime::Pulse::Internal::PulseConnect::getRunningResolverCount(), 0);
}

TEST_F(UdpSession, TrafficCountersMatchTheWire)
{
	peer->clearTrafficStats();
	connectAndInitialise();
	const std::size_t before = listener.responses.size();
	ASSERT_TRUE(peer->opCustom(withBytes(16, 2989), true, 1, false));
	ASSERT_TRUE(peer->opCustom(numbered(17, 3), false, 2, false));
	ASSERT_TRUE(pump([&] { return listener.responses.size() >= before + 2; }));
	idle(5);
	const auto& out = base().getTrafficStatsOutgoing();
	const auto& in = base().getTrafficStatsIncoming();
	// Acknowledgements and handshake commands count too, as the statistics were cleared before
	// connecting. The equality needs a link that loses nothing.
	EXPECT_EQ(static_cast<std::size_t>(out.getTotalCommandsInPackets()), server.commands.size());
	EXPECT_EQ(out.getFragmentCommandCount(), 3);
	// The whole message and a 32-byte header for each of its three fragments, 3096 bytes.
	EXPECT_EQ(out.getFragmentCommandBytes(), 3000 + 3 * 32);
	EXPECT_EQ(out.getUnreliableCommandCount(), 1);
	EXPECT_EQ(static_cast<std::size_t>(in.getTotalPacketCount()), static_cast<std::size_t>(server.datagramsSent));
	EXPECT_NE(in.getTimestampOfLastAck(), 0);
	EXPECT_NE(in.getTimestampOfLastReliableCommand(), 0);
	const auto& game = base().getTrafficStatsGameLevel();
	EXPECT_EQ(game.getOperationCount(), 4); // three fragments and one unreliable command
	// The fragmented answer counts as one result, unlike the request, which counts by fragment;
	// the other is the answer to operation 17.
	EXPECT_EQ(game.getResultCount(), 2);
	EXPECT_GT(game.getDispatchCalls(), 0);
}
