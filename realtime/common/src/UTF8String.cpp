/*
 * Keeps text as UTF-8 bytes together with a count of its characters, and converts it to and from
 * JString. The constructors and the assignment fill the inherited buffer and set mLength to match
 * it. No byte count is stored: size() finds it by walking mLength characters from the start, so
 * buffer and mLength must change together.
 */
#include "realtime/common/src/UTF8String.h"

#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/TextConversion.h"

#include <cstring>

namespace Realtime
{
	namespace Common
	{
		namespace
		{
			// Walks up to `characters` characters by their lead bytes, never past count bytes.
			unsigned int walk(const char* bytes, unsigned int count, unsigned int characters, unsigned int& walked)
			{
				unsigned int at = 0;
				walked = 0;
				while(walked < characters && at < count)
				{
					const std::size_t step = TextConversion::utf8SequenceLength(static_cast<unsigned char>(bytes[at]));
					// A sequence cut off by the end stops at count: with 2 bytes left and a step
					// of 4, the walk ends there and still counts one character.
					at = step > count - at ? count : at + static_cast<unsigned int>(step);
					++walked;
				}
				return at;
			}
		}

		UTF8String::UTF8String(const char* text)
		{
			const unsigned int count = text ? static_cast<unsigned int>(std::strlen(text)) : 0;
			setBytes(text, count);
			walk(bytes(), count, count, mLength);
		}

		UTF8String::UTF8String(const JString& text)
		{
			std::size_t converted = 0;
			// The first pass has no buffer and only measures; the second writes. The extra byte
			// leaves room for a terminator.
			const std::size_t count = TextConversion::encodeUtf8(text.cstr(), text.length(), nullptr, converted);
			char* buffer = MemoryManagement::allocateArray<char>(count + 1);
			if(buffer)
			{
				TextConversion::encodeUtf8(text.cstr(), text.length(), buffer, converted);
				MemoryManagement::deallocateArray(mpBuffer);
				mpBuffer = buffer;
				mLength = static_cast<unsigned int>(converted);
			}
		}

		UTF8String::UTF8String(const UTF8String& other)
			: BaseCharString()
		{
			*this = other;
		}

		UTF8String& UTF8String::operator=(const UTF8String& other)
		{
			if(this != &other)
			{
				setBytes(other.bytes(), other.size());
				mLength = mpBuffer ? other.mLength : 0;
			}
			return *this;
		}

		const char* UTF8String::cstr(void) const
		{
			return bytes();
		}

		JString UTF8String::asJString(void) const
		{
			return toJString();
		}

		JString UTF8String::toJString(void) const
		{
			return JString(bytes());
		}

		unsigned int UTF8String::size(void) const
		{
			unsigned int walked;
			return walk(bytes(), static_cast<unsigned int>(std::strlen(bytes())), mLength, walked);
		}

		unsigned int UTF8String::length(void) const
		{
			return mLength;
		}
	}
}
