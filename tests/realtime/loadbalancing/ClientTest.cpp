/*
 * Drives a client through scripted name, master and game servers on a clock moved by hand. The
 * ClientPath fixture owns all of it: pump() alternates the client's service() with the servers'
 * polls until a condition holds. Requests seen by the servers and callbacks seen by the listener
 * go into one shared trail, so the tests can compare the order of both sides; callback lines end
 * in the client's state as @number. A script must be in place before its request is sent. Log
 * lines are kept apart from the trail.
 */
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/Client.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/Listener.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/Player.h"
#include "realtime/peer/src/Internal/PeerBase.h"
#include "tests/realtime/loadbalancing/ScriptedService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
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
using scripted::Bytes;
using scripted::Parameters;
using scripted::Request;
using scripted::Server;

namespace OC = LB::OperationCode;
namespace PC = LB::ParameterCode;
namespace EC = LB::EventCode;
namespace CS = LB::ClientState;

namespace
{
	const wchar_t* const APP_ID = L"5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36";

	std::string narrow(const JString& text)
	{
		std::string out;
		for(unsigned int i = 0; i < text.length(); ++i)
			out += static_cast<char>(text[i]);
		return out;
	}

	Object text(const wchar_t* value) { return ValueObject<JString>(JString(value)); }
	Object integer(int value) { return ValueObject<int>(value); }
	Object table(const Hashtable& value) { return ValueObject<Hashtable>(value); }
	Object ints(const std::vector<int>& values) { return ValueObject<const int*>(values.data(), static_cast<short>(values.size())); }
	Object texts(const std::vector<JString>& values) { return ValueObject<const JString*>(values.data(), static_cast<short>(values.size())); }
	// vector<bool> packs its bits and has no bool array to point to, so the values are copied into
	// one. That array is freed on return, which relies on the ValueObject having taken its own
	// copy.
	Object flags(const std::vector<bool>& values)
	{
		std::unique_ptr<bool[]> copy(new bool[values.size() ? values.size() : 1]);
		std::copy(values.begin(), values.end(), copy.get());
		return ValueObject<const bool*>(copy.get(), static_cast<short>(values.size()));
	}

	std::string join(const JVector<int>& values)
	{
		std::string out;
		for(unsigned int i = 0; i < values.getSize(); ++i)
			out += (i ? "," : "") + std::to_string(values[i]);
		return out;
	}

	// Lists the keys without their values: a string key by its text, another one as # and its
	// number. It is meant for string and byte keys, as a key that is not a string is read as
	// nByte. A table with 255 and "team" gives "#255,team".
	std::string stringKeys(const Hashtable& properties)
	{
		std::string out;
		for(unsigned int i = 0; i < properties.getSize(); ++i)
		{
			const Object& key = properties.getKeys()[i];
			out += (out.empty() ? "" : ",") + (key.getType() == 's' ? narrow(ValueObject<JString>(key).getDataCopy()) : "#" + std::to_string(ValueObject<nByte>(key).getDataCopy()));
		}
		return out;
	}

	// Every callback as one line with the client's state when it came, into
	// the trail the servers write their requests to.
	class RecordingListener : public LB::Listener
	{
	public:
		explicit RecordingListener(std::vector<std::string>& trail) : trail(trail) {}

		// Goes to logs rather than the trail, so that more or fewer log lines do not upset the
		// comparisons of whole trails.
		void debugOutput(int level, const JString& line) override { logs.emplace_back(level, narrow(line)); }
		// The line is noted before the hook runs, so whatever the hook sets off comes after it in
		// the trail.
		void onConnectionError(int code) override
		{
			note("onConnectionError " + std::to_string(code));
			if(whenConnectionFails)
				whenConnectionFails();
		}
		void onClientError(int code) override { note("onClientError " + std::to_string(code)); }
		void onWarning(int code) override { note("onWarning " + std::to_string(code)); }
		void onServerError(int code) override { note("onServerError " + std::to_string(code)); }
		void onPlayerJoined(int number, const JVector<int>& actors, const LB::Player* player) override
		{
			note("onPlayerJoined " + std::to_string(number) + " [" + join(actors) + "]" + (player ? "" : " null"));
		}
		void onPlayerLeft(int number, bool inactive) override { note("onPlayerLeft " + std::to_string(number) + (inactive ? " inactive" : "")); }
		void onPlayerGone(int number) override { note("onPlayerGone " + std::to_string(number)); }
		// Reads the content as an int, so events pushed by the tests have to carry one.
		void onCustomEvent(int number, nByte code, const Object& content) override
		{
			note("onCustomEvent " + std::to_string(number) + " " + std::to_string(code) + " " + std::to_string(ValueObject<int>(content).getDataCopy()));
		}
		void onConnectResult(int code, const JString& message) override { note("onConnectResult " + std::to_string(code) + " " + narrow(message)); }
		void onDisconnectResult(void) override { note("onDisconnectResult"); }
		void onCreateRoomResult(int number, const Hashtable& room, const Hashtable& players, int code, const JString& message) override
		{
			joinResult("onCreateRoomResult", number, room, players, code, message);
		}
		void onJoinRoomResult(int number, const Hashtable& room, const Hashtable& players, int code, const JString& message) override
		{
			joinResult("onJoinRoomResult", number, room, players, code, message);
		}
		void onJoinRandomRoomResult(int number, const Hashtable& room, const Hashtable& players, int code, const JString& message) override
		{
			joinResult("onJoinRandomRoomResult", number, room, players, code, message);
		}
		void onLeaveRoomResult(int code, const JString& message) override { note("onLeaveRoomResult " + std::to_string(code) + " " + narrow(message)); }
		void onJoinLobbyResult(void) override { note("onJoinLobbyResult"); }
		void onLeaveLobbyResult(void) override { note("onLeaveLobbyResult"); }
		void onFindFriendsResult(void) override { note("onFindFriendsResult"); }
		void onLobbyStatsResult(const JVector<LB::LobbyStatsResponse>& stats) override { note("onLobbyStatsResult " + narrow(stats.asText())); }
		void onServerFunctionResult(int code, const JString&, const JString& path, int result, const Common::Dictionary<Object, Object>&) override
		{
			note("onServerFunctionResult " + std::to_string(code) + " " + narrow(path) + " " + std::to_string(result));
		}
		void onRoomListUpdate(void) override { note("onRoomListUpdate"); }
		void onRoomPropertiesChange(const Hashtable& changes) override { note("onRoomPropertiesChange {" + stringKeys(changes) + "}"); }
		void onPlayerPropertiesChange(int number, const Hashtable& changes) override
		{
			note("onPlayerPropertiesChange " + std::to_string(number) + " {" + stringKeys(changes) + "}");
		}
		void onAppStatsUpdate(void) override { note("onAppStatsUpdate"); }
		void onLobbyStatsUpdate(const JVector<LB::LobbyStatsResponse>& stats) override { note("onLobbyStatsUpdate " + narrow(stats.asText())); }
		void onSliceChanged(int index) override { note("onSliceChanged " + std::to_string(index)); }
		void onAuthenticationStep(const Common::Dictionary<JString, Object>&) override { note("onAuthenticationStep"); }
		// Selects the region from within the callback, and the client then goes on to authenticate
		// for it. An empty regionToSelect leaves the choice open.
		void onAvailableRegions(const JVector<JString>& regions, const JVector<JString>&) override
		{
			note("onAvailableRegions " + narrow(regions.asText()));
			if(client && !regionToSelect.empty())
				client->selectRegion(JString(regionToSelect.c_str()));
		}
		void onTokenReceived(const JString& token) override { note("onTokenReceived " + narrow(token)); }

		bool logged(const std::string& part) const
		{
			return std::any_of(logs.begin(), logs.end(), [&](const auto& entry) { return entry.second.find(part) != std::string::npos; });
		}

		// Owned by whoever builds the listener, which may share it with the servers; it must
		// outlive this object.
		std::vector<std::string>& trail;
		// While null, lines carry no state and no region is selected; a fixture that replaces its
		// client must set it again.
		LB::Client* client = nullptr;
		std::string regionToSelect = "eu";
		std::function<void()> whenConnectionFails;
		std::vector<std::pair<int, std::string>> logs;
		// the last join result's tables
		Hashtable roomProperties;
		Hashtable playerProperties;

	private:
		// Builds lines such as "onJoinLobbyResult @9". The state is read during the callback, so a
		// test can tell that a result came when the client was already back in the lobby.
		void note(const std::string& line)
		{
			trail.push_back(line + (client ? " @" + std::to_string(client->getState()) : ""));
		}

		void joinResult(const char* name, int number, const Hashtable& room, const Hashtable& players, int code, const JString& message)
		{
			roomProperties = room;
			playerProperties = players;
			note(std::string(name) + " " + std::to_string(number) + " " + std::to_string(code) + " " + narrow(message));
		}
	};

	// Notes each new state the client enters, from the owner's calls and the peer's callbacks.
	class StateRecordingClient : public LB::Client
	{
	public:
		using LB::Client::Client;

		// In each override the base class runs first, so the noted state is the one the call ended
		// in. A state entered and left within one call goes unrecorded unless a nested overridden
		// call ends in it.
		void onOperationResponse(const Realtime::Pulse::OperationResponse& response) override { LB::Client::onOperationResponse(response); note(); }
		void onStatusChanged(int status) override { LB::Client::onStatusChanged(status); note(); }
		void onEvent(const Realtime::Pulse::EventData& event) override { LB::Client::onEvent(event); note(); }
		bool connect(const JString& address, nByte serverType) override { const bool sent = LB::Client::connect(address, serverType); note(); return sent; }
		void disconnect(void) override { LB::Client::disconnect(); note(); }
		bool opLeaveRoom(bool comingBack) override { const bool sent = LB::Client::opLeaveRoom(comingBack); note(); return sent; }

		std::vector<int> states;

	private:
		void note()
		{
			if(states.empty() || states.back() != getState())
				states.push_back(getState());
		}
	};

	// Gives each test a client, a clock, a trail and three servers with default scripts; tests
	// overwrite single answers. gtest builds a new fixture per test, so the scripts need not be
	// put back at the end.
	class ClientPath : public ::testing::Test
	{
	protected:
		ClientPath()
		{
			makeClient(LB::AuthenticationInfo());
			scriptService();
		}

		// The old client goes first, so that two clients never share the listener and the clock.
		// takeFirstRegion is the constructor's last argument; with false the client offers the
		// regions and the choice is made through selectRegion().
		void makeClient(const LB::AuthenticationInfo& authentication, bool takeFirstRegion = false)
		{
			client.reset();
			client = std::make_unique<StateRecordingClient>(listener, JString(APP_ID), JString(), JString(L"alice"), 0, authentication, true, takeFirstRegion);
			// Has to precede the first connect: the peer then measures its time with the clock
			// that pump() moves, and timeouts need no real waiting.
			client->getPeer().getPeerBase().setClockSource(&loopback::ManualClock::read, &clock);
			listener.client = client.get();
		}

		// Mixes two byte keys, one custom key and one null value, so that the tests can see which
		// of them get through to the listener: just "mode".
		Hashtable joinedRoomProperties() const
		{
			Hashtable properties;
			properties.put(static_cast<nByte>(LB::Properties::Room::IS_OPEN), true);
			properties.put(static_cast<nByte>(LB::Properties::Room::MAX_PLAYERS), static_cast<nByte>(2));
			properties.put(JString(L"mode"), 3);
			properties.put(JString(L"gone"), Object());
			return properties;
		}

		// The client's own number gets the name alice and the others bob, and each has its number
		// as team. For {1, 2} with actorNumber 2 the table maps 1 to bob and 2 to alice.
		Hashtable joinedPlayers(const std::vector<int>& numbers) const
		{
			Hashtable players;
			for(int number : numbers)
			{
				Hashtable player;
				player.put(static_cast<nByte>(LB::Properties::Player::PLAYER_NAME), JString(number == actorNumber ? L"alice" : L"bob"));
				player.put(JString(L"team"), number);
				players.put(number, player);
			}
			return players;
		}

		// A service that knows no room: join random finds nothing, create succeeds.
		void scriptService()
		{
			name.answer(OC::GET_REGIONS, 0, JString(), {{PC::REGION, texts({L"eu", L"us"})}, {PC::ADDRESS, texts({L"eu-host", L"us-host"})}});
			// The answers name the next server: the name server sends the client to the master
			// server, whose create and join answers send it to the game server.
			name.answer(OC::AUTHENTICATE, 0, JString(), {{PC::ADDRESS, text(master.address().cstr())}});
			master.answer(OC::AUTHENTICATE, 0, JString(), {});
			master.answer(OC::JOIN_LOBBY, 0, JString(), {});
			master.answer(OC::JOIN_RANDOM_ROOM, 32760, JString(L"no match found"), {});
			master.answer(OC::CREATE_ROOM, 0, JString(), {{PC::ROOM_NAME, text(L"room-7")}, {PC::ADDRESS, text(game.address().cstr())}});
			master.answer(OC::JOIN_ROOM, 0, JString(), {{PC::ADDRESS, text(game.address().cstr())}});
			game.answer(OC::AUTHENTICATE, 0, JString(), {});
			// Reads actorNumber and actorsInRoom when the request arrives, so a test may set them
			// after the fixture is built but before it joins. The response is listed ahead of the
			// join event, and the trail shows the two callbacks in that order.
			auto joined = [this](Server& server, const Request& request) {
				return std::vector<Bytes>{
					server.response(request.code, 0, JString(), {{PC::ACTOR_NR, integer(actorNumber)}, {PC::ROOM_PROPERTIES, table(joinedRoomProperties())}, {PC::PLAYER_PROPERTIES, table(joinedPlayers(actorsInRoom))}}),
					server.event(EC::JOIN, {{PC::ACTOR_NR, integer(actorNumber)}, {PC::ACTOR_LIST, ints(actorsInRoom)}}),
				};
			};
			game.scripts[OC::CREATE_ROOM] = joined;
			game.scripts[OC::JOIN_ROOM] = joined;
			game.answer(OC::LEAVE, 0, JString(), {});
		}

		// One step lets the client work, then polls the three servers, then checks the condition,
		// and moves the clock by 10 if it does not hold. The default of 2000 steps covers 20000 on
		// the clock before the pump gives up with false. The condition is checked in each step, so
		// it should have no side effects.
		bool pump(const std::function<bool()>& until, int steps = 2000)
		{
			for(int i = 0; i < steps; ++i)
			{
				client->service();
				name.udp.poll();
				master.udp.poll();
				game.udp.poll();
				if(until())
					return true;
				clock.now += 10;
			}
			return until();
		}

		// Runs for the given steps regardless, which is how the tests show that nothing more
		// arrives: 20 steps move the clock by 200.
		void idle(int steps) { pump([] { return false; }, steps); }

		bool reach(int state) { return pump([&] { return client->getState() == state; }); }

		// Compares whole lines, including the state and the blank left by an empty message, hence
		// the two blanks in "onConnectResult 0  @9". A line from earlier in the test matches as
		// well, so waiting for a repeat needs count().
		bool seen(const std::string& line) const { return std::find(trail.begin(), trail.end(), line) != trail.end(); }
		long count(const std::string& line) const { return std::count(trail.begin(), trail.end(), line); }

		// the trail from the first line starting with `from` on
		std::vector<std::string> trailFrom(const std::string& from) const
		{
			// rfind at position 0 tests for a prefix. Without a match the result is empty.
			auto start = std::find_if(trail.begin(), trail.end(), [&](const std::string& line) { return line.rfind(from, 0) == 0; });
			return std::vector<std::string>(start, trail.end());
		}

		void connectToLobby()
		{
			// A test may connect more than once, so success is a new line and not the mere
			// presence of one.
			const long before = count("onConnectResult 0  @9");
			ASSERT_TRUE(client->connect(JString(name.address()), 0));
			ASSERT_TRUE(pump([&] { return count("onConnectResult 0  @9") > before; })) << testing::PrintToString(trail);
		}

		void createAndJoin()
		{
			// One custom key and one byte key: a test checks that the byte key 7 does not reach
			// the game server.
			Hashtable custom;
			custom.put(JString(L"mode"), 3);
			custom.put(static_cast<nByte>(7), 1);
			JVector<JString> listed;
			listed.addElement(JString(L"mode"));
			ASSERT_TRUE(client->opCreateRoom(JString(), true, true, 2, custom, listed));
			ASSERT_TRUE(reach(CS::Joined)) << testing::PrintToString(trail);
			// The join event follows the response, so reaching Joined is too early to compare
			// trails.
			ASSERT_TRUE(pump([&] { return seen("onPlayerJoined 1 [1] @15"); }));
		}

		// The servers and the listener take references to clock and trail, and the client to the
		// listener. Members are built from top to bottom and destroyed in reverse, so this order
		// must stay.
		loopback::ManualClock clock;
		std::vector<std::string> trail;
		Server name{"name", trail, clock};
		Server master{"master", trail, clock};
		Server game{"game", trail, clock};
		RecordingListener listener{trail};
		std::unique_ptr<StateRecordingClient> client;
		// What the game server tells the client on the next join: its own number and, below, the
		// numbers of everyone in the room.
		int actorNumber = 1;
		std::vector<int> actorsInRoom{1};
	};

	// The whole tour in one go: connect, a failed random join, create, leave, disconnect. Both the
	// states and the trail are compared in full, so an extra request or callback fails it too.
	TEST_F(ClientPath, WalksFromTheNameServerIntoARoomAndBackInTheOrderOfItsStates)
	{
		connectToLobby();
		Hashtable wanted;
		wanted.put(JString(L"mode"), 3);
		ASSERT_TRUE(client->opJoinRandomRoom(wanted, 2));
		ASSERT_TRUE(pump([&] { return seen("onJoinRandomRoomResult 0 32760 no match found @9"); }));
		createAndJoin();
		ASSERT_TRUE(client->opLeaveRoom(false));
		ASSERT_TRUE(pump([&] { return seen("onLeaveRoomResult 0  @9"); })) << testing::PrintToString(trail);
		client->disconnect();
		ASSERT_TRUE(pump([&] { return seen("onDisconnectResult @1"); }));

		// Up to the first 9 the client is on its way to the lobby, 10 to 15 lead into the room, 16
		// to 21 and 9 back, and 22 and 1 end the connection. 7 is missing since no authentication
		// step was asked for.
		EXPECT_EQ(client->states, (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 18, 19, 20, 21, 9, 22, 1}));
		// Operation 227, the create, appears twice: the master server names a game server and the
		// client repeats the request there. Leaving leads through a new authentication (230) and
		// lobby join (229) on the master server before the result is reported.
		EXPECT_EQ(trail, (std::vector<std::string>{
			"name 220", "onAvailableRegions [\"eu\", \"us\"] @3", "name 230",
			"master 230", "master 229", "onConnectResult 0  @9",
			"master 225", "onJoinRandomRoomResult 0 32760 no match found @9",
			"master 227", "game 230", "game 227", "onCreateRoomResult 1 0  @15", "onPlayerJoined 1 [1] @15",
			"game 254", "master 230", "master 229", "onLeaveRoomResult 0  @9",
			"onDisconnectResult @1"}));

		// region list and authentications are encrypted; the region chosen goes to the name server
		EXPECT_TRUE(name.received(OC::GET_REGIONS).at(0).encrypted);
		const Request nameAuth = name.received(OC::AUTHENTICATE).at(0);
		EXPECT_TRUE(nameAuth.encrypted);
		EXPECT_EQ(narrow(ValueObject<JString>(nameAuth.at(PC::REGION)).getDataCopy()), "eu");
		EXPECT_EQ(narrow(ValueObject<JString>(nameAuth.at(PC::APPLICATION_ID)).getDataCopy()), narrow(JString(APP_ID)));
		EXPECT_EQ(narrow(ValueObject<JString>(nameAuth.at(PC::USER_ID)).getDataCopy()), "alice");
		EXPECT_TRUE(ValueObject<bool>(nameAuth.at(PC::FLAG211)).getDataCopy());
		EXPECT_EQ(client->getMasterServerAddress(), master.address());
		EXPECT_EQ(client->getGameServerAddress(), game.address());

		// the master server gets the create without the room's and the player's properties, the game server with them
		const Hashtable onMaster = ValueObject<Hashtable>(master.received(OC::CREATE_ROOM).at(0).at(PC::ROOM_PROPERTIES)).getDataCopy();
		const Hashtable onGame = ValueObject<Hashtable>(game.received(OC::CREATE_ROOM).at(0).at(PC::ROOM_PROPERTIES)).getDataCopy();
		EXPECT_FALSE(onMaster.contains(JString(L"mode")));
		EXPECT_TRUE(onGame.contains(JString(L"mode")));
		EXPECT_FALSE(onGame.contains(static_cast<nByte>(7)));
		// the name the master server chose names the room on the game server; the local name travels in 249
		const Request created = game.received(OC::CREATE_ROOM).at(0);
		EXPECT_EQ(narrow(ValueObject<JString>(created.at(PC::ROOM_NAME)).getDataCopy()), "room-7");
		const Hashtable playerOnGame = ValueObject<Hashtable>(created.at(PC::PLAYER_PROPERTIES)).getDataCopy();
		EXPECT_EQ(narrow(ValueObject<JString>(*playerOnGame.getValue(static_cast<nByte>(255))).getDataCopy()), "alice");
		EXPECT_EQ(game.received(OC::LEAVE).at(0).parameters.getSize(), 0u);
	}

	TEST_F(ClientPath, AJoinedRoomHoldsThePlayersAndHandsOnOnlyCustomProperties)
	{
		// Set before the join, as the script reads both when the request arrives. The client
		// becomes number 2 in a room that already has player 1.
		actorNumber = 2;
		actorsInRoom = {1, 2};
		connectToLobby();
		ASSERT_TRUE(client->opJoinRoom(JString(L"room-7")));
		ASSERT_TRUE(pump([&] { return seen("onJoinRoomResult 2 0  @15"); })) << testing::PrintToString(trail);
		ASSERT_TRUE(pump([&] { return seen("onPlayerJoined 2 [1,2] @15"); }));

		EXPECT_EQ(client->getLocalPlayer().getNumber(), 2);
		EXPECT_EQ(narrow(client->getLocalPlayer().getName()), "alice");
		LB::MutableRoom& room = client->getCurrentRoom();
		EXPECT_EQ(narrow(room.getName()), "room-7");
		ASSERT_EQ(room.getPlayers().getSize(), 2u);
		ASSERT_NE(room.findPlayer(1), nullptr);
		EXPECT_EQ(narrow(room.findPlayer(1)->getName()), "bob");
		// Compares addresses: the local player is listed in the room as the same object and not as
		// a second record of number 2.
		EXPECT_EQ(room.findPlayer(2), &client->getLocalPlayer());
		EXPECT_EQ(room.getMasterPlayerNumber(), 1);
		EXPECT_EQ(room.getMaxPlayers(), 2);
		// byte keys and null values never reach the listener
		EXPECT_EQ(stringKeys(listener.roomProperties), "mode");
		// Each of the two players has an entry, and the name under 255 has been taken out of the
		// first one's table.
		ASSERT_EQ(listener.playerProperties.getSize(), 2u);
		EXPECT_EQ(stringKeys(ValueObject<Hashtable>(listener.playerProperties[0]).getDataCopy()), "team");
		EXPECT_FALSE(room.getCustomProperties().contains(JString(L"gone")));
		// the join request on the master server carries no player properties, on the game server the name
		EXPECT_EQ(stringKeys(ValueObject<Hashtable>(master.received(OC::JOIN_ROOM).at(0).at(PC::PLAYER_PROPERTIES)).getDataCopy()), "#255");
		EXPECT_EQ(stringKeys(ValueObject<Hashtable>(game.received(OC::JOIN_ROOM).at(0).at(PC::PLAYER_PROPERTIES)).getDataCopy()), "#255");
	}

	TEST_F(ClientPath, EventsInTheRoomReachTheListenerAndChangeTheRoom)
	{
		connectToLobby();
		createAndJoin();
		const std::size_t before = trail.size();
		auto eventLines = [&] { return std::vector<std::string>(trail.begin() + static_cast<long>(before), trail.end()); };

		Hashtable bob;
		bob.put(static_cast<nByte>(255), JString(L"bob"));
		// The events are pushed in a row and handled in that order, so waiting for the last one
		// covers them all.
		game.push(EC::JOIN, {{PC::ACTOR_NR, integer(2)}, {PC::PLAYER_PROPERTIES, table(bob)}, {PC::ACTOR_LIST, ints({1, 2})}});
		game.push(1, {{PC::ACTOR_NR, integer(2)}, {PC::DATA, integer(42)}});
		Hashtable rename;
		rename.put(static_cast<nByte>(255), JString(L"bobby"));
		// The target number decides whose properties change: 2 is the player, 0 further down is
		// the room.
		game.push(EC::PROPERTIES_CHANGED, {{PC::TARGET_ACTOR_NR, integer(2)}, {PC::PROPERTIES, table(rename)}});
		Hashtable team;
		team.put(JString(L"team"), 1);
		game.push(EC::PROPERTIES_CHANGED, {{PC::TARGET_ACTOR_NR, integer(2)}, {PC::PROPERTIES, table(team)}});
		Hashtable closed;
		// 253 closes the room and is held back from the listener, which hears of "mode" alone.
		closed.put(static_cast<nByte>(253), false);
		closed.put(JString(L"mode"), 4);
		game.push(EC::PROPERTIES_CHANGED, {{PC::TARGET_ACTOR_NR, integer(0)}, {PC::PROPERTIES, table(closed)}});
		// A disconnect keeps the player's record and marks it inactive; the leave below removes
		// it.
		game.push(EC::DISCONNECT, {{PC::ACTOR_NR, integer(2)}});
		ASSERT_TRUE(pump([&] { return seen("onPlayerGone 2 @15"); }));
		ASSERT_NE(client->getCurrentRoom().findPlayer(2), nullptr);
		EXPECT_TRUE(client->getCurrentRoom().findPlayer(2)->isInactive());
		EXPECT_EQ(narrow(client->getCurrentRoom().findPlayer(2)->getName()), "bobby");
		EXPECT_FALSE(client->getCurrentRoom().isOpen());

		game.push(EC::LEAVE, {{PC::ACTOR_NR, integer(2)}});
		// Number 9 was never in the room: the callback comes all the same, along with a log line.
		game.push(EC::LEAVE, {{PC::ACTOR_NR, integer(9)}});
		ASSERT_TRUE(pump([&] { return seen("onPlayerLeft 9 @15"); }));
		EXPECT_EQ(client->getCurrentRoom().findPlayer(2), nullptr);
		EXPECT_EQ(client->getCurrentRoom().getMasterPlayerNumber(), 1);

		EXPECT_EQ(eventLines(), (std::vector<std::string>{
			"onPlayerJoined 2 [1,2] @15",
			"onCustomEvent 2 1 42 @15",
			// a name change alone has no custom key: it arrives as an empty room change
			"onRoomPropertiesChange {} @15",
			"onPlayerPropertiesChange 2 {team} @15",
			"onRoomPropertiesChange {mode} @15",
			"onPlayerGone 2 @15",
			"onPlayerLeft 2 @15",
			"onPlayerLeft 9 @15"}));
		EXPECT_TRUE(listener.logged("EventCode::LEAVE - player 9 who is leaving the room, has not been found"));
	}

	TEST_F(ClientPath, AFailedCreateOnTheGameServerIsReportedBackInTheLobby)
	{
		connectToLobby();
		// The master server still accepts the create, so the client is already on the game server
		// when it is turned down.
		game.answer(OC::CREATE_ROOM, 32766, JString(L"game id already exists"), {});
		ASSERT_TRUE(client->opCreateRoom(JString(L"taken"), true, true, 2, Hashtable(), JVector<JString>()));
		ASSERT_TRUE(pump([&] { return seen("onCreateRoomResult 0 32766 game id already exists @9"); })) << testing::PrintToString(trail);
		// Gives a second report or a leave result time to turn up.
		idle(20);

		EXPECT_EQ(trailFrom("master 227"), (std::vector<std::string>{
			"master 227", "game 230", "game 227", "master 230", "master 229", "onCreateRoomResult 0 32766 game id already exists @9"}));
		EXPECT_FALSE(seen("onLeaveRoomResult 0  @9"));
		// The last seven states: 12 and 14 on the game server, then 18 to 21 and 9. 15 and 16 are
		// absent because the room was never joined, nor left by an operation.
		const std::vector<int> tail(client->states.end() - 7, client->states.end());
		EXPECT_EQ(tail, (std::vector<int>{12, 14, 18, 19, 20, 21, 9}));
		EXPECT_EQ(listener.roomProperties.getSize(), 0u);
		EXPECT_TRUE(listener.logged("opCreateRoom failed with errorcode 32766: game id already exists. Client is therefore returning to masterserver!"));

		// the deferred error is reported once: the next way back is a plain leave
		game.scripts.erase(OC::CREATE_ROOM);
		scriptService();
		createAndJoin();
		ASSERT_TRUE(client->opLeaveRoom(false));
		ASSERT_TRUE(pump([&] { return seen("onLeaveRoomResult 0  @9"); }));
	}

	TEST_F(ClientPath, AFailedJoinOnTheMasterServerStaysInTheLobby)
	{
		connectToLobby();
		master.answer(OC::JOIN_ROOM, 32758, JString(L"game does not exist"), {});
		ASSERT_TRUE(client->opJoinRoom(JString(L"nowhere")));
		ASSERT_TRUE(pump([&] { return seen("onJoinRoomResult 0 32758 game does not exist @9"); }));
		// A client that wrongly moved on to the game server would leave a request there within
		// these steps.
		idle(20);
		EXPECT_EQ(client->getState(), CS::JoinedLobby);
		EXPECT_TRUE(game.requests.empty());
		EXPECT_TRUE(listener.logged("opJoinRoom failed with errorcode 32758: game does not exist. Client is therefore staying on masterserver!"));
	}

	TEST_F(ClientPath, LeavingToComeBackSendsNoLeaveAndKeepsRoomAndPlayer)
	{
		connectToLobby();
		createAndJoin();
		// Kept to compare addresses: after the return to the lobby the client must hold the same
		// player record and not a rebuilt one.
		const LB::MutablePlayer* player = &client->getLocalPlayer();
		// With true the state changes within the call, as no answer is awaited: the game server
		// never sees operation 254.
		ASSERT_TRUE(client->opLeaveRoom(true));
		EXPECT_EQ(client->getState(), CS::DisconnectingFromGameServer);
		ASSERT_TRUE(pump([&] { return seen("onLeaveRoomResult 0  @9"); })) << testing::PrintToString(trail);
		EXPECT_TRUE(game.received(OC::LEAVE).empty());
		EXPECT_EQ(&client->getLocalPlayer(), player);
		EXPECT_EQ(client->getLocalPlayer().getNumber(), 1);
		EXPECT_EQ(narrow(client->getCurrentRoom().getName()), "room-7");
		EXPECT_EQ(trailFrom("onPlayerJoined 1"), (std::vector<std::string>{"onPlayerJoined 1 [1] @15", "master 230", "master 229", "onLeaveRoomResult 0  @9"}));
	}

	TEST_F(ClientPath, RefusedOperationsSendNothingAndSayWhy)
	{
		struct Case
		{
			const char* what;
			std::function<bool(LB::Client&)> call;
			// the line's function and text; none: refused without a line
			const char* function;
			const char* text;
		};
		const std::vector<Case> inLobby = {
			{"second lobby join", [](LB::Client& c) { return c.opJoinLobby(); }, "opJoinLobby()", "already in a room"},
			{"leave room", [](LB::Client& c) { return c.opLeaveRoom(false); }, "opLeaveRoom()", "no gameroom is currently joined"},
			{"join without a name", [](LB::Client& c) { return c.opJoinRoom(JString()); }, nullptr, nullptr},
			{"properties outside a room", [](LB::Client& c) { return c.setRoomProperties(Hashtable()); }, nullptr, nullptr},
			{"interest groups outside a room", [](LB::Client& c) { return c.changeInterestGroups(nullptr, nullptr); }, nullptr, nullptr},
		};
		const std::vector<Case> inRoom = {
			{"lobby join", [](LB::Client& c) { return c.opJoinLobby(); }, "opJoinLobby()", "already in a room"},
			{"create", [](LB::Client& c) { return c.opCreateRoom(JString(L"x"), true, true, 2, Hashtable(), JVector<JString>()); }, "opCreateRoom()", "already in a gameroom"},
			{"join", [](LB::Client& c) { return c.opJoinRoom(JString(L"x")); }, "opJoinRoom()", "already in a gameroom"},
			{"join random", [](LB::Client& c) { return c.opJoinRandomRoom(); }, "opJoinRandomRoom()", "already in a gameroom"},
			{"lobby stats", [](LB::Client& c) { return c.opLobbyStats(); }, "opLobbyStats()", "lobby isn't currently joined"},
			{"leave lobby", [](LB::Client& c) { return c.opLeaveLobby(); }, "opLeaveLobby()", "lobby isn't currently joined"},
			{"find friends", [](LB::Client& c) { const JString names[] = {JString(L"bob")}; return c.opFindFriends(names, 1); }, nullptr, nullptr},
			{"authentication step", [](LB::Client& c) { return c.continueAuthentication(LB::AuthenticationInfo()); }, nullptr, nullptr},
		};
		// Each refused call must return false, leave the state alone and add nothing to the trail
		// in five steps, which covers requests and callbacks alike. With a function name given
		// there is exactly one error line containing both texts, and with null there is none.
		auto check = [&](const std::vector<Case>& cases) {
			for(const Case& c : cases)
			{
				SCOPED_TRACE(c.what);
				listener.logs.clear();
				const std::size_t requests = trail.size();
				const int state = client->getState();
				EXPECT_FALSE(c.call(*client));
				idle(5);
				EXPECT_EQ(trail.size(), requests);
				EXPECT_EQ(client->getState(), state);
				if(c.function)
				{
					ASSERT_EQ(listener.logs.size(), 1u);
					EXPECT_EQ(listener.logs[0].first, Common::LogLevel::Error);
					EXPECT_NE(listener.logs[0].second.find(c.function), std::string::npos) << listener.logs[0].second;
					EXPECT_NE(listener.logs[0].second.find(c.text), std::string::npos) << listener.logs[0].second;
				}
				else
					EXPECT_TRUE(listener.logs.empty()) << listener.logs.front().second;
			}
		};
		// The order matters: the second set expects the room that is entered in between.
		connectToLobby();
		check(inLobby);
		createAndJoin();
		check(inRoom);
	}

	TEST_F(ClientPath, RefusalTextsNameTheOperation)
	{
		// state 0: nothing joined
		client->opLeaveLobby();
		client->opLobbyStats();
		client->opLeaveRoom(false);
		EXPECT_TRUE(listener.logged("opLeaveLobby()"));
		EXPECT_TRUE(listener.logged("lobby isn't currently joined"));
		EXPECT_TRUE(listener.logged("opLeaveRoom()"));
		EXPECT_TRUE(listener.logged("no gameroom is currently joined"));

		// With the last argument true the client is set to use the default region, so
		// selectRegion() is refused.
		makeClient(LB::AuthenticationInfo(), true);
		listener.logs.clear();
		EXPECT_FALSE(client->selectRegion(JString(L"eu")));
		EXPECT_TRUE(listener.logged("selectRegion()"));
		EXPECT_TRUE(listener.logged("this function should only be called, when you have explicitly specified in the constructor not to use the default region."));
	}

	TEST_F(ClientPath, ATokenIsKeptAndReportedOnlyWhenTheClientAuthenticatesWithAType)
	{
		// Both rounds get the same token from the name server. With type 255 it is ignored and the
		// master server gets the application id; with type 0 it is kept and sent there in place of
		// the id.
		for(const nByte type : {static_cast<nByte>(255), static_cast<nByte>(0)})
		{
			SCOPED_TRACE(type);
			makeClient(LB::AuthenticationInfo(type));
			// The response lines looked for below depend on this log level.
			client->setLogLevel(Common::LogLevel::Info);
			listener.logs.clear();
			trail.clear();
			// The servers outlive the replaced client, so without this at(0) would return the
			// previous round's request.
			master.requests.clear();
			name.answer(OC::AUTHENTICATE, 0, JString(), {{PC::ADDRESS, text(master.address().cstr())}, {PC::SECRET, text(L"tok")}});
			connectToLobby();
			const Request masterAuth = master.received(OC::AUTHENTICATE).at(0);
			if(type == 255)
			{
				EXPECT_FALSE(seen("onTokenReceived tok @3"));
				EXPECT_EQ(narrow(client->getAuthentication().getToken()), "");
				EXPECT_TRUE(masterAuth.has(PC::APPLICATION_ID));
				EXPECT_FALSE(masterAuth.has(PC::SECRET));
			}
			else
			{
				EXPECT_TRUE(seen("onTokenReceived tok @3"));
				EXPECT_EQ(narrow(client->getAuthentication().getToken()), "tok");
				EXPECT_TRUE(masterAuth.has(PC::SECRET));
				EXPECT_FALSE(masterAuth.has(PC::APPLICATION_ID));
			}
			// the responses are logged, the token never
			EXPECT_TRUE(listener.logged("OperationResponse - operationCode: 230"));
			// String values are logged in quotes, so the search is for "tok" with its quotes, and
			// longer words containing it do not count.
			for(const auto& line : listener.logs)
				EXPECT_EQ(line.second.find("\"tok\""), std::string::npos) << line.second;
			// a new connect starts without the token
			client->disconnect();
			ASSERT_TRUE(pump([&] { return client->getState() == CS::Disconnected; }));
			client->connect(JString(name.address()), 0);
			// The token belongs to one connection: connect() empties it before the name server can
			// send a new one.
			EXPECT_EQ(narrow(client->getAuthentication().getToken()), "");
			client->disconnect();
			pump([&] { return client->getState() == CS::Disconnected; });
		}
	}

	TEST_F(ClientPath, FindFriendsWaitsForItsAnswerUntilADisconnect)
	{
		connectToLobby();
		master.scripts[OC::FIND_FRIENDS] = [](Server&, const Request&) { return std::vector<Bytes>{}; };
		const JString names[] = {JString(L"bob"), JString(L"carol"), JString(L"dave")};
		ASSERT_TRUE(client->opFindFriends(names, 3));
		idle(5);
		EXPECT_TRUE(client->isFindFriendsPending());
		EXPECT_FALSE(client->opFindFriends(names, 3));
		EXPECT_EQ(master.received(OC::FIND_FRIENDS).size(), 1u);

		client->disconnect();
		ASSERT_TRUE(pump([&] { return client->getState() == CS::Disconnected; }));
		EXPECT_FALSE(client->isFindFriendsPending());

		// answered: one entry per name asked while both arrays reach it
		connectToLobby();
		// Three names are asked for but both arrays have two entries, so the list ends after carol
		// and dave is missing. The empty room name goes with the flag false.
		master.answer(OC::FIND_FRIENDS, 0, JString(), {{1, flags({true, false})}, {2, texts({L"room-7", L""})}});
		ASSERT_TRUE(client->opFindFriends(names, 3));
		ASSERT_TRUE(pump([&] { return seen("onFindFriendsResult @9"); }));
		EXPECT_FALSE(client->isFindFriendsPending());
		EXPECT_EQ(narrow(client->getFriendList().asText()), "[{bob on, in room room-7}, {carol off}]");
		EXPECT_NE(client->getFriendsUpdateTime(), 0);
		// Requests from before the disconnect are still listed, so the newest one is at the back;
		// its array under 1 holds the three names.
		const Request asked = master.received(OC::FIND_FRIENDS).back();
		EXPECT_EQ(asked.at(1).getSizes()[0], 3);
	}

	TEST_F(ClientPath, LobbyEventsFillTheRoomListAndTheCounts)
	{
		connectToLobby();
		Hashtable one;
		one.put(static_cast<nByte>(255), static_cast<nByte>(4));
		Hashtable two;
		two.put(static_cast<nByte>(253), false);
		Hashtable list;
		list.put(JString(L"one"), one);
		list.put(JString(L"two"), two);
		master.push(EC::ROOM_LIST, {{PC::GAME_LIST, table(list)}});
		ASSERT_TRUE(pump([&] { return client->getRoomList().getSize() == 2; }));

		Hashtable removed;
		removed.put(static_cast<nByte>(251), true);
		Hashtable full;
		full.put(static_cast<nByte>(252), static_cast<nByte>(4));
		Hashtable update;
		// The flag 251 takes "two" off the list, "one" is changed, and the unknown "three" is
		// added even with an empty table.
		update.put(JString(L"two"), removed);
		update.put(JString(L"one"), full);
		update.put(JString(L"three"), Hashtable());
		master.push(EC::ROOM_LIST_UPDATE, {{PC::GAME_LIST, table(update)}});
		master.push(EC::APP_STATS, {{PC::PEER_COUNT, integer(5)}, {PC::ROOM_COUNT, integer(2)}, {PC::VALUE227, integer(1)}});
		// Two names but one peer count: what the arrays lack reads as 0 in the result.
		master.push(EC::LOBBY_STATS, {{PC::LOBBY_NAME, texts({L"a", L"b"})}, {PC::PEER_COUNT, ints({3})}});
		ASSERT_TRUE(pump([&] { return seen("onLobbyStatsUpdate [{name=a, type=0, peerCount=3, roomCount=0}, {name=b, type=0, peerCount=0, roomCount=0}] @9"); }))
			<< testing::PrintToString(trail);
		ASSERT_EQ(client->getRoomNameList().getSize(), 2u);
		EXPECT_EQ(narrow(client->getRoomNameList()[0]), "one");
		EXPECT_EQ(narrow(client->getRoomNameList()[1]), "three");
		// One of these values came with the list and the other with the update, so an update is
		// merged into the record instead of replacing it.
		EXPECT_EQ(client->getRoomList()[0]->getPlayerCount(), 4);
		EXPECT_EQ(client->getRoomList()[0]->getMaxPlayers(), 4);
		EXPECT_EQ(client->getPeerCount(), 5);
		EXPECT_EQ(client->getRoomCount(), 2);
		EXPECT_EQ(client->getThirdCount(), 1);
	}

	TEST_F(ClientPath, AFailedConnectionFlowEndsWithItsCodeAndTheConnection)
	{
		struct Case
		{
			const char* what;
			std::function<void(Server& name, Server& master)> setUp;
			const char* result;
		};
		const std::vector<Case> cases = {
			{"bad application id", [](Server& n, Server&) { n.answer(OC::AUTHENTICATE, 32767, JString(L"invalid authentication"), {}); }, "onConnectResult 32767 invalid authentication @22"},
			{"refused on the master server", [](Server&, Server& m) { m.answer(OC::AUTHENTICATE, 32762, JString(L"server full"), {}); }, "onConnectResult 32762 server full @22"},
			// nothing to connect to: the flow must end rather than wait
			{"no master address", [](Server& n, Server&) { n.answer(OC::AUTHENTICATE, 0, JString(), {}); }, "onConnectionError 1023 @5"},
			{"no key exchange", [](Server& n, Server&) { n.udp.app.keyExchangeMode = loopback::ServerApplication::KeyExchangeMode::REFUSE; }, "onConnectResult 1049 Encryption failed to establish @22"},
		};
		// One client goes through all cases, so each failure must also leave it fit to connect
		// again.
		for(const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			trail.clear();
			// Undoes the answer the previous case replaced; the key exchange mode is no script and
			// is reset on its own.
			scriptService();
			name.udp.app.keyExchangeMode = loopback::ServerApplication::KeyExchangeMode::NORMAL;
			c.setUp(name, master);
			ASSERT_TRUE(client->connect(JString(name.address()), 0));
			ASSERT_TRUE(pump([&] { return seen("onDisconnectResult @1"); })) << testing::PrintToString(trail);
			EXPECT_EQ(trail.back(), "onDisconnectResult @1");
			// The reason comes right before the end: a refusal is reported in state 22, while the
			// absent address raises a connection error in state 5.
			EXPECT_EQ(trail.at(trail.size() - 2), c.result);
			EXPECT_FALSE(seen("onConnectResult 0  @9"));
		}
	}

	TEST_F(ClientPath, AConnectionDroppedByTheServerIsReportedAndEndsDisconnected)
	{
		connectToLobby();
		master.udp.disconnectClient(1);
		ASSERT_TRUE(pump([&] { return seen("onDisconnectResult @1"); })) << testing::PrintToString(trail);
		const std::vector<std::string> tail = trailFrom("onConnectionError");
		ASSERT_EQ(tail.size(), 2u) << testing::PrintToString(trail);
		EXPECT_EQ(tail[1], "onDisconnectResult @1");

		// connecting again from the callback keeps the new connection
		connectToLobby();
		// Runs inside onConnectionError, while the client is still in the state of the dropped
		// connection.
		listener.whenConnectionFails = [&] { client->connect(JString(name.address()), 0); };
		trail.clear();
		master.udp.disconnectClient(1);
		ASSERT_TRUE(pump([&] { return seen("onConnectResult 0  @9"); })) << testing::PrintToString(trail);
		// Finishing the old connection must neither report an end nor close the one just opened.
		EXPECT_FALSE(seen("onDisconnectResult @1"));
		EXPECT_EQ(trail.front(), "onConnectionError 1043 @9");
	}

	TEST_F(ClientPath, AnAuthenticationStepWaitsForTheOwnersAnswer)
	{
		Common::Dictionary<JString, Object> step;
		step.put(JString(L"challenge"), ValueObject<int>(7));
		// The first authentication is answered with a step to solve, a later one with the master
		// server's address. The script refers to locals of this test and may not run after it.
		int asked = 0;
		name.scripts[OC::AUTHENTICATE] = [&](Server& server, const Request& request) {
			if(asked++ == 0)
				return std::vector<Bytes>{server.response(request.code, 0, JString(), {{PC::DATA, ValueObject<Common::Dictionary<JString, Object>>(step)}})};
			return std::vector<Bytes>{server.response(request.code, 0, JString(), {{PC::ADDRESS, text(master.address().cstr())}})};
		};
		ASSERT_TRUE(client->connect(JString(name.address()), 0));
		ASSERT_TRUE(pump([&] { return seen("onAuthenticationStep @7"); }));
		idle(5);
		EXPECT_EQ(client->getState(), CS::WaitingForAuthenticationStep);
		ASSERT_TRUE(client->continueAuthentication(LB::AuthenticationInfo(0, JString(L"answer=7"))));
		EXPECT_EQ(client->getState(), CS::ConnectedToNameServer);
		ASSERT_TRUE(pump([&] { return seen("onConnectResult 0  @9"); }));
		const Request again = name.received(OC::AUTHENTICATE).at(1);
		EXPECT_EQ(narrow(ValueObject<JString>(again.at(PC::CLIENT_AUTHENTICATION_PARAMETERS)).getDataCopy()), "answer=7");
		// The region chosen at the start is sent again, so the owner need not select it twice.
		EXPECT_EQ(narrow(ValueObject<JString>(again.at(PC::REGION)).getDataCopy()), "eu");
	}

	TEST_F(ClientPath, TheLobbyIsLeftAndJoinedOnTheOwnersCallsAndCountsAreAskedFor)
	{
		connectToLobby();
		master.answer(OC::LEAVE_LOBBY, 0, JString(), {});
		ASSERT_TRUE(client->opLeaveLobby());
		// Leaving the lobby keeps the client on the master server: state 8, from which the lobby
		// can be joined again.
		ASSERT_TRUE(pump([&] { return seen("onLeaveLobbyResult @8"); }));
		ASSERT_TRUE(client->opJoinLobby());
		ASSERT_TRUE(pump([&] { return seen("onJoinLobbyResult @9"); }));
		// Joining by hand reports onJoinLobbyResult and not a second connect result.
		EXPECT_EQ(count("onConnectResult 0  @9"), 1);

		// without names in the answer the counts belong to the lobbies asked for, index for index
		master.answer(OC::LOBBY_STATS, 0, JString(), {{PC::PEER_COUNT, ints({4, 2})}, {PC::ROOM_COUNT, ints({1})}});
		JVector<LB::LobbyStatsRequest> lobbies;
		// Without a type the request comes back as type 1. "main" takes index 0 of both arrays,
		// while "side" finds no second room count and gets 0.
		lobbies.addElement(LB::LobbyStatsRequest(JString(L"main")));
		lobbies.addElement(LB::LobbyStatsRequest(JString(L"side"), 2));
		ASSERT_TRUE(client->opLobbyStats(lobbies));
		ASSERT_TRUE(pump([&] { return seen("onLobbyStatsResult [{name=main, type=1, peerCount=4, roomCount=1}, {name=side, type=2, peerCount=2, roomCount=0}] @9"); }))
			<< testing::PrintToString(trail);

		// A failed call still hands on the path and the function's own return code 3 beside the
		// error 5.
		master.answer(OC::RPC, 5, JString(L"no such function"), {{PC::RPC_CALL_PATH, text(L"score")}, {PC::RPC_CALL_RET_CODE, integer(3)}});
		ASSERT_TRUE(client->callServerFunction(JString(L"score"), integer(1)));
		ASSERT_TRUE(pump([&] { return seen("onServerFunctionResult 5 score 3 @9"); }));
		EXPECT_TRUE(listener.logged("WebRpc failed with errorcode 5: no such function."));
	}

	TEST(ClientConnect, AnAddressWithoutAPortGetsTheServerTypesDefaultPort)
	{
		struct Case
		{
			const wchar_t* address;
			nByte protocol;
			nByte serverType;
			const char* expected;
		};
		// The protocol decides between the pairs 5058/5055 and 4533/4530, the server type between
		// the two of a pair. A port given in the address stays.
		const Case cases[] = {
			{L"127.0.0.1", 0, 0, "127.0.0.1:5058"},
			{L"127.0.0.1", 0, 1, "127.0.0.1:5055"},
			{L"127.0.0.1", 1, 0, "127.0.0.1:4533"},
			{L"127.0.0.1", 1, 1, "127.0.0.1:4530"},
			{L"127.0.0.1:40001", 0, 0, "127.0.0.1:40001"},
			{L"127.0.0.1:40002", 1, 1, "127.0.0.1:40002"},
		};
		for(const Case& c : cases)
		{
			SCOPED_TRACE(c.expected);
			std::vector<std::string> trail;
			RecordingListener listener(trail);
			LB::Client client(listener, JString(APP_ID), JString(), JString(), c.protocol, LB::AuthenticationInfo(), true, false);
			// Nothing pumps this client: what is checked is set within connect().
			client.connect(JString(c.address), c.serverType);
			EXPECT_EQ(narrow(client.getPeer().getPeerBase().getServerAddress()), c.expected);
			EXPECT_EQ(client.getState(), c.serverType ? CS::ConnectingToMasterServer : CS::ConnectingToNameServer);
			// Kept as given, without the added port, and empty when the client starts at a name
			// server.
			EXPECT_EQ(narrow(client.getMasterServerAddress()), c.serverType ? narrow(JString(c.address)) : "");
			client.disconnect();
		}
	}

	TEST(ClientConnect, TheDefaultNameServerIsASettingOfTheProcess)
	{
		EXPECT_EQ(narrow(LB::Client::getDefaultNameServerAddress()), "127.0.0.1");
		LB::Client::setDefaultNameServerAddress(JString(L"10.0.0.5"));
		EXPECT_EQ(narrow(LB::Client::getDefaultNameServerAddress()), "10.0.0.5");
		// Put back because the setting outlives this test and is shared by the whole process; the
		// first check relies on the same value.
		LB::Client::setDefaultNameServerAddress(JString(L"127.0.0.1"));
	}
}
