/*
 * Checks what the load-balancing peer's operations hand to the transport: the operation code, the
 * parameter keys in order, the typed values, and the reliable, channel and encrypt arguments. A
 * peer subclass overrides opCustom, where the accepted operations end up, and stores the call, so
 * no connection is needed. A test calls an operation, then reads the newest stored request through
 * small helpers that turn keys into ints and values into typed text. Stored requests pile up
 * within a test, so counting them may need a clear first.
 */
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/loadbalancing/src/Peer.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include "tests/realtime/loadbalancing/Tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Common = Realtime::Common;
namespace LB = Realtime::LoadBalancing;
using Common::Hashtable;
using Common::JString;
using Common::JVector;
using Common::KeyObject;
using Common::nByte;
using Common::Object;
using Common::ValueObject;
using lbtest::byteKey;
using lbtest::str;
using lbtest::table;
using Realtime::Pulse::OperationRequest;

namespace
{
	// One call to opCustom, with the request held by value so that it can be inspected after the
	// operation has returned.
	struct Sent
	{
		OperationRequest request;
		bool reliable;
		nByte channel;
		bool encrypt;
	};

	// Keeps what would go to the transport instead of sending it.
	class RecordingPeer : public LB::Peer
	{
	public:
		using LB::Peer::Peer;

		// Records first and answers afterwards, so a request turned down through accept still
		// appears in sent.
		bool opCustom(const OperationRequest& request, bool reliable, uint8_t channel, bool encrypt) override
		{
			sent.push_back(Sent{request, reliable, channel, encrypt});
			return accept;
		}

		// Needs at least one recorded request, since back() on an empty vector is undefined. The
		// tests assert that the operation succeeded before calling it.
		const Sent& last() const { return sent.back(); }

		std::vector<Sent> sent;
		// The answer opCustom gives; set to false, it plays a transport that turns requests down.
		bool accept = true;
	};

	// Lists the parameter keys in the table's own order, which lets a test compare order as well
	// as presence. They are widened to int to compare with lists such as {255, 250}.
	std::vector<int> keysOf(const OperationRequest& request)
	{
		std::vector<int> keys;
		const JVector<Object>& k = request.getParameters().getHashtable().getKeys();
		for(unsigned int i = 0; i < k.getSize(); ++i)
			keys.push_back(KeyObject<nByte>(k[i]).getDataCopy());
		return keys;
	}

	// Renders a value with its type in front, so (uchar)4 and (int)4 compare as different. A null
	// pointer becomes a marker text, which makes an absent key show up as a mismatch instead of a
	// crash.
	std::wstring text(const Object* value)
	{
		if(!value)
			return L"<missing>";
		JString out;
		value->appendText(out, true);
		return out.cstr();
	}

	std::wstring valueOf(const OperationRequest& request, nByte key)
	{
		return text(request.getParameters().getValueObject(key));
	}

	class PeerOperations : public ::testing::Test
	{
	protected:
		// Declared before peer because members are constructed in declaration order and peer's
		// constructor takes the listener.
		loopback::RecordingListener listener;
		RecordingPeer peer{listener};
	};
}

// Compares code and key list exactly, so an extra, absent or moved parameter fails. Optional
// arguments show in the lists: lobby type 2 adds 212 when a name is given, but adds nothing when
// the name is empty.
TEST_F(PeerOperations, OperationCodesAndParameterOrder)
{
	const JString names[] = {L"ann", L"bob"};
	JVector<LB::LobbyStatsRequest> lobbies;
	lobbies.addElement(LB::LobbyStatsRequest(L"main", 1));
	lobbies.addElement(LB::LobbyStatsRequest(L"sql", 2));
	const int targets[] = {2, 3};
	JVector<nByte> groups;
	groups.addElement(4);

	struct Case
	{
		const char* name;
		// The lambdas capture by reference, so they must run while names, lobbies, targets and
		// groups are still in scope, as the loop below does.
		std::function<bool()> send;
		int code;
		std::vector<int> keys;
	};
	// In the event rows the fifth argument lands under 247. Value 4 travels beside the payload and
	// the targets, while 10, 11 and 13 take the place of the event: 10 sends 247 alone even though
	// targets are passed, and 11 and 13 also send 205.
	const Case cases[] = {
		{"join lobby, empty name, type 2", [&] { return peer.opJoinLobby(L"", 2); }, 229, {}},
		{"join lobby named, type 1", [&] { return peer.opJoinLobby(L"main", 1); }, 229, {213}},
		{"join lobby named, type 2", [&] { return peer.opJoinLobby(L"main", 2); }, 229, {213, 212}},
		{"leave lobby", [&] { return peer.opLeaveLobby(); }, 228, {}},
		{"create, plain", [&] { return peer.opCreateRoom(L""); }, 227, {248, 250, 241, 232}},
		{"create, everything", [&] { return peer.opCreateRoom(L"r", false, false, 4, table({{str(L"c"), str(L"x")}}), table({{str(L"p"), ValueObject<int>(1)}}), JVector<JString>(), L"main", 3, 7, 8); },
			227, {255, 248, 249, 250, 241, 213, 212, 235, 236, 232}},
		{"join, plain", [&] { return peer.opJoinRoom(L"r"); }, 226, {255, 250}},
		{"join, creating, values", [&] { return peer.opJoinRoom(L"r", table({{str(L"p"), ValueObject<int>(1)}}), true, 0, 2, 5, 6); },
			226, {255, 249, 250, 215, 235, 236, 205, 232}},
		{"join random, nothing", [&] { return peer.opJoinRandomRoom(); }, 225, {}},
		{"join random, everything", [&] { return peer.opJoinRandomRoom(table({{str(L"m"), ValueObject<int>(3)}}), 2, 1, L"main", 2, L"C0 = 1"); },
			225, {248, 223, 213, 212, 245}},
		{"leave, coming back", [&] { return peer.opLeaveRoom(true); }, 254, {233}},
		{"leave", [&] { return peer.opLeaveRoom(false); }, 254, {}},
		{"find friends", [&] { return peer.opFindFriends(names, 2); }, 222, {1}},
		{"lobby stats, none", [&] { return peer.opLobbyStats(); }, 221, {}},
		{"lobby stats, two", [&] { return peer.opLobbyStats(lobbies); }, 221, {213, 212}},
		{"interest groups, both null", [&] { return peer.changeInterestGroups(nullptr, nullptr); }, 248, {}},
		{"interest groups, both", [&] { return peer.changeInterestGroups(&groups, &groups); }, 248, {239, 238}},
		{"server function", [&] { return peer.callServerFunction(L"path", ValueObject<int>(1)); }, 219, {209, 208}},
		{"region list", [&] { return peer.requestRegionList(false, L"app"); }, 220, {224}},
		{"player properties", [&] { return peer.setPlayerProperties(2, Hashtable()); }, 252, {251, 254, 250}},
		{"room properties", [&] { return peer.setRoomProperties(Hashtable(), false); }, 252, {251, 250}},
		{"room properties, flag", [&] { return peer.setRoomProperties(Hashtable(), true); }, 252, {251, 234, 250}},
		{"event, plain", [&] { return peer.raiseEvent(true, ValueObject<int>(1), 3); }, 253, {245, 244}},
		{"event, everything", [&] { return peer.raiseEvent(false, ValueObject<int>(1), 3, 1, 4, targets, 2, 1, 5, true, 9); },
			253, {245, 244, 247, 252, 246, 240, 234}},
		{"event, slice increment", [&] { return peer.raiseEvent(false, ValueObject<int>(1), 3, 2, 10, targets, 2, 1, 5, true, 4); }, 253, {247}},
		{"event, slice set", [&] { return peer.raiseEvent(false, ValueObject<int>(1), 3, 2, 11, nullptr, 0, 0, 0, false, 4); }, 253, {247, 205}},
		{"event, slice purge up to", [&] { return peer.raiseEvent(true, ValueObject<int>(1), 3, 0, 13, nullptr, 0, 0, 0, false, 0); }, 253, {247, 205}},
	};
	for(const Case& c : cases)
	{
		// Names the failing row, since the whole table shares the same expectations.
		SCOPED_TRACE(c.name);
		peer.sent.clear();
		ASSERT_TRUE(c.send());
		// One call must give exactly one request; this also guards last() below.
		ASSERT_EQ(1u, peer.sent.size());
		EXPECT_EQ(c.code, peer.last().request.getOperationCode());
		EXPECT_EQ(c.keys, keysOf(peer.last().request));
	}
}

// Looks inside the table nested under 248. Its keys are a separate set from the parameter keys:
// 250 occurs in both and must not be mixed up.
TEST_F(PeerOperations, CreateRoomPropertyTable)
{
	// open, visible, no limit, nothing listed: only the (empty) list
	ASSERT_TRUE(peer.opCreateRoom(L"room"));
	EXPECT_EQ(L"(JString)\"room\"", valueOf(peer.last().request, 255));
	const Object* properties = peer.last().request.getParameters().getValueObject(248);
	ASSERT_NE(nullptr, properties);
	const Hashtable& got = ValueObject<Hashtable>(*properties).getDataCopy();
	// A default room writes no entries for 253, 254 or 255; those appear further down, once the
	// room is closed, hidden and limited.
	ASSERT_EQ(1u, got.getSize());
	const Object* listed = got.getValue(byteKey(250));
	ASSERT_NE(nullptr, listed);
	// An empty list still goes out as a one-dimensional string array of length 0, so its element
	// type is not lost.
	EXPECT_EQ('s', listed->getType());
	EXPECT_EQ(1u, listed->getDimensions());
	EXPECT_EQ(0, listed->getSizes()[0]);
	EXPECT_TRUE(peer.last().reliable);
	EXPECT_FALSE(peer.last().encrypt);

	// closed, hidden, limited, listed names; byte keys of the caller's tables are stripped
	JVector<JString> listedNames;
	listedNames.addElement(L"map");
	// The caller's tables carry byte keys: 253 collides with an entry the peer writes itself, and
	// 255 is the sole key of the second table. Once 255 is stripped that table is empty, and so
	// 249 is left out.
	ASSERT_TRUE(peer.opCreateRoom(L"room", false, false, 4,
		table({{str(L"map"), str(L"dunes")}, {byteKey(253), ValueObject<bool>(true)}}),
		table({{byteKey(255), str(L"sneaky")}}), listedNames, L"", 1, 0, -3));
	const std::vector<int> keys = keysOf(peer.last().request);
	EXPECT_EQ((std::vector<int>{255, 248, 250, 241, 232}), keys) << "no 249 for a table of byte keys only; no 236 for a negative value";
	const Hashtable room = ValueObject<Hashtable>(*peer.last().request.getParameters().getValueObject(248)).getDataCopy();
	EXPECT_EQ(L"(JString)\"dunes\"", text(room.getValue(str(L"map"))));
	// The peer's own false wins over the true that the caller put under the same key.
	EXPECT_EQ(L"(bool)false", text(room.getValue(byteKey(253))));
	EXPECT_EQ(L"(bool)false", text(room.getValue(byteKey(254))));
	EXPECT_EQ(L"(uchar)4", text(room.getValue(byteKey(255))));
	EXPECT_EQ(L"(JString)[\"map\"]", text(room.getValue(byteKey(250))));
	// The five entries are the custom map plus 250, 253, 254 and 255, so nothing else slipped in.
	EXPECT_EQ(5u, room.getSize());
}

TEST_F(PeerOperations, JoinRoomRejoinAndRefusal)
{
	// a re-join names the actor and drops the room values
	ASSERT_TRUE(peer.opJoinRoom(L"r", Hashtable(), false, 3, 0, 5000, 0));
	EXPECT_EQ((std::vector<int>{255, 250, 254}), keysOf(peer.last().request));
	EXPECT_EQ(L"(int)3", valueOf(peer.last().request, 254));

	// The earlier join is still recorded, so it is cleared to show that the refused call does not
	// reach opCustom.
	peer.sent.clear();
	EXPECT_FALSE(peer.opJoinRoom(L""));
	EXPECT_TRUE(peer.sent.empty());
}

TEST_F(PeerOperations, AuthenticationWithAndWithoutToken)
{
	JVector<nByte> data;
	data.addElement(7);
	// Type 0 is a real authentication type, not the unset state: 217 goes out with value 0. A
	// default-constructed AuthenticationInfo, used further down, is what leaves out 217, 216 and
	// 214.
	LB::AuthenticationInfo custom(0, L"user=a", data);
	ASSERT_TRUE(peer.opAuthenticate(L"app", L"1.0", true, L"me", custom, true, L"eu"));
	EXPECT_EQ((std::vector<int>{211, 224, 220, 210, 225, 217, 216, 214}), keysOf(peer.last().request));
	EXPECT_EQ(L"(uchar)0", valueOf(peer.last().request, 217));
	EXPECT_EQ(L"(uchar)[7]", valueOf(peer.last().request, 214));
	EXPECT_TRUE(peer.last().encrypt);

	// no authentication type: none of its parameters; empty region and user are left out
	ASSERT_TRUE(peer.opAuthenticate(L"app", L"", false, L"", LB::AuthenticationInfo(), false, L""));
	EXPECT_EQ((std::vector<int>{224, 220}), keysOf(peer.last().request));
	EXPECT_FALSE(peer.last().encrypt);

	// the token alone, never encrypted
	LB::AuthenticationInfo withToken(0, L"user=a", data);
	withToken.setToken(L"tok");
	ASSERT_TRUE(peer.opAuthenticate(L"app", L"1.0", true, L"me", withToken, true, L"eu"));
	EXPECT_EQ((std::vector<int>{211, 221}), keysOf(peer.last().request));
	EXPECT_EQ(L"(JString)\"tok\"", valueOf(peer.last().request, 221));
	EXPECT_FALSE(peer.last().encrypt);
}

TEST_F(PeerOperations, RaisedEventsKeepTheCallersChannelAndReliability)
{
	const nByte payload[] = {1, 2, 3};
	const int targets[] = {4};
	// Event code 2 and channel 1 differ, so swapped arguments would be caught: 2 must turn up
	// under 244 and 1 as the channel.
	ASSERT_TRUE(peer.raiseByteArrayEvent(false, payload, 3, 2, 1, 0, targets, 1));
	EXPECT_FALSE(peer.last().reliable);
	EXPECT_EQ(1, peer.last().channel);
	EXPECT_EQ(L"(uchar)[1, 2, 3]", valueOf(peer.last().request, 245));
	EXPECT_EQ(L"(uchar)2", valueOf(peer.last().request, 244));
	EXPECT_EQ(L"(int)[4]", valueOf(peer.last().request, 252));

	// The negative number must keep its sign and its int type; 4 is the event code and 3 the
	// channel.
	ASSERT_TRUE(peer.raiseIntEvent(true, -996, 4, 3));
	EXPECT_TRUE(peer.last().reliable);
	EXPECT_EQ(3, peer.last().channel);
	EXPECT_EQ(L"(int)-996", valueOf(peer.last().request, 245));

	// slice commands go reliably whatever was asked
	ASSERT_TRUE(peer.raiseEvent(false, ValueObject<int>(1), 3, 2, 11, nullptr, 0, 0, 0, false, 4));
	EXPECT_TRUE(peer.last().reliable);
	// Forcing reliability leaves the requested channel alone.
	EXPECT_EQ(2, peer.last().channel);
	EXPECT_EQ(L"(uchar)11", valueOf(peer.last().request, 247));
	EXPECT_EQ(L"(int)4", valueOf(peer.last().request, 205));
}

TEST_F(PeerOperations, RefusalsAndThePeersAnswer)
{
	const JString names[] = {L"ann"};
	// A null array and a count of 0 are turned down inside the operation, before opCustom is
	// reached.
	EXPECT_FALSE(peer.opFindFriends(nullptr, 1));
	EXPECT_FALSE(peer.opFindFriends(names, 0));
	EXPECT_TRUE(peer.sent.empty());

	// the transport's refusal comes back unchanged
	peer.accept = false;
	EXPECT_FALSE(peer.opJoinLobby());
	EXPECT_FALSE(peer.raiseIntEvent(true, 1, 1));
	// Both requests are counted because the recorder stores them before answering; a refusal by
	// the operation itself would have left sent empty.
	EXPECT_EQ(2u, peer.sent.size());
}

TEST_F(PeerOperations, ArraysOfTheListOperations)
{
	const JString names[] = {L"ann", L"bob", L"cy"};
	// The count argument sets how many names are sent: with 2 of the 3, the last one stays out.
	ASSERT_TRUE(peer.opFindFriends(names, 2));
	EXPECT_EQ(L"(JString)[\"ann\", \"bob\"]", valueOf(peer.last().request, 1));

	JVector<LB::LobbyStatsRequest> lobbies;
	lobbies.addElement(LB::LobbyStatsRequest(L"main", 1));
	lobbies.addElement(LB::LobbyStatsRequest(L"sql", 2));
	// The lobby requests are split into two parallel arrays, so entries at the same index belong
	// together: main with 1, sql with 2.
	ASSERT_TRUE(peer.opLobbyStats(lobbies));
	EXPECT_EQ(L"(JString)[\"main\", \"sql\"]", valueOf(peer.last().request, 213));
	EXPECT_EQ(L"(uchar)[1, 2]", valueOf(peer.last().request, 212));

	// An empty list differs from a null pointer: it still sends its key with an empty byte array,
	// whereas null leaves the key out, as in the both-null row of the code table.
	JVector<nByte> none;
	JVector<nByte> add;
	add.addElement(3);
	ASSERT_TRUE(peer.changeInterestGroups(&none, &add));
	EXPECT_EQ(L"(uchar)[]", valueOf(peer.last().request, 239));
	EXPECT_EQ(L"(uchar)[3]", valueOf(peer.last().request, 238));
}
