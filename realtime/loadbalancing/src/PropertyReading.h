#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"

namespace Realtime::LoadBalancing::Internal
{
	// The value of a byte key as T; a missing key leaves the target alone, a
	// value of another type reads as T's default.
	template<typename T>
	void readByteKey(const Common::Hashtable& table, Common::nByte key, T& target)
	{
		if(const Common::Object* value = table.getValue(Common::KeyObject<Common::nByte>(key)))
			target = Common::ValueObject<T>(*value).getDataCopy();
	}
}
