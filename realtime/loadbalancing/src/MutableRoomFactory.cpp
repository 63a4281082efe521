/*
 * Allocates rooms with new and deletes them again, through one shared factory object. The
 * arguments go unchanged to the room's constructor, and a subclass that allocates differently must
 * override both create and destroy.
 */
#include "realtime/loadbalancing/src/MutableRoomFactory.h"

#include "realtime/loadbalancing/src/MutableRoom.h"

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
		static MutableRoomFactory factory;
		return factory;
	}
}
