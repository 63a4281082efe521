/*
 * Describes a player by number, name, custom properties and activity, with a link to a room. The
 * getters are plain inline reads, while the changing methods are virtual, so a subclass can step
 * into each change.
 */
#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"

namespace Realtime::LoadBalancing
{
	class MutableRoom;

	// A player of the room the client is in.
	class Player : public Common::Base
	{
	public:
		Player(int number, const Common::Hashtable& properties, MutableRoom* room = nullptr);
		Player(const Player& toCopy);
		~Player(void) override;

		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;
		virtual Player& operator=(const Player& toCopy);
		// number "={" payload "}"
		virtual Common::JString fullText(bool withTypes = false, bool withCustomProperties = false) const;
		virtual bool isMutable(void) const;
		virtual Player& assign(const Player& toCopy);
		virtual void setInactive(bool inactive);
		// Merges rather than replaces: what the table doesn't mention keeps its present value.
		virtual void mergeProperties(const Common::Hashtable& properties);
		virtual Common::JString payloadText(bool withTypes = false, bool withCustomProperties = false) const;

		int getNumber(void) const { return number; }
		const Common::JString& getName(void) const { return name; }
		const Common::Hashtable& getCustomProperties(void) const { return customProperties; }
		bool isInactive(void) const { return inactive; }
		MutableRoom* getRoom(void) const { return room; }

	protected:
		int number;
		Common::JString name;
		Common::Hashtable customProperties;
		// Not owned: the destructor leaves it alone, and copies point to the same room. Null when
		// the constructor was given none.
		MutableRoom* room;
		bool inactive;
	};
}
