#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/PulsePeer.h"

namespace Realtime::LoadBalancing
{
	class AuthenticationInfo;

	// Turns each load-balancing operation into one operation request. Keeps no
	// state: the client decides what may be sent when. Every operation returns
	// whether the request was queued.
	class Peer : public Pulse::PulsePeer
	{
	public:
		typedef Pulse::OperationRequest::Parameters Parameters;

		Peer(Pulse::PulseListener& listener, uint8_t connectionProtocol = PROTOCOL_UDP);
		~Peer(void) override;

		// an empty name sends no parameters whatever the type
		virtual bool opJoinLobby(const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = LOBBY_TYPE_DEFAULT);
		virtual bool opLeaveLobby(void);
		virtual bool opCreateRoom(const Common::JString& roomName, bool isVisible = true, bool isOpen = true, Common::nByte maxPlayers = 0,
			const Common::Hashtable& customRoomProperties = Common::Hashtable(), const Common::Hashtable& customLocalPlayerProperties = Common::Hashtable(),
			const Common::JVector<Common::JString>& lobbyPropertyNames = Common::JVector<Common::JString>(),
			const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = LOBBY_TYPE_DEFAULT, int value235 = 0, int value236 = 0);
		// an empty name is refused
		virtual bool opJoinRoom(const Common::JString& roomName, const Common::Hashtable& customLocalPlayerProperties = Common::Hashtable(),
			bool createWhenAbsent = false, int actorNumber = 0, int sliceIndex = 0, int value235 = 0, int value236 = 0);
		virtual bool opJoinRandomRoom(const Common::Hashtable& customRoomProperties = Common::Hashtable(), Common::nByte maxPlayers = 0,
			Common::nByte matchMode = 0, const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = LOBBY_TYPE_DEFAULT,
			const Common::JString& filterText = Common::JString());
		virtual bool opLeaveRoom(bool comingBack = false);
		// with a token only the token goes, unencrypted
		virtual bool opAuthenticate(const Common::JString& applicationId, const Common::JString& applicationVersion, bool encrypted,
			const Common::JString& userId, const AuthenticationInfo& authentication, bool flag211 = false,
			const Common::JString& regionCode = Common::JString());
		// a null array or a count of 0 is refused
		virtual bool opFindFriends(const Common::JString* friendNames, short count);
		// none asks for every lobby
		virtual bool opLobbyStats(const Common::JVector<LobbyStatsRequest>& lobbies = Common::JVector<LobbyStatsRequest>());
		// either may be null; an empty one goes as an empty array
		virtual bool changeInterestGroups(const Common::JVector<Common::nByte>* groupsToRemove, const Common::JVector<Common::nByte>* groupsToAdd);
		virtual bool callServerFunction(const Common::JString& path, const Common::Object& parameters);
		virtual bool requestRegionList(bool encrypted, const Common::JString& applicationId);
		virtual bool setPlayerProperties(int actorNumber, const Common::Hashtable& properties);
		virtual bool setRoomProperties(const Common::Hashtable& properties, bool flag234 = false);
		// caching 10 to 13 are slice commands: no content, always reliable
		virtual bool raiseEvent(bool reliable, const Common::Object& content, Common::nByte eventCode, Common::nByte channel = 0,
			Common::nByte caching = EventCache::DO_NOT_CACHE, const int* targets = nullptr, short targetCount = 0,
			Common::nByte receivers = ReceiverGroup::OTHERS, Common::nByte group = 0, bool flag234 = false, int sliceIndex = 0);

		bool raiseIntEvent(bool reliable, int content, Common::nByte eventCode, Common::nByte channel = 0,
			Common::nByte caching = EventCache::DO_NOT_CACHE, const int* targets = nullptr, short targetCount = 0,
			Common::nByte receivers = ReceiverGroup::OTHERS, Common::nByte group = 0, bool flag234 = false, int sliceIndex = 0);
		bool raiseByteArrayEvent(bool reliable, const Common::nByte* content, short length, Common::nByte eventCode, Common::nByte channel = 0,
			Common::nByte caching = EventCache::DO_NOT_CACHE, const int* targets = nullptr, short targetCount = 0,
			Common::nByte receivers = ReceiverGroup::OTHERS, Common::nByte group = 0, bool flag234 = false, int sliceIndex = 0);

		// The requests of create and join, for a caller that adds to them
		// before sending them itself.
		static Parameters buildCreateRoomParameters(const Common::JString& roomName, bool isVisible, bool isOpen, Common::nByte maxPlayers,
			const Common::Hashtable& customRoomProperties, const Common::Hashtable& customLocalPlayerProperties,
			const Common::JVector<Common::JString>& lobbyPropertyNames, const Common::JString& lobbyName, Common::nByte lobbyType,
			int value235, int value236);
		static Parameters buildJoinRoomParameters(const Common::JString& roomName, const Common::Hashtable& customLocalPlayerProperties,
			bool createWhenAbsent, int actorNumber, int sliceIndex, int value235, int value236);
	};
}
