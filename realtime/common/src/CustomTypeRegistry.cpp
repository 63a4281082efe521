/*
 * Routes work on custom values to the handler stored under their type code. The handlers sit in
 * one table for the whole process, with atomic slots, so a single store or load is indivisible.
 * Operations that need a handler go through checkType, which logs a missing one, and the caller
 * then gets a failure value.
 */
#include "realtime/common/src/CustomTypeRegistry.h"

#include "realtime/common/src/CustomTypeBase.h"
#include "realtime/common/src/CustomTypeHandler.h"
#include "realtime/common/src/Logger.h"

#include <atomic>

namespace Realtime
{
	namespace Common
	{
		namespace
		{
			// Static storage starts out as null pointers, so a code has no handler until
			// setHandler stores one.
			std::atomic<CustomTypeHandler*> handlers[256];
		}

		void CustomTypeRegistry::setHandler(nByte customType, CustomTypeHandler* handler)
		{
			handlers[customType].store(handler);
		}

		CustomTypeHandler* CustomTypeRegistry::getHandler(nByte customType)
		{
			return handlers[customType].load();
		}

		bool CustomTypeRegistry::checkType(nByte customType)
		{
			if(getHandler(customType))
				return true;
			commonLogger().log(LogLevel::Error, "common/src/CustomTypeBase", "checkType", true, 172, L"Custom type %d is not registered!!!", static_cast<int>(customType));
			return false;
		}

		bool CustomTypeRegistry::copy(nByte customType, const CustomTypeBase* source, CustomTypeBase* target)
		{
			if(!checkType(customType))
				return false;
			getHandler(customType)->copy(source, target);
			return true;
		}

		bool CustomTypeRegistry::deserialize(nByte customType, const nByte* bytes, short count, CustomTypeBase* target)
		{
			if(!checkType(customType))
				return false;
			getHandler(customType)->deserialize(bytes, count, target);
			return true;
		}

		// A result of 0 may also come from the handler itself; only checkType or getHandler tells
		// that apart from an unregistered code.
		short CustomTypeRegistry::serialize(nByte customType, const CustomTypeBase* source, nByte* buffer)
		{
			return checkType(customType) ? getHandler(customType)->serialize(source, buffer) : 0;
		}

		void* CustomTypeRegistry::createArray(nByte customType, short count)
		{
			return checkType(customType) ? getHandler(customType)->createArray(count, customType) : nullptr;
		}

		bool CustomTypeRegistry::destroyArray(nByte customType, void* array)
		{
			if(!checkType(customType))
				return false;
			getHandler(customType)->destroyArray(array, customType);
			return true;
		}

		unsigned int CustomTypeRegistry::elementSize(nByte customType)
		{
			return checkType(customType) ? getHandler(customType)->elementSize(customType) : 0;
		}

		// Steps in bytes, because a handler's elements may be larger than CustomTypeBase: with an
		// element size of 24, index 2 lies 48 bytes in. For an unregistered code the size is 0 and
		// the array's own address comes back.
		CustomTypeBase* CustomTypeRegistry::element(nByte customType, void* array, unsigned int index)
		{
			return reinterpret_cast<CustomTypeBase*>(static_cast<unsigned char*>(array) + static_cast<std::size_t>(index) * elementSize(customType));
		}

		const CustomTypeBase* CustomTypeRegistry::element(nByte customType, const void* array, unsigned int index)
		{
			return reinterpret_cast<const CustomTypeBase*>(static_cast<const unsigned char*>(array) + static_cast<std::size_t>(index) * elementSize(customType));
		}
	}
}
