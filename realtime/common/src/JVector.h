/*
 * Stores elements by value in raw memory, constructing each with placement new when it enters and
 * destroying it when it leaves. Adding and inserting go through grow and reserve once the slots
 * run out, and reserve moves the elements by copying them into a larger block. Failed allocations
 * are not thrown: the operation leaves the element out, so a caller who must know compares
 * getSize. Growth, insertion, removal and assignment make references to elements unreliable.
 */
#pragma once

#include "realtime/common/src/Base.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"

#include <new>
#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		// Growable array: capacity slots from the client's allocator, of which
		// the first size hold constructed elements. A full vector grows by a
		// fixed increment.
		template<typename Etype>
		class JVector : public Base
		{
		public:
			// With the defaults, the 41st element makes the capacity 50 and the 51st makes it 60.
			// An initial capacity of 0 allocates nothing.
			explicit JVector(unsigned int initialCapacity = 40, unsigned int capacityIncrement = 10)
				: mSize(0)
				, mCapacity(0)
				, mIncrement(capacityIncrement)
				, mpData(nullptr)
			{
				reserve(initialCapacity);
			}

			// copies count elements; the capacity is at least the count
			JVector(const Etype* carray, unsigned int elementCount, unsigned int initialCapacity = 40, unsigned int capacityIncrement = 10)
				: JVector(initialCapacity > elementCount ? initialCapacity : elementCount, capacityIncrement)
			{
				// The allocation failed, and the vector stays empty.
				if(mCapacity < elementCount)
					return;
				for(unsigned int i = 0; i < elementCount; ++i)
					::new(static_cast<void*>(mpData + i)) Etype(carray[i]);
				mSize = elementCount;
			}

			// Starts empty so that the assignment has nothing to destroy. Copying a vector without
			// capacity allocates nothing.
			JVector(const JVector& toCopy)
				: mSize(0)
				, mCapacity(0)
				, mIncrement(0)
				, mpData(nullptr)
			{
				*this = toCopy;
			}

			~JVector(void) override
			{
				destroyAll();
				MemoryManagement::deallocate(mpData);
			}

			JVector& operator=(const JVector& toCopy)
			{
				if(this == &toCopy)
					return *this;
				// A vector that holds elements gives up its storage even if it is large enough,
				// and takes the source's capacity. An empty one with enough room keeps its
				// storage.
				if(mSize || mCapacity < toCopy.mCapacity)
				{
					destroyAll();
					MemoryManagement::deallocate(mpData);
					mpData = nullptr;
					mCapacity = 0;
					reserve(toCopy.mCapacity);
					// Without new storage the vector is left empty, its former elements already
					// gone.
					if(mCapacity < toCopy.mSize)
						return *this;
				}
				mIncrement = toCopy.mIncrement;
				for(unsigned int i = 0; i < toCopy.mSize; ++i)
					::new(static_cast<void*>(mpData + i)) Etype(toCopy.mpData[i]);
				mSize = toCopy.mSize;
				return *this;
			}

			void addElement(const Etype& element)
			{
				if(mSize == mCapacity)
				{
					// the element may live in this vector's own storage
					const Etype copy(element);
					// On failure the element is dropped and the size stays the same.
					if(!grow())
						return;
					::new(static_cast<void*>(mpData + mSize)) Etype(copy);
				}
				else
					::new(static_cast<void*>(mpData + mSize)) Etype(element);
				++mSize;
			}

			// index may equal the size (appends)
			void insertElementAt(const Etype& element, unsigned int index)
			{
				if(index > mSize)
				{
					verifyIndex(index);
					return;
				}
				// Copied first, because the element may lie in this vector and would be moved by
				// growing or shifting.
				const Etype copy(element);
				if(mSize == mCapacity && !grow())
					return;
				if(index == mSize)
					::new(static_cast<void*>(mpData + mSize)) Etype(copy);
				else
				{
					::new(static_cast<void*>(mpData + mSize)) Etype(mpData[mSize - 1]);
					// The slot past the end is raw and had to be constructed; the others already
					// hold elements and are assigned, from the back so that none is overwritten
					// too early. Inserting X at 1 in [A, B, C] constructs C in slot 3, then
					// assigns B to slot 2 and X to slot 1.
					for(unsigned int i = mSize - 1; i > index; --i)
						mpData[i] = mpData[i - 1];
					mpData[index] = copy;
				}
				++mSize;
			}

			void removeElementAt(unsigned int index)
			{
				if(!verifyIndex(index))
					return;
				// Closes the gap by assignment, which leaves a surplus last element to destroy.
				// The capacity does not shrink.
				for(unsigned int i = index; i + 1 < mSize; ++i)
					mpData[i] = mpData[i + 1];
				mpData[--mSize].~Etype();
			}

			void removeAllElements(void)
			{
				destroyAll();
			}

			unsigned int getSize(void) const
			{
				return mSize;
			}

			unsigned int getCapacity(void) const
			{
				return mCapacity;
			}

			unsigned int getIncrement(void) const
			{
				return mIncrement;
			}

			// an index out of range is reported and yields a default element
			// that lies outside the vector
			const Etype& operator[](unsigned int index) const
			{
				return verifyIndex(index) ? mpData[index] : outOfRange();
			}

			Etype& operator[](unsigned int index)
			{
				return verifyIndex(index) ? mpData[index] : outOfRange();
			}

			// growth to n slots, only when n exceeds the capacity
			bool reserve(unsigned int n)
			{
				if(n <= mCapacity)
					return true;
				// On failure nothing has been touched yet, and the vector remains usable at its
				// old capacity.
				Etype* storage = static_cast<Etype*>(MemoryManagement::allocate(static_cast<std::size_t>(n) * sizeof(Etype)));
				if(!storage)
					return false;
				for(unsigned int i = 0; i < mSize; ++i)
				{
					::new(static_cast<void*>(storage + i)) Etype(mpData[i]);
					mpData[i].~Etype();
				}
				MemoryManagement::deallocate(mpData);
				mpData = storage;
				mCapacity = n;
				return true;
			}

			bool verifyIndex(unsigned int index) const
			{
				if(index < mSize)
					return true;
				commonLogger().log(LogLevel::Error, "common/src/JVector", "verifyIndex", true, 566, L"JVector: Index Out Of Bounds");
				return false;
			}

			// elements are always written without type texts
			JString& appendText(JString& out, bool = false) const override
			{
				out += L"[";
				for(unsigned int i = 0; i < mSize; ++i)
				{
					if(i)
						out += L", ";
					appendElement(out, mpData[i]);
				}
				return out += L"]";
			}
		private:
			static void appendElement(JString& out, const Etype& element)
			{
				if constexpr(std::is_pointer_v<Etype>)
				{
					if(element)
						element->appendText(out, false);
					else
						out += L"NULL";
				}
				else if constexpr(std::is_base_of_v<ToString, Etype>)
					element.appendText(out, false);
				else if constexpr(std::is_same_v<Etype, unsigned char>)
					out += static_cast<unsigned char>(element);
				else
				{
					static_assert(std::is_arithmetic_v<Etype>, "JVector elements print themselves: derive them from ToString");
					out += element;
				}
			}

			// One dummy per thread and element type, reset on each call so that a value written
			// through an earlier bad index does not show up later. References from two bad
			// accesses on a thread name the same object.
			static Etype& outOfRange(void)
			{
				static thread_local Etype dummy{};
				dummy = Etype();
				return dummy;
			}

			// Keeps the storage for reuse. When the elements are pointers, the objects they point
			// to are not deleted.
			void destroyAll(void)
			{
				for(unsigned int i = 0; i < mSize; ++i)
					mpData[i].~Etype();
				mSize = 0;
			}

			bool grow(void)
			{
				// an increment of 0 would never make room
				return reserve(mCapacity + (mIncrement ? mIncrement : 1));
			}

			unsigned int mSize;
			unsigned int mCapacity;
			unsigned int mIncrement;
			// Null exactly while mCapacity is 0.
			Etype* mpData;
		};
	}
}
