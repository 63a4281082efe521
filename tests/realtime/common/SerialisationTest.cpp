/*
 * Fixes the byte format of serialised values by comparing written bytes with literal ones, then
 * reading them back and comparing values. Round trips go through encode() and decode(), while
 * checks of failures, positions or several values in a row drive SerializerImplementation and
 * DeSerializerImplementation directly. Two rules recur: a refused push leaves the size as it was,
 * and a failed pop leaves the position and the target value as they were. A reader's position is
 * the index of the last byte consumed, so it starts at -1. Custom values need a RegisteredPoint in
 * scope to be written or rebuilt.
 */
#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Dictionary.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/Object.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"

#include "tests/realtime/common/LogCapture.h"
#include "tests/realtime/common/PointType.h"
#include "tests/realtime/common/PoolUsage.h"
#include "tests/realtime/common/ValueBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Realtime::Common;
using Realtime::Common::Helpers::DeSerializerImplementation;
using Realtime::Common::Helpers::SerializerImplementation;

namespace
{
	using valueBytes::Bytes;
	using valueBytes::decode;
	using valueBytes::encode;

	std::wstring w(const JString& s)
	{
		// Takes the length from the string instead of scanning for a terminator, so the comparison
		// covers the full stored length.
		return std::wstring(s.cstr(), s.length());
	}

	// The text includes type names, so values that print the same but differ in type, such as an
	// int 5 and a short 5, do not pass as equal.
	std::wstring text(const Object& o)
	{
		return w(o.asText(true));
	}

	Object intMatrix(void)
	{
		// A matrix is handed over as a table of row pointers plus one size per dimension, not as a
		// single block of numbers.
		static const int rows[2][2] = {{1, 2}, {3, 4}};
		const int* pointers[2] = {rows[0], rows[1]};
		const short sizes[2] = {2, 2};
		return Object(pointers, TypeCode::INTEGER, 0, 2u, sizes, true);
	}

	Object objectArray(std::initializer_list<Object> elements)
	{
		const std::vector<Object> list(elements);
		// The vector is gone once the function returns, so the result must not refer to its
		// storage.
		return Object(list.data(), TypeCode::OBJECT, 0, static_cast<short>(list.size()), true);
	}

	struct Example
	{
		const char* name;
		Object value;
		Bytes bytes;
	};

	// Shared by the round-trip test and the test of shortened input. The latter expects every
	// shorter prefix to fail, so a new entry must not have bytes that already form a complete
	// value before their end.
	std::vector<Example> workedExamples(void)
	{
		const nByte bytes[] = {1, 2, 3};
		const int pair[] = {1, 2};
		Hashtable table;
		table.put(1, true);
		Dictionary<JString, Object> dictionary;
		dictionary.put(L"abc", ValueObject<int>(7));
		// In the matrix the first row has the full array header 0x79, 0x00, 0x02, 0x69, while the
		// second leaves out 0x79 but repeats its count and element type. The hashtable puts a type
		// byte before both key and value. The dictionary declares its key type once, 0x73, so the
		// key "abc" starts directly with its length; the declared value type 0x00 stands for
		// Object, so the 7 keeps its own 0x69.
		return {
			{"null", Object(), {0x2A}},
			{"int 5", ValueObject<int>(5), {0x69, 0x00, 0x00, 0x00, 0x05}},
			{"string abc", ValueObject<JString>(JString(L"abc")), {0x73, 0x00, 0x03, 0x61, 0x62, 0x63}},
			{"true", ValueObject<bool>(true), {0x6F, 0x01}},
			{"byte array", ValueObject<const nByte*>(bytes, 3), {0x78, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03}},
			{"int array", ValueObject<const int*>(pair, 2), {0x79, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}},
			{"int matrix", intMatrix(), {0x79, 0x00, 0x02, 0x79, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04}},
			{"object array", objectArray({ValueObject<int>(5), Object()}), {0x7A, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x05, 0x2A}},
			{"hashtable", ValueObject<Hashtable>(table), {0x68, 0x00, 0x01, 0x69, 0x00, 0x00, 0x00, 0x01, 0x6F, 0x01}},
			{"dictionary", ValueObject<Dictionary<JString, Object>>(dictionary), {0x44, 0x73, 0x00, 0x00, 0x01, 0x00, 0x03, 0x61, 0x62, 0x63, 0x69, 0x00, 0x00, 0x00, 0x07}},
		};
	}
}

TEST(SerialisationTest, WorkedExamplesByteForByte)
{
	for(const Example& example : workedExamples())
	{
		EXPECT_EQ(example.bytes, encode(example.value)) << example.name;
		const Object back = decode(example.bytes);
		// Text is compared for every example because the ones holding null skip the equality check
		// below.
		EXPECT_EQ(text(example.value), text(back)) << example.name;
		// null values, also inside arrays, never compare equal
		if(example.value.equals(example.value))
		{
			EXPECT_TRUE(back.equals(example.value)) << example.name;
		}
	}
}

TEST(SerialisationTest, NumbersAreBigEndian)
{
	// The values are chosen so that a swapped byte order shows: -16777216 is 0xFF000000, with its
	// one non-zero byte in front. In the last case one character takes two bytes in UTF-8, and the
	// length written is 2, so it counts bytes and not characters.
	struct Case { Object value; Bytes bytes; } cases[] = {
		{ValueObject<nByte>(0xFE), {0x62, 0xFE}},
		{ValueObject<short>(-2), {0x6B, 0xFF, 0xFE}},
		{ValueObject<int>(-16777216), {0x69, 0xFF, 0x00, 0x00, 0x00}},
		{ValueObject<long long>(0x0102030405060708LL), {0x6C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
		{ValueObject<float>(1.0f), {0x66, 0x3F, 0x80, 0x00, 0x00}},
		{ValueObject<double>(-2.0), {0x64, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
		{ValueObject<bool>(false), {0x6F, 0x00}},
		{ValueObject<JString>(JString("\xC3\xA9")), {0x73, 0x00, 0x02, 0xC3, 0xA9}},
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.bytes, encode(c.value));
		EXPECT_TRUE(decode(c.bytes).equals(c.value));
	}
	// any non-zero byte reads as true
	EXPECT_TRUE(decode({0x6F, 0x05}).equals(ValueObject<bool>(true)));
}

// Passing false to encode() drops the leading type byte where the context already gives the type.
// An int 5 shrinks from five bytes to four, but null still needs its 0x2A because nothing else
// would mark it.
TEST(SerialisationTest, UntypedPositions)
{
	const nByte bytes[] = {1, 2, 3};
	EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03}), encode(ValueObject<const nByte*>(bytes, 3), false));
	EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x05}), encode(ValueObject<int>(5), false));
	EXPECT_EQ((Bytes{0x2A}), encode(Object(), false));
	// arrays other than byte arrays keep their marker
	const int pair[] = {1, 2};
	EXPECT_EQ(0x79, encode(ValueObject<const int*>(pair, 2), false)[0]);

	// a null value where a string is declared has no bytes of its own: a
	// length of 0x2Axx would begin the same way
	Dictionary<JString, JString> strings;
	// Goes to the underlying hashtable because the typed put() takes a JString and could not store
	// a null there.
	strings.getHashtable().put(ValueObject<JString>(JString(L"a")), Object());
	SerializerImplementation refused;
	EXPECT_FALSE(refused.push(ValueObject<Dictionary<JString, JString>>(strings)));
	// The dictionary header and the key come before the value that is refused, so a size of 0
	// shows that nothing of them stays behind.
	EXPECT_EQ(0, refused.getSize());

	const Bytes untypedInt = {0x00, 0x00, 0x00, 0x05};
	DeSerializerImplementation reader(untypedInt.data(), 4);
	Object value;
	// The caller supplies the type, since these four bytes hold the number alone.
	ASSERT_TRUE(reader.popByType(TypeCode::INTEGER, value));
	EXPECT_TRUE(value.equals(ValueObject<int>(5)));
}

TEST(SerialisationTest, EmptyArrays)
{
	// an empty Object array reads back as null
	const Object emptyObjects(nullptr, TypeCode::OBJECT, 0, static_cast<short>(0), true);
	EXPECT_EQ((Bytes{0x7A, 0x00, 0x00}), encode(emptyObjects));
	EXPECT_EQ(TypeCode::NULL_VALUE, decode({0x7A, 0x00, 0x00}).getType());

	const Object emptyInts(nullptr, TypeCode::INTEGER, 0, static_cast<short>(0), true);
	// The element type follows the zero count, which is what lets an empty int array come back as
	// an int array of one dimension and not as null.
	EXPECT_EQ((Bytes{0x79, 0x00, 0x00, 0x69}), encode(emptyInts));
	const Object back = decode({0x79, 0x00, 0x00, 0x69});
	EXPECT_EQ(TypeCode::INTEGER, back.getType());
	EXPECT_EQ(1u, back.getDimensions());
	EXPECT_EQ(0, back.getSizes()[0]);
	EXPECT_EQ(nullptr, back.getData());

	const Object emptyBytes(nullptr, TypeCode::BYTE, 0, static_cast<short>(0), true);
	EXPECT_EQ((Bytes{0x78, 0x00, 0x00, 0x00, 0x00}), encode(emptyBytes));
	EXPECT_EQ(TypeCode::BYTE, decode({0x78, 0x00, 0x00, 0x00, 0x00}).getType());

	// a matrix without rows has no element type to carry: null
	const short noRows[2] = {0, 3};
	const Object emptyMatrix(nullptr, TypeCode::INTEGER, 0, 2u, noRows, true);
	// The inner array marker 0x79 takes the place of the element type, and the row length 3 is not
	// written, so neither can be recovered.
	EXPECT_EQ((Bytes{0x79, 0x00, 0x00, 0x79}), encode(emptyMatrix));
	EXPECT_EQ(TypeCode::NULL_VALUE, decode({0x79, 0x00, 0x00, 0x79}).getType());
}

TEST(SerialisationTest, TwoDimensionalObjectArrays)
{
	// one row: a one-dimensional Object array whose element is an Object array
	const Object row[] = {ValueObject<int>(5), Object()};
	const Object* rows[] = {row};
	const short sizes[] = {1, 2};
	const Object matrix(rows, TypeCode::OBJECT, 0, 2u, sizes, true);
	const Bytes bytes = {0x7A, 0x00, 0x01, 0x7A, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x05, 0x2A};
	EXPECT_EQ(bytes, encode(matrix));
	const Object back = decode(bytes);
	// The text is compared instead of the values: the result has one dimension where the original
	// had two, and the row contains a null, which never compares equal.
	EXPECT_EQ(L"(Object)[(Object)[(int)5, (NULL)NULL]]", text(back));
	EXPECT_EQ(1u, back.getDimensions());

	// with several rows the reader meets a row count where it expects a type byte
	const Object second[] = {ValueObject<int>(1), ValueObject<int>(2)};
	const Object* twoRows[] = {second, second};
	const short twoSizes[] = {2, 2};
	const Bytes written = encode(Object(twoRows, TypeCode::OBJECT, 0, 2u, twoSizes, true));
	// The second row starts with its count, 0x00, 0x02, and has no 0x7A of its own. The reader
	// therefore takes 0x00 for the type of the second element, and no type has that number.
	EXPECT_EQ((Bytes{0x7A, 0x00, 0x02, 0x7A, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x69, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x69, 0x00, 0x00, 0x00, 0x02}), written);
	DeSerializerImplementation reader(written.data(), static_cast<int>(written.size()));
	// Starting from -1 makes a partial result visible: the rows hold 1 and 2, so a value changed
	// by the failed pop would not equal -1.
	Object value = ValueObject<int>(-1);
	EXPECT_FALSE(reader.pop(value));
	EXPECT_TRUE(value.equals(ValueObject<int>(-1)));
	EXPECT_EQ(-1, reader.getPosition());
}

TEST(SerialisationTest, ArraysOfDictionariesShareOneHeader)
{
	Dictionary<nByte, int> dictionaries[3];
	dictionaries[0].put(1, 10);
	dictionaries[2].put(2, 20);
	const Object array(dictionaries, TypeCode::DICTIONARY, 0, static_cast<short>(3), true);
	// The header 0x44, 0x62, 0x69 appears once for the three dictionaries. After it each has just
	// a count and its entries: 1 with key 1 and value 10, then 0 for the empty one, then 1 with
	// key 2 and value 20.
	const Bytes bytes = {0x79, 0x00, 0x03, 0x44, 0x62, 0x69, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x14};
	EXPECT_EQ(bytes, encode(array));
	const Object back = decode(bytes);
	ASSERT_EQ(TypeCode::DICTIONARY, back.getType());
	ASSERT_EQ(3, back.getSizes()[0]);
	const DictionaryBase* read = static_cast<const DictionaryBase*>(back.getData());
	// The empty dictionary in the middle has no entries to infer types from, so its key and value
	// types must come from the shared header.
	for(int i = 0; i < 3; ++i)
		EXPECT_EQ(L"(Dictionary<uchar, int>)", w(read[i].typeNameText())) << i;
	EXPECT_TRUE(back.equals(array));
	EXPECT_EQ(L"(Dictionary<uchar, int>)[{1=10}, {}, {2=20}]", text(back));
}

TEST(SerialisationTest, NestedDictionaryCarriesItsHeaderTwice)
{
	Dictionary<nByte, Dictionary<int, int*>> outer;
	Dictionary<int, int*> inner;
	int numbers[] = {1, 2};
	inner.put(7, numbers, 2);
	outer.put(3, inner);
	const ValueObject<Dictionary<nByte, Dictionary<int, int*>>> value(outer);
	// The outer header declares byte keys and, after 0x44, the inner types: int keys (0x69) and
	// int arrays (0x79, 0x69). After the count and the key 3 the inner types come again, this time
	// without 0x44, followed by the inner count, the key 7 and the array with its full header.
	const Bytes bytes = {0x44, 0x62, 0x44, 0x69, 0x79, 0x69, 0x00, 0x01, 0x03, 0x69, 0x79, 0x69, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x79, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
	EXPECT_EQ(bytes, encode(value));
	const Object back = decode(bytes);
	EXPECT_TRUE(back.equals(value));
	EXPECT_EQ(L"(Dictionary<uchar, Dictionary<int, int*>>){3={7=[1, 2]}}", text(back));

	// the writer's null where a dictionary is declared reads back as null
	Dictionary<nByte, Dictionary<nByte, Object>> holder;
	holder.getHashtable().put(ValueObject<nByte>(1), Object());
	// After the key 1 the inner dictionary would start with its key type. The reader finds 0x2A
	// there instead, which is not a type a key can be declared with, so it can be told apart as
	// null.
	const Bytes nullInside = {0x44, 0x62, 0x44, 0x62, 0x00, 0x00, 0x01, 0x01, 0x2A};
	EXPECT_EQ(nullInside, encode(ValueObject<Dictionary<nByte, Dictionary<nByte, Object>>>(holder)));
	EXPECT_EQ(L"(Dictionary<uchar, Dictionary<uchar, Object>>){1=NULL}", text(decode(nullInside)));
}

TEST(SerialisationTest, DictionaryValuesOfArrayAndCustomTypes)
{
	// byte arrays declared as values keep their "x", as the reader expects
	Dictionary<nByte, nByte*> arrays;
	nByte nine[] = {9};
	arrays.put(1, nine, 1);
	// The header describes the value as an array of bytes, 0x79, 0x62, yet the value itself uses
	// the compact form 0x78 with a four-byte count.
	const Bytes bytes = {0x44, 0x62, 0x79, 0x62, 0x00, 0x01, 0x01, 0x78, 0x00, 0x00, 0x00, 0x01, 0x09};
	const ValueObject<Dictionary<nByte, nByte*>> value(arrays);
	EXPECT_EQ(bytes, encode(value));
	EXPECT_TRUE(decode(bytes).equals(value));

	// declared custom values carry their custom code
	TestTypes::RegisteredPoint registration(9);
	const nByte keys[] = {TypeCode::BYTE};
	const nByte values[] = {TypeCode::CUSTOM};
	const unsigned int dimensions[] = {0};
	// Built from type codes given at run time. A dimension of 0 means a plain value and not an
	// array.
	DictionaryBase points(keys, values, dimensions);
	const TestTypes::Point point(1, 2);
	points.getHashtable().put(ValueObject<nByte>(1), Object(&point, TypeCode::CUSTOM, 9, true));
	const Object pointsValue(&points, TypeCode::DICTIONARY, 0, true);
	// The header names the custom type as 0x63 without a code, so the entry supplies it: key 1,
	// code 9, length 4, then the coordinates 1 and 2.
	const Bytes custom = {0x44, 0x62, 0x63, 0x00, 0x01, 0x01, 0x09, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02};
	EXPECT_EQ(custom, encode(pointsValue));
	EXPECT_TRUE(decode(custom).equals(pointsValue));

	// a null where a custom code is due cannot be written either
	points.getHashtable().put(ValueObject<nByte>(2), Object());
	SerializerImplementation refused;
	EXPECT_FALSE(refused.push(Object(&points, TypeCode::DICTIONARY, 0, true)));
	// The entry for key 1 could be written by itself, but one entry that cannot be written refuses
	// the whole dictionary.
	EXPECT_EQ(0, refused.getSize());

	// Object arrays are declared by "z" alone
	const Dictionary<nByte, Object*> objects;
	const Bytes objectArrays = {0x44, 0x62, 0x7A, 0x00, 0x00};
	EXPECT_EQ(objectArrays, encode(ValueObject<Dictionary<nByte, Object*>>(objects)));
	EXPECT_EQ(L"(Dictionary<uchar, Object*>){}", text(decode(objectArrays)));

	// a value of another type than the declared one cannot be written
	Dictionary<nByte, int> wrong;
	wrong.getHashtable().put(ValueObject<nByte>(1), ValueObject<JString>(JString(L"x")));
	SerializerImplementation serializer;
	// The header promises int values, so a reader would take the bytes of the string for a number;
	// push() refuses instead of writing them.
	EXPECT_FALSE(serializer.push(ValueObject<Dictionary<nByte, int>>(wrong)));
	EXPECT_EQ(0, serializer.getSize());
}

TEST(SerialisationTest, NullInADeclaredValueSlot)
{
	// What the writer puts for a null value, the reader must read back as null;
	// where a null has no bytes of its own the writer refuses the dictionary.
	TestTypes::RegisteredPoint registration(9);
	// The flag written follows from the declared type. Values with a marker of their own, such as
	// arrays, Objects and nested dictionaries, leave room for 0x2A, while the others are written
	// without one, and 0x2A would pass for the start of an ordinary value.
	struct Case { const char* what; nByte valueTypes[2]; unsigned int dimensions; bool written; };
	const Case cases[] = {
		{"byte", {TypeCode::BYTE}, 0, false},
		{"bool", {TypeCode::BOOLEAN}, 0, false},
		{"short", {TypeCode::SHORT}, 0, false},
		{"int", {TypeCode::INTEGER}, 0, false},
		{"long", {TypeCode::LONG}, 0, false},
		{"float", {TypeCode::FLOAT}, 0, false},
		{"double", {TypeCode::DOUBLE}, 0, false},
		{"string", {TypeCode::STRING}, 0, false},
		{"hashtable", {TypeCode::HASHTABLE}, 0, false},
		{"custom", {TypeCode::CUSTOM}, 0, false},
		{"dictionary", {TypeCode::DICTIONARY, TypeCode::BYTE}, 0, true},
		{"Object", {TypeCode::OBJECT}, 0, true},
		{"Object array", {TypeCode::OBJECT}, 1, true},
		{"int array", {TypeCode::INTEGER}, 1, true},
		{"byte array", {TypeCode::BYTE}, 1, true},
		{"string matrix", {TypeCode::STRING}, 2, true},
	};
	// Index 0 describes the outer dictionary and index 1 the nested one, so the second elements
	// matter for the dictionary case alone.
	const nByte keyTypes[] = {TypeCode::BYTE, TypeCode::BYTE};
	for(const Case& c : cases)
	{
		const unsigned int dimensions[] = {c.dimensions, 0};
		DictionaryBase dictionary(keyTypes, c.valueTypes, dimensions);
		dictionary.getHashtable().put(ValueObject<nByte>(1), Object());
		const Object value(&dictionary, TypeCode::DICTIONARY, 0, true);
		SerializerImplementation serializer;
		// An assertion and not an expectation, because the steps below read the serializer's data
		// and need it to be there.
		ASSERT_EQ(c.written, serializer.push(value)) << c.what;
		if(!c.written)
		{
			EXPECT_EQ(0, serializer.getSize()) << c.what;
			continue;
		}
		const Bytes bytes(serializer.getData(), serializer.getData() + serializer.getSize());
		// With a single entry the value is the last thing written, so the null marker has to be
		// the final byte.
		EXPECT_EQ(TypeCode::NULL_VALUE, bytes.back()) << c.what;
		const Object back = decode(bytes);
		// Guards the cast in the next step, which is valid only if the decoded value really is a
		// dictionary.
		ASSERT_EQ(TypeCode::DICTIONARY, back.getType()) << c.what;
		const Hashtable& table = static_cast<const DictionaryBase*>(back.getData())->getHashtable();
		ASSERT_EQ(1u, table.getSize()) << c.what;
		EXPECT_TRUE(table.getKeys()[0].equals(ValueObject<nByte>(1))) << c.what;
		EXPECT_EQ(TypeCode::NULL_VALUE, table[0].getType()) << c.what;
	}

	// the bytes the writer used to put for a null byte value read back as 42
	const Bytes nullByte = {0x44, 0x62, 0x62, 0x00, 0x01, 0x01, 0x2A};
	EXPECT_EQ(L"(Dictionary<uchar, uchar>){1=42}", text(decode(nullByte)));
}

TEST(SerialisationTest, CustomTypes)
{
	{
		// Declared first and so destroyed last: the handler stays registered as long as the
		// Objects in this block exist.
		TestTypes::RegisteredPoint registration(9);
		const TestTypes::Point point(1, -2);
		const Object single(&point, TypeCode::CUSTOM, 9, true);
		// Type 0x63, code 9, a two-byte payload length of 4, then the point itself: 1 as 0x00,
		// 0x01 and -2 as 0xFF, 0xFE.
		const Bytes bytes = {0x63, 0x09, 0x00, 0x04, 0x00, 0x01, 0xFF, 0xFE};
		EXPECT_EQ(bytes, encode(single));
		EXPECT_TRUE(decode(bytes).equals(single));

		const TestTypes::Point points[] = {{1, 2}, {3, 4}};
		const Object array(points, TypeCode::CUSTOM, 9, static_cast<short>(2), true);
		// The type and the custom code are written once for the array, but each element keeps its
		// own length, since a handler may return a different size for each value.
		const Bytes arrayBytes = {0x79, 0x00, 0x02, 0x63, 0x09, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 0x03, 0x00, 0x04};
		EXPECT_EQ(arrayBytes, encode(array));
		EXPECT_TRUE(decode(arrayBytes).equals(array));

		// an empty custom array keeps its custom code, and reading takes it too
		const Object empty(nullptr, TypeCode::CUSTOM, 9, static_cast<short>(0), true);
		EXPECT_EQ((Bytes{0x79, 0x00, 0x00, 0x63, 0x09}), encode(empty));
		const Object emptyBack = decode({0x79, 0x00, 0x00, 0x63, 0x09});
		EXPECT_EQ(TypeCode::CUSTOM, emptyBack.getType());
		EXPECT_EQ(9, emptyBack.getCustomType());
	}
	// without a handler the value is consumed and comes back as null
	LogCapture log;
	// The length 2 in the unknown value tells the reader how far to skip. It consumes the six
	// bytes up to 0xCD, which puts the position at 5, and the int 1 behind it can still be read.
	const Bytes unknown = {0x63, 0x07, 0x00, 0x02, 0xAB, 0xCD, 0x69, 0x00, 0x00, 0x00, 0x01};
	DeSerializerImplementation reader(unknown.data(), static_cast<int>(unknown.size()));
	Object value;
	ASSERT_TRUE(reader.pop(value));
	EXPECT_EQ(TypeCode::NULL_VALUE, value.getType());
	EXPECT_EQ(5, reader.getPosition());
	ASSERT_TRUE(reader.pop(value));
	EXPECT_TRUE(value.equals(ValueObject<int>(1)));
	EXPECT_TRUE(log.saw({L"Custom type 7 is not registered!!!"}));
}

TEST(SerialisationTest, ValuesTheEncodingCannotCarry)
{
	LogCapture log;
	const Object inner = ValueObject<int>(1);
	const Object nested(&inner, TypeCode::OBJECT, 0, true);
	const TestTypes::Point point;
	const Object unregistered(&point, TypeCode::CUSTOM, 7, true);
	nByte* bytes = MemoryManagement::allocateArray<nByte>(1);
	// The type code 'q' belongs to no type the writer handles, so the contents of the buffer do
	// not matter.
	const Object unknownType(bytes, 'q', 0, static_cast<short>(1), false);
	// One character more than a signed two-byte length can express, whose maximum is 32767.
	const Object longText = ValueObject<JString>(JString(std::wstring(32768, L'a').c_str()));
	// The first element can be written and the second cannot, so the refusal comes after part of
	// the array has been produced.
	const Object inObjectArray = objectArray({ValueObject<int>(1), nested});

	SerializerImplementation serializer;
	// Puts five bytes in place first: a type byte and a four-byte int. Each refusal below must
	// return to this size and not to 0, so earlier values survive a later failure.
	ASSERT_TRUE(serializer.push(ValueObject<int>(1)));
	for(const Object* value : {&nested, &unregistered, &unknownType, &longText, &inObjectArray})
	{
		EXPECT_FALSE(serializer.push(*value)) << w(value->asText(true)).size();
		EXPECT_EQ(5, serializer.getSize());
	}
	// Shows both that 32767 characters still fit and that the serializer can be used after
	// refusals. The 3 is the type byte plus the two-byte length.
	EXPECT_TRUE(serializer.push(ValueObject<JString>(JString(std::wstring(32767, L'a').c_str()))));
	EXPECT_EQ(5 + 3 + 32767, serializer.getSize());
}

TEST(SerialisationTest, PrimitiveWriterAndTexts)
{
	SerializerImplementation serializer;
	// No buffer exists before the first write or reservation.
	EXPECT_EQ(nullptr, serializer.getData());
	const nByte code = 0xF3;
	const short count = 0x0102;
	const int number = 0x01020304;
	serializer.extendInternalBuffer(7);
	serializer.writeBytes(&code, 1);
	serializer.writeBytes(&count, 2);
	serializer.writeBytes(&number, 4);
	// writeBytes() takes its bytes as one number in the host's order and stores it big-endian:
	// 0x0102, held as 0x02, 0x01 on a little-endian machine, comes out as 0x01, 0x02. Several
	// numbers therefore need a call each.
	EXPECT_EQ((Bytes{0xF3, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04}), Bytes(serializer.getData(), serializer.getData() + serializer.getSize()));
	// writing without reserving first still stays inside the buffer
	for(int i = 0; i < 100; ++i)
		serializer.writeBytes(&number, 4);
	EXPECT_EQ(407, serializer.getSize());

	SerializerImplementation small;
	small.push(ValueObject<int>(5));
	EXPECT_EQ(L"[105, 0, 0, 0, 5]", w(small.asText()));
	EXPECT_EQ(L"(uchar)[105, 0, 0, 0, 5]", w(small.asText(true)));

	const Bytes bytes = {0x69, 0x00, 0x00, 0x00, 0x05, 0x6F, 0x01};
	DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
	EXPECT_EQ(-1, reader.getPosition());
	// The reader's text shows what has been consumed and not what it holds, so it is empty here
	// and lists five bytes after the first pop.
	EXPECT_EQ(L"[]", w(reader.asText()));
	Object value;
	ASSERT_TRUE(reader.pop(value));
	EXPECT_EQ(4, reader.getPosition());
	EXPECT_EQ(2, reader.getRemaining());
	EXPECT_EQ(L"[105, 0, 0, 0, 5]", w(reader.asText()));
	nByte type = 0;
	// readBool() expects the value alone, so the type byte has to be read first.
	EXPECT_TRUE(reader.readByte(type));
	EXPECT_EQ(TypeCode::BOOLEAN, type);
	bool flag = false;
	EXPECT_TRUE(reader.readBool(flag));
	EXPECT_TRUE(flag);
	EXPECT_FALSE(reader.readBool(flag));
	EXPECT_EQ(6, reader.getPosition());
}

TEST(DeserialisationTest, PrimitiveReads)
{
	// The values follow one another without type bytes: 1, 2, 4, 8, 4 and 8 bytes for the numbers,
	// then a string of 2 length bytes and 2 characters. That makes 31 bytes, hence the final
	// position of 30.
	const Bytes bytes = {0x12, 0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x68, 0x69};
	DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
	nByte b;
	short s;
	int i;
	std::int64_t l;
	float f;
	double d;
	JString string;
	ASSERT_TRUE(reader.readByte(b));
	EXPECT_EQ(0x12, b);
	ASSERT_TRUE(reader.readShort(s));
	EXPECT_EQ(-32767, s);
	ASSERT_TRUE(reader.readInt(i));
	EXPECT_EQ(-2, i);
	ASSERT_TRUE(reader.readInt64(l));
	EXPECT_EQ(256, l);
	ASSERT_TRUE(reader.readFloat(f));
	EXPECT_EQ(1.0f, f);
	ASSERT_TRUE(reader.readDouble(d));
	EXPECT_EQ(-2.0, d);
	ASSERT_TRUE(reader.readString(string));
	EXPECT_EQ(L"hi", w(string));
	EXPECT_EQ(30, reader.getPosition());
	EXPECT_FALSE(reader.readByte(b));
	EXPECT_EQ(0x12, b);
	EXPECT_EQ(30, reader.getPosition());

	// strings stop at a zero character; malformed UTF-8 reads as empty
	const Bytes zero = {0x00, 0x03, 0x61, 0x00, 0x62, 0x00, 0x02, 0xC3, 0x28};
	DeSerializerImplementation texts(zero.data(), static_cast<int>(zero.size()));
	ASSERT_TRUE(texts.readString(string));
	EXPECT_EQ(L"a", w(string));
	ASSERT_TRUE(texts.readString(string));
	EXPECT_EQ(L"", w(string));
	EXPECT_EQ(8, texts.getPosition());

	// A null pointer counts as empty input whatever length comes with it.
	DeSerializerImplementation nothing(nullptr, 10);
	EXPECT_FALSE(nothing.readByte(b));
	EXPECT_EQ(0, nothing.getRemaining());
}

TEST(DeserialisationTest, ShortInputFailsWithoutMoving)
{
	for(const Example& example : workedExamples())
		for(std::size_t length = 0; length < example.bytes.size(); ++length)
		{
			// The full data stays in memory behind the shortened length, so a reader that overran
			// its limit would find the right bytes and succeed. An int 5 cut to 4, for instance,
			// lacks just its last byte, 0x05.
			DeSerializerImplementation reader(example.bytes.data(), static_cast<int>(length));
			Object value = ValueObject<int>(-1);
			EXPECT_FALSE(reader.pop(value)) << example.name << " cut to " << length;
			EXPECT_EQ(-1, reader.getPosition());
			EXPECT_TRUE(value.equals(ValueObject<int>(-1)));
		}
}

TEST(DeserialisationTest, BadCountsAndTypes)
{
	LogCapture log;
	// Counts are signed, so 0xFFFF reads as -1. The byte count 0x00008000 is 32768, one above the
	// largest signed two-byte size. 0x7FFF claims 32767 elements with few or no bytes behind it.
	const Bytes cases[] = {
		{0x73, 0xFF, 0xFF},                          // negative string length
		{0x78, 0xFF, 0xFF, 0xFF, 0xFF},              // negative byte count
		{0x78, 0x00, 0x00, 0x80, 0x00},              // more bytes than a value holds
		{0x79, 0x80, 0x00, 0x69},                    // negative element count
		{0x79, 0x7F, 0xFF, 0x6C},                    // counts without the elements
		{0x68, 0xFF, 0xFF},
		{0x68, 0x7F, 0xFF, 0x2A, 0x2A},
		{0x7A, 0xFF, 0xFF},
		{0x44, 0x62, 0x00, 0xFF, 0xFF},
		{0x44, 0x62, 0x79, 0x79},                    // header cut short
		{0x44, 0x2A, 0x00, 0x00, 0x00},              // declared types no value has
		{0x44, 0x62, 0x78, 0x00, 0x00},
		{0x63, 0x07, 0xFF, 0xFF},
		{0x71},                                      // no such type
		{0x00},
		{0x79, 0x00, 0x02, 0x79, 0x00, 0x01, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, // ragged rows
		{0x79, 0x00, 0x02, 0x79, 0x00, 0x01, 0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x6B, 0x00, 0x01}, // rows of two kinds
	};
	for(const Bytes& bytes : cases)
	{
		DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
		Object value = ValueObject<int>(-1);
		EXPECT_FALSE(reader.pop(value)) << std::hex << int(bytes[0]) << " " << bytes.size();
		EXPECT_TRUE(value.equals(ValueObject<int>(-1)));
		EXPECT_EQ(-1, reader.getPosition());
	}
	// Array headers whose element type cannot be used: 0x2A, which is 42, and 0x7A, which is 122.
	// These are the numbers expected in the log afterwards.
	for(const Bytes& bytes : {Bytes{0x79, 0x00, 0x01, 0x2A}, Bytes{0x79, 0x00, 0x01, 0x7A, 0x00, 0x01, 0x2A}})
	{
		DeSerializerImplementation reader(bytes.data(), static_cast<int>(bytes.size()));
		Object value;
		EXPECT_FALSE(reader.pop(value));
	}
	// The expected text also pins where in popArray() the error is logged, so moving that call
	// changes what has to be matched.
	EXPECT_TRUE(log.saw({L"ERROR", L"DeSerializerImplementation", L"popArray()", L"line:   358", L"Internal deserialization error! wrong type handle 42"}));
	EXPECT_TRUE(log.saw({L"wrong type handle 122"}));

	const Bytes single = {0x05};
	DeSerializerImplementation reader(single.data(), 1);
	Object value;
	EXPECT_FALSE(reader.popByType('q', value));
	// The unknown type is refused before the byte is taken, even though one is available.
	EXPECT_EQ(-1, reader.getPosition());
}

TEST(DeserialisationTest, NestingIsBounded)
{
	// Each level is a one-element Object array, three bytes long, and the innermost element is
	// null. A depth of 2 gives 0x7A, 0x00, 0x01, 0x7A, 0x00, 0x01, 0x2A.
	auto nestedObjectArrays = [](unsigned int depth) {
		Bytes bytes;
		for(unsigned int i = 0; i < depth; ++i)
			bytes.insert(bytes.end(), {0x7A, 0x00, 0x01});
		bytes.push_back(0x2A);
		return bytes;
	};
	// Tests both sides of the limit: exactly MAX_NESTING levels are read, one more is refused.
	const Bytes deepest = nestedObjectArrays(DeSerializerImplementation::MAX_NESTING);
	Object value;
	DeSerializerImplementation accepted(deepest.data(), static_cast<int>(deepest.size()));
	EXPECT_TRUE(accepted.pop(value));
	const Bytes tooDeep = nestedObjectArrays(DeSerializerImplementation::MAX_NESTING + 1);
	DeSerializerImplementation refused(tooDeep.data(), static_cast<int>(tooDeep.size()));
	EXPECT_FALSE(refused.pop(value));

	Bytes tables;
	// Each level is a hashtable with one entry whose key is null and whose value is the next
	// hashtable, so four bytes of input ask for one more level of recursion.
	for(unsigned int i = 0; i < 1000; ++i)
		tables.insert(tables.end(), {0x68, 0x00, 0x01, 0x2A});
	DeSerializerImplementation hashtables(tables.data(), static_cast<int>(tables.size()));
	EXPECT_FALSE(hashtables.pop(value));
}

TEST(SerialisationTest, TurnSizedMessageRoundTripReleasesEverything)
{
	// Counted outside the inner block, so that the containers, the serializer and the reader are
	// destroyed before the second count. Anything that outlived the block would make the two
	// differ.
	const std::size_t before = poolCellsInUse();
	{
		Dictionary<nByte, Object> parameters;
		nByte turn[200];
		// The products wrap around at 256, so 37 * 7 = 259 is stored as 3 and the array covers
		// high and low byte values.
		for(int i = 0; i < 200; ++i)
			turn[i] = static_cast<nByte>(i * 7);
		parameters.put(245, ValueObject<const nByte*>(turn, 200));
		parameters.put(244, ValueObject<nByte>(1));
		Hashtable properties;
		properties.put(JString(L"turn"), 1234);
		properties.put(static_cast<nByte>(255), JString(L"player"));
		const JString names[] = {L"a", L"b"};
		properties.put(JString(L"names"), ValueObject<const JString*>(names, 2));
		parameters.put(249, ValueObject<Hashtable>(properties));
		parameters.put(250, ValueObject<bool>(true));

		SerializerImplementation serializer;
		const nByte operation = 253;
		const short count = static_cast<short>(parameters.getSize());
		serializer.extendInternalBuffer(3);
		serializer.writeBytes(&operation, 1);
		serializer.writeBytes(&count, 2);
		// Keys and values are paired by position, so the hashtable must not change while this loop
		// runs.
		const JVector<Object>& keys = parameters.getHashtable().getKeys();
		for(unsigned int i = 0; i < keys.getSize(); ++i)
		{
			// Keys go out without a type byte and values with one. The reading loop has to mirror
			// this, with popByType() for the key and pop() for the value, or it loses its place at
			// the first entry.
			ASSERT_TRUE(serializer.push(keys[i], false));
			ASSERT_TRUE(serializer.push(parameters.getHashtable()[i], true));
		}

		DeSerializerImplementation reader(serializer.getData(), serializer.getSize());
		nByte code;
		short n;
		ASSERT_TRUE(reader.readByte(code));
		ASSERT_TRUE(reader.readShort(n));
		EXPECT_EQ(253, code);
		ASSERT_EQ(4, n);
		Hashtable read;
		for(short i = 0; i < n; ++i)
		{
			Object key;
			Object value;
			ASSERT_TRUE(reader.popByType(TypeCode::BYTE, key));
			ASSERT_TRUE(reader.pop(value));
			read.put(key, value);
		}
		// Nothing may be left over: a spare byte would mean that writer and reader disagree about
		// the length of some value.
		EXPECT_EQ(0, reader.getRemaining());
		EXPECT_TRUE(read == parameters.getHashtable());
	}
	EXPECT_EQ(before, poolCellsInUse());
}
