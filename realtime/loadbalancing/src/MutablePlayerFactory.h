#pragma once

#include "realtime/common/src/Hashtable.h"

namespace Realtime::LoadBalancing
{
	class Client;
	class MutablePlayer;
	class MutableRoom;

	// Makes the client's local player; a subclass may supply its own kind.
	class MutablePlayerFactory
	{
	public:
		virtual ~MutablePlayerFactory(void);
		virtual MutablePlayer* create(int number, const Common::Hashtable& properties, MutableRoom* room, Client* client);
		// null is ignored
		virtual void destroy(const MutablePlayer* player);

		// made on first use, destroyed at exit
		static MutablePlayerFactory& instance(void);
	};
}
