#pragma once

#include "realtime/common/src/TypedObject.h"

namespace Realtime
{
	namespace Common
	{
		// An Object that only ever takes values of T's type code: the typed way the client builds keys.
		template<typename T>
		class KeyObject : public TypedObject<T>
		{
		public:
			using TypedObject<T>::TypedObject;

			KeyObject(const KeyObject& other)
				: TypedObject<T>(other)
			{
			}

			KeyObject& operator=(const Object& other) override
			{
				return assign(other);
			}

			KeyObject& assign(const Object& other) override
			{
				this->assignSameType(other);
				return *this;
			}

			virtual KeyObject& operator=(const KeyObject& other)
			{
				return assign(other);
			}
		};
	}
}
