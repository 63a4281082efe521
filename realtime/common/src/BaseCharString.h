#pragma once

#include "realtime/common/src/Base.h"

namespace Realtime
{
	namespace Common
	{
		class JString;

		// Byte strings at the client's edges: zero-terminated bytes in a counted
		// array; what the length counts depends on the subclass.
		class BaseCharString : public Base
		{
		public:
			~BaseCharString(void) override;

			// appends the toJString text
			JString& appendText(JString& out, bool withTypes = false) const override;
			virtual const char* cstr(void) const = 0;
			virtual JString asJString(void) const = 0;
			virtual JString toJString(void) const = 0;
			// bytes, terminator excluded
			virtual unsigned int size(void) const = 0;
		protected:
			BaseCharString(void);
			// takes a copy of count bytes and adds the terminator
			void setBytes(const char* bytes, unsigned int count);
			const char* bytes(void) const;

			char* mpBuffer;
			unsigned int mLength;
		};
	}
}
