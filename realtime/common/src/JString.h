#pragma once

#include "realtime/common/src/ToString.h"

namespace Realtime
{
	namespace Common
	{
		// The client's text: UTF-32 wide characters, zero-terminated, never
		// containing a zero character. Storage comes from the pool allocator and
		// is sized exactly; there is no spare capacity.
		class JString : public ToString
		{
		public:
			explicit JString(int capacity = 0);
			JString(const wchar_t* text);
			// narrow text is read as UTF-8
			JString(const char* text);
			JString(const JString& other);
			~JString(void) override;

			JString& operator=(const JString& other);
			JString& operator=(const wchar_t* text);
			JString& operator=(const char* text);
			JString& operator=(unsigned char number);
			JString& operator=(short number);
			JString& operator=(int number);
			JString& operator=(unsigned int number);
			JString& operator=(long number);
			JString& operator=(long long number);
			JString& operator=(float number);
			JString& operator=(double number);
			JString& operator=(bool value);

			JString& operator+=(const JString& other);
			JString& operator+=(const wchar_t* text);
			JString& operator+=(const char* text);
			JString& operator+=(unsigned char number);
			JString& operator+=(short number);
			JString& operator+=(int number);
			JString& operator+=(unsigned int number);
			JString& operator+=(long number);
			JString& operator+=(long long number);
			JString& operator+=(float number);
			JString& operator+=(double number);
			JString& operator+=(bool value);

			bool operator==(const JString& other) const;
			bool operator!=(const JString& other) const;

			const wchar_t* cstr(void) const;
			unsigned int length(void) const;
			unsigned int capacity(void) const;

			// 0 for an index at or past the length
			wchar_t charAt(unsigned int index) const;
			wchar_t operator[](unsigned int index) const;

			// end below start swaps them; end past the length gives the empty string
			JString substring(unsigned int start, unsigned int end) const;
			JString substring(unsigned int start) const;

			int indexOf(wchar_t character, unsigned int start = 0) const;
			int indexOf(char character, unsigned int start = 0) const;
			int indexOf(const JString& text, unsigned int start = 0) const;
			int lastIndexOf(wchar_t character) const;
			int lastIndexOf(wchar_t character, int index) const;
			int lastIndexOf(char character) const;
			int lastIndexOf(char character, int index) const;

			// every occurrence, left to right, without overlap
			JString replace(const JString& what, const JString& with) const;
			// decimal integer as atoi reads it; clamped to the int range
			int toInt(void) const;

			// the text between double-quote characters
			JString& appendText(JString& out, bool withTypes = false) const override;
		private:
			void assignText(const wchar_t* text, unsigned int length);

			wchar_t* mpBuffer;
			unsigned int mCapacity;
			unsigned int mLength;
		};

		JString operator+(const JString& left, const JString& right);
		JString operator+(const JString& left, const char* right);
		JString operator+(const JString& left, const wchar_t* right);
	}
}
