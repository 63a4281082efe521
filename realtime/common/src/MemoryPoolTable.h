#pragma once

#include <cstddef>

namespace Realtime
{
	namespace Common
	{
		class MemoryPool;

		// Process-wide pools of power-of-two cells; slot i serves cells of 2^i bytes.
		class MemoryPoolTable
		{
		public:
			static const unsigned int SLOT_COUNT = 64;
			static const unsigned int USED_SLOT_COUNT = 16;
			static const std::size_t LARGEST_CELL = 32768;

			static MemoryPoolTable& instance(void);

			// n = 0 and n above the largest cell give null.
			void* alloc(std::size_t n);
			void dealloc(void* p);

			// The pool of the given slot, or null for a slot that holds none.
			MemoryPool* getPool(unsigned int slot) const;
			// Slot that alloc(n) uses for 1 <= n <= LARGEST_CELL.
			static unsigned int slotFor(std::size_t n);

			MemoryPoolTable(const MemoryPoolTable&) = delete;
			MemoryPoolTable& operator=(const MemoryPoolTable&) = delete;
		private:
			MemoryPoolTable(void);
			~MemoryPoolTable(void);

			MemoryPool* mPools[SLOT_COUNT];
		};
	}
}
