/*
 * Runs a server host and real realtime clients in one thread over loopback, so a test can send
 * operations and look at what came back. Rig owns the handler, the host and the clients; its pump
 * services the clients, polls the host and tests a condition, over and over. EchoHandler answers
 * each operation through the host and records what it saw, while each Client collects its answers
 * in its own listener. A test adds clients, pumps until they are connected, sends operations, then
 * pumps again until the expected records appear.
 */
#pragma once

#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/Internal/PeerBase.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"
#include "realtime/peer/src/PulsePeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "server/net/ServerHost.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hosttest
{
	namespace SC = Realtime::Pulse::StatusCode;
	using Realtime::Common::nByte;

	// Operation codes the echoing handler understands.
	constexpr nByte OP_ECHO = 10;      // answered with the request's parameters
	constexpr nByte OP_BROADCAST = 11; // event 100 with the request's parameters to every peer
	constexpr nByte OP_KICK = 12;      // answered, then the server disconnects the sender
	constexpr nByte OP_BIG = 13;       // answered with a byte array of the size under key 1
	constexpr nByte OP_UNRELIABLE = 14; // answered with event 101 sent unreliably, on the request's channel

	struct EchoHandler : cvserver::ServerHandler
	{
		// Filled in by Rig once the host exists; onOperation uses it without a null check.
		cvserver::ServerHost* host = nullptr;
		// Entries stay after a peer leaves, so the live peers are those listed here whose id is
		// not in gone.
		std::vector<cvserver::PeerInfo> connected;
		std::map<uint32_t, cvserver::DisconnectCause> gone;
		int operations = 0;
		int encryptedOperations = 0;
		int unreliableOperations = 0;
		std::vector<std::string> dropReports;

		void onPeerConnected(const cvserver::PeerInfo& peer) override { connected.push_back(peer); }

		void onOperation(uint32_t peer, const Realtime::Pulse::OperationRequest& request, bool encrypted, uint8_t channel,
		                 bool reliable) override
		{
			++operations;
			encryptedOperations += encrypted;
			unreliableOperations += !reliable;
			const auto& parameters = request.getParameters().getHashtable();
			switch(request.getOperationCode())
			{
			case OP_BROADCAST:
			{
				// The sender is among the receivers too, as long as it has not been recorded as
				// gone.
				std::vector<uint32_t> all;
				for(const auto& p : connected)
					if(!gone.count(p.id))
						all.push_back(p.id);
				host->sendEvent(all, Realtime::Pulse::EventData(100, parameters), true, channel);
				break;
			}
			case OP_UNRELIABLE:
				host->sendEvent(peer, Realtime::Pulse::EventData(101, parameters), false, channel);
				break;
			case OP_KICK:
				// The answer goes out before the disconnect, while the peer is still there to
				// receive it.
				host->sendResponse(peer, Realtime::Pulse::OperationResponse(OP_KICK, 1, L"bye", {}));
				host->disconnect(peer);
				break;
			case OP_BIG:
			{
				const auto* size = request.getParameters().getValueObject(1);
				// A request without key 1 counts as size 0 and gets an empty array.
				const int n = size ? Realtime::Common::ValueObject<int>(*size).getDataCopy() : 0;
				std::vector<nByte> bytes(static_cast<std::size_t>(n));
				// A predictable pattern the test can recompute: index 0 gives 3, index 1 gives 10,
				// and index 37 gives 262, which wraps to 6.
				for(int i = 0; i < n; ++i)
					bytes[static_cast<std::size_t>(i)] = static_cast<nByte>(i * 7 + 3);
				Realtime::Common::Hashtable out;
				out.put(Realtime::Common::KeyObject<nByte>(2),
				        Realtime::Common::ValueObject<const nByte*>(bytes.data(), static_cast<short>(n)));
				host->sendResponse(peer, Realtime::Pulse::OperationResponse(OP_BIG, 0, L"", out), encrypted, channel);
				break;
			}
			// OP_ECHO lands here, as does any code without its own case; the answer keeps the
			// request's code, encryption and channel.
			default:
				host->sendResponse(peer, Realtime::Pulse::OperationResponse(request.getOperationCode(), 0, L"", parameters),
				                   encrypted, channel);
				break;
			}
		}

		void onPeerDisconnected(uint32_t peer, cvserver::DisconnectCause cause) override { gone[peer] = cause; }

		void onTrafficDropped(const std::string& address, const std::string& reason, uint64_t count) override
		{
			dropReports.push_back(address + " " + reason + " " + std::to_string(count));
		}

		int goneWith(cvserver::DisconnectCause cause) const
		{
			int n = 0;
			for(const auto& [id, c] : gone)
				n += c == cause;
			return n;
		}
	};

	// One real client of the realtime peer.
	struct Client
	{
		// The peer is given the listener, so listener must stay declared before peer: it is then
		// built first and destroyed last.
		explicit Client(uint8_t protocol) : peer(std::make_unique<Realtime::Pulse::PulsePeer>(listener, protocol)) {}

		Realtime::Pulse::Internal::PeerBase& base() { return peer->getPeerBase(); }
		bool connected() const { return listener.hasStatus(SC::CONNECTED); }
		bool encryptionReady() const { return listener.hasStatus(SC::ENCRYPTION_READY); }

		// Expects an int under key 1 in every response with this code, as numbered() puts there.
		std::vector<int> echoedNumbers(nByte code) const
		{
			std::vector<int> out;
			for(const auto& r : listener.responses)
				if(r.getOperationCode() == code)
					out.push_back(Realtime::Common::ValueObject<int>(r.getParameterForCode(1)).getDataCopy());
			return out;
		}

		loopback::RecordingListener listener;
		std::unique_ptr<Realtime::Pulse::PulsePeer> peer;
		bool serviced = true; // false: the client goes silent
	};

	// With OP_BIG the number is the size wanted: numbered(OP_BIG, 500) asks for 500 bytes.
	inline Realtime::Pulse::OperationRequest numbered(nByte code, int number)
	{
		Realtime::Pulse::OperationRequest::Parameters parameters;
		parameters.put(static_cast<nByte>(1), Realtime::Common::ValueObject<int>(number));
		return Realtime::Pulse::OperationRequest(code, parameters);
	}

	// A host on 127.0.0.1 with one UDP and one TCP listener, and clients driven in this thread.
	struct Rig
	{
		explicit Rig(cvserver::HostLimits limits = {}) : host(handler, limits)
		{
			handler.host = &host;
			// Port 0 lets the system pick a free port, so the returned number is kept for add().
			udpPort = host.addUdpListener("127.0.0.1", 0);
			tcpPort = host.addTcpListener("127.0.0.1", 0);
		}

		Client& add(uint8_t protocol, bool crc = false)
		{
			// Held by pointer so that the returned reference stays valid when the vector grows.
			clients.push_back(std::make_unique<Client>(protocol));
			Client& client = *clients.back();
			if(crc)
				client.base().setCRCEnabled(true);
			const uint16_t port = protocol == cvserver::PROTOCOL_UDP ? udpPort : tcpPort;
			const std::string address = "127.0.0.1:" + std::to_string(port);
			client.peer->connect(Realtime::Common::JString(address.c_str()), "HostTest");
			return client;
		}

		// Services every client and polls the host until the condition holds or the time is up.
		bool pump(const std::function<bool()>& until, int milliseconds = 8000)
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
			while(std::chrono::steady_clock::now() < end)
			{
				for(auto& client : clients)
					if(client->serviced)
						client->peer->service();
				host.poll(1);
				// Tested only after a full round, so even a condition that already holds costs one
				// service and one poll.
				if(until())
					return true;
			}
			// One last test, which also gives a true answer when the time was zero and the loop
			// never ran.
			return until();
		}

		void idle(int milliseconds)
		{
			// The condition never holds, so traffic keeps flowing for the whole time.
			pump([] { return false; }, milliseconds);
		}

		bool allConnected()
		{
			for(auto& client : clients)
				if(!client->connected())
					return false;
			return true;
		}

		// Declaration order matters: the host is built with the handler and destroyed before it,
		// and the clients go first of all.
		EchoHandler handler;
		cvserver::ServerHost host;
		uint16_t udpPort = 0;
		uint16_t tcpPort = 0;
		std::vector<std::unique_ptr<Client>> clients;
	};
}
