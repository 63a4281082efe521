// The reader under received payloads built to cost it memory or time.

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/KeyIndex.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"

#include "tests/realtime/common/PoolUsage.h"
#include "tests/realtime/common/ValueBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Realtime::Common;
using Realtime::Common::Helpers::DeSerializerImplementation;
using Realtime::Common::Helpers::KeyIndex;
using valueBytes::Bytes;
using valueBytes::decode;
using valueBytes::encode;

namespace
{
	// Writes the high byte first, as the wire format expects: 32767 becomes 7F FF. Higher bits of
	// n are cut off by the casts, which append32 relies on.
	void append16(Bytes& bytes, int n)
	{
		bytes.push_back(static_cast<nByte>(n >> 8));
		bytes.push_back(static_cast<nByte>(n));
	}

	void append32(Bytes& bytes, int n)
	{
		// High half first, then the low half: 1000 becomes 00 00 03 E8.
		append16(bytes, n >> 16);
		append16(bytes, n);
	}

	// an Object array of `arrays` elements, each what `element` appends
	Bytes objectArrayOf(int arrays, const std::function<void(Bytes&)>& element)
	{
		// One type code and a 16-bit count open the array; the elements then bring their own type
		// codes, since `element` writes them.
		Bytes bytes = {TypeCode::OBJECT};
		append16(bytes, arrays);
		for(int i = 0; i < arrays; ++i)
			element(bytes);
		return bytes;
	}

	// Uses the typed text, so that values differing only in kind, such as int 1 and short 1, do
	// not compare as the same.
	std::wstring text(const Object& o)
	{
		const JString t = o.asText(true);
		return std::wstring(t.cstr(), t.length());
	}

	// a table on the wire from typed keys and values, repeats and all
	Bytes tableBytes(const std::vector<Bytes>& keysAndValues)
	{
		// Joins the encoded items as they are. Building a Hashtable first would merge repeated
		// keys, and the repeats are what the reader has to meet. The list must alternate key and
		// value, as the count is half its size.
		Bytes bytes = {TypeCode::HASHTABLE};
		append16(bytes, static_cast<int>(keysAndValues.size() / 2));
		for(const Bytes& item : keysAndValues)
			bytes.insert(bytes.end(), item.begin(), item.end());
		return bytes;
	}

	// The vector dies on return, so this relies on the Object holding its own copy of the
	// elements. The count goes through a short, which limits the list to 32767 numbers.
	Object intArray(std::initializer_list<int> numbers)
	{
		const std::vector<int> list(numbers);
		return Object(list.data(), TypeCode::INTEGER, 0, static_cast<short>(list.size()), true);
	}

	Object objects(std::initializer_list<Object> elements)
	{
		const std::vector<Object> list(elements);
		return Object(list.data(), TypeCode::OBJECT, 0, static_cast<short>(list.size()), true);
	}

	// Entries are put in the order given, so the same contents can be built in two orders to test
	// comparison and hashing.
	Object table(std::initializer_list<std::pair<Object, Object>> entries)
	{
		Hashtable t;
		for(const auto& entry : entries)
			t.put(entry.first, entry.second);
		return ValueObject<Hashtable>(t);
	}
}

TEST(DecoderLimitsTest, MemoryStaysWithinAMultipleOfThePayload)
{
	// 16 arrays of 32767 elements each: about 1 MiB or 0.5 MiB on the wire
	auto arraysOf = [](nByte type, const Bytes& header, const Bytes& element) {
		// Each of the 16 elements is a typed array: the ARRAY code, a count of 32767, the element
		// type, a type header written once, then the elements without type codes. Two-byte
		// elements give 16 * 32767 * 2 = 1048544 bytes.
		return objectArrayOf(16, [&](Bytes& bytes) {
			bytes.push_back(TypeCode::ARRAY);
			append16(bytes, 32767);
			bytes.push_back(type);
			bytes.insert(bytes.end(), header.begin(), header.end());
			for(int i = 0; i < 32767; ++i)
				bytes.insert(bytes.end(), element.begin(), element.end());
		});
	};
	// dictionaries of dictionaries, 64 levels deep, declared once for the array
	Bytes deepHeader;
	// Writes all levels but the last as a byte key with a dictionary value; the line after the
	// loop closes the chain with a byte value. The header takes two bytes per level, 128 for 64
	// levels, and is sent once per array though it applies to every dictionary in it.
	for(unsigned int level = 0; level + 1 < DeSerializerImplementation::MAX_NESTING; ++level)
		deepHeader.insert(deepHeader.end(), {TypeCode::BYTE, TypeCode::DICTIONARY});
	deepHeader.insert(deepHeader.end(), {TypeCode::BYTE, TypeCode::BYTE});

	// `accepted` says whether the read has to succeed. `poolCells` is an exclusive limit on the
	// pool cells taken while the value is alive, and is looked at only for accepted cases.
	struct Case { const char* what; Bytes bytes; bool accepted; std::size_t poolCells; };
	const Case cases[] = {
		// each empty table used to hold two vectors of 40 slots (4 KB)
		{"empty tables", arraysOf(TypeCode::HASHTABLE, {}, {0x00, 0x00}), true, 100},
		// an Object for each byte: the densest value there is, still taken
		{"nulls", objectArrayOf(16, [](Bytes& bytes) {
			bytes.push_back(TypeCode::OBJECT);
			append16(bytes, 32767);
			bytes.insert(bytes.end(), 32767, TypeCode::NULL_VALUE);
		}), true, 100},
		// each dictionary copies its 64 type levels: about 600 bytes for 2
		{"empty dictionaries with deep types", arraysOf(TypeCode::DICTIONARY, deepHeader, {0x00, 0x00}), false, 0},
	};
	for(const Case& c : cases)
	{
		// Taken before the reader and the value exist, so that the check after the inner block
		// also covers what they hold.
		const std::size_t before = poolCellsInUse();
		{
			DeSerializerImplementation reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
			// A recognisable starting value, which shows below that a refused read leaves its
			// output argument untouched.
			Object value = ValueObject<int>(-1);
			ASSERT_EQ(c.accepted, reader.pop(value)) << c.what;
			if(c.accepted)
			{
				// The position is that of the last byte read: it is -1 before the first read and
				// size - 1 once all is consumed.
				EXPECT_EQ(static_cast<int>(c.bytes.size()) - 1, reader.getPosition()) << c.what;
				EXPECT_EQ(16, value.getSizes()[0]) << c.what;
				// In the first case 16 * 32767 = 524272 empty tables share fewer than 100 cells,
				// so an empty table cannot hold a cell of its own.
				EXPECT_LT(poolCellsInUse() - before, c.poolCells) << c.what;
			}
			else
			{
				// A refused read returns to the start, even though it may have gone far into the
				// payload before stopping.
				EXPECT_EQ(-1, reader.getPosition()) << c.what;
				EXPECT_TRUE(value.equals(ValueObject<int>(-1))) << c.what;
			}
		}
		EXPECT_EQ(before, poolCellsInUse()) << c.what;
	}
}

TEST(DecoderLimitsTest, RepeatedKeysReplaceTheValueInTheirFirstPlace)
{
	// Each case is read once as sent, and compared with the same keys and
	// values put one by one into a table: past a handful of keys the reader
	// finds repeats through an index, which must agree with the table's scan.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// Makes alternating encoded keys and values: key i with value i * 10, for i from `from` up to
	// but not including `to`. The range decides whether a case has few keys or many.
	auto numbered = [](int from, int to) {
		std::vector<Bytes> items;
		for(int i = from; i < to; ++i)
		{
			items.push_back(encode(ValueObject<int>(i)));
			items.push_back(encode(ValueObject<int>(i * 10)));
		}
		return items;
	};
	// Takes the items by value and extends that copy. The added objects must alternate key and
	// value too, or every later pair would be shifted.
	auto with = [](std::vector<Bytes> items, std::initializer_list<Object> more) {
		for(const Object& o : more)
			items.push_back(encode(o));
		return items;
	};
	// true written as 5 is still true
	std::vector<Bytes> booleans = with(numbered(0, 3), {ValueObject<int>(1), ValueObject<int>(-1)});
	// The boolean keys are written as raw bytes to get the 5 onto the wire. Both count as the key
	// true, so the entry first gets -7 and ends with -8, while int key 1 separately goes from 10
	// to -1.
	booleans.insert(booleans.end(), {Bytes{TypeCode::BOOLEAN, 0x01}, encode(ValueObject<int>(-7)), Bytes{TypeCode::BOOLEAN, 0x05}, encode(ValueObject<int>(-8))});
	struct Case { const char* what; std::vector<Bytes> items; };
	// Most cases start with 20 or 40 numbered keys to get past the handful that is scanned
	// directly. In the second case key 20 arrives three times, with 200, -2 and -4, and must stay
	// in place 20 holding -4. In the last one a null Object as key is dropped, as put() does,
	// while a null as value replaces the 50 of key 5.
	const Case cases[] = {
		{"a few repeats among few keys", booleans},
		{"repeats of the first, a middle and the last of many keys",
			with(numbered(0, 40), {ValueObject<int>(0), ValueObject<int>(-1), ValueObject<int>(20), ValueObject<int>(-2),
			                       ValueObject<int>(39), ValueObject<int>(-3), ValueObject<int>(20), ValueObject<int>(-4)})},
		{"equal values of different kinds stay apart",
			with(numbered(0, 20), {ValueObject<short>(1), ValueObject<int>(-1), ValueObject<long long>(1), ValueObject<int>(-2),
			                       ValueObject<nByte>(1), ValueObject<int>(-3), ValueObject<JString>(JString(L"1")), ValueObject<int>(-4),
			                       ValueObject<double>(1.0), ValueObject<int>(-5), intArray({1}), ValueObject<int>(-6)})},
		{"zero and minus zero are one key, NaN never equals",
			with(numbered(0, 20), {ValueObject<double>(0.0), ValueObject<int>(-1), ValueObject<double>(-0.0), ValueObject<int>(-2),
			                       ValueObject<float>(-0.0f), ValueObject<int>(-3), ValueObject<float>(0.0f), ValueObject<int>(-4),
			                       ValueObject<double>(nan), ValueObject<int>(-5), ValueObject<double>(nan), ValueObject<int>(-6)})},
		{"arrays, tables and strings as keys",
			with(numbered(0, 20), {intArray({1, 2}), ValueObject<int>(-1), intArray({2, 1}), ValueObject<int>(-2), intArray({1, 2}), ValueObject<int>(-3),
			                       ValueObject<JString>(JString(L"ab")), ValueObject<int>(-4), ValueObject<JString>(JString(L"ba")), ValueObject<int>(-5),
			                       ValueObject<JString>(JString(L"ab")), ValueObject<int>(-6),
			                       table({{ValueObject<int>(1), ValueObject<int>(2)}, {ValueObject<int>(3), ValueObject<int>(4)}}), ValueObject<int>(-7),
			                       table({{ValueObject<int>(3), ValueObject<int>(4)}, {ValueObject<int>(1), ValueObject<int>(2)}}), ValueObject<int>(-8),
			                       table({{ValueObject<int>(3), ValueObject<int>(4)}}), ValueObject<int>(-9),
			                       objects({ValueObject<int>(1), ValueObject<JString>(JString(L"x"))}), ValueObject<int>(-10),
			                       objects({ValueObject<int>(1), ValueObject<JString>(JString(L"x"))}), ValueObject<int>(-11),
			                       objects({ValueObject<int>(1), ValueObject<JString>(JString(L"y"))}), ValueObject<int>(-12)})},
		{"keys without data and null keys",
			with(numbered(0, 20), {Object(nullptr, TypeCode::INTEGER, 0, static_cast<short>(0), true), ValueObject<int>(-1),
			                       Object(nullptr, TypeCode::INTEGER, 0, static_cast<short>(0), true), ValueObject<int>(-2),
			                       Object(), ValueObject<int>(-3), ValueObject<int>(5), Object()})},
	};
	for(const Case& c : cases)
	{
		Hashtable expected;
		// Decodes each item on its own and puts it in sending order, so the table's own put()
		// decides what a repeat does.
		for(std::size_t i = 0; i + 1 < c.items.size(); i += 2)
			expected.put(decode(c.items[i]), decode(c.items[i + 1]));
		const Object read = decode(tableBytes(c.items));
		ASSERT_EQ(TypeCode::HASHTABLE, read.getType()) << c.what;
		// Compares texts rather than tables: == ignores the order of entries, which matters here,
		// and fails for tables holding null values, as the last case does.
		EXPECT_EQ(text(ValueObject<Hashtable>(expected)), text(read)) << c.what;
	}

	// the same holds for a typed dictionary: 30 keys, then 7 and 29 again,
	// each with the number of its entry plus 1000
	Bytes dictionary = {TypeCode::DICTIONARY, TypeCode::INTEGER, TypeCode::INTEGER};
	// The count is that of the entries sent, 30 keys plus 2 repeats, not of the entries that
	// remain.
	append16(dictionary, 32);
	int entry = 1000;
	// The value is 1000 plus the place in the message, so it tells which copy of a key won: the
	// second 7 is entry 30 and carries 1030, the second 29 is entry 31 and carries 1031.
	for(int key : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 7, 29})
	{
		// Key and value types were declared in the header, so entries hold bare numbers without
		// type codes.
		append32(dictionary, key);
		append32(dictionary, entry++);
	}
	const Object read = decode(dictionary);
	const Hashtable& entries = static_cast<const DictionaryBase*>(read.getData())->getHashtable();
	// The two repeats must not add entries, and the keys must still stand in the order of their
	// first arrival.
	ASSERT_EQ(30u, entries.getSize());
	for(int key = 0; key < 30; ++key)
		EXPECT_TRUE(entries.getKeys()[static_cast<unsigned int>(key)].equals(ValueObject<int>(key))) << key;
	// the value last sent for each, at the place of its first
	EXPECT_TRUE(entries[7].equals(ValueObject<int>(1030)));
	EXPECT_TRUE(entries[29].equals(ValueObject<int>(1031)));
	// Key 28 was sent once and keeps its value, so the repeats changed nothing but their own
	// entries.
	EXPECT_TRUE(entries[28].equals(ValueObject<int>(1028)));
}

TEST(DecoderLimitsTest, TheLargestTableOfDistinctKeys)
{
	// 32767 int keys with null values: the whole 196 KB table is read
	for(nByte kind : {TypeCode::HASHTABLE, TypeCode::DICTIONARY})
	{
		Bytes bytes = {kind};
		// A dictionary declares its key type once up front. With 0x00 in the place of the value
		// type each value still brings its own code, here the NULL_VALUE pushed in the loop.
		if(kind == TypeCode::DICTIONARY)
			bytes.insert(bytes.end(), {TypeCode::INTEGER, 0x00});
		append16(bytes, 32767);
		for(int key = 0; key < 32767; ++key)
		{
			// Table keys carry a type code each, so an entry takes 6 bytes, against 5 in the
			// dictionary.
			if(kind == TypeCode::HASHTABLE)
				bytes.push_back(TypeCode::INTEGER);
			// The factor spreads the keys out while keeping them distinct: the largest, 32766 *
			// 7919 = 259473954, still fits an int, so no two products meet through overflow.
			append32(bytes, key * 7919);
			bytes.push_back(TypeCode::NULL_VALUE);
		}
		const Object read = decode(bytes);
		// The data of a table value is the Hashtable itself, while a dictionary value holds a
		// DictionaryBase with its Hashtable inside, so the cast must follow the kind.
		const Hashtable& entries = kind == TypeCode::HASHTABLE ? *static_cast<const Hashtable*>(read.getData()) : static_cast<const DictionaryBase*>(read.getData())->getHashtable();
		ASSERT_EQ(32767u, entries.getSize()) << kind;
		// Samples nine places, 0 to 32744 in steps of 4093, since getSize() above has already
		// shown that no key was lost or merged.
		for(unsigned int i = 0; i < 32767; i += 4093)
			EXPECT_TRUE(entries.getKeys()[i].equals(ValueObject<int>(static_cast<int>(i) * 7919))) << kind << " " << i;
		EXPECT_EQ(TypeCode::NULL_VALUE, entries[32766].getType()) << kind;
	}
}

// KeyIndex finds repeated keys by hash, so two keys that compare equal but hash differently would
// both be kept. Any change to equals() or hash() has to preserve this for every kind of key.
TEST(DecoderLimitsTest, EqualKeysHashAlike)
{
	// pairs that compare equal, of every kind a key can be
	const int rows[2][2] = {{1, 2}, {3, 4}};
	const int* pointers[2] = {rows[0], rows[1]};
	// One length per row: the matrix is built from two row pointers with two ints each.
	const short sizes[2] = {2, 2};
	Dictionary<nByte, int> first;
	first.put(1, 10);
	first.put(2, 20);
	Dictionary<nByte, int> second;
	// Same entries as `first` in the opposite order; equality ignores the order, so the hash must
	// as well.
	second.put(2, 20);
	second.put(1, 10);
	struct Case { const char* what; Object a; Object b; };
	// Equal values need not have equal bytes: 0.0 and -0.0 differ in the sign bit, and true can
	// arrive as 1 or 5, so hashing the raw bytes would separate them. The last case repeats the
	// zeros inside an Object array, where the hash has to treat the elements the same way.
	const Case cases[] = {
		{"zero and minus zero", ValueObject<double>(0.0), ValueObject<double>(-0.0)},
		{"float zeros", ValueObject<float>(0.0f), ValueObject<float>(-0.0f)},
		{"true as 1 and as 5", decode({TypeCode::BOOLEAN, 0x01}), decode({TypeCode::BOOLEAN, 0x05})},
		{"tables in two orders", table({{ValueObject<int>(1), ValueObject<int>(2)}, {ValueObject<JString>(JString(L"a")), intArray({3})}}),
		                         table({{ValueObject<JString>(JString(L"a")), intArray({3})}, {ValueObject<int>(1), ValueObject<int>(2)}})},
		{"dictionaries in two orders", ValueObject<Dictionary<nByte, int>>(first), ValueObject<Dictionary<nByte, int>>(second)},
		{"matrices", Object(pointers, TypeCode::INTEGER, 0, 2u, sizes, true), Object(pointers, TypeCode::INTEGER, 0, 2u, sizes, true)},
		{"Object arrays of zeros", objects({ValueObject<double>(0.0), ValueObject<JString>(JString(L"x"))}), objects({ValueObject<double>(-0.0), ValueObject<JString>(JString(L"x"))})},
	};
	for(const Case& c : cases)
	{
		// Equality is asserted first, because comparing the hashes says nothing about a pair that
		// is not equal.
		ASSERT_TRUE(c.a.equals(c.b)) << c.what;
		EXPECT_EQ(KeyIndex::hash(c.a), KeyIndex::hash(c.b)) << c.what;
	}
}
