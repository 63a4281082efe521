#pragma once

#include "realtime/common/src/TypedObject.h"

namespace Realtime
{
	namespace Common
	{
		// An Object that only ever takes values of T's type code: the typed way the client builds and reads values.
		template<typename T>
		class ValueObject : public TypedObject<T>
		{
		public:
			using TypedObject<T>::TypedObject;

			ValueObject(const ValueObject& other)
				: TypedObject<T>(other)
			{
			}

			ValueObject& operator=(const Object& other) override
			{
				return assign(other);
			}

			ValueObject& assign(const Object& other) override
			{
				this->assignSameType(other);
				return *this;
			}

			virtual ValueObject& operator=(const ValueObject& other)
			{
				return assign(other);
			}
		};
	}
}
