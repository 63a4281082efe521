/*
 * Turns requests such as joining, creating, authenticating or raising an event into a table of
 * parameters keyed by byte codes, and hands it with an operation code to opCustom. The helpers at
 * the top wrap plain values, arrays and lobby data for that table. Optional values are mostly left
 * out when they are empty, zero or default, so a missing key and a default value are the same to
 * the caller. A returned bool is the result of opCustom, or false where a method rejects its
 * arguments before sending. No request leaves state behind in this class's own code.
 */
#include "realtime/loadbalancing/src/Peer.h"

#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/LobbyStatsRequest.h"
#include "realtime/loadbalancing/src/RoomPlayerFunctions.h"

// Uses whatever logger is in scope at the call, and takes function name and line from there, which
// a function could not do.
#define LB_PEER_LOG(level, ...) logger.log(level, "loadbalancing/src/Peer", __FUNCTION__, true, __LINE__, __VA_ARGS__)

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;
	using Common::JVector;
	using Common::nByte;
	using Common::Object;
	using Common::ValueObject;
	using Pulse::OperationRequest;

	namespace
	{
		// T becomes the type of the wrapped value, so the argument's static type decides what is
		// stored: a bool and an nByte give different value objects.
		template<typename T>
		void put(Peer::Parameters& parameters, nByte code, const T& value)
		{
			parameters.put(code, ValueObject<T>(value));
		}

		// a one-dimensional array; an empty vector gives an array of length 0
		template<typename E>
		ValueObject<E*> arrayOf(const JVector<E>& elements)
		{
			// Array lengths are held as short, so the vector must not have more than 32767
			// elements.
			const short size = static_cast<short>(elements.getSize());
			// An empty vector has no element 0 to take the address of, hence the null pointer with
			// length 0.
			return ValueObject<E*>(size ? const_cast<E*>(&elements[0]) : nullptr, size);
		}

		// Well-known properties use nByte keys, which keeps them apart from custom properties with
		// string keys in the same table.
		template<typename V>
		void putByteKey(Hashtable& table, nByte key, const V& value)
		{
			table.put(Common::KeyObject<nByte>(key), ValueObject<V>(value));
		}

		// The type is only sent along with a name: an empty name with a non-default type adds
		// nothing, and a name with the default type adds the name alone.
		void putLobby(Peer::Parameters& parameters, const JString& lobbyName, nByte lobbyType)
		{
			if(!lobbyName.length())
				return;
			put(parameters, ParameterCode::LOBBY_NAME, lobbyName);
			if(lobbyType != LOBBY_TYPE_DEFAULT)
				put(parameters, ParameterCode::LOBBY_TYPE, lobbyType);
		}

		bool isSliceCommand(nByte caching)
		{
			// A range test, which depends on the slice codes being consecutive from
			// SLICE_INC_INDEX to SLICE_PURGE_UP_TO_INDEX.
			return caching >= EventCache::SLICE_INC_INDEX && caching <= EventCache::SLICE_PURGE_UP_TO_INDEX;
		}
	}

	Peer::Peer(Pulse::PulseListener& listener, uint8_t connectionProtocol)
		: PulsePeer(listener, connectionProtocol)
	{
	}

	Peer::~Peer(void)
	{
	}

	bool Peer::opJoinLobby(const JString& lobbyName, nByte lobbyType)
	{
		Parameters parameters;
		putLobby(parameters, lobbyName, lobbyType);
		// The second argument asks for reliable sending; raiseEvent passes its own reliable flag
		// in the same place.
		return opCustom(OperationRequest(OperationCode::JOIN_LOBBY, parameters), true);
	}

	bool Peer::opLeaveLobby(void)
	{
		return opCustom(OperationRequest(OperationCode::LEAVE_LOBBY), true);
	}

	// Builds the table without sending it, so it can be used apart from opCreateRoom. An empty
	// room name is left out rather than rejected.
	Peer::Parameters Peer::buildCreateRoomParameters(const JString& roomName, bool isVisible, bool isOpen, nByte maxPlayers,
		const Hashtable& customRoomProperties, const Hashtable& customLocalPlayerProperties,
		const JVector<JString>& lobbyPropertyNames, const JString& lobbyName, nByte lobbyType, int value235, int value236)
	{
		Parameters parameters;
		if(roomName.length())
			put(parameters, ParameterCode::ROOM_NAME, roomName);

		// Filtering comes before the byte keys are added, so the filter sees only what the caller
		// supplied. Just departures from the defaults follow: open, invisible and 4 players adds
		// IS_VISIBLE false and MAX_PLAYERS 4 but no IS_OPEN.
		Hashtable roomProperties = keepCustomProperties(customRoomProperties);
		if(!isOpen)
			putByteKey(roomProperties, Properties::Room::IS_OPEN, false);
		if(!isVisible)
			putByteKey(roomProperties, Properties::Room::IS_VISIBLE, false);
		if(maxPlayers)
			putByteKey(roomProperties, Properties::Room::MAX_PLAYERS, maxPlayers);
		// Unlike the settings above, the listed names are put in even when there are none, as an
		// array of length 0. The room table is therefore never empty.
		roomProperties.put(Common::KeyObject<nByte>(Properties::Room::PROPS_LISTED_IN_LOBBY), arrayOf(lobbyPropertyNames));
		put(parameters, ParameterCode::ROOM_PROPERTIES, roomProperties);

		const Hashtable playerProperties = keepCustomProperties(customLocalPlayerProperties);
		if(playerProperties.getSize())
			put(parameters, ParameterCode::PLAYER_PROPERTIES, playerProperties);

		put(parameters, ParameterCode::BROADCAST, true);
		put(parameters, ParameterCode::FLAG241, true);
		putLobby(parameters, lobbyName, lobbyType);
		// Zero and negative values count as not set and are left out.
		if(value235 > 0)
			put(parameters, ParameterCode::VALUE235, value235);
		if(value236 > 0)
			put(parameters, ParameterCode::VALUE236, value236);
		put(parameters, ParameterCode::FLAG232, true);
		return parameters;
	}

	bool Peer::opCreateRoom(const JString& roomName, bool isVisible, bool isOpen, nByte maxPlayers,
		const Hashtable& customRoomProperties, const Hashtable& customLocalPlayerProperties,
		const JVector<JString>& lobbyPropertyNames, const JString& lobbyName, nByte lobbyType, int value235, int value236)
	{
		return opCustom(OperationRequest(OperationCode::CREATE_ROOM,
			buildCreateRoomParameters(roomName, isVisible, isOpen, maxPlayers, customRoomProperties, customLocalPlayerProperties,
				lobbyPropertyNames, lobbyName, lobbyType, value235, value236)), true);
	}

	// Builds the join table without checking the room name; opJoinRoom does that before calling
	// it.
	Peer::Parameters Peer::buildJoinRoomParameters(const JString& roomName, const Hashtable& customLocalPlayerProperties,
		bool createWhenAbsent, int actorNumber, int sliceIndex, int value235, int value236)
	{
		Parameters parameters;
		put(parameters, ParameterCode::ROOM_NAME, roomName);
		const Hashtable playerProperties = keepCustomProperties(customLocalPlayerProperties);
		if(playerProperties.getSize())
			put(parameters, ParameterCode::PLAYER_PROPERTIES, playerProperties);
		put(parameters, ParameterCode::BROADCAST, true);
		if(createWhenAbsent)
			put(parameters, ParameterCode::JOIN_MODE, true);
		// A number from 1 up replaces both values: actorNumber 3 with value235 at 5000 sends
		// ACTOR_NR 3 and no VALUE235. With actorNumber 0 the same call sends VALUE235 5000 and no
		// ACTOR_NR.
		if(actorNumber < 1)
		{
			if(value235 > 0)
				put(parameters, ParameterCode::VALUE235, value235);
			if(value236 > 0)
				put(parameters, ParameterCode::VALUE236, value236);
		}
		else
			put(parameters, ParameterCode::ACTOR_NR, actorNumber);
		// Index 0 is left out, as are negative ones.
		if(sliceIndex > 0)
			put(parameters, ParameterCode::CACHE_SLICE_INDEX, sliceIndex);
		if(createWhenAbsent)
			put(parameters, ParameterCode::FLAG232, true);
		return parameters;
	}

	bool Peer::opJoinRoom(const JString& roomName, const Hashtable& customLocalPlayerProperties, bool createWhenAbsent,
		int actorNumber, int sliceIndex, int value235, int value236)
	{
		// Creating may go without a name, joining may not: an empty one returns false and nothing
		// is sent.
		if(!roomName.length())
			return false;
		return opCustom(OperationRequest(OperationCode::JOIN_ROOM,
			buildJoinRoomParameters(roomName, customLocalPlayerProperties, createWhenAbsent, actorNumber, sliceIndex, value235, value236)), true);
	}

	bool Peer::opJoinRandomRoom(const Hashtable& customRoomProperties, nByte maxPlayers, nByte matchMode,
		const JString& lobbyName, nByte lobbyType, const JString& filterText)
	{
		Parameters parameters;
		// Holds what a room must match. A maxPlayers of 0 adds no condition, and with no
		// conditions at all the whole table is left out.
		Hashtable expected = keepCustomProperties(customRoomProperties);
		if(maxPlayers)
			putByteKey(expected, Properties::Room::MAX_PLAYERS, maxPlayers);
		if(expected.getSize())
			put(parameters, ParameterCode::ROOM_PROPERTIES, expected);
		if(matchMode)
			put(parameters, ParameterCode::MATCHMAKING_TYPE, matchMode);
		putLobby(parameters, lobbyName, lobbyType);
		if(filterText.length())
			put(parameters, ParameterCode::FILTER_TEXT, filterText);
		return opCustom(OperationRequest(OperationCode::JOIN_RANDOM_ROOM, parameters), true);
	}

	// The flag is sent only when true; leaving for good sends an empty table.
	bool Peer::opLeaveRoom(bool comingBack)
	{
		Parameters parameters;
		if(comingBack)
			put(parameters, ParameterCode::IS_INACTIVE, true);
		return opCustom(OperationRequest(OperationCode::LEAVE, parameters), true);
	}

	// Sends one of two forms. With a token the table holds just the token, plus FLAG211 if asked
	// for; without one it holds application, version and the optional region, user and
	// authentication data.
	bool Peer::opAuthenticate(const JString& applicationId, const JString& applicationVersion, bool encrypted,
		const JString& userId, const AuthenticationInfo& authentication, bool flag211, const JString& regionCode)
	{
		Parameters parameters;
		if(flag211)
			put(parameters, ParameterCode::FLAG211, true);
		// the token stands for everything else and needs no encryption
		const bool withToken = authentication.getToken().length() > 0;
		if(withToken)
			put(parameters, ParameterCode::SECRET, authentication.getToken());
		else
		{
			put(parameters, ParameterCode::APPLICATION_ID, applicationId);
			put(parameters, ParameterCode::APP_VERSION, applicationVersion);
			if(regionCode.length())
				put(parameters, ParameterCode::REGION, regionCode);
			if(userId.length())
				put(parameters, ParameterCode::USER_ID, userId);
			// TYPE_NONE suppresses parameters and data too, even if they are filled in. For other
			// types the two are independent, and both may be sent.
			if(authentication.getType() != AuthenticationInfo::TYPE_NONE)
			{
				put(parameters, ParameterCode::CLIENT_AUTHENTICATION_TYPE, authentication.getType());
				if(authentication.getParameters().length())
					put(parameters, ParameterCode::CLIENT_AUTHENTICATION_PARAMETERS, authentication.getParameters());
				// The data is put directly, since arrayOf already returns a value object and the
				// put helper would wrap it a second time.
				if(authentication.getData().getSize())
					parameters.put(ParameterCode::CLIENT_AUTHENTICATION_DATA, arrayOf(authentication.getData()));
			}
		}
		const OperationRequest request(OperationCode::AUTHENTICATE, parameters);
		LB_PEER_LOG(Common::LogLevel::Info, L"%ls", request.toString(false).cstr());
		// The arguments after the reliable flag are channel 0 and whether to encrypt. With
		// encrypted true, a request with a token still passes false.
		return opCustom(request, true, 0, encrypted && !withToken);
	}

	bool Peer::opFindFriends(const JString* friendNames, short count)
	{
		// A null list or a count below 1 returns false without sending.
		if(!friendNames || count <= 0)
			return false;
		Parameters parameters;
		parameters.put(ParameterCode::FIND_FRIENDS_REQUEST_LIST, ValueObject<const JString*>(friendNames, count));
		return opCustom(OperationRequest(OperationCode::FIND_FRIENDS, parameters), true);
	}

	bool Peer::opLobbyStats(const JVector<LobbyStatsRequest>& lobbies)
	{
		Parameters parameters;
		// With no lobbies given, both keys are left out and the request goes out with an empty
		// table.
		if(const unsigned int n = lobbies.getSize())
		{
			JVector<JString> names(n);
			JVector<nByte> types(n);
			for(unsigned int i = 0; i < n; ++i)
			{
				// The two arrays run in parallel: entry i of the names and entry i of the types
				// describe the same lobby, so both must be filled in the same pass. Unlike
				// putLobby, this keeps empty names and default types, which would otherwise shift
				// the positions.
				names.addElement(lobbies[i].getName());
				types.addElement(lobbies[i].getType());
			}
			parameters.put(ParameterCode::LOBBY_NAME, arrayOf(names));
			parameters.put(ParameterCode::LOBBY_TYPE, arrayOf(types));
		}
		return opCustom(OperationRequest(OperationCode::LOBBY_STATS, parameters), true);
	}

	// Null and empty differ: a null pointer leaves its key out, while an empty vector sends the
	// key with an array of length 0.
	bool Peer::changeInterestGroups(const JVector<nByte>* groupsToRemove, const JVector<nByte>* groupsToAdd)
	{
		Parameters parameters;
		if(groupsToRemove)
			parameters.put(ParameterCode::REMOVE, arrayOf(*groupsToRemove));
		if(groupsToAdd)
			parameters.put(ParameterCode::ADD, arrayOf(*groupsToAdd));
		return opCustom(OperationRequest(OperationCode::CHANGE_GROUPS, parameters), true);
	}

	bool Peer::callServerFunction(const JString& path, const Object& parameters)
	{
		Parameters request;
		put(request, ParameterCode::RPC_CALL_PATH, path);
		// The content is already an Object, so it goes in as it is instead of through the put
		// helper.
		request.put(ParameterCode::RPC_CALL_PARAMS, parameters);
		return opCustom(OperationRequest(OperationCode::RPC, request), true);
	}

	bool Peer::requestRegionList(bool encrypted, const JString& applicationId)
	{
		Parameters parameters;
		put(parameters, ParameterCode::APPLICATION_ID, applicationId);
		return opCustom(OperationRequest(OperationCode::GET_REGIONS, parameters), true, 0, encrypted);
	}

	// Shares its operation code with setRoomProperties; the ACTOR_NR entry is what marks the
	// properties as a player's.
	bool Peer::setPlayerProperties(int actorNumber, const Hashtable& properties)
	{
		Parameters parameters;
		put(parameters, ParameterCode::PROPERTIES, properties);
		put(parameters, ParameterCode::ACTOR_NR, actorNumber);
		put(parameters, ParameterCode::BROADCAST, true);
		return opCustom(OperationRequest(OperationCode::SET_PROPERTIES, parameters), true);
	}

	// Sends no ACTOR_NR, which sets it apart from setPlayerProperties. The table goes out
	// unfiltered, so byte keys such as IS_OPEN from the room's setOpen get through.
	bool Peer::setRoomProperties(const Hashtable& properties, bool flag234)
	{
		Parameters parameters;
		put(parameters, ParameterCode::PROPERTIES, properties);
		if(flag234)
			put(parameters, ParameterCode::BROADCAST_FLAG234, true);
		put(parameters, ParameterCode::BROADCAST, true);
		return opCustom(OperationRequest(OperationCode::SET_PROPERTIES, parameters), true);
	}

	// Handles two kinds of request. Slice commands carry only the caching code and perhaps an
	// index; ordinary events carry content and code, and for them sliceIndex is ignored.
	bool Peer::raiseEvent(bool reliable, const Object& content, nByte eventCode, nByte channel, nByte caching,
		const int* targets, short targetCount, nByte receivers, nByte group, bool flag234, int sliceIndex)
	{
		Parameters parameters;
		if(isSliceCommand(caching))
		{
			put(parameters, ParameterCode::CACHE, caching);
			// Incrementing needs no index, the other slice commands name one. Content, targets,
			// receivers and group are dropped here, and the request is sent reliably whatever the
			// caller passed.
			if(caching != EventCache::SLICE_INC_INDEX)
				put(parameters, ParameterCode::CACHE_SLICE_INDEX, sliceIndex);
			return opCustom(OperationRequest(OperationCode::RAISE_EVENT, parameters), true, channel);
		}
		parameters.put(ParameterCode::DATA, content);
		// Sent even when 0, unlike the optional bytes below, where 0 means not set.
		put(parameters, ParameterCode::CODE, eventCode);
		if(caching)
			put(parameters, ParameterCode::CACHE, caching);
		// Null leaves the targets out; a non-null pointer with a negative count sends an array of
		// length 0.
		if(targets)
			parameters.put(ParameterCode::TARGET_ACTORS, ValueObject<const int*>(targets, targetCount < 0 ? 0 : targetCount));
		if(receivers)
			put(parameters, ParameterCode::RECEIVER_GROUP, receivers);
		if(group)
			put(parameters, ParameterCode::GROUP, group);
		if(flag234)
			put(parameters, ParameterCode::BROADCAST_FLAG234, true);
		return opCustom(OperationRequest(OperationCode::RAISE_EVENT, parameters), reliable, channel);
	}

	// Wraps the number as a value object and leaves the rest to raiseEvent, so a slice caching
	// code drops the number as well.
	bool Peer::raiseIntEvent(bool reliable, int content, nByte eventCode, nByte channel, nByte caching,
		const int* targets, short targetCount, nByte receivers, nByte group, bool flag234, int sliceIndex)
	{
		return raiseEvent(reliable, ValueObject<int>(content), eventCode, channel, caching, targets, targetCount, receivers, group, flag234, sliceIndex);
	}

	bool Peer::raiseByteArrayEvent(bool reliable, const nByte* content, short length, nByte eventCode, nByte channel, nByte caching,
		const int* targets, short targetCount, nByte receivers, nByte group, bool flag234, int sliceIndex)
	{
		// A negative length counts as 0, which gives an empty array.
		return raiseEvent(reliable, ValueObject<const nByte*>(content, length < 0 ? 0 : length), eventCode, channel, caching,
			targets, targetCount, receivers, group, flag234, sliceIndex);
	}
}
