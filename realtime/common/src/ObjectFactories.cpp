/*
 * Builds key, value and byte array objects from plain C++ arguments and hands each back by value;
 * the work is done in the constructors called.
 */
#include "realtime/common/src/ObjectFactories.h"

namespace Realtime
{
	namespace Common
	{
		KeyObject<JString> makeKeyFromWide(const wchar_t* text)
		{
			return KeyObject<JString>(JString(text));
		}

		ValueObject<JString> makeKeyFromNarrow(const char* text)
		{
			return ValueObject<JString>(JString(text));
		}

		ValueObject<const nByte*> makeByteArrayValue(const nByte* data, short size)
		{
			return ValueObject<const nByte*>(data, size);
		}

		Object copyObject(const Object& value)
		{
			return Object(value);
		}
	}
}
