#pragma once

#include <cstddef>
#include <mutex>

namespace Realtime
{
	namespace Common
	{
		// Fixed-size cells carved out of chunks that are only returned when the
		// pool dies. Each cell is a 16-byte header (next free cell, owning pool)
		// followed by its payload; the payload address is what callers get.
		class MemoryPool
		{
		public:
			static const std::size_t CELL_HEADER_SIZE = 16;

			// chunkIncrement 0 doubles the chunk size at each extension.
			MemoryPool(std::size_t cellSize, std::size_t firstChunkCount, std::size_t chunkIncrement);
			~MemoryPool(void);

			MemoryPool(const MemoryPool&) = delete;
			MemoryPool& operator=(const MemoryPool&) = delete;

			void* alloc(void);
			void dealloc(void* p);

			std::size_t getCellSize(void) const;
			// Cells handed out and not yet taken back (for leak checks).
			std::size_t getCellsInUse(void) const;

			// The pool recorded in the header of a cell this class handed out.
			static MemoryPool* owner(const void* payload);
		private:
			bool makeChunk(std::size_t count);
			void extend(void);

			unsigned char* mpFreeList;
			std::size_t mCellSize;
			std::size_t mNextChunkCount;
			std::size_t mChunkIncrement;
			unsigned char* mpChunks;
			void* mLastAlloc;
			void* mLastDealloc;
			std::size_t mCellsInUse;
			// The resolver thread and the client thread both allocate.
			mutable std::mutex mMutex;
		};
	}
}
