#pragma once

#include "server/ServerLog.h"
#include "server/ServerOptions.h"

#include "realtime/common/src/Hashtable.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cvserver
{
	enum class ServerRole : uint8_t
	{
		Name,
		Master,
		Game,
	};

	const char* roleName(ServerRole role);

	// Where the logic's answers go: the transports, or a recorder in tests.
	class PeerOutput
	{
	public:
		virtual ~PeerOutput() = default;
		virtual void sendResponse(uint32_t peer, const Realtime::Pulse::OperationResponse& response, bool encrypt) = 0;
		virtual void sendEvent(uint32_t peer, const Realtime::Pulse::EventData& event, bool reliable, uint8_t channel) = 0;
		// one event to many: a transport may encode it once
		virtual void sendEvent(const std::vector<uint32_t>& peers, const Realtime::Pulse::EventData& event, bool reliable, uint8_t channel)
		{
			for(uint32_t peer : peers)
				sendEvent(peer, event, reliable, channel);
		}
		virtual void disconnectPeer(uint32_t peer) = 0;
	};

	// The addresses handed out: the master's and the game server's for each
	// protocol (0 reliable UDP, 1 TCP), "ip:port".
	struct ServerAddresses
	{
		std::string master[2];
		std::string game[2];
	};

	struct ServerCounters
	{
		uint64_t operations = 0;
		uint64_t eventsRelayed = 0;
		uint64_t refused = 0;
		uint64_t peersTotal = 0;
		uint64_t roomsTotal = 0;
	};

	// Name server, master server and game server in one: the role of a peer is
	// that of the listener it reached. Rooms live here for both the master
	// (matchmaking, reservations) and the game server (actors, properties,
	// relays), so a room made on the master is the one joined on the game server.
	class RealtimeServer
	{
	public:
		RealtimeServer(const ServerOptions& options, const ServerAddresses& addresses, PeerOutput& output, ServerLog& log);
		~RealtimeServer();

		// localAddress: the IP the peer reached this host at; the addresses handed
		// to it use that IP (empty: those of ServerAddresses as they stand)
		void onPeerConnected(uint32_t peer, ServerRole role, const std::string& address, uint8_t protocol,
		                     const std::string& localAddress = std::string());
		// reliable and channel: how the request came, so that relayed events keep it
		void onOperation(uint32_t peer, const Realtime::Pulse::OperationRequest& request, bool encrypted, bool reliable, uint8_t channel);
		// timedOut: the transport gave up on a silent peer
		void onPeerDisconnected(uint32_t peer, bool timedOut);
		// drops reservations of rooms nobody arrived in; call about once a second
		void tick(int64_t nowMs);

		size_t peerCount() const;
		size_t roomCount() const;
		const ServerCounters& counters() const { return counters_; }

	private:
		// A join random, kept while a room that may match is being made.
		struct Search
		{
			uint32_t peer = 0;
			Realtime::Common::Hashtable expected;
			std::string lobbyName;
			uint8_t lobbyType = 1;
			int64_t deadline = 0;
			bool sameWish(const Search& other) const;
		};
		struct Peer;
		struct Room;

		void handleName(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void handleMaster(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void handleGame(Peer& peer, const Realtime::Pulse::OperationRequest& request, bool reliable, uint8_t channel);

		void authenticate(Peer& peer, const Realtime::Pulse::OperationRequest& request, bool encrypted);
		void joinLobby(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void leaveLobby(Peer& peer);
		void masterCreate(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void masterJoin(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void masterJoinRandom(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void lobbyStats(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void findFriends(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void gameCreateOrJoin(Peer& peer, const Realtime::Pulse::OperationRequest& request, bool create);
		void raiseEvent(Peer& peer, const Realtime::Pulse::OperationRequest& request, bool reliable, uint8_t channel);
		void setProperties(Peer& peer, const Realtime::Pulse::OperationRequest& request);
		void leaveRoom(Peer& peer, bool answer);

		// unknown here, or not served by this server: -2
		void refuseOperation(Peer& peer, uint8_t code);
		void respond(Peer& peer, uint8_t operation, int16_t returnCode, const std::string& text,
		             const Realtime::Common::Hashtable& parameters, const char* name, const std::string& details, bool encrypt = false);
		Room* findRoom(const std::string& name);
		void removeRoom(const std::string& name);
		std::string newRoomName();
		std::string handedOut(const Peer& peer, const std::string (&configured)[2]) const;
		void sendRoomListUpdate(const Room& room, bool removed);
		// answers a search unless it waits for a room being made; true when answered
		// waitingAhead: searches of the same wish held before this one
		bool answerSearch(const Search& search, size_t waitingAhead);
		int creatorsPending(const Search& search) const;
		void serveHeld();

		ServerOptions options;
		ServerAddresses addresses;
		PeerOutput& output;
		ServerLog& log;
		ServerCounters counters_;
		std::map<uint32_t, std::unique_ptr<Peer>> peers;
		// by name; std::map keeps the matching order fixed
		std::map<std::string, std::unique_ptr<Room>> rooms;
		std::vector<Search> held;
		uint64_t roomSerial = 0;
		int64_t nowMs = 0;
	};
}
