/*
 * Imitates a poor link by dropping datagrams in push, or holding them with a due time until
 * release, given the same caller-supplied clock, hands back those that are due.
 */
#include "tests/realtime/peer/support/LinkConditioner.h"

#include <algorithm>
#include <iterator>

namespace loopback
{
	void LinkConditioner::push(Bytes datagram, uint32_t now)
	{
		std::uniform_real_distribution<double> chance(0.0, 1.0);
		if(settings.loss > 0.0 && chance(rng) < settings.loss)
		{
			++dropped;
			return;
		}
		uint32_t releaseAt = now + settings.delayMs;
		// With reorderExtraMs at 20 the extra wait is 1 to 20 ms, so datagrams pushed later can
		// overtake this one.
		if(settings.reorder > 0.0 && chance(rng) < settings.reorder && settings.reorderExtraMs > 0)
			releaseAt += 1 + rng() % settings.reorderExtraMs;
		held.push_back(Held{releaseAt, nextOrder++, std::move(datagram)});
	}

	std::vector<Bytes> LinkConditioner::release(uint32_t now)
	{
		// The signed difference survives clock wrap: now 5 against releaseAt 4294967290 gives 11,
		// so it is due.
		auto notDue = [now](const Held& h) { return static_cast<int32_t>(now - h.releaseAt) < 0; };
		auto firstDue = std::stable_partition(held.begin(), held.end(), notDue);
		std::vector<Held> due(std::make_move_iterator(firstDue), std::make_move_iterator(held.end()));
		held.erase(firstDue, held.end());
		std::sort(due.begin(), due.end(), [](const Held& a, const Held& b) {
			if(a.releaseAt != b.releaseAt)
				return static_cast<int32_t>(a.releaseAt - b.releaseAt) < 0;
			return a.order < b.order;
		});
		std::vector<Bytes> out;
		out.reserve(due.size());
		for(Held& h : due)
			out.push_back(std::move(h.datagram));
		return out;
	}
}
