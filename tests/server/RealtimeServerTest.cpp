/*
 * Drives a RealtimeServer in memory, without sockets: the fixture reports peers as connected and
 * passes operations in, while a Recorder takes the place of the network and keeps the responses
 * and events. One server object plays the name, master and game roles, chosen per peer at connect.
 * A typical path authenticates on the master, creates or finds a room there, then authenticates as
 * a new peer on the game role and enters the room by name. Tests read the results back from the
 * recorder by peer and code, and drive time-outs through tick().
 */
#include "server/RealtimeServer.h"

#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/Codes.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace cvserver;
using namespace Realtime::LoadBalancing;
using Realtime::Common::Hashtable;
using Realtime::Common::JString;
using Realtime::Common::KeyObject;
using Realtime::Common::nByte;
using Realtime::Common::Object;
using Realtime::Common::ValueObject;
using Realtime::Pulse::EventData;
using Realtime::Pulse::OperationRequest;
using Realtime::Pulse::OperationResponse;

namespace
{
	// Authentication with this id succeeds under the default options; another id is answered with
	// 32767.
	const std::string APP_ID = "5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36";

	// One captured message of either kind. returnCode and text are filled only for responses,
	// reliable and channel only for events; the unfilled fields keep their defaults, so check
	// isEvent first.
	struct Sent
	{
		bool isEvent = false;
		uint32_t peer = 0;
		nByte code = 0;
		int returnCode = 0;
		std::string text;
		Hashtable parameters;
		bool reliable = true;
		uint8_t channel = 0;
	};

	class Recorder : public PeerOutput
	{
	public:
		using PeerOutput::sendEvent;

		void sendResponse(uint32_t peer, const OperationResponse& response, bool) override
		{
			Sent s;
			s.peer = peer;
			s.code = response.getOperationCode();
			s.returnCode = response.getReturnCode();
			s.text = Realtime::Common::UTF8String(response.getDebugMessage()).cstr();
			s.parameters = response.getParameters();
			sent.push_back(s);
		}

		void sendEvent(uint32_t peer, const EventData& event, bool reliable, uint8_t channel) override
		{
			Sent s;
			s.isEvent = true;
			s.peer = peer;
			s.code = event.getCode();
			s.parameters = event.getParameters();
			s.reliable = reliable;
			s.channel = channel;
			sent.push_back(s);
		}

		// Nothing is recorded here, so a test cannot see the server asking for a disconnect; tests
		// that need a peer gone call onPeerDisconnected themselves.
		void disconnectPeer(uint32_t) override
		{
		}

		std::vector<Sent> sent;
	};

	// Returns a marker instead of failing on a null or wrongly typed value, so a missing parameter
	// shows up as a failed comparison rather than a crash. The helpers below follow the same idea.
	std::string str(const Object* value)
	{
		if(!value || value->getType() != 's')
			return "<none>";
		return Realtime::Common::UTF8String(ValueObject<JString>(*value).getDataCopy()).cstr();
	}

	// -999 stands for absent or not an int. A byte-typed value also gives -999, so tests that
	// expect a byte check for type 'b' by hand.
	int integer(const Object* value)
	{
		return value && value->getType() == 'i' ? ValueObject<int>(*value).getDataCopy() : -999;
	}

	std::vector<int> ints(const Object* value)
	{
		if(!value || value->getType() != 'i' || value->getDimensions() != 1)
			return {-999};
		const int* data = static_cast<const int*>(value->getData());
		return std::vector<int>(data, data + value->getSizes()[0]);
	}

	std::vector<std::string> strings(const Object* value)
	{
		std::vector<std::string> out;
		if(!value || value->getType() != 's' || value->getDimensions() != 1)
			return {"<none>"};
		const JString* data = static_cast<const JString*>(value->getData());
		for(int i = 0; i < value->getSizes()[0]; ++i)
			out.push_back(Realtime::Common::UTF8String(data[i]).cstr());
		return out;
	}

	// An empty table for a missing value lets lookups be nested: at() on it gives null, and str()
	// then gives its marker.
	Hashtable table(const Object* value)
	{
		return value && value->getType() == 'h' ? ValueObject<Hashtable>(*value).getDataCopy() : Hashtable();
	}

	// Null when the key is absent. It looks up byte keys only; text keys such as "ver" go through
	// getValue directly. Tests that use the pointer in several statements keep the table itself in
	// a variable first.
	const Object* at(const Hashtable& t, nByte key)
	{
		return t.getValue(KeyObject<nByte>(key));
	}

	// A request built the way the client's peer builds it.
	struct Request
	{
		explicit Request(nByte code)
			: code(code)
		{
		}
		// The C++ type of the value decides the type the server sees: nByte(50) arrives as a byte,
		// a plain 52 as an int, and the server refuses the latter as an event code.
		template<typename T>
		Request& with(nByte key, const T& value)
		{
			parameters.put(key, ValueObject<T>(value));
			return *this;
		}
		// Chosen over the template for string literals, which would otherwise be deduced as char
		// arrays.
		Request& with(nByte key, const char* text)
		{
			parameters.put(key, ValueObject<JString>(JString(text)));
			return *this;
		}
		// Takes the vector by value because the int* object needs a pointer to non-const elements.
		// The length goes through a short, so it must fit in one.
		Request& withInts(nByte key, std::vector<int> values)
		{
			parameters.put(key, ValueObject<int*>(values.data(), static_cast<short>(values.size())));
			return *this;
		}
		Request& withStrings(nByte key, const std::vector<std::string>& values)
		{
			std::vector<JString> j;
			for(const auto& v : values)
				j.push_back(JString(v.c_str()));
			parameters.put(key, ValueObject<JString*>(j.data(), static_cast<short>(j.size())));
			return *this;
		}
		nByte code;
		OperationRequest::Parameters parameters;
	};

	Hashtable automatchProperties(const char* version, int group, int maxPlayers)
	{
		Hashtable p;
		p.put(JString("ver"), JString(version));
		p.put(JString("gId"), group);
		p.put(JString("mPl"), maxPlayers);
		return p;
	}

	class RealtimeServerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Index 0 holds the address given to peers that connect with protocol 0 (udp), index 1
			// the one for protocol 1 (tcp). The four ports differ, so a wrong pick shows in the
			// assertions.
			addresses.master[0] = "10.1.2.3:5055";
			addresses.master[1] = "10.1.2.3:4530";
			addresses.game[0] = "10.1.2.3:5056";
			addresses.game[1] = "10.1.2.3:4531";
			make();
		}

		// Options are passed in here, so a test changes them first and then calls make() again.
		// The new server knows none of the earlier peers, while the recorder, the log and nextPeer
		// carry on.
		void make()
		{
			server = std::make_unique<RealtimeServer>(options, addresses, out, log);
		}

		uint32_t connect(ServerRole role, uint8_t protocol = 0)
		{
			const uint32_t id = ++nextPeer;
			server->onPeerConnected(id, role, "127.0.0.1:" + std::to_string(40000 + id), protocol);
			return id;
		}

		// the last thing sent to a peer: its response or its event of that code
		Sent send(uint32_t peer, const Request& request, uint8_t channel = 0, bool reliable = true)
		{
			server->onOperation(peer, OperationRequest(request.code, request.parameters), true, reliable, channel);
			// Finds the newest response with this code, so when the server holds a request back
			// the result is the -12345 marker, or an older answer if the peer asked the same
			// before.
			return response(peer, request.code);
		}

		Sent response(uint32_t peer, nByte code)
		{
			for(auto it = out.sent.rbegin(); it != out.sent.rend(); ++it)
				if(!it->isEvent && it->peer == peer && it->code == code)
					return *it;
			// -12345 means that no response was sent; the waiting test relies on it to tell a held
			// request from an answered one.
			Sent none;
			none.returnCode = -12345;
			return none;
		}

		std::vector<Sent> events(uint32_t peer, nByte code) const
		{
			std::vector<Sent> found;
			for(const Sent& s : out.sent)
				if(s.isEvent && s.peer == peer && s.code == code)
					found.push_back(s);
			return found;
		}

		uint32_t authenticated(ServerRole role, const char* user = "")
		{
			const uint32_t peer = connect(role);
			Request auth(OperationCode::AUTHENTICATE);
			auth.with(ParameterCode::APPLICATION_ID, APP_ID.c_str()).with(ParameterCode::APP_VERSION, "");
			if(*user)
				auth.with(ParameterCode::USER_ID, user);
			EXPECT_EQ(0, send(peer, auth).returnCode);
			return peer;
		}

		// master create (as the client sends it there) and the game-server create with the properties
		std::pair<std::string, uint32_t> createRoom(const Hashtable& custom, int maxPlayers, const char* player, const char* name = "")
		{
			const uint32_t master = authenticated(ServerRole::Master);
			// The master gets only the maximum; the custom properties follow with the create on
			// the game role, and only then can random joins match the room.
			Hashtable onMaster;
			onMaster.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(static_cast<nByte>(maxPlayers)));
			Request create(OperationCode::CREATE_ROOM);
			if(*name)
				create.with(ParameterCode::ROOM_NAME, name);
			create.with(ParameterCode::ROOM_PROPERTIES, onMaster);
			const Sent& created = send(master, create);
			EXPECT_EQ(0, created.returnCode);
			const std::string room = str(at(created.parameters, ParameterCode::ROOM_NAME));
			const uint32_t game = authenticated(ServerRole::Game, player);
			Hashtable full = custom;
			full.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(static_cast<nByte>(maxPlayers)));
			Hashtable playerProperties;
			playerProperties.put(KeyObject<nByte>(Properties::Player::PLAYER_NAME), ValueObject<JString>(JString(player)));
			const Sent& onGame = send(game, Request(OperationCode::CREATE_ROOM)
			                                    .with(ParameterCode::ROOM_NAME, room.c_str())
			                                    .with(ParameterCode::ROOM_PROPERTIES, full)
			                                    .with(ParameterCode::PLAYER_PROPERTIES, playerProperties));
			EXPECT_EQ(0, onGame.returnCode) << onGame.text;
			return {room, game};
		}

		Sent joinRandom(uint32_t master, const Hashtable& custom, int maxPlayers)
		{
			Hashtable expected = custom;
			expected.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(static_cast<nByte>(maxPlayers)));
			return send(master, Request(OperationCode::JOIN_RANDOM_ROOM).with(ParameterCode::ROOM_PROPERTIES, expected));
		}

		// Goes straight to the game role without asking the master first, so the seat may be one
		// reserved earlier or a free one. The peer id is returned even when the join is refused as
		// expected.
		uint32_t joinGame(const std::string& room, const char* player, int expectedCode = 0)
		{
			const uint32_t game = authenticated(ServerRole::Game, player);
			Hashtable playerProperties;
			playerProperties.put(KeyObject<nByte>(Properties::Player::PLAYER_NAME), ValueObject<JString>(JString(player)));
			const Sent& joined = send(game, Request(OperationCode::JOIN_ROOM)
			                                    .with(ParameterCode::ROOM_NAME, room.c_str())
			                                    .with(ParameterCode::PLAYER_PROPERTIES, playerProperties));
			EXPECT_EQ(expectedCode, joined.returnCode) << joined.text;
			return game;
		}

		ServerOptions options;
		ServerAddresses addresses;
		std::ostringstream logText;
		ServerLog log{logText};
		Recorder out;
		// Declared after the recorder and the log and so destroyed before them; what the server
		// was given still exists while it shuts down.
		std::unique_ptr<RealtimeServer> server;
		uint32_t nextPeer = 0;
	};
}

TEST_F(RealtimeServerTest, NameServerListsItsRegionsAndHandsOutTheMasterOfTheAskingProtocol)
{
	const uint32_t udp = connect(ServerRole::Name, 0);
	const Sent& regions = send(udp, Request(OperationCode::GET_REGIONS).with(ParameterCode::APPLICATION_ID, APP_ID.c_str()));
	ASSERT_EQ(0, regions.returnCode);
	EXPECT_EQ((std::vector<std::string>{"us", "eu", "jp", "asia", "au"}), strings(at(regions.parameters, ParameterCode::REGION)));
	EXPECT_EQ(std::vector<std::string>(5, "10.1.2.3:5055"), strings(at(regions.parameters, ParameterCode::ADDRESS)));

	const Sent& auth = send(udp, Request(OperationCode::AUTHENTICATE)
	                                 .with(ParameterCode::APPLICATION_ID, APP_ID.c_str())
	                                 .with(ParameterCode::APP_VERSION, "")
	                                 .with(ParameterCode::REGION, "eu"));
	ASSERT_EQ(0, auth.returnCode);
	EXPECT_EQ("10.1.2.3:5055", str(at(auth.parameters, ParameterCode::ADDRESS)));

	const uint32_t tcp = connect(ServerRole::Name, 1);
	const Sent& tcpAuth = send(tcp, Request(OperationCode::AUTHENTICATE).with(ParameterCode::APPLICATION_ID, APP_ID.c_str()));
	EXPECT_EQ("10.1.2.3:4530", str(at(tcpAuth.parameters, ParameterCode::ADDRESS)));

	// a host on every interface hands out the address the client reached it at
	server->onPeerConnected(++nextPeer, ServerRole::Name, "192.168.7.20:5000", 0, "192.168.7.1");
	const Sent& lan = send(nextPeer, Request(OperationCode::AUTHENTICATE).with(ParameterCode::APPLICATION_ID, APP_ID.c_str()));
	EXPECT_EQ("192.168.7.1:5055", str(at(lan.parameters, ParameterCode::ADDRESS)));
	server->onPeerConnected(++nextPeer, ServerRole::Master, "192.168.7.20:5001", 1, "192.168.7.1");
	send(nextPeer, Request(OperationCode::AUTHENTICATE).with(ParameterCode::APPLICATION_ID, APP_ID.c_str()));
	const Sent& created = send(nextPeer, Request(OperationCode::CREATE_ROOM));
	EXPECT_EQ("192.168.7.1:4531", str(at(created.parameters, ParameterCode::ADDRESS)));
}

// Two refusals are kept apart: 32767 for a failed identification, -2 for an operation asked before
// authentication.
TEST_F(RealtimeServerTest, AWrongApplicationIdIsRefusedEverywhereAndNothingElseIsServedUnauthenticated)
{
	for(ServerRole role : {ServerRole::Name, ServerRole::Master, ServerRole::Game})
	{
		const uint32_t peer = connect(role);
		const Sent& auth = send(peer, Request(OperationCode::AUTHENTICATE).with(ParameterCode::APPLICATION_ID, "00000000-0000-0000-0000-000000000000"));
		EXPECT_EQ(32767, auth.returnCode) << roleName(role);
		EXPECT_EQ(nullptr, at(auth.parameters, ParameterCode::ADDRESS));
	}
	const uint32_t name = connect(ServerRole::Name);
	EXPECT_EQ(32767, send(name, Request(OperationCode::GET_REGIONS).with(ParameterCode::APPLICATION_ID, "x")).returnCode);
	// a token alone proves nothing here: this server hands out none
	const uint32_t master = connect(ServerRole::Master);
	EXPECT_EQ(32767, send(master, Request(OperationCode::AUTHENTICATE).with(ParameterCode::SECRET, "forged")).returnCode);
	EXPECT_EQ(-2, send(master, Request(OperationCode::CREATE_ROOM)).returnCode);
	EXPECT_EQ(0u, server->roomCount());
	const uint32_t game = connect(ServerRole::Game);
	EXPECT_EQ(-2, send(game, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "x")).returnCode);
}

TEST_F(RealtimeServerTest, TwoPlayersAutomatchIntoOneRoomAsActorsOneAndTwoAndTalkAndLeave)
{
	const Hashtable wanted = automatchProperties("1.2", 3, 2);
	const uint32_t masterA = authenticated(ServerRole::Master);
	// 32760 tells the client that nothing matches; it is then expected to create a room itself.
	EXPECT_EQ(32760, joinRandom(masterA, wanted, 2).returnCode);

	const auto [room, gameA] = createRoom(wanted, 2, "alice");
	EXPECT_EQ("room-1", room);
	const Sent& createdA = response(gameA, OperationCode::CREATE_ROOM);
	EXPECT_EQ(1, integer(at(createdA.parameters, ParameterCode::ACTOR_NR)));
	EXPECT_EQ("1.2", str(table(at(createdA.parameters, ParameterCode::ROOM_PROPERTIES)).getValue(JString("ver"))));
	ASSERT_EQ(1u, events(gameA, EventCode::JOIN).size());
	EXPECT_EQ(std::vector<int>{1}, ints(at(events(gameA, EventCode::JOIN)[0].parameters, ParameterCode::ACTOR_LIST)));

	const uint32_t masterB = authenticated(ServerRole::Master);
	// another version or group never matches
	EXPECT_EQ(32760, joinRandom(masterB, automatchProperties("1.3", 3, 2), 2).returnCode);
	// Each of these two wishes differs from the room in a single property, version 1.3 against 1.2
	// and group 4 against 3, so each property is shown to count on its own.
	EXPECT_EQ(32760, joinRandom(masterB, automatchProperties("1.2", 4, 2), 2).returnCode);
	const Sent& found = joinRandom(masterB, wanted, 2);
	ASSERT_EQ(0, found.returnCode);
	EXPECT_EQ(room, str(at(found.parameters, ParameterCode::ROOM_NAME)));
	EXPECT_EQ("10.1.2.3:5056", str(at(found.parameters, ParameterCode::ADDRESS)));

	const uint32_t gameB = joinGame(room, "bob");
	const Sent& joinedB = response(gameB, OperationCode::JOIN_ROOM);
	EXPECT_EQ(2, integer(at(joinedB.parameters, ParameterCode::ACTOR_NR)));
	const Hashtable players = table(at(joinedB.parameters, ParameterCode::PLAYER_PROPERTIES));
	EXPECT_EQ(2u, players.getSize());
	EXPECT_EQ("alice", str(at(table(players.getValue(KeyObject<int>(1))), Properties::Player::PLAYER_NAME)));
	EXPECT_EQ("bob", str(at(table(players.getValue(KeyObject<int>(2))), Properties::Player::PLAYER_NAME)));
	// the join event reaches everybody, the joiner included
	for(uint32_t peer : {gameA, gameB})
	{
		const auto joins = events(peer, EventCode::JOIN);
		ASSERT_FALSE(joins.empty());
		EXPECT_EQ(2, integer(at(joins.back().parameters, ParameterCode::ACTOR_NR)));
		EXPECT_EQ((std::vector<int>{1, 2}), ints(at(joins.back().parameters, ParameterCode::ACTOR_LIST)));
		EXPECT_EQ("bob", str(at(table(at(joins.back().parameters, ParameterCode::PLAYER_PROPERTIES)), Properties::Player::PLAYER_NAME)));
	}

	// a turn message to the others keeps its channel and reliability
	const nByte message[] = {1, 2, 3, 4};
	server->onOperation(gameA, OperationRequest(OperationCode::RAISE_EVENT, Request(OperationCode::RAISE_EVENT)
	                                                                            .with(ParameterCode::CODE, nByte(1))
	                                                                            .parameters),
	                    false, true, 0);
	Request raise(OperationCode::RAISE_EVENT);
	raise.with(ParameterCode::CODE, nByte(2));
	// Put directly into the parameters because a byte array needs a length, which with() has no
	// way to pass.
	raise.parameters.put(ParameterCode::DATA, ValueObject<const nByte*>(message, 4));
	server->onOperation(gameA, OperationRequest(raise.code, raise.parameters), false, false, 1);
	EXPECT_TRUE(events(gameA, 2).empty());
	const auto relayed = events(gameB, 2);
	ASSERT_EQ(1u, relayed.size());
	EXPECT_EQ(1, integer(at(relayed[0].parameters, ParameterCode::ACTOR_NR)));
	EXPECT_FALSE(relayed[0].reliable);
	EXPECT_EQ(1, relayed[0].channel);
	const Object* content = at(relayed[0].parameters, ParameterCode::DATA);
	ASSERT_TRUE(content && content->getType() == 'b' && content->getSizes()[0] == 4);
	EXPECT_EQ(0, memcmp(message, content->getData(), 4));
	EXPECT_EQ(1u, events(gameB, 1).size());
	EXPECT_EQ(2u, server->counters().eventsRelayed);

	const Sent& left = send(gameB, Request(OperationCode::LEAVE));
	EXPECT_EQ(0, left.returnCode);
	// The leave event goes to those who remain, not to the one who left; the room lasts until its
	// last player leaves.
	ASSERT_EQ(1u, events(gameA, EventCode::LEAVE).size());
	EXPECT_EQ(2, integer(at(events(gameA, EventCode::LEAVE)[0].parameters, ParameterCode::ACTOR_NR)));
	EXPECT_TRUE(events(gameB, EventCode::LEAVE).empty());
	EXPECT_EQ(1u, server->roomCount());
	EXPECT_EQ(0, send(gameA, Request(OperationCode::LEAVE)).returnCode);
	EXPECT_EQ(0u, server->roomCount());
}

// b raises every event in the table, so the sender is actor 2, while a is actor 1 and the master,
// and c is actor 3. The outsider sits in another room and must receive nothing.
TEST_F(RealtimeServerTest, RaisedEventsReachTheTargetsTheGroupOrTheMasterAndOnlyActorsOfTheRoom)
{
	const Hashtable wanted = automatchProperties("v", 1, 4);
	const auto [room, a] = createRoom(wanted, 4, "a");
	const uint32_t b = joinGame(room, "b");
	const uint32_t c = joinGame(room, "c");
	const auto [otherRoom, outsider] = createRoom(wanted, 4, "x");
	(void)otherRoom;

	struct Case
	{
		const char* what;
		std::vector<int> targets; // empty: none given
		int receivers;
		std::vector<uint32_t> reached;
	};
	// receivers 0 means the parameter is left out, which acts as everyone but the sender. In the
	// last case group 1 alone would reach c too, but the targets decide: 2 is b, 1 is a, and 99
	// matches nobody, so c gets nothing.
	const Case cases[] = {
		{"others", {}, 0, {a, c}},
		{"all", {}, 1, {a, b, c}},
		{"master", {}, 2, {a}},
		{"targets", {3}, 0, {c}},
		{"targets win over the group, strangers ignored", {2, 1, 99}, 1, {a, b}},
	};
	// A new code per case, 10 to 14, keeps the events of earlier cases out of the counts, since
	// the recorder is not cleared.
	nByte code = 10;
	for(const Case& test : cases)
	{
		Request raise(OperationCode::RAISE_EVENT);
		raise.with(ParameterCode::CODE, code).with(ParameterCode::DATA, 7);
		if(!test.targets.empty())
			raise.withInts(ParameterCode::TARGET_ACTORS, test.targets);
		if(test.receivers)
			raise.with(ParameterCode::RECEIVER_GROUP, static_cast<nByte>(test.receivers));
		server->onOperation(b, OperationRequest(raise.code, raise.parameters), false, true, 0);
		for(uint32_t peer : {a, b, c, outsider})
		{
			const bool expected = std::find(test.reached.begin(), test.reached.end(), peer) != test.reached.end();
			EXPECT_EQ(expected ? 1u : 0u, events(peer, code).size()) << test.what << " peer " << peer;
		}
		++code;
	}

	// outside a room nothing is relayed, and a bad group is refused
	const uint32_t lonely = authenticated(ServerRole::Game);
	EXPECT_EQ(-2, send(lonely, Request(OperationCode::RAISE_EVENT).with(ParameterCode::CODE, nByte(50))).returnCode);
	EXPECT_EQ(-2, send(b, Request(OperationCode::RAISE_EVENT).with(ParameterCode::CODE, nByte(51)).with(ParameterCode::RECEIVER_GROUP, nByte(7))).returnCode);
	// 52 is an int here rather than an nByte, and the event code is refused for its type.
	EXPECT_EQ(-2, send(b, Request(OperationCode::RAISE_EVENT).with(ParameterCode::CODE, 52)).returnCode);
	for(uint32_t peer : {a, b, c, outsider})
		EXPECT_TRUE(events(peer, 50).empty() && events(peer, 51).empty() && events(peer, 52).empty());
}

// The room has two seats, and the different codes tell why a join fails: 32765 full, 32764 closed,
// 32760 no random match.
TEST_F(RealtimeServerTest, FullAndClosedRoomsAreNotJoined)
{
	const Hashtable wanted = automatchProperties("v", 1, 2);
	const auto [room, a] = createRoom(wanted, 2, "a");
	const uint32_t masterB = authenticated(ServerRole::Master);
	// This reserves the second seat: one player inside plus one reservation makes 2 of 2, so
	// masterC is turned away although only a is in the room.
	ASSERT_EQ(0, joinRandom(masterB, wanted, 2).returnCode);
	// the seat handed to b counts before b arrives
	const uint32_t masterC = authenticated(ServerRole::Master);
	EXPECT_EQ(32760, joinRandom(masterC, wanted, 2).returnCode);
	EXPECT_EQ(32765, send(masterC, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, room.c_str())).returnCode);
	const uint32_t b = joinGame(room, "b");
	// and on the game server a third without a seat is refused too
	joinGame(room, "c", 32765);

	// c goes away without making a room; b leaves and a closes the room: nobody finds it any more
	server->onPeerDisconnected(masterC, false);
	send(b, Request(OperationCode::LEAVE));
	Hashtable closed;
	// b has left, so a seat is free again and the refusals below come from the closed flag alone.
	closed.put(KeyObject<nByte>(Properties::Room::IS_OPEN), ValueObject<bool>(false));
	EXPECT_EQ(0, send(a, Request(OperationCode::SET_PROPERTIES).with(ParameterCode::PROPERTIES, closed).with(ParameterCode::BROADCAST, true)).returnCode);
	const uint32_t masterD = authenticated(ServerRole::Master);
	// Answered at once now that masterC is gone. It had been told 32760 for the same wish, and the
	// waiting test shows that such a peer can make later askers wait, which would read as -12345
	// here.
	EXPECT_EQ(32760, joinRandom(masterD, wanted, 2).returnCode);
	EXPECT_EQ(32764, send(masterD, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, room.c_str())).returnCode);
}

// Shows how simultaneous random joins are held back: a peer told 32760 is expected to make a room,
// and its remaining seats are promised to the next askers with the same wish.
TEST_F(RealtimeServerTest, PlayersAskingTogetherWaitForTheRoomsOthersAreMakingInsteadOfMakingTheirOwn)
{
	const Hashtable wanted = automatchProperties("v", 1, 2);
	std::vector<uint32_t> masters;
	for(int i = 0; i < 5; ++i)
		masters.push_back(authenticated(ServerRole::Master));
	auto answer = [&](uint32_t peer) { return response(peer, OperationCode::JOIN_RANDOM_ROOM).returnCode; };
	// Traced for rooms of two: peer 0 finds nothing and is to make a room with one seat left,
	// which peer 1 waits for; peer 2 finds that seat taken and is to make another, peer 3 waits
	// for it, and peer 4 is to make a third.
	for(uint32_t master : masters)
		joinRandom(master, wanted, 2);
	// rooms of two: every other one makes a room, the others wait for a seat in those
	EXPECT_EQ((std::vector<int>{32760, -12345, 32760, -12345, 32760}),
	          (std::vector<int>{answer(masters[0]), answer(masters[1]), answer(masters[2]), answer(masters[3]), answer(masters[4])}));
	// another wish is not held up
	const uint32_t stranger = authenticated(ServerRole::Master);
	EXPECT_EQ(32760, joinRandom(stranger, automatchProperties("w", 1, 2), 2).returnCode);

	Hashtable onMaster;
	onMaster.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(2));
	const Sent created = send(masters[0], Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_PROPERTIES, onMaster));
	ASSERT_EQ(0, created.returnCode);
	const std::string room = str(at(created.parameters, ParameterCode::ROOM_NAME));
	// The creator's master connection ends as it moves on, and the reserved room must survive
	// this. Peer 1 still waits, since the room has no custom properties to match yet.
	server->onPeerDisconnected(masters[0], false);
	EXPECT_EQ(-12345, answer(masters[1]));

	// its properties arrive with the game server's create: the first waiting one gets the seat
	const uint32_t game = authenticated(ServerRole::Game, "first");
	Hashtable full = wanted;
	full.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(2));
	ASSERT_EQ(0, send(game, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, room.c_str()).with(ParameterCode::ROOM_PROPERTIES, full)).returnCode);
	EXPECT_EQ(0, answer(masters[1]));
	EXPECT_EQ(room, str(at(response(masters[1], OperationCode::JOIN_RANDOM_ROOM).parameters, ParameterCode::ROOM_NAME)));
	// The room is full now, its creator plus the seat given to peer 1, so peer 3 keeps waiting.
	EXPECT_EQ(-12345, answer(masters[3]));

	// nobody waits longer than the hold for creators that never come
	server->tick(4999);
	EXPECT_EQ(-12345, answer(masters[3]));
	// The requests came before the first tick, at time 0, so the hold ends at 5000 and not at
	// 4999; the answer 32760 then sends peer 3 to make a room of its own.
	server->tick(5000);
	EXPECT_EQ(32760, answer(masters[3]));
}

TEST_F(RealtimeServerTest, RoomNamesAndLimits)
{
	options.maxRooms = 2;
	options.maxPlayers = 4;
	make();
	const uint32_t master = authenticated(ServerRole::Master);
	const Sent& named = send(master, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "fort.v1.g3"));
	ASSERT_EQ(0, named.returnCode);
	EXPECT_EQ("fort.v1.g3", str(at(named.parameters, ParameterCode::ROOM_NAME)));
	// a connection sent to a room holds no second seat
	EXPECT_EQ(-2, send(master, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "more")).returnCode);
	const uint32_t second = authenticated(ServerRole::Master);
	// A name counts as taken from the master's create on, before anyone has reached the game role.
	EXPECT_EQ(32766, send(second, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "fort.v1.g3")).returnCode);
	EXPECT_EQ(32758, send(second, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "nowhere")).returnCode);
	// a named game joined with create-when-absent makes its room
	const Sent& made = send(second, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "other").with(ParameterCode::JOIN_MODE, true));
	// This create-on-join uses up the second and last room, which is what lets the next two
	// requests show 32762 for both ways of making a room.
	EXPECT_EQ(0, made.returnCode);
	EXPECT_EQ(2u, server->roomCount());
	const uint32_t third = authenticated(ServerRole::Master);
	EXPECT_EQ(32762, send(third, Request(OperationCode::CREATE_ROOM)).returnCode);
	EXPECT_EQ(32762, send(third, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "third").with(ParameterCode::JOIN_MODE, true)).returnCode);

	// the maximum is capped by --max-players, and no maximum means the cap
	const uint32_t game = authenticated(ServerRole::Game, "p");
	Hashtable huge;
	huge.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(200));
	// Both allowed rooms exist already, yet this succeeds, because it completes the room reserved
	// on the master rather than adding one.
	const Sent& created = send(game, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "fort.v1.g3").with(ParameterCode::ROOM_PROPERTIES, huge));
	ASSERT_EQ(0, created.returnCode) << created.text;
	const Hashtable properties = table(at(created.parameters, ParameterCode::ROOM_PROPERTIES));
	const Object* max = at(properties, Properties::Room::MAX_PLAYERS);
	ASSERT_TRUE(max && max->getType() == 'b');
	// 200 was asked for and options.maxPlayers is 4, so the room reports 4. The value is a byte,
	// which integer() would not read.
	EXPECT_EQ(4, ValueObject<nByte>(*max).getDataCopy());
	// a second create of the same room on the game server is refused
	const uint32_t late = authenticated(ServerRole::Game, "q");
	EXPECT_EQ(32766, send(late, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "fort.v1.g3")).returnCode);

	// a joiner by name who reaches the game server before the creator does not take the creator's create away
	options.maxRooms = 10;
	make();
	const uint32_t creatorMaster = authenticated(ServerRole::Master);
	ASSERT_EQ(0, send(creatorMaster, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "keep")).returnCode);
	const uint32_t joinerMaster = authenticated(ServerRole::Master);
	ASSERT_EQ(0, send(joinerMaster, Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "keep")).returnCode);
	// The joiner enters the still uncreated room and becomes actor 1; the later create must be
	// accepted all the same and gives its sender number 2.
	const uint32_t joiner = joinGame("keep", "early");
	EXPECT_EQ(1, integer(at(response(joiner, OperationCode::JOIN_ROOM).parameters, ParameterCode::ACTOR_NR)));
	const uint32_t creator = authenticated(ServerRole::Game, "creator");
	const Sent createdLate = send(creator, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "keep"));
	EXPECT_EQ(0, createdLate.returnCode) << createdLate.text;
	EXPECT_EQ(2, integer(at(createdLate.parameters, ParameterCode::ACTOR_NR)));
}

TEST_F(RealtimeServerTest, MalformedParametersAreRefusedWithInvalidOperation)
{
	const uint32_t master = authenticated(ServerRole::Master);
	struct Case
	{
		const char* what;
		Request request;
	};
	std::vector<Case> cases;
	cases.push_back({"room name of the wrong type", Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, 5)});
	cases.push_back({"room name too long", Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, std::string(500, 'x').c_str())});
	cases.push_back({"join without a name", Request(OperationCode::JOIN_ROOM)});
	cases.push_back({"properties not a table", Request(OperationCode::JOIN_RANDOM_ROOM).with(ParameterCode::ROOM_PROPERTIES, 3)});
	cases.push_back({"friends not a list", Request(OperationCode::FIND_FRIENDS).with(ParameterCode::FIND_FRIENDS_REQUEST_LIST, "bob")});
	cases.push_back({"unknown operation", Request(77)});
	cases.push_back({"game operation on the master", Request(OperationCode::RAISE_EVENT).with(ParameterCode::CODE, nByte(1))});
	Hashtable nested;
	nested.put(JString("inner"), automatchProperties("v", 1, 2));
	cases.push_back({"a nested table as a room property", Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_PROPERTIES, nested)});
	Hashtable many;
	// Refusal is checked at 65 entries here and at 300 characters below; the exact limits are not
	// pinned down.
	for(int i = 0; i < 65; ++i)
		many.put(JString(("k" + std::to_string(i)).c_str()), i);
	cases.push_back({"65 room properties", Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_PROPERTIES, many)});
	Hashtable longText;
	longText.put(JString("k"), JString(std::string(300, 'x').c_str()));
	cases.push_back({"a 300-character property", Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_PROPERTIES, longText)});
	// All cases share one peer, which works because a refusal must leave it without a seat: a peer
	// already sent to a room gets -2 for a further create, and the later cases would then pass for
	// the wrong reason.
	for(const Case& test : cases)
		EXPECT_EQ(-2, send(master, test.request).returnCode) << test.what;
	EXPECT_EQ(0u, server->roomCount());
}

TEST_F(RealtimeServerTest, PropertiesChangeOnlyForTheOwnPlayerAndReachTheOthers)
{
	const auto [room, a] = createRoom(automatchProperties("v", 1, 2), 2, "a");
	const uint32_t b = joinGame(room, "b");
	Hashtable renamed;
	renamed.put(KeyObject<nByte>(Properties::Player::PLAYER_NAME), ValueObject<JString>(JString("bobby")));
	// b is actor 2 and names actor 1, so the change is refused and a hears nothing of it.
	EXPECT_EQ(-2, send(b, Request(OperationCode::SET_PROPERTIES).with(ParameterCode::PROPERTIES, renamed).with(ParameterCode::ACTOR_NR, 1)).returnCode);
	EXPECT_TRUE(events(a, EventCode::PROPERTIES_CHANGED).empty());
	EXPECT_EQ(0, send(b, Request(OperationCode::SET_PROPERTIES).with(ParameterCode::PROPERTIES, renamed).with(ParameterCode::ACTOR_NR, 2)).returnCode);
	const auto changed = events(a, EventCode::PROPERTIES_CHANGED);
	ASSERT_EQ(1u, changed.size());
	// TARGET_ACTOR_NR says whose properties changed: 2 for b, and 0 further down for the room
	// itself.
	EXPECT_EQ(2, integer(at(changed[0].parameters, ParameterCode::TARGET_ACTOR_NR)));
	EXPECT_EQ("bobby", str(at(table(at(changed[0].parameters, ParameterCode::PROPERTIES)), Properties::Player::PLAYER_NAME)));

	// a later joiner sees the new name; a null value removes a custom room property
	Hashtable room1;
	room1.put(JString("ver"), Object());
	// Without ACTOR_NR the request addresses the room's properties, and b is told although no
	// BROADCAST was sent.
	EXPECT_EQ(0, send(a, Request(OperationCode::SET_PROPERTIES).with(ParameterCode::PROPERTIES, room1)).returnCode);
	const auto roomChange = events(b, EventCode::PROPERTIES_CHANGED);
	ASSERT_EQ(1u, roomChange.size());
	EXPECT_EQ(0, integer(at(roomChange[0].parameters, ParameterCode::TARGET_ACTOR_NR)));
	// The room holds two, so a has to leave before c can enter. Number 1 is free from then on, yet
	// c gets 3.
	send(a, Request(OperationCode::LEAVE));
	const uint32_t c = joinGame(room, "c");
	const Sent& joined = response(c, OperationCode::JOIN_ROOM);
	EXPECT_EQ(nullptr, table(at(joined.parameters, ParameterCode::ROOM_PROPERTIES)).getValue(JString("ver")));
	const Hashtable players = table(at(joined.parameters, ParameterCode::PLAYER_PROPERTIES));
	EXPECT_EQ("bobby", str(at(table(players.getValue(KeyObject<int>(2))), Properties::Player::PLAYER_NAME)));
	// actor numbers are never reused
	EXPECT_EQ(3, integer(at(joined.parameters, ParameterCode::ACTOR_NR)));
}

TEST_F(RealtimeServerTest, APeerThatVanishesLeavesItsRoomAndReservationsExpire)
{
	const auto [room, a] = createRoom(automatchProperties("v", 1, 3), 3, "a");
	const uint32_t b = joinGame(room, "b");
	// The second argument marks a lost connection: the room treats it like a leave, and the log
	// line says timeout.
	server->onPeerDisconnected(b, true);
	ASSERT_EQ(1u, events(a, EventCode::LEAVE).size());
	EXPECT_EQ(2, integer(at(events(a, EventCode::LEAVE)[0].parameters, ParameterCode::ACTOR_NR)));
	EXPECT_NE(std::string::npos, logText.str().find(" timeout"));
	// a was the last player, so the room goes at once and does not wait for a time-out.
	server->onPeerDisconnected(a, false);
	EXPECT_EQ(0u, server->roomCount());

	// a room made on the master that nobody reaches on the game server goes after the time-out
	options.peerTimeoutSeconds = 5;
	make();
	// Moves the clock before the room is made, so the limit is shown to count from creation: 1000
	// plus 5 seconds is 6000, and at 5999 the room still stands.
	server->tick(1000);
	const uint32_t master = authenticated(ServerRole::Master);
	ASSERT_EQ(0, send(master, Request(OperationCode::CREATE_ROOM).with(ParameterCode::ROOM_NAME, "r")).returnCode);
	server->tick(5999);
	EXPECT_EQ(1u, server->roomCount());
	server->tick(6000);
	EXPECT_EQ(0u, server->roomCount());
	EXPECT_EQ(32758, send(authenticated(ServerRole::Master), Request(OperationCode::JOIN_ROOM).with(ParameterCode::ROOM_NAME, "r")).returnCode);
}

TEST_F(RealtimeServerTest, LobbyListsRoomsAndCountsFriendsAndStatistics)
{
	const auto [room, a] = createRoom(automatchProperties("v", 1, 2), 2, "a");
	const uint32_t master = authenticated(ServerRole::Master, "me");
	EXPECT_EQ(0, send(master, Request(OperationCode::JOIN_LOBBY)).returnCode);
	// Joining the lobby brings the statistics and the full list unasked, one event each; later
	// changes come as updates.
	ASSERT_EQ(1u, events(master, EventCode::APP_STATS).size());
	EXPECT_EQ(1, integer(at(events(master, EventCode::APP_STATS)[0].parameters, ParameterCode::ROOM_COUNT)));
	const auto lists = events(master, EventCode::ROOM_LIST);
	ASSERT_EQ(1u, lists.size());
	const Hashtable list = table(at(lists[0].parameters, ParameterCode::GAME_LIST));
	ASSERT_EQ(1u, list.getSize());
	const Hashtable entry = table(list.getValue(KeyObject<JString>(JString(room.c_str()))));
	const Object* count = at(entry, Properties::Room::PLAYER_COUNT);
	ASSERT_TRUE(count && count->getType() == 'b');
	EXPECT_EQ(1, ValueObject<nByte>(*count).getDataCopy());

	// a second player arriving updates the listing
	joinGame(room, "b");
	EXPECT_FALSE(events(master, EventCode::ROOM_LIST_UPDATE).empty());

	const Sent& stats = send(master, Request(OperationCode::LOBBY_STATS));
	ASSERT_EQ(0, stats.returnCode);
	EXPECT_EQ(std::vector<std::string>{""}, strings(at(stats.parameters, ParameterCode::LOBBY_NAME)));
	EXPECT_EQ(std::vector<int>{1}, ints(at(stats.parameters, ParameterCode::ROOM_COUNT)));
	// Four peers have connected by now, createRoom's master peer, a, me and b, yet the expected
	// count is 3; keep this in mind when adding peers to the test.
	EXPECT_EQ(std::vector<int>{3}, ints(at(stats.parameters, ParameterCode::PEER_COUNT)));

	// The three names cover three situations: b is online in a room, nobody is not online, and me
	// is online on the master without a room.
	const Sent& friends = send(master, Request(OperationCode::FIND_FRIENDS).withStrings(ParameterCode::FIND_FRIENDS_REQUEST_LIST, {"b", "nobody", "me"}));
	ASSERT_EQ(0, friends.returnCode);
	const Object* online = at(friends.parameters, ParameterCode::FIND_FRIENDS_RESPONSE_ONLINE_LIST);
	ASSERT_TRUE(online && online->getType() == 'o' && online->getSizes()[0] == 3);
	const bool* flags = static_cast<const bool*>(online->getData());
	EXPECT_TRUE(flags[0]);
	EXPECT_FALSE(flags[1]);
	EXPECT_TRUE(flags[2]);
	EXPECT_EQ((std::vector<std::string>{room, "", ""}), strings(at(friends.parameters, ParameterCode::FIND_FRIENDS_RESPONSE_ROOM_ID_LIST)));
}

// Connecting also writes a line, so the three calls to the server make three lines: connect,
// authenticate and join.
TEST_F(RealtimeServerTest, EveryOperationWritesOneLogLine)
{
	const uint32_t master = authenticated(ServerRole::Master);
	joinRandom(master, automatchProperties("abc", 3, 2), 2);
	std::istringstream lines(logText.str());
	std::vector<std::string> all;
	for(std::string line; std::getline(lines, line);)
		all.push_back(line);
	ASSERT_EQ(3u, all.size());
	// Date, time with milliseconds and the blanks take 10 + 1 + 12 + 1 = 24 characters, which is
	// where substr(24) cuts.
	const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
	for(const std::string& line : all)
		EXPECT_TRUE(std::regex_search(line, stamp)) << line;
	EXPECT_EQ("master peer 1 127.0.0.1:40001 connect udp", all[0].substr(24));
	EXPECT_EQ("master peer 1 127.0.0.1:40001 authenticate ver= -> 0", all[1].substr(24));
	EXPECT_EQ("master peer 1 127.0.0.1:40001 join-random-room ver=abc gId=3 mPl=2 max=2 -> 32760 no match found", all[2].substr(24));
}
