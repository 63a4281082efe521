/*
 * Tests the memory layers from the single pool up to counted arrays. A MemoryPool hands out cells
 * of one size, MemoryPoolTable picks the pool by power of two, and allocate() adds a header and
 * turns to the general-purpose allocator for what the pools cannot hold. The table is shared by
 * the whole process, so the allocator tests compare cell counts before and after instead of
 * expecting zero.
 */
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/MemoryPool.h"
#include "realtime/common/src/MemoryPoolTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace Realtime::Common;
using namespace Realtime::Common::MemoryManagement;

namespace
{
	// Snapshot of the shared pools, indexed by slot, so two snapshots can be compared directly.
	std::vector<std::size_t> cellsInUse(void)
	{
		std::vector<std::size_t> counts;
		for(unsigned int slot = 0; slot < MemoryPoolTable::USED_SLOT_COUNT; ++slot)
			counts.push_back(MemoryPoolTable::instance().getPool(slot)->getCellsInUse());
		return counts;
	}

	// Logs construction as id and destruction as -1 - id, so destroying object 0 gives -1 and
	// cannot be mistaken for its construction.
	struct Tracked
	{
		static std::vector<int> events;
		static int next;
		int id;
		Tracked(void) : id(next++) { events.push_back(id); }
		~Tracked(void) { events.push_back(-1 - id); }
	};
	std::vector<int> Tracked::events;
	int Tracked::next = 0;
}

TEST(AllocatorTest, RequestsReachThePoolOfTheirSizePlusHeader)
{
	// Matches no slot index, so for these sizes the loop expects every pool's count to stay
	// unchanged.
	const int general = -1;
	// The header adds 8 bytes before rounding up: 24 becomes 32 and fits slot 5, 25 becomes 33 and
	// needs slot 6. 32760 just fills the largest cell of 32768, and one byte more leaves the
	// pools.
	struct Case { std::size_t size; int slot; } cases[] = {
		{0, 3}, {1, 4}, {8, 4}, {9, 5}, {24, 5}, {25, 6}, {56, 6}, {1016, 10}, {32760, 15}, {32761, general}, {100000, general},
	};
	for(const Case& c : cases)
	{
		const std::vector<std::size_t> before = cellsInUse();
		void* p = allocate(c.size);
		ASSERT_NE(nullptr, p);
		// Writing all the requested bytes makes a cell that is too small show up as damage to
		// neighbouring memory.
		std::memset(p, 0xAB, c.size);
		const std::vector<std::size_t> during = cellsInUse();
		for(unsigned int slot = 0; slot < before.size(); ++slot)
			EXPECT_EQ(before[slot] + (static_cast<int>(slot) == c.slot ? 1 : 0), during[slot]) << "size " << c.size << " slot " << slot;
		if(c.slot != general)
		{
			// The caller's pointer lies behind the allocation header, while owner() expects the
			// start of the cell.
			EXPECT_EQ(MemoryPoolTable::instance().getPool(c.slot), MemoryPool::owner(static_cast<unsigned char*>(p) - ALLOCATION_HEADER_SIZE));
		}
		deallocate(p);
		EXPECT_EQ(before, cellsInUse()) << "size " << c.size;
	}
	deallocate(nullptr);
}

TEST(AllocatorTest, TableSlotsAreTheSmallestPowerOfTwoNotBelowTheRequest)
{
	struct Case { std::size_t n; unsigned int slot; } cases[] = {
		{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {32767, 15}, {32768, 15},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.slot, MemoryPoolTable::slotFor(c.n)) << c.n;
	EXPECT_EQ(nullptr, MemoryPoolTable::instance().alloc(0));
	// The table itself has no fallback: one byte above its largest cell gives null, and so does
	// zero.
	EXPECT_EQ(nullptr, MemoryPoolTable::instance().alloc(32769));
	for(unsigned int slot = 0; slot < 16; ++slot)
		EXPECT_EQ(std::size_t(1) << slot, MemoryPoolTable::instance().getPool(slot)->getCellSize());
	EXPECT_EQ(nullptr, MemoryPoolTable::instance().getPool(16));
	void* tiny = MemoryPoolTable::instance().alloc(1);
	EXPECT_EQ(MemoryPoolTable::instance().getPool(0), MemoryPool::owner(tiny));
	MemoryPoolTable::instance().dealloc(tiny);
}

TEST(MemoryPoolTest, ChunksDoubleAfterTheFirstTwo)
{
	// Cells of 16 bytes, 16 in the first chunk, and an increment of 0, which selects doubling.
	MemoryPool pool(16, 16, 0);
	const std::uintptr_t stride = 16 + MemoryPool::CELL_HEADER_SIZE;
	std::vector<unsigned char*> cells;
	for(int i = 0; i < 16 + 16 + 32 + 64 + 1; ++i)
		cells.push_back(static_cast<unsigned char*>(pool.alloc()));
	// cells of one chunk lie one stride apart, in the order handed out
	std::vector<int> runs(1, 1);
	// A step other than one stride means a new chunk began, so runs ends up holding the cells used
	// per chunk. The 129th cell opens the fifth chunk, hence the final 1.
	for(std::size_t i = 1; i < cells.size(); ++i)
	{
		if(reinterpret_cast<std::uintptr_t>(cells[i]) == reinterpret_cast<std::uintptr_t>(cells[i - 1]) + stride)
			++runs.back();
		else
			runs.push_back(1);
	}
	EXPECT_EQ((std::vector<int>{16, 16, 32, 64, 1}), runs);
	EXPECT_EQ(cells.size(), pool.getCellsInUse());
	for(unsigned char* cell : cells)
		pool.dealloc(cell);
	EXPECT_EQ(0u, pool.getCellsInUse());
	// a freed cell is the next one handed out
	void* again = pool.alloc();
	// Free cells are reused last in, first out; cells.back() was the last one returned.
	EXPECT_EQ(cells.back(), again);
	pool.dealloc(again);
}

TEST(MemoryPoolTest, IncrementGrowsTheNextChunkCount)
{
	MemoryPool pool(8, 4, 2);
	const std::uintptr_t stride = 8 + MemoryPool::CELL_HEADER_SIZE;
	std::vector<unsigned char*> cells;
	for(int i = 0; i < 4 + 4 + 6 + 1; ++i)
		cells.push_back(static_cast<unsigned char*>(pool.alloc()));
	std::vector<int> runs(1, 1);
	for(std::size_t i = 1; i < cells.size(); ++i)
	{
		if(reinterpret_cast<std::uintptr_t>(cells[i]) == reinterpret_cast<std::uintptr_t>(cells[i - 1]) + stride)
			++runs.back();
		else
			runs.push_back(1);
	}
	// With an increment of 2 the third chunk has 4 + 2 = 6 cells instead of the 8 that doubling
	// would give.
	EXPECT_EQ((std::vector<int>{4, 4, 6, 1}), runs);
	for(unsigned char* cell : cells)
		pool.dealloc(cell);
}

TEST(MemoryPoolDeathTest, TakingBackTheSameCellTwiceStops)
{
	// This style runs the test binary again for the child process instead of relying on a bare
	// fork, which matters because other tests start threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({
		MemoryPool pool(32, 4, 0);
		void* p = pool.alloc();
		pool.dealloc(p);
		pool.dealloc(p);
	}, "mLastDealloc != p.*MemoryPool.*dealloc.*88");
}

TEST(CountedArrayTest, CountZeroFillAndConstructionOrder)
{
	int* numbers = allocateArray<int>(5);
	ASSERT_NE(nullptr, numbers);
	EXPECT_EQ(5u, getArrayCount(numbers));
	for(int i = 0; i < 5; ++i)
		EXPECT_EQ(0, numbers[i]);
	deallocateArray(numbers);

	int* none = allocateArray<int>(0);
	// A count of zero still yields a real block, which has to be released like any other.
	ASSERT_NE(nullptr, none);
	EXPECT_EQ(0u, getArrayCount(none));
	deallocateArray(none);
	deallocateArray(static_cast<int*>(nullptr));

	Tracked::events.clear();
	// The counters are static, so they are reset to make the ids start at 0.
	Tracked::next = 0;
	Tracked* tracked = allocateArray<Tracked>(3);
	EXPECT_EQ((std::vector<int>{0, 1, 2}), Tracked::events);
	deallocateArray(tracked);
	// Destruction runs backwards: object 2 logs -3, then 1 logs -2 and 0 logs -1.
	EXPECT_EQ((std::vector<int>{0, 1, 2, -3, -2, -1}), Tracked::events);

	// beyond the pools: the general-purpose allocator, same layout
	double* big = allocateArray<double>(10000);
	ASSERT_NE(nullptr, big);
	EXPECT_EQ(10000u, getArrayCount(big));
	EXPECT_EQ(0.0, big[9999]);
	deallocateArray(big);

	// At 8 bytes each, SIZE_MAX / 4 elements need about twice SIZE_MAX bytes, so the request must
	// fail rather than wrap to a small size.
	EXPECT_EQ(nullptr, allocateArray<std::uint64_t>(SIZE_MAX / 4));
}

TEST(AllocatorTest, TwoThreadsShareThePools)
{
	const std::vector<std::size_t> before = cellsInUse();
	auto churn = [](unsigned int seed) {
		std::vector<void*> held;
		for(int i = 0; i < 20000; ++i)
		{
			seed = seed * 1103515245u + 12345u;
			// Sizes run from 0 to 299, which with the header spreads over slots 3 to 9. The shift
			// skips the low bits, which repeat quickly in this kind of generator.
			held.push_back(allocate((seed >> 16) % 300));
			if(held.size() > 50)
			{
				for(void* p : held)
					deallocate(p);
				held.clear();
			}
		}
		for(void* p : held)
			deallocate(p);
	};
	std::thread other(churn, 7u);
	churn(11u);
	other.join();
	// Compared only after the join, when both threads have returned everything; a lost update to a
	// pool's count would remain visible here.
	EXPECT_EQ(before, cellsInUse());
}
