/*
 * Decodes a binary payload of typed values into Object trees. readString and the pop functions run
 * inside atomically, which rewinds position and memory budget on failure; the read functions
 * beneath them may stop halfway and count on that. readValue branches on the type code and calls
 * the container readers, which call it again for their contents. Counts are tested against the
 * bytes left, allocations are charged to a budget, and Nesting limits the recursion. Results are
 * built in a local Object and swapped in at the end, so a failed pop leaves its target as it was.
 */
#include "realtime/common/src/DeSerializerImplementation.h"

#include "realtime/common/src/CustomTypeRegistry.h"
#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/KeyIndex.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/TextConversion.h"

#include <bit>
#include <cstring>

namespace Realtime
{
	namespace Common
	{
		namespace Helpers
		{
			using MemoryManagement::allocateArray;
			using MemoryManagement::deallocateArray;

			namespace
			{
				// Types that an array or dictionary header may name for its elements. ARRAY and
				// OBJECT are missing because the callers treat them apart.
				bool isElementType(nByte type)
				{
					return TypeCode::isPlain(type) || type == TypeCode::STRING || type == TypeCode::HASHTABLE || type == TypeCode::DICTIONARY || type == TypeCode::CUSTOM;
				}

				// headers of the client's allocator and of a pool cell
				const long long ALLOCATION_OVERHEAD = MemoryManagement::ALLOCATION_HEADER_SIZE + MemoryManagement::ARRAY_HEADER_SIZE + 16;

				// Only logs; the caller still has to return false.
				void reportWrongType(nByte type)
				{
					commonLogger().log(LogLevel::Error, "common/src/DeSerializerImplementation", "popArray", true, 358, L"Internal deserialization error! wrong type handle %d", static_cast<int>(type));
				}

				// Per-level type description read from a dictionary's header.
				struct DictionaryTypes
				{
					// Index 0 is the outermost dictionary; index 1 describes its values if those
					// are dictionaries too, and so on.
					nByte keyTypes[DeSerializerImplementation::MAX_NESTING];
					nByte valueTypes[DeSerializerImplementation::MAX_NESTING];
					// Number of array dimensions around the value type, 0 for a value that is no
					// array.
					unsigned int valueDimensions[DeSerializerImplementation::MAX_NESTING];
				};
			}

			// Counts one level of containers or arrays for as long as it lives.
			class DeSerializerImplementation::Nesting
			{
			public:
				// The destructor lowers the count on early returns too, which is why atomically
				// need not restore mNesting.
				explicit Nesting(DeSerializerImplementation& reader) : mReader(reader) { ++mReader.mNesting; }
				~Nesting(void) { --mReader.mNesting; }
				// The constructor has already counted the current level, so exactly MAX_NESTING
				// levels pass.
				bool tooDeep(void) const { return mReader.mNesting > MAX_NESTING; }
			private:
				DeSerializerImplementation& mReader;
			};

			// mPosition is the index of the last byte consumed, hence -1 at the start; the next
			// byte is at mPosition + 1. Null data or a negative size gives an empty payload. The
			// budget grows with the payload, so that a short message cannot claim memory out of
			// proportion to its size.
			DeSerializerImplementation::DeSerializerImplementation(const nByte* data, int size)
				: mPosition(-1)
				, mpData(data)
				, mSize(data && size > 0 ? size : 0)
				, mNesting(0)
				, mMemoryLeft(MEMORY_PER_PAYLOAD_BYTE * mSize + MEMORY_FLOOR)
			{
			}

			// Calls may be nested: an inner failure goes back to the inner start, and the outer
			// one then rewinds further.
			template<typename Read>
			bool DeSerializerImplementation::atomically(Read read)
			{
				const int position = mPosition;
				const long long memoryLeft = mMemoryLeft;
				if(read())
					return true;
				// what a failed read built is released again
				mPosition = position;
				mMemoryLeft = memoryLeft;
				return false;
			}

			// Takes 64 bits so that products of a count and a width do not wrap. With size 10 and
			// position 3, six bytes are left, so has(6) passes and has(7) fails. Negative counts
			// fail too.
			bool DeSerializerImplementation::has(long long n) const
			{
				return n >= 0 && n <= static_cast<long long>(mSize) - (mPosition + 1);
			}

			// Must be called before the allocation it pays for; a refusal leaves the budget
			// unchanged. 100 elements of 8 bytes cost 800 plus the fixed overhead, so many tiny
			// allocations are not counted as nearly free.
			bool DeSerializerImplementation::spend(std::size_t elementSize, long long n)
			{
				const long long cost = static_cast<long long>(elementSize) * n + ALLOCATION_OVERHEAD;
				if(cost > mMemoryLeft)
					return false;
				mMemoryLeft -= cost;
				return true;
			}

			// Null means that either the budget or the allocator refused; callers treat both as a
			// failed read.
			template<typename T>
			T* DeSerializerImplementation::allocateElements(short n)
			{
				return spend(sizeof(T), n) ? allocateArray<T>(static_cast<std::size_t>(n)) : nullptr;
			}

			bool DeSerializerImplementation::reserveEntries(KeyIndex& index, short n)
			{
				// a key and a value each, taken at once so that the table never grows
				return !n || (spend(2 * sizeof(Object), n) && index.reserve(static_cast<unsigned int>(n)));
			}

			int DeSerializerImplementation::getPosition(void) const
			{
				return mPosition;
			}

			int DeSerializerImplementation::getRemaining(void) const
			{
				return mSize - (mPosition + 1);
			}

			// Fills value from its last byte down, which turns big-endian input into the order of
			// a little-endian host: the bytes 01 02 are stored as 02 01 and read as the short 258.
			// On failure neither value nor position changes.
			bool DeSerializerImplementation::readBigEndian(void* value, int n)
			{
				if(!has(n))
					return false;
				nByte* out = static_cast<nByte*>(value);
				for(int i = 0; i < n; ++i)
					out[n - 1 - i] = mpData[mPosition + 1 + i];
				mPosition += n;
				return true;
			}

			bool DeSerializerImplementation::readByte(nByte& value)
			{
				return readBigEndian(&value, 1);
			}

			bool DeSerializerImplementation::readBool(bool& value)
			{
				nByte b;
				if(!readByte(b))
					return false;
				// Any non-zero byte counts as true, not just 1.
				value = b != 0;
				return true;
			}

			bool DeSerializerImplementation::readShort(short& value)
			{
				return readBigEndian(&value, 2);
			}

			bool DeSerializerImplementation::readInt(int& value)
			{
				return readBigEndian(&value, 4);
			}

			bool DeSerializerImplementation::readInt64(std::int64_t& value)
			{
				return readBigEndian(&value, 8);
			}

			bool DeSerializerImplementation::readFloat(float& value)
			{
				return readBigEndian(&value, 4);
			}

			bool DeSerializerImplementation::readDouble(double& value)
			{
				return readBigEndian(&value, 8);
			}

			bool DeSerializerImplementation::readString(JString& value)
			{
				return atomically([&] {
					short n;
					// The length is a signed 16-bit count of bytes, not characters; has refuses a
					// negative one.
					if(!readShort(n) || !has(n))
						return false;
					const char* bytes = reinterpret_cast<const char*>(mpData + mPosition + 1);
					// Moved on before decoding, so malformed text is skipped whole and the next
					// value still starts at the right byte.
					mPosition += n;
					// malformed UTF-8 reads as the empty string
					const long count = TextConversion::decodeUtf8(bytes, static_cast<std::size_t>(n), nullptr);
					if(count <= 0)
					{
						value = JString();
						return true;
					}
					// the string keeps a copy of the same size
					if(!spend(sizeof(wchar_t), count + 1))
						return false;
					wchar_t* wide = allocateArray<wchar_t>(static_cast<std::size_t>(count) + 1);
					if(!wide)
						return false;
					TextConversion::decodeUtf8(bytes, static_cast<std::size_t>(n), wide);
					// text ends at its first zero character
					value = wide;
					deallocateArray(wide);
					return true;
				});
			}

			// Expects a leading type byte. popByType is for a type the caller already knows, while
			// popArray and popObjectArray start directly at the count.
			bool DeSerializerImplementation::pop(Object& target)
			{
				return atomically([&] {
					nByte type;
					return readByte(type) && readValue(type, target);
				});
			}

			bool DeSerializerImplementation::popByType(nByte type, Object& target)
			{
				return atomically([&] { return readValue(type, target); });
			}

			bool DeSerializerImplementation::popArray(Object& target)
			{
				return atomically([&] { return readArray(target); });
			}

			bool DeSerializerImplementation::popObjectArray(Object& target)
			{
				return atomically([&] { return readObjectArray(target); });
			}

			bool DeSerializerImplementation::readValue(nByte type, Object& target)
			{
				Object result;
				switch(type)
				{
				case TypeCode::NULL_VALUE:
					break;
				case TypeCode::BYTE: case TypeCode::SHORT: case TypeCode::INTEGER: case TypeCode::LONG:
				case TypeCode::FLOAT: case TypeCode::DOUBLE: case TypeCode::BOOLEAN:
				{
					// Zeroed first, because a narrower value fills only some of the eight bytes.
					std::uint64_t number = 0;
					const int width = static_cast<int>(TypeCode::plainSize(type));
					if(!readBigEndian(&number, width))
						return false;
					if(type == TypeCode::BOOLEAN)
						number = number != 0;
					// number is a local variable, so this call passes true, where the heap values
					// below pass false and are not released here afterwards.
					result.set(&number, type, 0, true);
					break;
				}
				case TypeCode::STRING:
				{
					JString* string = allocateElements<JString>(1);
					if(!string || !readString(*string))
					{
						deallocateArray(string);
						return false;
					}
					result.set(string, type, 0, false);
					break;
				}
				case TypeCode::HASHTABLE:
				{
					// Counted here because readHashtable does not count itself; tables inside an
					// array fall under the level of readArray.
					Nesting nesting(*this);
					if(nesting.tooDeep())
						return false;
					Hashtable* table = allocateElements<Hashtable>(1);
					if(!table || !readHashtable(*table))
					{
						deallocateArray(table);
						return false;
					}
					result.set(table, type, 0, false);
					break;
				}
				case TypeCode::DICTIONARY:
					// Dimension 0 asks for a single value instead of an array of one; readCustom
					// below follows the same convention.
					if(!readDictionaries(1, 0, result))
						return false;
					break;
				case TypeCode::CUSTOM:
				{
					nByte customType;
					if(!readByte(customType) || !readCustom(customType, 1, 0, result))
						return false;
					break;
				}
				case TypeCode::BYTE_ARRAY:
				{
					// This count takes four bytes, while readArray reads only two. The upper limit
					// keeps the cast to short further down exact.
					int n;
					// the values hold at most 32767 elements per dimension
					if(!readInt(n) || n < 0 || n > 32767 || !has(n))
						return false;
					// Stays null for n = 0, which still gives a BYTE array of size 0 and not a
					// null value.
					nByte* bytes = nullptr;
					if(n)
					{
						if(!spend(1, n))
							return false;
						bytes = allocateArray<nByte>(static_cast<std::size_t>(n));
						if(!bytes)
							return false;
						std::memcpy(bytes, mpData + mPosition + 1, static_cast<std::size_t>(n));
					}
					mPosition += n;
					result.set(bytes, TypeCode::BYTE, 0, static_cast<short>(n), false);
					break;
				}
				case TypeCode::ARRAY:
					if(!readArray(result))
						return false;
					break;
				case TypeCode::OBJECT:
					if(!readObjectArray(result))
						return false;
					break;
				// An unknown code does not tell how many bytes to skip, so the whole read has to
				// fail.
				default:
					return false;
				}
				target.swap(result);
				return true;
			}

			// Fills a table that belongs to the caller, who must release it on failure, since
			// pairs stored before the failure stay in it.
			bool DeSerializerImplementation::readHashtable(Hashtable& table)
			{
				short n;
				// every pair takes at least two bytes
				if(!readShort(n) || n < 0 || !has(2LL * n))
					return false;
				KeyIndex index(table);
				if(!reserveEntries(index, n))
					return false;
				for(short i = 0; i < n; ++i)
				{
					Object key;
					Object value;
					nByte type;
					// Evaluation from left to right gives the byte order: key type, key, value
					// type, value. That is why one type variable is enough.
					if(!readByte(type) || !readValue(type, key) || !readByte(type) || !readValue(type, value))
						return false;
					index.put(key, value);
				}
				return true;
			}

			bool DeSerializerImplementation::readObjectArray(Object& target)
			{
				Nesting nesting(*this);
				short n;
				// An element takes at least its type byte, so a count larger than the bytes left
				// is refused before memory is taken for it.
				if(nesting.tooDeep() || !readShort(n) || n < 0 || !has(n))
					return false;
				if(!n)
				{
					// An empty Object array comes back as a null value, not as an array of size 0.
					Object null;
					target.swap(null);
					return true;
				}
				Object* elements = allocateElements<Object>(n);
				if(!elements)
					return false;
				for(short i = 0; i < n; ++i)
				{
					nByte type;
					// Here the elements carry their own type bytes and may differ in type, unlike
					// those of readArray.
					if(!readByte(type) || !readValue(type, elements[i]))
					{
						deallocateArray(elements);
						return false;
					}
				}
				Object result(elements, TypeCode::OBJECT, 0, n, false);
				target.swap(result);
				return true;
			}

			// The layout is a count, one element type, then elements without type bytes of their
			// own. Nested arrays repeat this layout without a marker in front, so the function can
			// call itself for a row.
			bool DeSerializerImplementation::readArray(Object& target)
			{
				Nesting nesting(*this);
				short n;
				nByte type;
				if(nesting.tooDeep() || !readShort(n) || n < 0 || !readByte(type))
					return false;
				if(!n)
				{
					Object result;
					if(isElementType(type))
					{
						nByte customType = 0;
						// the writer puts the custom code even when no element follows
						if(type == TypeCode::CUSTOM && !readByte(customType))
							return false;
						// An empty array of a known type keeps that type, with null data and size
						// 0.
						result.set(nullptr, type, customType, static_cast<short>(0), false);
					}
					else if(type != TypeCode::ARRAY && type != TypeCode::OBJECT)
					{
						reportWrongType(type);
						return false;
					}
					// an empty array of arrays names no element type: it reads as null
					target.swap(result);
					return true;
				}
				if(TypeCode::isPlain(type))
				{
					const int width = static_cast<int>(TypeCode::plainSize(type));
					// Checks the whole block at once, 400 bytes for 100 values of width 4, which
					// is why the loop below can ignore the result of readBigEndian.
					if(!has(static_cast<long long>(width) * n) || !spend(static_cast<std::size_t>(width), n))
						return false;
					nByte* elements;
					// Allocates with an element type of the right width, then views the memory as
					// bytes so that one loop serves all widths.
					switch(width)
					{
					case 1: elements = allocateArray<nByte>(static_cast<std::size_t>(n)); break;
					case 2: elements = reinterpret_cast<nByte*>(allocateArray<std::int16_t>(static_cast<std::size_t>(n))); break;
					case 4: elements = reinterpret_cast<nByte*>(allocateArray<std::int32_t>(static_cast<std::size_t>(n))); break;
					default: elements = reinterpret_cast<nByte*>(allocateArray<std::int64_t>(static_cast<std::size_t>(n))); break;
					}
					if(!elements)
						return false;
					for(short i = 0; i < n; ++i)
					{
						// With width 4, element 2 lands in bytes 8 to 11.
						readBigEndian(elements + i * width, width);
						// Indexing by i alone relies on Booleans being one byte wide.
						if(type == TypeCode::BOOLEAN)
							elements[i] = elements[i] != 0;
					}
					Object result(elements, type, 0, n, false);
					target.swap(result);
					return true;
				}
				switch(type)
				{
				case TypeCode::STRING:
				{
					// A string takes at least its two length bytes, and a hashtable its two count
					// bytes, so both cases test for 2 * n.
					if(!has(2LL * n))
						return false;
					JString* strings = allocateElements<JString>(n);
					if(!strings)
						return false;
					for(short i = 0; i < n; ++i)
						if(!readString(strings[i]))
						{
							deallocateArray(strings);
							return false;
						}
					Object result(strings, type, 0, n, false);
					target.swap(result);
					return true;
				}
				case TypeCode::HASHTABLE:
				{
					if(!has(2LL * n))
						return false;
					Hashtable* tables = allocateElements<Hashtable>(n);
					if(!tables)
						return false;
					for(short i = 0; i < n; ++i)
						if(!readHashtable(tables[i]))
						{
							deallocateArray(tables);
							return false;
						}
					Object result(tables, type, 0, n, false);
					target.swap(result);
					return true;
				}
				case TypeCode::CUSTOM:
				{
					nByte customType;
					// The custom code stands once for the whole array, in front of the first
					// value.
					return readByte(customType) && readCustom(customType, n, 1, target);
				}
				case TypeCode::DICTIONARY:
					return readDictionaries(n, 1, target);
				case TypeCode::ARRAY:
				{
					// each nested array takes at least its count and element type
					if(!has(3LL * n))
						return false;
					Object* rows = allocateElements<Object>(n);
					if(!rows)
						return false;
					bool ok = true;
					bool anyNull = false;
					for(short i = 0; ok && i < n; ++i)
					{
						// A null row does not end the loop: the remaining rows must still be
						// consumed to leave the position behind the array.
						ok = readArray(rows[i]);
						anyNull = anyNull || rows[i].getType() == TypeCode::NULL_VALUE;
					}
					// rectangular only: every nested array of the same kind and shape
					for(short i = 1; ok && !anyNull && i < n; ++i)
					{
						// Rows of 3 and 4 elements fail here. The dimensions are compared before
						// the sizes, so memcmp covers size lists of equal length.
						const Object& first = rows[0];
						const Object& row = rows[i];
						ok = row.getType() == first.getType() && row.getCustomType() == first.getCustomType() && row.getDimensions() == first.getDimensions()
							&& !std::memcmp(row.getSizes(), first.getSizes(), first.getDimensions() * sizeof(short));
					}
					if(!ok || anyNull)
					{
						deallocateArray(rows);
						if(!ok)
							return false;
						// nested arrays without data (custom types nobody handles) make the whole null
						Object null;
						target.swap(null);
						return true;
					}
					// Two rows of three integers become one array with 2 dimensions and the sizes
					// 2 and 3.
					const unsigned int dimensions = rows[0].getDimensions() + 1;
					if(!spend(sizeof(short), dimensions))
					{
						deallocateArray(rows);
						return false;
					}
					// A dimension uses up a nesting level, so the sizes of a row and the one added
					// here fit.
					short sizes[MAX_NESTING + 1];
					sizes[0] = n;
					std::memcpy(sizes + 1, rows[0].getSizes(), rows[0].getDimensions() * sizeof(short));
					void** payloads = allocateElements<void*>(n);
					if(!payloads)
					{
						deallocateArray(rows);
						return false;
					}
					for(short i = 0; i < n; ++i)
					{
						// Moves the data out and clears the row's pointer, so that releasing rows
						// below does not free what payloads now holds. An empty row hands over
						// null.
						payloads[i] = rows[i].mpData;
						rows[i].mpData = nullptr;
					}
					// Both types have to be read before rows is released.
					const nByte elementType = rows[0].getType();
					const nByte customType = rows[0].getCustomType();
					deallocateArray(rows);
					Object result(payloads, elementType, customType, dimensions, sizes, false);
					target.swap(result);
					return true;
				}
				default:
					// arrays of Object arrays under this marker are not written by anyone
					reportWrongType(type);
					return false;
				}
			}

			// Reads one type header shared by all count dictionaries, then the entries of one
			// dictionary after another.
			bool DeSerializerImplementation::readDictionaries(short count, unsigned int dimensions, Object& target)
			{
				Nesting nesting(*this);
				if(nesting.tooDeep())
					return false;
				DictionaryTypes types;
				unsigned int levels = 0;
				// Goes on while the value type is itself a dictionary, whose key and value types
				// follow directly. A dictionary of dictionaries of strings thus gives two levels.
				do
				{
					// Guards the writes into the fixed arrays of types.
					if(levels == MAX_NESTING)
						return false;
					nByte keyType;
					nByte valueType;
					unsigned int arrayDimensions = 0;
					if(!readByte(keyType))
						return false;
					// Array markers come before the real value type: ARRAY, ARRAY, STRING means
					// strings in 2 dimensions.
					while(true)
					{
						if(!readByte(valueType))
							return false;
						if(valueType != TypeCode::ARRAY)
							break;
						if(++arrayDimensions > MAX_NESTING)
							return false;
					}
					// only types a value can have are declared
					if((keyType && !isElementType(keyType) && keyType != TypeCode::OBJECT) || (valueType && !isElementType(valueType) && valueType != TypeCode::OBJECT))
						return false;
					// A 0 stands for an undeclared type and is kept as OBJECT, which makes the
					// entries below carry type bytes.
					types.keyTypes[levels] = keyType ? keyType : TypeCode::OBJECT;
					types.valueTypes[levels] = valueType ? valueType : TypeCode::OBJECT;
					// the writer names Object arrays by "z" alone and plain Objects by 0
					if(valueType == TypeCode::OBJECT && !arrayDimensions)
						arrayDimensions = 1;
					types.valueDimensions[levels] = arrayDimensions;
					++levels;
				}
				while(types.valueTypes[levels - 1] == TypeCode::DICTIONARY);

				if(count < 0 || !has(2LL * count))
					return false;
				DictionaryBase* dictionaries = allocateElements<DictionaryBase>(count);
				if(!dictionaries)
					return false;
				// Only the outermost level steers this loop; a nested dictionary goes through
				// readValue and reads a header of its own.
				const nByte keyType = types.keyTypes[0];
				const nByte valueType = types.valueTypes[0];
				// For array values valueType names just the innermost element, so they need a type
				// byte that tells readValue which kind of array follows.
				const bool typedValues = valueType == TypeCode::OBJECT || types.valueDimensions[0];
				// The charge made for a dictionary covers its type info, its levels and three
				// allocation overheads, one of them added by spend. With a 4-byte unsigned int,
				// two levels add 2 * (2 + 4) = 12 bytes.
				for(short d = 0; d < count; ++d)
				{
					// each dictionary has its own copy of the type levels
					if(!spend(1, static_cast<long long>(sizeof(DictionaryBase::TypeInfo) + levels * (2 + sizeof(unsigned int))) + 2 * ALLOCATION_OVERHEAD))
					{
						deallocateArray(dictionaries);
						return false;
					}
					dictionaries[d] = DictionaryBase(types.keyTypes, types.valueTypes, types.valueDimensions);
					KeyIndex index(dictionaries[d].getHashtable());
					short m;
					// The order matters: m has a value only after readShort succeeded, and it is
					// checked against the bytes left before room is reserved.
					bool ok = readShort(m) && m >= 0 && has(2LL * m) && reserveEntries(index, m);
					for(short i = 0; ok && i < m; ++i)
					{
						Object key;
						Object value;
						nByte type;
						// A declared key type is not repeated in front of the keys, so its code is
						// passed on from the header.
						if(keyType == TypeCode::OBJECT)
							ok = readByte(type) && readValue(type, key);
						else
							ok = readValue(keyType, key);
						if(!ok)
							break;
						if(typedValues)
							ok = readByte(type) && readValue(type, value);
						else if(valueType == TypeCode::DICTIONARY && has(1) && mpData[mPosition + 1] == TypeCode::NULL_VALUE)
							// no dictionary header starts with this byte: the writer's null
							ok = readByte(type);
						else
							ok = readValue(valueType, value);
						if(ok)
							index.put(key, value);
					}
					if(!ok)
					{
						// Releases the dictionaries already completed as well, since the array is
						// handed over only as a whole.
						deallocateArray(dictionaries);
						return false;
					}
				}
				Object result;
				if(dimensions)
					result.set(dictionaries, TypeCode::DICTIONARY, 0, count, false);
				else
					result.set(dictionaries, TypeCode::DICTIONARY, 0, false);
				target.swap(result);
				return true;
			}

			bool DeSerializerImplementation::readCustom(nByte customType, short count, unsigned int dimensions, Object& target)
			{
				// every value takes at least its 16-bit size
				if(count < 0 || !has(2LL * count))
					return false;
				// an unregistered type is only reported by the creation below
				if(CustomTypeRegistry::getHandler(customType) && !spend(CustomTypeRegistry::elementSize(customType), count))
					return false;
				// Null for an unregistered type; the loop still runs so that the values are
				// skipped and the next read starts behind them.
				void* values = CustomTypeRegistry::createArray(customType, count);
				for(short i = 0; i < count; ++i)
				{
					short m;
					// The size is checked first, so the range handed to the handler lies within
					// the payload.
					if(!readShort(m) || m < 0 || !has(m))
					{
						if(values)
							CustomTypeRegistry::destroyArray(customType, values);
						return false;
					}
					if(values)
						CustomTypeRegistry::deserialize(customType, mpData + mPosition + 1, m, CustomTypeRegistry::element(customType, values, static_cast<unsigned int>(i)));
					// Moves by the announced size, whatever the handler made of the bytes, so one
					// value cannot shift the start of the next.
					mPosition += m;
				}
				// without a handler the bytes are consumed and the value is null
				Object result;
				if(values)
				{
					if(dimensions)
						result.set(values, TypeCode::CUSTOM, customType, count, false);
					else
						result.set(values, TypeCode::CUSTOM, customType, false);
				}
				target.swap(result);
				return true;
			}

			// Prints only the bytes consumed so far, from index 0 to mPosition; before the first
			// read that is an empty pair of brackets.
			JString& DeSerializerImplementation::appendText(JString& out, bool withTypes) const
			{
				if(withTypes)
					out += L"(uchar)";
				out += L"[";
				for(int i = 0; i <= mPosition && i < mSize; ++i)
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
