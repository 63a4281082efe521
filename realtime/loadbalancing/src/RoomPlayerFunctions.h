#pragma once

#include "realtime/common/src/Hashtable.h"

namespace Realtime::LoadBalancing
{
	class MutableRoom;
	class Player;

	// The client's changes to its current room's players.
	void setRoomLocalPlayerAndAdd(MutableRoom& room, Player* localPlayer);
	// a new number makes a player; a known one becomes active and merges
	void addOrUpdateRoomPlayer(MutableRoom& room, int number, const Common::Hashtable& properties);
	// whether a player was removed
	bool removeRoomPlayer(MutableRoom& room, int number);
	bool removeAllRoomPlayers(MutableRoom& room);
	// whether a player of that number was found
	bool setRoomPlayerInactive(MutableRoom& room, int number, bool inactive);
	void updateRoomPlayerProperties(MutableRoom& room, int number, const Common::Hashtable& properties);

	// The entries whose key is a string: the custom properties.
	Common::Hashtable keepCustomProperties(const Common::Hashtable& table);
	// The entries whose value is not null.
	Common::Hashtable dropNullValues(const Common::Hashtable& table);
}
