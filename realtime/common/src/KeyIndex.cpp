/*
 * Puts entries into a Hashtable while keeping its keys unique. Small tables are left to
 * Hashtable::put; once the table has SCAN_LIMIT entries, put indexes the present keys by hash and
 * from then on maintains the key and value vectors itself. A hash only narrows the candidates and
 * Object::equals decides, so unequal values may share a hash, but equal ones must not differ. The
 * positions in the index stay valid because entries are only overwritten or appended.
 */
#include "realtime/common/src/KeyIndex.h"

#include "realtime/common/src/DictionaryBase.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Object.h"

#include <cstring>

namespace Realtime
{
	namespace Common
	{
		namespace Helpers
		{
			namespace
			{
				// one step of a 64-bit mixer; for a given running hash distinct words
				// give distinct results
				std::uint64_t mix(std::uint64_t hash, std::uint64_t word)
				{
					// Each step can be undone modulo 2 to the 64th: xor, addition, xor with a
					// right shift of itself, and multiplication by an odd number. This is why
					// distinct words cannot meet.
					std::uint64_t z = (hash ^ word) + 0x9E3779B97F4A7C15ULL;
					z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
					z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
					return z ^ (z >> 31);
				}

				template<typename T>
				T load(const void* data, std::size_t i)
				{
					T value;
					std::memcpy(&value, static_cast<const unsigned char*>(data) + i * sizeof(T), sizeof value);
					return value;
				}

				// the bits of a floating-point number; zero and minus zero compare equal
				template<typename Bits, typename T>
				std::uint64_t floatBits(T value)
				{
					// Minus zero has its sign bit set, so its raw bits differ from those of zero;
					// storing plain zero gives both the same hash.
					if(value == T(0))
						value = T(0);
					Bits bits;
					std::memcpy(&bits, &value, sizeof bits);
					return bits;
				}

				// the same for any order of the entries, as table equality is
				std::uint64_t tableHash(const Hashtable& table)
				{
					// Addition makes the order irrelevant, while mixing each key with its own
					// value first keeps the pairs together. Overflow just wraps.
					std::uint64_t sum = 0;
					const JVector<Object>& keys = table.getKeys();
					for(unsigned int i = 0; i < table.getSize(); ++i)
						sum += mix(KeyIndex::hash(keys[i]), KeyIndex::hash(table[i]));
					return mix(table.getSize(), sum);
				}

				std::uint64_t elementHash(const void* data, nByte type, std::size_t i)
				{
					// Plain numbers are read by memcpy, but strings, tables and Objects are real
					// C++ objects and are accessed in place. Nested tables and Objects lead back
					// into KeyIndex::hash.
					switch(type)
					{
					case TypeCode::BYTE: return load<nByte>(data, i);
					case TypeCode::SHORT: return static_cast<std::uint16_t>(load<std::int16_t>(data, i));
					case TypeCode::INTEGER: return static_cast<std::uint32_t>(load<std::int32_t>(data, i));
					case TypeCode::LONG: return static_cast<std::uint64_t>(load<std::int64_t>(data, i));
					case TypeCode::FLOAT: return floatBits<std::uint32_t>(load<float>(data, i));
					case TypeCode::DOUBLE: return floatBits<std::uint64_t>(load<double>(data, i));
					// Any nonzero byte counts as true, so all of them hash as 1.
					case TypeCode::BOOLEAN: return load<nByte>(data, i) != 0;
					case TypeCode::STRING:
					{
						const JString& text = static_cast<const JString*>(data)[i];
						std::uint64_t hash = text.length();
						for(unsigned int c = 0; c < text.length(); ++c)
							hash = mix(hash, static_cast<std::uint32_t>(text.cstr()[c]));
						return hash;
					}
					case TypeCode::HASHTABLE: return tableHash(static_cast<const Hashtable*>(data)[i]);
					case TypeCode::DICTIONARY: return tableHash(static_cast<const DictionaryBase*>(data)[i].getHashtable());
					case TypeCode::OBJECT: return KeyIndex::hash(static_cast<const Object*>(data)[i]);
					default:
						// custom values compare through their handler: the shape decides alone
						return 0;
					}
				}

				// Walks nested arrays: above the last dimension data holds pointers to subarrays,
				// at the last one the elements. A 2 by 3 array follows 2 pointers and hashes 3
				// elements behind each. Without dimensions there is one element.
				std::uint64_t payloadHash(std::uint64_t hash, const void* data, const Object& value, unsigned int level)
				{
					if(!data)
						return mix(hash, 0);
					const unsigned int dimensions = value.getDimensions();
					const std::size_t n = dimensions ? static_cast<std::size_t>(value.getSizes()[level]) : 1;
					for(std::size_t i = 0; i < n; ++i)
						hash = level + 1 < dimensions ? payloadHash(hash, static_cast<void* const*>(data)[i], value, level + 1) : mix(hash, elementHash(data, value.getType(), i));
					return hash;
				}
			}

			KeyIndex::KeyIndex(Hashtable& table)
				: mTable(table)
				, mIndexed(false)
			{
			}

			// Mixes in type, custom type, dimensions and sizes before the content, so a value
			// without data is hashed by its shape alone.
			std::uint64_t KeyIndex::hash(const Object& value)
			{
				std::uint64_t hash = mix(mix(value.getType(), value.getCustomType()), value.getDimensions());
				const unsigned int dimensions = value.getDimensions();
				for(unsigned int level = 0; level < (dimensions ? dimensions : 1); ++level)
					hash = mix(hash, static_cast<std::uint16_t>(value.getSizes()[level]));
				return value.getData() ? payloadHash(hash, value.getData(), value, 0) : hash;
			}

			bool KeyIndex::reserve(unsigned int n)
			{
				return mTable.mKeys.reserve(n) && mTable.mValues.reserve(n);
			}

			void KeyIndex::put(const Object& key, const Object& value)
			{
				if(key.getType() == TypeCode::NULL_VALUE)
					return;
				if(!mIndexed)
				{
					// Entries 1 to 16 are put by scanning. The first put that finds 16 or more
					// entries builds the index, which also covers a table that was already large
					// when passed in.
					if(mTable.getSize() < SCAN_LIMIT)
					{
						mTable.put(key, value);
						return;
					}
					for(unsigned int i = 0; i < mTable.getSize(); ++i)
						if(mTable.mKeys[i].equals(mTable.mKeys[i]))
							mPositions.emplace(hash(mTable.mKeys[i]), i);
					mIndexed = true;
				}
				// a key unequal to itself (without data, or holding NaN) equals no
				// other either: it only ever adds, and is never looked up
				if(!key.equals(key))
				{
					append(key, value);
					return;
				}
				const std::uint64_t keyHash = hash(key);
				const auto range = mPositions.equal_range(keyHash);
				// Different keys can share a hash, so each candidate is compared in full.
				for(auto at = range.first; at != range.second; ++at)
					if(mTable.mKeys[at->second].equals(key))
					{
						// The index entry needs no update: the new key equals the old one and so
						// has the same hash and position.
						mTable.mKeys[at->second] = key;
						mTable.mValues[at->second] = value;
						return;
					}
				const unsigned int position = mTable.getSize();
				append(key, value);
				// A failed append leaves the size unchanged, and indexing the position anyway
				// would point past the last key. The end of the range is where the new entry
				// belongs, which saves a second search.
				if(mTable.getSize() > position)
					mPositions.emplace_hint(range.second, keyHash, position);
			}

			// Key and value must go in together, since an entry is found by the same index in both
			// vectors.
			void KeyIndex::append(const Object& key, const Object& value)
			{
				mTable.mKeys.addElement(key);
				mTable.mValues.addElement(value);
			}
		}
	}
}
