// Reliable-UDP messages per second between a peer and the loopback server on
// 127.0.0.1: each batch is queued, sent, received in order and acknowledged.

#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/Internal/PeerBase.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/PulsePeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "tests/realtime/peer/support/LoopbackUdpServer.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
	using Realtime::Pulse::OperationRequest;

	constexpr int BATCH = 100;

	// Runs both ends in turn on this one thread, so neither can progress outside this call. The
	// condition is tested after each round, and at least one round always runs. The limit is a
	// million rounds, not a length of time; reaching it returns false.
	bool pump(Realtime::Pulse::PulsePeer& peer, loopback::LoopbackUdpServer& server, const std::function<bool()>& until)
	{
		for(int i = 0; i < 1000000; ++i)
		{
			peer.service();
			server.poll();
			if(until())
				return true;
		}
		return false;
	}

	void reliableMessages(benchmark::State& state)
	{
		const int payloadBytes = static_cast<int>(state.range(0));
		loopback::LoopbackUdpServer server;
		server.rawDatagramLimit = 0;
		// Count and forget what arrives; answer nothing.
		std::size_t arrived = 0;
		server.app.operationHandler = [&](loopback::ServerApplication&, const loopback::AppMessage&) {
			++arrived;
			return std::vector<loopback::Bytes>{};
		};
		loopback::RecordingListener listener;
		Realtime::Pulse::PulsePeer peer(listener);
		if(!peer.connect(server.address().c_str())
		   || !pump(peer, server, [&] { return listener.hasStatus(Realtime::Pulse::StatusCode::CONNECTED); }))
		{
			state.SkipWithError("no connection to the loopback server");
			return;
		}
		std::vector<unsigned char> payload(static_cast<std::size_t>(payloadBytes), 0x5A);
		OperationRequest::Parameters parameters;
		// The length is passed as a short, so a payload may not exceed 32,767 bytes.
		parameters.put(static_cast<Realtime::Common::nByte>(1), Realtime::Common::ValueObject<const unsigned char*>(payload.data(), static_cast<short>(payloadBytes)));
		const OperationRequest request(60, parameters);
		Realtime::Pulse::Internal::PeerBase& base = peer.getPeerBase();
		for(auto _ : state)
		{
			// The arrival count is never reset, so the goal moves along with it: 100 for the first
			// batch, 200 for the second.
			const std::size_t target = arrived + BATCH;
			for(int i = 0; i < BATCH; ++i)
				peer.opCustom(request, true, static_cast<uint8_t>(i % 4));
			// Arrival alone is not enough: the batch ends only when the peer's outgoing queue is
			// empty too, so no work spills into the next iteration.
			if(!pump(peer, server, [&] { return arrived >= target && base.getQueuedOutgoingCount() == 0; }))
			{
				state.SkipWithError("messages did not arrive");
				// SkipWithError does not leave a range-based loop by itself.
				break;
			}
			// Both records would otherwise grow with every batch.
			server.app.received.clear();
			listener.logs.clear();
		}
		state.SetItemsProcessed(state.iterations() * BATCH);
		// Payload bytes only, without protocol overhead: 3 iterations of 32-byte messages count as
		// 9,600.
		state.SetBytesProcessed(state.iterations() * BATCH * payloadBytes);
		peer.disconnect();
	}
}

// payload bytes per message: small turn data, a nearly full datagram, a fragmented message
BENCHMARK(reliableMessages)->Arg(32)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
