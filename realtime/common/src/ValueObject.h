#pragma once

#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/ObjectTypeTraits.h"

#include <type_traits>

namespace Realtime
{
	namespace Common
	{
		// An Object that only ever takes values of T's type code: the typed way the client builds and reads values.
		template<typename T>
		class ValueObject : public Object
		{
		public:
			typedef ObjectTypeTraits<T> Traits;

			ValueObject(const T& value) requires (!std::is_pointer_v<T>)
				: Object(&value, Traits::code, 0, true)
			{
			}

			// a one-dimensional array of size elements
			ValueObject(T data, short size) requires std::is_pointer_v<T>
				: Object(data, Traits::code, 0, size, true)
			{
			}

			// a copy when the type code and the dimensions match, else null
			ValueObject(const Object& other)
				: Object()
			{
				if(other.getType() == Traits::code && other.getDimensions() == Traits::dimensions)
					Object::assign(other);
			}

			ValueObject(const ValueObject& other)
				: Object(other)
			{
			}

			// copies when the type code matches (dimensions are not compared);
			// otherwise the value stays as it is
			ValueObject& operator=(const Object& other) override
			{
				return assign(other);
			}

			ValueObject& assign(const Object& other) override
			{
				if(other.getType() == Traits::code)
					Object::assign(other);
				return *this;
			}

			virtual ValueObject& operator=(const ValueObject& other)
			{
				return assign(other);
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
