/*
 * Takes a client from name server to master server to game server and back, as one state machine.
 * The owner's calls send requests, and the peer's callbacks (status changes, operation responses,
 * events) move `state` on and report to the listener. A change of server is a disconnect in one of
 * the DisconnectingFrom states; the DISCONNECTED status then opens the next connection. Creating
 * or joining a room therefore runs twice: the master server answers with an address, and the game
 * server gets the same operation again, rebuilt from the current room and the cached members.
 */
#include "realtime/loadbalancing/src/Client.h"

#include "realtime/common/src/Clock.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/Listener.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutablePlayerFactory.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/MutableRoomFactory.h"
#include "realtime/loadbalancing/src/Player.h"
#include "realtime/loadbalancing/src/Room.h"
#include "realtime/loadbalancing/src/RoomPlayerFunctions.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"
#include "realtime/peer/src/ServicePorts.h"
#include "realtime/peer/src/StatusCode.h"

#include <vector>

// Lines go out under the name of the operation a caller knows, not the helper's.
#define CLIENT_LOG(level, function, ...) logger.log(level, "loadbalancing/src/Client", function, true, __LINE__, __VA_ARGS__)

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;
	using Common::JVector;
	using Common::nByte;
	using Common::Object;
	namespace LogLevel = Common::LogLevel;
	namespace TypeCode = Common::TypeCode;
	namespace SC = Pulse::StatusCode;

	namespace
	{
		constexpr nByte SERVER_TYPE_NAME_SERVER = 0;
		// The join types are kept in cachedJoinType across the change of server, so that the
		// repeated operation and the final callback match what the owner first called. The initial
		// value 0 matches none of them.
		constexpr nByte JOIN_TYPE_RANDOM = 253;
		constexpr nByte JOIN_TYPE_JOIN = 254;
		constexpr nByte JOIN_TYPE_CREATE = 255;
		// Both kinds of lobby join are answered by the same operation code. This mark decides
		// whether the answer ends in onJoinLobbyResult or completes a connect or a return from a
		// room.
		constexpr nByte LOBBY_JOINED_BY_OWNER = 251;
		constexpr nByte LOBBY_JOINED_BY_CLIENT = 252;

		// A function-local static is built on first use, so no initialisation order between source
		// files matters. It is one value for the whole process, shared by all clients.
		JString& defaultNameServer(void)
		{
			static JString address(L"127.0.0.1");
			return address;
		}

		// Numbers arrive as whatever integer type the service chose.
		bool readInt(const Object& value, int& out)
		{
			// Arrays and objects without data are refused. On failure `out` keeps what the caller
			// put there, which intOf relies on for its 0.
			if(value.getDimensions() != 0 || !value.getData())
				return false;
			switch(value.getType())
			{
			case TypeCode::BYTE: out = *static_cast<const nByte*>(value.getData()); return true;
			case TypeCode::SHORT: out = *static_cast<const short*>(value.getData()); return true;
			case TypeCode::INTEGER: out = *static_cast<const int*>(value.getData()); return true;
			default: return false;
			}
		}

		// Anything that is not a single integer reads as 0. handlePropertiesChanged builds on
		// this: a target that cannot be read means the room.
		int intOf(const Object& value)
		{
			int out = 0;
			readInt(value, out);
			return out;
		}

		bool boolOf(const Object& value)
		{
			return Common::ValueObject<bool>(value).getDataCopy();
		}

		JString stringOf(const Object& value)
		{
			return Common::ValueObject<JString>(value).getDataCopy();
		}

		Hashtable tableOf(const Object& value)
		{
			return Common::ValueObject<Hashtable>(value).getDataCopy();
		}

		// The elements of a one-dimensional array of E's type code; nothing for any other value.
		template<typename E>
		std::vector<E> arrayOf(const Object& value)
		{
			std::vector<E> out;
			// Only one dimension is let through, so the first size is the whole element count.
			if(value.getType() != Common::ObjectTypeTraits<E>::code || value.getDimensions() != 1 || !value.getData())
				return out;
			const short size = value.getSizes()[0];
			const E* data = static_cast<const E*>(value.getData());
			for(short i = 0; i < size; ++i)
				out.push_back(data[i]);
			return out;
		}

		template<typename E>
		JVector<E> vectorOf(const std::vector<E>& elements)
		{
			JVector<E> out;
			for(const E& element : elements)
				out.addElement(element);
			return out;
		}

		// The pointer leads into the data of `value` itself, so it is good only as long as that
		// object lives.
		const Common::DictionaryBase* dictionaryOf(const Object& value)
		{
			if(value.getType() != TypeCode::DICTIONARY || value.getDimensions() != 0 || !value.getData())
				return nullptr;
			return static_cast<const Common::DictionaryBase*>(value.getData());
		}

		// Reduces a set of changes to what the listener gets. Run it after the changes have been
		// merged, since the room and the players need the entries that it takes out.
		Hashtable stripped(const Hashtable& table)
		{
			return dropNullValues(keepCustomProperties(table));
		}

		Object stringArray(const JVector<JString>& names)
		{
			// The array constructor takes a pointer and a count, so the names are first gathered
			// in one contiguous block.
			std::vector<JString> copy;
			for(unsigned int i = 0; i < names.getSize(); ++i)
				copy.push_back(names[i]);
			return Common::ValueObject<const JString*>(copy.data(), static_cast<short>(copy.size()));
		}

		// The player properties of a create or join carry the local name under 255.
		void addLocalName(Peer::Parameters& parameters, const JString& name)
		{
			if(!name.length())
				return;
			Hashtable playerProperties;
			// A table that the parameter builder has already put in is extended, not replaced;
			// otherwise the custom properties of the local player would be lost.
			if(const Object* existing = parameters.getValue(ParameterCode::PLAYER_PROPERTIES))
				playerProperties = tableOf(*existing);
			playerProperties.put(static_cast<nByte>(Properties::Player::PLAYER_NAME), name);
			parameters.put(ParameterCode::PLAYER_PROPERTIES, Common::ValueObject<Hashtable>(playerProperties));
		}

		// Builds a copy of the response without one parameter and formats that.
		// onOperationResponse uses it to keep the token out of the log line.
		JString lineWithout(const Pulse::OperationResponse& response, nByte hiddenKey)
		{
			const Hashtable& parameters = response.getParameters();
			Hashtable shown;
			const Common::KeyObject<nByte> hidden(hiddenKey);
			for(unsigned int i = 0; i < parameters.getSize(); ++i)
				if(parameters.getKeys()[i] != hidden)
					shown.put(parameters.getKeys()[i], parameters[i]);
			return Pulse::OperationResponse(response.getOperationCode(), response.getReturnCode(), response.getDebugMessage(), shown).toString(true, true);
		}
	}

	Client::Client(Listener& owner, const JString& appId, const JString& appVersion, const JString& playerName, nByte connectionProtocol, const AuthenticationInfo& authenticationInfo, bool flag211, bool firstRegion)
		: listener(owner)
		, logger(LogLevel::Warning)
		, peer(*this, connectionProtocol)
		, applicationId(appId)
		, applicationVersion(appVersion)
		, authentication(authenticationInfo)
		, authFlag211(flag211)
		, takeFirstRegion(firstRegion)
		, protocol(connectionProtocol)
		, state(ClientState::Initial)
		, cachedJoinType(0)
		, createWhenAbsentOrRejoin(false)
		, cachedActorNumber(0)
		, cachedSliceIndex(0)
		, lobbyJoinType(0)
		, connectCount(0)
		, cachedErrorCode(0)
		, currentRoom(nullptr)
		, localPlayer(nullptr)
		, friendsUpdateTime(0)
		, findFriendsPending(false)
		, peerCount(0)
		, roomCount(0)
		, thirdCount(0)
	{
		logger.setListener(this);
		// The first call of getLocalPlayer creates the player, under number -1 and with no room,
		// so both pointers must already be null here. The number changes only through
		// replaceLocalPlayer.
		getLocalPlayer().setName(playerName);
	}

	Client::~Client(void)
	{
		// the room first: it never destroys the local player
		getMutableRoomFactory().destroy(currentRoom);
		getMutablePlayerFactory().destroy(localPlayer);
		clearRoomList();
	}

	void Client::debugOutput(int level, const JString& line)
	{
		listener.debugOutput(level, line);
	}

	JString Client::getDefaultNameServerAddress(void)
	{
		return defaultNameServer();
	}

	void Client::setDefaultNameServerAddress(const JString& address)
	{
		defaultNameServer() = address;
	}

	// Compares by the numeric order of ClientState: a new game server state has to lie between
	// these two ends. The answer decides how much create and join send, and which handler reads
	// their response.
	bool Client::inGameServerStates(void) const
	{
		return state >= ClientState::ConnectingToGameServer && state <= ClientState::DisconnectingFromGameServer;
	}

	// ---- connection ----

	bool Client::connect(const JString& address, nByte serverType)
	{
		// Counts the owner's connects. Code that calls the listener compares the count before and
		// after, to notice a connect made from inside the callback.
		++connectCount;
		// A token belongs to one run through the servers. reconnect() goes straight to the peer
		// and not through here, so the token survives the changes of server.
		authentication.setToken(JString());
		const bool nameServer = serverType == SERVER_TYPE_NAME_SERVER;
		// Set before the peer connects, because the CONNECTED status chooses its branch by this
		// state.
		state = nameServer ? ClientState::ConnectingToNameServer : ClientState::ConnectingToMasterServer;
		if(!nameServer)
			masterServerAddress = address;
		JString target = address;
		// An address with a colon is used as it stands. Otherwise the port follows from the kind
		// of server and the protocol: a bare host for the name server over TCP gets
		// NAME_SERVER_TCP.
		if(address.indexOf(L':') < 0)
		{
			const bool tcp = protocol == Pulse::PulsePeer::PROTOCOL_TCP;
			const unsigned int port = nameServer ? (tcp ? Pulse::ServicePorts::NAME_SERVER_TCP : Pulse::ServicePorts::NAME_SERVER_UDP)
			                                     : (tcp ? Pulse::ServicePorts::SERVER_TCP : Pulse::ServicePorts::SERVER_UDP);
			target += L":";
			target += port;
		}
		return peer.connect(target);
	}

	void Client::disconnect(void)
	{
		// This state has no follow-up connection, so the DISCONNECTED status ends in
		// finishDisconnect instead of a reconnect.
		state = ClientState::Disconnecting;
		peer.disconnect();
	}

	void Client::reconnect(const JString& address, int nextState)
	{
		state = nextState;
		if(peer.connect(address))
			return;
		// a refused connect sends no status: without this the flow would wait forever
		CLIENT_LOG(LogLevel::Error, "onStatusChanged", L"could not connect to %ls", address.cstr());
		// The owner may call connect from the error callback. If the count goes from 1 to 2, a new
		// connection is under way, and finishing here would overwrite its state.
		const unsigned int connectsBefore = connectCount;
		listener.onConnectionError(SC::CONNECT_FAILED);
		if(connectCount == connectsBefore)
			finishDisconnect();
	}

	void Client::finishDisconnect(void)
	{
		// The state is set before the callback, so an owner that connects again from
		// onDisconnectResult does not have its new state overwritten.
		state = ClientState::Disconnected;
		listener.onDisconnectResult();
	}

	void Client::onStatusChanged(int statusCode)
	{
		switch(statusCode)
		{
		case SC::CONNECTED:
			if(state == ClientState::ConnectingToNameServer)
			{
				CLIENT_LOG(LogLevel::Info, "onStatusChanged", L"connected to nameserver");
				state = ClientState::ConnectedToNameServer;
			}
			else if(state == ClientState::ConnectingToGameServer)
			{
				CLIENT_LOG(LogLevel::Info, "onStatusChanged", L"connected to gameserver");
				state = ClientState::ConnectedToGameServer;
			}
			else
			{
				CLIENT_LOG(LogLevel::Info, "onStatusChanged", L"connected to masterserver");
				// Remembers whether the client is arriving for the first time or returning from a
				// room. The difference is carried through authentication and the lobby join, and
				// picks the callback at the end.
				state = state == ClientState::ConnectingToMasterServer ? ClientState::ConnectedToMasterServer : ClientState::ConnectedToMasterServerFromGameServer;
			}
			// Authentication waits for the keys: it goes out, or on the name server the region
			// request does, once ENCRYPTION_READY arrives.
			peer.startKeyExchange();
			break;
		case SC::ENCRYPTION_READY:
			// The name server is first asked for its regions, and authentication follows once one
			// is chosen. The other servers are authenticated with at once, without a region.
			if(state == ClientState::ConnectedToNameServer)
				requestRegionList(true, applicationId);
			else
				peer.opAuthenticate(applicationId, applicationVersion, true, getLocalPlayer().getName(), authentication, authFlag211, JString());
			break;
		case SC::ENCRYPTION_FAILED:
			handleConnectionFlowError(SC::ENCRYPTION_FAILED, L"Encryption failed to establish");
			break;
		case SC::DISCONNECTED:
			// The answer to a pending friends request cannot arrive over a closed connection.
			// Without this reset opFindFriends would go on refusing.
			findFriendsPending = false;
			// The state set before the disconnect names the next hop: name server to master,
			// master to game server, game server back to master. Any other state ends the
			// connection, and one already Disconnected is not reported a second time.
			if(state == ClientState::DisconnectingFromNameServer)
				reconnect(masterServerAddress, ClientState::ConnectingToMasterServer);
			else if(state == ClientState::DisconnectingFromMasterServer)
				reconnect(gameServerAddress, ClientState::ConnectingToGameServer);
			else if(state == ClientState::DisconnectingFromGameServer)
				reconnect(masterServerAddress, ClientState::ConnectingToMasterServerFromGameServer);
			else if(state != ClientState::Disconnected)
				finishDisconnect();
			break;
		case SC::CONNECT_FAILED:
		case SC::CONNECTION_LOST:
		case SC::RECEIVE_FAILED:
		case SC::TIMED_OUT:
		case SC::SERVER_TIMED_OUT:
		case SC::SERVER_DISCONNECT_REASON3:
		case SC::SERVER_DISCONNECT_REASON1:
		{
			const unsigned int connectsBefore = connectCount;
			listener.onConnectionError(statusCode);
			// the owner may have connected again from the callback: leave that connection alone
			if(connectCount != connectsBefore)
				break;
			// Three cases follow: a closed peer is finished here, one that is still closing will
			// send DISCONNECTED and finish there, and one that is still open has to be closed
			// first.
			const int connection = peer.getConnectionState();
			if(connection == Pulse::ConnectionState::DISCONNECTED)
			{
				// the peer has already closed and reports no disconnect of its own
				findFriendsPending = false;
				finishDisconnect();
			}
			else if(connection != Pulse::ConnectionState::DISCONNECTING)
				disconnect();
			break;
		}
		// These are passed on for information; neither the state nor the connection changes.
		case SC::RELIABLE_OUT_QUEUE_WARNING:
		case SC::UNRELIABLE_OUT_QUEUE_WARNING:
		case SC::ACK_QUEUE_WARNING:
		case SC::RELIABLE_IN_QUEUE_WARNING:
		case SC::UNRELIABLE_IN_QUEUE_WARNING:
		case SC::SENT_QUEUE_WARNING:
			listener.onWarning(statusCode);
			break;
		case SC::SEND_FAILED:
			listener.onClientError(statusCode);
			break;
		case -1:
		case -2:
			listener.onServerError(statusCode);
			break;
		default:
			CLIENT_LOG(LogLevel::Error, "onStatusChanged", L"received unknown status-code from server");
			break;
		}
	}

	// An error on the game server does not end the session but leads back to the master server.
	// Say code 5 arrives while Joining: it is cached, the disconnect leads to a reconnect,
	// authentication and lobby join follow, and onConnectToMasterFinished then reports 5 as the
	// result of the create or join. In other states the connection is ended and the error reported
	// at once as the connect result. The range test depends on the order of ClientState.
	void Client::handleConnectionFlowError(int errorCode, const JString& errorString)
	{
		if(state >= ClientState::ConnectedToGameServer && state <= ClientState::Joining)
		{
			// reported once the client is back in the master server's lobby
			cachedErrorCode = errorCode;
			cachedErrorString = errorString;
			state = ClientState::DisconnectingFromGameServer;
			peer.disconnect();
			return;
		}
		state = ClientState::Disconnecting;
		peer.disconnect();
		listener.onConnectResult(errorCode, errorString);
	}

	// Called when the client's own lobby join is answered, which is the end of three different
	// flows: a first connect, a normal leave, and a create or join that failed on the game server.
	// The cached error code tells the last two apart.
	void Client::onConnectToMasterFinished(bool comingFromGameServer)
	{
		if(!comingFromGameServer)
		{
			listener.onConnectResult(0, JString());
			return;
		}
		if(!cachedErrorCode)
		{
			listener.onLeaveRoomResult(0, JString());
			return;
		}
		// Copied and cleared before the callback. A code left behind would make the next ordinary
		// leave look like a failed join.
		const int code = cachedErrorCode;
		const JString text = cachedErrorString;
		cachedErrorCode = 0;
		cachedErrorString = JString();
		if(cachedJoinType == JOIN_TYPE_RANDOM || cachedJoinType == JOIN_TYPE_JOIN || cachedJoinType == JOIN_TYPE_CREATE)
			reportJoinResult(cachedJoinType, 0, Hashtable(), Hashtable(), code, text);
		else
			CLIENT_LOG(LogLevel::Error, "onConnectToMasterFinished", L"unexpected cached join type value");
	}

	// On failure the callers pass player number 0 and empty tables, so the listener has to look at
	// the error code first.
	void Client::reportJoinResult(nByte joinType, int localPlayerNumber, const Hashtable& roomProperties, const Hashtable& playerProperties, int errorCode, const JString& errorString)
	{
		switch(joinType)
		{
		case JOIN_TYPE_RANDOM: listener.onJoinRandomRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorString); break;
		case JOIN_TYPE_JOIN: listener.onJoinRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorString); break;
		case JOIN_TYPE_CREATE: listener.onCreateRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorString); break;
		default: break;
		}
	}

	// ---- operation responses ----

	void Client::onOperationResponse(const Pulse::OperationResponse& response)
	{
		const int code = response.getReturnCode();
		const JString line = lineWithout(response, ParameterCode::SECRET);
		CLIENT_LOG(code ? LogLevel::Error : LogLevel::Info, "onOperationResponse", L"%ls", line.cstr());

		// Taken before the switch, so that the handlers below already authenticate with the new
		// token. It is ignored when the owner chose no authentication type.
		const Object secret = response.getParameterForCode(ParameterCode::SECRET);
		if(secret.getType() == TypeCode::STRING && authentication.getType() != AuthenticationInfo::TYPE_NONE)
		{
			authentication.setToken(stringOf(secret));
			CLIENT_LOG(LogLevel::Info, "onOperationResponse", L"Server returned secret");
			listener.onTokenReceived(authentication.getToken());
		}

		switch(response.getOperationCode())
		{
		case OperationCode::AUTHENTICATE:
			handleAuthenticateResponse(response);
			break;
		case OperationCode::JOIN_LOBBY:
		{
			// Has to be read before the next line overwrites the state; it is what separates a
			// return from a room from a first connect.
			const bool fromGameServer = state == ClientState::AuthenticatedFromGameServer;
			state = ClientState::JoinedLobby;
			if(lobbyJoinType == LOBBY_JOINED_BY_CLIENT)
				onConnectToMasterFinished(fromGameServer);
			else
				listener.onJoinLobbyResult();
			break;
		}
		case OperationCode::LEAVE_LOBBY:
			state = ClientState::Authenticated;
			listener.onLeaveLobbyResult();
			break;
		case OperationCode::JOIN_RANDOM_ROOM:
			if(code)
			{
				CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"opJoinRandomRoom failed with errorcode %d: %ls. Client is therefore staying on masterserver!", code, response.getDebugMessage().cstr());
				listener.onJoinRandomRoomResult(0, Hashtable(), Hashtable(), code, response.getDebugMessage());
				break;
			}
			// Only the master server answers this operation code. It picks the room, and the game
			// server is then sent a plain join with the name stored here.
			roomName = stringOf(response.getParameterForCode(ParameterCode::ROOM_NAME));
			gameServerAddress = stringOf(response.getParameterForCode(ParameterCode::ADDRESS));
			cachedJoinType = JOIN_TYPE_RANDOM;
			state = ClientState::DisconnectingFromMasterServer;
			peer.disconnect();
			break;
		case OperationCode::JOIN_ROOM:
		case OperationCode::CREATE_ROOM:
			// Create and join are answered once by each server under the same code, so the state
			// has to tell which answer this is.
			if(inGameServerStates())
				handleJoinOnGameServer(response);
			else
				handleJoinOnMasterServer(response);
			break;
		case OperationCode::LEAVE:
			handleLeaveRoomResponse();
			break;
		case OperationCode::FIND_FRIENDS:
			handleFindFriendsResponse(response);
			break;
		case OperationCode::LOBBY_STATS:
			handleLobbyStatsResponse(response);
			break;
		case OperationCode::GET_REGIONS:
			handleRegionListResponse(response);
			break;
		case OperationCode::RPC:
			handleServerFunctionResponse(response);
			break;
		default:
			break;
		}
	}

	void Client::handleAuthenticateResponse(const Pulse::OperationResponse& response)
	{
		// Zero means success throughout these handlers; any other return code goes to the error
		// path together with the debug message.
		if(const int code = response.getReturnCode())
		{
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"authentication failed with errorcode %d: %ls", code, response.getDebugMessage().cstr());
			handleConnectionFlowError(code, response.getDebugMessage());
			return;
		}
		switch(state)
		{
		case ClientState::ConnectedToNameServer:
		{
			// With this parameter present the service wants another round. The state then waits
			// for continueAuthentication, and the connection to the name server stays open.
			if(response.getParameters().contains(static_cast<nByte>(ParameterCode::DATA)))
			{
				const Object step = response.getParameterForCode(ParameterCode::DATA);
				state = ClientState::WaitingForAuthenticationStep;
				Common::Dictionary<JString, Object> data;
				if(const Common::DictionaryBase* dictionary = dictionaryOf(step))
				{
					const Hashtable& entries = dictionary->getHashtable();
					// The listener's dictionary is keyed by strings, so entries with other key
					// types are left out.
					for(unsigned int i = 0; i < entries.getSize(); ++i)
						if(entries.getKeys()[i].getType() == TypeCode::STRING)
							data.put(stringOf(entries.getKeys()[i]), entries[i]);
				}
				listener.onAuthenticationStep(data);
				return;
			}
			// The name server's work is done: its answer gives the address that the DISCONNECTED
			// status will connect to.
			masterServerAddress = stringOf(response.getParameterForCode(ParameterCode::ADDRESS));
			state = ClientState::DisconnectingFromNameServer;
			peer.disconnect();
			return;
		}
		case ClientState::ConnectedToMasterServer:
		case ClientState::ConnectedToMasterServerFromGameServer:
			state = state == ClientState::ConnectedToMasterServer ? ClientState::Authenticated : ClientState::AuthenticatedFromGameServer;
			// Sent through the peer directly, because opJoinLobby of this class would mark the
			// join as the owner's and the connect result would never be reported.
			peer.opJoinLobby(JString(), LOBBY_TYPE_DEFAULT);
			lobbyJoinType = LOBBY_JOINED_BY_CLIENT;
			return;
		case ClientState::ConnectedToGameServer:
		{
			state = ClientState::Joining;
			// the arguments live in the room that the re-sent operation replaces
			const JString name = roomName;
			MutableRoom& room = getCurrentRoom();
			// Read out now, since opJoinRoom and opCreateRoom destroy this room once their request
			// is sent.
			const int value235 = room.getValue235();
			const int value236 = room.getValue236();
			// The master server has already chosen the room, so a random join is repeated as a
			// join by name, with no creation, actor number or slice.
			if(cachedJoinType == JOIN_TYPE_RANDOM)
				opJoinRoom(name, false, 0, 0, 0, 0);
			else if(cachedJoinType == JOIN_TYPE_JOIN)
				opJoinRoom(name, createWhenAbsentOrRejoin, cachedActorNumber, cachedSliceIndex, value235, value236);
			else if(cachedJoinType == JOIN_TYPE_CREATE)
			{
				// Copies, not references, for the same reason: opCreateRoom puts a new room in
				// place of the one these come from.
				const Hashtable properties = room.getCustomProperties();
				const JVector<JString> listed = room.getLobbyPropertyNames();
				opCreateRoom(name, room.isVisible(), room.isOpen(), room.getMaxPlayers(), properties, listed, JString(), LOBBY_TYPE_DEFAULT, value235, value236);
			}
			return;
		}
		default:
			return;
		}
	}

	// The first of the two answers to a create or join. A failure is reported at once and the
	// state is left alone, as the client has not moved. Success is not reported yet: the address
	// is stored and the change to the game server begins.
	void Client::handleJoinOnMasterServer(const Pulse::OperationResponse& response)
	{
		const bool create = response.getOperationCode() == OperationCode::CREATE_ROOM;
		if(const int code = response.getReturnCode())
		{
			if(create)
				CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"opCreateRoom failed with errorcode %d: %ls. Client is therefore staying on masterserver!", code, response.getDebugMessage().cstr());
			else
				CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"opJoinRoom failed with errorcode %d: %ls. Client is therefore staying on masterserver!", code, response.getDebugMessage().cstr());
			reportJoinResult(create ? JOIN_TYPE_CREATE : JOIN_TYPE_JOIN, 0, Hashtable(), Hashtable(), code, response.getDebugMessage());
			return;
		}
		if(create)
		{
			// the service names the rooms created without a name
			const JString given = stringOf(response.getParameterForCode(ParameterCode::ROOM_NAME));
			// An answer without a name leaves roomName as opCreateRoom set it.
			if(given.length())
				roomName = given;
		}
		gameServerAddress = stringOf(response.getParameterForCode(ParameterCode::ADDRESS));
		cachedJoinType = create ? JOIN_TYPE_CREATE : JOIN_TYPE_JOIN;
		state = ClientState::DisconnectingFromMasterServer;
		peer.disconnect();
	}

	// The second answer, and the one that puts the client in the room. Failure goes through
	// handleConnectionFlowError and is reported later, from the master server.
	void Client::handleJoinOnGameServer(const Pulse::OperationResponse& response)
	{
		if(const int code = response.getReturnCode())
		{
			const wchar_t* operation = response.getOperationCode() == OperationCode::CREATE_ROOM ? L"opCreateRoom" : L"opJoinRoom";
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"%ls failed with errorcode %d: %ls. Client is therefore returning to masterserver!", operation, code, response.getDebugMessage().cstr());
			handleConnectionFlowError(code, response.getDebugMessage());
			return;
		}
		state = ClientState::Joined;
		const int actorNumber = intOf(response.getParameterForCode(ParameterCode::ACTOR_NR));
		// The service assigns the number, and the local player is rebuilt with it. This must come
		// before the room is given the player, because the old object is destroyed.
		replaceLocalPlayer(actorNumber);
		MutableRoom& room = getCurrentRoom();
		setRoomLocalPlayerAndAdd(room, localPlayer);

		Hashtable roomProperties = tableOf(response.getParameterForCode(ParameterCode::ROOM_PROPERTIES));
		Hashtable playerProperties = tableOf(response.getParameterForCode(ParameterCode::PLAYER_PROPERTIES));
		// The table maps actor numbers to property tables. A key that is not an integer names no
		// player and is passed over.
		for(unsigned int i = 0; i < playerProperties.getSize(); ++i)
		{
			int number = 0;
			if(readInt(playerProperties.getKeys()[i], number))
				addOrUpdateRoomPlayer(room, number, tableOf(playerProperties[i]));
		}
		// Takes the built-in entries out of both tables in place, so it runs before they are
		// handed to the listener and after the loop that uses them in full.
		readoutProperties(roomProperties, playerProperties, true, 0);
		reportJoinResult(cachedJoinType, actorNumber, roomProperties, playerProperties, response.getReturnCode(), response.getDebugMessage());
	}

	void Client::handleLeaveRoomResponse(void)
	{
		// The players are taken out of the room before the local one is destroyed and rebuilt
		// under -1, the number for being in no room.
		if(currentRoom)
			removeAllRoomPlayers(*currentRoom);
		replaceLocalPlayer(-1);
		findFriendsPending = false;
		// Leads through the DISCONNECTED status back to the master server, where onLeaveRoomResult
		// is called after the lobby join.
		state = ClientState::DisconnectingFromGameServer;
		peer.disconnect();
	}

	void Client::handleFindFriendsResponse(const Pulse::OperationResponse& response)
	{
		findFriendsPending = false;
		if(const int code = response.getReturnCode())
		{
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"opFindFriends failed with errorcode %d: %ls.", code, response.getDebugMessage().cstr());
			return;
		}
		// Cleared only after success, so a failed request leaves the earlier list and its time as
		// they were.
		friends.removeAllElements();
		const std::vector<bool> online = arrayOf<bool>(response.getParameterForCode(ParameterCode::FIND_FRIENDS_RESPONSE_ONLINE_LIST));
		const std::vector<JString> rooms = arrayOf<JString>(response.getParameterForCode(ParameterCode::FIND_FRIENDS_RESPONSE_ROOM_ID_LIST));
		// The answer holds no names: entry i belongs to the i-th name asked. If three names were
		// asked and a list holds two entries, the third name gets no FriendInfo.
		for(unsigned int i = 0; i < friendNamesAsked.getSize(); ++i)
			if(i < online.size() && i < rooms.size())
				friends.addElement(FriendInfo(friendNamesAsked[i], online[i], rooms[i]));
		const int now = static_cast<int>(Common::getTimeMs());
		// 0 is the starting value, before any answer has come, so a clock that happens to read 0
		// is stored as 1.
		friendsUpdateTime = now ? now : 1;
		listener.onFindFriendsResult();
	}

	void Client::handleLobbyStatsResponse(const Pulse::OperationResponse& response)
	{
		if(const int code = response.getReturnCode())
		{
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"opLobbyStats failed with errorcode %d: %ls.", code, response.getDebugMessage().cstr());
			return;
		}
		const Object names = response.getParameterForCode(ParameterCode::LOBBY_NAME);
		const std::vector<nByte> types = arrayOf<nByte>(response.getParameterForCode(ParameterCode::LOBBY_TYPE));
		const std::vector<int> peers = arrayOf<int>(response.getParameterForCode(ParameterCode::PEER_COUNT));
		const std::vector<int> rooms = arrayOf<int>(response.getParameterForCode(ParameterCode::ROOM_COUNT));
		// Fills gaps with 0: for two lobbies and a peer list of {5}, the first gets 5 and the
		// second 0. The result is an int even for bytes, hence the cast back for the type.
		auto at = [](const auto& values, std::size_t i) { return i < values.size() ? values[i] : 0; };
		JVector<LobbyStatsResponse> list;
		// Answers come in two forms. One names its lobbies; the other holds bare counts in the
		// order of the request, so names and types are taken from the list that opLobbyStats
		// stored.
		if(response.getParameters().contains(static_cast<nByte>(ParameterCode::LOBBY_NAME)))
		{
			const std::vector<JString> lobbyNames = arrayOf<JString>(names);
			for(std::size_t i = 0; i < lobbyNames.size(); ++i)
				list.addElement(LobbyStatsResponse(lobbyNames[i], static_cast<nByte>(at(types, i)), at(peers, i), at(rooms, i)));
		}
		else
			for(unsigned int i = 0; i < lobbyStatsRequests.getSize(); ++i)
				list.addElement(LobbyStatsResponse(lobbyStatsRequests[i].getName(), lobbyStatsRequests[i].getType(), at(peers, i), at(rooms, i)));
		listener.onLobbyStatsResult(list);
	}

	void Client::handleRegionListResponse(const Pulse::OperationResponse& response)
	{
		if(const int code = response.getReturnCode())
		{
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"GetRegions failed with errorcode %d: %ls.", code, response.getDebugMessage().cstr());
			return;
		}
		const JVector<JString> codes = vectorOf(arrayOf<JString>(response.getParameterForCode(ParameterCode::REGION)));
		const JVector<JString> addresses = vectorOf(arrayOf<JString>(response.getParameterForCode(ParameterCode::ADDRESS)));
		// Either the owner chooses, by answering this callback with selectRegion, or the client
		// takes the first entry below and goes on by itself.
		if(!takeFirstRegion)
		{
			listener.onAvailableRegions(codes, addresses);
			return;
		}
		if(!codes.getSize())
		{
			// nothing to authenticate for: end the connection rather than wait
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"the region list holds no region");
			disconnect();
			return;
		}
		// Kept in the member because continueAuthentication sends the region again with each
		// further step.
		region = codes[0];
		authenticateForRegion();
	}

	void Client::authenticateForRegion(void)
	{
		peer.opAuthenticate(applicationId, applicationVersion, true, getLocalPlayer().getName(), authentication, authFlag211, region);
	}

	void Client::handleServerFunctionResponse(const Pulse::OperationResponse& response)
	{
		const int code = response.getReturnCode();
		if(code)
			CLIENT_LOG(LogLevel::Error, "onOperationResponse", L"WebRpc failed with errorcode %d: %ls.", code, response.getDebugMessage().cstr());
		const JString path = stringOf(response.getParameterForCode(ParameterCode::RPC_CALL_PATH));
		const int resultCode = intOf(response.getParameterForCode(ParameterCode::RPC_CALL_RET_CODE));
		Common::Dictionary<Object, Object> data;
		if(const Common::DictionaryBase* returned = dictionaryOf(response.getParameterForCode(ParameterCode::RPC_CALL_PARAMS)))
		{
			const Hashtable& entries = returned->getHashtable();
			for(unsigned int i = 0; i < entries.getSize(); ++i)
				data.put(entries.getKeys()[i], entries[i]);
		}
		// Called on failure too. The first code is that of the operation, while resultCode is the
		// one the called function returned.
		listener.onServerFunctionResult(code, response.getDebugMessage(), path, resultCode, data);
	}

	// ---- events ----

	void Client::onEvent(const Pulse::EventData& eventData)
	{
		const JString line = eventData.toString();
		CLIENT_LOG(LogLevel::Info, "onEvent", L"%ls", line.cstr());
		switch(eventData.getCode())
		{
		case EventCode::ROOM_LIST:
			handleRoomList(eventData, false);
			break;
		case EventCode::ROOM_LIST_UPDATE:
			handleRoomList(eventData, true);
			break;
		case EventCode::APP_STATS:
			// A count that is absent or not an integer becomes 0; the previous value is not kept.
			peerCount = intOf(eventData.getParameterForCode(ParameterCode::PEER_COUNT));
			roomCount = intOf(eventData.getParameterForCode(ParameterCode::ROOM_COUNT));
			thirdCount = intOf(eventData.getParameterForCode(ParameterCode::VALUE227));
			listener.onAppStatsUpdate();
			break;
		case EventCode::LOBBY_STATS:
			handleLobbyStatsEvent(eventData);
			break;
		case EventCode::JOIN:
		{
			const int number = intOf(eventData.getParameterForCode(ParameterCode::ACTOR_NR));
			MutableRoom& room = getCurrentRoom();
			// The client's own join is announced as well, but handleJoinOnGameServer has already
			// entered the local player in the room.
			if(number != getLocalPlayer().getNumber())
				addOrUpdateRoomPlayer(room, number, tableOf(eventData.getParameterForCode(ParameterCode::PLAYER_PROPERTIES)));
			const JVector<int> actors = vectorOf(arrayOf<int>(eventData.getParameterForCode(ParameterCode::ACTOR_LIST)));
			// Looked up after the player was added, so that the listener gets the room's own
			// entry.
			listener.onPlayerJoined(number, actors, room.findPlayer(number));
			break;
		}
		case EventCode::LEAVE:
		{
			const int number = intOf(eventData.getParameterForCode(ParameterCode::ACTOR_NR));
			const bool inactive = boolOf(eventData.getParameterForCode(ParameterCode::IS_INACTIVE));
			MutableRoom& room = getCurrentRoom();
			bool found = false;
			// An inactive player stays in the room's list, marked as such, while one who has
			// really left is removed. The listener is told in both cases, even when the number was
			// not found.
			if(inactive)
				found = setRoomPlayerInactive(room, number, true);
			else
				found = removeRoomPlayer(room, number);
			if(!found)
				CLIENT_LOG(LogLevel::Warning, "onEvent", L"EventCode::LEAVE - player %d who is leaving the room, has not been found in list of players, who are currently in the room", number);
			listener.onPlayerLeft(number, inactive);
			break;
		}
		case EventCode::DISCONNECT:
		{
			const int number = intOf(eventData.getParameterForCode(ParameterCode::ACTOR_NR));
			// Handled like an inactive leave: the player stays listed. Only the callback differs.
			if(!setRoomPlayerInactive(getCurrentRoom(), number, true))
				CLIENT_LOG(LogLevel::Warning, "onEvent", L"EventCode::DISCONNECT - player %d who is diconnecting the room, has not been found in list of players, who are currently in the room", number);
			listener.onPlayerGone(number);
			break;
		}
		case EventCode::PROPERTIES_CHANGED:
			handlePropertiesChanged(eventData);
			break;
		case EventCode::CACHE_SLICE_CHANGED:
			listener.onSliceChanged(intOf(eventData.getParameterForCode(ParameterCode::CACHE_SLICE_INDEX)));
			break;
		default:
			// Codes that the client does not know are the application's own events. They are
			// passed on with the sender's number and the DATA parameter as it came.
			listener.onCustomEvent(intOf(eventData.getParameterForCode(ParameterCode::ACTOR_NR)), eventData.getCode(), eventData.getParameterForCode(ParameterCode::DATA));
			break;
		}
	}

	void Client::handleRoomList(const Pulse::EventData& eventData, bool update)
	{
		// A full list replaces what is there; an update only changes it. roomList and roomNameList
		// run in parallel, so index i means the same room in both and every change has to touch
		// the two together. Example: with A and B listed, an update that removes A and brings C
		// destroys entry 0 and appends C, leaving B and C.
		if(!update)
			clearRoomList();
		const Hashtable entries = tableOf(eventData.getParameterForCode(ParameterCode::GAME_LIST));
		for(unsigned int i = 0; i < entries.getSize(); ++i)
		{
			const Object& key = entries.getKeys()[i];
			if(key.getType() != TypeCode::STRING)
				continue;
			const JString name = stringOf(key);
			const Hashtable properties = tableOf(entries[i]);
			// -1 means not listed. A full list needs no search, because the list has just been
			// emptied.
			int listed = -1;
			if(update)
				for(unsigned int j = 0; j < roomNameList.getSize(); ++j)
					if(roomNameList[j] == name)
					{
						listed = static_cast<int>(j);
						break;
					}
			const Object* removed = properties.getValue(static_cast<nByte>(Properties::Room::REMOVED));
			if(update && removed && boolOf(*removed))
			{
				if(listed >= 0)
				{
					// The list holds plain pointers, so the object is destroyed while its entry
					// can still be read, before the entry goes.
					destroyRoomObject(roomList[static_cast<unsigned int>(listed)]);
					roomList.removeElementAt(static_cast<unsigned int>(listed));
					roomNameList.removeElementAt(static_cast<unsigned int>(listed));
				}
				// Also reached when the room was not listed, so a removal that finds nothing does
				// not add an entry.
				continue;
			}
			if(listed >= 0)
				roomList[static_cast<unsigned int>(listed)]->mergeProperties(properties);
			else
			{
				roomList.addElement(createRoomObject(name, properties));
				roomNameList.addElement(name);
			}
		}
		// One call for the whole event, when both lists are complete.
		listener.onRoomListUpdate();
	}

	void Client::handleLobbyStatsEvent(const Pulse::EventData& eventData)
	{
		const std::vector<JString> names = arrayOf<JString>(eventData.getParameterForCode(ParameterCode::LOBBY_NAME));
		const std::vector<nByte> types = arrayOf<nByte>(eventData.getParameterForCode(ParameterCode::LOBBY_TYPE));
		const std::vector<int> peers = arrayOf<int>(eventData.getParameterForCode(ParameterCode::PEER_COUNT));
		const std::vector<int> rooms = arrayOf<int>(eventData.getParameterForCode(ParameterCode::ROOM_COUNT));
		auto at = [](const auto& values, std::size_t i) { return i < values.size() ? values[i] : 0; };
		JVector<LobbyStatsResponse> list;
		// The names set the number of entries; types and counts that are missing become 0, as in
		// the response.
		for(std::size_t i = 0; i < names.size(); ++i)
			list.addElement(LobbyStatsResponse(names[i], static_cast<nByte>(at(types, i)), at(peers, i), at(rooms, i)));
		listener.onLobbyStatsUpdate(list);
	}

	void Client::handlePropertiesChanged(const Pulse::EventData& eventData)
	{
		const int target = intOf(eventData.getParameterForCode(ParameterCode::TARGET_ACTOR_NR));
		const Hashtable changes = tableOf(eventData.getParameterForCode(ParameterCode::PROPERTIES));
		// Target 0 means the room, any other number that player. One of the two tables gets the
		// changes and the other stays empty.
		Hashtable roomProperties = target ? Hashtable() : changes;
		Hashtable playerProperties = target ? changes : Hashtable();
		readoutProperties(roomProperties, playerProperties, false, target);
		if(playerProperties.getSize())
			listener.onPlayerPropertiesChange(target, playerProperties);
		else
			listener.onRoomPropertiesChange(roomProperties);
	}

	// Applies changes to the room and its players, then cuts the same tables down to what the
	// listener may see. With multiplePlayers the player table maps actor numbers to property
	// tables; without it, it is the property table of playerNumber itself.
	void Client::readoutProperties(Hashtable& roomProperties, Hashtable& playerProperties, bool multiplePlayers, int playerNumber)
	{
		MutableRoom& room = getCurrentRoom();
		if(roomProperties.getSize())
		{
			// The merge needs the full table with built-in entries and null values; stripping
			// first would keep those changes from the room.
			room.mergeProperties(roomProperties);
			roomProperties = stripped(roomProperties);
		}
		if(!playerProperties.getSize())
			return;
		if(!multiplePlayers)
		{
			updateRoomPlayerProperties(room, playerNumber, playerProperties);
			playerProperties = stripped(playerProperties);
			return;
		}
		Hashtable handedOn;
		for(unsigned int i = 0; i < playerProperties.getSize(); ++i)
		{
			const Hashtable properties = tableOf(playerProperties[i]);
			int number = 0;
			if(readInt(playerProperties.getKeys()[i], number))
				updateRoomPlayerProperties(room, number, properties);
			// Each key is kept, even when nothing is left in its table, so the listener still sees
			// which players were named.
			handedOn.put(playerProperties.getKeys()[i], Common::ValueObject<Hashtable>(stripped(properties)));
		}
		playerProperties = handedOn;
	}

	// ---- the current room, the local player and the room list ----

	MutableRoom& Client::getCurrentRoom(void)
	{
		// Events and properties can be handled before there is a real room: an unnamed one is
		// created in its place. The returned reference ends with the next replaceCurrentRoom.
		if(!currentRoom)
			currentRoom = getMutableRoomFactory().create(JString(), Hashtable(), this, JVector<JString>(), 0, 0);
		return *currentRoom;
	}

	MutablePlayer& Client::getLocalPlayer(void)
	{
		// Made on demand like the room. Callers must not hold the reference across
		// replaceLocalPlayer.
		if(!localPlayer)
			localPlayer = getMutablePlayerFactory().create(-1, Hashtable(), currentRoom, this);
		return *localPlayer;
	}

	// Takes ownership of `room` and destroys the old one. References from getCurrentRoom, and
	// whatever they lead to, are gone afterwards.
	void Client::replaceCurrentRoom(MutableRoom* room)
	{
		getMutableRoomFactory().destroy(currentRoom);
		currentRoom = room;
	}

	void Client::replaceLocalPlayer(int number)
	{
		// Refers to the object that is destroyed below, so the properties and the name are taken
		// from it first. The name is put in separately, under its built-in key, to reach the new
		// player with the rest.
		MutablePlayer& old = getLocalPlayer();
		Hashtable properties = old.getCustomProperties();
		properties.put(static_cast<nByte>(Properties::Player::PLAYER_NAME), old.getName());
		MutablePlayer* player = getMutablePlayerFactory().create(number, properties, currentRoom, this);
		getMutablePlayerFactory().destroy(localPlayer);
		localPlayer = player;
	}

	void Client::clearRoomList(void)
	{
		// The lists hold pointers that the client owns; emptying them alone would not free the
		// rooms.
		for(unsigned int i = 0; i < roomList.getSize(); ++i)
			destroyRoomObject(roomList[i]);
		roomList.removeAllElements();
		roomNameList.removeAllElements();
	}

	Room* Client::createRoomObject(const JString& name, const Hashtable& properties)
	{
		return new Room(name, properties);
	}

	// Counterpart of createRoomObject. The entries of roomList are made there and end here, so a
	// change to one kind of allocation needs the same change in the other.
	void Client::destroyRoomObject(const Room* room)
	{
		delete room;
	}

	MutablePlayerFactory& Client::getMutablePlayerFactory(void) const
	{
		return MutablePlayerFactory::instance();
	}

	MutableRoomFactory& Client::getMutableRoomFactory(void) const
	{
		return MutableRoomFactory::instance();
	}

	// ---- operations of the owner ----

	bool Client::opJoinLobby(const JString& lobbyName, nByte lobbyType)
	{
		if(state == ClientState::JoinedLobby || state == ClientState::Joined)
		{
			CLIENT_LOG(LogLevel::Error, "opJoinLobby", L"already in a room");
			return false;
		}
		// Set ahead of the request, so that the answer goes to onJoinLobbyResult and is not taken
		// for the end of a connect.
		lobbyJoinType = LOBBY_JOINED_BY_OWNER;
		return peer.opJoinLobby(lobbyName, lobbyType);
	}

	bool Client::opLeaveLobby(void)
	{
		if(state != ClientState::JoinedLobby)
		{
			CLIENT_LOG(LogLevel::Error, "opLeaveLobby", L"lobby isn't currently joined");
			return false;
		}
		return opCustom(Pulse::OperationRequest(OperationCode::LEAVE_LOBBY), true);
	}

	// Runs twice for one room: called by the owner on the master server, then by
	// handleAuthenticateResponse on the game server. Between the two calls the current room holds
	// the arguments.
	bool Client::opCreateRoom(const JString& name, bool isVisible, bool isOpen, nByte maxPlayers, const Hashtable& customRoomProperties, const JVector<JString>& propsListedInLobby, const JString& lobbyName, nByte lobbyType, int value235, int value236)
	{
		if(state == ClientState::Joined)
		{
			CLIENT_LOG(LogLevel::Error, "opCreateRoom", L"already in a gameroom");
			return false;
		}
		// An empty name is allowed here, unlike in opJoinRoom; the master server's answer then
		// supplies one.
		roomName = name;
		// the master server gets only what it matches and routes on
		const bool onGameServer = inGameServerStates();
		Peer::Parameters parameters = onGameServer
			? Peer::buildCreateRoomParameters(name, isVisible, isOpen, maxPlayers, customRoomProperties, getLocalPlayer().getCustomProperties(), propsListedInLobby, lobbyName, lobbyType, value235, value236)
			: Peer::buildCreateRoomParameters(name, isVisible, isOpen, maxPlayers, Hashtable(), Hashtable(), JVector<JString>(), lobbyName, lobbyType, value235, value236);
		addLocalName(parameters, getLocalPlayer().getName());
		if(!opCustom(Pulse::OperationRequest(OperationCode::CREATE_ROOM, parameters), true))
			return false;

		// The local room repeats the request, because the second call reads visibility, openness,
		// player limit and properties back from it. The built-in entries are added after the
		// filter, which keeps custom ones only. If sending failed, the previous room is still in
		// place.
		Hashtable properties = keepCustomProperties(customRoomProperties);
		properties.put(static_cast<nByte>(Properties::Room::IS_OPEN), isOpen);
		properties.put(static_cast<nByte>(Properties::Room::IS_VISIBLE), isVisible);
		properties.put(static_cast<nByte>(Properties::Room::MAX_PLAYERS), maxPlayers);
		properties.put(Common::KeyObject<nByte>(Properties::Room::PROPS_LISTED_IN_LOBBY), stringArray(propsListedInLobby));
		replaceCurrentRoom(getMutableRoomFactory().create(name, properties, this, propsListedInLobby, value235, value236));
		return true;
	}

	bool Client::opJoinRoom(const JString& name, bool createIfNotExists, int actorNumber, int sliceIndex, int value235, int value236)
	{
		if(state == ClientState::Joined)
		{
			CLIENT_LOG(LogLevel::Error, "opJoinRoom", L"already in a gameroom");
			return false;
		}
		if(!name.length())
			return false;
		roomName = name;
		const bool onGameServer = inGameServerStates();
		// Naming an actor counts as a return. With createIfNotExists false and actor number 3 this
		// is true; it is cached, and the repeat on the game server passes true and 3 and gets the
		// same result.
		const bool createOrRejoin = createIfNotExists || actorNumber != 0;
		// The master server gets neither the player's custom properties nor the slice. The real
		// index is cached below, so the repeat can send it.
		Peer::Parameters parameters = Peer::buildJoinRoomParameters(name, onGameServer ? getLocalPlayer().getCustomProperties() : Hashtable(), createOrRejoin, actorNumber, onGameServer ? sliceIndex : 0, value235, value236);
		addLocalName(parameters, getLocalPlayer().getName());
		if(!opCustom(Pulse::OperationRequest(OperationCode::JOIN_ROOM, parameters), true))
			return false;
		// Replaced only after the request went out. The two values are kept in the new room, the
		// other arguments in the cached members.
		replaceCurrentRoom(getMutableRoomFactory().create(name, Hashtable(), this, JVector<JString>(), value235, value236));
		createWhenAbsentOrRejoin = createOrRejoin;
		cachedActorNumber = actorNumber;
		cachedSliceIndex = sliceIndex;
		return true;
	}

	bool Client::opJoinRandomRoom(const Hashtable& customRoomProperties, nByte maxPlayers, nByte matchMode, const JString& lobbyName, nByte lobbyType, const JString& filterText)
	{
		if(state == ClientState::Joined)
		{
			CLIENT_LOG(LogLevel::Error, "opJoinRandomRoom", L"already in a gameroom");
			return false;
		}
		if(!peer.opJoinRandomRoom(customRoomProperties, maxPlayers, matchMode, lobbyName, lobbyType, filterText))
			return false;
		// The name is still unknown, so this room is a placeholder with the requested properties.
		// The join by name on the game server replaces it.
		replaceCurrentRoom(getMutableRoomFactory().create(JString(), keepCustomProperties(customRoomProperties), this, JVector<JString>(), 0, 0));
		return true;
	}

	bool Client::opLeaveRoom(bool comingBack)
	{
		if(state != ClientState::Joined)
		{
			CLIENT_LOG(LogLevel::Error, "opLeaveRoom", L"no gameroom is currently joined");
			return false;
		}
		if(comingBack)
		{
			// the room and the local player stay for the return
			state = ClientState::DisconnectingFromGameServer;
			peer.disconnect();
			return true;
		}
		// An ordinary leave waits for the server: handleLeaveRoomResponse then clears the room and
		// disconnects. The branch above disconnects at once and sends no leave operation, and both
		// end in onLeaveRoomResult.
		if(!peer.opLeaveRoom(false))
			return false;
		state = ClientState::Leaving;
		return true;
	}

	bool Client::opFindFriends(const JString* friendsToFind, short numFriendsToFind)
	{
		// One request at a time: answers are matched by position with friendNamesAsked, and a
		// second request would replace those names under the first.
		if(inGameServerStates() || findFriendsPending)
			return false;
		friendNamesAsked.removeAllElements();
		// A null pointer gives an empty list of names.
		for(short i = 0; friendsToFind && i < numFriendsToFind; ++i)
			friendNamesAsked.addElement(friendsToFind[i]);
		// Pending only if the request was sent, so a refused one does not block the next try.
		findFriendsPending = peer.opFindFriends(friendsToFind, numFriendsToFind);
		return findFriendsPending;
	}

	bool Client::opLobbyStats(const JVector<LobbyStatsRequest>& lobbiesToQuery)
	{
		if(state != ClientState::JoinedLobby)
		{
			CLIENT_LOG(LogLevel::Error, "opLobbyStats", L"lobby isn't currently joined");
			return false;
		}
		// Kept for answers that hold counts without names.
		lobbyStatsRequests = lobbiesToQuery;
		return peer.opLobbyStats(lobbiesToQuery);
	}

	bool Client::changeInterestGroups(const JVector<nByte>* groupsToRemove, const JVector<nByte>* groupsToAdd)
	{
		if(state != ClientState::Joined)
			return false;
		return peer.changeInterestGroups(groupsToRemove, groupsToAdd);
	}

	bool Client::continueAuthentication(const AuthenticationInfo& authenticationInfo)
	{
		if(state != ClientState::WaitingForAuthenticationStep)
			return false;
		authentication = authenticationInfo;
		// Back to the state before the extra step, so the next answer is read as the name
		// server's: it may bring the master's address or ask for yet another step.
		state = ClientState::ConnectedToNameServer;
		return peer.opAuthenticate(applicationId, applicationVersion, true, getLocalPlayer().getName(), authentication, authFlag211, region);
	}

	bool Client::callServerFunction(const JString& path, const Object& parameters)
	{
		return peer.callServerFunction(path, parameters);
	}

	bool Client::selectRegion(const JString& selectedRegion)
	{
		if(takeFirstRegion)
		{
			CLIENT_LOG(LogLevel::Error, "selectRegion", L"this function should only be called, when you have explicitly specified in the constructor not to use the default region.");
			return false;
		}
		// The owner's answer to onAvailableRegions. It is stored for later steps and sent in the
		// same way as authenticateForRegion does.
		region = selectedRegion;
		return peer.opAuthenticate(applicationId, applicationVersion, true, getLocalPlayer().getName(), authentication, authFlag211, region);
	}

	bool Client::sendAuthentication(const JString& appId, const JString& appVersion, bool encrypted, const JString& userId)
	{
		// Sends the given values with an empty AuthenticationInfo and leaves the stored identity
		// and region untouched. The answer still goes through handleAuthenticateResponse, which
		// acts by the current state.
		return peer.opAuthenticate(appId, appVersion, encrypted, userId, AuthenticationInfo(), false, JString());
	}

	bool Client::requestRegionList(bool encrypted, const JString& appId)
	{
		return peer.requestRegionList(encrypted, appId);
	}

	bool Client::setPlayerProperties(int actorNumber, const Hashtable& properties)
	{
		if(state != ClientState::Joined)
			return false;
		// Only sends the request. The local room and its players take on changes in
		// handlePropertiesChanged, when the event arrives.
		return peer.setPlayerProperties(actorNumber, properties);
	}

	bool Client::setRoomProperties(const Hashtable& properties, bool flag234)
	{
		if(state != ClientState::Joined)
			return false;
		return peer.setRoomProperties(properties, flag234);
	}

	// ---- forwarding ----

	void Client::service(bool dispatchIncoming)
	{
		peer.service(dispatchIncoming);
	}

	void Client::serviceBasic(void)
	{
		peer.serviceBasic();
	}

	bool Client::opCustom(const Pulse::OperationRequest& operationRequest, bool sendReliable, nByte channelId, bool encrypt)
	{
		// The way out for requests built in this class as well: creating and joining a room and
		// leaving the lobby pass through here.
		return peer.opCustom(operationRequest, sendReliable, channelId, encrypt);
	}

	bool Client::sendOutgoingCommands(void)
	{
		return peer.sendOutgoingCommands();
	}

	bool Client::sendAcksOnly(void)
	{
		return peer.sendAcksOnly();
	}

	bool Client::dispatchIncomingCommands(void)
	{
		return peer.dispatchIncomingCommands();
	}

	bool Client::startKeyExchange(void)
	{
		return peer.startKeyExchange();
	}

	void Client::fetchServerTimestamp(void)
	{
		peer.fetchServerTimestamp();
	}

	void Client::clearTrafficStats(void)
	{
		peer.clearTrafficStats();
	}

	void Client::clearTrafficStatsMaxima(void)
	{
		peer.clearTrafficStatsMaxima();
	}

	JString Client::trafficStatsReport(bool all) const
	{
		return peer.trafficStatsReport(all);
	}

	int Client::getServerTime(void) const
	{
		return peer.getServerTime();
	}

	int Client::getRoundTripTime(void) const
	{
		return peer.getRoundTripTime();
	}

	void Client::setLogLevel(int level)
	{
		// The peer gets the level only if the logger's setLevel returned true. getLogLevel answers
		// from the logger alone.
		if(logger.setLevel(level))
			peer.setLogLevel(level);
	}

	int Client::getLogLevel(void) const
	{
		return logger.getLevel();
	}
}
