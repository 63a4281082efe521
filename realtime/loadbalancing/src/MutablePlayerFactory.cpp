/*
 * Allocates the local player with new and deletes it again, through one shared factory object. The
 * two virtual methods form a pair: a subclass that allocates differently must override both.
 */
#include "realtime/loadbalancing/src/MutablePlayerFactory.h"

#include "realtime/loadbalancing/src/MutablePlayer.h"

namespace Realtime::LoadBalancing
{
	MutablePlayerFactory::~MutablePlayerFactory(void)
	{
	}

	MutablePlayer* MutablePlayerFactory::create(int number, const Common::Hashtable& properties, MutableRoom* room, Client* client)
	{
		return new MutablePlayer(number, properties, room, client);
	}

	void MutablePlayerFactory::destroy(const MutablePlayer* player)
	{
		delete player;
	}

	MutablePlayerFactory& MutablePlayerFactory::instance(void)
	{
		static MutablePlayerFactory factory;
		return factory;
	}
}
