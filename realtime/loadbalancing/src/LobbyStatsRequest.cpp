/*
 * Stores a lobby's name and type as given and appends both to a caller's string, which it returns
 * so that calls can be chained.
 */
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"

namespace Realtime::LoadBalancing
{
	using Common::JString;
	using Common::nByte;

	LobbyStatsRequest::LobbyStatsRequest(const JString& lobbyName, nByte lobbyType)
		: name(lobbyName)
		, type(lobbyType)
	{
	}

	LobbyStatsRequest::~LobbyStatsRequest(void)
	{
	}

	JString& LobbyStatsRequest::appendText(JString& out, bool) const
	{
		out += L"{name=";
		out += name;
		out += L", type=";
		out += type;
		return out += L"}";
	}
}
