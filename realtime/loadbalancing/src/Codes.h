#pragma once

#include <cstdint>

// The vocabulary of the load-balancing operations: operation codes, the
// parameter codes of requests, responses and events, event codes and the keys
// of room and player property tables. Client and server both build to these.
namespace Realtime::LoadBalancing
{
	// The lobby type that is never sent.
	constexpr uint8_t LOBBY_TYPE_DEFAULT = 1;

	namespace OperationCode
	{
		constexpr uint8_t LEAVE = 254;
		constexpr uint8_t RAISE_EVENT = 253;
		constexpr uint8_t SET_PROPERTIES = 252;
		constexpr uint8_t CHANGE_GROUPS = 248;
		constexpr uint8_t AUTHENTICATE = 230;
		constexpr uint8_t JOIN_LOBBY = 229;
		constexpr uint8_t LEAVE_LOBBY = 228;
		constexpr uint8_t CREATE_ROOM = 227;
		constexpr uint8_t JOIN_ROOM = 226;
		constexpr uint8_t JOIN_RANDOM_ROOM = 225;
		constexpr uint8_t FIND_FRIENDS = 222;
		constexpr uint8_t LOBBY_STATS = 221;
		constexpr uint8_t GET_REGIONS = 220;
		constexpr uint8_t RPC = 219;
	}

	namespace ParameterCode
	{
		constexpr uint8_t FIND_FRIENDS_REQUEST_LIST = 1;   // names asked for (request)
		constexpr uint8_t FIND_FRIENDS_RESPONSE_ONLINE_LIST = 1; // online flags (response)
		constexpr uint8_t FIND_FRIENDS_RESPONSE_ROOM_ID_LIST = 2;
		constexpr uint8_t CACHE_SLICE_INDEX = 205;
		constexpr uint8_t RPC_CALL_RET_CODE = 207;
		constexpr uint8_t RPC_CALL_PARAMS = 208;
		constexpr uint8_t RPC_CALL_PATH = 209;
		constexpr uint8_t REGION = 210;
		constexpr uint8_t FLAG211 = 211;
		constexpr uint8_t LOBBY_TYPE = 212;
		constexpr uint8_t LOBBY_NAME = 213;
		constexpr uint8_t CLIENT_AUTHENTICATION_DATA = 214;
		constexpr uint8_t JOIN_MODE = 215;     // create the room when absent (also on re-join)
		constexpr uint8_t CLIENT_AUTHENTICATION_PARAMETERS = 216;
		constexpr uint8_t CLIENT_AUTHENTICATION_TYPE = 217;
		constexpr uint8_t APP_VERSION = 220;
		constexpr uint8_t SECRET = 221;        // the authentication token
		constexpr uint8_t GAME_LIST = 222;
		constexpr uint8_t MATCHMAKING_TYPE = 223;
		constexpr uint8_t APPLICATION_ID = 224;
		constexpr uint8_t USER_ID = 225;
		constexpr uint8_t VALUE227 = 227;      // application statistics: a third count
		constexpr uint8_t ROOM_COUNT = 228;
		constexpr uint8_t PEER_COUNT = 229;
		constexpr uint8_t ADDRESS = 230;
		constexpr uint8_t FLAG232 = 232;       // every create, and every join that creates or re-joins
		constexpr uint8_t IS_INACTIVE = 233;   // leave: coming back; leave event: went inactive
		constexpr uint8_t BROADCAST_FLAG234 = 234;
		constexpr uint8_t VALUE235 = 235;
		constexpr uint8_t VALUE236 = 236;
		constexpr uint8_t ADD = 238;           // interest groups to add
		constexpr uint8_t REMOVE = 239;        // interest groups to remove
		constexpr uint8_t GROUP = 240;
		constexpr uint8_t FLAG241 = 241;       // every create
		constexpr uint8_t CODE = 244;          // event code
		constexpr uint8_t DATA = 245;          // event content; authentication step data (response)
		constexpr uint8_t FILTER_TEXT = 245;   // join random
		constexpr uint8_t RECEIVER_GROUP = 246;
		constexpr uint8_t CACHE = 247;
		constexpr uint8_t ROOM_PROPERTIES = 248;
		constexpr uint8_t PLAYER_PROPERTIES = 249;
		constexpr uint8_t BROADCAST = 250;
		constexpr uint8_t PROPERTIES = 251;
		constexpr uint8_t ACTOR_LIST = 252;    // join event
		constexpr uint8_t TARGET_ACTORS = 252; // raise event
		constexpr uint8_t TARGET_ACTOR_NR = 253;
		constexpr uint8_t ACTOR_NR = 254;
		constexpr uint8_t ROOM_NAME = 255;
	}

	namespace EventCode
	{
		constexpr uint8_t JOIN = 255;
		constexpr uint8_t LEAVE = 254;
		constexpr uint8_t PROPERTIES_CHANGED = 253;
		constexpr uint8_t DISCONNECT = 252;
		constexpr uint8_t CACHE_SLICE_CHANGED = 250;
		constexpr uint8_t ROOM_LIST = 230;
		constexpr uint8_t ROOM_LIST_UPDATE = 229;
		constexpr uint8_t APP_STATS = 226;
		constexpr uint8_t LOBBY_STATS = 224;
	}

	// Receiver groups of a raised event.
	namespace ReceiverGroup
	{
		constexpr uint8_t OTHERS = 0;
		constexpr uint8_t ALL = 1;
		constexpr uint8_t MASTER_CLIENT = 2;
	}

	// Caching values 10 to 13 of a raised event are slice commands.
	namespace EventCache
	{
		constexpr uint8_t DO_NOT_CACHE = 0;
		constexpr uint8_t SLICE_INC_INDEX = 10;
		constexpr uint8_t SLICE_SET_INDEX = 11;
		constexpr uint8_t SLICE_PURGE_INDEX = 12;
		constexpr uint8_t SLICE_PURGE_UP_TO_INDEX = 13;
	}

	namespace Properties
	{
		// Byte keys of a room's property table.
		namespace Room
		{
			constexpr uint8_t MAX_PLAYERS = 255;
			constexpr uint8_t IS_VISIBLE = 254;
			constexpr uint8_t IS_OPEN = 253;
			constexpr uint8_t PLAYER_COUNT = 252;
			constexpr uint8_t REMOVED = 251;   // in room-list events
			constexpr uint8_t PROPS_LISTED_IN_LOBBY = 250;
		}

		// Byte keys of a player's property table.
		namespace Player
		{
			constexpr uint8_t PLAYER_NAME = 255;
			constexpr uint8_t IS_INACTIVE = 254;
		}
	}
}
