#pragma once

#include "realtime/common/src/JString.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"

namespace Realtime
{
	namespace Common
	{
		// Shorthands for the values the client builds most often.
		KeyObject<JString> makeKeyFromWide(const wchar_t* text);
		// the narrow text is read as UTF-8
		ValueObject<JString> makeKeyFromNarrow(const char* text);
		// a one-dimensional byte array
		ValueObject<const nByte*> makeByteArrayValue(const nByte* data, short size);
		Object copyObject(const Object& value);
	}
}
