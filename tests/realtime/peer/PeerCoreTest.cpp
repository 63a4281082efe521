/*
 * Checks the peer logic above the transport: round trip smoothing, reported states, the init
 * request, serialising operations, parsing received messages and the key exchange. Most tests pass
 * message bytes straight to deserializeOperation and then look at the responses, events, statuses
 * and log lines the listener has recorded. Messages begin with 0xF3 and a type byte, whose high
 * bit marks encryption. The fixture leaves the peer disconnected, so a test that sends first calls
 * reset() and forces the state.
 */
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/Internal/Encryption.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/PulsePeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "tests/realtime/peer/WireFixture.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace CS = Realtime::Pulse::ConnectionState;
namespace SC = Realtime::Pulse::StatusCode;
namespace Common = Realtime::Common;
using Realtime::Pulse::Internal::EnetPeer;
using Realtime::Pulse::OperationRequest;
using Realtime::Pulse::PulsePeer;
using wire::Bytes;

namespace
{
	// Sets the inner fields directly, so that states and round trip values can be tested without a
	// server.
	class CorePeer : public EnetPeer
	{
	public:
		using EnetPeer::EnetPeer;
		void forceState(int state) { connectionState = state; }
		void setInitialized(bool value) { applicationInitialized = value; }
		void setRoundTrip(int rtt, int variance)
		{
			roundTripTime = rtt;
			roundTripTimeVariance = variance;
		}
	};

	// Unlike a connected fixture it neither resets the peer nor forces a state; the tests that
	// need this do it themselves.
	class PeerCore : public ::testing::Test
	{
	protected:
		PeerCore()
		{
			logger.setListener(&listener);
			peer.setClockSource(&loopback::ManualClock::read, &clock);
		}

		// Enters below datagrams and commands, so no challenge, sequence number or dispatch is
		// involved and the results are with the listener on return.
		bool deliver(const Bytes& message)
		{
			return peer.deserializeOperation(message.data(), static_cast<int>(message.size()));
		}

		loopback::RecordingListener listener;
		Common::Logger logger;
		loopback::ManualClock clock;
		CorePeer peer{listener, logger};
	};

	// Builds a response: 0xF3, type, code, a 16 bit return code, the debug message as a typed
	// value (0x2A stands for null), then the parameters, led by their 16 bit count. A negative
	// return code is sent as two's complement, so -3 becomes 0xFFFD.
	Bytes response(uint8_t type, uint8_t code, int16_t returnCode, const Bytes& debug, const Bytes& params)
	{
		Bytes out{0xF3, type, code};
		wire::put16(out, static_cast<uint16_t>(returnCode));
		wire::append(out, debug);
		wire::append(out, params);
		return out;
	}
}

TEST_F(PeerCore, RoundTripSmoothing)
{
	struct Case { int rtt, variance, sample, rttAfter, varianceAfter; };
	// The variance uses the round trip time after smoothing, which is why the first case has 175 /
	// 4 = 43 and not 200 / 4 = 50. The last case shows that large samples stay within an int: 100
	// + 1999999900 / 8 = 250000087, and 1749999913 / 4 = 437499978.
	const Case cases[] = {
		{300, 0, 100, 275, 43},   // 300 + (-200)/8; 0 + |100 - 275| / 4
		{300, 0, 300, 300, 0},
		{275, 43, 500, 303, 81},  // 275 + 225/8 = 303; 43*3/4 + 197/4 = 32 + 49
		{300, 10, -1, 300, 10},   // negative samples are ignored
		{100, 0, 2000000000, 250000087, 437499978},
	};
	for(const Case& c : cases)
	{
		peer.setRoundTrip(c.rtt, c.variance);
		peer.updateRoundTripTimeAndVariance(c.sample);
		EXPECT_EQ(peer.getRoundTripTime(), c.rttAfter) << c.sample;
		EXPECT_EQ(peer.getRoundTripTimeVariance(), c.varianceAfter) << c.sample;
	}
}

TEST_F(PeerCore, ReportedConnectionStates)
{
	struct Case { int state; bool initialized; int reported; };
	// CONNECTED is reported as 2 until the application is initialised and as 3 from then on;
	// DISCONNECTING and TIMING_OUT share the value 4.
	const Case cases[] = {
		{CS::DISCONNECTED, false, 0}, {CS::CONNECTING, false, 1}, {CS::CONNECTED, false, 2},
		{CS::CONNECTED, true, 3}, {CS::DISCONNECTING, true, 4}, {CS::TIMING_OUT, true, 4},
	};
	for(const Case& c : cases)
	{
		peer.forceState(c.state);
		peer.setInitialized(c.initialized);
		EXPECT_EQ(peer.getConnectionState(), c.reported) << c.state;
	}
}

TEST_F(PeerCore, InitRequestCarriesTheApplicationName)
{
	const std::string name31(31, 'N');
	struct Case { const char* name; std::string expected; };
	// The request is 41 bytes: 9 fixed ones and 32 for the name, of which the last stays zero as
	// terminator. So 31 characters fit and the name of 36 is cut after "01234". A null name
	// becomes "Lite".
	const Case cases[] = {{nullptr, "Lite"}, {"Cindervale", "Cindervale"}, {name31.c_str(), name31}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}};
	for(const Case& c : cases)
	{
		// Port 0 fails after the request is built, before any socket exists.
		EXPECT_FALSE(peer.connect(L"127.0.0.1:0", c.name));
		const unsigned char* request = peer.getInitRequest();
		const Bytes fixed{0xF3, 0x00, 0x01, 0x06, 0x01, 0x04, 0x00, 0x02, 0x07};
		EXPECT_EQ(Bytes(request, request + 9), fixed);
		// Reading the name as a C string relies on that terminating zero.
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(request + 9)), c.expected);
		for(std::size_t i = 9 + c.expected.size(); i < 41; ++i)
			EXPECT_EQ(request[i], 0) << i;
	}
}

TEST_F(PeerCore, UnusableAddressesFailNowAndReportOnService)
{
	for(const wchar_t* address : {L"127.0.0.1:0", L"127.0.0.1:abc", L":5055"})
	{
		listener.statuses.clear();
		listener.logs.clear();
		EXPECT_FALSE(peer.connect(address)) << address;
		EXPECT_TRUE(listener.logged(L"failed: PulseConnect_createConnection() failed."));
		// connect() has already returned false, but the status is delivered through service(), so
		// a caller that stops servicing would miss it.
		peer.service();
		EXPECT_EQ(listener.statuses, std::vector<int>{SC::CONNECT_FAILED}) << address;
	}
	listener.logs.clear();
	// An empty address is turned down as a parameter error, with a different log line from the
	// addresses that fail when the connection is created.
	EXPECT_FALSE(peer.connect(L""));
	EXPECT_TRUE(listener.logged(L"failed: invalid parameters"));
	EXPECT_EQ(peer.getServerTime(), 0);
}

TEST_F(PeerCore, OpCustomRefusals)
{
	const OperationRequest request(1);
	struct Case { int state; bool encrypt; int channel; const wchar_t* log; };
	// The channels are 0 to 19, so 20 is the first number refused and 19, used below, the last
	// accepted. The first case is connected and has a valid channel; what it lacks is a key.
	const Case cases[] = {
		{CS::CONNECTED, true, 0, L"failed - exchange keys first to enable encryption!"},
		{CS::DISCONNECTED, false, 0, L"failed - call Connect() first!"},
		{CS::CONNECTING, false, 0, L"failed - call Connect() first!"},
		{CS::CONNECTED, false, 20, L"failed - channelId 20 is out of channel-count bounds 0-19)"},
	};
	peer.reset();
	for(const Case& c : cases)
	{
		peer.forceState(c.state);
		listener.logs.clear();
		EXPECT_FALSE(peer.opCustom(request, true, static_cast<uint8_t>(c.channel), c.encrypt, 2)) << c.log;
		EXPECT_TRUE(listener.logged(c.log)) << c.log;
	}
	peer.forceState(CS::CONNECTED);
	EXPECT_TRUE(peer.opCustom(request, true, 19, false, 2));
	EXPECT_EQ(peer.getChannel(19)->outgoingReliableCommands.getSize(), 1u);
}

TEST_F(PeerCore, OperationRequestMessageBytes)
{
	peer.reset();
	peer.forceState(CS::CONNECTED);
	OperationRequest::Parameters parameters;
	parameters.put(static_cast<Common::nByte>(1), Common::ValueObject<int>(5));
	parameters.put(static_cast<Common::nByte>(7), Common::ValueObject<Common::JString>(L"abc"));
	unsigned char* buffer = nullptr;
	int length = 0;
	ASSERT_TRUE(peer.serializeOperation(OperationRequest(0x10, parameters), buffer, length, false, 2));
	const Bytes got(buffer, buffer + length);
	// serializeOperation allocates the buffer and the caller has to free it, here after the bytes
	// have been copied.
	Common::MemoryManagement::deallocateArray(buffer);
	// Type 0x02 and code 0x10, then a count of two. Key 1 has type 'i' (0x69) and four bytes, high
	// byte first; key 7 has type 's' (0x73), a 16 bit length of 3 and the characters.
	EXPECT_EQ(got, (Bytes{0xF3, 0x02, 0x10, 0x00, 0x02, 0x01, 0x69, 0x00, 0x00, 0x00, 0x05, 0x07, 0x73, 0x00, 0x03, 'a', 'b', 'c'}));

	// A value the encoding cannot carry: nothing is sent.
	OperationRequest::Parameters bad;
	Common::Object inner(nullptr, 'z', 0, false);
	Common::Object nested(&inner, 'z', 0, true);
	bad.put(static_cast<Common::nByte>(1), nested);
	listener.logs.clear();
	EXPECT_FALSE(peer.opCustom(OperationRequest(3, bad), true, 1, false, 2));
	EXPECT_TRUE(listener.logged(L"failed due to a data type, not supported by protocol"));
	// Serialising fails before a command is made, so the channel list stays empty.
	EXPECT_EQ(peer.getChannel(1)->outgoingReliableCommands.getSize(), 0u);
}

TEST_F(PeerCore, ReceivedMessagesAreCheckedBeforeTheyAreRead)
{
	EXPECT_FALSE(deliver(Bytes{0xF3}));
	EXPECT_TRUE(listener.logged(L"failed: UDP/TCP data too short! 1"));
	EXPECT_FALSE(deliver(Bytes{0xF4, 0x03, 0x01, 0x00, 0x00, 0x2A, 0x00, 0x00}));
	EXPECT_TRUE(listener.logged(L"failed: MagicNumber should be 0xF3, but it is F4"));
	// declares two parameters, carries one
	Bytes truncated = response(0x03, 5, 0, Bytes{0x2A}, Bytes{0x00, 0x02, 0x01, 0x6F, 0x01});
	deliver(truncated);
	// a string whose length runs past the end
	deliver(response(0x03, 5, 0, Bytes{0x73, 0x00, 0x09, 'a'}, Bytes{0x00, 0x00}));
	// An event that declares one parameter but ends after its key.
	deliver(Bytes{0xF3, 0x04, 0x01, 0x00, 0x01, 0x01});
	// A message that breaks off is dropped whole; the parameters read before the break are not
	// handed up.
	EXPECT_TRUE(listener.responses.empty());
	EXPECT_TRUE(listener.events.empty());
	// types that are not for the client, and internal responses other than 0
	for(uint8_t type : {0, 2, 5, 6, 8, 0x7F})
		EXPECT_TRUE(deliver(Bytes{0xF3, type, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00}));
	deliver(response(0x07, 3, 0, Bytes{0x2A}, Bytes{0x00, 0x00}));
	EXPECT_TRUE(listener.responses.empty());
	EXPECT_TRUE(listener.statuses.empty());
}

TEST_F(PeerCore, ResponsesAndEvents)
{
	// null debug message, one boolean parameter
	ASSERT_TRUE(deliver(response(0x03, 5, 0, Bytes{0x2A}, Bytes{0x00, 0x01, 0x02, 0x6F, 0x01})));
	ASSERT_EQ(listener.responses.size(), 1u);
	const auto& first = listener.responses[0];
	EXPECT_EQ(first.getOperationCode(), 5);
	EXPECT_EQ(first.getDebugMessage().length(), 0u);
	EXPECT_EQ(std::wstring(first.toString(true).cstr()), L"OperationResponse - operationCode: 5, returnCode: 0");
	// The wire type 0x6F is 'o', a boolean. A code that is not present gives an object of the null
	// type '*' instead of failing.
	EXPECT_EQ(first.getParameterForCode(2).getType(), 'o');
	EXPECT_EQ(first.getParameterForCode(3).getType(), '*');

	deliver(response(0x03, 6, -3, Bytes{0x73, 0x00, 0x04, 'o', 'o', 'p', 's'}, Bytes{0x00, 0x00}));
	// The text in brackets appears when there is a debug message; the response above, without one,
	// ends after the return code.
	EXPECT_EQ(std::wstring(listener.responses.at(1).toString(true).cstr()), L"OperationResponse - operationCode: 6, returnCode: -3 (oops)");
	// a debug message of another type is read and ignored
	deliver(response(0x03, 7, 0, Bytes{0x69, 0, 0, 0, 9}, Bytes{0x00, 0x01, 0x01, 0x62, 0x08}));
	ASSERT_EQ(listener.responses.size(), 3u);
	EXPECT_EQ(listener.responses[2].getDebugMessage().length(), 0u);
	// The integer used as debug message still has to be read in full, or the parameter count would
	// be taken from the wrong bytes.
	EXPECT_EQ(listener.responses[2].getParameters().getSize(), 1u);

	// An event has no return code or debug message: the count follows the code directly. Key 5
	// holds 0x00000100 = 256.
	deliver(Bytes{0xF3, 0x04, 0x2A, 0x00, 0x01, 0x05, 0x69, 0x00, 0x00, 0x01, 0x00});
	ASSERT_EQ(listener.events.size(), 1u);
	EXPECT_EQ(listener.events[0].getCode(), 0x2A);
	EXPECT_EQ(std::wstring(listener.events[0].toString().cstr()), L"EventData - code: 42");
	EXPECT_EQ(Common::ValueObject<int>(listener.events[0].getParameterForCode(5)).getDataCopy(), 256);
}

TEST_F(PeerCore, EncryptedMessagesWithoutKeyAreDropped)
{
	// Type 0x84 is an event, 0x04, with the encryption bit 0x80 set.
	deliver(Bytes{0xF3, 0x84, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10});
	EXPECT_TRUE(listener.events.empty());
	EXPECT_TRUE(listener.logged(L"no encryption key"));
}

TEST_F(PeerCore, KeyExchangeResponseChecks)
{
	// The request is refused while disconnected, but the secret for this exchange exists.
	EXPECT_FALSE(peer.startKeyExchange());
	EXPECT_TRUE(listener.logged(L"failed - call Connect() first!"));
	EXPECT_TRUE(listener.statuses.empty());

	const unsigned char* p = Realtime::Pulse::Internal::Encryption::prime();
	Bytes pMinus2(p, p + 96);
	// The prime is stored high byte first, so changing the last byte gives p - 2, a value inside
	// the group. This works without a borrow as long as that byte is at least 2.
	pMinus2[95] -= 2;
	// One parameter with key 1 and type 0x78, a byte array with a 32 bit length.
	auto keyParam = [](const Bytes& value) {
		Bytes out{0x00, 0x01, 0x01, 0x78};
		wire::put32(out, static_cast<uint32_t>(value.size()));
		wire::append(out, value);
		return out;
	};
	Bytes tooLong(97, 0x01);
	struct Case { const char* what; int16_t returnCode; Bytes params; int status; const wchar_t* log; };
	// The good key comes last: the cases before it must leave encryption unavailable, and the
	// check after the loop needs the key. That it succeeds without another startKeyExchange shows
	// that a failed response does not use up the secret. The one byte value passes the size check,
	// which refuses 0 and 97 bytes, and fails on its range.
	const Case cases[] = {
		{"refused by the server", 1, keyParam(pMinus2), SC::ENCRYPTION_FAILED, nullptr},
		{"97 bytes", 0, keyParam(tooLong), SC::ENCRYPTION_FAILED, L"Server's public key is NULL or has an unexpected size. Keysize is 97"},
		{"no value", 0, Bytes{0x00, 0x00}, SC::ENCRYPTION_FAILED, L"Keysize is 0"},
		{"value 1", 0, keyParam(Bytes{0x01}), SC::ENCRYPTION_FAILED, L"outside the group"},
		{"96 bytes", 0, keyParam(pMinus2), SC::ENCRYPTION_READY, nullptr},
	};
	for(const Case& c : cases)
	{
		listener.statuses.clear();
		listener.logs.clear();
		deliver(response(0x07, 0, c.returnCode, Bytes{0x2A}, c.params));
		EXPECT_EQ(listener.statuses, std::vector<int>{c.status}) << c.what;
		if(c.log)
		{
			EXPECT_TRUE(listener.logged(c.log)) << c.what;
		}
		EXPECT_EQ(peer.isEncryptionAvailable(), c.status == SC::ENCRYPTION_READY) << c.what;
	}
	// A message the key cannot decrypt (not whole blocks) is dropped.
	listener.logs.clear();
	// 15 bytes follow the type byte, which is not a whole number of blocks.
	deliver(Bytes{0xF3, 0x84, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
	EXPECT_TRUE(listener.events.empty());
	EXPECT_TRUE(listener.logged(L"could not decrypt"));
}

TEST(PulsePeerFacade, LogLevelAndDefaults)
{
	loopback::RecordingListener listener;
	PulsePeer peer(listener);
	EXPECT_FALSE(peer.setLogLevel(5));
	EXPECT_TRUE(peer.setLogLevel(0));
	EXPECT_EQ(peer.getConnectionState(), CS::DISCONNECTED);
	EXPECT_EQ(peer.getServerTime(), 0);
	EXPECT_EQ(peer.getPeerBase().getPingIntervalMs(), 2000);
	EXPECT_EQ(peer.getPeerBase().getDisconnectTimeoutMs(), 10000);
	EXPECT_EQ(peer.getPeerBase().getChannelCount(), 20);
	PulsePeer tcp(listener, PulsePeer::PROTOCOL_TCP);
	// TCP has no datagram header to count; the peer built without a protocol argument gets the 12
	// bytes of UDP.
	EXPECT_EQ(tcp.getPeerBase().getTrafficStatsIncoming().getPackageHeaderSize(), 0);
	EXPECT_EQ(peer.getPeerBase().getTrafficStatsIncoming().getPackageHeaderSize(), 12);
}
