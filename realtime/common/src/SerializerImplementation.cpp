/*
 * Turns typed values into bytes and appends them to one growing buffer. push runs the same encoder
 * twice, first with a sink that only counts, then with one that writes into the room reserved from
 * that count. The encoder walks nested arrays, tables and dictionaries by recursion, and a false
 * from any depth ends the whole value. Because both passes share the rules, a layout change made
 * in the encoder reaches the measured size and the written bytes together.
 */
#include "realtime/common/src/SerializerImplementation.h"

#include "realtime/common/src/Assertion.h"
#include "realtime/common/src/CustomTypeRegistry.h"
#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/TextConversion.h"

#include <bit>
#include <climits>
#include <cstring>

namespace Realtime
{
	namespace Common
	{
		namespace Helpers
		{
			// Write::number copies from the last byte to the first, which gives big-endian output
			// only if the host stores the least significant byte first.
			static_assert(std::endian::native == std::endian::little, "numbers are turned around byte by byte for the wire");

			namespace
			{
				// Counts go out as signed 16-bit numbers, and this is the largest one they can
				// hold.
				const long long COUNT_LIMIT = 32767;

				// Counts the bytes an encoding takes.
				class Measure
				{
				public:
					Measure(void) : size(0) {}
					void byte(nByte) { ++size; }
					void number(const void*, int n) { size += n; }
					void bytes(const void*, long long n) { size += n; }
					// Takes the length the encoder has already worked out, so the text is not
					// converted again.
					void utf8(const JString&, std::size_t n) { size += static_cast<long long>(n); }
					long long size;
				};

				// Writes an encoding into room that was measured and reserved before;
				// anything that would not fit is flagged instead of written.
				class Write
				{
				public:
					// size is held by reference: each write moves the serializer's own mSize,
					// which is why push has to remember where the value started.
					Write(nByte* buffer, int capacity, int& size) : mpBuffer(buffer), mCapacity(capacity), mSize(size), overflow(false) {}
					void byte(nByte b)
					{
						if(room(1))
							mpBuffer[mSize++] = b;
					}
					void number(const void* value, int n)
					{
						if(!room(n))
							return;
						// The int 1 lies in memory as 01 00 00 00 and goes out as 00 00 00 01.
						for(int i = 0; i < n; ++i)
							mpBuffer[mSize + i] = static_cast<const nByte*>(value)[n - 1 - i];
						mSize += n;
					}
					void bytes(const void* data, long long n)
					{
						if(!room(n) || !n)
							return;
						std::memcpy(mpBuffer + mSize, data, static_cast<std::size_t>(n));
						mSize += static_cast<int>(n);
					}
					void utf8(const JString& text, std::size_t n)
					{
						if(!room(static_cast<long long>(n)))
							return;
						std::size_t converted;
						// encodeUtf8 knows no buffer limit, so n must be the length measured for
						// this same text; the room check above relies on it.
						TextConversion::encodeUtf8(text.cstr(), text.length(), reinterpret_cast<char*>(mpBuffer + mSize), converted);
						mSize += static_cast<int>(n);
					}
				private:
					bool room(long long n)
					{
						if(mCapacity - mSize >= n)
							return true;
						// The flag stays set. A later, smaller write may still fit and be stored,
						// but push sees the flag and drops the whole value.
						overflow = true;
						return false;
					}

					nByte* mpBuffer;
					int mCapacity;
					int& mSize;
				public:
					bool overflow;
				};

				// The encoding rules, run once to measure and once to write, so the
				// reserved room always matches what is written.
				template<typename Sink>
				class Encoder
				{
				public:
					explicit Encoder(Sink& sink) : mSink(sink) {}

					// Entry point of the recursion, also used for Object elements and for table
					// keys and values. Null is a single byte, whatever setType says.
					bool value(const Object& value, bool setType)
					{
						if(value.getType() == TypeCode::NULL_VALUE)
						{
							mSink.byte(TypeCode::NULL_VALUE);
							return true;
						}
						const void* data = value.getData();
						const unsigned int dimensions = value.getDimensions();
						const short* sizes = value.getSizes();
						// Data may be absent only when the first size is 0, as for an empty array.
						if(!data && sizes[0] != 0)
							return false;
						// Byte arrays have a layout of their own: a 4-byte count and then the raw
						// bytes, where other arrays use a 2-byte count. Three bytes with their
						// type take 1 + 4 + 3 = 8 bytes.
						if(dimensions == 1 && value.getType() == TypeCode::BYTE)
						{
							if(setType)
								mSink.byte(TypeCode::BYTE_ARRAY);
							const std::int32_t count = sizes[0];
							mSink.number(&count, 4);
							mSink.bytes(data, count);
							return true;
						}
						// The array marker is written even when setType is false. The ints 1 and 2
						// become 'y', 00 02, 'i' and two 4-byte numbers, 12 bytes in all.
						if(dimensions)
						{
							mSink.byte(value.getType() == TypeCode::OBJECT ? TypeCode::OBJECT : TypeCode::ARRAY);
							return body(data, value.getType(), value.getCustomType(), dimensions, sizes, 0);
						}
						if(setType)
						{
							mSink.byte(value.getType());
							if(value.getType() == TypeCode::CUSTOM)
								mSink.byte(value.getCustomType());
						}
						return single(data, value.getType(), value.getCustomType());
					}
				private:
					// one value without its type byte
					bool single(const void* data, nByte type, nByte customType)
					{
						switch(type)
						{
						case TypeCode::BYTE:
							mSink.byte(*static_cast<const nByte*>(data));
							return true;
						case TypeCode::BOOLEAN:
							// Any non-zero byte goes out as 1, so the reader meets only 0 and 1.
							mSink.byte(*static_cast<const nByte*>(data) ? 1 : 0);
							return true;
						case TypeCode::SHORT: case TypeCode::INTEGER: case TypeCode::LONG: case TypeCode::FLOAT: case TypeCode::DOUBLE:
							mSink.number(data, static_cast<int>(TypeCode::plainSize(type)));
							return true;
						case TypeCode::STRING:
							return string(*static_cast<const JString*>(data));
						case TypeCode::HASHTABLE:
							return hashtable(*static_cast<const Hashtable*>(data));
						case TypeCode::DICTIONARY:
							return dictionary(*static_cast<const DictionaryBase*>(data), true);
						case TypeCode::CUSTOM:
							return custom(customType, CustomTypeRegistry::element(customType, data, 0));
						default:
							// a single Object inside an Object has no encoding
							return false;
						}
					}

					bool string(const JString& text)
					{
						std::size_t converted;
						// A null output only measures. The count sent is in UTF-8 bytes, not
						// characters, so a text of 20000 two-byte characters is refused.
						const std::size_t n = TextConversion::encodeUtf8(text.cstr(), text.length(), nullptr, converted);
						if(n > COUNT_LIMIT)
							return false;
						const short count = static_cast<short>(n);
						mSink.number(&count, 2);
						mSink.utf8(text, n);
						return true;
					}

					// Keys and values alternate, each with its own type byte, so one table can mix
					// types. Entry i pairs keys[i] with table[i].
					bool hashtable(const Hashtable& table)
					{
						if(table.getSize() > COUNT_LIMIT)
							return false;
						const short count = static_cast<short>(table.getSize());
						mSink.number(&count, 2);
						const JVector<Object>& keys = table.getKeys();
						for(unsigned int i = 0; i < table.getSize(); ++i)
							if(!value(keys[i], true) || !value(table[i], true))
								return false;
						return true;
					}

					// Writes the optional type header, the entry count and then the entries. A
					// dictionary held as a value comes back here through declared and single with
					// withHeader true, so it repeats a header of its own after the outer one has
					// listed its types.
					bool dictionary(const DictionaryBase& dictionary, bool withHeader)
					{
						const nByte* keyTypes = dictionary.getKeyTypes();
						const nByte* valueTypes = dictionary.getValueTypes();
						const unsigned int* valueDimensions = dictionary.getValueDimensions();
						if(!keyTypes || !valueTypes || !valueDimensions || dictionary.getSize() > COUNT_LIMIT)
							return false;
						if(withHeader)
						{
							// One round per nesting level, key code before value code. Int keys
							// with one-dimensional string arrays as values give 'i', 'y', 's';
							// Object keys with single Object values give 0, 0.
							const unsigned int levels = DictionaryBase::TypeInfo::countLevels(valueTypes);
							for(unsigned int level = 0; level < levels; ++level)
							{
								mSink.byte(keyTypes[level] == TypeCode::OBJECT ? 0 : keyTypes[level]);
								if(valueTypes[level] != TypeCode::OBJECT)
									for(unsigned int i = 0; i < valueDimensions[level]; ++i)
										mSink.byte(TypeCode::ARRAY);
								mSink.byte(valueTypes[level] == TypeCode::OBJECT && !valueDimensions[level] ? 0 : valueTypes[level]);
							}
						}
						const Hashtable& table = dictionary.getHashtable();
						const short count = static_cast<short>(table.getSize());
						mSink.number(&count, 2);
						const JVector<Object>& keys = table.getKeys();
						for(unsigned int i = 0; i < table.getSize(); ++i)
						{
							// A 0 in the header tells the reader that each key brings its own type
							// byte. Keys of a declared type leave it out, which is why declared
							// insists on an exact match.
							const bool keyOk = keyTypes[0] == TypeCode::OBJECT ? value(keys[i], true) : declared(keys[i], keyTypes[0]);
							// array values keep their own marker, a byte array its "x" as well
							const bool valueOk = valueTypes[0] == TypeCode::OBJECT || valueDimensions[0] ? value(table[i], true) : declared(table[i], valueTypes[0]);
							if(!keyOk || !valueOk)
								return false;
						}
						return true;
					}

					// a key or value in the position of a declared type: no type byte,
					// so it must be of that type
					bool declared(const Object& item, nByte type)
					{
						if(item.getType() == TypeCode::NULL_VALUE)
						{
							// Null is the byte 0x2A only where a dictionary is declared, as
							// no dictionary header starts with it. Any other declared value
							// may start with that byte (the number 42, a length or count of
							// 0x2Axx, a custom code), so the reader could not tell them apart.
							if(type != TypeCode::DICTIONARY)
								return false;
							mSink.byte(TypeCode::NULL_VALUE);
							return true;
						}
						// Without a type byte the reader would take a value of another type for
						// the declared one, so a mismatch refuses the whole dictionary.
						if(item.getType() != type || item.getDimensions() || !item.getData())
							return false;
						// the type header names no custom code, so each value brings its own
						if(type == TypeCode::CUSTOM)
							mSink.byte(item.getCustomType());
						return single(item.getData(), type, item.getCustomType());
					}

					// Asks the handler for the size with a null buffer, then has it fill a
					// temporary buffer of that size. This happens in the measuring pass as well,
					// so a handler is called up to four times per push and must give the same size
					// each time.
					bool custom(nByte customType, const CustomTypeBase* element)
					{
						const short n = CustomTypeRegistry::serialize(customType, element, nullptr);
						if(n < 0)
							return false;
						mSink.number(&n, 2);
						// An empty custom value is just its count of 0; neither the buffer nor the
						// second call is needed.
						if(!n)
							return true;
						nByte* buffer = MemoryManagement::allocateArray<nByte>(static_cast<std::size_t>(n));
						if(!buffer)
							return false;
						const short written = CustomTypeRegistry::serialize(customType, element, buffer);
						const bool same = written == n;
						if(same)
							mSink.bytes(buffer, n);
						// Released before the result is returned, so a handler that changed its
						// size does not leak the buffer.
						MemoryManagement::deallocateArray(buffer);
						return same;
					}

					// Writes one array level: its count, the marker or element type, then the
					// elements. A 2 by 3 int array, after the 'y' from value, gives 00 02, 'y',
					// and for each row 00 03, 'i' and three numbers, 34 bytes with the first
					// marker.
					bool body(const void* data, nByte type, nByte customType, unsigned int dimensions, const short* sizes, unsigned int level)
					{
						const short count = sizes[level];
						mSink.number(&count, 2);
						if(count && !data)
							return false;
						if(level + 1 < dimensions)
						{
							mSink.byte(type == TypeCode::OBJECT ? TypeCode::OBJECT : TypeCode::ARRAY);
							// Above the last level the data is an array of pointers to the next
							// one. Rows share sizes[level + 1], so each must hold that many
							// elements.
							for(short i = 0; i < count; ++i)
								if(!body(static_cast<void* const*>(data)[i], type, customType, dimensions, sizes, level + 1))
									return false;
							return true;
						}
						switch(type)
						{
						case TypeCode::OBJECT:
							for(short i = 0; i < count; ++i)
								if(!value(static_cast<const Object*>(data)[i], true))
									return false;
							return true;
						case TypeCode::DICTIONARY:
							mSink.byte(type);
							// Only the first dictionary writes the type header, which then stands
							// for the whole array; an empty array has none.
							for(short i = 0; i < count; ++i)
								if(!dictionary(static_cast<const DictionaryBase*>(data)[i], i == 0))
									return false;
							return true;
						case TypeCode::CUSTOM:
							mSink.byte(type);
							mSink.byte(customType);
							// The element is located through the registry, since the data is
							// untyped here and the width of a custom type is unknown.
							for(short i = 0; i < count; ++i)
								if(!custom(customType, CustomTypeRegistry::element(customType, data, static_cast<unsigned int>(i))))
									return false;
							return true;
						case TypeCode::STRING:
							mSink.byte(type);
							for(short i = 0; i < count; ++i)
								if(!string(static_cast<const JString*>(data)[i]))
									return false;
							return true;
						case TypeCode::HASHTABLE:
							mSink.byte(type);
							for(short i = 0; i < count; ++i)
								if(!hashtable(static_cast<const Hashtable*>(data)[i]))
									return false;
							return true;
						default:
						{
							// Doubles as the stride between elements and as the check for unknown
							// codes, whose plain size is 0.
							const std::size_t width = TypeCode::plainSize(type);
							if(!width)
								return false;
							mSink.byte(type);
							for(short i = 0; i < count; ++i)
							{
								const nByte* element = static_cast<const nByte*>(data) + i * width;
								if(type == TypeCode::BOOLEAN)
									mSink.byte(*element ? 1 : 0);
								else
									mSink.number(element, static_cast<int>(width));
							}
							return true;
						}
						}
					}

					Sink& mSink;
				};
			}

			SerializerImplementation::SerializerImplementation(void)
				: mCapacity(0)
				, mSize(0)
				, mpData(nullptr)
			{
			}

			SerializerImplementation::~SerializerImplementation(void)
			{
				MemoryManagement::deallocateArray(mpData);
			}

			// The counting pass touches no storage, so a value refused there leaves the buffer as
			// it was. Only a value that passes it reserves room and is written.
			bool SerializerImplementation::push(const Object& value, bool setType)
			{
				Measure measure;
				if(!Encoder<Measure>(measure).value(value, setType))
					return false;
				// Compared by subtraction so that the sum cannot overflow. It also makes the casts
				// to int below lossless.
				if(measure.size > INT_MAX / 2 - mSize)
					return false;
				extendInternalBuffer(static_cast<int>(measure.size));
				// The position to return to if the second pass fails; the values pushed earlier
				// lie before it and are kept.
				const int start = mSize;
				Write write(mpData, mCapacity, mSize);
				if(Encoder<Write>(write).value(value, setType) && !write.overflow && mSize - start == measure.size)
					return true;
				// a custom handler that measured one size and wrote another
				std::memset(mpData + start, 0, static_cast<std::size_t>(mSize - start));
				mSize = start;
				return false;
			}

			void SerializerImplementation::extendInternalBuffer(int n)
			{
				if(n <= 0 || mCapacity - mSize >= n)
					return;
				// grow by the smallest power of two above n
				long long growth = 1;
				// The result is added to the old capacity rather than replacing it: 5 bytes grow
				// it by 8, and 8 bytes grow it by 16.
				while(growth <= n)
					growth <<= 1;
				// growth is a long long, so this sum is formed without overflow and checked before
				// it is narrowed to int.
				RT_COMMON_CHECK(mCapacity + growth <= INT_MAX, "SerializerImplementation", "extendInternalBuffer", 241);
				const int capacity = static_cast<int>(mCapacity + growth);
				nByte* data = MemoryManagement::allocateArray<nByte>(static_cast<std::size_t>(capacity));
				RT_COMMON_CHECK(data, "SerializerImplementation", "extendInternalBuffer", 241);
				if(mSize)
					std::memcpy(data, mpData, static_cast<std::size_t>(mSize));
				MemoryManagement::deallocateArray(mpData);
				mpData = data;
				mCapacity = capacity;
			}

			// Reverses the bytes, so it suits one number at a time; a text or a byte array passed
			// here would come out backwards.
			void SerializerImplementation::writeBytes(const void* source, int n)
			{
				if(n <= 0)
					return;
				// callers reserve first; this only guards against a short reservation
				extendInternalBuffer(n);
				const nByte* bytes = static_cast<const nByte*>(source);
				for(int i = 0; i < n; ++i)
					mpData[mSize + i] = bytes[n - 1 - i];
				mSize += n;
			}

			// The serializer keeps ownership. The pointer is null until room is first reserved,
			// and any later growth replaces the block, so fetch it again after a push.
			const nByte* SerializerImplementation::getData(void) const
			{
				return mpData;
			}

			int SerializerImplementation::getSize(void) const
			{
				return mSize;
			}

			JString& SerializerImplementation::appendText(JString& out, bool withTypes) const
			{
				if(withTypes)
					out += L"(uchar)";
				out += L"[";
				for(int i = 0; i < mSize; ++i)
				{
					if(i)
						out += L", ";
					out += mpData[i];
				}
				return out += L"]";
			}
		}
	}
}
