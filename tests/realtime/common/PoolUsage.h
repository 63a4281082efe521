#pragma once

// Cells handed out by all pools: equal before and after a block of work
// means the block released everything it took.

#include "realtime/common/src/MemoryPool.h"
#include "realtime/common/src/MemoryPoolTable.h"

#include <cstddef>

inline std::size_t poolCellsInUse(void)
{
	std::size_t cells = 0;
	for(unsigned int slot = 0; slot < Realtime::Common::MemoryPoolTable::USED_SLOT_COUNT; ++slot)
		cells += Realtime::Common::MemoryPoolTable::instance().getPool(slot)->getCellsInUse();
	return cells;
}
