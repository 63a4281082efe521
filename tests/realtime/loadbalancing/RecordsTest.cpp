/*
 * Exercises the room, player and lobby records on their own, with nullptr wherever a client would
 * go, so each result comes from local state. Property tables go in through constructors, merges
 * and the room player functions, and come back through getters or text forms. In these tables
 * nByte keys carry the built-in properties and string keys the custom ones. Much of the rest is
 * about ownership: a room destroys the remote players it made, but not the local player it was
 * handed.
 */
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/FriendInfo.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/loadbalancing/src/LobbyStatsResponse.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutablePlayerFactory.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/MutableRoomFactory.h"
#include "realtime/loadbalancing/src/Player.h"
#include "realtime/loadbalancing/src/Room.h"
#include "realtime/loadbalancing/src/RoomPlayerFunctions.h"

#include "tests/realtime/loadbalancing/Tables.h"

#include <gtest/gtest.h>

#include <memory>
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
using lbtest::byteKey;
using lbtest::str;
using lbtest::table;

namespace
{
	// Returns a std::wstring, so that EXPECT_EQ against a wide literal compares characters and a
	// failure prints both texts.
	std::wstring text(const Common::ToString& value)
	{
		return value.asText().cstr();
	}

	std::wstring text(const JString& value)
	{
		return value.cstr();
	}

	// Counts the players a room destroys, so that ownership can be checked.
	class CountingRoom : public LB::MutableRoom
	{
	public:
		CountingRoom(int* destroyed)
			: MutableRoom(L"r", Hashtable(), nullptr)
			, destroyed(destroyed)
		{
		}
		// While the base destructor runs, a virtual destroyPlayer call no longer reaches the
		// override below, so players still listed by then would go uncounted.
		~CountingRoom(void) override
		{
			// the base destructor runs after this one: let it count too
			removeAllPlayers();
		}
		// Only adds the count. The call to the base must stay, because the base version does the
		// real destroying.
		void destroyPlayer(const LB::Player* player) override
		{
			++*destroyed;
			MutableRoom::destroyPlayer(player);
		}
		// Borrowed, not owned. The counter must outlive the room, since the destructor still adds
		// to it.
		int* destroyed;
	};
}

TEST(RoomRecords, ConstructionAndMerging)
{
	const LB::MutableRoom fresh(L"a", Hashtable(), nullptr);
	EXPECT_TRUE(fresh.isOpen());
	EXPECT_EQ(0, fresh.getMaxPlayers());
	EXPECT_TRUE(fresh.isVisible());
	EXPECT_EQ(0u, fresh.getCustomProperties().getSize());
	EXPECT_EQ(0, fresh.getMasterPlayerNumber());

	// In a plain Room the player count is just the number sent under key 252, here 2. A mutable
	// room counts the players in its own list instead.
	LB::Room room(L"a", table({{byteKey(255), ValueObject<nByte>(4)}, {byteKey(252), ValueObject<nByte>(2)}}));
	EXPECT_EQ(4, room.getMaxPlayers());
	EXPECT_EQ(2, room.getPlayerCount());

	// A merge changes only the keys it is given: 253 closes the room, and "color" joins the custom
	// properties.
	room.mergeProperties(table({{byteKey(253), ValueObject<bool>(false)}, {str(L"color"), str(L"red")}}));
	EXPECT_FALSE(room.isOpen());
	EXPECT_EQ(L"{\"color\"=\"red\"}", text(room.getCustomProperties()));

	// a null value deletes; byte keys never become custom properties
	room.mergeProperties(table({{str(L"color"), Object()}, {byteKey(1), str(L"x")}}));
	EXPECT_EQ(0u, room.getCustomProperties().getSize());

	// a value of another type reads as 0 or false
	room.mergeProperties(table({{byteKey(255), ValueObject<int>(9)}, {byteKey(253), ValueObject<int>(1)}}));
	EXPECT_EQ(0, room.getMaxPlayers());
	EXPECT_FALSE(room.isOpen());

	// the mutable room also reads visibility, from its constructor on
	LB::MutableRoom hidden(L"h", table({{byteKey(254), ValueObject<bool>(false)}, {byteKey(253), ValueObject<bool>(false)}}), nullptr);
	EXPECT_FALSE(hidden.isVisible());
	EXPECT_FALSE(hidden.isOpen());
	hidden.mergeProperties(table({{byteKey(254), ValueObject<bool>(true)}}));
	EXPECT_TRUE(hidden.isVisible());
}

TEST(RoomRecords, PlayerMerging)
{
	LB::Player player(2, table({{byteKey(255), str(L"ann")}, {str(L"team"), ValueObject<int>(1)}}));
	EXPECT_EQ(L"ann", text(player.getName()));
	EXPECT_FALSE(player.isInactive());
	// One merge with three effects: 254 marks the player inactive, the int under 255 empties the
	// name, and the null removes "team".
	player.mergeProperties(table({{byteKey(254), ValueObject<bool>(true)}, {byteKey(255), ValueObject<int>(3)}, {str(L"team"), Object()}}));
	EXPECT_TRUE(player.isInactive());
	EXPECT_EQ(L"", text(player.getName())) << "a name that is not a string reads as empty";
	EXPECT_EQ(0u, player.getCustomProperties().getSize());
}

TEST(RoomRecords, MasterNumberFollowsTheLowestPlayer)
{
	LB::MutableRoom room(L"r", Hashtable(), nullptr);
	// The numbers are added out of order, so neither the first (5) nor the last (7) added is the
	// expected master, 3.
	for(int number : {5, 3, 7})
		LB::addOrUpdateRoomPlayer(room, number, Hashtable());
	EXPECT_EQ(3, room.getMasterPlayerNumber());
	EXPECT_EQ(3, room.getPlayerCount());
	// With 3 gone, 5 is the lowest of {5, 7} and takes over. A second removal of 3 finds nobody
	// and returns false.
	EXPECT_TRUE(LB::removeRoomPlayer(room, 3));
	EXPECT_EQ(5, room.getMasterPlayerNumber());
	EXPECT_FALSE(LB::removeRoomPlayer(room, 3));
	// Removing a player who is not the master leaves the master number as it was.
	EXPECT_TRUE(LB::removeRoomPlayer(room, 7));
	EXPECT_EQ(5, room.getMasterPlayerNumber());
	// When the last player leaves, the master number falls back to 0, the value a fresh room has.
	EXPECT_TRUE(LB::removeRoomPlayer(room, 5));
	EXPECT_EQ(0, room.getMasterPlayerNumber());
	EXPECT_EQ(0, room.getPlayerCount());
}

TEST(RoomRecords, KnownPlayersAreUpdatedNotDuplicated)
{
	LB::MutableRoom room(L"r", Hashtable(), nullptr);
	LB::addOrUpdateRoomPlayer(room, 2, table({{byteKey(255), str(L"bob")}}));
	// The result tells whether the number was found: true for 2, false for 9, which is not in the
	// room.
	EXPECT_TRUE(LB::setRoomPlayerInactive(room, 2, true));
	EXPECT_FALSE(LB::setRoomPlayerInactive(room, 9, true));
	// ASSERT stops the test here, because the lines below dereference the pointer.
	ASSERT_NE(nullptr, room.findPlayer(2));
	EXPECT_TRUE(room.findPlayer(2)->isInactive());

	// coming back: active again, merged, still one player
	LB::addOrUpdateRoomPlayer(room, 2, table({{str(L"k"), ValueObject<int>(1)}}));
	EXPECT_EQ(1, room.getPlayerCount());
	EXPECT_FALSE(room.findPlayer(2)->isInactive());
	// The name survives because the second table has no key 255.
	EXPECT_EQ(L"bob", text(room.findPlayer(2)->getName()));

	// Works like any other merge: 255 replaces the name, and the null takes "k" out again.
	LB::updateRoomPlayerProperties(room, 2, table({{byteKey(255), str(L"rob")}, {str(L"k"), Object()}}));
	EXPECT_EQ(L"rob", text(room.findPlayer(2)->getName()));
	EXPECT_EQ(0u, room.findPlayer(2)->getCustomProperties().getSize());
	EXPECT_EQ(&room, room.findPlayer(2)->getRoom());
}

TEST(RoomRecords, TheLocalPlayerIsNeverDestroyedByTheRoom)
{
	int destroyed = 0;
	// Lives on the stack, so the room must never hand it to destroyPlayer. It is declared before
	// the room and therefore outlives it.
	LB::MutablePlayer local(1, Hashtable(), nullptr, nullptr);
	{
		CountingRoom room(&destroyed);
		LB::setRoomLocalPlayerAndAdd(room, &local);
		LB::addOrUpdateRoomPlayer(room, 2, Hashtable());
		LB::addOrUpdateRoomPlayer(room, 3, Hashtable());
		EXPECT_EQ(1, room.getLocalPlayerNumber());
		EXPECT_EQ(1, room.getMasterPlayerNumber());

		// removing the local player takes it out of the list only
		EXPECT_TRUE(LB::removeRoomPlayer(room, 1));
		EXPECT_EQ(0, destroyed);
		// Players 2 and 3 remain, so the lowest number is now 2.
		EXPECT_EQ(2, room.getMasterPlayerNumber());
		// Puts the local player back, so that removing everyone meets both kinds: of 1, 2 and 3
		// only the last two are destroyed.
		LB::setRoomLocalPlayerAndAdd(room, &local);

		EXPECT_TRUE(LB::removeAllRoomPlayers(room));
		EXPECT_EQ(2, destroyed);
		EXPECT_EQ(0, room.getPlayerCount());

		// Refills the room, so that its destructor has a local and a remote player to deal with.
		// Only player 4 adds to the count, 2 + 1 = 3.
		LB::setRoomLocalPlayerAndAdd(room, &local);
		LB::addOrUpdateRoomPlayer(room, 4, Hashtable());
	}
	EXPECT_EQ(3, destroyed) << "the room's end destroys its remote players only";
	EXPECT_EQ(1, local.getNumber());

	// the client may end its player first: the room's end must not read it
	auto room = std::make_unique<CountingRoom>(&destroyed);
	auto early = std::make_unique<LB::MutablePlayer>(1, Hashtable(), room.get(), nullptr);
	LB::setRoomLocalPlayerAndAdd(*room, early.get());
	LB::addOrUpdateRoomPlayer(*room, 2, Hashtable());
	// The local player ends while the room still exists. Resetting the room then destroys player 2
	// alone, which takes the total from 3 to 4.
	early.reset();
	room.reset();
	EXPECT_EQ(4, destroyed);
}

TEST(RoomRecords, AssignedRoomsOwnTheirOwnPlayers)
{
	// Both rooms point to this same object, so it has to outlive them.
	LB::MutablePlayer local(1, Hashtable(), nullptr, nullptr);
	auto source = std::make_unique<LB::MutableRoom>(L"src", table({{byteKey(254), ValueObject<bool>(false)}, {str(L"m"), ValueObject<int>(1)}}), nullptr);
	LB::setRoomLocalPlayerAndAdd(*source, &local);
	LB::addOrUpdateRoomPlayer(*source, 2, table({{byteKey(255), str(L"bob")}, {str(L"c"), ValueObject<int>(7)}}));
	LB::setRoomPlayerInactive(*source, 2, true);

	LB::MutableRoom copy(L"other", Hashtable(), nullptr);
	// Player 9 is there to show that assignment drops the players the target had before.
	LB::addOrUpdateRoomPlayer(copy, 9, Hashtable());
	copy = *source;
	// Ends the source before the checks, so a remote player merely shared with it would be gone by
	// the time it is read.
	source.reset();

	// the copy outlives the source: its remote player is its own
	EXPECT_EQ(L"src", text(copy.getName()));
	EXPECT_FALSE(copy.isVisible());
	EXPECT_EQ(1, copy.getMasterPlayerNumber());
	ASSERT_EQ(2, copy.getPlayerCount());
	// The local player is shared by pointer, whereas remote players are made anew for the copy.
	EXPECT_EQ(&local, copy.findPlayer(1));
	const LB::Player* bob = copy.findPlayer(2);
	ASSERT_NE(nullptr, bob);
	EXPECT_EQ(L"bob", text(bob->getName()));
	EXPECT_TRUE(bob->isInactive());
	// The new player must point to the room that holds it now, not to the source, which no longer
	// exists.
	EXPECT_EQ(&copy, bob->getRoom());
	EXPECT_EQ(L"{\"c\"=7}", text(bob->getCustomProperties()));
	EXPECT_EQ(nullptr, copy.findPlayer(9));

	// a plain room only gives its Room part
	LB::Room plain(L"plain", table({{byteKey(255), ValueObject<nByte>(3)}}));
	copy = plain;
	EXPECT_EQ(L"plain", text(copy.getName()));
	EXPECT_EQ(3, copy.getMaxPlayers());
	EXPECT_EQ(2, copy.getPlayerCount());
}

TEST(RoomRecords, SettersWithoutAClientOnlyStore)
{
	// With nullptr as the client, a setter has nobody to tell and just changes the stored value.
	LB::MutableRoom room(L"r", Hashtable(), nullptr);
	room.setOpen(false);
	EXPECT_FALSE(room.isOpen());
	LB::MutablePlayer player(-1, Hashtable(), nullptr, nullptr);
	player.setName(L"ann");
	EXPECT_EQ(L"ann", text(player.getName()));
}

TEST(RoomRecords, TextForms)
{
	LB::Room room(L"r1", table({{byteKey(255), ValueObject<nByte>(4)}, {str(L"map"), str(L"dunes")}}));
	EXPECT_EQ(L"r1={r1 pl: 0 max: 4 open: true}", text(room));
	// The second flag adds the custom properties, which the short form above leaves out.
	EXPECT_EQ(L"r1={r1 pl: 0 max: 4 open: true props:{\"map\"=\"dunes\"}}", text(room.fullText(false, true)));

	JVector<JString> listed;
	listed.addElement(L"map");
	LB::MutableRoom mutableRoom(L"r2", table({{str(L"map"), str(L"dunes")}}), nullptr, listed);
	LB::addOrUpdateRoomPlayer(mutableRoom, 2, table({{byteKey(255), str(L"bob")}, {str(L"t"), ValueObject<int>(1)}}));
	// Player 2 is alone in the room and so is its master. The listed property names appear even in
	// the short form.
	EXPECT_EQ(L"r2={masterClient: 2 r2 pl: 1 max: 0 open: true visible: true propsListedInLobby: [\"map\"]}", text(mutableRoom));
	EXPECT_EQ(L"r2={masterClient: 2 r2 pl: 1 max: 0 open: true visible: true propsListedInLobby: [\"map\"] props: {\"map\"=\"dunes\"}"
		L" players: 2={num: 2 name: bob props: {\"t\"=1}}}", text(mutableRoom.fullText(false, true, true)));

	const LB::Player player(3, table({{byteKey(255), str(L"cy")}}));
	// With no custom properties the props part is left out altogether.
	EXPECT_EQ(L"3={num: 3 name: cy}", text(player));

	struct Case { LB::FriendInfo info; const wchar_t* expected; };
	const Case friends[] = {
		{LB::FriendInfo(L"ann", true, L""), L"{ann on, not in a room}"},
		{LB::FriendInfo(L"bob", false, L""), L"{bob off}"},
		{LB::FriendInfo(L"cy", true, L"castle"), L"{cy on, in room castle}"},
	};
	for(const Case& c : friends)
		EXPECT_EQ(c.expected, text(c.info));
	// Both friends are online, so the room name decides: "castle" gives true, an empty name false.
	EXPECT_TRUE(friends[2].info.isInRoom());
	EXPECT_FALSE(friends[0].info.isInRoom());

	EXPECT_EQ(L"{name=main, type=1}", text(LB::LobbyStatsRequest(L"main", 1)));
	EXPECT_EQ(L"{name=sql, type=2, peerCount=5, roomCount=3}", text(LB::LobbyStatsResponse(L"sql", 2, 5, 3)));
}

TEST(RoomRecords, TableFunctionsAndFactories)
{
	// Four entries of different kinds: a byte key, a null value, a plain string key and an int
	// key. Keeping custom properties leaves the two string keys, null included. Dropping nulls
	// removes only "a", 4 - 1 = 3.
	const Hashtable mixed = table({{byteKey(255), str(L"x")}, {str(L"a"), Object()}, {str(L"b"), ValueObject<int>(2)}, {ValueObject<int>(3), str(L"y")}});
	EXPECT_EQ(L"{\"a\"=NULL, \"b\"=2}", text(LB::keepCustomProperties(mixed)));
	EXPECT_EQ(3u, LB::dropNullValues(mixed).getSize());

	LB::MutableRoomFactory& rooms = LB::MutableRoomFactory::instance();
	EXPECT_EQ(&rooms, &LB::MutableRoomFactory::instance());
	// The last two arguments come back unchanged through getValue235 and getValue236.
	LB::MutableRoom* room = rooms.create(L"r", table({{byteKey(253), ValueObject<bool>(false)}}), nullptr, JVector<JString>(), 5, 6);
	ASSERT_NE(nullptr, room);
	EXPECT_FALSE(room->isOpen());
	EXPECT_EQ(5, room->getValue235());
	EXPECT_EQ(6, room->getValue236());
	LB::MutablePlayer* player = LB::MutablePlayerFactory::instance().create(-1, table({{byteKey(255), str(L"me")}}), room, nullptr);
	ASSERT_NE(nullptr, player);
	EXPECT_TRUE(player->isMutable());
	EXPECT_EQ(room, player->getRoom());
	EXPECT_EQ(L"me", text(player->getName()));
	// The player goes first because it points to the room.
	LB::MutablePlayerFactory::instance().destroy(player);
	rooms.destroy(room);
	// Both factories must accept null and do nothing.
	rooms.destroy(nullptr);
	LB::MutablePlayerFactory::instance().destroy(nullptr);
}
