#pragma once

#include <cstddef>

namespace Realtime
{
	namespace Common
	{
		// The client's own conversion between wide text (UTF-32) and bytes. No
		// replacement character is ever produced: decoding rejects malformed input
		// as a whole, encoding stops before the first character the target cannot hold.
		namespace TextConversion
		{
			// Wide characters that count UTF-8 bytes decode to, or -1 when the bytes
			// are not well-formed UTF-8 (overlong forms, surrogates, values above
			// U+10FFFF and cut sequences are refused). out needs room for count
			// characters; no terminator is written. out may be null to measure.
			long decodeUtf8(const char* bytes, std::size_t count, wchar_t* out);

			// UTF-8 bytes of the first `length` characters of text, stopping before the
			// first character that is no Unicode scalar value. convertedCharacters
			// receives how many characters were encoded. out may be null to measure.
			std::size_t encodeUtf8(const wchar_t* text, std::size_t length, char* out, std::size_t& convertedCharacters);

			// ASCII: decoding refuses any byte above 0x7F (-1); encoding stops before
			// the first character above 0x7F and returns the bytes written.
			long decodeAscii(const char* bytes, std::size_t count, wchar_t* out);
			std::size_t encodeAscii(const wchar_t* text, std::size_t length, char* out);

			// Bytes one UTF-8 character takes, judged by its first byte: 1, 2, 3 or
			// 4; a byte that cannot start a character counts as a character of its own.
			std::size_t utf8SequenceLength(unsigned char leadByte);
		}
	}
}
