#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Realtime
{
	namespace Common
	{
		namespace MemoryManagement
		{
			// Every allocation carries one 64-bit word with its requested size in
			// front of it; requests up to 32760 bytes are served by the pools.
			const std::size_t ALLOCATION_HEADER_SIZE = 8;
			// Counted arrays hold their element count in one more 64-bit word.
			const std::size_t ARRAY_HEADER_SIZE = 8;

			void* allocate(std::size_t size);
			void deallocate(void* p);

			// Element count of a counted array made by allocateArray.
			inline std::size_t getArrayCount(const void* elements)
			{
				std::uint64_t count;
				std::memcpy(&count, static_cast<const unsigned char*>(elements) - ARRAY_HEADER_SIZE, sizeof count);
				return static_cast<std::size_t>(count);
			}

			// n elements, plain values zero-filled, class types default-constructed
			// in index order. Null when memory runs out.
			template<typename T>
			T* allocateArray(std::size_t n)
			{
				static_assert(alignof(T) <= 8, "counted arrays align their elements to 8 bytes");
				if(n > (SIZE_MAX - ARRAY_HEADER_SIZE - ALLOCATION_HEADER_SIZE) / sizeof(T))
					return nullptr;
				unsigned char* block = static_cast<unsigned char*>(allocate(n * sizeof(T) + ARRAY_HEADER_SIZE));
				if(!block)
					return nullptr;
				const std::uint64_t count = n;
				std::memcpy(block, &count, sizeof count);
				T* elements = reinterpret_cast<T*>(block + ARRAY_HEADER_SIZE);
				if constexpr(std::is_trivially_default_constructible_v<T>)
					std::memset(static_cast<void*>(elements), 0, n * sizeof(T));
				else
					for(std::size_t i = 0; i < n; ++i)
						::new(static_cast<void*>(elements + i)) T();
				return elements;
			}

			// Destroys from the last element to the first, then releases.
			template<typename T>
			void deallocateArray(T* elements)
			{
				if(!elements)
					return;
				if constexpr(!std::is_trivially_destructible_v<T>)
					for(std::size_t i = getArrayCount(elements); i-- > 0;)
						elements[i].~T();
				deallocate(reinterpret_cast<unsigned char*>(const_cast<std::remove_cv_t<T>*>(elements)) - ARRAY_HEADER_SIZE);
			}

			// A single object of the client's classes, constructed in place in
			// memory from allocate.
			template<typename T, typename... Args>
			T* newObject(Args&&... args)
			{
				void* p = allocate(sizeof(T));
				return p ? ::new(p) T(std::forward<Args>(args)...) : nullptr;
			}

			template<typename T>
			void deleteObject(T* p)
			{
				if(!p)
					return;
				p->~T();
				deallocate(const_cast<std::remove_cv_t<T>*>(p));
			}
		}
	}
}
