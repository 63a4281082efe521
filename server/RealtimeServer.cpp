/*
 * Plays the name, master and game server of the realtime service in one object, fed with
 * connections, operations and ticks and answering through output. onOperation checks
 * authentication and hands a request to the handler of the peer's role. The master side finds or
 * makes a Room and reserves a seat; the game side turns an arrival into an Actor and relays events
 * and properties. Both share the rooms table, so a client's two connections meet through the room
 * name. Random joins that may soon be met wait in held until serveHeld answers them. Time advances
 * in tick alone.
 */
#include "server/RealtimeServer.h"

#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/Codes.h"

#include <algorithm>
#include <optional>

namespace cvserver
{
	using namespace Realtime::LoadBalancing;
	using Realtime::Common::Hashtable;
	using Realtime::Common::JString;
	using Realtime::Common::KeyObject;
	using Realtime::Common::nByte;
	using Realtime::Common::Object;
	using Realtime::Common::ValueObject;
	using Realtime::Pulse::EventData;
	using Realtime::Pulse::OperationRequest;
	using Realtime::Pulse::OperationResponse;
	namespace TypeCode = Realtime::Common::TypeCode;

	namespace ReturnCode
	{
		// respond counts a reply as refused when its code is not OK, so NO_MATCH_FOUND raises that
		// counter too, although the client is expected to go on and create a room.
		constexpr int16_t OK = 0;
		constexpr int16_t INVALID_OPERATION = -2;
		constexpr int16_t SERVER_FULL = 32762;
		constexpr int16_t GAME_CLOSED = 32764;
		constexpr int16_t GAME_FULL = 32765;
		constexpr int16_t GAME_ID_EXISTS = 32766;
		constexpr int16_t INVALID_AUTHENTICATION = 32767;
		constexpr int16_t GAME_DOES_NOT_EXIST = 32758;
		constexpr int16_t NO_MATCH_FOUND = 32760;
	}

	namespace
	{
		// Names and texts are capped so that a peer cannot grow the tables or the log.
		constexpr size_t MAX_NAME_BYTES = 128;
		// The default limit of readString, and the longest string that storable accepts in a
		// property value.
		constexpr size_t MAX_TEXT_BYTES = 256;
		// The counts also keep the reply arrays within the short that carries their length: 512
		// names or 64 lobbies fit.
		constexpr int MAX_FRIENDS_ASKED = 512;
		constexpr int MAX_LOBBIES_ASKED = 64;
		constexpr int MAX_TARGETS = 256;
		// how long a join random waits for a room another player is making
		constexpr int64_t HOLD_MS = 5000;

		std::string utf8(const JString& text)
		{
			// The temporary UTF8String lives until the std::string has been built from its
			// characters, so the result does not point into it.
			return Realtime::Common::UTF8String(text).cstr();
		}

		JString jstring(const std::string& text)
		{
			// Conversion runs over a zero-terminated string, so text after an embedded zero byte
			// is dropped.
			return Realtime::Common::UTF8String(text.c_str()).toJString();
		}

		// Texts from peers go into the log: keep them to one short line.
		std::string printable(std::string text)
		{
			// The cut comes at 64 bytes, so a text of 100 bytes becomes 64 bytes and three dots,
			// 67 in all. Spaces turn into underscores below because log details are made of
			// key=value parts separated by spaces, and a space inside a value would look like the
			// start of another part.
			if(text.size() > 64)
				text = text.substr(0, 64) + "...";
			for(char& c : text)
				if(static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ')
					c = '_';
			return text;
		}

		const Object* parameter(const OperationRequest& request, nByte code)
		{
			// The result is null when the request has no such parameter; has and the typed reads
			// rest on that.
			return request.getParameters().getValueObject(code);
		}

		bool has(const OperationRequest& request, nByte code)
		{
			return parameter(request, code) != nullptr;
		}

		// Typed reads: false when absent or of another type.
		template<typename T>
		bool readValue(const Object* value, T& out)
		{
			// Type and dimension are tested before the ValueObject is built, so a string array
			// does not pass as a string. On false, out keeps what it held, which lets callers
			// preset a default.
			if(!value || value->getType() != Realtime::Common::ObjectTypeTraits<T>::code || value->getDimensions() != 0)
				return false;
			out = ValueObject<T>(*value).getDataCopy();
			return true;
		}

		template<typename T>
		bool read(const OperationRequest& request, nByte code, T& out)
		{
			return readValue(parameter(request, code), out);
		}

		bool readString(const OperationRequest& request, nByte code, std::string& out, size_t maxBytes = MAX_TEXT_BYTES)
		{
			JString text;
			if(!read(request, code, text))
				return false;
			out = utf8(text);
			// A text over the limit gives false although out has been filled already, so a caller
			// that must enforce the limit has to look at the result. The limit counts UTF-8 bytes:
			// 100 characters of two bytes each come to 200 and fail a limit of 128.
			return out.size() <= maxBytes;
		}

		bool readBool(const OperationRequest& request, nByte code, bool fallback = false)
		{
			bool flag = fallback;
			// An absent parameter and one of another type both give the fallback.
			return read(request, code, flag) ? flag : fallback;
		}

		// A one-dimensional array of at most maxCount elements.
		template<typename E>
		bool readArray(const OperationRequest& request, nByte code, std::vector<E>& out, int maxCount)
		{
			const Object* value = parameter(request, code);
			if(!value || value->getType() != Realtime::Common::ObjectTypeTraits<E>::code || value->getDimensions() != 1)
				return false;
			const int n = value->getSizes()[0];
			// The count is checked before copying, so a long array is refused whole rather than
			// cut.
			if(n < 0 || n > maxCount)
				return false;
			const E* data = static_cast<const E*>(value->getData());
			// An array without data yields an empty vector and success; the added offset is then
			// 0, the one offset a null pointer allows.
			out.assign(data, data + (data ? n : 0));
			return true;
		}

		bool readStringArray(const OperationRequest& request, nByte code, std::vector<std::string>& out, int maxCount)
		{
			std::vector<JString> texts;
			// On failure out stays as it was, because the texts go through a local vector first.
			if(!readArray(request, code, texts, maxCount))
				return false;
			out.clear();
			for(const JString& text : texts)
				out.push_back(utf8(text));
			return true;
		}

		const Object* tableValue(const Hashtable& table, nByte key)
		{
			return table.getValue(KeyObject<nByte>(key));
		}

		// A byte-keyed value of a property table, read as the client reads it:
		// another type counts as absent.
		bool tableBool(const Hashtable& table, nByte key, bool fallback)
		{
			bool flag = fallback;
			return readValue(tableValue(table, key), flag) ? flag : fallback;
		}

		int tableByte(const Hashtable& table, nByte key, int fallback)
		{
			nByte number = 0;
			// The byte is widened to int, so callers can compare and clamp it without wrapping.
			return readValue(tableValue(table, key), number) ? number : fallback;
		}

		bool isStringKey(const Object& key)
		{
			return key.getType() == TypeCode::STRING && key.getDimensions() == 0;
		}

		// What the server keeps of a room or player lives as long as the room:
		// a few plain values each, never nested tables or long arrays.
		constexpr unsigned int MAX_PROPERTIES = 64;
		// The limit for elements in a one-dimensional array; strings in such an array are held to
		// MAX_TEXT_BYTES apiece by storable.
		constexpr int MAX_PROPERTY_ARRAY = 64;

		// Tells whether a table sent by a peer may be kept. It checks the number of entries, the
		// length of string keys, the kind of value and the length of arrays and strings; nested
		// tables, dictionaries, OBJECT and CUSTOM values and arrays of two or more dimensions
		// fail. An empty table passes. One bad entry fails the whole table, and callers then
		// refuse the request instead of storing part of it.
		bool storable(const Hashtable& table)
		{
			if(table.getSize() > MAX_PROPERTIES)
				return false;
			const auto& keys = table.getKeys();
			for(unsigned int i = 0; i < keys.getSize(); ++i)
			{
				if(isStringKey(keys[i]) && ValueObject<JString>(keys[i]).getDataCopy().length() > MAX_NAME_BYTES)
					return false;
				// Keys and values run in parallel: entry i of getKeys belongs to table[i]. The
				// other loops over tables here rely on the same pairing.
				const Object& value = table[i];
				if(value.getType() == TypeCode::HASHTABLE || value.getType() == TypeCode::DICTIONARY || value.getType() == TypeCode::OBJECT
				   || value.getType() == TypeCode::CUSTOM || value.getDimensions() > 1)
					return false;
				if(value.getDimensions() == 1 && value.getSizes()[0] > MAX_PROPERTY_ARRAY)
					return false;
				if(value.getType() == TypeCode::STRING && value.getDimensions() == 0
				   && ValueObject<JString>(value).getDataCopy().length() > MAX_TEXT_BYTES)
					return false;
				if(value.getType() == TypeCode::STRING && value.getDimensions() == 1 && value.getData())
				{
					const JString* texts = static_cast<const JString*>(value.getData());
					for(int k = 0; k < value.getSizes()[0]; ++k)
						if(texts[k].length() > MAX_TEXT_BYTES)
							return false;
				}
			}
			return true;
		}

		// Puts every entry of changes into table; a null value removes the key.
		void mergeInto(Hashtable& table, const Hashtable& changes)
		{
			// The result is built aside: first the entries that changes does not mention, then
			// those of changes that are not null. For table {a=1, b=2} and changes {b=null, c=3}
			// it ends as {a=1, c=3}. A null for an absent key has no effect.
			Hashtable merged;
			const auto& keys = table.getKeys();
			for(unsigned int i = 0; i < keys.getSize(); ++i)
				if(!changes.contains(keys[i]))
					merged.put(keys[i], table[i]);
			const auto& changed = changes.getKeys();
			for(unsigned int i = 0; i < changed.getSize(); ++i)
				if(changes[i].getType() != TypeCode::NULL_VALUE)
					merged.put(changed[i], changes[i]);
			table = merged;
		}

		// The room's custom entries whose names the room lists in the lobby.
		Hashtable lobbyView(const Hashtable& properties, int playerCount)
		{
			// The standard entries go in first, where the room has them; the player count is
			// passed in because it is not a stored property. It is sent as one byte, so 300
			// players would show as 255.
			Hashtable view;
			for(nByte key : {Properties::Room::MAX_PLAYERS, Properties::Room::IS_OPEN, Properties::Room::IS_VISIBLE})
				if(const Object* value = tableValue(properties, key))
					view.put(KeyObject<nByte>(key), *value);
			view.put(KeyObject<nByte>(Properties::Room::PLAYER_COUNT), ValueObject<nByte>(static_cast<nByte>(std::min(playerCount, 255))));
			const Object* listed = tableValue(properties, Properties::Room::PROPS_LISTED_IN_LOBBY);
			// The list of names counts only as a one-dimensional string array with data. Names
			// without a matching property are skipped, and without a valid list the view holds
			// just the standard entries.
			if(listed && listed->getType() == TypeCode::STRING && listed->getDimensions() == 1 && listed->getData())
			{
				const JString* names = static_cast<const JString*>(listed->getData());
				for(int i = 0; i < listed->getSizes()[0]; ++i)
					if(const Object* value = properties.getValue(KeyObject<JString>(names[i])))
						view.put(KeyObject<JString>(names[i]), *value);
			}
			return view;
		}

		// "ver=abc gId=3" from the custom entries of a table, for the log.
		std::string customText(const Hashtable& table)
		{
			std::string text;
			const auto& keys = table.getKeys();
			for(unsigned int i = 0; i < keys.getSize(); ++i)
			{
				// Entries whose keys are not strings are left out; answerSearch adds the wanted
				// maximum to its log text by itself.
				if(!isStringKey(keys[i]))
					continue;
				JString value;
				if(table[i].getType() == TypeCode::STRING && table[i].getDimensions() == 0)
					value = ValueObject<JString>(table[i]).getDataCopy();
				else
					Object::toStringHelper(table[i], value, false, true);
				if(!text.empty())
					text += " ";
				text += printable(utf8(ValueObject<JString>(keys[i]).getDataCopy())) + "=" + printable(utf8(value));
			}
			return text;
		}

		void append(std::string& text, const std::string& more)
		{
			// An empty part adds nothing, not even the separating space.
			if(more.empty())
				return;
			if(!text.empty())
				text += " ";
			text += more;
		}
	}

	const char* roleName(ServerRole role)
	{
		switch(role)
		{
		case ServerRole::Name: return "name";
		case ServerRole::Master: return "master";
		case ServerRole::Game: return "game";
		}
		// Reached for a value outside the enumeration, so that the log still gets a string.
		return "?";
	}

	// State of one connection. A client has a separate Peer for each server role it connects to,
	// tied together just by room name and user id. room is set exactly while the peer is an actor:
	// gameCreateOrJoin fills room and actor together and leaveRoom clears both, and other methods
	// take an empty room to mean not in a room.
	struct RealtimeServer::Peer
	{
		uint32_t id = 0;
		ServerRole role = ServerRole::Name;
		std::string address;
		// 0 for UDP or 1 for TCP; handedOut uses it as an index into a pair of addresses, so no
		// other value may be stored.
		uint8_t protocol = 0;
		std::string localAddress;
		bool authenticated = false;
		std::string userId;
		// master: a connection is sent to one room, then it leaves for the game server
		bool inLobby = false;
		// Set when a seat has been reserved and not cleared again; handleMaster then refuses
		// further create, join and random join requests on this connection.
		bool sentToRoom = false;
		// told "no match found" for this wish and expected to make the room
		std::optional<Search> creating;
		std::string lobbyName;
		nByte lobbyType = LOBBY_TYPE_DEFAULT;
		// game
		std::string room;
		int actor = 0;
	};

	// One room, shared by the master and game sides. It begins with a reservation on the master or
	// with an arrival on the game server, and it is removed once it has neither actors nor
	// reservations. Both count against the maximum, so seats promised by the master are not given
	// to others before they expire.
	struct RealtimeServer::Room
	{
		struct Actor
		{
			int number = 0;
			uint32_t peer = 0;
			Hashtable properties;
		};

		std::string name;
		// Drawn from roomSerial, so a smaller value means an older room; answerSearch chooses by
		// it.
		uint64_t serial = 0;
		Hashtable properties;
		std::string lobbyName;
		nByte lobbyType = LOBBY_TYPE_DEFAULT;
		// In order of arrival, since newcomers are appended and their numbers grow.
		std::vector<Actor> actors;
		// Numbers are not used again while the room lives: after actors 1, 2 and 3, with 3 gone,
		// the next is 4.
		int nextActor = 1;
		// somebody is or was in it on the game server (it is listed in the lobby)
		bool created = false;
		// a game-server create arrived (a second one is refused)
		bool createArrived = false;
		// seats the master handed out that have not reached the game server yet
		std::vector<int64_t> reservations;
		// what its creator searched for before it was told "no match"
		std::optional<Search> creatorWish;

		// Gives 0 when the property is missing, which would make isFull true even for an empty
		// room; the code that fills the properties therefore puts a maximum in.
		int maxPlayers() const { return tableByte(properties, Properties::Room::MAX_PLAYERS, 0); }
		// A missing flag, or one that is not a bool, reads as true, so a room is open and visible
		// unless its properties say otherwise.
		bool isOpen() const { return tableBool(properties, Properties::Room::IS_OPEN, true); }
		bool isVisible() const { return tableBool(properties, Properties::Room::IS_VISIBLE, true); }
		// With 3 actors and 2 reservations 5 seats are taken, so a room for 5 counts as full
		// although two players have yet to arrive.
		int seatsTaken() const { return static_cast<int>(actors.size() + reservations.size()); }
		bool isFull() const { return seatsTaken() >= maxPlayers(); }
		// The pointer goes into the actors vector and must not be used after an actor has been
		// added or removed.
		Actor* findActor(int number)
		{
			for(Actor& actor : actors)
				if(actor.number == number)
					return &actor;
			return nullptr;
		}
		// The master client is the present actor with the lowest number, thus the one who has been
		// there longest; when 1 leaves a room of 1, 2 and 3 it becomes 2. An empty room gives 0,
		// which no actor has, as nextActor starts at 1.
		int masterActor() const
		{
			int lowest = 0;
			for(const Actor& actor : actors)
				if(lowest == 0 || actor.number < lowest)
					lowest = actor.number;
			return lowest;
		}
	};

	RealtimeServer::RealtimeServer(const ServerOptions& options, const ServerAddresses& addresses, PeerOutput& output, ServerLog& log)
		: options(options)
		, addresses(addresses)
		, output(output)
		, log(log)
	{
	}

	// Defaulted here because destroying the tables needs the full definitions of Peer and Room,
	// which stand in this file.
	RealtimeServer::~RealtimeServer() = default;

	size_t RealtimeServer::peerCount() const
	{
		return peers.size();
	}

	size_t RealtimeServer::roomCount() const
	{
		// Includes rooms in which the master has reserved a seat and nobody has arrived yet.
		return rooms.size();
	}

	void RealtimeServer::onPeerConnected(uint32_t id, ServerRole role, const std::string& address, uint8_t protocol,
	                                     const std::string& localAddress)
	{
		auto peer = std::make_unique<Peer>();
		// The wildcard address does not say how the client reached the server, so localAddress
		// stays empty and handedOut falls back to the configured address.
		if(localAddress != "0.0.0.0")
			peer->localAddress = localAddress;
		peer->id = id;
		peer->role = role;
		peer->address = address;
		// An unknown protocol such as 3 is stored as 0, in line with the udp that the log line
		// below shows for it.
		peer->protocol = protocol > 1 ? 0 : protocol;
		log.peerLine(roleName(role), id, address, "connect", protocol == 1 ? "tcp" : "udp");
		peers[id] = std::move(peer);
		++counters_.peersTotal;
	}

	void RealtimeServer::onPeerDisconnected(uint32_t id, bool timedOut)
	{
		auto found = peers.find(id);
		if(found == peers.end())
			return;
		Peer& peer = *found->second;
		log.peerLine(roleName(peer.role), id, peer.address, timedOut ? "timeout" : "disconnect");
		// The room is left while the peer record still exists, because leaveRoom reads and clears
		// its fields. No answer is sent, as the connection is gone.
		if(!peer.room.empty())
			leaveRoom(peer, false);
		peers.erase(found);
		// Done after the erase: a held search of this peer is dropped, since answerSearch no
		// longer finds the peer, searches behind it move up, and a seat it freed can go to
		// somebody who waits.
		if(!held.empty())
			serveHeld();
	}

	// Sets the clock by which reservations and held searches are measured, drops reservations that
	// have run out, removes rooms left with neither actors nor seats, and then tries the held
	// searches again. nowMs is set first because serveHeld compares deadlines with it. Between
	// calls time stands still, so a limit takes effect at the first tick at or after it.
	void RealtimeServer::tick(int64_t now)
	{
		nowMs = now;
		std::vector<std::string> gone;
		for(auto& [name, room] : rooms)
		{
			auto& seats = room->reservations;
			// A seat handed out at 1000 with a timeout of 10 seconds expires at 11000 and is
			// erased by a tick at exactly that time.
			seats.erase(std::remove_if(seats.begin(), seats.end(), [now](int64_t expiry) { return expiry <= now; }), seats.end());
			// Names are gathered here and the rooms removed after the loop, because erasing from
			// rooms now would invalidate the iteration.
			if(room->actors.empty() && seats.empty())
				gone.push_back(name);
		}
		for(const std::string& name : gone)
		{
			log.line("master room " + printable(name) + " removed: nobody arrived");
			removeRoom(name);
		}
		if(!held.empty())
			serveHeld();
	}

	// Entry point for requests. Authentication is open to each role, and the region list is open
	// on the name server without it; for other operations the peer must have authenticated on this
	// same connection, since the flag belongs to the Peer. The encrypted flag goes to authenticate
	// alone, while reliable and channel go to the game handler, where raiseEvent relays an event
	// with them.
	void RealtimeServer::onOperation(uint32_t id, const OperationRequest& request, bool encrypted, bool reliable, uint8_t channel)
	{
		auto found = peers.find(id);
		// An operation for an unknown id gets no reply and is not counted.
		if(found == peers.end())
			return;
		Peer& peer = *found->second;
		++counters_.operations;

		if(request.getOperationCode() == OperationCode::AUTHENTICATE)
		{
			authenticate(peer, request, encrypted);
			return;
		}
		if(request.getOperationCode() == OperationCode::GET_REGIONS && peer.role == ServerRole::Name)
		{
			handleName(peer, request);
			return;
		}
		if(!peer.authenticated)
		{
			respond(peer, request.getOperationCode(), ReturnCode::INVALID_OPERATION, "not authenticated", Hashtable(),
			        "operation", "op=" + std::to_string(request.getOperationCode()));
			return;
		}
		switch(peer.role)
		{
		case ServerRole::Name: handleName(peer, request); break;
		case ServerRole::Master: handleMaster(peer, request); break;
		case ServerRole::Game: handleGame(peer, request, reliable, channel); break;
		}
	}

	// The single way responses leave this class: it counts refusals, writes the log line and sends
	// the response, in this order. name and details go to the log alone, whereas text goes to both
	// the log and the client.
	void RealtimeServer::respond(Peer& peer, uint8_t operation, int16_t returnCode, const std::string& text,
	                             const Hashtable& parameters, const char* name, const std::string& details, bool encrypt)
	{
		if(returnCode != ReturnCode::OK)
			++counters_.refused;
		log.operation(roleName(peer.role), peer.id, peer.address, name, details, returnCode, text);
		output.sendResponse(peer.id, OperationResponse(operation, returnCode, jstring(text), parameters), encrypt);
	}

	// Answers an operation that the peer's role does not handle, so that the client is not left
	// waiting. RPC gets its own text and log name.
	void RealtimeServer::refuseOperation(Peer& peer, uint8_t code)
	{
		if(code == OperationCode::RPC)
			respond(peer, code, ReturnCode::INVALID_OPERATION, "no server functions", Hashtable(), "server-function", "");
		else
			respond(peer, code, ReturnCode::INVALID_OPERATION, "invalid operation", Hashtable(), "operation", "op=" + std::to_string(code));
	}

	// GET_REGIONS arrives here without authentication, so the application id in the request is
	// checked on the spot. Other operations of an authenticated peer end in refuseOperation.
	void RealtimeServer::handleName(Peer& peer, const OperationRequest& request)
	{
		if(request.getOperationCode() != OperationCode::GET_REGIONS)
		{
			refuseOperation(peer, request.getOperationCode());
			return;
		}
		std::string appId;
		if(!readString(request, ParameterCode::APPLICATION_ID, appId) || appId != options.appId)
		{
			respond(peer, request.getOperationCode(), ReturnCode::INVALID_AUTHENTICATION, "invalid application id", Hashtable(),
			        "region-list", "");
			return;
		}
		const short n = static_cast<short>(options.regions.size());
		std::vector<JString> codes;
		std::vector<JString> servers;
		// The regions in the list all lead to the same master server. The two arrays are parallel:
		// code i belongs to address i.
		const std::string master = handedOut(peer, addresses.master);
		for(const std::string& region : options.regions)
		{
			codes.push_back(jstring(region));
			servers.push_back(jstring(master));
		}
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::REGION), ValueObject<JString*>(codes.data(), n));
		parameters.put(KeyObject<nByte>(ParameterCode::ADDRESS), ValueObject<JString*>(servers.data(), n));
		respond(peer, request.getOperationCode(), ReturnCode::OK, "", parameters, "region-list", "regions=" + std::to_string(n));
	}

	// Checks the application id first and the user id second, and answers with the same encryption
	// flag the request came with. A wrong application id also takes away an earlier successful
	// authentication; a bad user id leaves the earlier state as it was. Success replaces the
	// stored user id, with an empty one when none was sent.
	void RealtimeServer::authenticate(Peer& peer, const OperationRequest& request, bool encrypted)
	{
		std::string appId;
		std::string version;
		std::string region;
		std::string userId;
		// These three results are not tested: an absent text stays empty, and version and region
		// serve the log alone.
		readString(request, ParameterCode::APPLICATION_ID, appId);
		readString(request, ParameterCode::APP_VERSION, version);
		readString(request, ParameterCode::REGION, region);
		// The user id is optional, but one that is present must be a string of at most 128 bytes.
		const bool userOk = !has(request, ParameterCode::USER_ID) || readString(request, ParameterCode::USER_ID, userId, MAX_NAME_BYTES);
		std::string details = "ver=" + printable(version);
		if(!region.empty())
			details += " region=" + printable(region);
		if(!userId.empty())
			details += " user=" + printable(userId);

		if(appId != options.appId)
		{
			// a token alone or a wrong id: this server issues no tokens
			peer.authenticated = false;
			respond(peer, OperationCode::AUTHENTICATE, ReturnCode::INVALID_AUTHENTICATION, "invalid authentication", Hashtable(),
			        "authenticate", details, encrypted);
			return;
		}
		if(!userOk)
		{
			respond(peer, OperationCode::AUTHENTICATE, ReturnCode::INVALID_OPERATION, "bad user id", Hashtable(), "authenticate",
			        details, encrypted);
			return;
		}
		peer.authenticated = true;
		peer.userId = userId;
		Hashtable parameters;
		// The name server sends the client on to the master; for the other roles the reply has no
		// parameters.
		if(peer.role == ServerRole::Name)
			parameters.put(KeyObject<nByte>(ParameterCode::ADDRESS), ValueObject<JString>(jstring(handedOut(peer, addresses.master))));
		respond(peer, OperationCode::AUTHENTICATE, ReturnCode::OK, "", parameters, "authenticate", details, encrypted);
	}

	// Dispatches master operations. Once a seat has been reserved for this connection, the three
	// operations that could reserve another are refused, while lobby and friend requests still
	// work.
	void RealtimeServer::handleMaster(Peer& peer, const OperationRequest& request)
	{
		const uint8_t code = request.getOperationCode();
		if(peer.sentToRoom && (code == OperationCode::CREATE_ROOM || code == OperationCode::JOIN_ROOM || code == OperationCode::JOIN_RANDOM_ROOM))
		{
			// seats are held for the game server: one per connection bounds what a peer can hold
			respond(peer, code, ReturnCode::INVALID_OPERATION, "already sent to a room", Hashtable(),
			        code == OperationCode::CREATE_ROOM ? "create-room" : code == OperationCode::JOIN_ROOM ? "join-room" : "join-random-room", "");
			return;
		}
		switch(code)
		{
		case OperationCode::JOIN_LOBBY: joinLobby(peer, request); break;
		case OperationCode::LEAVE_LOBBY: leaveLobby(peer); break;
		case OperationCode::CREATE_ROOM: masterCreate(peer, request); break;
		case OperationCode::JOIN_ROOM: masterJoin(peer, request); break;
		case OperationCode::JOIN_RANDOM_ROOM: masterJoinRandom(peer, request); break;
		case OperationCode::LOBBY_STATS: lobbyStats(peer, request); break;
		case OperationCode::FIND_FRIENDS: findFriends(peer, request); break;
		default: refuseOperation(peer, request.getOperationCode()); break;
		}
	}

	// Stores the lobby on the peer, which makes sendRoomListUpdate and lobbyStats include it, then
	// sends the reply, the application statistics and the full room list in this order. An absent
	// name or type falls back to the empty name or the default type, but one that cannot be read
	// refuses the request. A later join replaces the earlier lobby.
	void RealtimeServer::joinLobby(Peer& peer, const OperationRequest& request)
	{
		std::string name;
		nByte type = LOBBY_TYPE_DEFAULT;
		if((has(request, ParameterCode::LOBBY_NAME) && !readString(request, ParameterCode::LOBBY_NAME, name, MAX_NAME_BYTES))
		   || (has(request, ParameterCode::LOBBY_TYPE) && !read(request, ParameterCode::LOBBY_TYPE, type)))
		{
			respond(peer, OperationCode::JOIN_LOBBY, ReturnCode::INVALID_OPERATION, "bad lobby", Hashtable(), "join-lobby", "");
			return;
		}
		peer.inLobby = true;
		peer.lobbyName = name;
		peer.lobbyType = type;
		respond(peer, OperationCode::JOIN_LOBBY, ReturnCode::OK, "", Hashtable(), "join-lobby",
		        "lobby=" + printable(name) + " type=" + std::to_string(type));

		// room is filled on game connections alone, so this counts players in rooms, whereas
		// peers.size() counts the connections of the three roles together.
		int inRooms = 0;
		for(const auto& [id, other] : peers)
			if(!other->room.empty())
				++inRooms;
		Hashtable stats;
		stats.put(KeyObject<nByte>(ParameterCode::PEER_COUNT), ValueObject<int>(static_cast<int>(peers.size())));
		stats.put(KeyObject<nByte>(ParameterCode::ROOM_COUNT), ValueObject<int>(static_cast<int>(rooms.size())));
		stats.put(KeyObject<nByte>(ParameterCode::VALUE227), ValueObject<int>(inRooms));
		output.sendEvent(peer.id, EventData(EventCode::APP_STATS, stats), true, 0);

		// A room is listed once somebody has reached it on the game server; a seat reserved on the
		// master is not enough. Both the name and the type of the lobby must match.
		Hashtable list;
		for(const auto& [roomName, room] : rooms)
			if(room->created && room->isVisible() && room->lobbyName == name && room->lobbyType == type)
				list.put(KeyObject<JString>(jstring(roomName)), ValueObject<Hashtable>(lobbyView(room->properties, static_cast<int>(room->actors.size()))));
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::GAME_LIST), ValueObject<Hashtable>(list));
		output.sendEvent(peer.id, EventData(EventCode::ROOM_LIST, parameters), true, 0);
	}

	void RealtimeServer::leaveLobby(Peer& peer)
	{
		// The old lobby name and type stay in the record, so code that reads them has to test
		// inLobby first.
		peer.inLobby = false;
		respond(peer, OperationCode::LEAVE_LOBBY, ReturnCode::OK, "", Hashtable(), "leave-lobby", "");
	}

	// Tells the master peers in the room's lobby about one room: its present lobby view, or a
	// REMOVED mark when it is gone or invisible, so that hiding a room takes it off the lists.
	// Callers pass rooms whose created flag is set, as others have not been listed.
	void RealtimeServer::sendRoomListUpdate(const Room& room, bool removed)
	{
		std::vector<uint32_t> listeners;
		for(const auto& [id, peer] : peers)
			if(peer->role == ServerRole::Master && peer->inLobby && peer->lobbyName == room.lobbyName && peer->lobbyType == room.lobbyType)
				listeners.push_back(id);
		if(listeners.empty())
			return;
		Hashtable entry;
		if(removed || !room.isVisible())
			entry.put(KeyObject<nByte>(Properties::Room::REMOVED), ValueObject<bool>(true));
		else
			entry = lobbyView(room.properties, static_cast<int>(room.actors.size()));
		Hashtable list;
		list.put(KeyObject<JString>(jstring(room.name)), ValueObject<Hashtable>(entry));
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::GAME_LIST), ValueObject<Hashtable>(list));
		const EventData event(EventCode::ROOM_LIST_UPDATE, parameters);
		for(uint32_t id : listeners)
			output.sendEvent(id, event, true, 0);
	}

	// The pointer stays good while other rooms come and go, because the table holds a Room through
	// its own unique_ptr; it ends when that room is removed.
	RealtimeServer::Room* RealtimeServer::findRoom(const std::string& name)
	{
		auto found = rooms.find(name);
		return found == rooms.end() ? nullptr : found->second.get();
	}

	void RealtimeServer::removeRoom(const std::string& name)
	{
		auto found = rooms.find(name);
		if(found == rooms.end())
			return;
		// The update goes out before the erase because it reads the room. A room never reached on
		// the game server was not listed, so its end is not announced.
		if(found->second->created)
			sendRoomListUpdate(*found->second, true);
		rooms.erase(found);
	}

	// Builds the address a client is sent to next: the host by which it already reached this
	// server, and the port from the configuration. With localAddress hostB and a configured
	// hostA:5055 the result is hostB:5055. The last colon marks the port, so colons within the
	// host do no harm. Without a local address, or without a port in the configured one, the
	// configured address is returned as it is.
	std::string RealtimeServer::handedOut(const Peer& peer, const std::string (&configured)[2]) const
	{
		const std::string& address = configured[peer.protocol];
		const size_t colon = address.rfind(':');
		if(peer.localAddress.empty() || colon == std::string::npos)
			return address;
		return peer.localAddress + address.substr(colon);
	}

	std::string RealtimeServer::newRoomName()
	{
		// unguessable names are not needed: rooms are found through the lobby anyway
		for(;;)
		{
			// The counter is shared with Room::serial, so the numbers have gaps. With the counter
			// at 4 the first try is room-5, and if a client has already taken that name the loop
			// goes on to room-6.
			std::string name = "room-" + std::to_string(++roomSerial);
			if(!findRoom(name))
				return name;
		}
	}

	namespace
	{
		// The room properties of a create request, with the maximum capped.
		bool roomPropertiesOf(const OperationRequest& request, int cap, Hashtable& properties)
		{
			// On false, properties may already hold the table that was read, so a caller must not
			// use it then.
			if(has(request, ParameterCode::ROOM_PROPERTIES)
			   && (!read(request, ParameterCode::ROOM_PROPERTIES, properties) || !storable(properties)))
				return false;
			Hashtable kept;
			const auto& keys = properties.getKeys();
			for(unsigned int i = 0; i < keys.getSize(); ++i)
			{
				// Kept are string keys and three known byte keys. Nulls are dropped, as a new room
				// has nothing to remove, and the maximum is handled after the loop.
				if(properties[i].getType() == TypeCode::NULL_VALUE)
					continue;
				if(isStringKey(keys[i]))
					kept.put(keys[i], properties[i]);
				else if(keys[i].getType() == TypeCode::BYTE && keys[i].getDimensions() == 0)
				{
					const nByte key = ValueObject<nByte>(keys[i]).getDataCopy();
					if(key == Properties::Room::IS_OPEN || key == Properties::Room::IS_VISIBLE || key == Properties::Room::PROPS_LISTED_IN_LOBBY)
						kept.put(keys[i], properties[i]);
				}
			}
			// With a cap of 8, a request for 4 gives 4, while 0, 12 or no value give 8. The entry
			// is written in each case, because Room::isFull needs it. The cap itself must lie
			// between 1 and 255, as the maximum is stored in one byte.
			int max = tableByte(properties, Properties::Room::MAX_PLAYERS, 0);
			if(max <= 0 || max > cap)
				max = cap;
			kept.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(static_cast<nByte>(max)));
			properties = kept;
			return true;
		}
	}

	// Reserves a name and one seat for a room that the client then opens on the game server. The
	// checks run from malformed parameters over a taken name to the room limit, and no room is
	// made until they have passed. The reply carries the game server's address and the final room
	// name, which the client cannot know when the server chose it.
	void RealtimeServer::masterCreate(Peer& peer, const OperationRequest& request)
	{
		std::string name;
		Hashtable properties;
		std::string lobby;
		nByte lobbyType = LOBBY_TYPE_DEFAULT;
		if((has(request, ParameterCode::ROOM_NAME) && !readString(request, ParameterCode::ROOM_NAME, name, MAX_NAME_BYTES))
		   || !roomPropertiesOf(request, options.maxPlayers, properties)
		   || (has(request, ParameterCode::LOBBY_NAME) && !readString(request, ParameterCode::LOBBY_NAME, lobby, MAX_NAME_BYTES))
		   || (has(request, ParameterCode::LOBBY_TYPE) && !read(request, ParameterCode::LOBBY_TYPE, lobbyType)))
		{
			respond(peer, OperationCode::CREATE_ROOM, ReturnCode::INVALID_OPERATION, "bad parameters", Hashtable(), "create-room", "");
			return;
		}
		const std::string details = "name=" + (name.empty() ? std::string("(server)") : printable(name))
		                            + " mPl=" + std::to_string(tableByte(properties, Properties::Room::MAX_PLAYERS, 0));
		if(!name.empty() && findRoom(name))
		{
			respond(peer, OperationCode::CREATE_ROOM, ReturnCode::GAME_ID_EXISTS, "game id already exists", Hashtable(), "create-room", details);
			return;
		}
		if(static_cast<int>(rooms.size()) >= options.maxRooms)
		{
			respond(peer, OperationCode::CREATE_ROOM, ReturnCode::SERVER_FULL, "server full", Hashtable(), "create-room", details);
			return;
		}
		// The name is drawn after the checks, so a refused request does not use up a number.
		if(name.empty())
			name = newRoomName();
		auto room = std::make_unique<Room>();
		room->name = name;
		room->serial = ++roomSerial;
		room->properties = properties;
		room->lobbyName = lobby;
		room->lobbyType = lobbyType;
		// The creator's own seat. The LL makes the multiplication 64-bit; with a timeout of 10
		// seconds the seat lasts 10000 ms, counted from the latest tick.
		room->reservations.push_back(nowMs + options.peerTimeoutSeconds * 1000LL);
		// The wish moves from the peer to the room, and with it the creator's place in
		// creatorsPending. A moved-from optional still holds a value, so the reset is needed or
		// the same creator could be counted twice.
		room->creatorWish = std::move(peer.creating);
		peer.creating.reset();
		rooms[name] = std::move(room);
		++counters_.roomsTotal;

		peer.sentToRoom = true;
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ADDRESS), ValueObject<JString>(jstring(handedOut(peer, addresses.game))));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_NAME), ValueObject<JString>(jstring(name)));
		respond(peer, OperationCode::CREATE_ROOM, ReturnCode::OK, "", parameters, "create-room", details + " room=" + printable(name));
	}

	// Reserves a seat in a named room, or makes the room when it is absent and JOIN_MODE is true.
	// A closed room is reported before a full one. A room made here needs neither test, as it
	// starts open, empty and with the configured maximum.
	void RealtimeServer::masterJoin(Peer& peer, const OperationRequest& request)
	{
		std::string name;
		if(!readString(request, ParameterCode::ROOM_NAME, name, MAX_NAME_BYTES) || name.empty())
		{
			respond(peer, OperationCode::JOIN_ROOM, ReturnCode::INVALID_OPERATION, "bad room name", Hashtable(), "join-room", "");
			return;
		}
		const bool createWhenAbsent = readBool(request, ParameterCode::JOIN_MODE);
		const std::string details = "name=" + printable(name) + (createWhenAbsent ? " create" : "");
		Room* room = findRoom(name);
		if(!room)
		{
			if(!createWhenAbsent)
			{
				respond(peer, OperationCode::JOIN_ROOM, ReturnCode::GAME_DOES_NOT_EXIST, "game does not exist", Hashtable(), "join-room", details);
				return;
			}
			if(static_cast<int>(rooms.size()) >= options.maxRooms)
			{
				respond(peer, OperationCode::JOIN_ROOM, ReturnCode::SERVER_FULL, "server full", Hashtable(), "join-room", details);
				return;
			}
			auto made = std::make_unique<Room>();
			made->name = name;
			made->serial = ++roomSerial;
			// created and createArrived stay false, so the room is unlisted until somebody arrives
			// on the game server, and a create coming there can still bring its properties.
			made->properties.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(static_cast<nByte>(options.maxPlayers)));
			room = made.get();
			rooms[name] = std::move(made);
			++counters_.roomsTotal;
		}
		else if(!room->isOpen())
		{
			respond(peer, OperationCode::JOIN_ROOM, ReturnCode::GAME_CLOSED, "game closed", Hashtable(), "join-room", details);
			return;
		}
		else if(room->isFull())
		{
			respond(peer, OperationCode::JOIN_ROOM, ReturnCode::GAME_FULL, "game full", Hashtable(), "join-room", details);
			return;
		}
		// Done for found and new rooms alike; for a new room it is also what keeps tick from
		// removing it before the player arrives.
		room->reservations.push_back(nowMs + options.peerTimeoutSeconds * 1000LL);
		peer.sentToRoom = true;
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ADDRESS), ValueObject<JString>(jstring(handedOut(peer, addresses.game))));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_NAME), ValueObject<JString>(jstring(name)));
		respond(peer, OperationCode::JOIN_ROOM, ReturnCode::OK, "", parameters, "join-room", details);
	}

	// Turns the request into a Search and tries to answer it at once. If answerSearch returns
	// false, the client gets no reply for now and the search goes to the end of held.
	void RealtimeServer::masterJoinRandom(Peer& peer, const OperationRequest& request)
	{
		Hashtable expected;
		std::string lobby;
		nByte lobbyType = LOBBY_TYPE_DEFAULT;
		if((has(request, ParameterCode::ROOM_PROPERTIES) && !read(request, ParameterCode::ROOM_PROPERTIES, expected))
		   || (has(request, ParameterCode::LOBBY_NAME) && !readString(request, ParameterCode::LOBBY_NAME, lobby, MAX_NAME_BYTES))
		   || (has(request, ParameterCode::LOBBY_TYPE) && !read(request, ParameterCode::LOBBY_TYPE, lobbyType)))
		{
			respond(peer, OperationCode::JOIN_RANDOM_ROOM, ReturnCode::INVALID_OPERATION, "bad parameters", Hashtable(), "join-random-room", "");
			return;
		}
		Search search;
		search.peer = peer.id;
		search.expected = expected;
		search.lobbyName = lobby;
		search.lobbyType = lobbyType;
		search.deadline = nowMs + HOLD_MS;
		// Counts the searches for the same wish that came earlier, because they have the first
		// claim on seats that are about to appear.
		size_t waiting = 0;
		for(const Search& other : held)
			if(other.sameWish(search))
				++waiting;
		if(!answerSearch(search, waiting))
			held.push_back(search);
	}

	// Compares what is wanted, not who asks or until when, so searches of different players fall
	// into one group.
	bool RealtimeServer::Search::sameWish(const Search& other) const
	{
		return lobbyName == other.lobbyName && lobbyType == other.lobbyType && expected == other.expected;
	}

	// Counts players on their way to making a matching room, in both stages: told no match within
	// the last HOLD_MS and not yet back with a create, or owning a room on the master that nobody
	// has reached on the game server. Once created is set the room drops out, since its properties
	// can then be compared directly.
	int RealtimeServer::creatorsPending(const Search& search) const
	{
		int count = 0;
		for(const auto& [id, peer] : peers)
			if(peer->creating && peer->creating->sameWish(search) && peer->creating->deadline > nowMs)
				++count;
		for(const auto& [name, room] : rooms)
			if(!room->created && room->creatorWish && room->creatorWish->sameWish(search))
				++count;
		return count;
	}

	// Returns true when the search is finished, with a reply or because the peer has gone, and
	// false when it should wait in held. A reply has one of two forms: a seat is reserved and the
	// client is sent to the game server, or it is told that nothing matched and is noted as a
	// likely creator.
	bool RealtimeServer::answerSearch(const Search& search, size_t waitingAhead)
	{
		auto found = peers.find(search.peer);
		if(found == peers.end())
			return true;
		Peer& peer = *found->second;
		// 0, the value for absent, leaves the room size open. Otherwise the maximum must be equal,
		// so a wish for 4 does not accept a room for 8.
		const int wantedMax = tableByte(search.expected, Properties::Room::MAX_PLAYERS, 0);
		std::string details = customText(search.expected);
		append(details, wantedMax ? "max=" + std::to_string(wantedMax) : std::string());

		Room* best = nullptr;
		for(auto& [name, room] : rooms)
		{
			// created is not tested, so a room known just from the master's create can be chosen
			// if its properties already match.
			if(room->lobbyName != search.lobbyName || room->lobbyType != search.lobbyType || !room->isOpen() || !room->isVisible() || room->isFull())
				continue;
			if(wantedMax && room->maxPlayers() != wantedMax)
				continue;
			bool matches = true;
			const auto& keys = search.expected.getKeys();
			for(unsigned int i = 0; i < keys.getSize() && matches; ++i)
			{
				// Byte keys in the wish are passed over; the maximum among them has been compared
				// above.
				if(!isStringKey(keys[i]))
					continue;
				const Object* value = room->properties.getValue(keys[i]);
				// A room that lacks the key fails like one with another value, and the first
				// mismatch ends the loop.
				matches = value && value->equals(search.expected[i]);
			}
			// the oldest room first, so that players gather rather than spread
			if(matches && (!best || room->serial < best->serial))
				best = room.get();
		}
		if(!best)
		{
			// Players told "no match" for the same wish are making rooms: their
			// properties reach this server only with the game server's create. Wait
			// for a seat in one of them while they have seats for everybody waiting
			// ahead; otherwise this player makes a room too.
			const int seats = (wantedMax ? wantedMax : options.maxPlayers) - 1;
			// The creator takes one seat itself, hence the minus one above. With a wanted maximum
			// of 4 and one pending creator there are 1 * 3 seats: searches with 0, 1 or 2 ahead
			// wait, and the one with 3 ahead is told to make a room. With a maximum of 1 there are
			// 0 seats, so nobody waits. A search past its deadline stops waiting in either case.
			if(nowMs < search.deadline && waitingAhead < static_cast<size_t>(creatorsPending(search) * std::max(seats, 0)))
				return false;
			Search creating = search;
			// The fresh deadline limits how long others wait for this player to come back with a
			// create.
			creating.deadline = nowMs + HOLD_MS;
			peer.creating = creating;
			respond(peer, OperationCode::JOIN_RANDOM_ROOM, ReturnCode::NO_MATCH_FOUND, "no match found", Hashtable(), "join-random-room", details);
			return true;
		}
		best->reservations.push_back(nowMs + options.peerTimeoutSeconds * 1000LL);
		peer.sentToRoom = true;
		// This player no longer needs to make a room, so it must stop counting in creatorsPending.
		peer.creating.reset();
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ADDRESS), ValueObject<JString>(jstring(handedOut(peer, addresses.game))));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_NAME), ValueObject<JString>(jstring(best->name)));
		respond(peer, OperationCode::JOIN_RANDOM_ROOM, ReturnCode::OK, "found", parameters, "join-random-room",
		        details + (details.empty() ? "" : " ") + "room=" + printable(best->name));
		return true;
	}

	// Tries the waiting searches again after a tick, a disconnect or an arrival on the game
	// server. Other changes, such as setProperties opening a room, take effect here with the next
	// of these calls.
	void RealtimeServer::serveHeld()
	{
		// in order of arrival, so that the first to ask is the first served
		for(size_t i = 0; i < held.size();)
		{
			// Counted afresh for each search, because earlier ones may have been answered and
			// erased in this same pass.
			size_t ahead = 0;
			for(size_t k = 0; k < i; ++k)
				if(held[k].sameWish(held[i]))
					++ahead;
			// After an erase the next search slides into index i, so i moves on only when the
			// search stays.
			if(answerSearch(held[i], ahead))
				held.erase(held.begin() + static_cast<long>(i));
			else
				++i;
		}
	}

	// Reports a peer count and a room count for each lobby asked about, or for the known lobbies
	// when the request names none. When asked, names and types must both be present, well typed
	// and of equal length, because entry i of one belongs to entry i of the other.
	void RealtimeServer::lobbyStats(Peer& peer, const OperationRequest& request)
	{
		std::vector<std::string> names;
		std::vector<nByte> types;
		const bool asked = has(request, ParameterCode::LOBBY_NAME) || has(request, ParameterCode::LOBBY_TYPE);
		if(asked && (!readStringArray(request, ParameterCode::LOBBY_NAME, names, MAX_LOBBIES_ASKED)
		             || !readArray(request, ParameterCode::LOBBY_TYPE, types, MAX_LOBBIES_ASKED) || names.size() != types.size()))
		{
			respond(peer, OperationCode::LOBBY_STATS, ReturnCode::INVALID_OPERATION, "bad lobby list", Hashtable(), "lobby-stats", "");
			return;
		}
		if(!asked)
		{
			// every lobby that has a room or a peer, the default one always
			std::vector<std::pair<std::string, nByte>> lobbies = {{"", LOBBY_TYPE_DEFAULT}};
			auto add = [&](const std::string& name, nByte type) {
				// Past 64 lobbies further ones are left out without notice; the default lobby is
				// in the list from the start and cannot fall to the limit.
				if(std::find(lobbies.begin(), lobbies.end(), std::make_pair(name, type)) == lobbies.end() && lobbies.size() < MAX_LOBBIES_ASKED)
					lobbies.emplace_back(name, type);
			};
			for(const auto& [name, room] : rooms)
				add(room->lobbyName, room->lobbyType);
			for(const auto& [id, other] : peers)
				if(other->inLobby)
					add(other->lobbyName, other->lobbyType);
			for(const auto& [name, type] : lobbies)
			{
				names.push_back(name);
				types.push_back(type);
			}
		}
		std::vector<JString> nameValues;
		std::vector<int> peerCounts;
		std::vector<int> roomCounts;
		for(size_t i = 0; i < names.size(); ++i)
		{
			// Players in a room count for that room's lobby, next to the peers waiting in the
			// lobby itself. With 2 peers waiting and rooms of 3 and 4 players the peer count is 9
			// and the room count 2.
			int inLobby = 0;
			int roomsIn = 0;
			for(const auto& [id, other] : peers)
				if(other->inLobby && other->lobbyName == names[i] && other->lobbyType == types[i])
					++inLobby;
			for(const auto& [name, room] : rooms)
				if(room->lobbyName == names[i] && room->lobbyType == types[i])
				{
					++roomsIn;
					inLobby += static_cast<int>(room->actors.size());
				}
			nameValues.push_back(jstring(names[i]));
			peerCounts.push_back(inLobby);
			roomCounts.push_back(roomsIn);
		}
		const short n = static_cast<short>(names.size());
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::PEER_COUNT), ValueObject<int*>(peerCounts.data(), n));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_COUNT), ValueObject<int*>(roomCounts.data(), n));
		// A client that sent the list gets the counts in its own order and needs no names back;
		// otherwise names and types say which lobby a count belongs to.
		if(!asked)
		{
			parameters.put(KeyObject<nByte>(ParameterCode::LOBBY_NAME), ValueObject<JString*>(nameValues.data(), n));
			parameters.put(KeyObject<nByte>(ParameterCode::LOBBY_TYPE), ValueObject<nByte*>(types.data(), n));
		}
		respond(peer, OperationCode::LOBBY_STATS, ReturnCode::OK, "", parameters, "lobby-stats", "lobbies=" + std::to_string(n));
	}

	// Looks up the asked user ids among the authenticated peers of the three roles and replies
	// with two arrays in the order asked. An unknown or empty name stays offline and without a
	// room.
	void RealtimeServer::findFriends(Peer& peer, const OperationRequest& request)
	{
		std::vector<std::string> names;
		if(!readStringArray(request, ParameterCode::FIND_FRIENDS_REQUEST_LIST, names, MAX_FRIENDS_ASKED))
		{
			respond(peer, OperationCode::FIND_FRIENDS, ReturnCode::INVALID_OPERATION, "bad name list", Hashtable(), "find-friends", "");
			return;
		}
		const short n = static_cast<short>(names.size());
		// A plain bool array, because std::vector<bool> packs its values and offers no bool
		// pointer. The trailing parentheses set the entries to false, and the extra element keeps
		// the array non-empty when no name was asked.
		std::unique_ptr<bool[]> online(new bool[names.size() + 1]());
		std::vector<JString> roomNames(names.size());
		int found = 0;
		for(size_t i = 0; i < names.size(); ++i)
		{
			// Peers that gave no user id store an empty one, so an empty name would match them.
			if(names[i].empty())
				continue;
			for(const auto& [id, other] : peers)
			{
				if(!other->authenticated || other->userId != names[i])
					continue;
				// One user may have several connections, for instance to master and game. Counting
				// at the first match keeps found at one per name, while the loop goes on to reach
				// the connection that is in a room.
				if(!online[i])
					++found;
				online[i] = true;
				if(!other->room.empty())
					roomNames[i] = jstring(other->room);
			}
		}
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::FIND_FRIENDS_RESPONSE_ONLINE_LIST), ValueObject<bool*>(online.get(), n));
		parameters.put(KeyObject<nByte>(ParameterCode::FIND_FRIENDS_RESPONSE_ROOM_ID_LIST), ValueObject<JString*>(roomNames.data(), n));
		respond(peer, OperationCode::FIND_FRIENDS, ReturnCode::OK, "", parameters, "find-friends",
		        "asked=" + std::to_string(n) + " online=" + std::to_string(found));
	}

	void RealtimeServer::handleGame(Peer& peer, const OperationRequest& request, bool reliable, uint8_t channel)
	{
		switch(request.getOperationCode())
		{
		case OperationCode::CREATE_ROOM: gameCreateOrJoin(peer, request, true); break;
		case OperationCode::JOIN_ROOM: gameCreateOrJoin(peer, request, false); break;
		case OperationCode::RAISE_EVENT: raiseEvent(peer, request, reliable, channel); break;
		case OperationCode::SET_PROPERTIES: setProperties(peer, request); break;
		case OperationCode::LEAVE:
			// leaveRoom expects a peer that is in a room, so both of its callers test that first.
			if(peer.room.empty())
				respond(peer, OperationCode::LEAVE, ReturnCode::INVALID_OPERATION, "not in a room", Hashtable(), "leave-room", "");
			else
				leaveRoom(peer, true);
			break;
		default: refuseOperation(peer, request.getOperationCode()); break;
		}
	}

	// Handles both operations on the game server, since each ends with the peer as an actor in a
	// room. The order is: read and check, find or make the room, use up a seat, add the actor,
	// reply, announce the newcomer, and try the held searches again. The peer's room and actor are
	// set once it is really in, so a refused request leaves it free to try another room.
	void RealtimeServer::gameCreateOrJoin(Peer& peer, const OperationRequest& request, bool create)
	{
		const uint8_t code = create ? OperationCode::CREATE_ROOM : OperationCode::JOIN_ROOM;
		const char* opName = create ? "create-room" : "join-room";
		std::string name;
		Hashtable roomProperties;
		Hashtable playerProperties;
		// A create may leave the name out and gets one from newRoomName; a join must bring a name
		// that is not empty.
		const bool nameOk = create ? (!has(request, ParameterCode::ROOM_NAME) || readString(request, ParameterCode::ROOM_NAME, name, MAX_NAME_BYTES))
		                           : (readString(request, ParameterCode::ROOM_NAME, name, MAX_NAME_BYTES) && !name.empty());
		if(!nameOk || (create && !roomPropertiesOf(request, options.maxPlayers, roomProperties))
		   || (has(request, ParameterCode::PLAYER_PROPERTIES)
		       && (!read(request, ParameterCode::PLAYER_PROPERTIES, playerProperties) || !storable(playerProperties))))
		{
			respond(peer, code, ReturnCode::INVALID_OPERATION, "bad parameters", Hashtable(), opName, "");
			return;
		}
		if(!peer.room.empty())
		{
			respond(peer, code, ReturnCode::INVALID_OPERATION, "already in a room", Hashtable(), opName, "name=" + printable(name));
			return;
		}
		const bool createWhenAbsent = create || readBool(request, ParameterCode::JOIN_MODE);
		if(create && name.empty())
			name = newRoomName();
		std::string details = "name=" + printable(name);
		append(details, customText(roomProperties));

		Room* room = findRoom(name);
		// A room that the master made for this create is already in the table with createArrived
		// still false, so it passes here; a second create under the same name does not.
		if(room && create && room->createArrived)
		{
			respond(peer, code, ReturnCode::GAME_ID_EXISTS, "game id already exists", Hashtable(), opName, details);
			return;
		}
		if(!room)
		{
			if(!createWhenAbsent)
			{
				respond(peer, code, ReturnCode::GAME_DOES_NOT_EXIST, "game does not exist", Hashtable(), opName, details);
				return;
			}
			if(static_cast<int>(rooms.size()) >= options.maxRooms)
			{
				respond(peer, code, ReturnCode::SERVER_FULL, "server full", Hashtable(), opName, details);
				return;
			}
			auto made = std::make_unique<Room>();
			made->name = name;
			made->serial = ++roomSerial;
			// A request without parameters makes roomPropertiesOf yield just the maximum. For a
			// create the real properties are assigned further down.
			if(!create)
				roomPropertiesOf(OperationRequest(code), options.maxPlayers, made->properties);
			room = made.get();
			rooms[name] = std::move(made);
			++counters_.roomsTotal;
		}
		// Reservations hold an expiry but no peer, so an arrival uses up whichever stands first.
		// The answer is kept in a variable because both the closed and the full test depend on it.
		const bool hadSeat = !room->reservations.empty();
		if(create)
		{
			// the game server's create brings the custom properties the master never saw
			room->properties = roomProperties;
			room->createArrived = true;
		}
		room->created = true;
		// a seat handed out by the master stands even when the room closed meanwhile
		if(!hadSeat && !room->isOpen())
		{
			respond(peer, code, ReturnCode::GAME_CLOSED, "game closed", Hashtable(), opName, details);
			return;
		}
		// without a seat of its own a joiner must not take one the master handed out
		const bool full = hadSeat ? static_cast<int>(room->actors.size()) >= room->maxPlayers() : room->isFull();
		// In a room for 4 with 3 actors and 1 reservation the arrival is let in, because 3 is
		// below 4; isFull would have counted its own reservation and refused it. The reservation
		// goes now, and the actor added below takes its place in seatsTaken.
		if(hadSeat)
			room->reservations.erase(room->reservations.begin());
		if(full)
		{
			respond(peer, code, ReturnCode::GAME_FULL, "game full", Hashtable(), opName, details);
			if(room->actors.empty() && room->reservations.empty())
				removeRoom(name);
			return;
		}

		Hashtable ownProperties;
		const auto& keys = playerProperties.getKeys();
		for(unsigned int i = 0; i < keys.getSize(); ++i)
		{
			if(playerProperties[i].getType() == TypeCode::NULL_VALUE)
				continue;
			// Of the byte keys just the player name is kept, next to the string keys. Nulls are
			// dropped, as a new actor has nothing to remove.
			const bool nameKey = keys[i].getType() == TypeCode::BYTE && keys[i].getDimensions() == 0
			                     && ValueObject<nByte>(keys[i]).getDataCopy() == Properties::Player::PLAYER_NAME;
			if(nameKey || isStringKey(keys[i]))
				ownProperties.put(keys[i], playerProperties[i]);
		}
		Room::Actor actor;
		actor.number = room->nextActor++;
		actor.peer = peer.id;
		actor.properties = ownProperties;
		room->actors.push_back(actor);
		// These two fields make the peer a member for the other methods and must agree with the
		// actor entry just added.
		peer.room = name;
		peer.actor = actor.number;

		// The newcomer is already among the actors, so the reply gives it the complete list with
		// its own entry under its new number.
		Hashtable players;
		std::vector<int> numbers;
		for(const Room::Actor& member : room->actors)
		{
			players.put(KeyObject<int>(member.number), ValueObject<Hashtable>(member.properties));
			numbers.push_back(member.number);
		}
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ACTOR_NR), ValueObject<int>(actor.number));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_PROPERTIES), ValueObject<Hashtable>(room->properties));
		parameters.put(KeyObject<nByte>(ParameterCode::PLAYER_PROPERTIES), ValueObject<Hashtable>(players));
		parameters.put(KeyObject<nByte>(ParameterCode::ROOM_NAME), ValueObject<JString>(jstring(name)));
		// Sent before the join event, so the client is handed its own number first.
		respond(peer, code, ReturnCode::OK, "", parameters, opName, details + " actor=" + std::to_string(actor.number));
		const bool waitedFor = !held.empty();

		Hashtable joined;
		joined.put(KeyObject<nByte>(ParameterCode::ACTOR_NR), ValueObject<int>(actor.number));
		joined.put(KeyObject<nByte>(ParameterCode::PLAYER_PROPERTIES), ValueObject<Hashtable>(actor.properties));
		joined.put(KeyObject<nByte>(ParameterCode::ACTOR_LIST), ValueObject<int*>(numbers.data(), static_cast<short>(numbers.size())));
		// The newcomer gets the join event as well, unlike a property change, which setProperties
		// does not send back to its author.
		std::vector<uint32_t> everybody;
		for(const Room::Actor& member : room->actors)
			everybody.push_back(member.peer);
		output.sendEvent(everybody, EventData(EventCode::JOIN, joined), true, 0);
		sendRoomListUpdate(*room, false);
		// With the room created, its custom properties can be compared with the waiting searches.
		// This comes last because serveHeld may reserve seats in the room.
		if(waitedFor)
			serveHeld();
	}

	// Relays one event from a player into its room, with the reliability and channel of the
	// request. Success gets no response. Receivers come from the target list if there is one,
	// otherwise from the receiver group, which is OTHERS when not given.
	void RealtimeServer::raiseEvent(Peer& peer, const OperationRequest& request, bool reliable, uint8_t channel)
	{
		Room* room = peer.room.empty() ? nullptr : findRoom(peer.room);
		nByte caching = 0;
		read(request, ParameterCode::CACHE, caching);
		if(caching >= EventCache::SLICE_INC_INDEX && caching <= EventCache::SLICE_PURGE_UP_TO_INDEX)
		{
			// no event cache here, so there are no slices to move between
			return;
		}
		nByte eventCode = 0;
		std::vector<int> targets;
		nByte receivers = ReceiverGroup::OTHERS;
		const bool hasTargets = has(request, ParameterCode::TARGET_ACTORS);
		// The missing room is tested first, so the reads after it are skipped and the log shows
		// code 0. Receiver groups above MASTER_CLIENT are refused because the last branch below
		// would treat them like OTHERS.
		if(!room || !read(request, ParameterCode::CODE, eventCode)
		   || (hasTargets && !readArray(request, ParameterCode::TARGET_ACTORS, targets, MAX_TARGETS))
		   || (has(request, ParameterCode::RECEIVER_GROUP) && !read(request, ParameterCode::RECEIVER_GROUP, receivers))
		   || receivers > ReceiverGroup::MASTER_CLIENT)
		{
			// raising needs no answer when it works; a broken one is answered so that the client sees why
			respond(peer, OperationCode::RAISE_EVENT, ReturnCode::INVALID_OPERATION, room ? "bad event" : "not in a room", Hashtable(),
			        "raise-event", "code=" + std::to_string(eventCode));
			return;
		}
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ACTOR_NR), ValueObject<int>(peer.actor));
		// The content is passed on as the object it arrived as, and left out of the event when the
		// sender gave none.
		if(const Object* content = parameter(request, ParameterCode::DATA))
			parameters.put(KeyObject<nByte>(ParameterCode::DATA), *content);

		std::vector<uint32_t> to;
		if(hasTargets)
		{
			// Walking the actors rather than the targets ignores numbers that are not in the room
			// and sends once to an actor listed twice. A sender that names itself gets its own
			// event.
			for(const Room::Actor& member : room->actors)
				if(std::find(targets.begin(), targets.end(), member.number) != targets.end())
					to.push_back(member.peer);
		}
		else if(receivers == ReceiverGroup::MASTER_CLIENT)
		{
			// The sender is in the room, so there is an actor to find, and it may be the sender
			// itself.
			if(Room::Actor* master = room->findActor(room->masterActor()))
				to.push_back(master->peer);
		}
		else
		{
			for(const Room::Actor& member : room->actors)
				if(receivers == ReceiverGroup::ALL || member.peer != peer.id)
					to.push_back(member.peer);
		}
		// The list may be empty, for instance for OTHERS from a player who is alone; the call is
		// still made and the event counted.
		output.sendEvent(to, EventData(eventCode, parameters), reliable, channel);
		++counters_.eventsRelayed;
		if(options.logEvents)
			log.operation(roleName(peer.role), peer.id, peer.address, "raise-event",
			              "code=" + std::to_string(eventCode) + " to=" + std::to_string(to.size()), 0, "");
	}

	// Changes the room's properties, or the sender's own player properties when ACTOR_NR is
	// present. The request is filtered into kept, merged on a copy and stored if the result is
	// small enough; then the sender gets a reply and the other players an event. Room changes also
	// go to the lobby.
	void RealtimeServer::setProperties(Peer& peer, const OperationRequest& request)
	{
		Room* room = peer.room.empty() ? nullptr : findRoom(peer.room);
		Hashtable changes;
		int target = 0;
		const bool forPlayer = has(request, ParameterCode::ACTOR_NR);
		if(!room || !read(request, ParameterCode::PROPERTIES, changes) || !storable(changes)
		   || (forPlayer && !read(request, ParameterCode::ACTOR_NR, target)))
		{
			respond(peer, OperationCode::SET_PROPERTIES, ReturnCode::INVALID_OPERATION, room ? "bad parameters" : "not in a room", Hashtable(),
			        "set-properties", "");
			return;
		}
		std::string details = (forPlayer ? "actor=" + std::to_string(target) : std::string("room"));
		append(details, customText(changes));
		if(forPlayer && target != peer.actor)
		{
			respond(peer, OperationCode::SET_PROPERTIES, ReturnCode::INVALID_OPERATION, "only the own player's properties", Hashtable(),
			        "set-properties", details);
			return;
		}
		// keep what the records read: custom keys, and the byte keys of the kind changed
		Hashtable kept;
		const auto& keys = changes.getKeys();
		for(unsigned int i = 0; i < keys.getSize(); ++i)
		{
			if(isStringKey(keys[i]))
			{
				// Null values are kept here, unlike in a create: they make mergeInto remove the
				// key, and they go into the event so that the other players learn of the removal.
				kept.put(keys[i], changes[i]);
				continue;
			}
			if(keys[i].getType() != TypeCode::BYTE || keys[i].getDimensions() != 0)
				continue;
			const nByte key = ValueObject<nByte>(keys[i]).getDataCopy();
			const bool known = forPlayer ? key == Properties::Player::PLAYER_NAME
			                             : (key == Properties::Room::IS_OPEN || key == Properties::Room::IS_VISIBLE || key == Properties::Room::PROPS_LISTED_IN_LOBBY);
			if(known)
				kept.put(keys[i], changes[i]);
			else if(!forPlayer && key == Properties::Room::MAX_PLAYERS)
			{
				// the maximum can shrink to the players present, never grow past the cap
				int max = tableByte(changes, key, 0);
				// With a cap of 8 and 3 seats taken, 2 becomes 3, 12 becomes 8, and 0 or null
				// becomes 8. Reservations count in the lower bound, so seats already handed out
				// still fit.
				max = std::clamp(max <= 0 ? options.maxPlayers : max, std::max(1, room->seatsTaken()), options.maxPlayers);
				kept.put(keys[i], ValueObject<nByte>(static_cast<nByte>(max)));
			}
		}
		// The actor is found because peer.room and peer.actor are set and cleared together with
		// its entry in the room. stored is a reference, so the assignment after the size check
		// changes the room or actor itself.
		Hashtable& stored = forPlayer ? room->findActor(peer.actor)->properties : room->properties;
		Hashtable merged = stored;
		mergeInto(merged, kept);
		// storable limits the request, this limits the sum: 60 stored entries with 5 added and 1
		// removed make 64 and pass, while 6 added make 65 and leave the stored table unchanged.
		if(merged.getSize() > MAX_PROPERTIES)
		{
			respond(peer, OperationCode::SET_PROPERTIES, ReturnCode::INVALID_OPERATION, "too many properties", Hashtable(), "set-properties", details);
			return;
		}
		stored = merged;
		respond(peer, OperationCode::SET_PROPERTIES, ReturnCode::OK, "", Hashtable(), "set-properties", details);

		Hashtable parameters;
		// Actor number 0 stands for the room, as players are numbered from 1.
		parameters.put(KeyObject<nByte>(ParameterCode::TARGET_ACTOR_NR), ValueObject<int>(forPlayer ? target : 0));
		// kept is sent and not changes, so that the others see the maximum as limited and none of
		// the dropped keys.
		parameters.put(KeyObject<nByte>(ParameterCode::PROPERTIES), ValueObject<Hashtable>(kept));
		const EventData event(EventCode::PROPERTIES_CHANGED, parameters);
		for(const Room::Actor& member : room->actors)
			if(member.peer != peer.id)
				output.sendEvent(member.peer, event, true, 0);
		if(!forPlayer)
			sendRoomListUpdate(*room, false);
	}

	// Takes a player out of its room, on request with a reply or on disconnect without one, and
	// tells those who stay. Name and number are copied first, because the peer's fields are
	// cleared before the rest of the method needs them.
	void RealtimeServer::leaveRoom(Peer& peer, bool answer)
	{
		const std::string name = peer.room;
		const int actor = peer.actor;
		peer.room.clear();
		peer.actor = 0;
		if(answer)
			respond(peer, OperationCode::LEAVE, ReturnCode::OK, "", Hashtable(), "leave-room", "name=" + printable(name) + " actor=" + std::to_string(actor));
		Room* room = findRoom(name);
		if(!room)
			return;
		room->actors.erase(std::remove_if(room->actors.begin(), room->actors.end(), [&](const Room::Actor& a) { return a.number == actor; }),
		                   room->actors.end());
		Hashtable parameters;
		parameters.put(KeyObject<nByte>(ParameterCode::ACTOR_NR), ValueObject<int>(actor));
		const EventData event(EventCode::LEAVE, parameters);
		// The leaver is already out of the actors, so it does not get the event itself.
		for(const Room::Actor& member : room->actors)
			output.sendEvent(member.peer, event, true, 0);
		// An empty room lives on while the master has promised a seat in it, and tick removes it
		// if nobody comes. A room that stays sends its lower player count to the lobby.
		if(room->actors.empty() && room->reservations.empty())
			removeRoom(name);
		else
			sendRoomListUpdate(*room, false);
	}
}
