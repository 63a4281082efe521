#pragma once

#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/JVector.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/Object.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/FriendInfo.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/loadbalancing/src/LobbyStatsResponse.h"
#include "realtime/loadbalancing/src/Peer.h"
#include "realtime/peer/src/PulseListener.h"

namespace Realtime::Pulse
{
	class EventData;
	class OperationRequest;
	class OperationResponse;
}

namespace Realtime::LoadBalancing
{
	class Listener;
	class MutablePlayer;
	class MutablePlayerFactory;
	class MutableRoom;
	class MutableRoomFactory;
	class Room;

	// Where the client is on its way from the name server to a room and back.
	namespace ClientState
	{
		constexpr int Initial = 0;
		constexpr int Disconnected = 1;
		constexpr int ConnectingToNameServer = 2;
		constexpr int ConnectedToNameServer = 3;
		constexpr int DisconnectingFromNameServer = 4;
		constexpr int ConnectingToMasterServer = 5;
		constexpr int ConnectedToMasterServer = 6;
		constexpr int WaitingForAuthenticationStep = 7;
		constexpr int Authenticated = 8;
		constexpr int JoinedLobby = 9;
		constexpr int DisconnectingFromMasterServer = 10;
		constexpr int ConnectingToGameServer = 11;
		constexpr int ConnectedToGameServer = 12;
		// 13 is never entered
		constexpr int Joining = 14;
		constexpr int Joined = 15;
		constexpr int Leaving = 16;
		// 17 is never entered
		constexpr int DisconnectingFromGameServer = 18;
		constexpr int ConnectingToMasterServerFromGameServer = 19;
		constexpr int ConnectedToMasterServerFromGameServer = 20;
		constexpr int AuthenticatedFromGameServer = 21;
		constexpr int Disconnecting = 22;
	}

	// The client of the realtime service: walks from the name server to a
	// master server and on to a game server by itself, keeps the current room,
	// the local player, the lobby's room list and the friend list, and reports
	// to one listener. Runs only inside service(), on the caller's thread.
	class Client : public Pulse::PulseListener
	{
	public:
		Client(Listener& listener, const Common::JString& applicationId, const Common::JString& applicationVersion, const Common::JString& playerName, Common::nByte connectionProtocol, const AuthenticationInfo& authentication, bool authFlag211, bool takeFirstRegion);
		~Client(void) override;
		Client(const Client&) = delete;
		Client& operator=(const Client&) = delete;

		// relays to the listener
		void debugOutput(int level, const Common::JString& line) override;
		void onOperationResponse(const Pulse::OperationResponse& operationResponse) override;
		void onStatusChanged(int statusCode) override;
		void onEvent(const Pulse::EventData& eventData) override;

		// serverType 0 name server, 1 master server; an address without a port
		// gets the server type's default port for the protocol
		virtual bool connect(const Common::JString& address, Common::nByte serverType = 0);
		virtual void disconnect(void);

		virtual void service(bool dispatchIncomingCommands = true);
		virtual void serviceBasic(void);
		virtual bool opCustom(const Pulse::OperationRequest& operationRequest, bool sendReliable, Common::nByte channelId = 0, bool encrypt = false);
		virtual bool sendOutgoingCommands(void);
		virtual bool sendAcksOnly(void);
		virtual bool dispatchIncomingCommands(void);
		virtual bool startKeyExchange(void);
		virtual void fetchServerTimestamp(void);
		virtual void clearTrafficStats(void);
		virtual void clearTrafficStatsMaxima(void);
		virtual Common::JString trafficStatsReport(bool all) const;

		virtual bool opJoinLobby(const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = 1);
		virtual bool opLeaveLobby(void);
		virtual bool opCreateRoom(const Common::JString& roomName, bool isVisible, bool isOpen, Common::nByte maxPlayers, const Common::Hashtable& customRoomProperties, const Common::JVector<Common::JString>& propsListedInLobby, const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = 1, int value235 = 0, int value236 = 0);
		virtual bool opJoinRoom(const Common::JString& roomName, bool createIfNotExists = false, int actorNumber = 0, int sliceIndex = 0, int value235 = 0, int value236 = 0);
		virtual bool opJoinRandomRoom(const Common::Hashtable& customRoomProperties = Common::Hashtable(), Common::nByte maxPlayers = 0, Common::nByte matchMode = 0, const Common::JString& lobbyName = Common::JString(), Common::nByte lobbyType = 1, const Common::JString& filterText = Common::JString());
		// comingBack: keep room and player, leave only the connection
		virtual bool opLeaveRoom(bool comingBack = false);
		virtual bool opFindFriends(const Common::JString* friendsToFind, short numFriendsToFind);
		virtual bool opLobbyStats(const Common::JVector<LobbyStatsRequest>& lobbiesToQuery = Common::JVector<LobbyStatsRequest>());
		// either may be null
		virtual bool changeInterestGroups(const Common::JVector<Common::nByte>* groupsToRemove, const Common::JVector<Common::nByte>* groupsToAdd);
		virtual bool continueAuthentication(const AuthenticationInfo& authentication);
		virtual bool callServerFunction(const Common::JString& path, const Common::Object& parameters);
		// only when the listener chooses the region
		virtual bool selectRegion(const Common::JString& selectedRegion);
		virtual bool sendAuthentication(const Common::JString& appId, const Common::JString& appVersion, bool encrypted, const Common::JString& userId);
		virtual bool requestRegionList(bool encrypted, const Common::JString& appId);
		virtual bool setPlayerProperties(int actorNumber, const Common::Hashtable& properties);
		virtual bool setRoomProperties(const Common::Hashtable& properties, bool flag234 = false);

		// the room list's plain rooms; a subclass may supply its own kinds
		virtual Room* createRoomObject(const Common::JString& name, const Common::Hashtable& properties);
		virtual void destroyRoomObject(const Room* room);
		virtual MutablePlayerFactory& getMutablePlayerFactory(void) const;
		virtual MutableRoomFactory& getMutableRoomFactory(void) const;

		int getServerTime(void) const;
		int getRoundTripTime(void) const;

		// sets the peer's level too when the logger took it
		void setLogLevel(int level);
		int getLogLevel(void) const;

		Peer& getPeer(void) { return peer; }
		const Peer& getPeer(void) const { return peer; }
		int getState(void) const { return state; }
		// made on first use
		MutableRoom& getCurrentRoom(void);
		MutablePlayer& getLocalPlayer(void);
		const Common::JVector<Room*>& getRoomList(void) const { return roomList; }
		const Common::JVector<Common::JString>& getRoomNameList(void) const { return roomNameList; }
		const Common::JVector<FriendInfo>& getFriendList(void) const { return friends; }
		// millisecond clock of the last friend-list update, 0 before any
		int getFriendsUpdateTime(void) const { return friendsUpdateTime; }
		bool isFindFriendsPending(void) const { return findFriendsPending; }
		const Common::JString& getRegion(void) const { return region; }
		const Common::JString& getMasterServerAddress(void) const { return masterServerAddress; }
		const Common::JString& getGameServerAddress(void) const { return gameServerAddress; }
		const Common::JString& getRoomName(void) const { return roomName; }
		const AuthenticationInfo& getAuthentication(void) const { return authentication; }
		int getPeerCount(void) const { return peerCount; }
		int getRoomCount(void) const { return roomCount; }
		int getThirdCount(void) const { return thirdCount; }

		// the name server the owner connects to unless it names one ("127.0.0.1")
		static Common::JString getDefaultNameServerAddress(void);
		static void setDefaultNameServerAddress(const Common::JString& address);

	private:
		bool inGameServerStates(void) const;
		// the next server of the flow; a refused connect ends the flow
		void reconnect(const Common::JString& address, int nextState);
		// state 1 and the listener told
		void finishDisconnect(void);
		void handleConnectionFlowError(int errorCode, const Common::JString& errorString);
		void onConnectToMasterFinished(bool comingFromGameServer);
		void authenticateForRegion(void);
		void handleAuthenticateResponse(const Pulse::OperationResponse& response);
		void handleJoinOnMasterServer(const Pulse::OperationResponse& response);
		void handleJoinOnGameServer(const Pulse::OperationResponse& response);
		void handleLeaveRoomResponse(void);
		void handleFindFriendsResponse(const Pulse::OperationResponse& response);
		void handleLobbyStatsResponse(const Pulse::OperationResponse& response);
		void handleRegionListResponse(const Pulse::OperationResponse& response);
		void handleServerFunctionResponse(const Pulse::OperationResponse& response);
		void handleRoomList(const Pulse::EventData& eventData, bool update);
		void handleLobbyStatsEvent(const Pulse::EventData& eventData);
		void handlePropertiesChanged(const Pulse::EventData& eventData);
		// merges into the room and its players, then strips both tables to
		// their custom entries without null values
		void readoutProperties(Common::Hashtable& roomProperties, Common::Hashtable& playerProperties, bool multiplePlayers, int playerNumber);
		void replaceCurrentRoom(MutableRoom* room);
		void replaceLocalPlayer(int number);
		void clearRoomList(void);
		void reportJoinResult(Common::nByte joinType, int localPlayerNumber, const Common::Hashtable& roomProperties, const Common::Hashtable& playerProperties, int errorCode, const Common::JString& errorString);

		Listener& listener;
		Common::Logger logger;
		Peer peer;
		Common::JString applicationId;
		Common::JString applicationVersion;
		AuthenticationInfo authentication;
		bool authFlag211;
		bool takeFirstRegion;
		Common::nByte protocol;
		int state;
		Common::JString masterServerAddress;
		Common::JString gameServerAddress;
		Common::JString region;
		Common::JString roomName;

		// the pending join, re-sent on the game server
		Common::nByte cachedJoinType;
		bool createWhenAbsentOrRejoin;
		int cachedActorNumber;
		int cachedSliceIndex;
		// 251 joined by the owner, 252 by the client after authenticating
		Common::nByte lobbyJoinType;
		// calls of connect, to see whether a callback connected again
		unsigned int connectCount;
		// a game-server join error, reported once back on the master server
		int cachedErrorCode;
		Common::JString cachedErrorString;

		MutableRoom* currentRoom;
		MutablePlayer* localPlayer;
		Common::JVector<Room*> roomList;
		Common::JVector<Common::JString> roomNameList;

		Common::JVector<FriendInfo> friends;
		Common::JVector<Common::JString> friendNamesAsked;
		int friendsUpdateTime;
		bool findFriendsPending;
		Common::JVector<LobbyStatsRequest> lobbyStatsRequests;

		int peerCount;
		int roomCount;
		int thirdCount;
	};
}
