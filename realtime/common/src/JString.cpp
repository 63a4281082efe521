/*
 * Holds text as an owned wide-character buffer with a separate length and capacity, and converts
 * to and from UTF-8, numbers and booleans. Assignments end in assignText, which swaps in a newly
 * filled buffer; appends end in operator+=(const JString&), which reuses the buffer when the
 * result fits. Number overloads first build a temporary through the local text functions. A failed
 * allocation leaves a null buffer with length 0 after an assignment, but the old text after an
 * append, so methods check the length before they touch the buffer.
 */
#include "realtime/common/src/JString.h"

#include "realtime/common/src/ANSIString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/TextConversion.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace Realtime
{
	namespace Common
	{
		using MemoryManagement::allocateArray;
		using MemoryManagement::deallocateArray;

		namespace
		{
			unsigned int wideLength(const wchar_t* text)
			{
				return text ? static_cast<unsigned int>(std::wcslen(text)) : 0;
			}

			// The number's text, formatted into a temporary of the given size
			// (terminator included). Float texts that do not fit are kept whole.
			template<typename T>
			JString numberText(const wchar_t* format, T number, std::size_t size)
			{
				// Large enough for the retry below: the longest finite double under %f has a sign,
				// 309 digits, a point and 6 decimals, 317 characters in all.
				wchar_t buffer[400];
				int written = std::swprintf(buffer, size, format, number);
				// swprintf returns a negative value when the text does not fit the given size. The
				// largest float needs 46 characters, more than its 30, so it is formatted again
				// with the whole buffer.
				if(written < 0)
					written = std::swprintf(buffer, sizeof buffer / sizeof *buffer, format, number);
				if(written < 0)
					buffer[0] = 0;
				return JString(buffer);
			}

			// The integer sizes are the longest text plus the terminator: "255" needs 4, "-32768"
			// needs 7, "-2147483648" needs 12, and the lowest long long needs 21.
			JString text(unsigned char n) { return numberText(L"%hhu", n, 4); }
			JString text(short n) { return numberText(L"%hd", n, 7); }
			JString text(int n) { return numberText(L"%d", n, 12); }
			JString text(unsigned int n) { return numberText(L"%u", n, 11); }
			JString text(long long n) { return numberText(L"%lld", n, 21); }
			JString text(float n) { return numberText(L"%f", static_cast<double>(n), 30); }
			JString text(double n) { return numberText(L"%f", n, 60); }
			JString text(bool b) { return JString(b ? L"true" : L"false"); }
		}

		// Capacity counts characters without the terminator, hence the extra slot. A negative
		// capacity is taken as 0.
		JString::JString(int capacity)
			: mpBuffer(nullptr)
			, mCapacity(capacity > 0 ? static_cast<unsigned int>(capacity) : 0)
			, mLength(0)
		{
			mpBuffer = allocateArray<wchar_t>(static_cast<std::size_t>(mCapacity) + 1);
			if(!mpBuffer)
				mCapacity = 0;
		}

		JString::JString(const wchar_t* text)
			: mpBuffer(nullptr)
			, mCapacity(0)
			, mLength(0)
		{
			assignText(text, wideLength(text));
		}

		// The members must be set before the assignment in the body, because assignText releases
		// whatever mpBuffer holds.
		JString::JString(const char* text)
			: mpBuffer(nullptr)
			, mCapacity(0)
			, mLength(0)
		{
			*this = text;
		}

		JString::JString(const JString& other)
			: mpBuffer(nullptr)
			, mCapacity(0)
			, mLength(0)
		{
			assignText(other.mpBuffer, other.mLength);
		}

		JString::~JString(void)
		{
			deallocateArray(mpBuffer);
		}

		// Replaces the whole content. The terminator is not written here, so the class depends on
		// allocateArray handing out zeroed characters.
		void JString::assignText(const wchar_t* text, unsigned int length)
		{
			wchar_t* buffer = allocateArray<wchar_t>(static_cast<std::size_t>(length) + 1);
			if(buffer && length)
				std::wmemcpy(buffer, text, length);
			// The old buffer is released only after the copy, so text may point into this string's
			// own buffer, as in s = s.cstr().
			deallocateArray(mpBuffer);
			mpBuffer = buffer;
			mCapacity = buffer ? length : 0;
			mLength = buffer ? length : 0;
		}

		JString& JString::operator=(const JString& other)
		{
			if(this != &other)
				assignText(other.mpBuffer, other.mLength);
			return *this;
		}

		JString& JString::operator=(const wchar_t* text)
		{
			assignText(text, wideLength(text));
			return *this;
		}

		JString& JString::operator=(const char* narrow)
		{
			const std::size_t count = narrow ? std::strlen(narrow) : 0;
			// The first decoding pass has no output and only yields the character count; the
			// second one fills a buffer of that size. A count of zero or below, as for null or
			// empty text, gives the empty string.
			const long decoded = TextConversion::decodeUtf8(narrow, count, nullptr);
			if(decoded <= 0)
			{
				assignText(nullptr, 0);
				return *this;
			}
			wchar_t* wide = allocateArray<wchar_t>(static_cast<std::size_t>(decoded) + 1);
			if(wide)
				TextConversion::decodeUtf8(narrow, count, wide);
			assignText(wide, wide ? static_cast<unsigned int>(decoded) : 0);
			deallocateArray(wide);
			return *this;
		}

		JString& JString::operator=(unsigned char number) { return *this = text(number); }
		JString& JString::operator=(short number) { return *this = text(number); }
		JString& JString::operator=(int number) { return *this = text(number); }
		JString& JString::operator=(unsigned int number) { return *this = text(number); }
		// There is no text overload for long, and passing one directly would be ambiguous between
		// the others, so it is widened to long long.
		JString& JString::operator=(long number) { return *this = text(static_cast<long long>(number)); }
		JString& JString::operator=(long long number) { return *this = text(number); }
		JString& JString::operator=(float number) { return *this = text(number); }
		JString& JString::operator=(double number) { return *this = text(number); }
		JString& JString::operator=(bool value) { return *this = text(value); }

		// Appends in place when the capacity suffices, otherwise moves to a buffer of exactly the
		// new length. If that cannot be allocated, the string stays as it was.
		JString& JString::operator+=(const JString& other)
		{
			// Read before mLength changes, since other may be this same string.
			const unsigned int otherLength = other.mLength;
			if(!otherLength)
				return *this;
			const bool self = &other == this;
			const unsigned int newLength = mLength + otherLength;
			if(mCapacity < newLength)
			{
				wchar_t* buffer = allocateArray<wchar_t>(static_cast<std::size_t>(newLength) + 1);
				if(!buffer)
					return *this;
				if(mLength)
					std::wmemcpy(buffer, mpBuffer, mLength);
				deallocateArray(mpBuffer);
				mpBuffer = buffer;
				mCapacity = newLength;
			}
			// In a self-append the source is the current mpBuffer, which by now may be the new
			// one. "ab" becomes "abab": two characters are copied from offset 0 to offset 2.
			std::wmemmove(mpBuffer + mLength, self ? mpBuffer : other.mpBuffer, otherLength);
			mLength = newLength;
			mpBuffer[mLength] = 0;
			return *this;
		}

		JString& JString::operator+=(const wchar_t* text) { return *this += JString(text); }
		JString& JString::operator+=(const char* text) { return *this += JString(text); }
		JString& JString::operator+=(unsigned char number) { return *this += text(number); }
		JString& JString::operator+=(short number) { return *this += text(number); }
		JString& JString::operator+=(int number) { return *this += text(number); }
		JString& JString::operator+=(unsigned int number) { return *this += text(number); }
		JString& JString::operator+=(long number) { return *this += text(static_cast<long long>(number)); }
		JString& JString::operator+=(long long number) { return *this += text(number); }
		JString& JString::operator+=(float number) { return *this += text(number); }
		JString& JString::operator+=(double number) { return *this += text(number); }
		JString& JString::operator+=(bool value) { return *this += text(value); }

		bool JString::operator==(const JString& other) const
		{
			// Two empty strings are equal without comparing memory, as either buffer may be null.
			return mLength == other.mLength && (!mLength || !std::wmemcmp(mpBuffer, other.mpBuffer, mLength));
		}

		bool JString::operator!=(const JString& other) const
		{
			return !(*this == other);
		}

		const wchar_t* JString::cstr(void) const
		{
			return mpBuffer ? mpBuffer : L"";
		}

		unsigned int JString::length(void) const
		{
			return mLength;
		}

		unsigned int JString::capacity(void) const
		{
			return mCapacity;
		}

		wchar_t JString::charAt(unsigned int index) const
		{
			return index < mLength ? mpBuffer[index] : 0;
		}

		wchar_t JString::operator[](unsigned int index) const
		{
			return charAt(index);
		}

		JString JString::substring(unsigned int start, unsigned int end) const
		{
			// substring(4, 1) reads the same range as substring(1, 4), the characters at 1, 2 and
			// 3.
			if(end < start)
			{
				const unsigned int swap = start;
				start = end;
				end = swap;
			}
			JString result;
			if(end <= mLength)
				result.assignText(mpBuffer + start, end - start);
			return result;
		}

		JString JString::substring(unsigned int start) const
		{
			// A start past the length also gives the empty string: with length 5, substring(7)
			// becomes the range 5 to 7 after the swap, and its end is out of bounds.
			return substring(start, mLength);
		}

		int JString::indexOf(wchar_t character, unsigned int start) const
		{
			for(unsigned int i = start; i < mLength; ++i)
				if(mpBuffer[i] == character)
					return static_cast<int>(i);
			return -1;
		}

		int JString::indexOf(char character, unsigned int start) const
		{
			// Going through unsigned char keeps characters above 127 positive. Where char is
			// signed, byte 0xE9 would otherwise become a negative number and never match character
			// 233.
			return indexOf(static_cast<wchar_t>(static_cast<unsigned char>(character)), start);
		}

		int JString::indexOf(const JString& text, unsigned int start) const
		{
			// A start at or past the length finds nothing, not even an empty text. With a valid
			// start, an empty text is found right there.
			if(start >= mLength || text.mLength > mLength)
				return -1;
			for(unsigned int i = start; i + text.mLength <= mLength; ++i)
				if(!text.mLength || !std::wmemcmp(mpBuffer + i, text.mpBuffer, text.mLength))
					return static_cast<int>(i);
			return -1;
		}

		int JString::lastIndexOf(wchar_t character) const
		{
			// For an empty string the index becomes -1, which the overload below answers with -1.
			return lastIndexOf(character, static_cast<int>(mLength) - 1);
		}

		int JString::lastIndexOf(wchar_t character, int index) const
		{
			if(index < 0 || static_cast<unsigned int>(index) >= mLength)
				return -1;
			for(int i = index; i >= 0; --i)
				if(mpBuffer[i] == character)
					return i;
			return -1;
		}

		int JString::lastIndexOf(char character) const
		{
			return lastIndexOf(static_cast<wchar_t>(static_cast<unsigned char>(character)));
		}

		int JString::lastIndexOf(char character, int index) const
		{
			return lastIndexOf(static_cast<wchar_t>(static_cast<unsigned char>(character)), index);
		}

		// Works in two passes over the unchanged source: the first counts the matches to size the
		// result, the second copies the pieces. Inserted text is therefore not searched again.
		JString JString::replace(const JString& what, const JString& with) const
		{
			// an empty pattern would match everywhere without advancing
			if(!what.mLength)
				return *this;
			unsigned int occurrences = 0;
			for(int at = indexOf(what); at >= 0; at = indexOf(what, static_cast<unsigned int>(at) + what.mLength))
				++occurrences;
			if(!occurrences)
				return *this;
			// Sized for the final text, so the appends below need no new buffer. Replacing "-" by
			// "::" in "a-b-c" gives 5 - 2 * 1 + 2 * 2 = 7.
			JString result(static_cast<int>(mLength - occurrences * what.mLength + occurrences * with.mLength));
			unsigned int from = 0;
			for(int at = indexOf(what); at >= 0; at = indexOf(what, from))
			{
				result += substring(from, static_cast<unsigned int>(at));
				result += with;
				from = static_cast<unsigned int>(at) + what.mLength;
			}
			// The tail after the last match; it is empty when the match ends the string.
			result += substring(from);
			return result;
		}

		// Skips leading white space, takes one optional sign and stops at the first character that
		// is not a digit. Text without digits gives 0.
		int JString::toInt(void) const
		{
			const ANSIString ascii(*this);
			const char* p = ascii.cstr();
			while(*p == ' ' || (*p >= '\t' && *p <= '\r'))
				++p;
			bool negative = false;
			if(*p == '+' || *p == '-')
				negative = *p++ == '-';
			long long value = 0;
			for(; *p >= '0' && *p <= '9'; ++p)
			{
				value = value * 10 + (*p - '0');
				// Capping at 2147483648, one above INT_MAX, keeps long inputs from overflowing and
				// still lets "-2147483648" through exactly. The positive case is brought down to
				// INT_MAX at the end.
				if(value > static_cast<long long>(INT_MAX) + 1)
					value = static_cast<long long>(INT_MAX) + 1;
			}
			if(negative)
				value = -value;
			return value > INT_MAX ? INT_MAX : static_cast<int>(value);
		}

		JString& JString::appendText(JString& out, bool) const
		{
			// Appending to itself needs a copy, as the opening quote would otherwise become part
			// of the text being quoted. The string ab turns into ab"ab".
			if(&out == this)
			{
				const JString copy(*this);
				return copy.appendText(out);
			}
			out += L"\"";
			out += *this;
			out += L"\"";
			return out;
		}

		JString operator+(const JString& left, const JString& right)
		{
			JString result(left);
			result += right;
			return result;
		}

		JString operator+(const JString& left, const char* right)
		{
			return left + JString(right);
		}

		JString operator+(const JString& left, const wchar_t* right)
		{
			return left + JString(right);
		}
	}
}
