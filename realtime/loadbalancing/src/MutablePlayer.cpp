/*
 * Extends a player with a pointer to its client, so that a rename is both stored and sent. Both
 * assignment operators go through assign, which lets the base class copy its part before the
 * client pointer is considered. The client is only pointed to; nothing here deletes it.
 */
#include "realtime/loadbalancing/src/MutablePlayer.h"

#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/Client.h"
#include "realtime/loadbalancing/src/Codes.h"

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;

	MutablePlayer::MutablePlayer(int playerNumber, const Hashtable& properties, MutableRoom* playerRoom, Client* owner)
		: Player(playerNumber, properties, playerRoom)
		, client(owner)
	{
	}

	MutablePlayer::MutablePlayer(const MutablePlayer& toCopy)
		: Player(toCopy)
		, client(toCopy.client)
	{
	}

	MutablePlayer::~MutablePlayer(void)
	{
	}

	MutablePlayer& MutablePlayer::operator=(const Player& toCopy)
	{
		return assign(toCopy);
	}

	MutablePlayer& MutablePlayer::operator=(const MutablePlayer& toCopy)
	{
		return assign(toCopy);
	}

	bool MutablePlayer::isMutable(void) const
	{
		return true;
	}

	MutablePlayer& MutablePlayer::assign(const Player& toCopy)
	{
		Player::assign(toCopy);
		// The cast relies on isMutable being true only for MutablePlayer and its subclasses; a
		// source that answers false leaves the present client pointer unchanged.
		if(toCopy.isMutable())
			client = static_cast<const MutablePlayer&>(toCopy).client;
		return *this;
	}

	void MutablePlayer::setName(const JString& newName)
	{
		if(newName == name)
			return;
		name = newName;
		// outside a room the name goes with the next create or join
		if(!client)
			return;
		Hashtable properties;
		// The name is stored before this, so the table carries the new value.
		properties.put(Common::KeyObject<Common::nByte>(Properties::Player::PLAYER_NAME), Common::ValueObject<JString>(name));
		client->setPlayerProperties(number, properties);
	}
}
