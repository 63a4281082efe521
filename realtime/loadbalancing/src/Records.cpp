/*
 * Holds the constructors and text forms of small value records: authentication data, a friend's
 * status, and the request and response of lobby statistics. The constructors store their arguments
 * unchecked, so any rule about empty names or valid types is the caller's to keep.
 */
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/FriendInfo.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/loadbalancing/src/LobbyStatsResponse.h"

namespace Realtime::LoadBalancing
{
	using Common::JString;
	using Common::nByte;

	AuthenticationInfo::AuthenticationInfo(nByte authenticationType, const JString& authenticationParameters, const Common::JVector<nByte>& authenticationData)
		: type(authenticationType)
		, parameters(authenticationParameters)
		, data(authenticationData)
	{
	}

	FriendInfo::FriendInfo(const JString& friendName, bool isOnline, const JString& friendRoom)
		: name(friendName)
		, online(isOnline)
		, room(friendRoom)
	{
	}

	FriendInfo::~FriendInfo(void)
	{
	}

	// A friend Ann online in room R1 gives {Ann on, in room R1}, an offline one {Ann off}. The
	// room is looked at only for an online friend.
	JString& FriendInfo::appendText(JString& out, bool) const
	{
		out += L"{";
		out += name;
		out += L" ";
		if(!online)
			out += L"off";
		else
		{
			out += L"on, ";
			if(isInRoom())
			{
				out += L"in room ";
				out += room;
			}
			else
				out += L"not in a room";
		}
		return out += L"}";
	}

	LobbyStatsRequest::LobbyStatsRequest(const JString& lobbyName, nByte lobbyType)
		: name(lobbyName)
		, type(lobbyType)
	{
	}

	LobbyStatsRequest::~LobbyStatsRequest(void)
	{
	}

	// The unnamed flag has no effect here. Names go in unescaped, so a comma or brace in a name
	// can't be told from the punctuation.
	JString& LobbyStatsRequest::appendText(JString& out, bool) const
	{
		out += L"{name=";
		out += name;
		out += L", type=";
		out += type;
		return out += L"}";
	}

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
		return out += L"}";
	}
}
