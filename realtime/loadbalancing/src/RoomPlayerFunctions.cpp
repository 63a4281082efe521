/*
 * Applies player changes to a room and filters property tables. The player functions look a player
 * up by number and then change it through its own virtual methods, or leave adding and removing to
 * the room. The two table filters build new tables and leave their input as it was.
 */
#include "realtime/loadbalancing/src/RoomPlayerFunctions.h"

#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/Player.h"

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;

	void setRoomLocalPlayerAndAdd(MutableRoom& room, Player* localPlayer)
	{
		if(!localPlayer)
			return;
		room.setLocalPlayer(localPlayer);
		room.addPlayer(localPlayer);
	}

	void addOrUpdateRoomPlayer(MutableRoom& room, int number, const Hashtable& properties)
	{
		Player* player = room.findPlayer(number);
		if(!player)
		{
			room.addPlayer(room.createPlayer(number, properties));
			return;
		}
		// Comes before the merge, so an activity entry in the table has the last word.
		player->setInactive(false);
		player->mergeProperties(properties);
	}

	bool removeRoomPlayer(MutableRoom& room, int number)
	{
		return room.removePlayer(number);
	}

	bool removeAllRoomPlayers(MutableRoom& room)
	{
		room.removeAllPlayers();
		return true;
	}

	bool setRoomPlayerInactive(MutableRoom& room, int number, bool inactive)
	{
		Player* player = room.findPlayer(number);
		if(!player)
			return false;
		player->setInactive(inactive);
		return true;
	}

	// Unlike addOrUpdateRoomPlayer, this makes no player for an unknown number and doesn't
	// reactivate a known one.
	void updateRoomPlayerProperties(MutableRoom& room, int number, const Hashtable& properties)
	{
		const Common::JVector<Player*>& players = room.getPlayers();
		for(unsigned int i = 0; i < players.getSize(); ++i)
			if(players[i]->getNumber() == number)
				players[i]->mergeProperties(properties);
	}

	Hashtable keepCustomProperties(const Hashtable& table)
	{
		Hashtable custom;
		// Keys and values are read in step: index i means the same entry in both. From {byte 1:
		// Ann, "level": 3} only "level" is kept.
		const Common::JVector<Common::Object>& keys = table.getKeys();
		for(unsigned int i = 0; i < keys.getSize(); ++i)
			if(keys[i].getType() == Common::TypeCode::STRING)
				custom.put(keys[i], table[i]);
		return custom;
	}

	Hashtable dropNullValues(const Hashtable& table)
	{
		Hashtable kept;
		const Common::JVector<Common::Object>& keys = table.getKeys();
		for(unsigned int i = 0; i < keys.getSize(); ++i)
			if(table[i].getType() != Common::TypeCode::NULL_VALUE)
				kept.put(keys[i], table[i]);
		return kept;
	}
}
