#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"

namespace Realtime::LoadBalancing
{
	// An entry of the lobby's room list, as the service last described it.
	class Room : public Common::Base
	{
	public:
		Room(const Common::JString& name, const Common::Hashtable& properties);
		Room(const Room& toCopy);
		~Room(void) override;

		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;
		virtual Room& operator=(const Room& toCopy);
		virtual Common::nByte getPlayerCount(void) const;
		// name "={" payload "}"
		virtual Common::JString fullText(bool withTypes = false, bool withCustomProperties = false) const;
		virtual bool isMutable(void) const;
		virtual Room& assign(const Room& toCopy);
		// the one way the service's property tables enter the record
		virtual void mergeProperties(const Common::Hashtable& properties);
		virtual Common::JString payloadText(bool withTypes = false, bool withCustomProperties = false) const;

		const Common::JString& getName(void) const { return name; }
		Common::nByte getMaxPlayers(void) const { return maxPlayers; }
		bool isOpen(void) const { return open; }
		const Common::Hashtable& getCustomProperties(void) const { return customProperties; }

	protected:
		// the Room steps of merging, without the custom entries
		void mergeRoomKeys(const Common::Hashtable& properties);

		Common::JString name;
		Common::nByte playerCount;
		Common::nByte maxPlayers;
		bool open;
		Common::Hashtable customProperties;
	};
}
