/*
 * Carries one lobby's name, type and two counts as plain values, set by the constructor and read
 * through getters.
 */
#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/TypeCode.h"
#include "realtime/loadbalancing/src/Codes.h"

namespace Realtime::LoadBalancing
{
	// The counts of one lobby as the service reported them.
	class LobbyStatsResponse : public Common::Base
	{
	public:
		// With no arguments the entry has an empty name, the default type and zero for both
		// counts.
		explicit LobbyStatsResponse(const Common::JString& name = Common::JString(), Common::nByte type = LOBBY_TYPE_DEFAULT, int peerCount = 0, int roomCount = 0);
		~LobbyStatsResponse(void) override;

		// The reference points into this object, so it must not outlive it.
		const Common::JString& getName(void) const { return name; }
		Common::nByte getType(void) const { return type; }
		int getPeerCount(void) const { return peerCount; }
		int getRoomCount(void) const { return roomCount; }

		// "{name=N, type=T, peerCount=P, roomCount=R}"
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::JString name;
		Common::nByte type;
		int peerCount;
		int roomCount;
	};
}
