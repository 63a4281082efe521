/*
 * Keeps what a property table says about a room: player count, limit, open flag and custom
 * properties. mergeProperties handles the constructor's table and later ones alike, first the byte
 * keys through mergeRoomKeys, then the string keys. Assignment goes through the virtual assign,
 * and appendText builds on fullText and payloadText.
 */
#include "realtime/loadbalancing/src/Room.h"

#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/PropertyReading.h"

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;

	Room::Room(const JString& roomName, const Hashtable& properties)
		: name(roomName)
		, playerCount(0)
		, maxPlayers(0)
		, open(true)
	{
		// The initial values must be in place by now: a table that doesn't name the open flag
		// leaves the room open, and missing counts stay 0.
		Room::mergeProperties(properties);
	}

	Room::Room(const Room& toCopy)
		: Base(toCopy)
		, name(toCopy.name)
		, playerCount(toCopy.playerCount)
		, maxPlayers(toCopy.maxPlayers)
		, open(toCopy.open)
		, customProperties(toCopy.customProperties)
	{
	}

	Room::~Room(void)
	{
	}

	JString& Room::appendText(JString& out, bool withTypes) const
	{
		return out += fullText(withTypes, false);
	}

	Room& Room::operator=(const Room& toCopy)
	{
		return assign(toCopy);
	}

	Common::nByte Room::getPlayerCount(void) const
	{
		return playerCount;
	}

	JString Room::fullText(bool withTypes, bool withCustomProperties) const
	{
		return name + L"={" + payloadText(withTypes, withCustomProperties) + L"}";
	}

	bool Room::isMutable(void) const
	{
		return false;
	}

	Room& Room::assign(const Room& toCopy)
	{
		if(this == &toCopy)
			return *this;
		name = toCopy.name;
		playerCount = toCopy.playerCount;
		maxPlayers = toCopy.maxPlayers;
		open = toCopy.open;
		customProperties = toCopy.customProperties;
		return *this;
	}

	void Room::mergeProperties(const Hashtable& properties)
	{
		mergeRoomKeys(properties);
		// Properties {a=1, b=2} updated with {b=null, c=3} become {a=1, c=3}: a is kept, b
		// deleted, c added.
		Internal::mergeCustomProperties(customProperties, properties);
	}

	void Room::mergeRoomKeys(const Hashtable& properties)
	{
		Internal::readByteKey(properties, Properties::Room::MAX_PLAYERS, maxPlayers);
		Internal::readByteKey(properties, Properties::Room::IS_OPEN, open);
		Internal::readByteKey(properties, Properties::Room::PLAYER_COUNT, playerCount);
	}

	JString Room::payloadText(bool withTypes, bool withCustomProperties) const
	{
		JString out = name;
		out += L" pl: ";
		// Asks the virtual getter, not the field, so a subclass that counts differently shows its
		// own number.
		out += getPlayerCount();
		out += L" max: ";
		out += maxPlayers;
		out += L" open: ";
		out += open;
		if(withCustomProperties && customProperties.getSize())
		{
			out += L" props:";
			customProperties.appendText(out, withTypes);
		}
		return out;
	}
}
