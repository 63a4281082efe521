#pragma once

#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/ObjectTypeTraits.h"

#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		// What ValueObject and KeyObject share: an Object held to the values of
		// T's type code. Each of the two adds its own typed assignments.
		template<typename T>
		class TypedObject : public Object
		{
		public:
			typedef ObjectTypeTraits<T> Traits;

			TypedObject(const T& value) requires (!std::is_pointer_v<T>)
				: Object(&value, Traits::code, 0, true)
			{
			}

			// a one-dimensional array of size elements
			TypedObject(T data, short size) requires std::is_pointer_v<T>
				: Object(data, Traits::code, 0, size, true)
			{
			}

			// a copy when the type code and the dimensions match, else null
			TypedObject(const Object& other)
				: Object()
			{
				if(other.getType() == Traits::code && other.getDimensions() == Traits::dimensions)
					Object::assign(other);
			}

			TypedObject(const TypedObject& other)
				: Object(other)
			{
			}

			// the held value, or T's default when this holds none
			T getDataCopy(void) const requires (!std::is_pointer_v<T>)
			{
				const void* data = getData();
				return getType() == Traits::code && getDimensions() == 0 && data ? *static_cast<const T*>(data) : T();
			}

			// the held value, or null
			const T* getDataAddress(void) const
			{
				return getType() == Traits::code ? static_cast<const T*>(Object::getDataAddress()) : nullptr;
			}

			// deep copy of an array of numbers of any dimensions, made of counted
			// arrays that the caller owns (release each level with deallocateArray)
			void* copyArrayData(void) const requires std::is_pointer_v<T>
			{
				return copyNumberArray(getData(), getType(), getDimensions(), getSizes(), 0);
			}
		protected:
			// copies when the type code matches (dimensions are not compared);
			// otherwise the value stays as it is
			void assignSameType(const Object& other)
			{
				if(other.getType() == Traits::code)
					Object::assign(other);
			}
		private:
			static void* copyNumberArray(const void* source, nByte type, unsigned int dimensions, const short* sizes, unsigned int level)
			{
				if(!source || !dimensions || !TypeCode::isPlain(type))
					return nullptr;
				const std::size_t n = static_cast<std::size_t>(sizes[level]);
				if(level + 1 < dimensions)
				{
					void** copy = MemoryManagement::allocateArray<void*>(n);
					if(copy)
						for(std::size_t i = 0; i < n; ++i)
							copy[i] = copyNumberArray(static_cast<void* const*>(source)[i], type, dimensions, sizes, level + 1);
					return copy;
				}
				switch(type)
				{
				case TypeCode::BYTE: return copyElements<nByte>(source, n);
				case TypeCode::BOOLEAN: return copyElements<bool>(source, n);
				case TypeCode::SHORT: return copyElements<short>(source, n);
				case TypeCode::INTEGER: case TypeCode::FLOAT: return copyElements<std::int32_t>(source, n);
				default: return copyElements<std::int64_t>(source, n);
				}
			}

			template<typename E>
			static E* copyElements(const void* source, std::size_t n)
			{
				E* copy = MemoryManagement::allocateArray<E>(n);
				if(copy && n)
					std::memcpy(copy, source, n * sizeof(E));
				return copy;
			}
		};
	}
}
