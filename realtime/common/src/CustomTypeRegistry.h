#pragma once

#include "realtime/common/src/TypeCode.h"

namespace Realtime
{
	namespace Common
	{
		class CustomTypeBase;
		class CustomTypeHandler;

		// Table of 256 handlers indexed by custom type code, all empty unless set.
		// Every operation checks the code first; an unregistered code is reported
		// and yields null, 0 or false.
		class CustomTypeRegistry
		{
		public:
			// handler is not owned; null removes the entry
			static void setHandler(nByte customType, CustomTypeHandler* handler);
			static CustomTypeHandler* getHandler(nByte customType);

			static bool checkType(nByte customType);
			static bool copy(nByte customType, const CustomTypeBase* source, CustomTypeBase* target);
			static bool deserialize(nByte customType, const nByte* bytes, short count, CustomTypeBase* target);
			static short serialize(nByte customType, const CustomTypeBase* source, nByte* buffer);
			static void* createArray(nByte customType, short count);
			static bool destroyArray(nByte customType, void* array);
			static unsigned int elementSize(nByte customType);
			// element i of one of the handler's arrays
			static CustomTypeBase* element(nByte customType, void* array, unsigned int index);
			static const CustomTypeBase* element(nByte customType, const void* array, unsigned int index);
		};
	}
}
