#include "tests/server/ServerHostHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace hosttest;
using cvserver::DisconnectCause;
using cvserver::PROTOCOL_TCP;
using cvserver::PROTOCOL_UDP;

namespace
{
	// A plain socket that sends whatever bytes a test makes up.
	struct RawSocket
	{
		explicit RawSocket(int type) : fd(::socket(AF_INET, type, 0)) {}
		~RawSocket() { ::close(fd); }

		bool connectTo(uint16_t port)
		{
			sockaddr_in to = target(port);
			return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
		}
		void sendTo(uint16_t port, const std::vector<uint8_t>& bytes)
		{
			sockaddr_in to = target(port);
			::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
		}
		void send(const std::vector<uint8_t>& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
		// Whether the other end closed the stream (reads and drops what is there).
		bool closedByPeer()
		{
			uint8_t buffer[512];
			const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
			return n == 0;
		}

		static sockaddr_in target(uint16_t port)
		{
			sockaddr_in to{};
			to.sin_family = AF_INET;
			to.sin_port = htons(port);
			to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			return to;
		}

		int fd;
	};

	void put32(std::vector<uint8_t>& out, uint32_t value)
	{
		for(int shift = 24; shift >= 0; shift -= 8)
			out.push_back(static_cast<uint8_t>(value >> shift));
	}

	// A datagram header and one command header; payload bytes follow.
	std::vector<uint8_t> datagram(uint32_t challenge, uint8_t commands)
	{
		std::vector<uint8_t> out{0xFF, 0xFF, 0x00, commands};
		put32(out, 1000);
		put32(out, challenge);
		return out;
	}

	void command(std::vector<uint8_t>& out, uint8_t type, uint8_t channel, uint8_t flags, uint32_t length, uint32_t sequence)
	{
		out.insert(out.end(), {type, channel, flags, 4});
		put32(out, length);
		put32(out, sequence);
	}

	// A datagram of one command: its header words after the first twelve bytes, then its body.
	std::vector<uint8_t> single(uint32_t challenge, uint8_t type, uint8_t channel, uint8_t flags, uint32_t length, uint32_t sequence,
	                            std::initializer_list<uint32_t> words = {}, const std::vector<uint8_t>& body = {})
	{
		std::vector<uint8_t> out = datagram(challenge, 1);
		command(out, type, channel, flags, length, sequence);
		for(uint32_t word : words)
			put32(out, word);
		out.insert(out.end(), body.begin(), body.end());
		return out;
	}

	std::vector<uint8_t> connectDatagram(uint32_t challenge)
	{
		std::vector<uint8_t> out = datagram(challenge, 1);
		command(out, 2, 255, 1, 44, 1);
		out.resize(out.size() + 32, 0);
		return out;
	}

	bool sameBytes(const Realtime::Common::Object& value, std::size_t size)
	{
		if(value.getType() != 'b' || value.getDimensions() != 1 || static_cast<std::size_t>(value.getSizes()[0]) != size)
			return false;
		const auto* bytes = static_cast<const uint8_t*>(value.getData());
		for(std::size_t i = 0; i < size; ++i)
			if(bytes[i] != static_cast<uint8_t>(i * 7 + 3))
				return false;
		return true;
	}
}

class ServerHostProtocols : public ::testing::TestWithParam<uint8_t>
{
};

// The whole life of one client on each transport: init, key exchange, an
// encrypted and a plain operation, and its goodbye.
TEST_P(ServerHostProtocols, InitKeyExchangeEncryptedOperationAndGoodbye)
{
	Rig rig;
	Client& client = rig.add(GetParam());
	ASSERT_TRUE(rig.pump([&] { return client.connected(); })) << "no init response";
	ASSERT_EQ(rig.handler.connected.size(), 1u);
	EXPECT_EQ(rig.handler.connected[0].appName, "HostTest");
	EXPECT_EQ(rig.handler.connected[0].protocol, GetParam());
	EXPECT_EQ(rig.handler.connected[0].localPort, GetParam() == PROTOCOL_UDP ? rig.udpPort : rig.tcpPort);
	EXPECT_EQ(rig.handler.connected[0].address.rfind("127.0.0.1:", 0), 0u);
	EXPECT_EQ(rig.handler.connected[0].localAddress, "127.0.0.1");

	ASSERT_TRUE(client.peer->startKeyExchange());
	ASSERT_TRUE(rig.pump([&] { return client.encryptionReady() || client.listener.hasStatus(SC::ENCRYPTION_FAILED); }));
	ASSERT_TRUE(client.encryptionReady());

	Realtime::Pulse::OperationRequest::Parameters parameters;
	parameters.put(static_cast<nByte>(1), Realtime::Common::ValueObject<int>(42));
	parameters.put(static_cast<nByte>(7), Realtime::Common::ValueObject<Realtime::Common::JString>(L"secret words"));
	ASSERT_TRUE(client.peer->opCustom(Realtime::Pulse::OperationRequest(OP_ECHO, parameters), true, 0, true));
	ASSERT_TRUE(client.peer->opCustom(numbered(OP_ECHO, 43), true, 0, false));
	ASSERT_TRUE(rig.pump([&] { return client.listener.responses.size() == 2; }));
	EXPECT_EQ(rig.handler.encryptedOperations, 1);
	EXPECT_EQ(client.echoedNumbers(OP_ECHO), (std::vector<int>{42, 43}));
	const auto text = client.listener.responses[0].getParameterForCode(7);
	EXPECT_EQ(std::wstring(Realtime::Common::ValueObject<Realtime::Common::JString>(text).getDataCopy().cstr()), L"secret words");

	client.peer->disconnect();
	ASSERT_TRUE(rig.pump([&] { return rig.host.peerCount() == 0; }));
	ASSERT_EQ(rig.handler.gone.size(), 1u);
	EXPECT_EQ(rig.handler.gone.begin()->second, DisconnectCause::ClientBye);
	if(GetParam() == PROTOCOL_UDP)
	{
		ASSERT_TRUE(rig.pump([&] { return client.listener.hasStatus(SC::DISCONNECTED); })) << "the disconnect was not acknowledged";
	}
	EXPECT_EQ(rig.host.counters().malformedDropped, 0u);
	EXPECT_EQ(rig.host.counters().timeouts, 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerHostProtocols, ::testing::Values(PROTOCOL_UDP, PROTOCOL_TCP),
                         [](const auto& info) { return info.param == PROTOCOL_UDP ? "Udp" : "Tcp"; });

// Many clients of both transports at once: every answer reaches its own
// client in order, and a broadcast reaches all of them.
TEST(ServerHost, ManyClientsAtOnceKeepTheirOwnAnswersInOrder)
{
	Rig rig;
	constexpr int perProtocol = 24;
	for(int i = 0; i < perProtocol; ++i)
	{
		rig.add(PROTOCOL_UDP);
		rig.add(PROTOCOL_TCP);
	}
	ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }, 15000));
	EXPECT_EQ(rig.host.peerCount(), 2u * perProtocol);

	constexpr int each = 30;
	for(int n = 0; n < each; ++n)
		for(std::size_t c = 0; c < rig.clients.size(); ++c)
			ASSERT_TRUE(rig.clients[c]->peer->opCustom(numbered(OP_ECHO, static_cast<int>(c * 1000) + n), true, static_cast<uint8_t>(n % 3)));
	ASSERT_TRUE(rig.pump([&] {
		for(auto& client : rig.clients)
			if(client->listener.responses.size() < each)
				return false;
		return true;
	}, 20000));
	for(std::size_t c = 0; c < rig.clients.size(); ++c)
	{
		// Each channel keeps its order; the three channels interleave freely.
		std::vector<int> got = rig.clients[c]->echoedNumbers(OP_ECHO);
		ASSERT_EQ(got.size(), static_cast<std::size_t>(each)) << "client " << c;
		for(int channel = 0; channel < 3; ++channel)
		{
			std::vector<int> expected, onChannel;
			for(int n = channel; n < each; n += 3)
				expected.push_back(static_cast<int>(c * 1000) + n);
			for(int v : got)
				if((v % 1000) % 3 == channel)
					onChannel.push_back(v);
			EXPECT_EQ(onChannel, expected) << "client " << c << " channel " << channel;
		}
	}

	ASSERT_TRUE(rig.clients[0]->peer->opCustom(numbered(OP_BROADCAST, 77), true));
	ASSERT_TRUE(rig.pump([&] {
		for(auto& client : rig.clients)
			if(client->listener.events.empty())
				return false;
		return true;
	}));
	for(auto& client : rig.clients)
	{
		ASSERT_EQ(client->listener.events.size(), 1u);
		EXPECT_EQ(client->listener.events[0].getCode(), 100);
		EXPECT_EQ(Realtime::Common::ValueObject<int>(client->listener.events[0].getParameterForCode(1)).getDataCopy(), 77);
	}
	EXPECT_EQ(rig.host.counters().malformedDropped, 0u);
}

// Unreliable commands both ways, mixed with reliable ones on other channels:
// on a loopback nothing is lost, and each arrives once.
TEST(ServerHost, UnreliableMessagesTravelBothWaysBesideReliableOnes)
{
	Rig rig;
	Client& client = rig.add(PROTOCOL_UDP);
	ASSERT_TRUE(rig.pump([&] { return client.connected(); }));
	constexpr int count = 40;
	for(int n = 0; n < count; ++n)
	{
		ASSERT_TRUE(client.peer->opCustom(numbered(OP_UNRELIABLE, n), false, static_cast<uint8_t>(1 + n % 2)));
		ASSERT_TRUE(client.peer->opCustom(numbered(OP_ECHO, n), true, 0));
		if(n % 8 == 0)
			rig.pump([] { return true; });
	}
	ASSERT_TRUE(rig.pump([&] { return client.listener.events.size() == count && client.listener.responses.size() == count; }));
	std::vector<int> unreliable;
	for(const auto& event : client.listener.events)
	{
		EXPECT_EQ(event.getCode(), 101);
		unreliable.push_back(Realtime::Common::ValueObject<int>(event.getParameterForCode(1)).getDataCopy());
	}
	std::sort(unreliable.begin(), unreliable.end());
	std::vector<int> all(count);
	for(int n = 0; n < count; ++n)
		all[static_cast<std::size_t>(n)] = n;
	EXPECT_EQ(unreliable, all);
	EXPECT_EQ(client.echoedNumbers(OP_ECHO), all);
	EXPECT_EQ(rig.handler.unreliableOperations, count);
	EXPECT_EQ(rig.host.counters().malformedDropped, 0u);
}

// Messages larger than a datagram travel in fragments both ways, with and
// without the CRC, and over TCP in one frame.
TEST(ServerHost, LargeMessagesTravelInFragmentsBothWays)
{
	struct Case
	{
		uint8_t protocol;
		bool crc;
		int size;
	};
	for(const Case& c : {Case{PROTOCOL_UDP, false, 20000}, Case{PROTOCOL_UDP, true, 9000}, Case{PROTOCOL_UDP, false, 1200},
	                     Case{PROTOCOL_TCP, false, 30000}})
	{
		SCOPED_TRACE("protocol " + std::to_string(c.protocol) + " crc " + std::to_string(c.crc) + " size " + std::to_string(c.size));
		Rig rig;
		Client& client = rig.add(c.protocol, c.crc);
		ASSERT_TRUE(rig.pump([&] { return client.connected(); }));

		// In: a request carrying c.size bytes, answered with them.
		std::vector<nByte> bytes(static_cast<std::size_t>(c.size));
		for(int i = 0; i < c.size; ++i)
			bytes[static_cast<std::size_t>(i)] = static_cast<nByte>(i * 7 + 3);
		Realtime::Pulse::OperationRequest::Parameters parameters;
		parameters.put(static_cast<nByte>(2), Realtime::Common::ValueObject<const nByte*>(bytes.data(), static_cast<short>(c.size)));
		ASSERT_TRUE(client.peer->opCustom(Realtime::Pulse::OperationRequest(OP_ECHO, parameters), true, 1));
		// Out: a response the server makes of that many bytes.
		ASSERT_TRUE(client.peer->opCustom(numbered(OP_BIG, c.size), true, 2));
		ASSERT_TRUE(rig.pump([&] { return client.listener.responses.size() == 2; }));
		for(const auto& response : client.listener.responses)
			EXPECT_TRUE(sameBytes(response.getParameterForCode(2), static_cast<std::size_t>(c.size)))
			    << "operation " << int(response.getOperationCode());
		EXPECT_EQ(rig.host.counters().malformedDropped, 0u);
	}
}

// A client that falls silent is timed out; the others, which keep talking,
// are not.
TEST(ServerHost, SilentClientIsTimedOutOthersStay)
{
	for(uint8_t protocol : {PROTOCOL_UDP, PROTOCOL_TCP})
	{
		SCOPED_TRACE(protocol == PROTOCOL_UDP ? "udp" : "tcp");
		cvserver::HostLimits limits;
		limits.peerTimeoutMs = 1000;
		Rig rig(limits);
		Client& silent = rig.add(protocol);
		ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }));
		Client& talker = rig.add(protocol);
		ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }));
		talker.base().setPingIntervalMs(100);
		silent.serviced = false;
		const uint32_t silentId = rig.handler.connected[0].id;
		ASSERT_TRUE(rig.pump([&] { return rig.handler.gone.count(silentId) != 0; }, 5000));
		EXPECT_EQ(rig.handler.gone[silentId], DisconnectCause::TimedOut);
		EXPECT_EQ(rig.host.counters().timeouts, 1u);
		rig.idle(1100);
		EXPECT_EQ(rig.handler.gone.size(), 1u) << "the talking client was dropped too";
		ASSERT_TRUE(talker.peer->opCustom(numbered(OP_ECHO, 5), true));
		ASSERT_TRUE(rig.pump([&] { return !talker.listener.responses.empty(); }));
	}
}

// Reliable data the client never acknowledges ends its session at the time-out,
// even while it keeps sending.
TEST(ServerHost, UnacknowledgedReliableDataTimesThePeerOut)
{
	cvserver::HostLimits limits;
	limits.peerTimeoutMs = 800;
	Rig rig(limits);
	RawSocket raw(SOCK_DGRAM);
	raw.sendTo(rig.udpPort, connectDatagram(0x1234));
	// It keeps the session alive with pings but never acknowledges the verify-connect.
	for(int i = 0; i < 30 && rig.host.counters().timeouts == 0; ++i)
	{
		raw.sendTo(rig.udpPort, single(0x1234, 5, 255, 0, 12, 0));
		rig.idle(100);
	}
	EXPECT_EQ(rig.host.counters().timeouts, 1u);
	EXPECT_GT(rig.host.counters().resends, 0u);
	EXPECT_EQ(rig.host.peerCount(), 0u);
}

// Garbage of every kind is dropped and counted; a flood from one address is
// cut at the rate; the clients already there go on undisturbed.
TEST(ServerHost, GarbageAndFloodsAreCountedOthersUnharmed)
{
	cvserver::HostLimits limits;
	limits.datagramsPerSecondPerAddress = 300;
	limits.datagramsPerSecondPerPeer = 300;
	Rig rig(limits);
	Client& udpClient = rig.add(PROTOCOL_UDP);
	Client& tcpClient = rig.add(PROTOCOL_TCP);
	ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }));

	RawSocket raw(SOCK_DGRAM);
	std::vector<std::vector<uint8_t>> garbage;
	garbage.push_back({1, 2, 3});                   // shorter than a header
	garbage.push_back(std::vector<uint8_t>(3000, 7)); // longer than any datagram
	garbage.push_back(single(99, 6, 0, 1, 14, 1, {}, {0xF3, 0x02})); // no session: not a connect
	{
		std::vector<uint8_t> d = connectDatagram(5);
		d[2] = 0xCC;                               // claims a CRC it does not carry
		garbage.push_back(d);
	}
	const uint64_t before = rig.host.counters().malformedDropped;
	for(const auto& g : garbage)
		raw.sendTo(rig.udpPort, g);
	rig.idle(200);
	EXPECT_EQ(rig.host.counters().malformedDropped - before, garbage.size());

	// A session of its own, then commands that lie about their sizes.
	raw.sendTo(rig.udpPort, connectDatagram(0xABCD));
	rig.idle(100);
	const std::vector<std::vector<uint8_t>> lies = {
		single(0xABCD, 6, 0, 1, 500, 1),                                               // declared length beyond the datagram
		single(0xABCD, 8, 0, 1, 40, 1, {1, 2, 0, 1u << 30, 0}, std::vector<uint8_t>(8, 1)), // a fragment of a message of 1 GB
		single(0xABCD, 8, 0, 1, 40, 1, {1, 2, 0, 4, 0}, std::vector<uint8_t>(8, 1)),       // a piece running past its message
		single(0xABCD, 6, 99, 1, 14, 1, {}, {0xF3, 0x02}),                             // a channel that does not exist
		single(0xABCD, 42, 0, 0, 12, 0),                                               // an unknown command type
		single(0xABCD, 6, 0, 1, 14, 1, {}, {0xF3, 0x02}),                              // a message before the init request
	};
	const uint64_t beforeLies = rig.host.counters().malformedDropped;
	for(const auto& l : lies)
		raw.sendTo(rig.udpPort, l);
	rig.idle(200);
	EXPECT_EQ(rig.host.counters().malformedDropped - beforeLies, lies.size());
	EXPECT_EQ(rig.handler.connected.size(), 2u) << "a peer without an init request reached the logic";

	// TCP: a stream that is not framed, and a frame that claims 2 GB.
	RawSocket badMagic(SOCK_STREAM), hugeFrame(SOCK_STREAM);
	ASSERT_TRUE(badMagic.connectTo(rig.tcpPort));
	ASSERT_TRUE(hugeFrame.connectTo(rig.tcpPort));
	badMagic.send({0x47, 0x45, 0x54, 0x20, 0x2F});
	hugeFrame.send({0xFB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01});
	ASSERT_TRUE(rig.pump([&] { return badMagic.closedByPeer() && hugeFrame.closedByPeer(); }, 3000));

	// Floods: from an address without a session, and from inside a session.
	struct Flood
	{
		const char* name;
		RawSocket* from;
		std::vector<uint8_t> datagram;
	};
	RawSocket stray(SOCK_DGRAM);
	for(const Flood& flood : {Flood{"stray", &stray, datagram(1, 0)}, Flood{"session", &raw, single(0xABCD, 5, 255, 0, 12, 0)}})
	{
		SCOPED_TRACE(flood.name);
		const uint64_t floodBefore = rig.host.counters().floodDropped;
		for(int i = 0; i < 2000; ++i)
			flood.from->sendTo(rig.udpPort, flood.datagram);
		rig.idle(200);
		// at most two rate windows let some through
		EXPECT_GE(rig.host.counters().floodDropped - floodBefore, 2000u - 2 * 300u);
	}
	EXPECT_FALSE(rig.handler.dropReports.empty());

	ASSERT_TRUE(udpClient.peer->opCustom(numbered(OP_ECHO, 1), true));
	ASSERT_TRUE(tcpClient.peer->opCustom(numbered(OP_ECHO, 2), true));
	ASSERT_TRUE(rig.pump([&] { return !udpClient.listener.responses.empty() && !tcpClient.listener.responses.empty(); }));
	EXPECT_TRUE(rig.handler.gone.empty());
}

// Beyond the maximum a peer is refused at once: over UDP with the disconnect
// reason the client reports as a server limit, over TCP by closing.
TEST(ServerHost, PeersBeyondTheLimitsAreRefused)
{
	struct Case
	{
		const char* name;
		uint32_t maxPeers;
		uint32_t perAddress;
	};
	for(const Case& c : {Case{"server", 2, 64}, Case{"address", 64, 2}})
	{
		SCOPED_TRACE(c.name);
		cvserver::HostLimits limits;
		limits.maxPeers = c.maxPeers;
		limits.maxPeersPerAddress = c.perAddress;
		Rig rig(limits);
		rig.add(PROTOCOL_UDP);
		rig.add(PROTOCOL_TCP);
		ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }));
		Client& thirdUdp = rig.add(PROTOCOL_UDP);
		ASSERT_TRUE(rig.pump([&] { return thirdUdp.listener.hasStatus(SC::SERVER_DISCONNECT_REASON1); }));
		EXPECT_FALSE(thirdUdp.connected());
		RawSocket thirdTcp(SOCK_STREAM);
		ASSERT_TRUE(thirdTcp.connectTo(rig.tcpPort));
		ASSERT_TRUE(rig.pump([&] { return thirdTcp.closedByPeer(); }, 3000));
		EXPECT_EQ(rig.host.counters().peersRefused, 2u);
		EXPECT_EQ(rig.host.peerCount(), 2u);
		// A place that comes free is taken again.
		rig.clients[0]->peer->disconnect();
		ASSERT_TRUE(rig.pump([&] { return rig.host.peerCount() == 1; }));
		Client& later = rig.add(PROTOCOL_UDP);
		ASSERT_TRUE(rig.pump([&] { return later.connected(); }));
	}
}

// The logic's kick: what it queued before still arrives, the client learns
// that the server ended the session, and the handler hears ServerKick.
TEST(ServerHost, KickEndsTheSessionWithTheServersReason)
{
	for(uint8_t protocol : {PROTOCOL_UDP, PROTOCOL_TCP})
	{
		SCOPED_TRACE(protocol == PROTOCOL_UDP ? "udp" : "tcp");
		Rig rig;
		Client& client = rig.add(protocol);
		ASSERT_TRUE(rig.pump([&] { return client.connected(); }));
		ASSERT_TRUE(client.peer->opCustom(numbered(OP_KICK, 0), true));
		ASSERT_TRUE(rig.pump([&] { return !rig.handler.gone.empty(); }));
		EXPECT_EQ(rig.handler.gone.begin()->second, DisconnectCause::ServerKick);
		EXPECT_EQ(rig.host.peerCount(), 0u);
		// Over TCP the client notices the closed stream as a failed receive.
		const int expected = protocol == PROTOCOL_UDP ? SC::SERVER_DISCONNECT_REASON3 : SC::RECEIVE_FAILED;
		ASSERT_TRUE(rig.pump([&] { return client.listener.hasStatus(expected); }));
		ASSERT_EQ(client.listener.responses.size(), 1u) << "the answer queued before the kick was lost";
		EXPECT_EQ(std::wstring(client.listener.responses[0].getDebugMessage().cstr()), L"bye");
		EXPECT_EQ(rig.host.counters().malformedDropped, 0u);
		EXPECT_FALSE(rig.host.sendEvent(rig.handler.connected[0].id, Realtime::Pulse::EventData(1, {})));
	}
}

// Ports: a taken port is refused with its reason, a bad address too.
TEST(ServerHost, ListenerFailuresSayWhy)
{
	EchoHandler handler;
	cvserver::ServerHost first(handler), second(handler);
	const uint16_t udp = first.addUdpListener("127.0.0.1", 0);
	const uint16_t tcp = first.addTcpListener("127.0.0.1", 0);
	EXPECT_NE(udp, 0);
	EXPECT_NE(tcp, 0);
	try
	{
		second.addUdpListener("127.0.0.1", udp);
		ADD_FAILURE() << "a taken UDP port was bound twice";
	}
	catch(const std::runtime_error& e)
	{
		EXPECT_NE(std::string(e.what()).find("udp 127.0.0.1:" + std::to_string(udp)), std::string::npos) << e.what();
	}
	EXPECT_THROW(second.addTcpListener("127.0.0.1", tcp), std::runtime_error);
	EXPECT_THROW(second.addUdpListener("localhost.example", 0), std::runtime_error);
}

// Thousands of mangled datagrams inside a live session and mangled frames on a
// live stream: every field is checked before it is used (the sanitisers watch),
// and the real clients go on.
TEST(ServerHost, MangledTrafficInsideLiveSessionsIsSurvived)
{
	cvserver::HostLimits limits;
	limits.datagramsPerSecondPerPeer = 1000000; // every mangled datagram is read
	Rig rig(limits);
	Client& udpClient = rig.add(PROTOCOL_UDP);
	Client& tcpClient = rig.add(PROTOCOL_TCP);
	ASSERT_TRUE(rig.pump([&] { return rig.allConnected(); }));

	std::mt19937 random(31);
	auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
	auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };

	RawSocket raw(SOCK_DGRAM);
	constexpr uint32_t challenge = 0x5EED;
	raw.sendTo(rig.udpPort, connectDatagram(challenge));
	{
		// The init request, so that operations are read.
		std::vector<uint8_t> d = datagram(challenge, 1);
		command(d, 6, 0, 1, 12 + 41, 1);
		std::vector<uint8_t> init(41, 0);
		init[0] = 0xF3;
		d.insert(d.end(), init.begin(), init.end());
		raw.sendTo(rig.udpPort, d);
	}
	rig.idle(50);
	ASSERT_EQ(rig.handler.connected.size(), 3u);

	for(int i = 0; i < 4000; ++i)
	{
		// every kind of command but the disconnect, which would end the session
		const uint8_t types[] = {1, 5, 6, 7, 8, 12, 3, 99};
		std::vector<uint8_t> d = datagram(challenge, static_cast<uint8_t>(1 + below(3)));
		for(int k = 0; k < d[3]; ++k)
		{
			const uint8_t type = types[below(sizeof types)];
			const uint32_t bodyLength = below(60);
			const uint32_t header = type == 8 ? 32 : type == 7 ? 16 : type == 1 ? 20 : 12;
			uint32_t length = header + bodyLength;
			if(below(8) == 0)
				length = random(); // a lie
			const uint8_t channel = below(4) == 0 ? byte() : static_cast<uint8_t>(below(3));
			command(d, type, channel, static_cast<uint8_t>(below(3)), length, 2 + below(40));
			for(uint32_t b = 12; b < header; b += 4)
				put32(d, below(4) == 0 ? static_cast<uint32_t>(random()) : below(8));
			// bodies that start like operation messages, with random contents
			if(bodyLength >= 2)
			{
				d.push_back(0xF3);
				d.push_back(below(2) ? 2 : byte());
				for(uint32_t b = 2; b < bodyLength; ++b)
					d.push_back(byte());
			}
			else
				for(uint32_t b = 0; b < bodyLength; ++b)
					d.push_back(byte());
		}
		if(below(10) == 0)
			d.resize(below(static_cast<uint32_t>(d.size()) + 1));
		raw.sendTo(rig.udpPort, d);
		if(i % 200 == 0)
			rig.idle(5);
	}

	RawSocket stream(SOCK_STREAM);
	ASSERT_TRUE(stream.connectTo(rig.tcpPort));
	{
		std::vector<uint8_t> frame{0xFB, 0, 0, 0, 48, 0, 1, 0xF3, 0};
		frame.resize(48, 0);
		stream.send(frame);
	}
	for(int i = 0; i < 500; ++i)
	{
		const uint32_t bodyLength = below(80);
		std::vector<uint8_t> frame{0xFB};
		put32(frame, bodyLength + 7);
		frame.insert(frame.end(), {0, 1, 0xF3, static_cast<uint8_t>(below(2) ? 2 : 0x82)});
		for(uint32_t b = 2; b < bodyLength; ++b)
			frame.push_back(byte());
		frame.resize(bodyLength + 7);
		stream.send(frame);
	}
	rig.idle(300);

	EXPECT_GT(rig.host.counters().malformedDropped, 1000u);
	ASSERT_TRUE(udpClient.peer->opCustom(numbered(OP_ECHO, 1), true));
	ASSERT_TRUE(tcpClient.peer->opCustom(numbered(OP_ECHO, 2), true));
	ASSERT_TRUE(rig.pump([&] { return !udpClient.listener.responses.empty() && !tcpClient.listener.responses.empty(); }));
	EXPECT_EQ(udpClient.echoedNumbers(OP_ECHO), std::vector<int>{1});
	EXPECT_EQ(tcpClient.echoedNumbers(OP_ECHO), std::vector<int>{2});
	EXPECT_EQ(rig.host.counters().floodDropped, 0u);
	EXPECT_TRUE(rig.handler.gone.empty()) << "mangled traffic ended a session";
}
