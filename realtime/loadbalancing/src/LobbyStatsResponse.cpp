/*
 * Keeps the name, type, peer count and room count handed to the constructor and appends them to a
 * string in that order.
 */
#include "realtime/loadbalancing/src/LobbyStatsResponse.h"

namespace Realtime::LoadBalancing
{
	using Common::JString;
	using Common::nByte;

	LobbyStatsResponse::LobbyStatsResponse(const JString& lobbyName, nByte lobbyType, int lobbyPeerCount, int lobbyRoomCount)
		: name(lobbyName)
		, type(lobbyType)
		, peerCount(lobbyPeerCount)
		, roomCount(lobbyRoomCount)
	{
	}

	LobbyStatsResponse::~LobbyStatsResponse(void)
	{
	}

	JString& LobbyStatsResponse::appendText(JString& out, bool) const
	{
		out += L"{name=";
		out += name;
		out += L", type=";
		out += type;
		out += L", peerCount=";
		out += peerCount;
		out += L", roomCount=";
		out += roomCount;
		// Returns the caller's own string, so that calls can be chained.
		return out += L"}";
	}
}
