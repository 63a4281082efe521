/*
 * Pairs a lobby name with its type; both are set by the constructor and read through getters.
 */
#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/TypeCode.h"
#include "realtime/loadbalancing/src/Codes.h"

namespace Realtime::LoadBalancing
{
	// One lobby whose statistics are asked for.
	class LobbyStatsRequest : public Common::Base
	{
	public:
		// Without arguments the entry has an empty name and the default type; explicit keeps a
		// plain string from silently becoming a request.
		explicit LobbyStatsRequest(const Common::JString& name = Common::JString(), Common::nByte type = LOBBY_TYPE_DEFAULT);
		~LobbyStatsRequest(void) override;

		const Common::JString& getName(void) const { return name; }
		Common::nByte getType(void) const { return type; }

		// "{name=N, type=T}"
		Common::JString& appendText(Common::JString& out, bool withTypes = false) const override;

	private:
		Common::JString name;
		Common::nByte type;
	};
}
