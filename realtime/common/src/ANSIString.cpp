/*
 * Keeps text as single bytes and converts it to and from the wide form of JString. The
 * constructors measure their input, then copy bytes as they are or encode wide characters, and the
 * result goes into the buffer that the base class releases. When an allocation fails the length
 * becomes 0, so that length and buffer agree and the text reads as empty.
 */
#include "realtime/common/src/ANSIString.h"

#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/TextConversion.h"

#include <cstring>
#include <cwchar>

namespace Realtime
{
	namespace Common
	{
		ANSIString::ANSIString(const char* text)
		{
			mLength = text ? static_cast<unsigned int>(std::strlen(text)) : 0;
			setBytes(text, mLength);
			// setBytes returns nothing, so a null buffer is the only sign that its allocation
			// failed.
			if(!mpBuffer)
				mLength = 0;
		}

		ANSIString::ANSIString(const wchar_t* text)
		{
			setWide(text, text ? static_cast<unsigned int>(std::wcslen(text)) : 0);
		}

		ANSIString::ANSIString(const JString& text)
		{
			setWide(text.cstr(), text.length());
		}

		// The base constructor has already set the buffer to null, which the assignment needs
		// because it releases the old buffer.
		ANSIString::ANSIString(const ANSIString& other)
			: BaseCharString()
		{
			*this = other;
		}

		ANSIString& ANSIString::operator=(const ANSIString& other)
		{
			if(this != &other)
			{
				setBytes(other.bytes(), other.mLength);
				mLength = mpBuffer ? other.mLength : 0;
			}
			return *this;
		}

		void ANSIString::setWide(const wchar_t* text, unsigned int length)
		{
			// With no output buffer this pass only counts; the second pass writes.
			const std::size_t count = TextConversion::encodeAscii(text, length, nullptr);
			char* buffer = MemoryManagement::allocateArray<char>(count + 1);
			if(buffer)
				TextConversion::encodeAscii(text, length, buffer);
			MemoryManagement::deallocateArray(mpBuffer);
			mpBuffer = buffer;
			mLength = buffer ? static_cast<unsigned int>(count) : 0;
		}

		const char* ANSIString::cstr(void) const
		{
			return bytes();
		}

		JString ANSIString::asJString(void) const
		{
			return toJString();
		}

		JString ANSIString::toJString(void) const
		{
			// The same two passes in the other direction: measure, allocate one more for the
			// terminator, decode.
			const long count = TextConversion::decodeAscii(bytes(), mLength, nullptr);
			if(count <= 0)
				return JString();
			wchar_t* wide = MemoryManagement::allocateArray<wchar_t>(static_cast<std::size_t>(count) + 1);
			if(!wide)
				return JString();
			TextConversion::decodeAscii(bytes(), mLength, wide);
			const JString result(wide);
			MemoryManagement::deallocateArray(wide);
			return result;
		}

		unsigned int ANSIString::size(void) const
		{
			return mLength;
		}

		unsigned int ANSIString::length(void) const
		{
			return mLength;
		}
	}
}
