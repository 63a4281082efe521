/*
 * Keeps a room's player list, its master number and its visibility on top of the base room, and
 * sends changes of the open flag to the client. Players enter through addPlayer and leave through
 * removePlayer or removeAllPlayers, which delete them unless they are the local player. That test
 * compares addresses with the pointer given to setLocalPlayer, so the pointer has to be set before
 * a removal, an assignment or the destructor meets the local player in the list.
 */
#include "realtime/loadbalancing/src/MutableRoom.h"

#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/Client.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/Player.h"
#include "realtime/loadbalancing/src/PropertyReading.h"

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;
	using Common::JVector;
	using Common::KeyObject;
	using Common::nByte;
	using Common::ValueObject;

	MutableRoom::MutableRoom(const JString& roomName, const Hashtable& properties, Client* owner,
		const JVector<JString>& listedNames, int roomValue235, int roomValue236)
		: Room(roomName, properties)
		, client(owner)
		, visible(true)
		, players(40, 10)
		, masterPlayerNumber(0)
		, lobbyPropertyNames(listedNames)
		, localPlayerNumber(0)
		, localPlayer(nullptr)
		, value235(roomValue235)
		, value236(roomValue236)
	{
		// The table is merged again here because the base constructor runs before visible exists
		// and cannot fill it. The qualified name fixes which version runs.
		MutableRoom::mergeProperties(properties);
	}

	MutableRoom::~MutableRoom(void)
	{
		// In a destructor virtual calls stop at this class, so destroyPlayer runs as defined here
		// even for a subclass that overrides it.
		destroyRemotePlayers();
	}

	MutableRoom& MutableRoom::operator=(const Room& toCopy)
	{
		return assign(toCopy);
	}

	MutableRoom& MutableRoom::operator=(const MutableRoom& toCopy)
	{
		return assign(toCopy);
	}

	nByte MutableRoom::getPlayerCount(void) const
	{
		return static_cast<nByte>(players.getSize());
	}

	JString MutableRoom::fullText(bool withTypes, bool withCustomProperties) const
	{
		return fullText(withTypes, withCustomProperties, false);
	}

	JString MutableRoom::fullText(bool withTypes, bool withCustomProperties, bool withPlayers) const
	{
		return name + L"={" + payloadText(withTypes, withCustomProperties, withPlayers) + L"}";
	}

	bool MutableRoom::isMutable(void) const
	{
		return true;
	}

	MutableRoom& MutableRoom::assign(const Room& toCopy)
	{
		// Without this test a self-assignment would delete the very players it is about to copy.
		if(this == &toCopy)
			return *this;
		Room::assign(toCopy);
		if(!toCopy.isMutable())
			return *this;
		// Valid only because isMutable has just answered true.
		const MutableRoom& other = static_cast<const MutableRoom&>(toCopy);
		client = other.client;
		visible = other.visible;
		// Each room owns its remote players, so they are copied; the local
		// player stays the client's one object.
		destroyRemotePlayers();
		// The pointers of the deleted players are still listed until this call. Both steps come
		// before localPlayer is replaced below, because the old address tells which of the old
		// players to spare.
		players.removeAllElements();
		for(unsigned int i = 0; i < other.players.getSize(); ++i)
		{
			Player* player = other.players[i];
			if(player == other.localPlayer)
			{
				players.addElement(player);
				continue;
			}
			// Name and inactive flag are added under their byte keys, since the copy is built from
			// a single table and the custom properties alone would not carry them.
			Hashtable properties = player->getCustomProperties();
			properties.put(KeyObject<nByte>(Properties::Player::PLAYER_NAME), ValueObject<JString>(player->getName()));
			properties.put(KeyObject<nByte>(Properties::Player::IS_INACTIVE), ValueObject<bool>(player->isInactive()));
			// Going through createPlayer ties the copy to this room and lets a subclass supply its
			// own kind.
			players.addElement(createPlayer(player->getNumber(), properties));
		}
		localPlayerNumber = other.localPlayerNumber;
		localPlayer = other.localPlayer;
		masterPlayerNumber = other.masterPlayerNumber;
		lobbyPropertyNames = other.lobbyPropertyNames;
		return *this;
	}

	void MutableRoom::mergeProperties(const Hashtable& properties)
	{
		Internal::readByteKey(properties, Properties::Room::IS_VISIBLE, visible);
		Room::mergeProperties(properties);
	}

	JString MutableRoom::payloadText(bool withTypes, bool withCustomProperties) const
	{
		return payloadText(withTypes, withCustomProperties, false);
	}

	JString MutableRoom::payloadText(bool withTypes, bool withCustomProperties, bool withPlayers) const
	{
		JString out = L"masterClient: ";
		out += masterPlayerNumber;
		out += L" ";
		// The base is told to leave out custom properties, so that they appear once, further down,
		// after the visibility and the listed names.
		out += Room::payloadText(withTypes, false);
		out += L" visible: ";
		out += visible;
		if(lobbyPropertyNames.getSize())
		{
			out += L" propsListedInLobby: ";
			lobbyPropertyNames.appendText(out, withTypes);
		}
		if(withCustomProperties && customProperties.getSize())
		{
			out += L" props: ";
			customProperties.appendText(out, withTypes);
		}
		if(withPlayers && players.getSize())
		{
			out += L" players: ";
			for(unsigned int i = 0; i < players.getSize(); ++i)
			{
				if(i)
					out += L", ";
				out += players[i]->fullText(withTypes, withCustomProperties);
			}
		}
		return out;
	}

	// Counterpart of destroyPlayer: an override that allocates in another way needs a matching
	// override there.
	Player* MutableRoom::createPlayer(int number, const Hashtable& properties)
	{
		return new Player(number, properties, this);
	}

	void MutableRoom::destroyPlayer(const Player* player)
	{
		delete player;
	}

	Player* MutableRoom::findPlayer(int number) const
	{
		for(unsigned int i = 0; i < players.getSize(); ++i)
			if(players[i]->getNumber() == number)
				return players[i];
		return nullptr;
	}

	void MutableRoom::setOpen(bool isNowOpen)
	{
		if(isNowOpen == open)
			return;
		// The flag is stored before sending, and a room without a client only stores it.
		open = isNowOpen;
		if(!client)
			return;
		Hashtable properties;
		properties.put(KeyObject<nByte>(Properties::Room::IS_OPEN), ValueObject<bool>(open));
		client->setRoomProperties(properties, false);
	}

	// Takes over the player unless it is the local one. The master is the lowest number seen, with
	// 0 for none: adding 3, 2 and 5 gives 3, then 2, then still 2. A number already listed is not
	// rejected.
	void MutableRoom::addPlayer(Player* player)
	{
		if(!player)
			return;
		players.addElement(player);
		if(!masterPlayerNumber || player->getNumber() < masterPlayerNumber)
			masterPlayerNumber = player->getNumber();
	}

	bool MutableRoom::removePlayer(int number)
	{
		for(unsigned int i = 0; i < players.getSize(); ++i)
		{
			if(players[i]->getNumber() != number)
				continue;
			// The pointer is fetched first because the list slot is gone after the removal, while
			// the object must still be destroyed.
			Player* player = players[i];
			players.removeElementAt(i);
			// the local player is the client's to destroy
			if(!isLocalPlayer(player))
				destroyPlayer(player);
			if(number == masterPlayerNumber)
			{
				// Starts over from 0 and takes the lowest number left: with 2, 3 and 5 listed,
				// removing 2 makes 3 the master. An empty list leaves 0.
				masterPlayerNumber = 0;
				for(unsigned int j = 0; j < players.getSize(); ++j)
					if(!masterPlayerNumber || players[j]->getNumber() < masterPlayerNumber)
						masterPlayerNumber = players[j]->getNumber();
			}
			return true;
		}
		return false;
	}

	void MutableRoom::removeAllPlayers(void)
	{
		// Must precede the clearing, which drops the only pointers the room has to its remote
		// players.
		destroyRemotePlayers();
		players.removeAllElements();
	}

	// Only marks the player; addPlayer is still needed to list it. Null clears the mark and sets
	// the number to 0.
	void MutableRoom::setLocalPlayer(Player* player)
	{
		localPlayer = player;
		localPlayerNumber = player ? player->getNumber() : 0;
	}

	bool MutableRoom::isLocalPlayer(const Player* player) const
	{
		return player == localPlayer;
	}

	void MutableRoom::destroyRemotePlayers(void)
	{
		for(unsigned int i = 0; i < players.getSize(); ++i)
			if(!isLocalPlayer(players[i]))
				destroyPlayer(players[i]);
	}
}
