/*
 * Declares a UTF-8 string that reports bytes through size() and characters through length(): a
 * single two-byte character gives 2 for the first and 1 for the second.
 */
#pragma once

#include "realtime/common/src/BaseCharString.h"

namespace Realtime
{
	namespace Common
	{
		// UTF-8 bytes; the length counts characters.
		class UTF8String : public BaseCharString
		{
		public:
			UTF8String(const char* text = "");
			UTF8String(const JString& text);
			UTF8String(const UTF8String& other);
			UTF8String& operator=(const UTF8String& other);

			const char* cstr(void) const override;
			JString asJString(void) const override;
			JString toJString(void) const override;
			unsigned int size(void) const override;
			unsigned int length(void) const;
		};
	}
}
