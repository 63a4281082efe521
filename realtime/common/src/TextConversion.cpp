/*
 * Converts between wide characters and UTF-8 or ASCII bytes without keeping any state. Each
 * converter takes an explicit length and may be run with a null output to get the size before the
 * real call. Decoders answer bad input with -1, while encoders return what they managed up to the
 * first character they cannot encode.
 */
#include "realtime/common/src/TextConversion.h"

namespace Realtime
{
	namespace Common
	{
		namespace TextConversion
		{
			std::size_t utf8SequenceLength(unsigned char lead)
			{
				if(lead < 0x80)
					return 1;
				if((lead & 0xE0) == 0xC0)
					return 2;
				if((lead & 0xF0) == 0xE0)
					return 3;
				if((lead & 0xF8) == 0xF0)
					return 4;
				// Continuation bytes and bytes from 0xF8 up land here; 1 rather than 0 keeps a
				// caller that steps by the result moving forward.
				return 1;
			}

			// The lead byte sets the length and the first bits, and each further byte adds six. E2
			// 82 AC starts as 2, becomes 0x82 and ends as 0x20AC. On -1, out may already hold the
			// characters decoded before the bad one.
			long decodeUtf8(const char* text, std::size_t count, wchar_t* out)
			{
				const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
				long produced = 0;
				for(std::size_t i = 0; i < count;)
				{
					const unsigned char lead = bytes[i];
					std::size_t n;
					char32_t value;
					char32_t minimum;
					if(lead < 0x80)
					{
						n = 1;
						value = lead;
						minimum = 0;
					}
					else if((lead & 0xE0) == 0xC0)
					{
						n = 2;
						value = lead & 0x1F;
						minimum = 0x80;
					}
					else if((lead & 0xF0) == 0xE0)
					{
						n = 3;
						value = lead & 0x0F;
						minimum = 0x800;
					}
					else if((lead & 0xF8) == 0xF0)
					{
						n = 4;
						value = lead & 0x07;
						minimum = 0x10000;
					}
					else
						return -1;
					// i is below count here, so the subtraction cannot wrap.
					if(n > count - i)
						return -1;
					for(std::size_t k = 1; k < n; ++k)
					{
						const unsigned char next = bytes[i + k];
						if((next & 0xC0) != 0x80)
							return -1;
						value = (value << 6) | (next & 0x3F);
					}
					// minimum catches overlong forms: C0 80 decodes to 0, but a two-byte sequence
					// must reach 0x80.
					if(value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
						return -1;
					if(out)
						out[produced] = static_cast<wchar_t>(value);
					++produced;
					i += n;
				}
				return produced;
			}

			std::size_t encodeUtf8(const wchar_t* text, std::size_t length, char* out, std::size_t& converted)
			{
				std::size_t written = 0;
				converted = 0;
				for(std::size_t i = 0; i < length; ++i)
				{
					const char32_t c = static_cast<char32_t>(text[i]);
					unsigned char encoded[4];
					std::size_t n;
					if(c < 0x80)
					{
						encoded[0] = static_cast<unsigned char>(c);
						n = 1;
					}
					else if(c < 0x800)
					{
						encoded[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
						encoded[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
						n = 2;
					}
					else if(c < 0x10000)
					{
						// Surrogates are no characters of their own in UTF-32, so encoding ends
						// here and converted tells the caller where.
						if(c >= 0xD800 && c <= 0xDFFF)
							break;
						encoded[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
						encoded[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
						encoded[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
						n = 3;
					}
					else if(c <= 0x10FFFF)
					{
						encoded[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
						encoded[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
						encoded[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
						encoded[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
						n = 4;
					}
					else
						break;
					if(out)
						for(std::size_t k = 0; k < n; ++k)
							out[written + k] = static_cast<char>(encoded[k]);
					written += n;
					++converted;
				}
				return written;
			}

			long decodeAscii(const char* text, std::size_t count, wchar_t* out)
			{
				const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
				// Checked in full before anything is stored, so refused input leaves out
				// untouched.
				for(std::size_t i = 0; i < count; ++i)
					if(bytes[i] > 0x7F)
						return -1;
				if(out)
					for(std::size_t i = 0; i < count; ++i)
						out[i] = static_cast<wchar_t>(bytes[i]);
				return static_cast<long>(count);
			}

			std::size_t encodeAscii(const wchar_t* text, std::size_t length, char* out)
			{
				std::size_t i = 0;
				for(; i < length; ++i)
				{
					const char32_t c = static_cast<char32_t>(text[i]);
					if(c > 0x7F)
						break;
					if(out)
						out[i] = static_cast<char>(c);
				}
				// One character makes one byte, so the index is also the number of bytes written.
				return i;
			}
		}
	}
}
