/*
 * Sends load-balancing operations over loopback UDP and TCP to a test server and compares what the
 * server decodes with the expected codes, key order and typed values. The fixture swaps the
 * session's peer for a load-balancing one; a test connects, calls operations, pumps until enough
 * requests have arrived, then decodes them. One shared walk runs over both protocols, so both must
 * deliver the same content.
 */
#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/Peer.h"
#include "tests/realtime/peer/net/NetHarness.h"
#include "tests/realtime/peer/support/LoopbackTcpServer.h"
#include "tests/realtime/peer/support/LoopbackUdpServer.h"

#include <map>
#include <string>

namespace Common = Realtime::Common;
namespace LB = Realtime::LoadBalancing;
using Common::Hashtable;
using Common::JString;
using Common::JVector;
using Common::KeyObject;
using Common::nByte;
using Common::Object;
using Common::ValueObject;

namespace
{
	// What the server decoded from one operation request.
	struct Decoded
	{
		int code = -1;
		bool encrypted = false;
		std::map<int, std::wstring> parameters;   // key -> typed text
		// Kept beside the map because std::map sorts its keys and would lose the order of arrival.
		std::vector<int> order;
	};

	// Reads one byte of operation code, a short count, then a key byte and a typed value per
	// parameter. Returns false for another message type or a body cut short; out may then be
	// partly filled.
	bool decode(const loopback::AppMessage& message, Decoded& out)
	{
		// Three bytes are the minimum: one for the code and two for the count, which is the whole
		// body of a request without parameters.
		if(message.type != 2 || message.body.size() < 3)
			return false;
		out.code = message.body[0];
		out.encrypted = message.encrypted;
		Common::Helpers::DeSerializerImplementation reader(message.body.data() + 1, static_cast<int>(message.body.size() - 1));
		short count = 0;
		if(!reader.readShort(count))
			return false;
		for(short i = 0; i < count; ++i)
		{
			nByte key = 0;
			Object value;
			if(!reader.readByte(key) || !reader.pop(value))
				return false;
			JString text;
			value.appendText(text, true);
			out.parameters[key] = text.cstr();
			out.order.push_back(key);
		}
		// Leftover bytes count as a failure, so a count that is too small does not pass.
		return reader.getRemaining() == 0;
	}

	// Protocol goes to both the session and the peer, which keeps them on the same transport: 0
	// with the UDP server, 1 with the TCP server. The base depends on the template arguments, so
	// its members need this-> to be found.
	template<typename Server, int Protocol>
	class LoadBalancingWire : public NetSession<Server, Protocol>
	{
	protected:
		LoadBalancingWire()
		{
			// The cast in lbPeer() relies on this replacement; the clock source is set after the
			// swap.
			this->peer = std::make_unique<LB::Peer>(this->listener, static_cast<uint8_t>(Protocol));
			this->base().setClockSource(&loopback::ManualClock::read, &this->clock);
		}

		LB::Peer& lbPeer() { return static_cast<LB::Peer&>(*this->peer); }

		// the operation requests the server got, decoded, in order
		std::vector<Decoded> requests()
		{
			// Decodes the whole history anew on each call. A request that fails to decode is
			// dropped, so it shows up as a count that is too low.
			std::vector<Decoded> out;
			for(const loopback::AppMessage& m : this->server.app.received)
			{
				Decoded d;
				if(m.type == 2 && decode(m, d))
					out.push_back(d);
			}
			return out;
		}

		bool receivedCount(std::size_t n)
		{
			// Satisfied by n or more requests, so a caller that needs an exact number checks the
			// size afterwards.
			return this->pump([&] { return requests().size() >= n; });
		}

		// Authenticate encrypted, create a room with properties, join random, raise an event.
		void walkThroughTheOperations()
		{
			this->connectAndInitialise();
			// The keys have to be in place before opAuthenticate, whose request must arrive
			// encrypted.
			this->exchangeKeys();
			ASSERT_TRUE(lbPeer().opAuthenticate(L"5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36", L"1.2", true, L"me", LB::AuthenticationInfo(), true, L"eu"));
			Hashtable custom;
			custom.put(JString(L"mode"), 3);
			JVector<JString> listed;
			listed.addElement(L"mode");
			ASSERT_TRUE(lbPeer().opCreateRoom(L"", true, true, 2, custom, Hashtable(), listed));
			ASSERT_TRUE(lbPeer().opJoinRandomRoom(custom, 2));
			const nByte payload[] = {9, 8, 7};
			const int targets[] = {2};
			ASSERT_TRUE(lbPeer().raiseByteArrayEvent(true, payload, 3, 1, 0, 0, targets, 1));
			// A true result from an operation does not mean arrival, so the server's list is read
			// after this wait.
			ASSERT_TRUE(receivedCount(4));

			const std::vector<Decoded> got = requests();
			ASSERT_EQ(4u, got.size());
			EXPECT_EQ(230, got[0].code);
			EXPECT_TRUE(got[0].encrypted);
			EXPECT_EQ((std::vector<int>{211, 224, 220, 210, 225}), got[0].order);
			EXPECT_EQ(L"(JString)\"5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36\"", got[0].parameters.at(224));

			EXPECT_EQ(227, got[1].code);
			EXPECT_FALSE(got[1].encrypted);
			EXPECT_EQ((std::vector<int>{248, 250, 241, 232}), got[1].order);
			// The custom entry comes first, then 255 for the limit of 2 and 250 for the listed
			// names. Open and visible are true and add no entries.
			EXPECT_EQ(L"(Hashtable){(JString)\"mode\"=(int)3, (uchar)255=(uchar)2, (uchar)250=(JString)[\"mode\"]}", got[1].parameters.at(248));

			EXPECT_EQ(225, got[2].code);
			// The random join reuses the custom table and the limit, but carries no 250 list.
			EXPECT_EQ(L"(Hashtable){(JString)\"mode\"=(int)3, (uchar)255=(uchar)2}", got[2].parameters.at(248));

			EXPECT_EQ(253, got[3].code);
			EXPECT_EQ((std::vector<int>{245, 244, 252}), got[3].order);
			EXPECT_EQ(L"(uchar)[9, 8, 7]", got[3].parameters.at(245));
			EXPECT_EQ(L"(int)[2]", got[3].parameters.at(252));
		}
	};

	using UdpWire = LoadBalancingWire<loopback::LoopbackUdpServer, 0>;
	using TcpWire = LoadBalancingWire<loopback::LoopbackTcpServer, 1>;
}

TEST_F(UdpWire, OperationsArriveAsTheServerReadsThem)
{
	walkThroughTheOperations();
}

TEST_F(TcpWire, OperationsArriveAsTheServerReadsThem)
{
	walkThroughTheOperations();
}

// An empty array must keep its element type on the wire, so that (JString)[] and (uchar)[] come
// back as different values.
TEST_F(UdpWire, EmptyListsSurviveTheWire)
{
	connectAndInitialise();
	ASSERT_TRUE(lbPeer().opCreateRoom(L"room"));
	JVector<nByte> none;
	ASSERT_TRUE(lbPeer().changeInterestGroups(&none, nullptr));
	ASSERT_TRUE(lbPeer().opLeaveRoom(false));
	ASSERT_TRUE(receivedCount(3));
	const std::vector<Decoded> got = requests();
	// The indexes follow the order of the calls and rest on the wait above having seen at least
	// three requests.
	EXPECT_EQ(L"(Hashtable){(uchar)250=(JString)[]}", got[0].parameters.at(248));
	EXPECT_EQ(L"(uchar)[]", got[1].parameters.at(239));
	EXPECT_EQ(254, got[2].code);
	EXPECT_TRUE(got[2].parameters.empty());
}
