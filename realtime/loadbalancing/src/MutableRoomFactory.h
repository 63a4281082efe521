#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"

namespace Realtime::LoadBalancing
{
	class Client;
	class MutableRoom;

	// Makes the client's current room; a subclass may supply its own kind.
	class MutableRoomFactory
	{
	public:
		virtual ~MutableRoomFactory(void);
		virtual MutableRoom* create(const Common::JString& name, const Common::Hashtable& properties, Client* client, const Common::JVector<Common::JString>& lobbyPropertyNames, int value235, int value236);
		// null is ignored
		virtual void destroy(const MutableRoom* room);

		// made on first use, destroyed at exit
		static MutableRoomFactory& instance(void);
	};
}
