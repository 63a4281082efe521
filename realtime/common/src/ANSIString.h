#pragma once

#include "realtime/common/src/BaseCharString.h"

namespace Realtime
{
	namespace Common
	{
		// ASCII bytes for host names and numbers handed to the system; the length
		// counts bytes.
		class ANSIString : public BaseCharString
		{
		public:
			ANSIString(const char* text = nullptr);
			ANSIString(const wchar_t* text);
			ANSIString(const JString& text);
			ANSIString(const ANSIString& other);
			ANSIString& operator=(const ANSIString& other);

			const char* cstr(void) const override;
			JString asJString(void) const override;
			JString toJString(void) const override;
			unsigned int size(void) const override;
			unsigned int length(void) const;
		private:
			void setWide(const wchar_t* text, unsigned int length);
		};
	}
}
