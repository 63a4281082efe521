/*
 * Stores one friend's name, online flag and room and appends them to a caller's string as text.
 */
#include "realtime/loadbalancing/src/FriendInfo.h"

namespace Realtime::LoadBalancing
{
	using Common::JString;

	FriendInfo::FriendInfo(const JString& friendName, bool isOnline, const JString& friendRoom)
		: name(friendName)
		, online(isOnline)
		, room(friendRoom)
	{
	}

	FriendInfo::~FriendInfo(void)
	{
	}

	JString& FriendInfo::appendText(JString& out, bool) const
	{
		out += L"{";
		out += name;
		out += L" ";
		// An offline friend's room is not printed, even when one is stored.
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
}
