/*
 * Hands out raw memory with the requested size recorded in front, and reads that word back on
 * release to tell whether the block came from the pools or from malloc. Both directions must apply
 * the same test to the same total, header included.
 */
#include "realtime/common/src/MemoryManagement.h"

#include "realtime/common/src/MemoryPoolTable.h"

#include <cstdlib>

namespace Realtime
{
	namespace Common
	{
		namespace MemoryManagement
		{
			namespace
			{
				bool servedByPools(std::size_t sizeWithHeader)
				{
					return sizeWithHeader <= MemoryPoolTable::LARGEST_CELL;
				}
			}

			void* allocate(std::size_t size)
			{
				if(size > SIZE_MAX - ALLOCATION_HEADER_SIZE)
					return nullptr;
				const std::size_t total = size + ALLOCATION_HEADER_SIZE;
				unsigned char* block = static_cast<unsigned char*>(servedByPools(total) ? MemoryPoolTable::instance().alloc(total) : std::malloc(total));
				if(!block)
					return nullptr;
				const std::uint64_t recorded = size;
				std::memcpy(block, &recorded, sizeof recorded);
				return block + ALLOCATION_HEADER_SIZE;
			}

			void deallocate(void* p)
			{
				if(!p)
					return;
				unsigned char* block = static_cast<unsigned char*>(p) - ALLOCATION_HEADER_SIZE;
				std::uint64_t size;
				std::memcpy(&size, block, sizeof size);
				// A request of 32760 bytes totals 32768 and goes back to its pool; one of 32761
				// bytes came from malloc.
				if(servedByPools(static_cast<std::size_t>(size) + ALLOCATION_HEADER_SIZE))
					MemoryPoolTable::instance().dealloc(block);
				else
					std::free(block);
			}
		}
	}
}
