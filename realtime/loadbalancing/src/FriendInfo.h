#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JString.h"

namespace Realtime::LoadBalancing
{
	// One entry of the friend list: online or not, and the room it is in.
	class FriendInfo : public Common::Base
	{
	public:
		explicit FriendInfo(const Common::JString& name = Common::JString(), bool online = false, const Common::JString& room = Common::JString());
		~FriendInfo(void) override;

		const Common::JString& getName(void) const { return name; }
		bool isOnline(void) const { return online; }
		const Common::JString& getRoom(void) const { return room; }
		bool isInRoom(void) const { return room.length() > 0; }

		// "{name off}", "{name on, in room R}" or "{name on, not in a room}"
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::JString name;
		bool online;
		Common::JString room;
	};
}
