#pragma once

#include "realtime/common/src/TypeCode.h"

namespace Realtime
{
	namespace Common
	{
		class CustomTypeBase;

		// What the client needs to hold, copy and encode values of one custom
		// type. Arrays are the handler's own; their elements lie elementSize
		// bytes apart and each is a CustomTypeBase.
		class CustomTypeHandler
		{
		public:
			virtual ~CustomTypeHandler(void) {}
			virtual void copy(const CustomTypeBase* source, CustomTypeBase* target) const = 0;
			virtual void deserialize(const nByte* bytes, short count, CustomTypeBase* target) const = 0;
			// serialised size; with no buffer it only measures
			virtual short serialize(const CustomTypeBase* source, nByte* buffer) const = 0;
			virtual void* createArray(short count, nByte customType) const = 0;
			virtual void destroyArray(void* array, nByte customType) const = 0;
			virtual unsigned int elementSize(nByte customType) const = 0;
		};
	}
}
