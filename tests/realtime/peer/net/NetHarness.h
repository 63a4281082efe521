/*
 * Runs a real peer against a server in the same process and thread, with time that moves when the
 * test says so. Tests connect through the helpers, queue operations and then call pump(), which
 * services the peer, polls the server and advances the shared clock until a condition holds.
 * Results are read from the recording listener and from what the server has stored. Other helpers
 * build requests with a known byte pattern and take it out of the answers for comparison.
 */
#pragma once

#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/Internal/PeerBase.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/PulsePeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A peer and a loopback server driven in one thread on one manual clock; the
// server's clock runs serverOffset ahead.
template<typename Server, int Protocol>
class NetSession : public ::testing::Test
{
protected:
	// Far larger than any round trip here, so a server time cannot be mistaken for a local one.
	static constexpr uint32_t serverOffset = 700000;

	NetSession()
		: server([this] { return clock.now + serverOffset; })
		, peer(std::make_unique<Realtime::Pulse::PulsePeer>(listener, static_cast<uint8_t>(Protocol)))
	{
		// Has to come before connecting, or the peer would take its first times from another
		// clock.
		base().setClockSource(&loopback::ManualClock::read, &clock);
	}

	Realtime::Pulse::Internal::PeerBase& base() { return peer->getPeerBase(); }
	Realtime::Common::JString address() const { return server.address().c_str(); }

	// service, poll, advance; stops as soon as the condition holds
	bool pump(const std::function<bool()>& until, int steps = 3000, uint32_t stepMs = 10)
	{
		for(int i = 0; i < steps; ++i)
		{
			// The peer goes first, so what it sends can reach the server in the same round, while
			// the answer waits for the next one. On a quick loopback that makes a round trip of
			// one step, 10 ms by default.
			peer->service();
			server.poll();
			if(until())
				return true;
			// Not reached when the condition holds, so a test sees the clock as it was at the
			// moment of the event.
			clock.now += stepMs;
		}
		// One more look after the last step, because the clock has moved since the previous check.
		return until();
	}

	void idle(int steps, uint32_t stepMs = 10)
	{
		// The condition never holds, so all steps run: idle(230) lets 2300 ms pass.
		pump([] { return false; }, steps, stepMs);
	}

	bool statusSeen(int code) { return listener.hasStatus(code); }

	// A failed ASSERT in a helper leaves the helper and not the test; the caller runs on, with the
	// failure recorded.
	void connectAndInitialise(const char* appName = "TestApp")
	{
		ASSERT_TRUE(peer->connect(address(), appName));
		ASSERT_TRUE(pump([&] { return statusSeen(Realtime::Pulse::StatusCode::CONNECTED); })) << "no init response";
		ASSERT_EQ(peer->getConnectionState(), 3);
	}

	void exchangeKeys()
	{
		// Drops older statuses, so that the ready status of an earlier exchange does not end the
		// wait.
		listener.statuses.clear();
		ASSERT_TRUE(peer->startKeyExchange());
		// Waits for failure too, so that a failed exchange shows at once and not after all the
		// steps.
		ASSERT_TRUE(pump([&] { return statusSeen(Realtime::Pulse::StatusCode::ENCRYPTION_READY) || statusSeen(Realtime::Pulse::StatusCode::ENCRYPTION_FAILED); }));
		ASSERT_TRUE(statusSeen(Realtime::Pulse::StatusCode::ENCRYPTION_READY));
		ASSERT_TRUE(base().isEncryptionAvailable());
		ASSERT_TRUE(server.app.keyReady());
	}

	static Realtime::Pulse::OperationRequest numbered(uint8_t code, int number)
	{
		Realtime::Pulse::OperationRequest::Parameters parameters;
		parameters.put(static_cast<Realtime::Common::nByte>(1), Realtime::Common::ValueObject<int>(number));
		return Realtime::Pulse::OperationRequest(code, parameters);
	}

	// Byte arrays under keys 1, 2, ... of at most 32767 bytes each (an array's size is 16-bit).
	static Realtime::Pulse::OperationRequest withBytes(uint8_t code, int count)
	{
		std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
		for(int i = 0; i < count; ++i)
			bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 251);
		Realtime::Pulse::OperationRequest::Parameters parameters;
		Realtime::Common::nByte key = 1;
		for(int at = 0; at < count; at += 32767, ++key)
		{
			// 40000 bytes become 32767 under key 1 and 7233 under key 2; a count of 0 gives no
			// parameter.
			const int size = count - at < 32767 ? count - at : 32767;
			parameters.put(key, Realtime::Common::ValueObject<const unsigned char*>(bytes.data() + at, static_cast<short>(size)));
		}
		return Realtime::Pulse::OperationRequest(code, parameters);
	}

	static std::vector<unsigned char> pattern(int count)
	{
		std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
		for(int i = 0; i < count; ++i)
			bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 251);
		return bytes;
	}

	// The byte array a response or event carries under key 1.
	template<typename Record>
	static std::vector<unsigned char> bytesOf(const Record& record)
	{
		const Realtime::Common::Object value = record.getParameterForCode(1);
		// Anything but a one-dimensional byte array gives an empty vector, so the comparison in
		// the test fails and no wrong type is read.
		if(value.getType() != 'b' || value.getDimensions() != 1 || !value.getData())
			return {};
		const unsigned char* data = static_cast<const unsigned char*>(value.getData());
		return std::vector<unsigned char>(data, data + value.getSizes()[0]);
	}

	// The order matters: the server and the peer use the clock, and the peer uses the listener.
	// Members are destroyed in reverse, so the peer goes first, while the others still exist.
	loopback::ManualClock clock;
	Server server;
	loopback::RecordingListener listener;
	std::unique_ptr<Realtime::Pulse::PulsePeer> peer;
};
