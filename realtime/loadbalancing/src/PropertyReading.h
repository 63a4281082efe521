#pragma once

#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/RoomPlayerFunctions.h"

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

	// The custom entries of an update replace those of equal keys; a null
	// value in it deletes the property.
	inline void mergeCustomProperties(Common::Hashtable& target, const Common::Hashtable& update)
	{
		target.putAll(keepCustomProperties(update));
		target = dropNullValues(target);
	}
}
