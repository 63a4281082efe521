#pragma once

#include "tests/realtime/peer/support/WireBytes.h"

#include <cstdint>
#include <random>
#include <vector>

namespace loopback
{
	// Loss, delay and reordering applied to one direction of datagram traffic.
	struct LinkSettings
	{
		double loss = 0.0;          // probability a datagram is dropped
		uint32_t delayMs = 0;       // every datagram is held this long
		double reorder = 0.0;       // probability a datagram is held longer than the rest
		uint32_t reorderExtraMs = 20;
	};

	class LinkConditioner
	{
	public:
		explicit LinkConditioner(uint32_t seed = 1) : rng(seed) {}

		void setSeed(uint32_t seed) { rng.seed(seed); }

		// Queues a datagram unless it is lost.
		void push(Bytes datagram, uint32_t now);
		// Datagrams whose time has come, in release order.
		std::vector<Bytes> release(uint32_t now);
		void clear() { held.clear(); }
		std::size_t heldCount() const { return held.size(); }

		LinkSettings settings;
		int dropped = 0;

	private:
		struct Held
		{
			uint32_t releaseAt;
			uint64_t order;
			Bytes datagram;
		};
		std::mt19937 rng;
		std::vector<Held> held;
		uint64_t nextOrder = 0;
	};
}
