/*
 * Runs the server from its arguments to its exit status: it reads the options, binds the sockets,
 * builds the logic and the optional sharing service, serves until told to stop and prints its
 * totals. Node sits between host and logic: network callbacks pass through it to the logic, and
 * the logic's answers pass back through it to the host. Those two need each other, so Node is
 * built first and gets each pointer once its target exists. Binding comes before the logic because
 * the logic is given addresses with the final port numbers.
 */
#include "server/ServerProgram.h"

#include "server/RealtimeServer.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/net/ServerHost.h"
#include "server/sharing/SharingServer.h"
#include "server/sharing/SharingStore.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace cvserver
{
	namespace
	{
		// The one thing the handler touches: writing a volatile sig_atomic_t is allowed inside a
		// signal handler, while locking or logging is not.
		volatile sig_atomic_t signalled = 0;

		void onSignal(int)
		{
			signalled = 1;
		}

		double cpuSeconds()
		{
			rusage usage{};
			getrusage(RUSAGE_SELF, &usage);
			// User plus system time of the whole process, all threads included: 1 s 250000 us and
			// 0 s 500000 us give 1.75.
			return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
		}

		// The address handed to clients when the transport cannot tell which of
		// the host's addresses they reached: the listening one, or for the
		// wildcard the first interface others can reach.
		std::string reachableAddress(const std::string& listen)
		{
			if(listen != "0.0.0.0")
				return listen;
			std::string found = "127.0.0.1";
			ifaddrs* list = nullptr;
			if(getifaddrs(&list) != 0)
				return found;
			for(ifaddrs* it = list; it; it = it->ifa_next)
			{
				// An interface may have no address at all, so the null test must precede the
				// family test.
				if(!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
					continue;
				char text[INET_ADDRSTRLEN] = {};
				inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
				// rfind at position 0 is a prefix test, so all of 127.x.x.x is passed over. If
				// nothing else turns up, the answer stays 127.0.0.1.
				if(std::string(text).rfind("127.", 0) != 0)
				{
					found = text;
					break;
				}
			}
			freeifaddrs(list);
			return found;
		}

		// Joins the transports to the logic: roles by the listener a peer came in on.
		class Node : public ServerHandler, public PeerOutput
		{
		public:
			// Keeps a reference to the caller's pointer, which is still null at this time, because
			// the host can only be built once this handler exists.
			Node(ServerHost*& host, ServerLog& log)
				: host(host)
				, log(log)
			{
			}

			void onPeerConnected(const PeerInfo& peer) override
			{
				if(!logic)
					return;
				// A port with no entry counts as the name server.
				auto role = roles.find(peer.localPort);
				logic->onPeerConnected(peer.id, role == roles.end() ? ServerRole::Name : role->second, peer.address, peer.protocol, peer.localAddress);
			}

			void onOperation(uint32_t peer, const Realtime::Pulse::OperationRequest& request, bool encrypted, uint8_t channel,
			                 bool reliable) override
			{
				// relayed events keep how they came: turn messages reliable, round trips and names not
				if(logic)
					logic->onOperation(peer, request, encrypted, reliable, channel);
			}

			void onPeerDisconnected(uint32_t peer, DisconnectCause cause) override
			{
				// The logic learns only whether it was a time-out; the other causes look alike to
				// it.
				if(logic)
					logic->onPeerDisconnected(peer, cause == DisconnectCause::TimedOut);
			}

			void onTrafficDropped(const std::string& address, const std::string& reason, uint64_t count) override
			{
				log.line("dropped " + address + " " + reason + " (" + std::to_string(count) + " since the last line)");
			}

			void sendResponse(uint32_t peer, const Realtime::Pulse::OperationResponse& response, bool encrypt) override
			{
				// host is not tested for null: runServer sets it before it builds the logic that
				// gets this object as its output.
				host->sendResponse(peer, response, encrypt);
			}

			void sendEvent(uint32_t peer, const Realtime::Pulse::EventData& event, bool reliable, uint8_t channel) override
			{
				host->sendEvent(peer, event, reliable, channel);
			}

			void sendEvent(const std::vector<uint32_t>& peers, const Realtime::Pulse::EventData& event, bool reliable, uint8_t channel) override
			{
				host->sendEvent(peers, event, reliable, channel);
			}

			void disconnectPeer(uint32_t peer) override
			{
				host->disconnect(peer);
			}

			ServerHost*& host;
			ServerLog& log;
			RealtimeServer* logic = nullptr;
			std::map<uint16_t, ServerRole> roles;
		};
	}

	int runServer(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::atomic<bool>& stop, bool installSignals)
	{
		ServerOptions options;
		std::string error;
		if(!parseServerOptions(argc, argv, options, error))
		{
			err << "cindervale-server: " << error << "\n" << serverUsage();
			err.flush();
			return 2;
		}
		if(options.help)
		{
			out << serverUsage();
			out.flush();
			return 0;
		}

		ServerLog log(out);
		ServerHost* hostPointer = nullptr;
		Node node(hostPointer, log);

		HostLimits limits;
		limits.maxPeers = static_cast<uint32_t>(options.maxPeers);
		// One address may not be allowed more than the total: with --max-peers 10 its limit is at
		// most 10.
		limits.maxPeersPerAddress = std::min(limits.maxPeers, limits.maxPeersPerAddress);
		limits.peerTimeoutMs = static_cast<uint32_t>(options.peerTimeoutSeconds) * 1000;
		ServerHost host(node, limits);
		// Node refers to this variable, so the assignment reaches it too.
		hostPointer = &host;

		struct Socket
		{
			ServerRole role;
			uint8_t protocol;
			// Points into options, so the port the host returns replaces the requested one and
			// ends up in the addresses built below.
			uint16_t* port;
		};
		const Socket sockets[] = {
			{ServerRole::Name, PROTOCOL_UDP, &options.namePort},     {ServerRole::Name, PROTOCOL_TCP, &options.nameTcpPort},
			{ServerRole::Master, PROTOCOL_UDP, &options.masterPort}, {ServerRole::Master, PROTOCOL_TCP, &options.masterTcpPort},
			{ServerRole::Game, PROTOCOL_UDP, &options.gamePort},     {ServerRole::Game, PROTOCOL_TCP, &options.gameTcpPort},
		};
		for(const Socket& socket : sockets)
		{
			const char* protocol = socket.protocol == PROTOCOL_UDP ? "udp" : "tcp";
			try
			{
				*socket.port = socket.protocol == PROTOCOL_UDP ? host.addUdpListener(options.address, *socket.port)
				                                               : host.addTcpListener(options.address, *socket.port);
			}
			catch(const std::exception& e)
			{
				// When the listener call throws, *socket.port is not assigned, so the message
				// shows the port asked for.
				err << "cindervale-server: cannot listen (" << roleName(socket.role) << " " << protocol << ") on " << options.address
				    << ":" << *socket.port << ": " << e.what() << "\n";
				err.flush();
				return 1;
			}
			node.roles[*socket.port] = socket.role;
			log.plain(std::string("listening ") + roleName(socket.role) + " " + protocol + " " + options.address + ":" + std::to_string(*socket.port));
		}

		const std::string own = reachableAddress(options.address);
		ServerAddresses addresses;
		addresses.master[PROTOCOL_UDP] = own + ":" + std::to_string(options.masterPort);
		addresses.master[PROTOCOL_TCP] = own + ":" + std::to_string(options.masterTcpPort);
		addresses.game[PROTOCOL_UDP] = own + ":" + std::to_string(options.gamePort);
		addresses.game[PROTOCOL_TCP] = own + ":" + std::to_string(options.gameTcpPort);
		RealtimeServer logic(options, addresses, node, log);
		node.logic = &logic;

		// Declared before sharing so that it is destroyed after it, since the sharing server is
		// handed the store itself.
		std::unique_ptr<SharingStore> sharingStore;
		std::unique_ptr<SharingServer> sharing;
		if(options.sharing.enabled)
		{
			SharingOptions& sharingOptions = options.sharing;
			if(sharingOptions.dataDir.empty())
				sharingOptions.dataDir = defaultSharingDataDir();
			try
			{
				sharingStore = std::make_unique<SharingStore>(sharingOptions.dataDir);
			}
			catch(const std::exception& e)
			{
				err << "cindervale-server: cannot keep the shared fortresses in " << sharingOptions.dataDir << ": " << e.what() << "\n";
				err.flush();
				return 1;
			}
			sharing = std::make_unique<SharingServer>(sharingOptions, *sharingStore, log);
			try
			{
				sharing->start();
			}
			catch(const std::exception& e)
			{
				err << "cindervale-server: cannot listen (sharing http) on " << sharingOptions.address << ":" << sharingOptions.port << ": "
				    << e.what() << "\n";
				err.flush();
				return 1;
			}
			log.plain("sharing: " + sharing->clientAddress());
		}

		struct sigaction previousInt{};
		struct sigaction previousTerm{};
		if(installSignals)
		{
			// Clears a signal left from an earlier call in the same process, which would end the
			// loop before its first poll.
			signalled = 0;
			struct sigaction action{};
			action.sa_handler = onSignal;
			sigemptyset(&action.sa_mask);
			// no SA_RESTART: the signal must cut the poll short
			sigaction(SIGINT, &action, &previousInt);
			sigaction(SIGTERM, &action, &previousTerm);
			// a sharing client that hangs up mid-reply must not end the server
			signal(SIGPIPE, SIG_IGN);
		}

		const auto start = std::chrono::steady_clock::now();
		auto clock = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(); };
		// Far enough back that the first pass already ticks: at 20 ms the gap is 1020, over 250.
		// Later ticks are at least 250 ms apart.
		int64_t lastTick = -1000;
		while(!stop.load() && !signalled)
		{
			// The short wait lets the loop notice soon when another thread sets stop.
			host.poll(20);
			const int64_t now = clock();
			if(now - lastTick >= 250)
			{
				logic.tick(now);
				lastTick = now;
			}
		}

		if(sharing)
			sharing->stop();
		// the host outlives the logic: what it reports while closing goes nowhere
		node.logic = nullptr;
		if(installSignals)
		{
			// Gives SIGINT and SIGTERM back the handling they had before the call.
			sigaction(SIGINT, &previousInt, nullptr);
			sigaction(SIGTERM, &previousTerm, nullptr);
		}

		const ServerCounters& counters = logic.counters();
		const HostCounters& hostCounters = host.counters();
		const double cpu = cpuSeconds();
		// 0.5 s for 10000 relayed events gives 50 us each; with none relayed the figure is 0.0
		// instead of a division by zero.
		const double perEvent = counters.eventsRelayed ? cpu * 1e6 / static_cast<double>(counters.eventsRelayed) : 0.0;
		char figures[64];
		std::snprintf(figures, sizeof figures, "cpu %.3f s, cpu per relayed event %.1f us", cpu, perEvent);
		log.plain("stopped: peers " + std::to_string(counters.peersTotal) + ", rooms " + std::to_string(counters.roomsTotal) + ", operations "
		          + std::to_string(counters.operations) + ", events relayed " + std::to_string(counters.eventsRelayed) + ", dropped "
		          + std::to_string(hostCounters.malformedDropped + hostCounters.floodDropped) + ", " + figures);
		return 0;
	}
}
