/*
 * Serves cells of one size from a free list threaded through the cell headers, and grows by whole
 * chunks that are chained through a link at their start. Taking a cell pops the head of the list
 * and giving one back pushes it there, so the cell released last is the next one handed out. Both
 * run under the pool's mutex, and the chunk helpers expect their caller to hold it already. In
 * address-sanitizer builds the payload of a free cell is poisoned.
 */
#include "realtime/common/src/MemoryPool.h"

#include "realtime/common/src/Assertion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RT_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define RT_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define RT_POISON(address, size) static_cast<void>(0)
#define RT_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace Realtime
{
	namespace Common
	{
		namespace
		{
			// Cells of 1, 2 and 4 bytes leave headers unaligned, so headers are
			// only ever touched through memcpy.
			unsigned char* readNext(const unsigned char* cell)
			{
				unsigned char* next;
				std::memcpy(&next, cell, sizeof next);
				return next;
			}

			void writeNext(unsigned char* cell, unsigned char* next)
			{
				std::memcpy(cell, &next, sizeof next);
			}

			void writeOwner(unsigned char* cell, MemoryPool* owner)
			{
				std::memcpy(cell + sizeof(void*), &owner, sizeof owner);
			}

			const std::size_t LINK_SIZE = 8;
		}

		MemoryPool::MemoryPool(std::size_t cellSize, std::size_t firstChunkCount, std::size_t chunkIncrement)
			: mpFreeList(nullptr)
			, mCellSize(cellSize)
			, mNextChunkCount(firstChunkCount ? firstChunkCount : 1)
			, mChunkIncrement(chunkIncrement)
			, mpChunks(nullptr)
			, mLastAlloc(nullptr)
			, mLastDealloc(nullptr)
			, mCellsInUse(0)
		{
		}

		MemoryPool::~MemoryPool(void)
		{
			while(mpChunks)
			{
				unsigned char* chunk = mpChunks;
				// The link sits inside the chunk, so it is read before the chunk is freed.
				mpChunks = readNext(chunk);
				std::free(chunk);
			}
		}

		bool MemoryPool::makeChunk(std::size_t count)
		{
			const std::size_t stride = mCellSize + CELL_HEADER_SIZE;
			// Keeps the size computed below from wrapping. With 4-byte cells the stride is 20, so
			// cells start at offsets 8, 28 and 48.
			if(!count || count > (SIZE_MAX - LINK_SIZE) / stride)
				return false;
			unsigned char* chunk = static_cast<unsigned char*>(std::malloc(count * stride + LINK_SIZE));
			if(!chunk)
				return false;
			writeNext(chunk, mpChunks);
			mpChunks = chunk;
			// link the cells in address order in front of the free list
			unsigned char* first = chunk + LINK_SIZE;
			for(std::size_t i = 0; i < count; ++i)
			{
				unsigned char* cell = first + i * stride;
				writeNext(cell, i + 1 < count ? cell + stride : mpFreeList);
				writeOwner(cell, this);
				RT_POISON(cell + CELL_HEADER_SIZE, mCellSize);
			}
			mpFreeList = first;
			return true;
		}

		void MemoryPool::extend(void)
		{
			if(!makeChunk(mNextChunkCount))
				return;
			// Grows only after success. With a first count of 1 and increment 0, the first chunk,
			// made directly by alloc, has 1 cell and the next ones have 1, 2 and 4.
			if(mChunkIncrement)
				mNextChunkCount += mChunkIncrement;
			else if(mNextChunkCount <= SIZE_MAX / 2)
				mNextChunkCount *= 2;
		}

		void* MemoryPool::alloc(void)
		{
			std::lock_guard<std::mutex> lock(mMutex);
			if(!mpFreeList)
			{
				if(!mpChunks)
					makeChunk(mNextChunkCount);
				else
					extend();
				if(!mpFreeList)
					return nullptr;
			}
			unsigned char* cell = mpFreeList;
			mpFreeList = readNext(cell);
			// Refills ahead of need; if that fails, the cell in hand is still returned and the
			// next call tries again.
			if(!mpFreeList)
				extend();
			void* e = cell + CELL_HEADER_SIZE;
			RT_COMMON_CHECK(mLastAlloc != e, "MemoryPool", "alloc", 76);
			mLastAlloc = e;
			// Forgetting the release lets this address be given back again without tripping the
			// check in dealloc.
			if(mLastDealloc == e)
				mLastDealloc = nullptr;
			++mCellsInUse;
			RT_UNPOISON(e, mCellSize);
			return e;
		}

		void MemoryPool::dealloc(void* p)
		{
			if(!p)
				return;
			std::lock_guard<std::mutex> lock(mMutex);
			RT_COMMON_CHECK(mLastDealloc != p, "MemoryPool", "dealloc", 88);
			mLastDealloc = p;
			if(mLastAlloc == p)
				mLastAlloc = nullptr;
			unsigned char* cell = static_cast<unsigned char*>(p) - CELL_HEADER_SIZE;
			RT_POISON(p, mCellSize);
			writeNext(cell, mpFreeList);
			mpFreeList = cell;
			--mCellsInUse;
		}

		std::size_t MemoryPool::getCellSize(void) const
		{
			return mCellSize;
		}

		std::size_t MemoryPool::getCellsInUse(void) const
		{
			std::lock_guard<std::mutex> lock(mMutex);
			return mCellsInUse;
		}

		MemoryPool* MemoryPool::owner(const void* payload)
		{
			MemoryPool* pool;
			// makeChunk writes the owner right behind the link, and later pushes rewrite just the
			// link, so the owner stays readable while the cell is in use.
			std::memcpy(&pool, static_cast<const unsigned char*>(payload) - CELL_HEADER_SIZE + sizeof(void*), sizeof pool);
			return pool;
		}
	}
}
