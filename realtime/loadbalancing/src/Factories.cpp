/*
 * Allocates and deletes rooms and local players behind two process-wide factory singletons. An
 * object obtained from create comes from new and belongs back in destroy of the same factory, so a
 * subclass that changes how one allocates must change the other to match.
 */
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutablePlayerFactory.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/MutableRoomFactory.h"

namespace Realtime::LoadBalancing
{
	MutableRoomFactory::~MutableRoomFactory(void)
	{
	}

	MutableRoom* MutableRoomFactory::create(const Common::JString& name, const Common::Hashtable& properties, Client* client,
		const Common::JVector<Common::JString>& lobbyPropertyNames, int value235, int value236)
	{
		return new MutableRoom(name, properties, client, lobbyPropertyNames, value235, value236);
	}

	void MutableRoomFactory::destroy(const MutableRoom* room)
	{
		delete room;
	}

	MutableRoomFactory& MutableRoomFactory::instance(void)
	{
		// A function-local static is initialised once, even when several threads make the first
		// call together.
		static MutableRoomFactory factory;
		return factory;
	}

	MutablePlayerFactory::~MutablePlayerFactory(void)
	{
	}

	MutablePlayer* MutablePlayerFactory::create(int number, const Common::Hashtable& properties, MutableRoom* room, Client* client)
	{
		return new MutablePlayer(number, properties, room, client);
	}

	void MutablePlayerFactory::destroy(const MutablePlayer* player)
	{
		// Deleting through a const pointer is legal, and the virtual destructor also covers
		// subclasses of MutablePlayer.
		delete player;
	}

	MutablePlayerFactory& MutablePlayerFactory::instance(void)
	{
		static MutablePlayerFactory factory;
		return factory;
	}
}
