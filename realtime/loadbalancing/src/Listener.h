#pragma once

#include "realtime/common/src/BaseListener.h"
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/Object.h"

namespace Realtime::LoadBalancing
{
	class LobbyStatsResponse;
	class Player;

	// What the load-balancing client reports to its owner. Every callback comes
	// from inside the client's service call; the owner may call client
	// operations from within one. Property tables hold only custom properties
	// (string keys) without null values.
	class Listener : public Common::BaseListener
	{
	public:
		~Listener(void) override {}

		// connection-level errors (1023, 1026, 1039-1043)
		virtual void onConnectionError(int errorCode) = 0;
		// status 1030
		virtual void onClientError(int errorCode) = 0;
		// queue warnings
		virtual void onWarning(int warningCode) = 0;
		// status -1 or -2
		virtual void onServerError(int errorCode) = 0;

		// player is the room's player of that number, null when not found
		virtual void onPlayerJoined(int playerNumber, const Common::JVector<int>& playerNumbers, const Player* player) = 0;
		virtual void onPlayerLeft(int playerNumber, bool isInactive) = 0;
		virtual void onPlayerGone(int playerNumber) = 0;
		virtual void onCustomEvent(int playerNumber, Common::nByte eventCode, const Common::Object& eventContent) = 0;

		// the connection flow ended: 0 once in the lobby of the master server
		virtual void onConnectResult(int errorCode, const Common::JString& errorString) = 0;
		// the connection ended outside a server switch
		virtual void onDisconnectResult(void) = 0;

		virtual void onCreateRoomResult(int localPlayerNumber, const Common::Hashtable& roomProperties, const Common::Hashtable& playerProperties, int errorCode, const Common::JString& errorString) = 0;
		virtual void onJoinRoomResult(int localPlayerNumber, const Common::Hashtable& roomProperties, const Common::Hashtable& playerProperties, int errorCode, const Common::JString& errorString) = 0;
		virtual void onJoinRandomRoomResult(int localPlayerNumber, const Common::Hashtable& roomProperties, const Common::Hashtable& playerProperties, int errorCode, const Common::JString& errorString) = 0;
		// back on the master server after leaving a room
		virtual void onLeaveRoomResult(int errorCode, const Common::JString& errorString) = 0;
		virtual void onJoinLobbyResult(void) = 0;
		virtual void onLeaveLobbyResult(void) = 0;
		virtual void onFindFriendsResult(void) = 0;
		virtual void onLobbyStatsResult(const Common::JVector<LobbyStatsResponse>& lobbyStats) = 0;
		virtual void onServerFunctionResult(int errorCode, const Common::JString& errorString, const Common::JString& path, int resultCode, const Common::Dictionary<Common::Object, Common::Object>& returnData) = 0;

		virtual void onRoomListUpdate(void) = 0;
		virtual void onRoomPropertiesChange(const Common::Hashtable& changes) = 0;
		virtual void onPlayerPropertiesChange(int playerNumber, const Common::Hashtable& changes) = 0;
		virtual void onAppStatsUpdate(void) = 0;
		virtual void onLobbyStatsUpdate(const Common::JVector<LobbyStatsResponse>& lobbyStats) = 0;
		virtual void onSliceChanged(int sliceIndex) = 0;

		// the name server asks for another step; answer with continueAuthentication
		virtual void onAuthenticationStep(const Common::Dictionary<Common::JString, Common::Object>& data) = 0;
		// answer with selectRegion
		virtual void onAvailableRegions(const Common::JVector<Common::JString>& availableRegions, const Common::JVector<Common::JString>& availableRegionServers) = 0;
		virtual void onTokenReceived(const Common::JString& token) = 0;
	};
}
