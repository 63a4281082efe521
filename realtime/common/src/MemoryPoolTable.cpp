#include "realtime/common/src/MemoryPoolTable.h"

#include "realtime/common/src/MemoryPool.h"

namespace Realtime
{
	namespace Common
	{
		MemoryPoolTable& MemoryPoolTable::instance(void)
		{
			static MemoryPoolTable table;
			return table;
		}

		MemoryPoolTable::MemoryPoolTable(void)
		{
			for(unsigned int i = 0; i < SLOT_COUNT; ++i)
				mPools[i] = nullptr;
			// small cells come in big first chunks, large ones one at a time
			for(unsigned int i = 0; i < USED_SLOT_COUNT; ++i)
				mPools[i] = new MemoryPool(std::size_t(1) << i, i < 10 ? std::size_t(1024) >> i : 1, 0);
		}

		MemoryPoolTable::~MemoryPoolTable(void)
		{
			for(unsigned int i = SLOT_COUNT; i-- > 0;)
				delete mPools[i];
		}

		unsigned int MemoryPoolTable::slotFor(std::size_t n)
		{
			// index of the smallest power of two not below n
			unsigned int slot = 0;
			while((std::size_t(1) << slot) < n)
				++slot;
			return slot;
		}

		void* MemoryPoolTable::alloc(std::size_t n)
		{
			if(!n || n > LARGEST_CELL)
				return nullptr;
			return mPools[slotFor(n)]->alloc();
		}

		void MemoryPoolTable::dealloc(void* p)
		{
			if(!p)
				return;
			MemoryPool::owner(p)->dealloc(p);
		}

		MemoryPool* MemoryPoolTable::getPool(unsigned int slot) const
		{
			return slot < SLOT_COUNT ? mPools[slot] : nullptr;
		}
	}
}
